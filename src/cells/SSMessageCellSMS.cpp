// SSMessageCellSMS: fields, looks, measuring, row height and hit test.
#include "cells/SSMessageCellSMS.h"

#include "cells/BubbleImages.h"
#include "cells/PreviewFiles.h"
#include "cells/RoundedPictureCache.h"
#include "cells/SSMessageCellCommon.h"
#include "cells/SSMessageCellServices.h"
#include "cells/VCardReader.h"
#include "model/MessageCodes.h"
#include "model/TAssociateMessageRecord.h"
#include "model/TMessageRecord.h"
#include "model/TMimeChecker.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QCache>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace SSMessageCellCommon;

namespace {

// Metrics of the bubbles, in points.
struct SMSMetrics {
    // Wrap width for message text: TextBlock lays text out no wider than this.
    static constexpr double textWidth = 260;
    // Cap on the measured text height, so a very long message gives a bubble of at most this
    // height plus padding.
    static constexpr double textHeight = 2048;
    // Floor on bubble width, so a one-character text still gets a bubble this wide.
    static constexpr double minBubbleWidth = 39;
    static constexpr double cornerRadius = 14;
    static constexpr double pictureRadius = 14;
    static constexpr double maxPictureWidth = 320;
    static constexpr double maxPictureHeight = 390;
    // Slice box handed to setupBubblesConfig when a bubble image is generated.
    static constexpr QSizeF sliceBox{44, 40};
    static constexpr QSizeF audioSize{100, 32};
    static constexpr QSizeF audioSize16{108, 40};
    static constexpr QSizeF contactSize{190, 60};
    static constexpr QSizeF fileSize{180, 100};
    static constexpr QSizeF locationSize{163, 127};
    static constexpr QSizeF missingSize{160, 90};
    static constexpr QSizeF drawingSize{136, 169};
    static constexpr QSizeF errorSize{26, 20};
    // Points of room above a bubble that carries a tapback, scaled by resolution width over 72: at
    // a width of 144 this gives 24.
    static constexpr double reactionRoom = 12;
    // Both the wrap width of file and transcription text and the minimum width of the file text
    // column.
    static constexpr double fileTextWidth = 180;
};

// Turns 0–255 components into an opaque colour; the result equals QColor(red, green, blue).
QColor rgb(int red, int green, int blue) {
    return QColor::fromRgbF(red / 255.0, green / 255.0, blue / 255.0, 1.0);
}

bool isIncoming(const TMessageRecord& record) { return record.Direction() == DirectionCode::Received; }

// Inclusive range: 2000 and 2007 both count.
bool isTapback(qint64 type) { return type >= 2000 && type <= 2007; }

// Pictures and videos clipped to their bubble outline, made on first paint: a bounded
// cache shared by every cell, least recently used dropped first. The window paints on the
// main thread while a PDF or print job paints on its worker, and even a look-up reorders
// the cache: every use holds the lock.
struct MaskedPictureCache {
    std::mutex mutex;
    // Each insert costs the picture's size in KiB, at least 1, so the cache holds about 64 MiB of
    // masked pictures before dropping the least recently used.
    QCache<QString, QImage> pictures{64 * 1024};  // cost in KiB: 64 MiB
};

// A function-local static, built on first call; C++ makes that first construction thread-safe, so
// main and worker threads can both reach it.
MaskedPictureCache& maskedPictureCache() {
    static MaskedPictureCache cache;
    return cache;
}

}  // namespace

// Every SMS cell starts as an iOS Messages source and not editable.
SSMessageCellSMS::SSMessageCellSMS(SSMessageCellServices* services) : services_(services) {
    messageSource_ = MessageSourceCode::iOSMessages;
    canEdit_ = false;
}

// Looks the record up again on each call by source, main type and record key; it may return null
// once the record is gone, and every caller checks for that.
const TMessageRecord* SSMessageCellSMS::record() const {
    return findRecord(services_, messageSource_, messageDBTypeMain_, messageRecordKey_);
}

