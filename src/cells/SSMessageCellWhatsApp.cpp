// SSMessageCellWhatsApp: fields, looks and measuring.
#include "cells/SSMessageCellWhatsApp.h"

#include "cells/BubbleImages.h"
#include "cells/SSMessageCellCommon.h"
#include "cells/SSMessageCellServices.h"
#include "model/MessageCodes.h"
#include "model/TMessageRecord.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace SSMessageCellCommon;

namespace {

// Layout constants, in points.
struct WAMetrics {
    // Lines of text, the group sender line and event text are wrapped at this width. Only the
    // "Sent To" column uses a narrower width.
    static constexpr double textWidth = 260;
    // Height cap passed to measureWithin for body text. The group sender line uses 18 and file
    // captions use their own caps.
    static constexpr double textHeight = 2048;
    // The bubble's corner radius on screen. While printing, SetupTheme_BubbleConfig adds the print
    // font offset to it, so an offset of -2 gives 13.
    static constexpr double cornerRadius = 15;
    // The size handed to setupBubblesConfig when a bubble config is built for the first time. It
    // is not the size of any particular message's bubble.
    static constexpr QSizeF sliceBox{44, 40};
    // Corner radius for pictures and ordinary videos. Some video kinds use 0.5 instead, which
    // gives nearly square corners.
    static constexpr double pictureRadius = 10;
    // Wrap width for the "Sent To …" text of the sender column measured in step 3 of
    // CalcPanelSize.
    static constexpr double senderMeasureWidth = 84;
};

// Converts 0–255 channels to an opaque colour through fromRgbF. For example, rgb(250, 250, 250)
// gives each channel 250/255 ≈ 0.98.
QColor rgb(int red, int green, int blue) {
    return QColor::fromRgbF(red / 255.0, green / 255.0, blue / 255.0, 1.0);
}

// Only Received counts as incoming. Every other direction is laid out as outgoing: tail on the
// right and the extra 5-point inset on the right.
bool isIncoming(const TMessageRecord& record) { return record.Direction() == DirectionCode::Received; }

// Reads "MessageType" from the record's additional info, defaulting to 0. The start and finish
// steps compare this number with separate code lists for the iOS and Android readers.
qint64 sourceType(const TMessageRecord& record) {
    return record.GetAdditionalInfo(QStringLiteral("MessageType"), 0).toLongLong();
}

// The size of a text laid out within the width, its height capped like a bounding box.
QSizeF measureWithin(const AttributedText& text, double width, double height) {
    // The text wraps at the given width, and the measured width is kept as it is. Only the height
    // is clamped, so text taller than the cap reports the cap.
    const QSizeF size = TextLayer::measure(text, width);
    return {size.width(), std::min(size.height(), height)};
}

// Builds styled text in the app font. Callers add fontOffset() to the size themselves, so printing
// enlarges or shrinks every label consistently.
AttributedText textOf(const QString& text, double size, bool bold, const QColor& color) {
    AttributedText attributed;
    attributed.text = text;
    attributed.font = AppFont::font(size, bold);
    attributed.color = color;
    return attributed;
}

}  // namespace

// The cell starts as an iOS WhatsApp cell that allows editing. services_ may be null; the cell
// only borrows it and never deletes it.
SSMessageCellWhatsApp::SSMessageCellWhatsApp(SSMessageCellServices* services) : services_(services) {
    messageSource_ = MessageSourceCode::iOSWhatsApp;
    canEdit_ = true;
}

// Looks the record up again on every call from the source, the main DB type and the key. It
// returns null when the services or the record are missing, so every caller checks.
const TMessageRecord* SSMessageCellWhatsApp::record() const {
    return findRecord(services_, messageSource_, messageDBTypeMain_, messageRecordKey_);
}

// Without services there is no print offset, so every inset and font size falls back to its screen
// value.
double SSMessageCellWhatsApp::fontOffset() const { return services_ ? services_->printFontSizeOffset() : 0; }

// The WhatsApp theme setting for the cell's platform, read from the shared controller with "2" as
// the default. Non-WhatsApp sources get an empty string. CalcPanelSize_AddForward drops the
// forward icon under theme "1".
QString SSMessageCellWhatsApp::theme() const {
    if (isiOSSource())
        return commonController::sharedInstance()
            .getVar(QStringLiteral("CONST_CURRENTTHEME_IOSWHATSAPP"), QStringLiteral("2"))
            .toString();
    if (isAndroidSource())
        return commonController::sharedInstance()
            .getVar(QStringLiteral("CONST_CURRENTTHEME_ANDROIDWHATSAPP"), QStringLiteral("2"))
            .toString();
    return {};
}

// Empty when the record cannot be found.
QString SSMessageCellWhatsApp::stringValue() const {
    const TMessageRecord* current = record();
    return current ? current->MSG() : QString();
}

// ---- looks ----

QColor SSMessageCellWhatsApp::GetTextColor() const {
    const TMessageRecord* current = record();
    // Deleted messages are drawn in red; all others are drawn in black.
    if (current && current->DBTypeMain() == DBTypeMainCode::Deleted) return QColor::fromRgbF(1, 0, 0, 1);
    return QColor::fromRgbF(0, 0, 0, 1);
}

// While printing the insets follow the font step: P is (offset - 2) / 2, so -3 .. 0.
static double printInset(quint64 paintTarget, double offset) {
    // A paintTarget_ of 0 means screen, so no adjustment is made. When printing with offset 0,
    // each inset loses 1 point; with offset -4, it loses 3.
    return paintTarget == 0 ? 0 : (offset - 2) * 0.5;
}

// Negative or zero results clamp to 0, and fractions are cut toward zero. For example, 7.5 becomes
// 7.
static quint64 truncatedInset(double value) { return value <= 0 ? 0 : quint64(value); }

quint64 SSMessageCellWhatsApp::GetBorderInBubbleLeft(const TMessageRecord& record, qint32 shrink) const {
    // Start at 8 and add 5 on the tail side (left for incoming), then subtract the shrink and
    // apply the print adjustment. For example, incoming on screen with shrink 2 gives 8 + 5 - 2 =
    // 11.
    return truncatedInset(8 + (isIncoming(record) ? 5 : 0) - shrink + printInset(paintTarget_, fontOffset()));
}

