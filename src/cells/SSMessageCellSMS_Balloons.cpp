// Balloons of SSMessageCellSMS: app extension content, rich link previews and content of
// other providers, measured and painted.
#include "cells/SSMessageCellSMS.h"

#include "cells/BubbleImages.h"
#include "cells/PreviewFiles.h"
#include "cells/SSMessageCellCommon.h"
#include "cells/SSMessageCellServices.h"
#include "model/MessageCodes.h"
#include "model/TMessageRecord.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QPainter>

#include <cmath>

using namespace SSMessageCellCommon;

namespace {

bool isIncoming(const TMessageRecord& record) { return record.Direction() == DirectionCode::Received; }

// An absent setting, or one that does not convert to a colour, gives an invalid QColor instead of
// a fallback colour, and that invalid colour is what reaches the text painter.
QColor settingsColor(const QString& key) {
    const QVariant value = commonController::sharedInstance().getVar(key);
    return value.canConvert<QColor>() ? value.value<QColor>() : QColor();
}

// The incoming text colour. Every link-card painter in this file uses it whatever the message's
// direction, while the extension balloon picks its colour by direction.
QColor inColor() { return settingsColor(QStringLiteral("NSColor_SMSBUBBLETEXTIN_NORMAL")); }

// Chooses the incoming or outgoing text colour key from isIncoming. In this file only the
// extension balloon painter uses it.
QColor directionColor(const TMessageRecord& record) {
    return settingsColor(isIncoming(record) ? QStringLiteral("NSColor_SMSBUBBLETEXTIN_NORMAL")
                                            : QStringLiteral("NSColor_SMSBUBBLETEXTOUT_NORMAL"));
}

// Bundles a text with its font, colour and alignment, left by default, into the form
// TextLayer::draw takes.
AttributedText attributed(const QString& text, const QFont& font, const QColor& color,
                          Qt::Alignment alignment = Qt::AlignLeft) {
    AttributedText out;
    out.text = text;
    out.font = font;
    out.color = color;
    out.alignment = alignment;
    return out;
}

// A missing key gives a default QVariant, so the result is an empty string rather than an error.
QString text(const QVariantHash& balloon, const char* key) {
    return balloon.value(QLatin1String(key)).toString();
}

// Tests presence, not content. A key that is present with an empty value still counts, so branches
// guarded by has() can measure or draw an empty string.
bool has(const QVariantHash& balloon, const char* key) { return balloon.contains(QLatin1String(key)); }

// The size of a text on one line.
QSizeF singleLineSize(const QString& value, const QFont& font) {
    // The huge width keeps the text on one line. An empty string returns a zero size without
    // measuring, so a missing subcaption adds no height.
    return value.isEmpty() ? QSizeF(0, 0) : TextLayer::measure(value, font, 1e6);
}

// What the link table gives a kind of link: the box its picture is fitted into and the
// corners rounded (30 all, 10 the two upper ones).
struct LinkKind {
    QSizeF box;
    // Corner flags handed unchanged to makeRoundedCornerImage when the preview picture is rounded.
    quint64 corners;
};

// The table is built once, on the first call. Any type2 not listed, the empty one included, falls
// back to a 280×40 box with all corners rounded, which is the same entry as the stocks and
// onlyurl1/onlyurl2 kinds.
LinkKind linkKind(const QString& type2) {
    static const QHash<QString, LinkKind> kinds = {
        {QStringLiteral("LPiTunesMediaSoftwareMetadata"), {{320, 390}, 10}},
        {QStringLiteral("LPiTunesMediaSongMetadata"), {{60, 60}, 30}},
        {QStringLiteral("LPiTunesMediaAlbumMetadata"), {{320, 390}, 30}},
        {QStringLiteral("LPiTunesMediaPlaylistMetadata"), {{320, 390}, 10}},
        {QStringLiteral("LPiCloudSharingMetadata"), {{60, 60}, 30}},
        {QStringLiteral("LPiTunesMediaBookMetadata"), {{320, 390}, 10}},
        {QStringLiteral("LPiTunesMediaAudioBookMetadata"), {{320, 390}, 10}},
        {QStringLiteral("LPiTunesMediaRadioMetadata"), {{320, 390}, 10}},
        {QStringLiteral("LPApplePhotosMomentMetadata"), {{320, 390}, 30}},
        {QStringLiteral("LPMapMetadata"), {{320, 390}, 10}},
        {QStringLiteral("LPStocksMetadata"), {{280, 40}, 30}},
        {QStringLiteral("onlyurl1"), {{280, 40}, 30}},
        {QStringLiteral("onlyurl2"), {{280, 40}, 30}},
        {QStringLiteral("onlyurl3"), {{320, 390}, 10}},
    };
    return kinds.value(type2, LinkKind{{280, 40}, 30});
}

// The first and second line of the media cards.
std::pair<QString, QString> mediaCardLines(const QString& type2, const QVariantHash& balloon) {
    // Each kind reads its own keys. "genre" and "address" win over their alternatives whenever the
    // key is present, even when it is empty. Radio has no second line, and any kind not listed
    // gets two empty strings. The kinds handled here are exactly those isMediaCard accepts, and
    // the two functions must change together.
    if (type2 == QStringLiteral("LPiTunesMediaSoftwareMetadata"))
        return {text(balloon, "name"),
                has(balloon, "genre") ? text(balloon, "genre") : text(balloon, "subtitle")};
    if (type2 == QStringLiteral("LPiTunesMediaPlaylistMetadata"))
        return {text(balloon, "name"), text(balloon, "curator")};
    if (type2 == QStringLiteral("LPiTunesMediaBookMetadata") ||
        type2 == QStringLiteral("LPiTunesMediaAudioBookMetadata"))
        return {text(balloon, "name"), text(balloon, "author")};
    if (type2 == QStringLiteral("LPiTunesMediaRadioMetadata")) return {text(balloon, "name"), QString()};
    if (type2 == QStringLiteral("LPMapMetadata"))
        return {text(balloon, "name"),
                has(balloon, "address") ? text(balloon, "address") : text(balloon, "title")};
    if (type2 == QStringLiteral("onlyurl3"))
        return {text(balloon, "title"), SSMessageCellSMS::hostOfLink(balloon, true)};
    return {};
}

// Measuring chooses linkLinesBelow with this test and painting chooses paintLinkMediaCard with it.
// A kind added here without lines in mediaCardLines would get a caption bar with no text.
bool isMediaCard(const QString& type2) {
    return type2 == QStringLiteral("LPiTunesMediaSoftwareMetadata") ||
           type2 == QStringLiteral("LPiTunesMediaPlaylistMetadata") ||
           type2 == QStringLiteral("LPiTunesMediaBookMetadata") ||
           type2 == QStringLiteral("LPiTunesMediaAudioBookMetadata") ||
           type2 == QStringLiteral("LPiTunesMediaRadioMetadata") ||
           type2 == QStringLiteral("LPMapMetadata") || type2 == QStringLiteral("onlyurl3");
}

// The rectangle of a measured text: its size with a point to spare, so the same text laid
// out again at that width never wraps on a rounding difference.
QRectF measuredRect(QPointF origin, QSizeF size) {
    return {origin, QSizeF(size.width() + 1, size.height() + 1)};
}

}  // namespace

