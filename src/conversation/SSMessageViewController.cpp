/*
 * Holds the conversation's rows as a vector of cells, where each cell's index is both its key and
 * its row number. It builds those rows record by record for the Android Messages, Messenger and
 * iOS Messages sources. It also answers the cells' questions about colours, bubble images, contact
 * names and attachments by passing them to the colour sets, the image cache or the host. Each
 * Generate method first lets frameAllowsRows look up the next record and filter the current one,
 * then creates, measures and appends cells inside Dispatch::mainSync blocks and signals
 * rowsChanged_. clear empties the rows and resets the date-row state that decides where date rows
 * go.
 */
#include "conversation/SSMessageViewController.h"

#include "cells/SSMessageCell.h"
#include "cells/SSMessageCellCommon.h"
#include "cells/SSMessageCellInfo.h"
#include "cells/SSMessageCellSMS.h"
#include "conversation/SSMessageViewHost.h"
#include "model/MessageCodes.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"

SSMessageViewController::SSMessageViewController(SSMessageViewHost* host) : host_(host) {}

void SSMessageViewController::clear() {
    // Resetting lastDateRowText_ and iOSDateRowMade_ here means the first row built after a clear
    // gets a date row, in both the Android and the iOS paths.
    pressedCellKey_.reset();
    MessageCellsDictionary_.clear();
    lastDateRowText_.reset();
    iOSDateRowMade_ = false;
}

SSMessageCellPtr SSMessageViewController::cellAtRow(qint64 row) const {
    // Any row outside 0 to numberOfRows() - 1, negative ones included, gives a null cell instead
    // of indexing out of range.
    if (row < 0 || row >= numberOfRows())
        return nullptr;
    return MessageCellsDictionary_[static_cast<size_t>(row)];
}

double SSMessageViewController::heightOfRow(qint64 row) const {
    const SSMessageCellPtr cell = cellAtRow(row);
    // A row without a cell still counts as 1 point, so it keeps a place in the layout's running
    // sums.
    return cell ? cell->getHeight() : 1.0;
}

QString SSMessageViewController::objectValueOfRow(qint64 row) const {
    const SSMessageCellPtr cell = cellAtRow(row);
    return cell ? cell->stringValue() : QString();
}

double SSMessageViewController::printFontSizeOffsetForSlider(int position) {
    // Slider positions 0, 1 and 3 give -4, -2 and +2 points; position 2 and any other value keep
    // the base size.
    switch (position) {
    case 0:
        return -4;
    case 1:
        return -2;
    case 3:
        return 2;
    default:
        return 0;
    }
}

double SSMessageViewController::printFontSizeOffset() const {
    // Without a host there is no save panel to read, so the size offset stays 0.
    if (!host_)
        return 0;
    double offset = 0;
    // The save panel is read on the main thread; a worker waits for the answer.
    Dispatch::mainSync([&] {
        // The slider counts only while the host is printing; at other times the offset stays 0.
        if (host_->isPrinting())
            offset = printFontSizeOffsetForSlider(host_->pdfFontSizeSliderPosition());
    });
    return offset;
}

QColor SSMessageViewController::getBubbleColorFrom(const QString& style, const QString& bubbleStyleType) const {
    return colorSets_.getBubbleColorFrom(style, bubbleStyleType);
}

QString SSMessageViewController::getBubbleConfigKey(const QColor& fillColor, const QColor& borderColor,
                                                    const QColor& backColor, quint64 tail, bool hideTail,
                                                    const TMessageRecord* record, QSizeF resolution,
                                                    double cornerRadius) const {
    return BubbleImageCache::getBubbleConfigKey(fillColor, borderColor, backColor, tail, hideTail, record, resolution,
                                                cornerRadius);
}

bool SSMessageViewController::hasBubbleConfig(const QString& key) const { return cache_.bubbleConfig(key) != nullptr; }

void SSMessageViewController::setupBubblesConfig(const QColor& fillColor, const QColor& borderColor,
                                                 const QColor& backColor, quint64 tail, bool hideTail,
                                                 const TMessageRecord* record, QSizeF resolution, QSizeF bubbleSize,
                                                 double cornerRadius) {
    cache_.setupBubblesConfig(fillColor, borderColor, backColor, tail, hideTail, record, resolution, bubbleSize,
                              cornerRadius);
}

