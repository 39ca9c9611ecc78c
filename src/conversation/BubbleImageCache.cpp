/*
 * Builds, caches and paints bubble images. A generated bubble is keyed by a string made from its
 * side, colours, tail, resolution and radius. setupBubblesConfig renders it at pixel scale, cuts
 * it into nine pieces and stores the entry; drawBubbleConfig later paints those pieces stretched
 * to any rectangle in points through drawNinePieces. The theme loaders fill the slice bitmaps and
 * strips from bundle resources and derive their slice rectangles. Formatted key strings are
 * memoised per thread.
 */
#include "conversation/BubbleImageCache.h"

#include "cells/BubbleImages.h"
#include "model/MessageCodes.h"
#include "model/TMessageRecord.h"
#include "model/commonController.h"

#include <QPainter>

#include <cmath>

namespace {

// An invalid colour encodes as "__". A valid one is converted to RGB first, so the same colour in
// another spec gives the same field; white gives "1.000000_1.000000_1.000000".
QString colorField(const QColor& color) {
    if (!color.isValid())
        return QStringLiteral("__");
    const QColor rgb = color.toRgb();
    return QString::asprintf("%f_%f_%f", rgb.redF(), rgb.greenF(), rgb.blueF());
}

// Maps a state to its resource-name suffix; the final return only covers values outside the enum.
QString stateSuffix(BubbleImageCache::SliceState state) {
    switch (state) {
    case BubbleImageCache::SliceState::Normal:
        return QStringLiteral("n");
    case BubbleImageCache::SliceState::Pressed:
        return QStringLiteral("p");
    case BubbleImageCache::SliceState::Selected:
        return QStringLiteral("s");
    case BubbleImageCache::SliceState::PressedSelected:
        return QStringLiteral("ep");
    }
    return QStringLiteral("n");
}

// The four states in declaration order, walked by updateiOSSMSTheme.
constexpr BubbleImageCache::SliceState allStates[] = {
    BubbleImageCache::SliceState::Normal, BubbleImageCache::SliceState::Pressed,
    BubbleImageCache::SliceState::Selected, BubbleImageCache::SliceState::PressedSelected};

// Every bubble cell asks for its keys while it is measured; formatting them is far dearer
// than looking them up, so each thread keeps the keys it made.
struct BubbleKeyParts {
    QColor fill, border, back;
    quint64 tail = 0;
    bool hideTail = false;
    // 'i', 'o' or 'n', as chosen in getBubbleConfigKey.
    char side = 'n';
    QSizeF resolution;
    double radius = 0;

    // Compares every input of the key string, so equal parts always reuse the same cached key.
    bool operator==(const BubbleKeyParts& o) const {
        return tail == o.tail && hideTail == o.hideTail && side == o.side && resolution == o.resolution &&
               radius == o.radius && fill == o.fill && border == o.border && back == o.back;
    }
};

// A valid colour hashes by its 64-bit RGBA and an invalid one as 0, so parts that compare equal
// also hash alike.
size_t qHash(const BubbleKeyParts& k, size_t seed = 0) {
    auto colour = [](const QColor& c) { return c.isValid() ? quint64(c.rgba64()) : quint64(0); };
    return qHashMulti(seed, colour(k.fill), colour(k.border), colour(k.back), k.tail, k.hideTail, k.side,
                      k.resolution.width(), k.resolution.height(), k.radius);
}

QString makeBubbleConfigKey(const QColor& fillColor, const QColor& borderColor, const QColor& backColor,
                            quint64 tail, bool hideTail, char sideCode, QSizeF resolution, double cornerRadius) {
    const QLatin1Char side(sideCode);
    // Left wins when both tail bits are set; "n" is used when neither is set.
    const QString tailField = (tail & BubbleTail::Left)    ? QStringLiteral("l")
                              : (tail & BubbleTail::Right) ? QStringLiteral("r")
                                                           : QStringLiteral("n");
    // Example: outgoing, no border colour, left tail shown, 144x144, radius 10 gives
    // "o-<fill>-__-<back>-l-n-144.000000-144.000000-10.000000".
    return side % QLatin1Char('-') % colorField(fillColor) % QLatin1Char('-') % colorField(borderColor) %
           QLatin1Char('-') % colorField(backColor) % QLatin1Char('-') % tailField % QLatin1Char('-') %
           (hideTail ? QStringLiteral("t") : QStringLiteral("n")) % QLatin1Char('-') %
           QString::asprintf("%f-%f-%f", resolution.width(), resolution.height(), cornerRadius);
}

} // namespace