quint64 SSMessageCellWhatsApp::GetBorderInBubbleRight(const TMessageRecord& record, qint32 shrink) const {
    // Mirror of the left inset: the extra 5 points go on the right for outgoing bubbles, where
    // their tail sits.
    return truncatedInset(8 + (isIncoming(record) ? 0 : 5) - shrink + printInset(paintTarget_, fontOffset()));
}

quint64 SSMessageCellWhatsApp::GetBorderInBubbleTop(const TMessageRecord&, qint32 shrink) const {
    // Start at 9, subtract the shrink and apply the print adjustment. Shrink 2 gives 7 on screen;
    // when printing with offset 0 it gives 6.
    return truncatedInset(9 - shrink + printInset(paintTarget_, fontOffset()));
}

quint64 SSMessageCellWhatsApp::GetBorderInBubbleBottom(const TMessageRecord& record, qint32 shrink) const {
    // Top and bottom insets are always equal for the same shrink.
    return GetBorderInBubbleTop(record, shrink);
}

quint64 SSMessageCellWhatsApp::GetBorderInBubbleLeft(const TMessageRecord& record) const {
    return GetBorderInBubbleLeft(record, 0);
}

quint64 SSMessageCellWhatsApp::GetBorderInBubbleRight(const TMessageRecord& record) const {
    // Unlike the two-argument form, this form applies the print adjustment twice. For example, an
    // outgoing bubble printed with offset 0 gets 8 + 5 - 1 - 1 = 11 here, but 12 from
    // GetBorderInBubbleRight(record, 0).
    const double p = printInset(paintTarget_, fontOffset());
    return truncatedInset(8 + (isIncoming(record) ? 0 : 5) + p + p);
}

quint64 SSMessageCellWhatsApp::GetBorderInBubbleTop(const TMessageRecord& record) const {
    return GetBorderInBubbleTop(record, 0);
}

quint64 SSMessageCellWhatsApp::GetBorderInBubbleBottom(const TMessageRecord& record) const {
    // Equal to the top inset with no shrink.
    return GetBorderInBubbleTop(record, 0);
}

// Returns 0 when DataBool1 is unset. SetupTheme_BubbleConfig reads that 0 as "hide the tail";
// otherwise the tail side follows the direction.
quint64 SSMessageCellWhatsApp::getTail(const TMessageRecord& record) {
    if (!record.DataBool1()) return 0;
    return isIncoming(record) ? BubbleTail::Left : BubbleTail::Right;
}

void SSMessageCellWhatsApp::getBubbleColoriOS(const TMessageRecord& record, QColor& bubbleColor,
                                              QColor& borderColor) {
    // Border equals fill, so the bubble has no visible outline.
    bubbleColor = isIncoming(record) ? rgb(250, 250, 250) : rgb(215, 254, 231);
    borderColor = bubbleColor;
}

void SSMessageCellWhatsApp::getBubbleColoriOSP(const TMessageRecord& record, QColor& bubbleColor,
                                               QColor& borderColor) {
    // The second colour set. SetupTheme_BubbleConfig builds a separate config for it and keeps its
    // key in bubbleConfigKeyP_.
    bubbleColor = isIncoming(record) ? rgb(249, 249, 249) : rgb(208, 245, 224);
    borderColor = bubbleColor;
}

void SSMessageCellWhatsApp::getBubbleInBubbleColoriOS(const TMessageRecord& record, QColor& bubbleColor,
                                                      QColor& borderColor) {
    bubbleColor = isIncoming(record) ? rgb(239, 239, 239) : rgb(215, 242, 201);
    borderColor = bubbleColor;
}

void SSMessageCellWhatsApp::getBubbleInBubbleColoriOSP(const TMessageRecord& record, QColor& bubbleColor,
                                                       QColor& borderColor) {
    // The P in-bubble colours are the same as the plain ones.
    getBubbleInBubbleColoriOS(record, bubbleColor, borderColor);
}

void SSMessageCellWhatsApp::getBubbleColorAndroid(const TMessageRecord& record, QColor& bubbleColor,
                                                  QColor& borderColor) {
    // The Android colour getters all reuse the iOS values, so both platforms share bubble configs
    // for the same direction.
    getBubbleColoriOS(record, bubbleColor, borderColor);
}

void SSMessageCellWhatsApp::getBubbleColorAndroidP(const TMessageRecord& record, QColor& bubbleColor,
                                                   QColor& borderColor) {
    getBubbleColoriOSP(record, bubbleColor, borderColor);
}

void SSMessageCellWhatsApp::getBubbleInBubbleColorAndroid(const TMessageRecord& record, QColor& bubbleColor,
                                                          QColor& borderColor) {
    getBubbleInBubbleColoriOS(record, bubbleColor, borderColor);
}

void SSMessageCellWhatsApp::getBubbleInBubbleColorAndroidP(const TMessageRecord& record, QColor& bubbleColor,
                                                           QColor& borderColor) {
    // Even the P variant uses the plain iOS in-bubble colours.
    getBubbleInBubbleColoriOS(record, bubbleColor, borderColor);
}

// Builds, or reuses, the two cached bubble images for this record (plain and P colours) and stores
// both keys. Painting can later draw them by key alone.
void SSMessageCellWhatsApp::SetupTheme_BubbleConfig(const TMessageRecord& record, QSizeF resolution) {
    if (!services_) return;
    QColor fill, border, fillP, borderP;
    // For a source that is neither iOS nor Android, all four colours stay default-constructed
    // (invalid), and configs are still requested with them.
    if (isiOSSource()) {
        getBubbleColoriOS(record, fill, border);
        getBubbleColoriOSP(record, fillP, borderP);
    } else if (isAndroidSource()) {
        getBubbleColorAndroid(record, fill, border);
        getBubbleColorAndroidP(record, fillP, borderP);
    }
    // Each bubble config is drawn over this background colour, supplied by the services.
    const QColor back = services_->getWhiteColor();
    const double radius =
        paintTarget_ == 0 ? WAMetrics::cornerRadius : WAMetrics::cornerRadius + fontOffset();
    // The tail side is set from the direction even when the tail is hidden. The hideTail flag
    // alone tells the config not to draw it.
    const quint64 tail = isIncoming(record) ? BubbleTail::Left : BubbleTail::Right;
    const bool hideTail = getTail(record) == 0;
    // The key covers every drawing parameter. A config is built only when the shared cache lacks
    // that key, so each distinct look is rendered once across all cells.
    auto request = [&](const QColor& bubble, const QColor& edge) {
        const QString key =
            services_->getBubbleConfigKey(bubble, edge, back, tail, hideTail, &record, resolution, radius);
        if (!services_->hasBubbleConfig(key))
            services_->setupBubblesConfig(bubble, edge, back, tail, hideTail, &record, resolution,
                                          WAMetrics::sliceBox, radius);
        return key;
    };
    // Both keys are overwritten on every call. A record whose colours change gets new keys rather
    // than a stale image.
    bubbleConfigKey_ = request(fill, border);
    bubbleConfigKeyP_ = request(fillP, borderP);
}