// The writable lookup used by measuring, which rewrites the record's type, text and additional
// info.
TMessageRecord* SSMessageCellSMS::recordForUpdate() const {
    return findRecordForUpdate(services_, messageSource_, messageDBTypeMain_, messageRecordKey_);
}

// Extra font size for print targets; zero without services, so screen measuring never depends on
// it.
double SSMessageCellSMS::fontOffset() const { return services_ ? services_->printFontSizeOffset() : 0; }

// Falls back to "2" when no theme is stored; theme "1" skips generated bubble configs.
QString SSMessageCellSMS::theme() const {
    return commonController::sharedInstance()
        .getVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("2"))
        .toString();
}

// Defaults to 0 when unset, which every version check treats as below 16.
qint64 SSMessageCellSMS::iOSVersion() const {
    return commonController::sharedInstance()
        .getVar(QStringLiteral("CONST_CURRENTIOSVERSION"), 0)
        .toLongLong();
}

// Only the exact string "1" hides attachments; anything else, including an unset value, shows
// them.
bool SSMessageCellSMS::hideAttachments() const {
    return commonController::sharedInstance()
               .getVar(QStringLiteral("CONST_HideMMSPanel"), QStringLiteral("0"))
               .toString() == QStringLiteral("1");
}

// ---- looks ----

QColor SSMessageCellSMS::getBubbleColorStyle1(const TMessageRecord& record) {
    // Received messages get a grey fill; sent ones get one of two fills chosen by DataBool1.
    if (isIncoming(record)) return rgb(233, 233, 234);
    return record.DataBool1() ? rgb(52, 120, 246) : rgb(110, 214, 110);
}

// Each component is 19 below its normal-state counterpart, for example 233 becomes 214.
QColor SSMessageCellSMS::getBubbleColorStyle1P(const TMessageRecord& record) {
    if (isIncoming(record)) return rgb(214, 214, 215);
    return record.DataBool1() ? rgb(33, 101, 227) : rgb(91, 195, 91);
}

QColor SSMessageCellSMS::getBubbleColorStyle2(const TMessageRecord&) { return rgb(233, 233, 234); }
QColor SSMessageCellSMS::getBubbleColorStyle2P(const TMessageRecord&) { return rgb(214, 214, 215); }
QColor SSMessageCellSMS::getBubbleColorStyle3(const TMessageRecord&) { return rgb(0, 0, 0); }
QColor SSMessageCellSMS::getBubbleColorStyle3P(const TMessageRecord&) { return rgb(30, 30, 30); }

// Returns 0 (no tail) whenever withTail_ is off, whatever the direction.
quint64 SSMessageCellSMS::getTail(const TMessageRecord& record) const {
    if (!withTail_) return 0;
    return isIncoming(record) ? BubbleTail::Left : BubbleTail::Right;
}

void SSMessageCellSMS::SetupTheme_BubbleConfig(const TMessageRecord& record, QSizeF resolution,
                                               const QColor& bubbleColor, const QColor& bubbleColorP,
                                               const QColor& borderColor, const QColor& borderColorP) {
    // With no services or under theme "1" both keys keep their earlier values, possibly empty, and
    // outlineConfigKey then returns empty too.
    if (!services_ || theme() == QStringLiteral("1")) return;
    const QColor back = services_->getWhiteColor();
    // Both configs share the white background; the two calls differ only in fill and border.
    bubbleConfigKey_ = requestBubbleConfig(record, resolution, bubbleColor, borderColor, back);
    bubbleConfigKeyP_ = requestBubbleConfig(record, resolution, bubbleColorP, borderColorP, back);
}

QString SSMessageCellSMS::requestBubbleConfig(const TMessageRecord& record, QSizeF resolution,
                                              const QColor& fill, const QColor& border, const QColor& back) {
    // The tail side always follows the direction, and hideTail is passed separately, so a
    // hidden-tail bubble still yields a key different from a tailed one.
    const quint64 tail = isIncoming(record) ? BubbleTail::Left : BubbleTail::Right;
    const bool hideTail = getTail(record) == 0;
    // Print targets grow the corner radius by the font offset: with an offset of 2, 14 becomes 16.
    const double radius =
        paintTarget_ == 0 ? SMSMetrics::cornerRadius : SMSMetrics::cornerRadius + fontOffset();
    const QString key =
        services_->getBubbleConfigKey(fill, border, back, tail, hideTail, &record, resolution, radius);
    // A config is built only when its key is new, so cells with the same colours, tail and
    // resolution share one.
    if (!services_->hasBubbleConfig(key))
        services_->setupBubblesConfig(fill, border, back, tail, hideTail, &record, resolution,
                                      SMSMetrics::sliceBox, radius);
    return key;
}