QString BubbleImageCache::getBubbleConfigKey(const QColor& fillColor, const QColor& borderColor,
                                             const QColor& backColor, quint64 tail, bool hideTail,
                                             const TMessageRecord* record, QSizeF resolution, double cornerRadius) {
    // A received record gives 'i', every other direction 'o', and no record 'n'.
    const char side = !record ? 'n' : (record->Direction() == DirectionCode::Received ? 'i' : 'o');
    const BubbleKeyParts parts{fillColor, borderColor, backColor, tail, hideTail, side, resolution, cornerRadius};
    // thread_local gives each thread its own memo, so no lock is needed.
    thread_local QHash<BubbleKeyParts, QString> made;
    if (const auto it = made.constFind(parts); it != made.constEnd())
        return *it;
    // Once the memo passes 512 entries it is dropped whole, and it restarts with the key about to
    // be added.
    if (made.size() > 512)
        made.clear();
    const QString key =
        makeBubbleConfigKey(fillColor, borderColor, backColor, tail, hideTail, side, resolution, cornerRadius);
    made.insert(parts, key);
    return key;
}

BubbleSliceRects BubbleImageCache::generatedSliceRects(double width, double height, double radius) {
    // Example: radius 10 gives cw = ceil(3.33 + 10 + 1) = 15 and ch = ceil(11) = 11.
    const double cw = std::ceil(radius / 3 + radius + 1);
    const double ch = std::ceil(radius + 1);
    // The right column starts at width - cw and the bottom row at height - ch; the middle column
    // and row are one unit thick.
    return {QRectF(0, 0, cw, ch),          QRectF(cw, 0, 1, ch),          QRectF(width - cw, 0, cw, ch),
            QRectF(0, ch, cw, 1),          QRectF(cw, ch, 1, 1),          QRectF(width - cw, ch, cw, 1),
            QRectF(0, height - ch, cw, ch), QRectF(cw, height - ch, 1, ch), QRectF(width - cw, height - ch, cw, ch)};
}

BubbleConfigEntryPtr BubbleImageCache::setupBubblesConfig(const QColor& fillColor, const QColor& borderColor,
                                                          const QColor& backColor, quint64 tail, bool hideTail,
                                                          const TMessageRecord* record, QSizeF resolution,
                                                          QSizeF bubbleSize, double cornerRadius) {
    const QString key =
        getBubbleConfigKey(fillColor, borderColor, backColor, tail, hideTail, record, resolution, cornerRadius);
    // The horizontal resolution scales both axes.
    const double scale = resolution.width() / 72;
    // Example: resolution width 144 gives scale 2, so a 40x30 point bubble of radius 10 is drawn
    // as 80x60 pixels with radius 20.
    const double width = std::round(bubbleSize.width() * scale);
    const double height = std::round(bubbleSize.height() * scale);
    const double radius = std::round(cornerRadius * scale);

    auto entry = std::make_shared<BubbleConfigEntry>();
    entry->image = makeGeneratedBubbleImage(fillColor, borderColor, backColor, tail, hideTail, width, height, radius,
                                            resolution.width(), resolution.height());
    // The pixel slices cut the image, while the point slices set the drawn size, so each point
    // holds scale-many pixels.
    entry->slices = generatedSliceRects(width, height, radius);
    entry->slicesInPoints = generatedSliceRects(bubbleSize.width(), bubbleSize.height(), cornerRadius);
    // A null image leaves every piece null; drawBubbleConfig checks the image and refuses such an
    // entry.
    if (!entry->image.isNull()) {
        // toAlignedRect rounds each slice outward to whole pixels. Copying the pieces out keeps
        // smooth scaling from sampling the neighbouring slices.
        for (int n = 0; n < 9; ++n)
            entry->pieces[n] = entry->image.copy(entry->slices[n].toAlignedRect());
    }
    // Replaces any entry under the key; holders of the old shared pointer keep it alive.
    bubblesConfig_.insert(key, entry);
    return entry;
}

