// Painting of SSMessageCellSMS: the row frame, the bubble, the text, the side columns and
// the content painters of reactions, voice messages, contact cards, files and missing
// attachments.
#include "cells/SSMessageCellSMS.h"

#include "cells/BubbleImages.h"
#include "cells/RoundedPictureCache.h"
#include "cells/SSMessageCellCommon.h"
#include "cells/SSMessageCellServices.h"
#include "model/MessageCodes.h"
#include "model/TAssociateMessageRecord.h"
#include "model/TMessageRecord.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace SSMessageCellCommon;

namespace {

// Converts 0–255 channel values to a fully opaque colour; for example, rgb(7, 127, 254) gives the
// outgoing reaction blue used below.
QColor rgb(int red, int green, int blue) {
    return QColor::fromRgbF(red / 255.0, green / 255.0, blue / 255.0, 1.0);
}

// Only DirectionCode::Received counts as incoming. Every other direction takes the outgoing branch
// in the painters below.
bool isIncoming(const TMessageRecord& record) { return record.Direction() == DirectionCode::Received; }

// Looks the key up in the shared controller's settings. A missing value, or one that cannot
// convert, yields an invalid QColor. PaintOnCanvas_Text replaces that with black; the other
// callers pass it on unchanged.
QColor settingsColor(const QString& key) {
    const QVariant value = commonController::sharedInstance().getVar(key);
    return value.canConvert<QColor>() ? value.value<QColor>() : QColor();
}

// The colour key is picked by direction, so incoming and outgoing bubbles can carry different text
// colours.
QColor bubbleTextColor(const TMessageRecord& record) {
    return settingsColor(isIncoming(record) ? QStringLiteral("NSColor_SMSBUBBLETEXTIN_NORMAL")
                                            : QStringLiteral("NSColor_SMSBUBBLETEXTOUT_NORMAL"));
}

// Bundles the four pieces TextLayer::draw and TextBlock need; the alignment defaults to left.
AttributedText attributed(const QString& text, const QFont& font, const QColor& color,
                          Qt::Alignment alignment = Qt::AlignLeft) {
    AttributedText out;
    out.text = text;
    out.font = font;
    out.color = color;
    out.alignment = alignment;
    return out;
}

// DBTypeDetail values 1, 2 and 3 are the ones treated as deleted. PaintOnCanvas_Audio uses this to
// grey out the player.
bool isDeleted(const TMessageRecord& record) {
    const quint64 detail = record.DBTypeDetail();
    return detail == 1 || detail == 2 || detail == 3;
}

// Indexed by reaction type minus 2000, covering types 2000 to 2005. Types 2006 and 2007 take their
// own branches, so the index never passes the sixth entry.
const char* const kReactionNames[] = {"heart", "liked", "disliked", "laughed", "emphasized", "questioned"};

// The rectangle of a measured text: its size with a point to spare, so the same text laid
// out again at that width never wraps on a rounding difference.
QRectF measuredRect(QPointF origin, QSizeF size) {
    return {origin, QSizeF(size.width() + 1, size.height() + 1)};
}

}  // namespace