QString SSMessageCellSMS::outlineConfigKey(const TMessageRecord& record) {
    if (!services_ || bubbleConfigKey_.isEmpty()) return {};
    // The bubble's own shape at the same slices and sizes, opaque inside and clear around,
    // with no border.
    return requestBubbleConfig(record, currentResolution(), QColor(Qt::black), QColor(), QColor());
}

// ---- measuring ----

void SSMessageCellSMS::CalcPanelSize() {
    // Without a record nothing is measured, and the sizes keep their previous values.
    TMessageRecord* current = recordForUpdate();
    if (!current) return;
    const QSizeF resolution = currentResolution();
    // Reaction room is measured before the type branch, for every message type.
    CalcPanelSize_AssociatedMessage(*current, resolution);
    switch (current->MessageType()) {
        case MessageTypeCode::Text:
            CalcPanelSize_Text(*current, resolution);
            break;
        case MessageTypeCode::Audio:
            CalcPanelSize_Audio(*current, resolution);
            break;
        case MessageTypeCode::ContactCard:
            CalcPanelSize_Contact(*current, resolution);
            break;
        case MessageTypeCode::Image:
            CalcPanelSize_Image(*current, resolution);
            break;
        case MessageTypeCode::Location:
            CalcPanelSize_Location(*current, resolution);
            break;
        case MessageTypeCode::Video:
            CalcPanelSize_Video(*current, resolution);
            break;
        case MessageTypeCode::Link:
            CalcPanelSize_UrlWithText(*current);
            break;
        case MessageTypeCode::Event:
            CalcPanelSize_Other(*current, resolution);
            break;
        case MessageTypeCode::File:
            CalcPanelSize_File(*current, resolution);
            break;
        case MessageTypeCode::AttachmentMissing:
            CalcPanelSize_NeedDownload(*current, resolution);
            break;
        // Other types leave mainBubbleSize_ as it was.
        default:
            break;
    }
    // Error room is added only when DataInteger1 is positive; it is never cleared here, and
    // bubbleRectInFrame moves sent bubbles left by its width.
    if (current->DataInteger1() > 0) errorSize_ = SMSMetrics::errorSize;
}

void SSMessageCellSMS::CalcPanelSize_AssociatedMessage(TMessageRecord& record, QSizeF resolution) {
    // Reset first so that re-measuring a message whose tapbacks are gone drops the room.
    associatedMessageBubbleHeight_ = 0;
    const QVariantMap associated = record.GetAdditionalInfo(QStringLiteral("associated_message")).toMap();
    // Entries that cannot become associate records are skipped; one or more tapbacks all give the
    // same height.
    for (const QVariant& value : associated) {
        if (!value.canConvert<TAssociateMessageRecord>()) continue;
        if (isTapback(value.value<TAssociateMessageRecord>().MessageType()))
            associatedMessageBubbleHeight_ =
                qint64(nearest(resolution.width() / 72 * SMSMetrics::reactionRoom));
    }
}

