// SSMessageViewController: the WhatsApp row builders, the older WhatsApp look and the
// services the WhatsApp cell asks beyond the others.
#include "cells/SSMessageCellCommon.h"
#include "cells/SSMessageCellInfo.h"
#include "cells/SSMessageCellWhatsApp.h"
#include "conversation/SSMessageViewController.h"
#include "conversation/SSMessageViewHost.h"
#include "model/MessageCodes.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"

namespace {

// Received kinds that always show their sender in a group: image, audio, video, contact,
// location, link and event.
constexpr quint64 kAlwaysNamedMask = 0x37c;
// Kinds after which a text from the same sender needs no name again: text, image, audio,
// video, contact, location and link.
constexpr quint64 kRunMask = 0x17e;

// An integer from the record's additional info, 0 when the key is absent.
qint64 infoNumber(const TMessageRecord& record, const QString& key) {
    return record.GetAdditionalInfo(key, 0).toLongLong();
}

}  // namespace

// The iOS entry point: the shared builder with iPhone true.
bool SSMessageViewController::GenerateMessagePaneliOSWhatsAppWABusiness(
    quint64 source, const TMessageIndexRecord& index, const TMessageRecordPtr& preMessageRecord,
    const TMessageRecordPtr& messageRecord, TMessageRecordPtr& nextMessageRecord, quint64 panelPaintTarget,
    const SSMessageControlView* controlView, QString& dateStringPreMessage, quint64 minUnixTime,
    quint64 maxUnixTime) {
    return GenerateMessagePanelWhatsApp(true, source, index, preMessageRecord, messageRecord,
                                        nextMessageRecord, panelPaintTarget, controlView,
                                        dateStringPreMessage, minUnixTime, maxUnixTime);
}

// The Android entry point: the shared builder with iPhone false.
bool SSMessageViewController::GenerateMessagePanelAndroidWhatsAppWABusiness(
    quint64 source, const TMessageIndexRecord& index, const TMessageRecordPtr& preMessageRecord,
    const TMessageRecordPtr& messageRecord, TMessageRecordPtr& nextMessageRecord, quint64 panelPaintTarget,
    const SSMessageControlView* controlView, QString& dateStringPreMessage, quint64 minUnixTime,
    quint64 maxUnixTime) {
    return GenerateMessagePanelWhatsApp(false, source, index, preMessageRecord, messageRecord,
                                        nextMessageRecord, panelPaintTarget, controlView,
                                        dateStringPreMessage, minUnixTime, maxUnixTime);
}