// ---- measuring ----

CGRect2 SSMessageCellWhatsApp::picRect() const { return mainBitmap_ ? mainBitmap_->destRect2() : CGRect2{}; }

// Icons are keyed by name, so a second call with the same key replaces the earlier rectangle and
// text. The prefixes used here (svg:, png:, cac:, wxt:) travel with the key.
void SSMessageCellWhatsApp::AddtoPngIconDictionary(const QString& key, const QRectF& rect,
                                                   const std::optional<AttributedText>& object) {
    icons_[key] = IconEntry{rect, object};
}

// Fills every layout field for the current record. With no record or no services it returns at
// once, and the fields keep their previous values. Later steps read what earlier ones wrote: the
// reply and the content start set the box, icon, picture and text rectangles, and the finish steps
// need mainBubbleSize_.
void SSMessageCellWhatsApp::CalcPanelSize() {
    const TMessageRecord* current = record();
    if (!current || !services_) return;
    const TMessageRecord& r = *current;
    const QSizeF resolution = currentResolution();
    const double offset = fontOffset();
    const QColor black = QColor::fromRgbF(0, 0, 0, 1);
    // Plain (unshrunk) insets used by the sender line, text block and star placement.
    const double L = GetBorderInBubbleLeft(r), R = GetBorderInBubbleRight(r);
    const double T = GetBorderInBubbleTop(r), B = GetBorderInBubbleBottom(r);
    const bool incoming = isIncoming(r);

    // 3. The sender column's text as measured for the row height.
    const qint64 sender = showInfoSender();
    // 2 chooses the detailed name text (format 2) and 1 the simple one (format 3). 0 zeroes the
    // column width, and any other value leaves the previous size untouched.
    if (sender == 2 || sender == 1) {
        AttributedText& text = sender == 2 ? senderDetail_ : senderSimple_;
        text = textOf(QStringLiteral("Sent To %1")
                          .arg(services_->GetContactNames(messageSource_, r, sender == 2 ? 2 : 3, 0)),
                      12 + offset, false, black);
        const QSizeF size = measureWithin(text, WAMetrics::senderMeasureWidth, WAMetrics::textHeight);
        // Rounded up to whole points so the row height never cuts off the column text.
        senderInfoSize_ = QSizeF(std::ceil(size.width()), std::ceil(size.height()));
    } else if (sender == 0) {
        senderInfoSize_.setWidth(0);
    }

    // 4. The group sender line.
    if (r.DataBool2()) {
        contactName_ = textOf(services_->GetContactNames(messageSource_, r, 0, 0), 12 + offset, true,
                              contactColor(r, false));
        const QSizeF s = measureWithin(contactName_, WAMetrics::textWidth, 18);
        // The rectangle's size includes the left, right and top insets around the measured name.
        nameRect_ = CGRect2Make(L, R, T, 0, std::ceil(L + s.width() + R), std::ceil(T + s.height()));
    }

    // 5. The quoted message.
    QString replyIcon;
    // Step 13 places replyIcon only when it comes back non-empty.
    CalcPanelSize_Reply(r, replyIcon, resolution);

    // 6. The content, by the first type bit in this order.
    const quint64 type = r.MessageType();
    using Start = void (SSMessageCellWhatsApp::*)(const TMessageRecord&, QSizeF);
    // The order sets priority: a type with several bits set runs only the first matching entry. A
    // type with none of these bits runs no start step.
    static const std::pair<quint64, Start> starts[] = {
        {MessageTypeCode::Text, &SSMessageCellWhatsApp::CalcPanelSize_Start_Text},
        {MessageTypeCode::Audio, &SSMessageCellWhatsApp::CalcPanelSize_Start_Audio},
        {MessageTypeCode::Location, &SSMessageCellWhatsApp::CalcPanelSize_Start_Location},
        {MessageTypeCode::ContactCard, &SSMessageCellWhatsApp::CalcPanelSize_Start_Contact},
        {MessageTypeCode::Video, &SSMessageCellWhatsApp::CalcPanelSize_Start_Video},
        {MessageTypeCode::Image, &SSMessageCellWhatsApp::CalcPanelSize_Start_Image},
        {MessageTypeCode::File, &SSMessageCellWhatsApp::CalcPanelSize_Start_File},
        {MessageTypeCode::AttachmentMissing, &SSMessageCellWhatsApp::CalcPanelSize_Start_NeedDownload},
        {MessageTypeCode::Event, &SSMessageCellWhatsApp::CalcPanelSize_Start_Other},
        {MessageTypeCode::Link, &SSMessageCellWhatsApp::CalcPanelSize_Start_UrlWithText},
        {MessageTypeCode::Unset, &SSMessageCellWhatsApp::CalcPanelSize_Start_Unknown},
    };
    for (const auto& [bit, start] : starts) {
        if (type & bit) {
            (this->*start)(r, resolution);
            break;
        }
    }

    // 7, 8. Reactions; a sticker that quotes a message keeps its bubble.
    CalcPanelSize_Reaction(r, resolution);
    // A sticker loses its bare look once a reply box with width exists. This must run after the
    // reply and reaction steps so the box width is final.
    if (simpleBubble_ && boxRect_.size.width() > 0) simpleBubble_ = false;

    // 9. The text block, with room for the time (and ticks) in its last line.
    const QString reserve = incoming ? QStringLiteral(" AAAA") : QStringLiteral(" AAAAAAA");
    // The reserve appended below is longer for outgoing messages, so the last line leaves more
    // room beside the time.
    const QString message = r.MSG();
    const CGRect2 pic = picRect();
    QString measured;
    bool measure = false;
    // A contact card's text gets an extra line break after the reserve. File, missing-attachment
    // and sticker rows are measured even when the message is empty, so the time still has room.
    // Other kinds are measured only when they have text.
    if (type & MessageTypeCode::ContactCard) {
        measured = message + reserve + QStringLiteral("\r\n");
        measure = true;
    } else if ((type & (MessageTypeCode::File | MessageTypeCode::AttachmentMissing)) || simpleBubble_) {
        measured = message + reserve;
        measure = true;
    } else if (!message.isEmpty()) {
        measured = message + reserve;
        measure = true;
    }
    if (measure) {
        const QSizeF s = measureWithin(textOf(measured, 12 + offset, false, black), WAMetrics::textWidth,
                                       WAMetrics::textHeight);
        // When text sits below a box, a file card or a (non-sticker) picture, its top inset is
        // dropped so it follows directly.
        const bool underSomething = boxRect_.size.height() != 0 || (type & MessageTypeCode::File) ||
                                    (!simpleBubble_ && pic.size.height() > 0);
        const double t = underSomething ? 0 : T;
        // For example, an incoming bubble on screen measuring 100×15 becomes 13 + 8 + 100 wide and
        // 9 + 9 + 15 high.
        textRect_ = CGRect2Make(L, R, t, B, L + R + std::ceil(s.width()), t + B + std::ceil(s.height()));
    }

    // 10. Picture flags.
    bool showMask = false;
    // hasText_ becomes false only for an uncaptioned picture in a normal bubble. That turns the
    // time white and adds the mask behind it.
    hasText_ = true;
    if (!simpleBubble_ && mainBitmap_) {
        hasText_ = !message.isEmpty();
        showMask = message.isEmpty();
    }

    // 11. The bubble.
    const CGRect2& icon = iconRect_;
    const CGRect2& text = textRect_;
    const CGRect2& name = nameRect_;
    CGRect2& box = boxRect_;
    double W = 0, H = 0;
    // With a picture, the heights stack: icon-or-text row, name, picture, box. The width is the
    // widest of these, with the icon and text side by side.
    if (mainBitmap_ && !simpleBubble_) {
        H = std::max(icon.size.height(), text.size.height()) + name.size.height() + pic.size.height() +
            box.size.height();
        W = std::max(
            {pic.size.width(), box.size.width(), name.size.width(), text.size.width() + icon.size.width()});
    } else {
        // Without a picture, the box width is counted with the insets minus 8.
        H = std::max(icon.size.height(), text.size.height()) + name.size.height() + box.size.height();
        W = std::max(
            {L + R + box.size.width() - 8, name.size.width(), text.size.width() + icon.size.width()});
    }
    mainBubbleSize_ = QSizeF(W, H);
    // A present box is stretched to the full bubble width so it lines up with the bubble's edges.
    if (box.size.width() > 0) box.size.setWidth(W);

    // 12. Items placed once the bubble's size is known.
    if (type & MessageTypeCode::Audio)
        CalcPanelSize_Finish_Audio(r);
    else if (type & MessageTypeCode::Location)
        CalcPanelSize_Finish_Location(r);
    else if (type & MessageTypeCode::ContactCard)
        CalcPanelSize_Finish_Contact(r);
    else if (type & MessageTypeCode::Image)
        CalcPanelSize_Finish_Image(r, showMask);
    else if (type & MessageTypeCode::Video)
        CalcPanelSize_Finish_Video(r, showMask);
    else if (type & MessageTypeCode::File)
        CalcPanelSize_Finish_File(r);
    else if (type & MessageTypeCode::AttachmentMissing)
        CalcPanelSize_Finish_NeedDownload(r);

    // 13. The quoted kind's icon at the start of the quoted line.
    if (!replyIcon.isEmpty()) {
        // Resources are stored at double size, so the icon is placed at half its pixel size.
        const QImage image =
            commonController::sharedInstance().getResourceByName(replyIcon, QStringLiteral("png"));
        // The quoted line's vertical position, worked back from the bottom of the name and box
        // through their insets and the height of the reply text.
        const double y = name.size.height() + box.size.height() - box.bottomBorder -
                         double(GetBorderInBubbleTop(r, 2)) + 9 - double(GetBorderInBubbleBottom(r, 0)) -
                         replyTextSize_.height();
        // The icon sits 12 points from the bubble's left edge.
        AddtoPngIconReplyDictionary(replyIcon, QRectF(12, y, image.width() / 2.0, image.height() / 2.0));
    }

    // 14. The time label, grey under text, white over a picture.
    time_ = textOf(r.GetDateTimeString(QStringLiteral("HH:mm")), 9 + offset, false,
                   hasText_ ? QColor(128, 128, 128) : QColor(255, 255, 255));
    {
        // The huge width keeps the time on one line.
        const QSizeF s = TextLayer::measure(time_, 100000);
        // The size includes the label's borders. For audio, the right border (set by
        // CalcPanelSize_Start_Audio) widens it by 48 or 44 points.
        timeRect_.size = QSizeF(std::ceil(s.width() + timeRect_.leftBorder + timeRect_.rightBorder),
                                std::ceil(s.height() + timeRect_.topBorder + timeRect_.bottomBorder));
    }

    // 15. The star of a starred message, left of the time.
    if (r.GetAdditionalInfo(QStringLiteral("Starred"), 0).toULongLong() == 1) {
        // The star sits 16 points further in for outgoing bubbles and 4 for incoming ones.
        const double d = incoming ? -4 : -16;
        // The star is a square as tall as the time label. For example, with W 200, R 13, outgoing,
        // time width 30 and height 12: x = 200 - 13 - 16 - 30 - 12 - 2 = 127.
        const double side = timeRect_.size.height();
        AddtoPngIconDictionary(
            QStringLiteral("svg:star-fill"),
            QRectF(W - R + d - timeRect_.size.width() - side - 2, H - B - side - 1, side, side));
    }

    // 16. Delivery mark.
    if (r.Direction() == DirectionCode::Sent)
        SetupPanelMessageStatus(r, r.GetAdditionalInfo(QStringLiteral("MessageStatus"), 0).toLongLong());
}

