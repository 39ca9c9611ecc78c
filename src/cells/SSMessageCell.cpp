/*
 * Lays out one message row: it sizes the bubble for the record's message type and readies the
 * bubble drawing configurations the row paints with. The record is looked up again by key through
 * the services object on each call and is never held. CalcPanelSize picks a branch by type. Each
 * branch sets mainBubbleSize_ and the bubble configuration keys. A branch whose attachment cannot
 * be found falls to CalcPanelSize_NeedDownload, which rewrites the record as a missing attachment.
 * Picture and video rows read only their preview's size during layout and leave decoding to the
 * shared rounded-picture cache at paint time.
 */
#include "cells/SSMessageCell.h"

#include "cells/PreviewFiles.h"
#include "cells/RoundedPictureCache.h"
#include "cells/SSMessageCellCommon.h"
#include "cells/SSMessageCellServices.h"
#include "model/MessageCodes.h"
#include "model/TMessageRecord.h"
#include "platform/AppFont.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace SSMessageCellCommon;

namespace {

// Metrics of the bubble and its content, in points.
struct CellMetrics {
    static constexpr double textWidth = 260;
    static constexpr double textHeight = 2048;
    static constexpr double minBubbleWidth = 39;
    static constexpr double cornerRadius = 15;
    static constexpr double pictureRadius = 14;
    static constexpr double reactionMaxWidth = 60;
    static constexpr QSizeF sliceBox{44, 40};
    static constexpr QSizeF reactionSliceBox{36, 32};
    static constexpr QSizeF audioSize{100, 32};
    static constexpr QSizeF contactSize{190, 60};
    static constexpr QSizeF fileSize{180, 100};
    static constexpr QSizeF locationSize{163, 127};
    static constexpr QSizeF missingSize{160, 90};
};

// "i" for received records, "o" for every other direction; colour keys are built from it, such as
// "bc.i.n".
QString sideName(const TMessageRecord& record) {
    return record.Direction() == DirectionCode::Received ? QStringLiteral("i") : QStringLiteral("o");
}

} // namespace

// services may be null. Every method that uses it checks first and falls back to empty colours, no
// configuration or a plain height.
SSMessageCell::SSMessageCell(SSMessageCellServices* services) : services_(services) {
    messageSource_ = MessageSourceCode::AndroidMessages;
    canEdit_ = false;
}

const TMessageRecord* SSMessageCell::record() const {
    return findRecord(services_, messageSource_, messageDBTypeMain_, messageRecordKey_);
}

TMessageRecord* SSMessageCell::recordForUpdate() const {
    return findRecordForUpdate(services_, messageSource_, messageDBTypeMain_, messageRecordKey_);
}

double SSMessageCell::fontOffset() const { return services_ ? services_->printFontSizeOffset() : 0; }

// Zero when painting for paintTarget_ 0; otherwise the font offset minus 2, so an offset of 4
// grows the bubble by 2 points.
double SSMessageCell::printGrowth() const { return paintTarget_ != 0 ? fontOffset() - 2 : 0; }

// The key names side and state, such as "tc.o.p" for a sent bubble that is pressed.
QColor SSMessageCell::textColor(const TMessageRecord& record) const {
    if (!services_)
        return {};
    return services_->getBubbleColorFrom(bubbleStyle_, QStringLiteral("tc.") % sideName(record) %
                                                           (pressed_ ? QStringLiteral(".p") : QStringLiteral(".n")));
}

// The record is fetched for update because branches change it: the message text, the type or the
// stored file name. Without a record nothing changes. Types not listed keep the previous bubble
// size. Reactions are measured after every branch.
void SSMessageCell::CalcPanelSize() {
    TMessageRecord* current = recordForUpdate();
    if (!current)
        return;
    const QSizeF resolution = currentResolution();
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
    case MessageTypeCode::Video:
        CalcPanelSize_Video(*current, resolution);
        break;
    case MessageTypeCode::Location:
        CalcPanelSize_Location(*current, resolution);
        break;
    case MessageTypeCode::Link:
        CalcPanelSize_UrlWithText(*current, resolution);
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
    default:
        break;
    }
    CalcPanelSize_Reaction(*current, resolution);
}