void SSMessageCellSMS::drawWithFrame(QPainter& painter, const QRectF& cellFrame) {
    // The frame is moved right by the margin and narrowed by the same amount, so it still ends at
    // cellFrame.width(). The bubble is derived from cellFrame itself; frame is used only for the
    // sender/time column and the shading band.
    const double margin = rowMargin(paintTarget_);
    const QRectF frame(margin, cellFrame.y(), cellFrame.width() - margin, cellFrame.height());
    // Painting only reads the record; measuring is what may write into it.
    const TMessageRecord* current = record();
    // Without a record, nothing is drawn and the painter state is never saved, so no restore is
    // owed.
    if (!current) return;
    // While editing, the sender and time column is left out on both paths below.
    const bool editing = services_ && services_->edit();
    const QSizeF resolution = currentResolution();
    const QRectF bubble = bubbleRectInFrame(*current, cellFrame);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    // A row with an attachment picture shows that picture stretched into the bubble rectangle, in
    // place of the bubble art, text and shading. Event rows never take this path, even when a
    // picture is present. Both this early return and the normal end restore the state saved above.
    if (hasAttachmentImage() && current->MessageType() != MessageTypeCode::Event) {
        const QImage picture = attachmentImage();
        if (!picture.isNull()) painter.drawImage(bubble, picture);
        if (!editing) PaintOnCanvas_SenderLeftAndTimeRight(painter, *current, frame);
        PaintOnCanvas_AssociatedMessage(painter, *current, bubble);
        PaintOnCanvas_Error(painter, *current, bubble, resolution);
        painter.restore();
        return;
    }
    // Later drawing covers earlier drawing. The order is bubble, error mark, type content, shading
    // band, then text above the band, then reactions and the sender/time column on top.
    PaintOnCanvas_Bubble(painter, *current, bubble);
    PaintOnCanvas_Error(painter, *current, bubble, resolution);
    bool shading = true;
    bool reactions = true;
    switch (current->MessageType()) {
        // A missing attachment gets neither the shading band nor the reaction bubbles.
        case MessageTypeCode::AttachmentMissing:
            PaintOnCanvas_NeedDownload(painter, *current, bubble, resolution);
            shading = false;
            reactions = false;
            break;
        case MessageTypeCode::File:
            PaintOnCanvas_File(painter, *current, bubble, resolution);
            break;
        case MessageTypeCode::Audio:
            PaintOnCanvas_Audio(painter, *current, bubble);
            break;
        case MessageTypeCode::ContactCard:
            PaintOnCanvas_ContactMessage(painter, *current, bubble);
            break;
        // Event rows skip the shading band but still show reactions.
        case MessageTypeCode::Event:
            PaintOnCanvas_OtherMessage(painter, *current, bubble);
            shading = false;
            break;
        // Text rows and any other type reach here with only the bubble and the error mark drawn;
        // the text follows below.
        default:
            break;
    }
    // PaintMask returns early itself unless the row is sent, paintTarget_ is 0 and the theme is
    // "2".
    if (shading) PaintMask(painter, *current, frame, bubble);
    if (current->MessageType() == MessageTypeCode::Text) PaintOnCanvas_Text(painter, *current, bubble);
    if (reactions) PaintOnCanvas_AssociatedMessage(painter, *current, bubble);
    if (!editing) PaintOnCanvas_SenderLeftAndTimeRight(painter, *current, frame);
    painter.restore();
}

// ---- bubble ----

void SSMessageCellSMS::PaintOnCanvas_Bubble(QPainter& painter, const TMessageRecord& record,
                                            const QRectF& bubbleRect) {
    // The configured nine-piece look is tried first. It returns true when it painted, or when the
    // row is set to show no bubble at all.
    if (PaintOnCanvas_Bubble_New(painter, record, bubbleRect)) return;
    // The older look's slices; without a loaded theme they are empty and nothing shows.
    const bool outgoing = !isIncoming(record);
    // The nine source rectangles are ordered row by row: 0–2 are the top corners and edge, 3–5 the
    // middle row, 6–8 the bottom. Without services they are all empty, so every destination below
    // is degenerate.
    const std::array<QRectF, 9> r =
        services_ ? services_->rectMessageCellSMS(outgoing) : std::array<QRectF, 9>{};
    const double X = bubbleRect.x();
    const double Y = bubbleRect.y();
    const double W = bubbleRect.width();
    const double H = bubbleRect.height();
    // Corners keep their source size; edges stretch along one axis and the centre along both. Each
    // middle-row piece starts one point above the piece over it and is two points taller,
    // overlapping both neighbours by one point to hide seams. For example, with H = 60 and top and
    // bottom slices 20 high, the left edge spans Y+19 to Y+41.
    const std::array<QRectF, 9> dest = {
        QRectF(X, Y, r[0].width(), r[0].height()),
        QRectF(X + r[0].width(), Y, W - r[0].width() - r[2].width(), r[1].height()),
        QRectF(X + W - r[2].width(), Y, r[2].width(), r[2].height()),
        QRectF(X, Y + r[0].height() - 1, r[3].width(), H - r[6].height() - r[0].height() + 2),
        QRectF(X + r[3].width(), Y + r[1].height() - 1, W - r[3].width() - r[5].width(),
               H - r[7].height() - r[1].height() + 2),
        QRectF(X + W - r[5].width(), Y + r[2].height() - 1, r[5].width(),
               H - r[8].height() - r[2].height() + 2),
        QRectF(X, Y + H - r[6].height(), r[6].width(), r[6].height()),
        QRectF(X + r[6].width(), Y + H - r[7].height(), W - r[6].width() - r[8].width(), r[7].height()),
        QRectF(X + W - r[8].width(), Y + H - r[8].height(), r[8].width(), r[8].height()),
    };
    if (!services_) return;
    // The third art variant is only asked for on outgoing rows whose DataBool1 is set.
    const bool iMessage = outgoing && record.DataBool1();
    for (int n = 0; n < 9; ++n) {
        // Slices are numbered from 1, and pressed_ selects the pressed art.
        const QImage slice = services_->bubbleSliceSMS(outgoing, n + 1, pressed_, iMessage);
        // A slice is skipped when its image is missing or when the bubble is too small to leave
        // room for it between the corners.
        if (slice.isNull() || dest[n].width() <= 0 || dest[n].height() <= 0) continue;
        painter.drawImage(dest[n], slice, r[n]);
    }
}