// Text and link rows only need the bubble config here; their text is measured in step 9.
void SSMessageCellWhatsApp::CalcPanelSize_Start_Text(const TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution);
}

void SSMessageCellWhatsApp::CalcPanelSize_Start_UrlWithText(const TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution);
}

void SSMessageCellWhatsApp::CalcPanelSize_Start_Unknown(const TMessageRecord&, QSizeF) {
    // An unknown kind gets a fixed 240×68 area and no bubble config.
    textRect_.size = QSizeF(240, 68);
}

// Tries the full attachment first and then its thumbnail. Each attempt turns the found file into a
// small preview through the services, and the bitmap loads that preview.
void SSMessageCellWhatsApp::loadPicture(const TMessageRecord& record, QSizeF resolution, double cornerRadius,
                                        bool video) {
    Q_UNUSED(video);
    const QString key = record.AttachmentFullKey();
    QString path, destPath;
    // path and destPath are cleared before each try, so a failed lookup leaves them empty and
    // preview() does nothing.
    auto ask = [&](bool full) {
        TAttachmentRecordPtr media;
        path.clear();
        destPath.clear();
        if (isiOSSource())
            services_->loadAttachmentiOSWhatsApp(messageSource_, key, full, media, path, destPath);
        else if (isAndroidSource())
            services_->loadAttachmentAndroidWhatsApp(messageSource_, key, media, path, destPath);
    };
    // Returns an empty path when nothing was found or the preview could not be made. No MIME type
    // is passed.
    auto preview = [&] {
        QString small;
        if (!path.isEmpty())
            services_->loadAttachmentPreview(path, destPath, QString(), small, resolution.width());
        return small;
    };
    ask(true);
    // A fresh bitmap replaces any earlier one on each call.
    mainBitmap_ = std::make_shared<TMessageBitmap>();
    // The picture's top inset is dropped when a box sits above it. Its size is left at zero here.
    mainBitmap_->setDestRect2(
        CGRect2Make(double(GetBorderInBubbleLeft(record, 2)), double(GetBorderInBubbleRight(record, 2)),
                    boxRect_.size.height() != 0 ? 0 : double(GetBorderInBubbleTop(record, 2)),
                    double(GetBorderInBubbleBottom(record, 2)), 0, 0));
    if (mainBitmap_->loadImageFromFile(preview(), cornerRadius)) return;
    // The full file may be missing where its thumbnail is there (iPhone); ask once more.
    ask(false);
    if (mainBitmap_->loadImageFromFile(preview(), cornerRadius)) return;
    // When neither attempt yields a picture, the row reserves a fixed 180×80 text area.
    textRect_.size = QSizeF(180, 80);
}