QString SSMessageCellSMS::hostOfLink(const QVariantHash& balloon, bool useHost) {
    QString link;
    if (balloon.contains(QStringLiteral("originalURL")))
        link = balloon.value(QStringLiteral("originalURL")).toString();
    else if (balloon.contains(QStringLiteral("url")))
        link = balloon.value(QStringLiteral("url")).toString();
    else if (useHost && balloon.contains(QStringLiteral("host")))
        link = balloon.value(QStringLiteral("host")).toString();
    // The +3 skips the "://" itself, so only what follows the scheme remains.
    if (const qsizetype scheme = link.indexOf(QStringLiteral("://")); scheme >= 0)
        link = link.mid(scheme + 3);
    // Cutting at the first slash drops the path, but a port or a query with no slash before it
    // stays in the result.
    if (const qsizetype slash = link.indexOf(QLatin1Char('/')); slash >= 0) link = link.left(slash);
    return link;
}

double SSMessageCellSMS::mediaCardBarHeight(QSizeF textSize, QSizeF textSize2) {
    const double e = textSize2.height() > 0 ? textSize2.height() + 6 : 0;
    return std::trunc(std::max(textSize.height() + e, 36.0) + 16);
}

// Without services nothing is looked up, and the out parameters are left unchanged. With
// needAttachment unset, a preview is still requested from whatever path the failed lookup left
// behind. The mime type is empty when no attachment record came back, and the preview is asked for
// at the resolution's width.
QString SSMessageCellSMS::previewOf(const QString& key, QSizeF resolution, bool needAttachment,
                                    TAttachmentRecordPtr* attachmentOut, QString* destPathOut) {
    if (!services_) return {};
    TAttachmentRecordPtr attachment;
    QString path;
    QString destPath;
    const bool found =
        services_->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), key, attachment, path, destPath);
    // The out values are written before the found check, so callers get the working copy path even
    // when the lookup fails.
    if (attachmentOut) *attachmentOut = attachment;
    if (destPathOut) *destPathOut = destPath;
    if (needAttachment && !found) return {};
    QString preview;
    const QString mime = attachment ? attachment->value(QStringLiteral("mimetype")).toString() : QString();
    services_->loadAttachmentPreview(path, destPath, mime, preview, resolution.width());
    return preview;
}