bool SSMessageCellSMS::PaintOnCanvas_Bubble_New(QPainter& painter, const TMessageRecord&,
                                                const QRectF& bubbleRect) {
    // With no configured key, the caller falls back to the sliced images.
    if (bubbleConfigKey_.isEmpty()) return false;
    // Returning true here suppresses the sliced fallback as well, so a "nobubble" row shows no
    // bubble.
    if (bubbleConfigKey_ == QStringLiteral("nobubble")) return true;
    // Theme "1" always uses the sliced images, and so does a cell without services.
    if (theme() == QStringLiteral("1") || !services_) return false;
    // The pressed key is used only while pressed_ is set and that key is not empty.
    const QString& key = pressed_ && !bubbleConfigKeyP_.isEmpty() ? bubbleConfigKeyP_ : bubbleConfigKey_;
    // Nine pieces, edges and centre reaching one point into their neighbours.
    return services_->drawBubbleConfig(painter, key, bubbleRect);
}

void SSMessageCellSMS::PaintMask(QPainter& painter, const TMessageRecord& record, const QRectF& frame,
                                 const QRectF& bubbleRect) {
    // Only rows whose direction is Sent, with paintTarget_ 0 and theme "2", are shaded; all others
    // return here untouched.
    if (paintTarget_ != 0 || record.Direction() != DirectionCode::Sent || theme() != QStringLiteral("2"))
        return;
    const QImage mask = commonController::sharedInstance().getResourceByName(QStringLiteral("SMSBACKMASK"),
                                                                             QStringLiteral("png"));
    if (mask.isNull()) return;
    // The rows are painted at their place in the visible area, so the band follows the
    // bubble's position on screen: the shading stays put while the bubbles scroll.
    const QRectF source(0, frame.y() + 16, mask.width(), frame.height());
    // The source rectangle set just above reads mask rows from frame.y() + 16 over the frame's
    // height; a row at y = 100, 50 high, reads rows 116 to 166. An empty bubble returns before any
    // layer is allocated.
    if (bubbleRect.width() <= 0 || bubbleRect.height() <= 0) return;
    // The band is drawn over the whole bubble in one piece and kept to the bubble's own
    // outline (its rounded ends and tail), so the page around the corners stays unshaded. The
    // bubble pictures are opaque to their corners (the page's white around the outline), so
    // the outline is taken from a picture of the same shape with nothing around it. Both are
    // drawn into layers of the bubble's size at the screen's pixel density; the band keeps
    // only what the outline covers (premultiplied: each pixel scaled by the coverage), and
    // where the band has no pixels (below its foot) nothing is drawn.
    const QTransform& transform = painter.worldTransform();
    // The scale is the device pixel ratio times the world transform's horizontal scale, each held
    // at no less than 1. A ratio of 2 and a zoom of 1.5 give 3, so a 200×40 bubble gets
    // 600×120-pixel layers.
    const double scale = std::max(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0) *
                         std::max(1.0, std::hypot(transform.m11(), transform.m12()));
    const QSize pixels(int(std::ceil(bubbleRect.width() * scale)),
                       int(std::ceil(bubbleRect.height() * scale)));
    const QRectF local(0, 0, bubbleRect.width(), bubbleRect.height());
    // Each layer is cleared to transparent and carries the same pixel ratio, so drawing into it
    // uses point coordinates in the bubble's local rectangle.
    auto blankLayer = [&] {
        QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(scale);
        layer.fill(Qt::transparent);
        return layer;
    };
    QImage outline = blankLayer();
    QImage band = blankLayer();
    // If either layer cannot be allocated, the bubble is left unshaded.
    if (outline.isNull() || band.isNull()) return;
    {
        QPainter shape(&outline);
        shape.setRenderHint(QPainter::Antialiasing);
        shape.setRenderHint(QPainter::SmoothPixmapTransform);
        // For a "nobubble" row the key is emptied, which forces the rounded-rectangle fallback
        // below.
        const QString key =
            bubbleConfigKey_ == QStringLiteral("nobubble") ? QString() : outlineConfigKey(record);
        const bool drawn = !key.isEmpty() && services_->drawBubbleConfig(shape, key, local);
        if (!drawn) {
            // No bubble picture to follow: the rounded outline of the modern look.
            const double r = std::min({14.0, local.width() / 2, local.height() / 2});
            QPainterPath path;
            path.addRoundedRect(local, r, r);
            shape.fillPath(path, Qt::black);
        }
    }
    {
        QPainter shading(&band);
        shading.setRenderHint(QPainter::SmoothPixmapTransform);
        // The selected mask band is stretched over the whole local rectangle before it is cut to
        // the outline.
        shading.drawImage(local, mask, source);
        // With DestinationIn, each band pixel keeps only the share of it that the outline's alpha
        // covers.
        shading.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        shading.drawImage(local, outline);
    }
    // The finished layer is composited over the bubble and its content at the bubble's place.
    painter.drawImage(bubbleRect, band);
}