void BubbleImageCache::drawNinePieces(QPainter& painter, const std::array<QImage, 9>& pieces,
                                      const BubbleSliceRects& o, const QRectF& destRect) {
    const double X = destRect.x();
    const double Y = destRect.y();
    const double W = destRect.width();
    const double H = destRect.height();
    // Corners keep their size from o. Edges and the centre start one unit early and grow by 2,
    // overlapping their neighbours. Example: caps 15 wide and W 100 give a top edge from X+14, 72
    // wide, ending at X+86, one unit past the right cap at X+85.
    const QRectF targets[9] = {
        {X, Y, o[0].width(), o[0].height()},
        {X + o[0].width() - 1, Y, W - o[0].width() - o[2].width() + 2, o[1].height()},
        {X + W - o[2].width(), Y, o[2].width(), o[2].height()},
        {X, Y + o[0].height() - 1, o[3].width(), H - o[6].height() - o[0].height() + 2},
        {X + o[3].width() - 1, Y + o[1].height() - 1, W - o[3].width() - o[5].width() + 2,
         H - o[7].height() - o[1].height() + 2},
        {X + W - o[5].width(), Y + o[2].height() - 1, o[5].width(), H - o[8].height() - o[2].height() + 2},
        {X, Y + H - o[6].height(), o[6].width(), o[6].height()},
        {X + o[6].width() - 1, Y + H - o[7].height(), W - o[6].width() - o[8].width() + 2, o[7].height()},
        {X + W - o[8].width(), Y + H - o[8].height(), o[8].width(), o[8].height()},
    };
    // save and restore return the caller's painter state. Opacity is forced to 1, so the caller's
    // opacity never fades the bubble.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    for (int n = 0; n < 9; ++n) {
        const QRectF& target = targets[n];
        // Corners are always drawn; edges and the centre only when they have room.
        const bool corner = n == 0 || n == 2 || n == 6 || n == 8;
        // When the rectangle is smaller than the corners, the edge sizes reach zero or below and
        // those pieces are skipped. The corners still draw and may overlap.
        if (!corner && (target.width() <= 0 || target.height() <= 0))
            continue;
        if (!pieces[n].isNull())
            painter.drawImage(target, pieces[n]);
    }
    painter.restore();
}

bool BubbleImageCache::drawBubbleConfig(QPainter& painter, const QString& key, const QRectF& destRect) const {
    // value gives a null pointer for a missing key.
    const BubbleConfigEntryPtr entry = bubblesConfig_.value(key);
    if (!entry || entry->image.isNull())
        return false;
    // The point sizes are used because destRect is in points.
    drawNinePieces(painter, entry->pieces, entry->slicesInPoints, destRect);
    return true;
}

BubbleSliceRects BubbleImageCache::stripSliceRects(QSizeF imageSize, int looks, bool replyStrip) {
    // An empty image or a look count of zero or less gives nine empty rectangles.
    if (imageSize.isEmpty() || looks <= 0)
        return {};
    // Example: a 41x120 image with 4 looks gives hv 30, cx 20 and cy 15. The columns sit at 0, 20
    // and 21 with widths 20, 1 and 19; the rows sit at 0, 15 and 16 with heights 15, 1 and 14. The
    // reply strip widens the last column to 20 and the last row to 15.
    const double hv = std::round(imageSize.height() / looks);
    const double cx = std::floor(imageSize.width() / 2);
    const double cy = std::floor(hv / 2);
    const double columnX[3] = {0, cx, cx + 1};
    const double columnW[3] = {cx, 1, replyStrip ? cx : cx - 1};
    const double rowY[3] = {0, cy, cy + 1};
    const double rowH[3] = {cy, 1, replyStrip ? cy : cy - 1};
    BubbleSliceRects rects;
    for (int n = 0; n < 9; ++n)
        rects[n] = QRectF(columnX[n % 3], rowY[n / 3], columnW[n % 3], rowH[n / 3]);
    return rects;
}

QString BubbleImageCache::bubbleSliceResourceName(bool outgoing, int slice, SliceState state, bool iMessage) {
    // Example: outgoing slice 3, pressed, iMessage gives "o3p_i". Only outgoing names get the "_i"
    // suffix.
    QString name = (outgoing ? QStringLiteral("o") : QStringLiteral("i")) % QString::number(slice) % stateSuffix(state);
    if (outgoing && iMessage)
        name += QStringLiteral("_i");
    return name;
}