void SSMessageCell::SetupTheme_BubbleConfig(const TMessageRecord& record, QSizeF resolution,
                                            const QColor& bubbleColor, const QColor& bubbleColorP,
                                            const QColor& borderColor, const QColor& borderColorP) {
    if (!services_)
        return;
    // The corner radius is 15 for paintTarget_ 0; otherwise it is offset plus 13, so an offset of
    // 4 gives 17.
    const double radius = paintTarget_ == 0 ? CellMetrics::cornerRadius : fontOffset() + CellMetrics::cornerRadius - 2;
    const QColor back = services_->getWhiteColor();
    // The key is built first and the configuration is set up only when it is missing, so rows with
    // the same colours, radius and resolution share one.
    auto request = [&](const QColor& fill, const QColor& border) {
        const QString key = services_->getBubbleConfigKey(fill, border, back, 0, false, &record, resolution, radius);
        if (!services_->hasBubbleConfig(key))
            services_->setupBubblesConfig(fill, border, back, 0, false, &record, resolution, CellMetrics::sliceBox,
                                          radius);
        return key;
    };
    // One configuration for the normal bubble and one for the pressed bubble.
    bubbleConfigKey_ = request(bubbleColor, borderColor);
    bubbleConfigKeyP_ = request(bubbleColorP, borderColorP);
}

// The style's bubble colours, normal and pressed, for the record's side.
static std::pair<QColor, QColor> bubbleColors(const SSMessageCellServices* services, const QString& style,
                                              const TMessageRecord& record) {
    // Without services both colours are default-constructed.
    if (!services)
        return {};
    const QString side = sideName(record);
    return {services->getBubbleColorFrom(style, QStringLiteral("bc.") % side % QStringLiteral(".n")),
            services->getBubbleColorFrom(style, QStringLiteral("bc.") % side % QStringLiteral(".p"))};
}

void SSMessageCell::measureBubbleText(TMessageRecord& record, QSizeF resolution, const QString& source) {
    const auto [fill, fillP] = bubbleColors(services_, bubbleStyle_, record);
    SetupTheme_BubbleConfig(record, resolution, fill, fillP, {}, {});

    QString text = source;
    // Empty text or a lone space becomes two spaces, so the bubble still measures a line of
    // height.
    if (text.isEmpty() || text == QStringLiteral(" "))
        text = QStringLiteral("  ");
    AttributedText attributed;
    attributed.text = text;
    attributed.font = AppFont::font(12 + fontOffset());
    attributed.color = textColor(record);
    // Laid out once: the layout that gives the size is the one painting draws, so a
    // message's text is shaped once however often its row is painted.
    stringValueText_ = attributed;
    // Laid out at most 260 points wide.
    stringValue_ = TextBlock(attributed, CellMetrics::textWidth);
    const QSizeF measured = stringValue_.measuredSize();
    const double width = nearest(measured.width());
    // The height is capped at 2048 points, however long the message is.
    const double height = nearest(std::min(measured.height(), CellMetrics::textHeight));
    textSize_ = QSizeF(width, height);
    // A text that measures zero high leaves the bubble size as it was.
    if (height == 0)
        return;
    const double d = printGrowth();
    // The insets are 16 points for received and 17 for sent. A sent text 100 x 20 with no growth
    // gives a bubble 117 x 36; a narrow text is widened to the 39-point minimum.
    const double inset = record.Direction() == DirectionCode::Received ? 8 + 8 : 9 + 8;
    mainBubbleSize_ = QSizeF(std::max(CellMetrics::minBubbleWidth, width + inset + d), height + 7 + 9 + d);
}

void SSMessageCell::CalcPanelSize_Text(TMessageRecord& record, QSizeF resolution) {
    QString text;
    // The subject comes first, joined to the body by a carriage return when both exist.
    if (!record.Subject().isEmpty())
        text = record.MSG().isEmpty() ? record.Subject() : record.Subject() % QLatin1Char('\r') % record.MSG();
    else
        text = record.MSG();
    measureBubbleText(record, resolution, text);
}