void SSMessageCellSMS::PaintOnCanvas_Error(QPainter& painter, const TMessageRecord& record,
                                           const QRectF& bubbleRect, QSizeF resolution) {
    // A positive DataInteger1 marks the row for the error sign; zero or negative draws nothing.
    if (record.DataInteger1() <= 0) return;
    const double s = errorSize_.height();
    // The requested pixel size scales the point size by the horizontal resolution over 72. For
    // example, 20 points at 144 gives nearest(40).
    const double pixels = nearest(s * resolution.width() / 72);
    const QImage mark = commonController::sharedInstance().getResourceByName(
        QStringLiteral("exclamation-circle"), pixels, pixels, QStringLiteral("svg"));
    if (mark.isNull()) return;
    // The sign sits 6 points right of the bubble and is centred on the bubble's height.
    painter.drawImage(
        QRectF(bubbleRect.x() + bubbleRect.width() + 6, bubbleRect.y() + (bubbleRect.height() - s) / 2, s, s),
        mark);
}

void SSMessageCellSMS::PaintOnCanvas_SenderLeftAndTimeRight(QPainter& painter, const TMessageRecord& record,
                                                            const QRectF& frame) {
    if (!services_) return;
    // The sender and date sizes are measured lazily, whenever either cached width is still zero.
    if (senderDetailSize_.width() == 0 || senderSimpleSize_.width() == 0) calcSizeDateAndSenderInfo();
    paintSenderLeftAndTimeRight(painter, *services_, messageSource_, record, frame, senderDetailSize_,
                                senderSimpleSize_);
}

void SSMessageCellSMS::PaintOnCanvas_Text(QPainter& painter, const TMessageRecord& record,
                                          const QRectF& bubbleRect) {
    if (!stringValueText_) return;
    // The extra inset applies only when paintTarget_ is not zero. d shrinks the rectangle overall
    // and h shifts it by half that on each side; fontOffset() 4 gives d = 2 and h = 1.
    const double d = paintTarget_ != 0 ? fontOffset() - 2 : 0;
    const double h = d / 2;
    // Incoming rows leave 14 points on the left and 7 on the right; outgoing rows leave 9 and 12.
    // The height loses 8 points at the top and 9 at the bottom.
    const QRectF rect(bubbleRect.x() + h + (isIncoming(record) ? 14 : 9), bubbleRect.y() + 8 + h,
                      bubbleRect.width() - 21 - d, bubbleRect.height() - 17 - d);
    const QColor color = bubbleTextColor(record);
    // An unset or unreadable colour setting falls back to black.
    const QColor ink = color.isValid() ? color : QColor(Qt::black);
    // Measuring made the block; painting only reads it, as a PDF or print job paints the
    // window's rows from its worker while the window may repaint them.
    if (stringValue_.isNull())
        TextBlock(*stringValueText_, 260).draw(painter, rect, ink);
    else
        stringValue_.draw(painter, rect, ink);
}