// ---- measuring ----

void SSMessageCellSMS::CalcPanelSize_Other_MSMessageExtensionBalloonPlugin(TMessageRecord& record,
                                                                           const QVariantHash& balloon,
                                                                           QSizeF resolution) {
    // Extension balloons draw no bubble of their own. The 280×40 size stays only when no readable
    // preview exists.
    bubbleConfigKey_ = QStringLiteral("nobubble");
    double w = 280;
    double h = 40;
    const QString preview = previewOf(record.AttachmentFullKey(), resolution, false, nullptr, nullptr);
    if (!preview.isEmpty()) {
        const QImage image = readPictureFile(preview);
        if (image.width() > 0 && image.height() > 0) {
            w = image.width();
            h = image.height();
            // The picture is rounded at its own pixel size with radius 8, so painting can draw it
            // unscaled at the measured width and height.
            balloonImage_ = makeRoundedCornerImage(image, BubbleCorner::All, true, true, w, h, 8);
        }
    }
    const double pfo = fontOffset();
    // The caption wraps at 180 points in bold. The two lower lines are measured on one line each,
    // and only the taller of them counts.
    const double captionHeight =
        has(balloon, "caption")
            ? TextLayer::measure(text(balloon, "caption"), AppFont::font(12 + pfo, true), 180).height()
            : 0;
    const QFont regular = AppFont::font(12 + pfo);
    const double secondHeight =
        std::max(singleLineSize(text(balloon, "subcaption"), regular).height(),
                 singleLineSize(text(balloon, "tertiary-subcaption"), regular).height());
    mainBubbleSize_ = QSizeF(w + 8, h + captionHeight + secondHeight + 4 + 6);
}