bool SSMessageViewController::drawBubbleConfig(QPainter& painter, const QString& key, const QRectF& destRect) const {
    return cache_.drawBubbleConfig(painter, key, destRect);
}

TMessageRecordDictionary* SSMessageViewController::GetMessageRecordList(quint64 source, quint64 dbTypeMain) const {
    // With no host there is no record list, which frameAllowsRows treats as having no next record.
    return host_ ? host_->GetMessageRecordList(source, dbTypeMain) : nullptr;
}

QString SSMessageViewController::GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                                                 quint64 lengthLimit) const {
    // The readers' names are main-thread data; a PDF or print job asks from its worker.
    if (!host_) return {};
    // The block's value is handed back to the calling thread; with no host the name is empty.
    return Dispatch::resultOnMain([&] { return host_->GetContactNames(source, record, formats, lengthLimit); });
}

bool SSMessageViewController::GetAttachmentRecord(quint64 source, const QString& key,
                                                  TAttachmentRecordPtr& result) const {
    // The result is reset before the host is asked, so a false answer, including the one given
    // without a host, never leaves an earlier record in it.
    result.reset();
    return host_ && host_->GetAttachmentRecord(source, key, result);
}

bool SSMessageViewController::loadAttachmentPreview(const QString& sourcePath, const QString& destPath,
                                                    const QString& mime, QString& previewSmallPath,
                                                    double resolution) {
    // The same rule applies to every loader below: each out-parameter is emptied first, so a
    // failed load leaves only empty values.
    previewSmallPath.clear();
    return host_ && host_->loadAttachmentPreview(sourcePath, destPath, mime, previewSmallPath, resolution);
}

bool SSMessageViewController::loadAttachmentiOSSMS(const QString& domain, const QString& key,
                                                   TAttachmentRecordPtr& record, QString& path, QString& destPath) {
    record.reset();
    path.clear();
    destPath.clear();
    return host_ && host_->loadAttachmentiOSSMS(domain, key, record, path, destPath);
}

quint64 SSMessageViewController::CurrentMessageSourceDisplay() const {
    quint64 source = 0;
    // Gives 0 when there is no host; otherwise the host is read on the main thread.
    if (host_)
        Dispatch::mainSync([&] { source = host_->CurrentMessageSourceDisplay(); });
    return source;
}

bool SSMessageViewController::loadAttachmentiOSWhatsApp(quint64 source, const QString& key, bool fullOrThumb,
                                                        TAttachmentRecordPtr& mediaItemRecord, QString& path,
                                                        QString& destPath) {
    mediaItemRecord.reset();
    path.clear();
    destPath.clear();
    return host_ &&
           host_->loadAttachmentiOSWhatsApp(source, key, fullOrThumb, mediaItemRecord, path, destPath);
}

bool SSMessageViewController::loadAttachmentAndroidWhatsApp(quint64 source, const QString& key,
                                                            TAttachmentRecordPtr& WhatsAppAndroidMessageMedia,
                                                            QString& path, QString& destPath) {
    WhatsAppAndroidMessageMedia.reset();
    path.clear();
    destPath.clear();
    return host_ &&
           host_->loadAttachmentAndroidWhatsApp(source, key, WhatsAppAndroidMessageMedia, path, destPath);
}

bool SSMessageViewController::loadAttachmentMessenger(const QString& key, TAttachmentRecordPtr& record,
                                                      QString& destPath) {
    record.reset();
    destPath.clear();
    return host_ && host_->loadAttachmentMessenger(key, record, destPath);
}

// ---- row building ----