// ---- reactions ----

QColor SSMessageCellSMS::reactionFillColor(const TMessageRecord& record, qint64 iOSVersion) {
    // Before version 18, or when DataBool1 is set, the fill follows direction: grey for incoming,
    // blue for outgoing. Otherwise it is the green below.
    if (iOSVersion < 18 || record.DataBool1())
        return isIncoming(record) ? rgb(229, 229, 234) : rgb(7, 127, 254);
    return rgb(108, 210, 109);
}

void SSMessageCellSMS::PaintOnCanvas_AssociatedMessage(QPainter& painter, const TMessageRecord& record,
                                                       const QRectF& bubbleRect) {
    // The stored map's values are collected; any value that cannot convert to
    // TAssociateMessageRecord is dropped.
    const QVariantMap stored = record.GetAdditionalInfo(QStringLiteral("associated_message")).toMap();
    if (stored.isEmpty()) return;
    std::vector<TAssociateMessageRecord> list;
    list.reserve(stored.size());
    for (const QVariant& value : stored)
        if (value.canConvert<TAssociateMessageRecord>())
            list.push_back(value.value<TAssociateMessageRecord>());
    // The stable sort orders entries by UnixTime and keeps the map's order for equal times.
    std::stable_sort(list.begin(), list.end(),
                     [](const TAssociateMessageRecord& a, const TAssociateMessageRecord& b) {
                         return a.UnixTime() < b.UnixTime();
                     });
    // Types 2000 to 2007 are the ones drawn as reaction bubbles; all other associated types are
    // ignored here.
    auto isTapback = [](qint64 type) { return type >= 2000 && type <= 2007; };
    // The start offset counts every stored entry, converted or not, at 4 points each, less 4;
    // three entries start at 8. Each reaction drawn lowers it by 4. Each bubble is painted white
    // one size larger first and then in the fill colour, which leaves a white rim, and later
    // reactions land on top of earlier ones.
    qint64 offset = 4 * qint64(stored.size()) - 4;
    const QColor fill = reactionFillColor(record, iOSVersion());
    const QColor white = QColor::fromRgbF(1, 1, 1, 1);
    for (const TAssociateMessageRecord& entry : list) {
        if (!isTapback(entry.MessageType())) continue;
        PaintOnCanvas_AssociatedMessage_ThreeBubble(painter, record, white, bubbleRect, offset, 1);
        PaintOnCanvas_AssociatedMessage_ThreeBubble(painter, record, fill, bubbleRect, offset, 0);
        offset -= 4;
    }
    // The icon shown is the earliest reaction after sorting.
    const auto icon = std::find_if(list.begin(), list.end(), [&](const TAssociateMessageRecord& e) {
        return isTapback(e.MessageType());
    });
    if (icon == list.end()) return;
    const double X = bubbleRect.x();
    const double Y = bubbleRect.y();
    const double W = bubbleRect.width();
    const bool incoming = isIncoming(record);
    // The icon uses the offset left after the loop, truncated to whole points. Incoming icons are
    // placed from the bubble's right edge, outgoing ones from its left. One stored reaction ends
    // at offset -4, so an incoming icon lands at X + W - 16.
    const double x = std::trunc(incoming ? X + W - 18 - offset - 2 : X - 18 + offset + 6);
    const double y = std::trunc(Y - 18 + 2);
    const qint64 type = icon->MessageType();
    // Type 2006 draws its Content text in a 20-point font, and type 2007 draws the picture at the
    // path in Content through the rounded-picture cache.
    if (type == 2006) {
        TextLayer::draw(painter, QRectF(x, y, 30, 30),
                        attributed(icon->Content(), AppFont::font(20), QColor()));
    } else if (type == 2007) {
        const QString path = icon->Content();
        const QImage picture =
            RoundedPictureCache::shared().picture(path, RoundedPictureCache::stampOf(path), 0);
        if (!picture.isNull()) painter.drawImage(QRectF(x + 1, y + 1, 24, 24), picture);
    } else {
        // The resource name is built from the table entry and the direction. For example, type
        // 2001 on an incoming row gives "AssociateMessagelikedin6x".
        const QString name = QStringLiteral("AssociateMessage") + QLatin1String(kReactionNames[type - 2000]) +
                             (incoming ? QStringLiteral("in") : QStringLiteral("out")) + QStringLiteral("6x");
        const QImage image =
            commonController::sharedInstance().getResourceByName(name, QStringLiteral("png"));
        if (!image.isNull()) painter.drawImage(QRectF(x, y, 26, 26), image);
    }
}