void SSMessageCellWhatsApp::CalcPanelSize_Start_Image(const TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution);
    loadPicture(record, resolution, WAMetrics::pictureRadius, false);
    // On Android, type 20 is shown without a bubble.
    if (isAndroidSource() && sourceType(record) == 20) simpleBubble_ = true;
}

void SSMessageCellWhatsApp::CalcPanelSize_Start_Video(const TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution);
    const qint64 code = sourceType(record);
    double radius = WAMetrics::pictureRadius;
    // These type codes make a video bare. iOS 54 and Android 81 also get almost square corners
    // (0.5), while Android 13 keeps the usual radius.
    if (isiOSSource() && code == 54) {
        simpleBubble_ = true;
        radius = 0.5;
    } else if (isAndroidSource() && code == 13) {
        simpleBubble_ = true;
    } else if (isAndroidSource() && code == 81) {
        simpleBubble_ = true;
        radius = 0.5;
    }
    loadPicture(record, resolution, radius, true);
}

void SSMessageCellWhatsApp::CalcPanelSize_Start_Audio(const TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution);
    // y0 is the top of the audio row: below the name, box and picture. It is pulled up 6 points
    // when a box is present.
    const double boxH = boxRect_.size.height();
    const double y0 =
        std::trunc(nameRect_.size.height() + boxH + picRect().size.height()) - (boxH > 0 ? 6 : 0);
    const double dx = isIncoming(record) ? 0 : -4;
    // The row is 62 high under a box and 68 otherwise. CalcPanelSize_AddMusic below reads this
    // size, so the order matters.
    textRect_.size = QSizeF(240, boxH > 0 ? 62 : 68);
    CalcPanelSize_AddMusic(record, resolution);
    const double x0 = double(GetBorderInBubbleLeft(record)) + dx;
    const double th = textRect_.size.height();
    // The play button is a 36-point square centred in the row. The 128×8 track follows it, and the
    // 12-point knob sits at the track's start.
    AddtoPngIconDictionary(QStringLiteral("svg:play-fill"), QRectF(x0, y0 + (th - 36) / 2, 36, 36));
    AddtoPngIconDictionary(QStringLiteral("svg:arect-c8c8c8"), QRectF(x0 + 36, y0 + (th - 8) / 2, 128, 8));
    AddtoPngIconDictionary(QStringLiteral("svg:circle-64b1f8"), QRectF(x0 + 36, y0 + (th - 12) / 2, 12, 12));
    // Widens the time label's right border so the time clears the music icon at the row's end.
    timeRect_.rightBorder = 48 + dx;
}