bool SSMessageViewController::frameAllowsRows(quint64 source, const TMessageIndexRecord& index,
                                              const TMessageRecord& record, TMessageRecordPtr& nextMessageRecord,
                                              quint64 panelPaintTarget, quint64 minUnixTime, quint64 maxUnixTime,
                                              bool& result) const {
    // 1. Context: the ignore-attachments box counts only for output.
    bool keepAttachments = true;
    // Only an output run (panelPaintTarget not 0) with a host reads the box; state 1 means
    // attachments are left out.
    if (panelPaintTarget != 0 && host_)
        Dispatch::mainSync([&] { keepAttachments = host_->ignoreMMSButtonState() != 1; });

    // 2. Next record, before every filter.
    nextMessageRecord.reset();
    // The next record is found through the current record's next-key before any filter runs, so a
    // filtered-out record still hands the caller the record to continue with.
    if (TMessageRecordDictionary* records = GetMessageRecordList(source, index.DBTypeMain());
        records && !record.NextMessageRecordKey().isEmpty())
        nextMessageRecord = records->value(record.NextMessageRecordKey());
    // result tells the caller whether a next record exists; each Generate method returns it even
    // when this method rejects the current row.
    result = nextMessageRecord != nullptr;

    // 3. Save selection, for output only.
    if (panelPaintTarget != 0 && record.SelectVersion() < index.SelectVersionMin_Message())
        return false;
    // 4. Time window [min, max), the one the pagers use for year and month periods.
    if (minUnixTime != 0 && maxUnixTime != 0 &&
        !(double(minUnixTime) <= record.UnixTime() && record.UnixTime() < double(maxUnixTime)))
        return false;
    // 5. Attachments left out.
    if (!keepAttachments && !record.AttachmentFullKey().isEmpty())
        return false;
    // Reached only when every filter passes. For the time window, with min 100 and max 200 a
    // record at 199 passes and one at 200 was rejected above; either bound at 0 turns the window
    // off.
    return true;
}

void SSMessageViewController::addRow(const SSMessageCellPtr& cell, TMessageRecord* record) {
    // The key is the size of the row vector, which is the row number the cell will take, since
    // rows are only ever appended.
    const quint64 key = MessageCellsDictionary_.size();
    cell->setKey(key);
    cell->CalcPanelSize();
    // A cell that hides after measuring gets no row, and its record gets no cell key; the same key
    // then goes to the next cell.
    if (cell->hide())
        return;
    if (record)
        record->setCellKey(key);
    MessageCellsDictionary_.push_back(cell);
}

void SSMessageViewController::notifyRowsChanged() {
    // Without a listener the change simply goes unannounced.
    if (rowsChanged_)
        rowsChanged_();
}

bool SSMessageViewController::GenerateMessagePanelAndroidSMS(const TMessageIndexRecord& index,
                                                             const TMessageRecordPtr& preMessageRecord,
                                                             const TMessageRecordPtr& messageRecord,
                                                             TMessageRecordPtr& nextMessageRecord,
                                                             quint64 panelPaintTarget,
                                                             const SSMessageControlView* controlView,
                                                             quint64 minUnixTime, quint64 maxUnixTime) {
    Q_UNUSED(preMessageRecord);  // the day of the last date row decides, see lastDateRowText_
    nextMessageRecord.reset();
    // Without a record there is no next record either, so the caller's chain ends here.
    if (!messageRecord)
        return false;
    bool result = false;
    // For a rejected record, the return value is whether a next record exists, so the caller moves
    // on without adding a row.
    if (!frameAllowsRows(MessageSourceCode::AndroidMessages, index, *messageRecord, nextMessageRecord,
                         panelPaintTarget, minUnixTime, maxUnixTime, result))
        return result;
    const QSizeF resolution = SSMessageCellCommon::currentResolution();
    // Days are compared as this formatted text, so records from the same calendar day share one
    // date row.
    const QString dayText = messageRecord->GetDateTimeString(QStringLiteral("MMM d, yyyy"));
    const quint64 dbTypeMain = index.DBTypeMain();

    // The cells are created, added and announced inside a main-thread block, while the filtering
    // above runs on the calling thread.
    Dispatch::mainSync([&] {
        // A date row opens each new day: either the first record after clear (no last text yet) or
        // one whose day text differs from the last date row's.
        if (!lastDateRowText_ || *lastDateRowText_ != dayText) {
            auto date = std::make_shared<SSMessageCellInfo>(this);
            // The table answers the hit test's width, as for the bubbles.
            date->setControlView(controlView);
            date->setPaintTarget(panelPaintTarget);
            date->setMessageSource(MessageSourceCode::AndroidMessages);
            date->setMarginDefault();
            date->SetupTheme_AndroidSMS_Date(QStringLiteral("notusetheme"), resolution, dayText);
            // Date rows carry no record, so no record receives their key.
            addRow(date, nullptr);
            lastDateRowText_ = dayText;
        }
        auto bubble = std::make_shared<SSMessageCell>(this);
        bubble->setControlView(controlView);
        bubble->setPaintTarget(panelPaintTarget);
        bubble->setMessageSource(MessageSourceCode::AndroidMessages);
        bubble->setMessageDBTypeMain(dbTypeMain);
        bubble->setMessageRecordKey(messageRecord->Key());
        // With isGoogle_ set the style is always s1; with isSamsung_ set it is s2 when DataBool1
        // is true and s1 otherwise; with neither, no style is set here.
        if (isGoogle_)
            bubble->setBubbleStyle(QStringLiteral("s1"));
        else if (isSamsung_)
            bubble->setBubbleStyle(messageRecord->DataBool1() ? QStringLiteral("s2") : QStringLiteral("s1"));
        addRow(bubble, messageRecord.get());
        // Rows changed is announced once per record, after the date row and the bubble are both
        // in.
        notifyRowsChanged();
    });
    return result;
}