void SSMessageCellSMS::CalcPanelSize_Other_urlballoonprovider(TMessageRecord& record,
                                                              const QVariantHash& balloon,
                                                              QSizeF resolution) {
    const QString type2 = text(balloon, "type2");
    const LinkKind kind = linkKind(type2);
    // The size passes through three stages in order: the kind's box, then the icon's size when an
    // icon exists, then the fitted preview size when a preview exists. Each later stage replaces
    // the earlier one.
    QSizeF size = kind.box;
    bool iconPresent = false;
    bool imagePresent = false;

    // The icon needs an attachment that is actually found. When the icon is made, it is written
    // into the record as "BalloonIcon", which the small-card, card and software media-card
    // painters read back later.
    const QString iconKey = record.GetAdditionalInfo(QStringLiteral("BalloonIconAttachmentKey")).toString();
    if (!iconKey.isEmpty()) {
        const QString preview = previewOf(iconKey, resolution, true, nullptr, nullptr);
        const QImage image = preview.isEmpty() ? QImage() : readPictureFile(preview);
        if (!image.isNull()) {
            const QImage icon = makeRoundedCornerImage(image, BubbleCorner::All, true, true, 36, 36, 6);
            record.SetAdditionalInfo(QStringLiteral("BalloonIcon"), icon);
            size = QSizeF(icon.width(), icon.height());
            iconPresent = true;
        }
    }

    const QString preview = previewOf(record.AttachmentFullKey(), resolution, false, nullptr, nullptr);
    const QImage image = preview.isEmpty() ? QImage() : readPictureFile(preview);
    if (image.width() > 0 && image.height() > 0) {
        const double w0 = image.width();
        const double h0 = image.height();
        double w = w0;
        double h = h0;
        // The preview is fitted into the box first by width, then by height. Example: a 400×1000
        // image in 320×390: the width step gives h = 800 and w = 320, then the height step gives w
        // = nearest(390 / 800 × 320) = 156 and h = 390.
        if (w > kind.box.width()) {
            h = nearest(h * kind.box.width() / w);
            w = kind.box.width();
        }
        if (h > kind.box.height()) {
            w = nearest(kind.box.height() / h * w);
            h = kind.box.height();
        }
        w = nearest(w);
        h = nearest(h);
        size = QSizeF(w, h);
        // The picture is rounded at full resolution, so the radius is scaled up by the shrink
        // factor so that it looks 14 after fitting. With 400×1000 fitted to 156×390, the factor is
        // about 2.56 and the radius about 35.9 before nearest.
        const double radius = nearest(std::max(w0 / w, h0 / h) * 14);
        balloonImage_ = makeRoundedCornerImage(image, kind.corners, true, true, w0, h0, radius);
        imagePresent = true;
    }
    // A text-only onlyurl1 link starts from zero, so its card is as wide as its text.
    if (type2 == QStringLiteral("onlyurl1") && !iconPresent && !imagePresent) size = QSizeF(0, 0);

    // Only the branches below call SetupTheme_BubbleConfig. Album links, other providers and
    // unknown kinds set no bubble key here and keep the fitted picture size.
    if (isMediaCard(type2))
        linkLinesBelow(record, balloon, type2, size);
    else if (type2 == QStringLiteral("LPiTunesMediaSongMetadata") ||
             type2 == QStringLiteral("LPiCloudSharingMetadata"))
        linkSmallCard(record, size);
    else if (type2 == QStringLiteral("LPApplePhotosMomentMetadata"))
        bubbleConfigKey_ = QStringLiteral("nobubble");
    else if (type2 == QStringLiteral("LPStocksMetadata"))
        linkStocks(record, balloon, size);
    else if (type2 == QStringLiteral("onlyurl1"))
        linkOnlyURL1(record, balloon, size);
    else if (type2 == QStringLiteral("onlyurl2"))
        linkOnlyURL2(record, balloon, size);
    mainBubbleSize_ = size;
}

void SSMessageCellSMS::linkLinesBelow(TMessageRecord& record, const QVariantHash& balloon,
                                      const QString& type2, QSizeF& size) {
    // Link cards use the style 2 colours with no border, at the current resolution rather than the
    // one passed to the caller.
    SetupTheme_BubbleConfig(record, currentResolution(), getBubbleColorStyle2(record),
                            getBubbleColorStyle2P(record), {}, {});
    const bool iconColumn = type2 == QStringLiteral("LPiTunesMediaSoftwareMetadata") ||
                            type2 == QStringLiteral("LPiTunesMediaRadioMetadata");
    // The text width leaves 12 points of margin, plus a 36-point icon column for software and
    // radio. Example: a 320-wide software card gives 272, other kinds 308.
    const double textWidth = size.width() - (iconColumn ? 36 + 12 : 12);
    const auto [first, second] = mediaCardLines(type2, balloon);
    const double pfo = fontOffset();
    // An absent line keeps the earlier size of its text.
    const bool hasFirst = type2 == QStringLiteral("onlyurl3") ? has(balloon, "title") : has(balloon, "name");
    // Lines are measured only when present. An absent one keeps whatever size it had before, and
    // paintLinkMediaCard reads these same fields.
    if (hasFirst) textSize_ = TextLayer::measure(first, AppFont::font(12 + pfo, true), textWidth);
    if (!second.isEmpty()) textSize2_ = TextLayer::measure(second, AppFont::font(11 + pfo), textWidth);
    const double lines = textSize_.height() + (textSize2_.height() > 0 ? textSize2_.height() + 6 : 0);
    size = QSizeF(size.width() + 6, size.height() + std::max(lines, 36.0) + 8 + 8);
}

void SSMessageCellSMS::linkSmallCard(TMessageRecord& record, QSizeF& size) {
    SetupTheme_BubbleConfig(record, currentResolution(), getBubbleColorStyle2(record),
                            getBubbleColorStyle2P(record), {}, {});
    // Example: a 36×36 icon gives 196×48. Without an icon the 60×60 box gives 220×72.
    size = QSizeF(size.width() + 160, size.height() + 12);
}