// Text bubbles use the style-1 fills, chosen by direction and DataBool1.
void SSMessageCellSMS::CalcPanelSize_Text(TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution, getBubbleColorStyle1(record), getBubbleColorStyle1P(record),
                            {}, {});
    QString text = record.MSG();
    // A subject is joined to the body with a carriage return, or stands alone when the body is
    // empty.
    if (!record.Subject().isEmpty())
        text =
            record.MSG().isEmpty() ? record.Subject() : record.Subject() % QLatin1Char('\r') % record.MSG();
    // Empty text and a lone space both become two spaces before layout.
    if (text.isEmpty() || text == QStringLiteral(" ")) text = QStringLiteral("  ");
    AttributedText attributed;
    attributed.text = text;
    attributed.font = AppFont::font(12 + fontOffset());
    attributed.color = Qt::black;
    // Laid out once: the layout that gives the size is the one painting draws.
    stringValueText_ = attributed;
    stringValue_ = TextBlock(attributed, SMSMetrics::textWidth);
    const QSizeF measured = stringValue_.measuredSize();
    const double width = nearest(measured.width());
    // Heights above textHeight are clipped before rounding.
    const double height = nearest(std::min(measured.height(), SMSMetrics::textHeight));
    // A zero height leaves mainBubbleSize_ untouched.
    if (height == 0) return;
    const double p = paintTarget_ != 0 ? fontOffset() - 2 : 0;
    // Padding is 21 wide and 17 high, plus p on print targets. On screen, a measured size of
    // 100.4×15.6 gives 121×33. At a print offset of 4, p is 2 and the same text gives 123×35.
    mainBubbleSize_ = QSizeF(std::max(SMSMetrics::minBubbleWidth, width + 21 + p), height + 8 + 9 + p);
}

void SSMessageCellSMS::CalcPanelSize_Image(TMessageRecord& record, QSizeF resolution) {
    measureImageOrVideo(record, resolution);
}

void SSMessageCellSMS::CalcPanelSize_Video(TMessageRecord& record, QSizeF resolution) {
    measureImageOrVideo(record, resolution);
}

// Rewrites the record as a missing attachment whose text is the file name of destPath, or empty.
// It also turns the tail off and measures the row as a download bubble, so later painting and
// re-measuring both see the missing type.
void SSMessageCellSMS::missingAttachmentFallback(TMessageRecord& record, QSizeF resolution,
                                                 const QString& destPath) {
    record.setMessageType(MessageTypeCode::AttachmentMissing);
    record.setMSG(destPath.isEmpty() ? QString() : QFileInfo(destPath).fileName());
    withTail_ = false;
    CalcPanelSize_NeedDownload(record, resolution);
}

void SSMessageCellSMS::measureImageOrVideo(TMessageRecord& record, QSizeF resolution) {
    TAttachmentRecordPtr attachment;
    QString path;
    QString destPath;
    // A missing services object, a failed load and, below, an empty preview all end in the
    // missing-attachment bubble.
    if (!services_ ||
        !services_->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), record.AttachmentFullKey(),
                                         attachment, path, destPath)) {
        missingAttachmentFallback(record, resolution, destPath);
        return;
    }
    QString preview;
    const QString mime = attachment ? attachment->value(QStringLiteral("mimetype")).toString() : QString();
    services_->loadAttachmentPreview(path, destPath, mime, preview, resolution.width());
    if (preview.isEmpty()) {
        missingAttachmentFallback(record, resolution, destPath);
        return;
    }
    // Only the size is read now; the picture is decoded and cut when first painted.
    const QSize size = readPictureSize(preview);
    // An unreadable picture size returns without any fallback, so the bubble size stays as it was.
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return;
    const bool incoming = isIncoming(record);
    // The tail is chosen only when withTail_ is on; a direction that is neither received nor sent
    // gets none.
    attachmentTail_ = 0;
    if (withTail_ && incoming)
        attachmentTail_ = BubbleTail::Left;
    else if (withTail_ && record.Direction() == DirectionCode::Sent)
        attachmentTail_ = BubbleTail::Right;
    // Theme "2" and any non-zero display source get a white fill around the outline; otherwise a
    // light blue-grey is used.
    if (theme() == QStringLiteral("2") || (services_->CurrentMessageSourceDisplay() != 0))
        attachmentFill_ = QColor::fromRgbF(1, 1, 1, 1);
    else
        attachmentFill_ = QColor::fromRgbF(0.832823, 0.860274, 0.908411, 1.0);
    double w = size.width();
    double h = size.height();
    // Width is capped first, then height, keeping the aspect. For 640×480: the width cap gives
    // 320×240, and the height passes. For 300×900: the width passes, and the height cap gives
    // nearest(390/900×300) = 130 wide, 390 high.
    if (w > SMSMetrics::maxPictureWidth) {
        h = nearest(h * SMSMetrics::maxPictureWidth / w);
        w = SMSMetrics::maxPictureWidth;
    }
    if (h > SMSMetrics::maxPictureHeight) {
        w = nearest(SMSMetrics::maxPictureHeight / h * w);
        h = SMSMetrics::maxPictureHeight;
    }
    mainBubbleSize_ = QSizeF(w, h);
    // The radius is given in source pixels because the mask is cut at the picture's own size: 640
    // px shown at 320 points gives 28.
    attachmentRadius_ = nearest(size.width() / w * SMSMetrics::pictureRadius);
    attachmentLeft_ = incoming;
    attachmentPath_ = preview;
    // The stamp is part of the masked-picture key, so a different stamp for the same path misses
    // the cache.
    attachmentStamp_ = RoundedPictureCache::stampOf(preview);
}