bool SSMessageViewController::GenerateMessagePanelMessenger(const TMessageIndexRecord& index,
                                                            const TMessageRecordPtr& preMessageRecord,
                                                            const TMessageRecordPtr& messageRecord,
                                                            TMessageRecordPtr& nextMessageRecord,
                                                            quint64 panelPaintTarget,
                                                            const SSMessageControlView* controlView,
                                                            quint64 minUnixTime, quint64 maxUnixTime) {
    Q_UNUSED(preMessageRecord);
    nextMessageRecord.reset();
    if (!messageRecord)
        return false;
    bool result = false;
    if (!frameAllowsRows(MessageSourceCode::Messenger, index, *messageRecord, nextMessageRecord, panelPaintTarget,
                         minUnixTime, maxUnixTime, result))
        return result;
    const quint64 dbTypeMain = index.DBTypeMain();
    Dispatch::mainSync([&] {
        auto bubble = std::make_shared<SSMessageCell>(this);
        bubble->setControlView(controlView);
        bubble->setPaintTarget(panelPaintTarget);
        bubble->setMessageSource(MessageSourceCode::Messenger);
        bubble->setMessageDBTypeMain(dbTypeMain);
        bubble->setMessageRecordKey(messageRecord->Key());
        // Each Messenger record becomes one bubble with style s1, and no date rows are made.
        bubble->setBubbleStyle(QStringLiteral("s1"));
        addRow(bubble, messageRecord.get());
        notifyRowsChanged();
    });
    return result;
}

// ---- iOS Messages ----

namespace {

// The gap after which a date row is shown again, and the one within which a run of
// messages from the same side shares one tail.
constexpr double kiOSDateGapSeconds = 1260;
constexpr double kiOSTailRunSeconds = 60;

bool isGroupEvent(const TMessageRecord& record) {
    // A record is a group event when its ItemType info exists and is not 0.
    const QVariant itemType = record.GetAdditionalInfo(QStringLiteral("ItemType"));
    return itemType.isValid() && itemType.toLongLong() != 0;
}

QString iOSTheme() {
    // The theme setting falls back to "2" when unset; only "2" turns on the shared-tail rule
    // below.
    return commonController::sharedInstance()
        .getVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("2"))
        .toString();
}

} // namespace

void SSMessageViewController::appendRow(const SSMessageCellPtr& cell, TMessageRecord* record) {
    // Unlike addRow, this neither measures nor checks hide: every caller has already measured the
    // cell, and hidden bubbles never reach this point.
    const quint64 key = MessageCellsDictionary_.size();
    cell->setKey(key);
    if (record)
        record->setCellKey(key);
    MessageCellsDictionary_.push_back(cell);
}