void SSMessageCellSMS::linkStocks(TMessageRecord& record, const QVariantHash& balloon, QSizeF& size) {
    SetupTheme_BubbleConfig(record, currentResolution(), getBubbleColorStyle2(record),
                            getBubbleColorStyle2P(record), {}, {});
    // Only the link's address is shown, wrapped at 280. Example: a 36×36 icon and an 80-wide
    // address give 140×53.
    const QString address = hostOfLink(balloon, false);
    const double width =
        address.isEmpty() ? 0 : TextLayer::measure(address, AppFont::font(12 + fontOffset()), 280).width();
    size = QSizeF(size.width() + width + 24, size.height() + 8 + 9);
}

void SSMessageCellSMS::linkOnlyURL1(TMessageRecord& record, const QVariantHash& balloon, QSizeF& size) {
    SetupTheme_BubbleConfig(record, currentResolution(), getBubbleColorStyle2(record),
                            getBubbleColorStyle2P(record), {}, {});
    const double pfo = fontOffset();
    // The host is bold over a regular title, and the two heights stack. Example: a 36×36 icon,
    // host 100×15 and title 150×15 give a 150×30 text block and a size of 210 × 53. With the zero
    // start from a text-only link, the same text gives 174 × 47.
    const QSizeF host = has(balloon, "host")
                            ? TextLayer::measure(text(balloon, "host"), AppFont::font(12 + pfo, true), 280)
                            : QSizeF(0, 0);
    const QSizeF title = has(balloon, "title")
                             ? TextLayer::measure(text(balloon, "title"), AppFont::font(12 + pfo), 280)
                             : QSizeF(0, 0);
    const double textWidth = nearest(std::max(host.width(), title.width()));
    const double textHeight = nearest(host.height() + title.height());
    size = QSizeF(size.width() + textWidth + 24, std::max(size.height(), textHeight) + 8 + 9);
}

void SSMessageCellSMS::linkOnlyURL2(TMessageRecord& record, const QVariantHash& balloon, QSizeF& size) {
    SetupTheme_BubbleConfig(record, currentResolution(), getBubbleColorStyle2(record),
                            getBubbleColorStyle2P(record), {}, {});
    const double pfo = fontOffset();
    if (has(balloon, "title"))
        textSize_ = TextLayer::measure(text(balloon, "title"), AppFont::font(12 + pfo, true), 180);
    const QString address = hostOfLink(balloon, true);
    if (!address.isEmpty()) textSize2_ = TextLayer::measure(address, AppFont::font(11 + pfo), 180);
    // Unlike the other measurers, this one replaces the size outright, ignoring any icon or
    // preview. Example: title 120×15 and address 90×13 give 168 × 46. A missing title keeps the
    // earlier textSize_.
    size = QSizeF(std::max(textSize2_.width(), textSize_.width()) + 24 + 6 + 6 + 12,
                  textSize_.height() + (textSize2_.height() != 0 ? textSize2_.height() + 6 : 0) + 6 + 6);
}

void SSMessageCellSMS::CalcPanelSize_Other_null(TMessageRecord& record, const QVariantHash&,
                                                QSizeF resolution) {
    // Other providers get only their preview, rounded with radius 8, or the 280×40 default. No
    // bubble key is set here.
    QSizeF size(280, 40);
    const QString preview = previewOf(record.AttachmentFullKey(), resolution, false, nullptr, nullptr);
    if (!preview.isEmpty()) {
        const QImage image = readPictureFile(preview);
        if (image.width() > 0 && image.height() > 0) {
            size = QSizeF(image.width(), image.height());
            balloonImage_ =
                makeRoundedCornerImage(image, BubbleCorner::All, true, true, size.width(), size.height(), 8);
        }
    }
    mainBubbleSize_ = size;
}

// ---- painting ----

void SSMessageCellSMS::PaintOnCanvas_OtherMessage(QPainter& painter, const TMessageRecord& record,
                                                  const QRectF& bubbleRect) {
    // The balloon is kept in the record's additional info as a hash. Without one, nothing is
    // painted here, and only types "m" and "l" have content painters.
    const QVariant stored = record.GetAdditionalInfo(QStringLiteral("balloon"));
    if (!stored.isValid()) return;
    const QVariantHash balloon = stored.toHash();
    const QString type = text(balloon, "type");
    // Digital touch, handwriting and other providers show their bubble alone.
    if (type == QStringLiteral("m"))
        PaintOnCanvas_OtherMessage_MSMessageExtensionBalloonPlugin(painter, record, bubbleRect, balloon);
    else if (type == QStringLiteral("l"))
        PaintOnCanvas_OtherMessage_urlballoonprovider(painter, record, bubbleRect, balloon);
}