// Draws a background icon with a symbol centred on it. The image is cached in the shared
// controller under a key that includes the names and the resolution. Later calls return the key
// without drawing.
QString SSMessageCellWhatsApp::composedIcon(const QString& background, const QString& symbol,
                                            QSizeF resolution) const {
    commonController& common = commonController::sharedInstance();
    const QString key = QString::asprintf("whatsapp%s%s%f%f", qPrintable(background), qPrintable(symbol),
                                          resolution.width(), resolution.height());
    if (common.getVar(key).isValid()) return key;
    // Scales from 72 per inch. At 144, sx is 2, so the image is 104 pixels square with a 40-pixel
    // symbol, placed at (104 - 40) / 2 = 32.
    const double sx = resolution.width() / 72, sy = resolution.height() / 72;
    const QSize side(int(std::round(52 * sx)), int(std::round(52 * sy)));
    QImage image(side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage back =
        common.getResourceByName(background, side.width(), side.height(), QStringLiteral("svg"));
    // A missing resource is skipped, leaving that layer transparent rather than failing.
    if (!back.isNull()) painter.drawImage(QRectF(QPointF(0, 0), QSizeF(side)), back);
    const QSize inner(int(std::round(20 * sx)), int(std::round(20 * sy)));
    const QImage front =
        common.getResourceByName(symbol, inner.width(), inner.height(), QStringLiteral("svg"));
    if (!front.isNull())
        painter.drawImage(QRectF((side.width() - inner.width()) / 2.0, (side.height() - inner.height()) / 2.0,
                                 inner.width(), inner.height()),
                          front);
    painter.end();
    // The image is stored under the key; callers refer to it as "cac:" plus the key.
    common.setVar(key, image);
    return key;
}

void SSMessageCellWhatsApp::CalcPanelSize_AddMusic(const TMessageRecord& record, QSizeF resolution) {
    const QString key =
        composedIcon(QStringLiteral("circle-music"), QStringLiteral("music-note-beamed"), resolution);
    const double dx = isIncoming(record) ? 0 : -4;
    const double boxH = boxRect_.size.height();
    const double y0 =
        std::trunc(nameRect_.size.height() + boxH + picRect().size.height()) - (boxH > 0 ? 6 : 0);
    // A 52-point icon at the row's right end, 6 points in and vertically centred. For example, an
    // outgoing row of 240×68 puts it at x = 240 - 58 - 4 = 178, y = y0 + 8.
    AddtoPngIconDictionary(
        QStringLiteral("cac:") + key,
        QRectF(textRect_.size.width() - 52 - 6 + dx, (textRect_.size.height() - 52) / 2 + y0, 52, 52));
}

void SSMessageCellWhatsApp::CalcPanelSize_Start_Contact(const TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution);
    // Drawn at half its pixel size, like the other double-size PNG resources.
    const QImage card = commonController::sharedInstance().getResourceByName(
        QStringLiteral("whatsappcontact22x"), QStringLiteral("png"));
    const double L = GetBorderInBubbleLeft(record), B = GetBorderInBubbleBottom(record);
    const double T2 = GetBorderInBubbleTop(record, 2);
    // The rectangle includes the left, top (shrink 2) and bottom insets around the half-size card.
    iconRect_ = CGRect2Make(L, 0, T2, B, L + card.width() / 2.0, T2 + B + card.height() / 2.0);
}

void SSMessageCellWhatsApp::CalcPanelSize_Start_File(const TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution);
    const double offset = fontOffset();
    const QColor black = QColor::fromRgbF(0, 0, 0, 1);
    const double L2 = GetBorderInBubbleLeft(record, 2), R2 = GetBorderInBubbleRight(record, 2);
    const double T = GetBorderInBubbleTop(record), T2 = GetBorderInBubbleTop(record, 2);
    const double B = GetBorderInBubbleBottom(record);
    // The card sits under the group sender line, like the box it fills.
    const double h0 = nameRect_.size.height();
    // The 46-point file icon starts below the sender line, offset by both the plain and the shrunk
    // top insets.
    const double x0 = L2, y0 = T + T2 + h0;
    AddtoPngIconDictionary(QStringLiteral("svg:file"), QRectF(x0, y0, 46, 46));

    const AttributedText title =
        textOf(record.GetAdditionalInfo(QStringLiteral("MEDIANAME"), QString()).toString(), 12 + offset, true,
               black);
    // The file name is capped at 180×80 and placed 8 points right of the icon.
    const QSizeF tt = measureWithin(title, 180, 80);
    AddtoPngIconDictionary(QStringLiteral("wxt:whatsappfiletitle"), QRectF(QPointF(x0 + 46 + 8, 20 + h0), tt),
                           title);

    // Both strings may be empty. The description line and the extension badge are added only for
    // what is present.
    const QString sizeText = record.GetAdditionalInfo(QStringLiteral("ZFILESIZE")).toString();
    const QString typeText = record.GetAdditionalInfo(QStringLiteral("ZVCARDSTRING")).toString();
    QSizeF dd(0, 0);
    if (!sizeText.isEmpty() || !typeText.isEmpty()) {
        // The separator appears only when both size and type exist. For example, "2 MB · PDF"
        // versus just "PDF".
        const QString separator =
            !sizeText.isEmpty() && !typeText.isEmpty() ? QStringLiteral(" · ") : QString();
        const AttributedText description = textOf(sizeText + separator + typeText, 12 + offset, false, black);
        dd = measureWithin(description, 180, 24);
        AddtoPngIconDictionary(QStringLiteral("wxt:whatsappfiledesc"),
                               QRectF(QPointF(x0 + 46 + 8, 20 + h0 + tt.height() + 4), dd), description);
    }
    if (!typeText.isEmpty()) {
        const AttributedText extension = textOf(typeText, 10 + offset, false, black);
        // The extension is centred inside the 46-point icon, capped at 36×20.
        const QSizeF ee = measureWithin(extension, 36, 20);
        AddtoPngIconDictionary(QStringLiteral("wxt:whatsappfileext"),
                               QRectF(QPointF((46 - ee.width()) / 2 + x0, (46 - ee.height()) / 2 + y0), ee),
                               extension);
    }
    // The card is at least 180 wide, or wider to fit the title or description beside the icon.
    const double right = std::max({180.0, x0 + 46 + 8 + tt.width(), x0 + 46 + 8 + dd.width()});
    // The card's height is the taller of its texts or the 46-point icon, plus the bottom and
    // shrunk top insets.
    boxRect_ = CGRect2Make(L2, R2, T2, 0, right, B + std::max(tt.height() + dd.height(), 46.0) + T2);
    SetupTheme_BubbleInBubbleConfig(record, resolution);
}

void SSMessageCellWhatsApp::CalcPanelSize_Start_NeedDownload(const TMessageRecord& record,
                                                             QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution);
    const double L = GetBorderInBubbleLeft(record), T = GetBorderInBubbleTop(record);
    const double B = GetBorderInBubbleBottom(record);
    // A 28-point square with insets. The clock drawn in it is placed once the bubble height is
    // known.
    iconRect_ = CGRect2Make(L, 0, T, B, L + 28, 28 + T + B);
}