void SSMessageViewController::addiOSInfoRow(const SSMessageControlView* controlView, quint64 panelPaintTarget,
                                            const QString& notice, bool bold, const QString& day,
                                            const QString& time, bool defaultMargins) {
    const QSizeF resolution = SSMessageCellCommon::currentResolution();
    Dispatch::mainSync([&] {
        auto info = std::make_shared<SSMessageCellInfo>(this);
        info->setControlView(controlView);
        info->setPaintTarget(panelPaintTarget);
        info->setMessageSource(MessageSourceCode::iOSMessages);
        // Only the item-type notice asks for the default margins; the date rows and the other
        // notices use the tighter ones below.
        if (defaultMargins) {
            info->setMarginDefault();
        } else {
            // Left, right, top, bottom.
            info->setMargin(QRectF(2, 2, 6, 4));
            // Date rows get 6 points below their text inside the bubble; notices get 2.
            info->setMarginInBubble(day.isEmpty() ? QRectF(2, 2, 2, 2) : QRectF(2, 2, 2, 6));
        }
        // An empty day makes a notice row; any other value makes a date row with the day and the
        // time.
        if (day.isEmpty())
            info->SetupTheme_iOSSMS_Notification(QStringLiteral("notusetheme"), resolution, notice, bold);
        else
            info->SetupTheme_iOSSMS_Date(QStringLiteral("notusetheme"), resolution, day, time);
        // The row is measured here because appendRow does not measure it, and it is appended
        // without a hide check.
        info->CalcPanelSize();
        appendRow(info, nullptr);
    });
}

bool SSMessageViewController::GenerateMessagePaneliOSSMS_Date(const TMessageRecord& record,
                                                              const SSMessageControlView* controlView,
                                                              quint64 panelPaintTarget) {
    addiOSInfoRow(controlView, panelPaintTarget, {}, false, record.GetDateTimeString(QStringLiteral("MMM d, yyyy")),
                  record.GetDateTimeString(QStringLiteral(" HH:mm")));
    // Marks that the current run has a date row, which switches off the rule that forces a date
    // row onto the first bubble.
    iOSDateRowMade_ = true;
    return true;
}

bool SSMessageViewController::GenerateMessagePaneliOSSMS_iMessageSMSChanged(const TMessageRecord& record,
                                                                            const SSMessageControlView* controlView,
                                                                            quint64 panelPaintTarget) {
    // DataBool1 picks the service label, iMessage when set and Text Message when clear, shown in
    // bold.
    addiOSInfoRow(controlView, panelPaintTarget,
                  record.DataBool1() ? QStringLiteral("iMessage") : QStringLiteral("Text Message"), true);
    return true;
}

bool SSMessageViewController::GenerateMessagePaneliOSSMS_NumberChanged(const TMessageRecord& record,
                                                                       const SSMessageControlView* controlView,
                                                                       quint64 panelPaintTarget) {
    QString identity;
    // The own identity is read on the main thread; with no host it stays empty and the notice ends
    // right after "to".
    if (host_)
        Dispatch::mainSync([&] { identity = host_->GetMyID(MessageSourceCode::iOSMessages, record.MyIDIndex()); });
    addiOSInfoRow(controlView, panelPaintTarget, QStringLiteral("Number changed to %1").arg(identity), true);
    return true;
}

bool SSMessageViewController::GenerateMessagePaneliOSSMS_ItemType(const TMessageRecord& record,
                                                                  const SSMessageControlView* controlView,
                                                                  quint64 panelPaintTarget) {
    // The notice shows the event's own message text, not bold, with default margins.
    addiOSInfoRow(controlView, panelPaintTarget, record.MSG(), false, {}, {}, true);
    return true;
}