void SSMessageCellSMS::PaintOnCanvas_OtherMessage_MSMessageExtensionBalloonPlugin(
    QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect, const QVariantHash& balloon) {
    // Incoming bubbles shift their content 4 points right to clear the tail on the left.
    const double a = isIncoming(record) ? 4 : 0;
    const double X = bubbleRect.x();
    const double Y = bubbleRect.y();
    const double W = bubbleRect.width();
    const double H = bubbleRect.height();
    if (!balloonImage_.isNull())
        painter.drawImage(QRectF(X + a, Y, mainBubbleSize_.width(), mainBubbleSize_.height()), balloonImage_);
    const QColor color = directionColor(record);
    const double pfo = fontOffset();
    const QFont bold = AppFont::font(12 + pfo, true);
    const QFont regular = AppFont::font(12 + pfo);
    const QSizeF caption =
        has(balloon, "caption") ? TextLayer::measure(text(balloon, "caption"), bold, 180) : QSizeF(0, 0);
    const QSizeF sub = singleLineSize(text(balloon, "subcaption"), regular);
    const QSizeF tertiary = singleLineSize(text(balloon, "tertiary-subcaption"), regular);
    const double m = std::max(sub.height(), tertiary.height());
    // The text starts 46 points in and is laid out upward from the bottom: the caption and the
    // taller lower line end 6 points above the bubble's bottom edge.
    const double x = X + a + 46;
    const double y = Y + H - caption.height() - m - 6;
    // The lower lines take the caption's width: without a caption they show nothing.
    if (has(balloon, "caption"))
        TextLayer::draw(painter, measuredRect(QPointF(x, y), caption),
                        attributed(text(balloon, "caption"), bold, color));
    const double y2 = y + caption.height();
    if (caption.width() <= 0) return;
    if (has(balloon, "subcaption"))
        TextLayer::draw(painter, QRectF(x, y2, caption.width(), m),
                        attributed(text(balloon, "subcaption"), regular, color));
    if (has(balloon, "tertiary-subcaption"))
        TextLayer::draw(painter, QRectF(X + W - tertiary.width() - 10, y2, caption.width(), m),
                        attributed(text(balloon, "tertiary-subcaption"), regular, color));
}

void SSMessageCellSMS::PaintOnCanvas_OtherMessage_urlballoonprovider(QPainter& painter,
                                                                     const TMessageRecord& record,
                                                                     const QRectF& bubbleRect,
                                                                     const QVariantHash& balloon) {
    const QString type2 = text(balloon, "type2");
    // Only software links get the icon inside the caption bar. The other media cards draw text
    // alone in the bar.
    if (type2 == QStringLiteral("LPiTunesMediaSoftwareMetadata")) {
        const auto [first, second] = mediaCardLines(type2, balloon);
        paintLinkMediaCard(painter, record, bubbleRect, first, second, true);
    } else if (isMediaCard(type2)) {
        const auto [first, second] = mediaCardLines(type2, balloon);
        paintLinkMediaCard(painter, record, bubbleRect, first, second, false);
    } else if (type2 == QStringLiteral("LPiCloudSharingMetadata")) {
        // Shared links show title and application, songs show name and artist, both in the same
        // two-line small card.
        paintLinkSmallCard(painter, record, bubbleRect, text(balloon, "title"), text(balloon, "application"));
    } else if (type2 == QStringLiteral("LPiTunesMediaSongMetadata")) {
        paintLinkSmallCard(painter, record, bubbleRect, text(balloon, "name"), text(balloon, "artist"));
    } else if (type2 == QStringLiteral("LPApplePhotosMomentMetadata")) {
        paintLinkPictureOnly(painter, record, bubbleRect);
    } else if (type2 == QStringLiteral("LPStocksMetadata")) {
        paintLinkCard(painter, record, bubbleRect, balloon, true);
    } else if (type2 == QStringLiteral("onlyurl1")) {
        paintLinkCard(painter, record, bubbleRect, balloon, false);
    } else if (type2 == QStringLiteral("onlyurl2")) {
        paintLinkTopLines(painter, record, bubbleRect, balloon);
    }
    // An album link and unknown kinds show their bubble alone.
}