void SSMessageCellSMS::PaintOnCanvas_AssociatedMessage_ThreeBubble(
    QPainter& painter, const TMessageRecord& record, const QColor& bubbleColor, const QRectF& bubbleRect,
    qint64 bubbleLeftOffset, qint64 circleSizeOffset) {
    const double a = double(bubbleLeftOffset);
    const qint64 b = circleSizeOffset;
    // f is the main circle's diameter: 30 plus 2 for each step of circleSizeOffset. g, three
    // fifths of f, pulls the circle up and out past the bubble's corner. The integer division
    // makes h 0 for both passes used here.
    const double f = 30 + 2.0 * b;
    const double g = 3 * f / 5;
    const double h = double(b / 2);
    const bool incoming = isIncoming(record);
    const double x1 = incoming ? bubbleRect.x() + bubbleRect.width() - g - a - h : bubbleRect.x() - g + a + h;
    const double y1 = bubbleRect.y() - g + h;
    // A medium circle 24 points below and a small one 14 points below that trail toward the
    // bubble, on its inner side for each direction.
    const double x2 = incoming ? x1 + 18 : x1 + 2;
    const double y2 = y1 + 24;
    const double x3 = incoming ? x2 + 9 : x2 - 3;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(bubbleColor);
    painter.drawEllipse(QRectF(x1, y1, f, f));
    painter.drawEllipse(QRectF(x2, y2, 12 + 2.0 * b, 12 + 2.0 * b));
    painter.drawEllipse(QRectF(x3, y2 + 14, 6 + 2.0 * b, 6 + 2.0 * b));
    painter.restore();
}

// ---- voice message ----

std::array<int, 7> SSMessageCellSMS::waveformBars(quint64 seed) {
    std::array<int, 7> bars{};
    // Each bar is the seed divided by k + 2, rounded and taken modulo 8, giving heights 0 to 7.
    // For example, seed 100 gives 1, 1 and 4 for the first three bars.
    for (int k = 1; k <= 7; ++k) bars[k - 1] = int(quint64(std::llround(double(seed) / (k + 2))) % 8);
    return bars;
}

void SSMessageCellSMS::PaintOnCanvas_Audio(QPainter& painter, const TMessageRecord& record,
                                           const QRectF& bubbleRect) {
    const qint64 v = iOSVersion();
    const QString transcription = record.GetAdditionalInfo(QStringLiteral("audiotranscription")).toString();
    const bool incoming = isIncoming(record);
    const QColor gray = rgb(85, 85, 85);
    const QColor white = rgb(255, 255, 255);
    QColor a;
    QColor b;
    // a colours the ring, the play triangle and the transcription; b colours the track line and
    // the bars. Theme "1" outranks the deleted check, which outranks direction.
    if (theme() == QStringLiteral("1")) {
        a = b = incoming ? gray : white;
    } else if (isDeleted(record)) {
        a = b = gray;
    } else if (incoming) {
        a = rgb(66, 178, 250);
        b = gray;
    } else {
        a = b = white;
    }
    const double X = bubbleRect.x();
    const double Y = bubbleRect.y();
    const double H = bubbleRect.height();
    // Newer versions shift the player 4 points right for both directions.
    const bool newer = v > 15;
    const double x0 = newer ? X + (incoming ? 10 : 5) : X + (incoming ? 6 : 1);
    const double cx = x0 + 3;
    // With a transcription on newer versions, the player sits at the top, 8 points down, leaving
    // room for the text below. Otherwise the 23-point ring is centred; for example, H = 43 gives Y
    // + 9.
    const double cy = newer && !transcription.isEmpty() ? Y + 8 : Y + nearest((H - 23) / 2) - 1;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(a, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(cx, cy, 23, 23));
    QPainterPath triangle;
    triangle.moveTo(cx + 8, cy + 4);
    triangle.lineTo(cx + 18, cy + 11.5);
    triangle.lineTo(cx + 8, cy + 19);
    triangle.closeSubpath();
    painter.fillPath(triangle, a);
    painter.setPen(QPen(b, 2));
    // The track runs from just past the ring to 81 points right of its left edge, at the ring's
    // mid-height.
    painter.drawLine(QPointF(cx + 29, cy + 11.5), QPointF(cx + 81, cy + 11.5));
    // The bars are decoration, fixed per message by its key.
    const auto bars = waveformBars(qHash(record.Key(), 0));
    // Bars sit every 6 points from cx + 35 to cx + 71, each reaching s points above and below the
    // track.
    for (int k = 1; k <= 7; ++k) {
        const double s = bars[k - 1];
        painter.drawLine(QPointF(cx + 29 + 6 * k, cy + 11.5 - s), QPointF(cx + 29 + 6 * k, cy + 11.5 + s));
    }
    painter.restore();
    // The transcription uses the measured textSize_, with its bottom 8 points above the bubble's
    // bottom.
    if (newer && !transcription.isEmpty())
        TextLayer::draw(painter, measuredRect(QPointF(x0, Y + H - textSize_.height() - 8), textSize_),
                        attributed(transcription, AppFont::font(12 + fontOffset()), a));
}