QImage SSMessageCellSMS::attachmentImage() const {
    // A balloon image, when present, is returned instead of the attachment.
    if (!balloonImage_.isNull()) return balloonImage_;
    if (attachmentPath_.isEmpty()) return {};
    // Path, stamp, radius, tail, side and fill all shape the mask, so each one is part of the key.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(attachmentPath_, attachmentStamp_)
                            .arg(attachmentRadius_)
                            .arg(attachmentTail_)
                            .arg(attachmentLeft_ ? 1 : 0)
                            .arg(attachmentFill_.name());
    MaskedPictureCache& cache = maskedPictureCache();
    {
        std::lock_guard lock(cache.mutex);
        // The image is copied out while the lock is held.
        if (const QImage* found = cache.pictures.object(key)) return *found;
    }
    const QImage picture = RoundedPictureCache::shared().picture(attachmentPath_, attachmentStamp_, 0);
    if (picture.isNull()) return {};
    // The outline is cut at the picture's own size, the radius in its own pixels.
    QImage masked =
        makeBubbleMaskedImage(picture, attachmentTail_, true, true, attachmentLeft_, attachmentFill_,
                              picture.width(), picture.height(), attachmentRadius_);
    if (masked.isNull()) return {};
    // Made outside the lock: two threads making the same picture at once only do it twice.
    std::lock_guard lock(cache.mutex);
    // QCache takes ownership of the new image; if its cost exceeds the whole cache, QCache deletes
    // it at once, yet the caller still receives its own copy.
    cache.pictures.insert(key, new QImage(masked), std::max<qsizetype>(1, masked.sizeInBytes() / 1024));
    return masked;
}

// The bubble config is set even when the row then hides.
void SSMessageCellSMS::CalcPanelSize_Audio(TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution, getBubbleColorStyle1(record), getBubbleColorStyle1P(record),
                            {}, {});
    if (hideAttachments()) {
        hide_ = true;
        return;
    }
    if (iOSVersion() < 16)
        CalcPanelSize_Audio_u16(record);
    else
        CalcPanelSize_Audio_a16(record);
}

void SSMessageCellSMS::CalcPanelSize_Audio_u16(TMessageRecord&) { mainBubbleSize_ = SMSMetrics::audioSize; }

// With a transcription of 150×30: width is max(100, 158) + 8 = 166 and height 30 + 36 + 8 = 74.
// Without one, the fixed 108×40 applies.
void SSMessageCellSMS::CalcPanelSize_Audio_a16(TMessageRecord& record) {
    const QString transcription = record.GetAdditionalInfo(QStringLiteral("audiotranscription")).toString();
    if (transcription.isEmpty()) {
        mainBubbleSize_ = SMSMetrics::audioSize16;
        return;
    }
    textSize_ =
        TextLayer::measure(transcription, AppFont::font(12 + fontOffset()), SMSMetrics::fileTextWidth);
    mainBubbleSize_ = QSizeF(std::max(100.0, textSize_.width() + 8) + 8, textSize_.height() + 36 + 8);
}