void SSMessageCell::CalcPanelSize_UrlWithText(TMessageRecord& record, QSizeF resolution) {
    // Left empty, a link would be a bubble-less row: show its text, its address, or a word.
    QString text = record.MSG();
    // The fallbacks go from message text to address to the word "Link", so a link row always has a
    // bubble.
    if (text.isEmpty())
        text = record.URL();
    if (text.isEmpty())
        text = QStringLiteral("Link");
    measureBubbleText(record, resolution, text);
}

void SSMessageCell::CalcPanelSize_Other(TMessageRecord& record, QSizeF resolution) {
    // The "balloon" entry has no look of its own here; its text or a word stands in.
    const QVariant balloon = record.GetAdditionalInfo(QStringLiteral("balloon"));
    Q_UNUSED(balloon);
    const QString text = record.MSG().isEmpty() ? QStringLiteral("Unsupported message") : record.MSG();
    measureBubbleText(record, resolution, text);
}

void SSMessageCell::CalcPanelSize_Image(TMessageRecord& record, QSizeF resolution) {
    CalcPanelSize_ImageOrVideo(record, resolution, false);
}

void SSMessageCell::CalcPanelSize_Video(TMessageRecord& record, QSizeF resolution) {
    CalcPanelSize_ImageOrVideo(record, resolution, true);
}

// Picture and video rows need an attachment record; without services or one, the row shows as
// missing.
void SSMessageCell::CalcPanelSize_ImageOrVideo(TMessageRecord& record, QSizeF resolution, bool video) {
    TAttachmentRecordPtr attachment;
    if (!services_ || !services_->GetAttachmentRecord(messageSource_, record.AttachmentFullKey(), attachment) ||
        !attachment) {
        CalcPanelSize_NeedDownload(record, resolution);
        return;
    }
    // Pictures keep a preview per resolution scale: a resolution width of 144 reads
    // "previewfilename.2". A video has a single entry.
    const QString entry = video ? QStringLiteral("previewfilename")
                                : QStringLiteral("previewfilename.%1").arg(qint64(std::floor(resolution.width() / 72)));
    QString previewPath = attachment->value(entry).toString();
    if (previewPath.isEmpty()) {
        const QString path = attachment->value(QStringLiteral("attachmentpath")).toString();
        QString made;
        // With no preview recorded, services is asked to make one. If that fails or gives no path,
        // the message text becomes the file's name and the row shows as missing.
        if (!services_->loadAttachmentPreview(path, path, attachment->value(QStringLiteral("mimetype")).toString(),
                                              made, resolution.width()) ||
            made.isEmpty()) {
            record.setMSG(QFileInfo(path).fileName());
            CalcPanelSize_NeedDownload(record, resolution);
            return;
        }
        previewPath = made;
        // Stored in the attachment under the same entry, so the next layout reuses the preview.
        attachment->insert(entry, previewPath);
    }

    // Only the size is read now; the picture is decoded when the row is first painted.
    const QSize preview = readPictureSize(previewPath);
    // An unreadable preview returns early and keeps the previous bubble size.
    if (!preview.isValid() || preview.width() <= 0 || preview.height() <= 0)
        return;
    const double w = preview.width();
    const double h = preview.height();
    double displayWidth = w;
    double displayHeight = h;
    // The picture fits 320 points wide, then 390 tall. A 4000 x 3000 preview shows as 320 x 240. A
    // 1000 x 2000 preview first becomes 320 x 640, then about 195 x 390.
    if (displayWidth > 320) {
        displayHeight = nearest(h * 320 / w);
        displayWidth = 320;
    }
    if (displayHeight > 390) {
        displayWidth = nearest(390 / displayHeight * displayWidth);
        displayHeight = 390;
    }
    mainBubbleSize_ = QSizeF(displayWidth, displayHeight);
    // The radius is in the preview's own pixels: 14 points scaled by its width over its shown
    // width. A 4000-pixel preview shown 320 wide gets 175, so after scaling the corner looks 14
    // points.
    attachmentRadius_ = nearest(w / displayWidth * CellMetrics::pictureRadius);
    attachmentPath_ = previewPath;
    // The stamp read here becomes part of the cache key that paint uses.
    attachmentStamp_ = RoundedPictureCache::stampOf(previewPath);
    // Reset so the next call to attachmentImage decodes the new path.
    attachmentLoaded_ = false;
}