// Builds the rows for one record: a date pill when the day changes, then either a notice row or a
// bubble. It marks the record in place with DataBool2 (show the sender) and DataBool1 (draw a
// tail) for the bubble cell to read.
bool SSMessageViewController::GenerateMessagePanelWhatsApp(
    bool iPhone, quint64 source, const TMessageIndexRecord& index, const TMessageRecordPtr& preMessageRecord,
    const TMessageRecordPtr& messageRecord, TMessageRecordPtr& nextMessageRecord, quint64 panelPaintTarget,
    const SSMessageControlView* controlView, QString& dateStringPreMessage, quint64 minUnixTime,
    quint64 maxUnixTime) {
    // Cleared first so an early return never leaves the previous call's next record behind.
    nextMessageRecord.reset();
    if (!messageRecord) return false;
    bool result = false;
    // frameAllowsRows decides whether this record gets rows and receives nextMessageRecord, which
    // the tail test below reads; when it refuses, its result value is returned unchanged.
    if (!frameAllowsRows(source, index, *messageRecord, nextMessageRecord, panelPaintTarget, minUnixTime,
                         maxUnixTime, result))
        return result;
    TMessageRecord& record = *messageRecord;
    const QSizeF resolution = SSMessageCellCommon::currentResolution();
    // The theme of the matching platform, "2" when none is stored.
    const QString theme = commonController::sharedInstance()
                              .getVar(iPhone ? QStringLiteral("CONST_CURRENTTHEME_IOSWHATSAPP")
                                             : QStringLiteral("CONST_CURRENTTHEME_ANDROIDWHATSAPP"),
                                      QStringLiteral("2"))
                              .toString();
    const QString dayFormat = QStringLiteral("MMM d, yyyy");
    // dayText is compared both with the previous record's day and with the next record's day.
    const QString dayText = record.GetDateTimeString(dayFormat);

    // Notice test, on the reader's own type codes.
    const qint64 sourceType = infoNumber(record, QStringLiteral("MessageType"));
    // The group event is read only for iPhone records; it is 0 for Android.
    const qint64 groupEvent = iPhone ? infoNumber(record, QStringLiteral("GroupEventType")) : 0;
    bool notice = false;
    if (iPhone) {
        // iPhone notices: type 6, or type 10 with one of the listed group events; type 10 with
        // event 5 becomes a bubble. On Android only type 7 is a notice.
        notice = sourceType == 6 ||
                 (sourceType == 10 && (groupEvent == 1 || groupEvent == 2 || groupEvent == 3 ||
                                       groupEvent == 4 || groupEvent == 26 || groupEvent == 56));
    } else {
        notice = sourceType == 7;
    }

    if (!notice) {
        // Sender line, in groups for received messages only.
        if (index.IndexType() == 2 && record.Direction() == DirectionCode::Received) {
            // Kinds in kAlwaysNamedMask show the name without looking at the previous message.
            if (record.MessageType() & kAlwaysNamedMask) {
                record.setDataBool2(true);
            } else {
                // The cheap checks run first; the two name look-ups, each cut to 100, run only
                // when the previous record could continue the run.
                bool sameRun = preMessageRecord && !preMessageRecord->Key().isEmpty() &&
                               preMessageRecord->Direction() != DirectionCode::Sent &&
                               (preMessageRecord->MessageType() & kRunMask);
                if (sameRun)
                    sameRun = GetContactNames(source, *preMessageRecord, 0, 100) ==
                              GetContactNames(source, record, 0, 100);
                // DataBool2 is only ever set here, never cleared.
                if (!sameRun) record.setDataBool2(true);
            }
        }
        // Tail: the last bubble of a run of same-side messages on one day.
        const TMessageRecordPtr& next = nextMessageRecord;
        // A tail is drawn when there is no next record, or the next one is on the other side, is
        // an event or falls on another day.
        if (!next || next->Direction() != record.Direction() ||
            next->MessageType() == MessageTypeCode::Event || next->GetDateTimeString(dayFormat) != dayText)
            record.setDataBool1(true);
        if (record.DataBool1()) {
            // These source types never carry a tail, even at the end of a run.
            if (iPhone ? sourceType == 54 : (sourceType == 13 || sourceType == 20 || sourceType == 81))
                record.setDataBool1(false);
        }
    }

    // Read here so the lambda needs only the local value.
    const quint64 dbTypeMain = index.DBTypeMain();
    // All rows are created on the main thread, and the call waits; dateStringPreMessage is updated
    // inside, so the caller sees this record's day when it returns.
    Dispatch::mainSync([&] {
        // A pill goes in for the first record (empty previous day) and whenever the day text
        // differs from the previous one.
        if (dateStringPreMessage.isEmpty() || dateStringPreMessage != dayText) {
            auto pill = std::make_shared<SSMessageCellInfo>(this);
            // The table answers the hit test's width, as for the bubbles.
            pill->setControlView(controlView);
            pill->setPaintTarget(panelPaintTarget);
            pill->setMessageSource(source);
            pill->setMarginDefault();
            if (iPhone)
                pill->SetupTheme_iOSWhatsApp_Date(theme, resolution, dayText);
            else
                pill->SetupTheme_AndroidWhatsApp_Date(theme, resolution, dayText);
            // Date and notice rows carry no record pointer.
            addRow(pill, nullptr);
        }
        dateStringPreMessage = dayText;
        if (notice) {
            auto info = std::make_shared<SSMessageCellInfo>(this);
            info->setControlView(controlView);
            info->setPaintTarget(panelPaintTarget);
            info->setMessageSource(source);
            info->setMarginDefault();
            if (iPhone)
                info->SetupTheme_iOSWhatsApp_Notification(theme, resolution, sourceType, groupEvent,
                                                          record.MSG());
            else
                info->SetupTheme_AndroidWhatsApp_Notification(
                    theme, resolution, sourceType,
                    record.GetAdditionalInfo(QStringLiteral("ActionType"), QString()).toString(),
                    record.MSG());
            addRow(info, nullptr);
        } else {
            auto bubble = std::make_shared<SSMessageCellWhatsApp>(this);
            bubble->setControlView(controlView);
            bubble->setPaintTarget(panelPaintTarget);
            bubble->setMessageSource(source);
            bubble->setMessageDBTypeMain(dbTypeMain);
            bubble->setMessageRecordKey(record.Key());
            // The bubble keeps its source, main database type and record key, which
            // pressCellWithKey uses later to find the record through GetMessageRecordList.
            addRow(bubble, &record);
        }
        // One notification after all of this record's rows.
        notifyRowsChanged();
    });
    return result;
}