void SSMessageCellSMS::paintLinkMediaCard(QPainter& painter, const TMessageRecord& record,
                                          const QRectF& bubbleRect, const QString& first,
                                          const QString& second, bool iconInBar) {
    const double a = isIncoming(record) ? 4 : 0;
    const double X = bubbleRect.x();
    const double Y = bubbleRect.y();
    const double H = bubbleRect.height();
    const double bw = mainBubbleSize_.width();
    const double bh = mainBubbleSize_.height();
    // The bar height is rebuilt from the text sizes stored while measuring, so this cell must have
    // measured the same record before it paints.
    const double bar = mediaCardBarHeight(textSize_, textSize2_);
    if (!balloonImage_.isNull() && bw > 0 && bh > 0) {
        const double iw = balloonImage_.width();
        const double ih = balloonImage_.height();
        // Comparing the two shrink ratios picks a wide or tall fit. Example: a 640×480 picture in
        // a 326×292 card gives rw ≈ 1.96 and rh ≈ 1.64, so it fills 320 × (292 − 52) = 240 above
        // the bar.
        const float rw = float(iw / bw);
        const float rh = float(ih / bh);
        const QRectF target =
            rw > rh ? QRectF(X + a + 1, Y, bw - 6, bh - bar) : QRectF(X + a + 1, Y, iw / rh - 6, bh);
        painter.drawImage(target, balloonImage_);
    }
    const double barTop = Y + H - bar;
    double textX = X + a + 8;
    if (iconInBar) {
        const QImage icon = record.GetAdditionalInfo(QStringLiteral("BalloonIcon")).value<QImage>();
        if (!icon.isNull()) {
            // The icon is centred vertically in the bar, and the text moves right to 44 to clear
            // it.
            painter.drawImage(
                QRectF(X + a + 6, barTop + nearest((bar - icon.height()) / 2), icon.width(), icon.height()),
                icon);
            textX = X + a + 44;
        }
    }
    const double pfo = fontOffset();
    // The line gaps (8 above the first line, 6 between the two lines) are the ones linkLinesBelow
    // measured with, so the text stays inside the bar.
    if (!first.isEmpty())
        TextLayer::draw(painter, measuredRect(QPointF(textX, barTop + 8), textSize_),
                        attributed(first, AppFont::font(12 + pfo, true), inColor()));
    if (!second.isEmpty())
        TextLayer::draw(painter,
                        measuredRect(QPointF(textX, barTop + 8 + textSize_.height() + 6), textSize2_),
                        attributed(second, AppFont::font(11 + pfo), inColor()));
}

void SSMessageCellSMS::paintLinkPictureOnly(QPainter& painter, const TMessageRecord& record,
                                            const QRectF& bubbleRect) {
    const double bw = mainBubbleSize_.width();
    const double bh = mainBubbleSize_.height();
    // Without a picture, or with a zero measured size, a photos moment shows nothing.
    if (balloonImage_.isNull() || bw <= 0 || bh <= 0) return;
    const double a = isIncoming(record) ? 4 : 0;
    const double iw = balloonImage_.width();
    const double ih = balloonImage_.height();
    const float rw = float(iw / bw);
    const float rh = float(ih / bh);
    const QRectF target = rw > rh ? QRectF(bubbleRect.x() + a + 1, bubbleRect.y(), bw, bh)
                                  : QRectF(bubbleRect.x() + a + 1, bubbleRect.y(), iw / rh, bh);
    painter.drawImage(target, balloonImage_);
}

void SSMessageCellSMS::paintLinkSmallCard(QPainter& painter, const TMessageRecord& record,
                                          const QRectF& bubbleRect, const QString& first,
                                          const QString& second) {
    const double a = isIncoming(record) ? 4 : 0;
    const double X = bubbleRect.x();
    const double Y = bubbleRect.y();
    const double W = bubbleRect.width();
    const double H = bubbleRect.height();
    // The icon sits 8 points in and is centred vertically, raised by 1. The two 16-high lines are
    // 14 apart, and together they are centred as a 24-high block raised by 2. Example: H = 48
    // gives the first line at Y + 10.
    const QImage icon = record.GetAdditionalInfo(QStringLiteral("BalloonIcon")).value<QImage>();
    double iconWidth = 0;
    if (!icon.isNull()) {
        iconWidth = icon.width();
        painter.drawImage(QRectF(X + a + 8, Y + (H - icon.height()) / 2 - 1, icon.width(), icon.height()),
                          icon);
    }
    const double x = X + a + 8 + iconWidth + 4;
    // The text width leaves room for the icon and 14 points of margin.
    const double width = W - a - iconWidth - 8 - 6;
    const double y1 = Y + (H - 24) / 2 - 2;
    const double pfo = fontOffset();
    if (!first.isEmpty())
        TextLayer::draw(painter, QRectF(x, y1, width, 16),
                        attributed(first, AppFont::font(12 + pfo, true), inColor()));
    if (!second.isEmpty())
        TextLayer::draw(painter, QRectF(x, y1 + 14, width, 16),
                        attributed(second, AppFont::font(11 + pfo), inColor()));
}