QImage SSMessageCell::roundedAttachmentImage() const {
    return RoundedPictureCache::shared().picture(attachmentPath_, attachmentStamp_, attachmentRadius_);
}

const QImage& SSMessageCell::attachmentImage() const {
    if (!attachmentLoaded_ && !attachmentPath_.isEmpty()) {
        // The flag is set before the read, so a failed decode is not tried again for this path.
        attachmentLoaded_ = true;
        attachmentImage_ = readPictureFile(attachmentPath_);
    }
    return attachmentImage_;
}

// Bubbles of a fixed size still need their normal and pressed configurations.
void SSMessageCell::setFixedSize(TMessageRecord& record, QSizeF resolution, QSizeF size) {
    const auto [fill, fillP] = bubbleColors(services_, bubbleStyle_, record);
    SetupTheme_BubbleConfig(record, resolution, fill, fillP, {}, {});
    mainBubbleSize_ = size;
}

void SSMessageCell::CalcPanelSize_Audio(TMessageRecord& record, QSizeF resolution) {
    setFixedSize(record, resolution, CellMetrics::audioSize);
}

void SSMessageCell::CalcPanelSize_Location(TMessageRecord& record, QSizeF resolution) {
    setFixedSize(record, resolution, CellMetrics::locationSize);
}

// A contact card needs its attachment record; without one, the row shows as missing.
void SSMessageCell::CalcPanelSize_Contact(TMessageRecord& record, QSizeF resolution) {
    TAttachmentRecordPtr attachment;
    if (!services_ || !services_->GetAttachmentRecord(messageSource_, record.AttachmentFullKey(), attachment) ||
        !attachment) {
        CalcPanelSize_NeedDownload(record, resolution);
        return;
    }
    setFixedSize(record, resolution, CellMetrics::contactSize);
}

// Names up to 16 characters stay whole. Longer ones keep 10 characters, three dots and the suffix:
// "holiday_photos_2.jpeg" becomes "holiday_ph...jpeg".
QString SSMessageCell::shortFileName(const QString& fileName) {
    if (fileName.size() <= 16)
        return fileName;
    return fileName.left(10) % QStringLiteral("...") % QFileInfo(fileName).suffix();
}

// Names up to 15 characters stay whole. Longer ones keep 10 characters, two dots and the suffix.
QString SSMessageCell::shortMissingName(const QString& fileName) {
    if (fileName.size() <= 15)
        return fileName;
    return fileName.left(10) % QStringLiteral("..") % QFileInfo(fileName).suffix();
}

void SSMessageCell::CalcPanelSize_File(TMessageRecord& record, QSizeF resolution) {
    TAttachmentRecordPtr attachment;
    if (!services_ || !services_->GetAttachmentRecord(messageSource_, record.AttachmentFullKey(), attachment) ||
        !attachment) {
        CalcPanelSize_NeedDownload(record, resolution);
        return;
    }
    setFixedSize(record, resolution, CellMetrics::fileSize);
    const QString name = QFileInfo(attachment->value(QStringLiteral("attachmentpath")).toString()).fileName();
    // Stored on the record so painting reads the shortened name from there.
    record.SetAdditionalInfo(QStringLiteral("MESSAGE_FILE_FILENAME"), shortFileName(name));
}

void SSMessageCell::CalcPanelSize_NeedDownload(TMessageRecord& record, QSizeF resolution) {
    // The record's type is rewritten, so later layouts go straight to this branch.
    record.setMessageType(MessageTypeCode::AttachmentMissing);
    const auto [border, borderP] = bubbleColors(services_, bubbleStyle_, record);
    // The style's bubble colours are used as the border here, with no fill.
    SetupTheme_BubbleConfig(record, resolution, {}, {}, border, borderP);
    mainBubbleSize_ = CellMetrics::missingSize;
}

// The reactions of a record in a stable order: text to the number of people who gave it.
static QList<std::pair<QString, qint64>> reactionsOf(const TMessageRecord& record) {
    // QVariantMap orders its keys, so reactions always come out in the same order.
    const QVariant value = record.GetAdditionalInfo(QStringLiteral("MessageReaction"));
    QList<std::pair<QString, qint64>> list;
    if (!value.isValid())
        return list;
    const QVariantMap map = value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QByteArray bytes = it.key().toUtf8();
        list.append({QString::fromUtf8(bytes), it.value().toLongLong()});
    }
    return list;
}