QImage BubbleImageCache::bubbleSlice(bool outgoing, int slice, SliceState state, bool iMessage) const {
    return bubbleSlices_.value(bubbleSliceResourceName(outgoing, slice, state, iMessage));
}

void BubbleImageCache::updateiOSSMSTheme() {
    commonController& common = commonController::sharedInstance();
    // The theme defaults to "2" when unset. Only theme "2" gets white outgoing text; any other
    // value gets black.
    const QString theme = common.getVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("2")).toString();
    common.setVar(QStringLiteral("NSColor_SMSBUBBLETEXTIN_NORMAL"), QColor(Qt::black));
    common.setVar(QStringLiteral("NSColor_SMSBUBBLETEXTOUT_NORMAL"),
                  theme == QStringLiteral("2") ? QColor(Qt::white) : QColor(Qt::black));

    // Both themes load the same files.
    const QString bmp = QStringLiteral("bmp");
    // 9 slices x 4 states x 3 variants make 108 resources; incoming bubbles have no iMessage
    // variant. The map is built locally and then assigned whole.
    QHash<QString, QImage> slices;
    for (int slice = 1; slice <= 9; ++slice) {
        for (SliceState state : allStates) {
            for (const auto& [outgoing, iMessage] : {std::pair{false, false}, {true, false}, {true, true}}) {
                const QString name = bubbleSliceResourceName(outgoing, slice, state, iMessage);
                slices.insert(name, common.getResourceByName(name, bmp));
            }
        }
    }
    bubbleSlices_ = slices;
    editCheckN_ = common.getResourceByName(QStringLiteral("ecn"), bmp);
    editCheckS_ = common.getResourceByName(QStringLiteral("ecs"), bmp);
    editLine_ = common.getResourceByName(QStringLiteral("el"), bmp);
    backEdit_ = common.getResourceByName(QStringLiteral("backe"), bmp);

    // Each rectangle takes only the size of a normal-state bitmap, placed at the origin.
    for (int n = 0; n < 9; ++n) {
        rectMessageCellSMSI_[n] = QRectF(QPointF(0, 0), QSizeF(bubbleSlice(false, n + 1, SliceState::Normal).size()));
        rectMessageCellSMSO_[n] = QRectF(QPointF(0, 0), QSizeF(bubbleSlice(true, n + 1, SliceState::Normal).size()));
    }
}

void BubbleImageCache::updateiOSWhatsAppTheme() {
    commonController& common = commonController::sharedInstance();
    const QString png = QStringLiteral("png");
    whatsAppIn_ = common.getResourceByName(QStringLiteral("whatsappin"), png);
    whatsAppOut_ = common.getResourceByName(QStringLiteral("whatsappout"), png);
    whatsAppArrowIn_ = common.getResourceByName(QStringLiteral("whatsapparrowin"), png);
    whatsAppArrowOut_ = common.getResourceByName(QStringLiteral("whatsapparrowout"), png);
    whatsAppReplyIn_ = common.getResourceByName(QStringLiteral("whatsappreplyin"), png);
    whatsAppReplyOut_ = common.getResourceByName(QStringLiteral("whatsappreplyout"), png);
    const QImage info = common.getResourceByName(QStringLiteral("whatsappblue"), png);

    // The outgoing strips mirror the incoming ones at the same size: one set of rectangles
    // serves both sides.
    rectMessageCellInfo_ = stripSliceRects(info.size(), 4, false);
    // The bubble and arrow strips hold 2 looks, the information strip 4, and the reply strip 3
    // with its widened last column and row.
    rectMessageCellWhatsAppI_ = stripSliceRects(whatsAppIn_.size(), 2, false);
    // The outgoing rectangles are copies of the incoming ones, which assumes the outgoing images
    // have the same size.
    rectMessageCellWhatsAppO_ = rectMessageCellWhatsAppI_;
    rectMessageCellWhatsAppArrowI_ = stripSliceRects(whatsAppArrowIn_.size(), 2, false);
    rectMessageCellWhatsAppArrowO_ = rectMessageCellWhatsAppArrowI_;
    rectMessageCellWhatsAppReply_ = stripSliceRects(whatsAppReplyIn_.size(), 3, true);
}