void SSMessageCellSMS::CalcPanelSize_Contact(TMessageRecord& record, QSizeF resolution) {
    TAttachmentRecordPtr attachment;
    QString path;
    QString destPath;
    // The bubble config is set only after the attachment loads; on failure the download bubble's
    // config is used instead.
    if (!services_ ||
        !services_->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), record.AttachmentFullKey(),
                                         attachment, path, destPath)) {
        missingAttachmentFallback(record, resolution, destPath);
        return;
    }
    SetupTheme_BubbleConfig(record, resolution, getBubbleColorStyle1(record), getBubbleColorStyle1P(record),
                            {}, {});
    mainBubbleSize_ = SMSMetrics::contactSize;
    readVCard(record, path);
}

// Only the first contact is used. Given and family names are joined with a space even when one is
// empty. Organization is used only when both names are empty.
void SSMessageCellSMS::readVCard(TMessageRecord& record, const QString& path) {
    const std::vector<VCardReader::Contact> contacts = VCardReader::readFile(path);
    if (contacts.empty()) return;
    const VCardReader::Contact& contact = contacts.front();
    if (!contact.givenName.isEmpty() || !contact.familyName.isEmpty())
        record.setMSG(contact.givenName % QLatin1Char(' ') % contact.familyName);
    else if (!contact.organization.isEmpty())
        record.setMSG(contact.organization);
    if (!contact.photo.isEmpty())
        record.SetAdditionalInfo(QStringLiteral("VCARD_PhotoStream"), contact.photo);
}

// Names over 16 characters keep 10 characters, three dots and the text after the last dot:
// "holiday_photos.jpeg" becomes "holiday_ph...jpeg".
QString SSMessageCellSMS::shortFileName(const QString& fileName) {
    if (fileName.size() <= 16) return fileName;
    return fileName.left(10) % QStringLiteral("...") % QFileInfo(fileName).suffix();
}

// The same idea with a limit of 15 and two dots.
QString SSMessageCellSMS::shortMissingName(const QString& fileName) {
    if (fileName.size() <= 15) return fileName;
    return fileName.left(10) % QStringLiteral("..") % QFileInfo(fileName).suffix();
}

void SSMessageCellSMS::CalcPanelSize_File(TMessageRecord& record, QSizeF resolution) {
    TAttachmentRecordPtr attachment;
    QString path;
    QString destPath;
    if (!services_ ||
        !services_->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), record.AttachmentFullKey(),
                                         attachment, path, destPath)) {
        missingAttachmentFallback(record, resolution, destPath);
        return;
    }
    SetupTheme_BubbleConfig(record, resolution, getBubbleColorStyle2(record), getBubbleColorStyle2P(record),
                            {}, {});
    if (iOSVersion() < 16)
        CalcPanelSize_File_u16(record, destPath);
    else
        CalcPanelSize_File_a16(record);
}

// Stores the shortened file name of the destination path for painting.
void SSMessageCellSMS::CalcPanelSize_File_u16(TMessageRecord& record, const QString& attachmentDestPath) {
    mainBubbleSize_ = SMSMetrics::fileSize;
    record.SetAdditionalInfo(QStringLiteral("MESSAGE_FILE_FILENAME"),
                             shortFileName(QFileInfo(attachmentDestPath).fileName()));
}

// From version 16 on, a file bubble uses the same layout as a missing attachment.
void SSMessageCellSMS::CalcPanelSize_File_a16(TMessageRecord& record) {
    CalcPanelSize_NeedDownload_a16(record);
}

void SSMessageCellSMS::CalcPanelSize_Location(TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution, getBubbleColorStyle2(record), getBubbleColorStyle2P(record),
                            {}, {});
    mainBubbleSize_ = SMSMetrics::locationSize;
}