void SSMessageCellWhatsApp::CalcPanelSize_Start_Location(const TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution);
    const QString name = QStringLiteral("whatsappunknownlocation");
    // The plain resource's pixel size sets the picture's size.
    const QImage image = commonController::sharedInstance().getResourceByName(name, QStringLiteral("png"));
    mainBitmap_ = std::make_shared<TMessageBitmap>();
    mainBitmap_->setDestRect2(
        CGRect2Make(double(GetBorderInBubbleLeft(record, 2)), double(GetBorderInBubbleRight(record, 2)),
                    double(GetBorderInBubbleTop(record, 2)), double(GetBorderInBubbleBottom(record, 2)),
                    image.width(), image.height()));
    // The double-resolution copy keeps the picture sharp on paper; the plain one gives the size.
    const QImage sharp = commonController::sharedInstance().getResourceByName(name + QStringLiteral("@2x"),
                                                                              QStringLiteral("png"));
    if (!sharp.isNull()) mainBitmap_->setImage(sharp);
    mainBitmap_->loadImageFromResource(name);
}

void SSMessageCellWhatsApp::CalcPanelSize_Start_Other(const TMessageRecord& record, QSizeF resolution) {
    // Only some event codes get a bubble. Other codes set nothing here and leave the rectangles as
    // they are.
    const qint64 code = sourceType(record);
    const double L = GetBorderInBubbleLeft(record), R = GetBorderInBubbleRight(record);
    const double T = GetBorderInBubbleTop(record), B = GetBorderInBubbleBottom(record);
    const bool android = isAndroidSource();
    const bool iOS = isiOSSource();
    if ((android && (code == 42 || code == 43)) || (iOS && (code == 26 || code == 46))) {
        SetupTheme_BubbleConfig(record, resolution);
        // These events get a fixed 90×36 text area.
        textRect_ = CGRect2Make(L, R, T, B, 90, 36);
    } else if (android && code == 66) {
        SetupTheme_BubbleConfig(record, resolution);
        // For Android 66, text is measured with the same time reserve as step 9; with no text it
        // falls back to 90×30.
        if (!record.MSG().isEmpty()) {
            const QString reserve = isIncoming(record) ? QStringLiteral(" AAAA") : QStringLiteral(" AAAAAAA");
            const QSizeF s =
                measureWithin(textOf(record.MSG() + reserve, 12 + fontOffset(), false, Qt::black),
                              WAMetrics::textWidth, WAMetrics::textHeight);
            textRect_ = CGRect2Make(L, R, T, B, s.width() + L + R, s.height() + T + B);
        } else {
            textRect_.size = QSizeF(90, 30);
        }
    } else if ((android && code == 90) || (iOS && code == 59)) {
        SetupTheme_BubbleConfig(record, resolution);
        // The box keeps its current size but takes the shrunk insets. CalcPanelSize_AddMissedCall
        // then fills it, and the in-bubble config follows.
        boxRect_ =
            CGRect2Make(double(GetBorderInBubbleLeft(record, 2)), double(GetBorderInBubbleRight(record, 2)),
                        double(GetBorderInBubbleTop(record, 2)), double(GetBorderInBubbleBottom(record, 2)),
                        boxRect_.size.width(), boxRect_.size.height());
        CalcPanelSize_AddMissedCall(record, resolution);
        SetupTheme_BubbleInBubbleConfig(record, resolution);
    }
}

// ---- items placed after the bubble ----

void SSMessageCellWhatsApp::CalcPanelSize_Finish_Location(const TMessageRecord& record) {
    CalcPanelSize_AddForward(record);
}

void SSMessageCellWhatsApp::CalcPanelSize_Finish_File(const TMessageRecord& record) {
    CalcPanelSize_AddForward(record);
}

void SSMessageCellWhatsApp::CalcPanelSize_Finish_Contact(const TMessageRecord& record) {
    // The contact card is centred vertically in the height left after the name and box. For
    // example, H 80, icon 40, no name or box, top inset 9: y = 20 + 9 = 29.
    const CGRect2& icon = iconRect_;
    const double H = mainBubbleSize_.height(), W = mainBubbleSize_.width();
    const double nameH = nameRect_.size.height(), boxH = boxRect_.size.height();
    const double y = (H - nameH - icon.size.height() - boxH) / 2 + icon.topBorder + nameH + boxH;
    AddtoPngIconDictionary(QStringLiteral("png:whatsappcontact22x"),
                           QRectF(icon.leftBorder, y, icon.size.width() - icon.leftBorder - icon.rightBorder,
                                  icon.size.height() - icon.topBorder - icon.bottomBorder));
    // The chevron sits 16 points inside the right inset, 12 points below the card's top.
    AddtoPngIconDictionary(QStringLiteral("svg:chevron-right"),
                           QRectF(W - double(GetBorderInBubbleRight(record)) - 16, y + 12, 16, 16));
}

void SSMessageCellWhatsApp::CalcPanelSize_Finish_NeedDownload(const TMessageRecord&) {
    const CGRect2& icon = iconRect_;
    const double H = mainBubbleSize_.height();
    // The clock is centred vertically in the bubble and drawn at the icon's size minus its insets.
    AddtoPngIconDictionary(QStringLiteral("svg:clock-fill"),
                           QRectF(icon.leftBorder, (H - icon.size.height()) / 2 + icon.topBorder,
                                  icon.size.width() - icon.leftBorder - icon.rightBorder,
                                  icon.size.height() - icon.topBorder - icon.bottomBorder));
}