void SSMessageCell::CalcPanelSize_Reaction(TMessageRecord& record, QSizeF resolution) {
    // Reset first, so a record without reactions adds no height.
    reactionBubbleSize_ = QSizeF(0, 0);
    if (!record.GetAdditionalInfo(QStringLiteral("MessageReaction")).isValid())
        return;
    const auto reactions = reactionsOf(record);
    const QFont font = AppFont::font(12 + fontOffset());
    double width = 0;
    double lastHeight = 0;
    qint64 total = 0;
    for (const auto& [text, count] : reactions) {
        const QSizeF size = TextLayer::measure(text, font, CellMetrics::reactionMaxWidth);
        width += size.width();
        // Only the last reaction's height, truncated, sets the bubble's height.
        lastHeight = std::trunc(size.height());
        total += count;
    }
    bool drawnTotal = false;
    // A total is drawn only when at least two people reacted.
    if (total >= 2) {
        width += TextLayer::measure(QString::number(total), font, CellMetrics::reactionMaxWidth).width();
        drawnTotal = true;
    }
    // A reaction entry with no reactions in it still gets a 14 x 12 bubble.
    if (reactions.isEmpty())
        reactionBubbleSize_ = QSizeF(14, 12);
    else
        reactionBubbleSize_ = QSizeF(width + 8 + 2.0 * reactions.size() + 6 + (drawnTotal ? 2 : 0), lastHeight + 12);
    SetupTheme_ReactionBubbleConfig(record, resolution);
}

void SSMessageCell::SetupTheme_ReactionBubbleConfig(const TMessageRecord&, QSizeF resolution) {
    if (!services_)
        return;
    const QColor fill = QColor::fromRgbF(1, 1, 1, 1);
    const QColor border = QColor::fromRgbF(234 / 255.0, 234 / 255.0, 234 / 255.0, 1);
    // The radius is 12 for paintTarget_ 0; otherwise it grows by half of offset minus 2, so an
    // offset of 4 gives 13.
    const double radius = paintTarget_ == 0 ? 12 : 12 + (fontOffset() - 2) / 2;
    const QString key = services_->getBubbleConfigKey(fill, border, {}, 0, false, nullptr, resolution, radius);
    if (!services_->hasBubbleConfig(key))
        services_->setupBubblesConfig(fill, border, {}, 0, false, nullptr, resolution, CellMetrics::reactionSliceBox,
                                      radius);
    reactionBubbleConfigKey_ = key;
    // The pressed reaction bubble uses the same configuration as the normal one.
    reactionBubbleConfigKeyP_ = key;
}

void SSMessageCell::calcSizeDateAndSenderInfo() {
    const TMessageRecord* current = record();
    if (current && services_)
        SSMessageCellCommon::calcSizeDateAndSenderInfo(*services_, messageSource_, *current, senderDetailSize_,
                                                       senderSimpleSize_);
}

// Without a record or services, the height is the bubble plus two row gaps.
double SSMessageCell::getHeight() const {
    const TMessageRecord* current = record();
    double height;
    if (current && services_)
        height = rowHeight(*services_, messageSource_, *current, mainBubbleSize_.height(), senderDetailSize_,
                           senderSimpleSize_);
    else
        height = mainBubbleSize_.height() + Metrics::rowGap + Metrics::rowGap;
    // The reaction bubble's height is always added, and it is zero when there are no reactions.
    return height + reactionBubbleSize_.height();
}

bool SSMessageCell::mouseInBubble(QPointF point) const {
    const TMessageRecord* current = record();
    if (!current)
        return false;
    // Only x is tested. The left edge comes from the view's width, which is 0 when there is no
    // view.
    const double boundsWidth = controlView_ ? controlView_->bounds().width() : 0;
    const double left = hitTestLeftEdge(boundsWidth, mainBubbleSize_.width(), current->Direction(), paintTarget_);
    return left <= point.x() && point.x() <= left + mainBubbleSize_.width();
}