void SSMessageViewController::updateiOSWhatsAppTheme() { cache_.updateiOSWhatsAppTheme(); }

void SSMessageViewController::updateAndroidWhatsAppTheme() {
    // The Android cells draw the same strips; load them when nothing has yet.
    if (cache_.whatsAppIn().isNull()) cache_.updateiOSWhatsAppTheme();
    // Run after the check above, so the iOS strips are loaded first when they were still null.
    cache_.updateAndroidWhatsAppTheme();
}

// The names and colours below are the readers' main-thread data: a PDF or print job paints
// on its worker and asks for them on the main thread.
QColor SSMessageViewController::GetContactColor(quint64 source, bool inReply,
                                                const TMessageRecord& record) const {
    // The same grey as the host's own default when no host is set.
    if (!host_) return QColor(128, 128, 128);
    // Returns the host's answer as computed on the main thread.
    return Dispatch::resultOnMain([&] { return host_->GetContactColor(source, inReply, record); });
}

const TMessageIndexRecordDictionary* SSMessageViewController::GetMessageIndexList(quint64 source,
                                                                                  quint64 dbTypeMain) const {
    // Called directly on the caller's thread, unlike the name and colour look-ups around it.
    return host_ ? host_->GetMessageIndexList(source, dbTypeMain) : nullptr;
}

QString SSMessageViewController::GetMyID(quint64 source, qint64 index) const {
    // Empty without a host; otherwise asked on the main thread.
    if (!host_) return {};
    return Dispatch::resultOnMain([&] { return host_->GetMyID(source, index); });
}

QString SSMessageViewController::GetContactNamesFrom(quint64 source, const QString& jid, quint64 formats,
                                                     quint64 lengthLimit) const {
    if (!host_) return {};
    return Dispatch::resultOnMain([&] { return host_->GetContactNamesFrom(source, jid, formats, lengthLimit); });
}

QString SSMessageViewController::GetContactNameFromJID(quint64 source, const TMessageRecord& record,
                                                      const QString& jid, quint64 formats,
                                                      quint64 lengthLimit) const {
    if (!host_) return {};
    return Dispatch::resultOnMain(
        [&] { return host_->GetContactNameFromJID(source, record, jid, formats, lengthLimit); });
}

// Maps the fixed image names to the cached images; any other name gives a null image.
QImage SSMessageViewController::whatsAppThemeImage(const QString& name) const {
    if (name == QLatin1String("whatsappin")) return cache_.whatsAppIn();
    if (name == QLatin1String("whatsappout")) return cache_.whatsAppOut();
    if (name == QLatin1String("whatsapparrowin")) return cache_.whatsAppArrowIn();
    if (name == QLatin1String("whatsapparrowout")) return cache_.whatsAppArrowOut();
    if (name == QLatin1String("whatsappreplyin")) return cache_.whatsAppReplyIn();
    if (name == QLatin1String("whatsappreplyout")) return cache_.whatsAppReplyOut();
    return {};
}

// The slice names differ from the image names ("in", not "whatsappin"), and there is no separate
// in and out reply; an unknown name gives nine default rectangles.
std::array<QRectF, 9> SSMessageViewController::whatsAppThemeSlices(const QString& name) const {
    if (name == QLatin1String("in")) return cache_.rectMessageCellWhatsAppI();
    if (name == QLatin1String("out")) return cache_.rectMessageCellWhatsAppO();
    if (name == QLatin1String("arrowin")) return cache_.rectMessageCellWhatsAppArrowI();
    if (name == QLatin1String("arrowout")) return cache_.rectMessageCellWhatsAppArrowO();
    if (name == QLatin1String("reply")) return cache_.rectMessageCellWhatsAppReply();
    return {};
}