// ---- contact card ----

void SSMessageCellSMS::PaintOnCanvas_ContactMessage(QPainter& painter, const TMessageRecord& record,
                                                    const QRectF& bubbleRect) {
    const double X = bubbleRect.x();
    const double Y = bubbleRect.y();
    const double W = bubbleRect.width();
    const double H = bubbleRect.height();
    // The contact's photo: decoded and rounded once, then taken from the image cache.
    QImage round;
    const QByteArray photoData = record.GetAdditionalInfo(QStringLiteral("VCARD_PhotoStream")).toByteArray();
    if (!photoData.isEmpty()) {
        // The key is a hash of the photo bytes, so rows carrying identical photos share one cached
        // image.
        const QString cacheKey = QStringLiteral("vcard-photo-%1").arg(qHash(photoData, 0));
        round = commonController::sharedInstance().getResourceByKey(cacheKey);
        if (round.isNull()) {
            const QImage photo = QImage::fromData(photoData);
            if (!photo.isNull()) {
                // The photo is rounded with the values 40, 40 and 20, matching the 40-point square
                // it is drawn into. Bytes that fail to decode cache nothing and are decoded again
                // on every paint.
                round = makeRoundedCornerImage(photo, BubbleCorner::All, true, false, 40, 40, 20);
                commonController::sharedInstance().setResourceByKey(round, cacheKey);
            }
        }
    }
    if (!record.MSG().isEmpty()) {
        const QFont font = AppFont::font(12 + fontOffset());
        const double h = TextLayer::lineHeight(font);
        // One line: a long name is cut rather than wrapped, short of the photo or the arrow
        // drawn over the box's end, so its ellipsis shows.
        const double room = (round.isNull() ? W - 36 : W - 80) - 12 - 4;
        const QString name = TextLayer::elided(record.MSG().simplified(), font, std::min(W - 40, room));
        // The name's single line starts 12 points in and is centred on the bubble's height.
        TextLayer::draw(painter, QRectF(X + 12, Y + nearest((H - h) / 2), W - 40, h),
                        attributed(name, font, bubbleTextColor(record)));
    }
    const QImage arrow = commonController::sharedInstance().getResourceByName(
        QStringLiteral("whatsappcontactarrow2x"), QStringLiteral("png"));
    if (!arrow.isNull()) {
        const QSizeF size = arrow.deviceIndependentSize();
        // The arrow keeps its device-independent size and is centred vertically, 36 points in from
        // the right.
        painter.drawImage(QRectF(QPointF(X + W - 36, Y + nearest((H - size.height()) / 2)), size), arrow);
    }
    // The photo sits just left of the arrow area and is drawn last, so it covers the name if the
    // two meet.
    if (!round.isNull()) painter.drawImage(QRectF(X + W - 80, Y + nearest((H - 40) / 2), 40, 40), round);
}

// ---- file card ----

void SSMessageCellSMS::PaintOnCanvas_File(QPainter& painter, const TMessageRecord& record,
                                          const QRectF& bubbleRect, QSizeF resolution) {
    // Versions above 15 get the icon-and-two-lines card; older ones get a single name line.
    if (iOSVersion() > 15)
        PaintOnCanvas_File_a16(painter, record, bubbleRect, resolution);
    else
        PaintOnCanvas_File_u16(painter, record, bubbleRect);
}