void SSMessageCellSMS::paintLinkCard(QPainter& painter, const TMessageRecord& record,
                                     const QRectF& bubbleRect, const QVariantHash& balloon, bool stocks) {
    const double a = isIncoming(record) ? 4 : 0;
    const double X = bubbleRect.x();
    const double Y = bubbleRect.y();
    const double W = bubbleRect.width();
    const double H = bubbleRect.height();
    const QImage icon = record.GetAdditionalInfo(QStringLiteral("BalloonIcon")).value<QImage>();
    const double iw = icon.isNull() ? 0 : icon.width();
    const double ih = icon.isNull() ? 0 : icon.height();
    // The card's icon is drawn at its right side, with its top 46 points above the bubble's bottom
    // edge.
    if (!icon.isNull()) painter.drawImage(QRectF(X + a + W - iw - 14, Y + H - 36 - 10, iw, ih), icon);
    const double textX = X + a + 6;
    const double width = W - a - iw - 24;
    const double pfo = fontOffset();
    // A stocks card shows only the link's address, centred on the icon's height, and stops there.
    if (stocks) {
        const QString host = hostOfLink(balloon, false);
        if (!host.isEmpty())
            TextLayer::draw(painter, QRectF(textX, Y + (H - ih) / 2 - 4, width, ih),
                            attributed(host, AppFont::font(12 + pfo, true), inColor()));
        return;
    }
    // With both title and host, the lines are 16 high and 14 apart in a centred 24-high block.
    // With only one of them, its line box takes the icon's height and is centred on it.
    const bool both = has(balloon, "title") && has(balloon, "host");
    const double lineHeight = both ? 16 : ih;
    const double y = both ? Y + (H - 24) / 2 - 4 : Y + (H - ih) / 2 - 4;
    if (has(balloon, "title"))
        TextLayer::draw(painter, QRectF(textX, y, width, lineHeight),
                        attributed(text(balloon, "title"), AppFont::font(12 + pfo, true), inColor()));
    if (has(balloon, "host"))
        TextLayer::draw(painter, QRectF(textX, y + 14, width, lineHeight),
                        attributed(text(balloon, "host"), AppFont::font(11 + pfo), inColor()));
}

// Text positions come from textSize_ and textSize2_ as linkOnlyURL2 measured them: the title 10 in
// and 6 down, and the host 6 points under it.
void SSMessageCellSMS::paintLinkTopLines(QPainter& painter, const TMessageRecord& record,
                                         const QRectF& bubbleRect, const QVariantHash& balloon) {
    const double a = isIncoming(record) ? 4 : 0;
    const double X = bubbleRect.x();
    const double Y = bubbleRect.y();
    const double W = bubbleRect.width();
    const double H = bubbleRect.height();
    const double pfo = fontOffset();
    if (has(balloon, "title"))
        TextLayer::draw(painter, measuredRect(QPointF(X + a + 10, Y + 6), textSize_),
                        attributed(text(balloon, "title"), AppFont::font(12 + pfo, true), inColor()));
    const QString host = hostOfLink(balloon, true);
    if (!host.isEmpty())
        TextLayer::draw(painter,
                        measuredRect(QPointF(X + a + 10, Y + 6 + textSize_.height() + 6), textSize2_),
                        attributed(host, AppFont::font(11 + pfo), inColor()));
    // A 24×24 symbol is centred vertically at the right edge, 4 points further in for outgoing
    // bubbles. When the resource cannot be loaded, no symbol is drawn.
    const QImage compass = commonController::sharedInstance().getResourceByName(
        QStringLiteral("safari.fill"), 24, 24, QStringLiteral("svg"));
    if (!compass.isNull())
        painter.drawImage(QRectF(X + W - 4 - 24 - (isIncoming(record) ? 0 : 4), Y + (H - 24) / 2, 24, 24),
                          compass);
}