void SSMessageCellWhatsApp::CalcPanelSize_Finish_Image(const TMessageRecord& record, bool showBubbleMask) {
    const CGRect2 pic = picRect();
    // A bare picture puts the bubble below it. The bubble's offset is the top inset plus the
    // picture, name and box heights.
    if (simpleBubble_)
        mainBubbleOffset_.setY(double(GetBorderInBubbleTop(record)) + pic.size.height() +
                               nameRect_.size.height() + boxRect_.size.height());
    // The mask hugs the bubble's bottom-right corner and is clipped so it never starts left of x =
    // 8. For example, W 100, mask 120, inset 11 gives x = -31, so the width becomes 81 and x
    // becomes 8.
    if (showBubbleMask) {
        const QImage mask = commonController::sharedInstance().getResourceByName(
            QStringLiteral("whatsappbubblemask"), QStringLiteral("png"));
        const double W = mainBubbleSize_.width(), H = mainBubbleSize_.height();
        double x = W - mask.width() - double(GetBorderInBubbleRight(record, 2));
        const double y = H - mask.height() - double(GetBorderInBubbleBottom(record, 2));
        double width = mask.width();
        if (x < 8) {
            width = mask.width() + x - 8;
            x = 8;
        }
        AddtoPngIconDictionary(QStringLiteral("png:whatsappbubblemask"), QRectF(x, y, width, mask.height()));
    }
    CalcPanelSize_AddForward(record);
}

void SSMessageCellWhatsApp::CalcPanelSize_Finish_Video(const TMessageRecord& record, bool showBubbleMask) {
    const CGRect2 pic = picRect();
    if (simpleBubble_)
        mainBubbleOffset_.setY(double(GetBorderInBubbleTop(record)) + pic.size.height() +
                               nameRect_.size.height() + boxRect_.size.height());
    // The same mask placement as for images.
    if (showBubbleMask) {
        const QImage mask = commonController::sharedInstance().getResourceByName(
            QStringLiteral("whatsappbubblemask"), QStringLiteral("png"));
        const double W = mainBubbleSize_.width(), H = mainBubbleSize_.height();
        double x = W - mask.width() - double(GetBorderInBubbleRight(record, 2));
        const double y = H - mask.height() - double(GetBorderInBubbleBottom(record, 2));
        double width = mask.width();
        if (x < 8) {
            width = mask.width() + x - 8;
            x = 8;
        }
        AddtoPngIconDictionary(QStringLiteral("png:whatsappbubblemask"), QRectF(x, y, width, mask.height()));
    }
    const qint64 code = sourceType(record);
    // Some video codes get a GIF badge, others a play button, and any remaining code gets neither.
    if ((isAndroidSource() && code == 13) || (isiOSSource() && code == 11))
        CalcPanelSize_AddGif(record);
    else if ((isAndroidSource() && (code == 3 || code == 81)) || (isiOSSource() && (code == 2 || code == 54)))
        CalcPanelSize_AddPlayTriangle(record);
    CalcPanelSize_AddForward(record);
}

void SSMessageCellWhatsApp::CalcPanelSize_AddForward(const TMessageRecord& record) {
    // Theme "1" shows no forward icon on either platform.
    if ((isiOSSource() || isAndroidSource()) && theme() == QStringLiteral("1")) return;
    const double W = mainBubbleSize_.width(), H = mainBubbleSize_.height();
    const CGRect2 pic = picRect();
    const bool incoming = isIncoming(record);
    QRectF rect;
    // In a normal bubble, the icon sits outside it, vertically centred: 8 points right for
    // incoming, 40 points left for outgoing. For a bare picture, it sits beside the picture at
    // negative y, because the bubble lies below the picture.
    if (!simpleBubble_)
        rect = QRectF(incoming ? W + 8 : -40, (H - 32) / 2, 32, 32);
    else
        rect = QRectF(incoming ? pic.size.width() + 16 : W - pic.size.width() - 32 - 16,
                      (-pic.size.height() - 32) / 2, 32, 32);
    AddtoPngIconDictionary(QStringLiteral("svg:link-out"), rect);
}

void SSMessageCellWhatsApp::CalcPanelSize_AddPlayTriangle(const TMessageRecord& record) {
    const double W = mainBubbleSize_.width(), H = mainBubbleSize_.height();
    const CGRect2 pic = picRect();
    QRectF rect;
    // Centred on the bubble. For a bare picture, it is centred on the picture above the bubble,
    // counting the picture's insets.
    if (!simpleBubble_)
        rect = QRectF((W - 36) / 2, (H - 36) / 2, 36, 36);
    else
        rect = QRectF(isIncoming(record) ? (pic.size.width() + pic.leftBorder - 36) / 2
                                         : W - pic.rightBorder - (pic.size.width() + 36) / 2,
                      -(pic.size.height() + 36) / 2 - pic.topBorder, 36, 36);
    AddtoPngIconDictionary(QStringLiteral("svg:play-circle-fill"), rect);
}

void SSMessageCellWhatsApp::CalcPanelSize_AddGif(const TMessageRecord& record) {
    const double W = mainBubbleSize_.width(), H = mainBubbleSize_.height();
    const CGRect2 pic = picRect();
    // Measured on a very wide line, so "GIF" never wraps inside its 36-point disc.
    const AttributedText gif = textOf(QStringLiteral("GIF"), 12 + fontOffset(), true, Qt::black);
    const QSizeF g = TextLayer::measure(gif, 100000);
    const bool incoming = isIncoming(record);
    QRectF disc, label;
    if (!simpleBubble_) {
        disc = QRectF((W - 36) / 2, (H - 36) / 2, 36, 36);
        label = QRectF(QPointF((W - g.width()) / 2, (H - g.height()) / 2), g);
    } else {
        const double pw = pic.size.width(), ph = pic.size.height();
        // For a bare picture, the disc and label are centred on the picture: its left part for
        // incoming, its right part for outgoing.
        disc = QRectF(incoming ? (pw - 36) / 2 : W - (pw + 36) / 2, (-ph - 36) / 2, 36, 36);
        label = QRectF(
            QPointF(incoming ? (pw - g.width()) / 2 : W - (pw + g.width()) / 2, (-ph - g.height()) / 2), g);
    }
    AddtoPngIconDictionary(QStringLiteral("svg:circle-c8c8c8"), disc);
    AddtoPngIconDictionary(QStringLiteral("wxt:whatsappcirclegif"), label, gif);
}

QColor SSMessageCellWhatsApp::contactColor(const TMessageRecord& record, bool inReply) const {
    // The same grey as the services' default, used when no services are set.
    return services_ ? services_->GetContactColor(messageSource_, inReply, record) : QColor(128, 128, 128);
}