void SSMessageCellSMS::PaintOnCanvas_File_u16(QPainter& painter, const TMessageRecord& record,
                                              const QRectF& bubbleRect) {
    const QVariant name = record.GetAdditionalInfo(QStringLiteral("MESSAGE_FILE_FILENAME"));
    // Only a missing value skips drawing; a present but empty name still draws an empty line.
    if (!name.isValid()) return;
    // Incoming rows are inset 4 points more on the left.
    const double a = isIncoming(record) ? 4 : 0;
    const QRectF rect(bubbleRect.x() + a + 4, bubbleRect.y() + (bubbleRect.height() - 16) / 2 - 4,
                      bubbleRect.width() - a - 4 - 6, 16);
    // The colour is read from the incoming text key whatever the row's direction.
    TextLayer::draw(painter, rect,
                    attributed(name.toString(), AppFont::font(12 + fontOffset(), true),
                               settingsColor(QStringLiteral("NSColor_SMSBUBBLETEXTIN_NORMAL"))));
}

void SSMessageCellSMS::PaintOnCanvas_File_a16(QPainter& painter, const TMessageRecord& record,
                                              const QRectF& bubbleRect, QSizeF resolution) {
    const double X = bubbleRect.x();
    const double Y = bubbleRect.y();
    const double H = bubbleRect.height();
    const double o = isIncoming(record) ? 12 : 8;
    // The document icon is requested at 39 points scaled by the horizontal resolution over 72.
    const double pixels = nearest(resolution.width() / 72 * 39);
    const QImage icon = commonController::sharedInstance().getResourceByName(
        QStringLiteral("document"), pixels, pixels, QStringLiteral("svg"));
    if (!icon.isNull()) painter.drawImage(QRectF(X + o + 4, Y + (H - 39) / 2, 39, 39), icon);
    // The text starts 2 points past the icon's right edge, which is at X + o + 43.
    const double textX = X + o + 45;
    const double base = Y + (H - textSize2_.height() - textSize_.height()) / 2;
    const QString name = record.GetAdditionalInfo(QStringLiteral("MESSAGE_FILE_FILENAME")).toString();
    if (!name.isEmpty())
        TextLayer::draw(painter, measuredRect(QPointF(textX, base - 2), textSize_),
                        attributed(name, AppFont::font(12 + fontOffset(), true), Qt::black));
    const QString line2 = record.GetAdditionalInfo(QStringLiteral("MESSAGE_FILE_LINE2")).toString();
    if (!line2.isEmpty())
        TextLayer::draw(painter, measuredRect(QPointF(textX, base + textSize_.height() + 4), textSize2_),
                        attributed(line2, AppFont::font(12 + fontOffset()), Qt::black));
}

// ---- attachment not on the computer ----

void SSMessageCellSMS::PaintOnCanvas_NeedDownload(QPainter& painter, const TMessageRecord& record,
                                                  const QRectF& bubbleRect, QSizeF resolution) {
    // On versions above 15, a missing attachment draws the same card as a file.
    if (iOSVersion() > 15)
        PaintOnCanvas_File_a16(painter, record, bubbleRect, resolution);
    else
        PaintOnCanvas_NeedDownload_u16(painter, record, bubbleRect);
}

void SSMessageCellSMS::PaintOnCanvas_NeedDownload_u16(QPainter& painter, const TMessageRecord& record,
                                                      const QRectF& bubbleRect) {
    // The prompt is placed from 20 points above the bubble's rounded mid-height and the file name
    // from 8 points below it.
    const double m = bubbleRect.y() + nearest(bubbleRect.height()) / 2;
    TextLayer::draw(painter, QRectF(bubbleRect.x(), m - 20, bubbleRect.width(), 30),
                    attributed(QStringLiteral("Tap to Download"), AppFont::font(12 + fontOffset(), true),
                               rgb(48, 147, 255), Qt::AlignHCenter));
    // Without a file name, only the prompt is shown.
    if (record.MSG().isEmpty()) return;
    // Shortened for the prompt only: the record keeps the whole name for saves and the search.
    TextLayer::draw(painter, QRectF(bubbleRect.x(), m + 8, bubbleRect.width(), 30),
                    attributed(shortMissingName(record.MSG()), AppFont::font(11 + fontOffset(), true),
                               rgb(121, 121, 121), Qt::AlignHCenter));
}