// The hide check comes before any config, and a record with no balloon info keeps its previous
// size.
void SSMessageCellSMS::CalcPanelSize_Other(TMessageRecord& record, QSizeF resolution) {
    if (hideAttachments()) {
        hide_ = true;
        return;
    }
    const QVariant stored = record.GetAdditionalInfo(QStringLiteral("balloon"));
    if (!stored.isValid()) return;
    const QVariantHash balloon = stored.toHash();
    const QString type = balloon.value(QStringLiteral("type")).toString();
    // Unknown balloon types leave the size unchanged.
    if (type == QStringLiteral("d"))
        CalcPanelSize_Other_digitaltouchballoonprovider(record, resolution);
    else if (type == QStringLiteral("m"))
        CalcPanelSize_Other_MSMessageExtensionBalloonPlugin(record, balloon, resolution);
    else if (type == QStringLiteral("l"))
        CalcPanelSize_Other_urlballoonprovider(record, balloon, resolution);
    else if (type == QStringLiteral("u"))
        CalcPanelSize_Other_null(record, balloon, resolution);
    else if (type == QStringLiteral("h"))
        CalcPanelSize_Other_handwritingprovider(record, resolution);
}

void SSMessageCellSMS::CalcPanelSize_Other_digitaltouchballoonprovider(TMessageRecord& record,
                                                                       QSizeF resolution) {
    // Digital-touch drawings use the style-3 fills.
    SetupTheme_BubbleConfig(record, resolution, getBubbleColorStyle3(record), getBubbleColorStyle3P(record),
                            {}, {});
    mainBubbleSize_ = SMSMetrics::drawingSize;
}

void SSMessageCellSMS::CalcPanelSize_Other_handwritingprovider(TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution, getBubbleColorStyle2(record), getBubbleColorStyle2P(record),
                            {}, {});
    mainBubbleSize_ = SMSMetrics::drawingSize;
}

// The config is set before the hide check, so even a hidden row gets its keys.
void SSMessageCellSMS::CalcPanelSize_NeedDownload(TMessageRecord& record, QSizeF resolution) {
    SetupTheme_BubbleConfig(record, resolution, getBubbleColorStyle2(record), getBubbleColorStyle2P(record),
                            {}, {});
    if (hideAttachments()) {
        hide_ = true;
        return;
    }
    if (iOSVersion() < 16)
        CalcPanelSize_NeedDownload_u16(record);
    else
        CalcPanelSize_NeedDownload_a16(record);
}

void SSMessageCellSMS::CalcPanelSize_NeedDownload_u16(TMessageRecord&) {
    mainBubbleSize_ = SMSMetrics::missingSize;
}

// Integer division truncates: 1023 gives "1023 Bytes", 1536 gives "1 KB" and 5,000,000 gives "4
// MB".
QString SSMessageCellSMS::sizeText(qint64 bytes) {
    if (bytes / 1024 < 1) return QStringLiteral("%1 Bytes").arg(bytes);
    if (bytes / 1048576 < 1) return QStringLiteral("%1 KB").arg(bytes / 1024);
    if (bytes / 1073741824 < 1) return QStringLiteral("%1 MB").arg(bytes / 1048576);
    return QStringLiteral("%1 GB").arg(bytes / 1073741824);
}

void SSMessageCellSMS::CalcPanelSize_NeedDownload_a16(TMessageRecord& record) {
    // Set first so that every early return keeps the plain missing size.
    mainBubbleSize_ = SMSMetrics::missingSize;
    TAttachmentRecordPtr attachment;
    if (!services_ ||
        !services_->GetAttachmentRecord(messageSource_, record.AttachmentFullKey(), attachment) ||
        !attachment)
        return;
    // The original file name is preferred; otherwise the file name of the stored path is used.
    QString name = attachment->value(QStringLiteral("orifilename")).toString();
    if (name.isEmpty()) {
        const QString stored = attachment->value(QStringLiteral("attachmentpath")).toString();
        if (!stored.isEmpty()) name = QFileInfo(stored).fileName();
    }
    if (name.isEmpty()) return;
    record.SetAdditionalInfo(QStringLiteral("MESSAGE_FILE_FILENAME"), name);
    textSize_ = TextLayer::measure(name, AppFont::font(12 + fontOffset(), true), SMSMetrics::fileTextWidth);
    // Width adds 67 points to the text column, which is at least 180; height adds 24 to at least
    // 36. Text of 120×16 gives 247×60.
    mainBubbleSize_ = QSizeF(std::max(textSize_.width(), SMSMetrics::fileTextWidth) + 39 + 8 + 8 + 12,
                             std::max(textSize_.height(), 36.0) + 12 + 12);
    QString line2 = TMimeChecker::sharedInstance().descriptionFromExt(TMimeChecker::extensionOf(name));
    // With no description for the extension, no second line is stored or measured.
    if (line2.isEmpty()) return;
    const QVariant total = attachment->value(QStringLiteral("totalbytes"));
    if (total.isValid()) {
        const QString size = sizeText(total.toLongLong());
        // The size is joined with a middle dot: "PDF document · 2 MB".
        if (!size.isEmpty()) line2 += QStringLiteral(" \u00b7 ") + size;
    }
    record.SetAdditionalInfo(QStringLiteral("MESSAGE_FILE_LINE2"), line2);
    textSize2_ = TextLayer::measure(line2, AppFont::font(12 + fontOffset()), SMSMetrics::fileTextWidth);
    // The bubble grows by the second line's height plus 4.
    mainBubbleSize_.setHeight(mainBubbleSize_.height() + textSize2_.height() + 4);
}