bool SSMessageViewController::GenerateMessagePaneliOSSMS(const TMessageIndexRecord& index,
                                                         const TMessageRecordPtr& preMessageRecord,
                                                         const TMessageRecordPtr& messageRecord,
                                                         TMessageRecordPtr& nextMessageRecord,
                                                         quint64 panelPaintTarget,
                                                         const SSMessageControlView* controlView,
                                                         quint64 minUnixTime, quint64 maxUnixTime) {
    nextMessageRecord.reset();
    if (!messageRecord)
        return false;
    bool result = false;
    if (!frameAllowsRows(MessageSourceCode::iOSMessages, index, *messageRecord, nextMessageRecord, panelPaintTarget,
                         minUnixTime, maxUnixTime, result))
        return result;
    const TMessageRecord& record = *messageRecord;

    // 1. A group event is a date row and its notice, never a bubble.
    if (isGroupEvent(record)) {
        // A group event becomes a date row followed by its notice; it also marks the date row as
        // made and skips the service and number notices.
        GenerateMessagePaneliOSSMS_Date(record, controlView, panelPaintTarget);
        GenerateMessagePaneliOSSMS_ItemType(record, controlView, panelPaintTarget);
        Dispatch::mainSync([&] { notifyRowsChanged(); });
        return result;
    }

    // 2. to 4. The switch and number notices compare with the previous record, shown or not.
    const double previousTime = preMessageRecord ? preMessageRecord->UnixTime() : 0;
    const double currentTime = record.UnixTime();
    // The first record always gets a service notice; after that, a notice appears only when
    // DataBool1 differs from the previous record's.
    if (!preMessageRecord || record.DataBool1() != preMessageRecord->DataBool1())
        GenerateMessagePaneliOSSMS_iMessageSMSChanged(record, controlView, panelPaintTarget);
    // A number notice needs both records to have an identity index other than -1, and the two
    // indices to differ.
    if (preMessageRecord && record.MyIDIndex() != -1 && preMessageRecord->MyIDIndex() != -1 &&
        record.MyIDIndex() != preMessageRecord->MyIDIndex())
        GenerateMessagePaneliOSSMS_NumberChanged(record, controlView, panelPaintTarget);

    // 6. Inside a quick run from the same side only the last bubble keeps its tail (the look
    // of iOS 7 and later); the next record counts even when it shows no row.
    bool dropTail = false;
    // For example, under theme "2" a received message at 1000 s followed by one from the same side
    // at 1030 s loses its tail when both carry the same non-empty account key. If the next one
    // comes at 1060 s or later, the tail stays.
    if (iOSTheme() == QStringLiteral("2") && nextMessageRecord &&
        nextMessageRecord->Direction() == record.Direction() &&
        std::abs(nextMessageRecord->UnixTime() - currentTime) < kiOSTailRunSeconds) {
        // A sent run drops the tail on direction and time alone; a received run also needs the
        // same sender account, so two people writing in turn each keep their tails.
        if (record.Direction() == DirectionCode::Sent)
            dropTail = true;
        else
            dropTail = !nextMessageRecord->MessageAccountRecordKey().isEmpty() &&
                       nextMessageRecord->MessageAccountRecordKey() == record.MessageAccountRecordKey();
    }

    const quint64 dbTypeMain = index.DBTypeMain();
    bool addDate = false;
    SSMessageCellPtr bubbleCell;
    Dispatch::mainSync([&] {
        auto bubble = std::make_shared<SSMessageCellSMS>(this);
        bubble->setControlView(controlView);
        bubble->setPaintTarget(panelPaintTarget);
        bubble->setMessageSource(MessageSourceCode::iOSMessages);
        bubble->setMessageDBTypeMain(dbTypeMain);
        bubble->setMessageRecordKey(record.Key());
        if (dropTail)
            bubble->setWithTail(false);
        // 7. A missing attachment never has a tail.
        if (bubble->withTail() && (record.MessageType() & MessageTypeCode::AttachmentMissing))
            bubble->setWithTail(false);
        // The bubble is measured only once the tail is settled. A bubble that hides is dropped
        // here and gets neither a date row nor a row.
        bubble->CalcPanelSize();
        if (!bubble->hide())
            bubbleCell = bubble;
    });
    if (bubbleCell) {
        // 9. The first bubble after the rows were emptied gets its date row whatever the
        // previous record's time: a month or a selection never starts without a date.
        addDate = currentTime - previousTime > kiOSDateGapSeconds || !iOSDateRowMade_;
        if (addDate)
            GenerateMessagePaneliOSSMS_Date(record, controlView, panelPaintTarget);
        // The bubble is appended after its date row and any notices, so they sit above it in that
        // order.
        Dispatch::mainSync([&] { appendRow(bubbleCell, messageRecord.get()); });
    }
    // Rows changed is announced even when the bubble hid, and even when no row was added at all.
    Dispatch::mainSync([&] { notifyRowsChanged(); });
    return result;
}