// ---- row height and hit test ----

void SSMessageCellSMS::calcSizeDateAndSenderInfo() {
    const TMessageRecord* current = record();
    if (current && services_)
        SSMessageCellCommon::calcSizeDateAndSenderInfo(*services_, messageSource_, *current,
                                                       senderDetailSize_, senderSimpleSize_);
}

// Six points above and below, plus any reaction room: a 33-point bubble gives 45.
double SSMessageCellSMS::getHeight() const {
    double height = mainBubbleSize_.height() + 6 + 6 + double(associatedMessageBubbleHeight_);
    const qint64 sender = showInfoSender();
    // Only sender modes 1 and 2 can make the row taller.
    if (sender != 2 && sender != 1) return height;
    // Sender sizes are measured on demand when either width is still zero.
    if (senderDetailSize_.width() == 0 || senderSimpleSize_.width() == 0) {
        const TMessageRecord* current = record();
        if (current && services_)
            SSMessageCellCommon::calcSizeDateAndSenderInfo(*services_, messageSource_, *current,
                                                           senderDetailSize_, senderSimpleSize_);
    }
    const double textHeight = sender == 2 ? senderDetailSize_.height() : senderSimpleSize_.height();
    // A sender text taller than the bubble row replaces the height: 50 points of text gives 62.
    if (textHeight > height) height = textHeight + 6 + 6;
    return height;
}

QRectF SSMessageCellSMS::bubbleRectInFrame(const TMessageRecord& record, const QRectF& cellFrame) const {
    const double margin = rowMargin(paintTarget_);
    // The frame starts after the row margin and keeps the row's y and height.
    const QRectF frame(margin, cellFrame.y(), cellFrame.width() - margin, cellFrame.height());
    double x = frame.x();
    // Sent bubbles are right-aligned, leaving the error room to their right.
    if (record.Direction() == DirectionCode::Sent)
        x = frame.x() + frame.width() - mainBubbleSize_.width() - errorSize_.width();
    x += sideColumnShift(record.Direction(), showInfoSender(), showInfoDate());
    // The bubble sits below any reaction room; x and y are rounded, the size is not.
    const double y = frame.y() + double(associatedMessageBubbleHeight_);
    return {nearest(x), nearest(y), mainBubbleSize_.width(), mainBubbleSize_.height()};
}

// Only x is tested, and y is ignored. The row frame is placed at x 0 with the view's width, which
// is 0 when there is no view.
bool SSMessageCellSMS::mouseInBubble(QPointF point) const {
    const TMessageRecord* current = record();
    if (!current) return false;
    // The bubble answers where it is painted, error room included.
    const double width = controlView_ ? controlView_->bounds().width() : 0;
    const QRectF bubble = bubbleRectInFrame(*current, QRectF(0, 0, width, 0));
    return bubble.left() <= point.x() && point.x() <= bubble.left() + mainBubbleSize_.width();
}

// True only in edit mode on an editable cell, for x from 10 to 10 plus the check box width.
bool SSMessageCellSMS::posInSMSCheck(double x) const {
    return canEdit_ && services_ && services_->edit() && x >= 10 && x <= editCheckRectS_.width() + 10;
}
