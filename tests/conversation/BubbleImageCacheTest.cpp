/*
 * Tests BubbleImageCache from key to drawn pixels. getBubbleConfigKey turns the colours, tail,
 * hide-tail flag, message direction, resolution and radius into a text key. setupBubblesConfig
 * renders a bubble template for that key and cuts it into nine slices, held in both pixels and
 * points. drawBubbleConfig finds the entry by key and stretches the nine pieces over a rectangle.
 * The theme tests check stripSliceRects, which cuts a strip of stacked looks into nine rectangles,
 * and the theme updates, which load images into the cache and text colours into the shared
 * commonController.
 */
#include "conversation/BubbleImageCache.h"

#include "cells/BubbleImages.h"
#include "model/TMessageRecord.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

QColor rgb255(int r, int g, int b) {
    return QColor::fromRgbF(r / 255.0, g / 255.0, b / 255.0);
}

// Its fractions 242/255, 243/255 and 245/255 are the 0.949020, 0.952941 and 0.960784 printed in
// the known key.
const QColor incomingFill = rgb255(242, 243, 245);

// Compares only red, green and blue, each within 3 out of 255, so antialiasing at slice joints
// does not fail a check; alpha is ignored.
bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TMessageRecord recordWithDirection(quint64 direction) {
    TMessageRecord record;
    record.setDirection(direction);
    return record;
}

// The second colour is always invalid and the third always white here, so the keys differ only in
// fill, tail, hide-tail, record, resolution and radius.
QString keyOf(const QColor& fill, quint64 tail, bool hideTail, const TMessageRecord* record, QSizeF resolution,
              double radius) {
    return BubbleImageCache::getBubbleConfigKey(fill, {}, BubbleImageCache::getWhiteColor(), tail, hideTail, record,
                                                resolution, radius);
}

} // namespace

// Read left to right: i for direction 2, the fill fractions to six decimals joined by underscores,
// __ for the invalid second colour, then white, l for BubbleTail::Left, n for hide-tail false, and
// finally resolution x, y and radius.
TEST(BubbleConfigKey, MatchesTheKnownExample) {
    const TMessageRecord incoming = recordWithDirection(2);
    EXPECT_EQ(keyOf(incomingFill, BubbleTail::Left, false, &incoming, {72, 72}, 15),
              QStringLiteral("i-0.949020_0.952941_0.960784-__-1.000000_1.000000_1.000000-l-n-72.000000-72.000000-"
                             "15.000000"));
}

// As checked here, directions 1 and 0 both give o while a null record gives n. Tail 16 gives r,
// tail 20 gives l and tail 0 gives n, and hide-tail true gives t. With every colour invalid, each
// colour field is __.
TEST(BubbleConfigKey, SideTailAndHideTailFields) {
    const TMessageRecord sent = recordWithDirection(1);
    const TMessageRecord unknown = recordWithDirection(0);
    const QString a = keyOf(incomingFill, 16, true, &sent, {72, 72}, 15);
    EXPECT_TRUE(a.startsWith(QStringLiteral("o-")));
    EXPECT_TRUE(a.contains(QStringLiteral("-r-t-")));
    EXPECT_TRUE(keyOf(incomingFill, 0, false, &unknown, {72, 72}, 15).startsWith(QStringLiteral("o-")));
    EXPECT_TRUE(keyOf(incomingFill, 0, false, nullptr, {72, 72}, 15).startsWith(QStringLiteral("n-")));
    EXPECT_TRUE(keyOf(incomingFill, 20, false, nullptr, {72, 72}, 15).contains(QStringLiteral("-l-n-")));
    EXPECT_TRUE(keyOf(incomingFill, 0, false, nullptr, {72, 72}, 15).contains(QStringLiteral("-n-n-")));
    EXPECT_EQ(BubbleImageCache::getBubbleConfigKey({}, {}, {}, 0, false, nullptr, {72, 72}, 15),
              QStringLiteral("n-__-__-__-n-n-72.000000-72.000000-15.000000"));
}

// The template size is not part of the key, so the 80 by 60 call reuses the 44 by 40 entry. Radius
// 13 and resolution 300 each make their own key, giving 1 + 2 = 3 entries.
TEST(BubbleConfig, SizesShareAnEntryWhileRadiusAndResolutionMakeNewOnes) {
    BubbleImageCache cache;
    const TMessageRecord incoming = recordWithDirection(2);
    const QColor white = BubbleImageCache::getWhiteColor();
    cache.setupBubblesConfig(incomingFill, {}, white, 4, false, &incoming, {72, 72}, {44, 40}, 15);
    cache.setupBubblesConfig(incomingFill, {}, white, 4, false, &incoming, {72, 72}, {80, 60}, 15);
    EXPECT_EQ(cache.bubblesConfig().size(), 1);
    cache.setupBubblesConfig(incomingFill, {}, white, 4, false, &incoming, {72, 72}, {44, 40}, 13);
    cache.setupBubblesConfig(incomingFill, {}, white, 4, false, &incoming, {300, 300}, {44, 40}, 15);
    EXPECT_EQ(cache.bubblesConfig().size(), 3);
}

// At 72 dpi the scale is 1. The corners are 21 by 16, and the middle column is 1 wide at x 21. The
// right column starts at 44 - 21 = 23 and the bottom row at 40 - 16 = 24, so points and pixels
// coincide.
TEST(BubbleConfig, SlicesInPixelsAndPointsAt72And300Dpi) {
    BubbleImageCache cache;
    const QColor white = BubbleImageCache::getWhiteColor();
    const BubbleConfigEntryPtr at72 = cache.setupBubblesConfig(incomingFill, {}, white, 4, false, nullptr, {72, 72},
                                                               {44, 40}, 15);
    ASSERT_EQ(at72->image.size(), QSize(44, 40));
    EXPECT_EQ(at72->slices[0], QRectF(0, 0, 21, 16));
    EXPECT_EQ(at72->slices[1], QRectF(21, 0, 1, 16));
    EXPECT_EQ(at72->slices[2], QRectF(23, 0, 21, 16));
    EXPECT_EQ(at72->slices[4], QRectF(21, 16, 1, 1));
    EXPECT_EQ(at72->slices[8], QRectF(23, 24, 21, 16));
    EXPECT_EQ(at72->slicesInPoints, at72->slices);

    // 300 dpi: s = 300 / 72, image 183 x 167, radius 62.5 rounded to 63: corners 85 x 64.
    const BubbleConfigEntryPtr at300 = cache.setupBubblesConfig(incomingFill, {}, white, 4, false, nullptr,
                                                                {300, 300}, {44, 40}, 15);
    ASSERT_EQ(at300->image.size(), QSize(183, 167));
    EXPECT_EQ(at300->slices[0], QRectF(0, 0, 85, 64));
    // The right column starts at 183 - 85 = 98 and the bottom row at 167 - 64 = 103.
    EXPECT_EQ(at300->slices[5], QRectF(98, 64, 85, 1));
    EXPECT_EQ(at300->slices[6], QRectF(0, 103, 85, 64));
    // Converted back to points, the slices match the 72 dpi ones, so layout in points does not
    // depend on resolution.
    EXPECT_EQ(at300->slicesInPoints[0], QRectF(0, 0, 21, 16));
    EXPECT_EQ(at300->slicesInPoints[8], QRectF(23, 24, 21, 16));
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(at300->pieces[n].size(), at300->slices[n].size().toSize()) << n;
}

// No setupBubblesConfig call was made, so the key finds no entry: drawBubbleConfig returns false
// and the centre pixel keeps alpha 0.
TEST(BubbleConfig, MissingEntryPaintsNothing) {
    BubbleImageCache cache;
    QImage canvas(50, 50, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    EXPECT_FALSE(cache.drawBubbleConfig(painter, QStringLiteral("n-__-__-__-n-n-72.000000-72.000000-15.000000"),
                                        QRectF(0, 0, 50, 50)));
    painter.end();
    EXPECT_EQ(canvas.pixelColor(25, 25).alpha(), 0);
}

// A bubble stretched far beyond its template, at screen and printer resolution: the fill
// is even across every joint of the nine pieces and the tail sits at the bottom left.
TEST(BubbleConfig, StretchedBubbleHasNoSeamsAndKeepsItsTail) {
    for (double dpi : {72.0, 300.0}) {
        SCOPED_TRACE(dpi);
        BubbleImageCache cache;
        const TMessageRecord incoming = recordWithDirection(2);
        const QColor white = BubbleImageCache::getWhiteColor();
        const QColor fill = rgb255(23, 79, 166);
        const QString key = BubbleImageCache::getBubbleConfigKey(fill, {}, white, 4, false, &incoming, {dpi, dpi}, 15);
        cache.setupBubblesConfig(fill, {}, white, 4, false, &incoming, {dpi, dpi}, {44, 40}, 15);

        const double scale = dpi / 72;
        const QRectF bubble(10, 10, 300, 120); // points
        QImage canvas(qRound(320 * scale), qRound(140 * scale), QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            // The painter works in points. Scaling by dpi / 72 (about 4.17 at 300) maps the 300 by
            // 120 point bubble onto canvas pixels, stretching the 44 by 40 template many times
            // over.
            painter.scale(scale, scale);
            ASSERT_TRUE(cache.drawBubbleConfig(painter, key, bubble));
        }
        // Converts a point position to a pixel by multiplying by the scale and truncating.
        auto pixel = [&](double x, double y) { return canvas.pixelColor(int(x * scale), int(y * scale)); };
        // Across the middle row and down the middle column, every pixel inside the body is
        // the fill colour: no lighter line where the pieces meet.
        for (double x = 10 + 8; x < 310 - 3; x += 0.25)
            ASSERT_TRUE(near(pixel(x, 70), fill)) << x;
        for (double y = 10 + 3; y < 130 - 3; y += 0.25)
            ASSERT_TRUE(near(pixel(160, y), fill)) << y;
        // Around the corner joints: 21 points in from the sides, 16 from top and bottom.
        for (double y : {10 + 15.0, 10 + 16.0, 130 - 16.0, 130 - 17.0})
            for (double x = 40; x < 280; x += 0.5)
                ASSERT_TRUE(near(pixel(x, y), fill)) << x << "," << y;
        // The tail at the bottom left, outside the body's inset; no tail at the top left
        // or on the right.
        EXPECT_TRUE(near(pixel(14.5, 127.5), fill));
        EXPECT_TRUE(near(pixel(11, 11), Qt::white));
        EXPECT_TRUE(near(pixel(308.5, 128.5), Qt::white));
        EXPECT_TRUE(near(pixel(11, 70), Qt::white)); // left of the body, above the tail
    }
}

// The destination is 40 points wide, narrower than the two 21-point corners side by side.
TEST(BubbleConfig, NarrowDestinationDrawsOnlyTheCorners) {
    BubbleImageCache cache;
    const QColor white = BubbleImageCache::getWhiteColor();
    const QString key = BubbleImageCache::getBubbleConfigKey(Qt::red, {}, white, 0, false, nullptr, {72, 72}, 15);
    cache.setupBubblesConfig(Qt::red, {}, white, 0, false, nullptr, {72, 72}, {44, 40}, 15);
    QImage canvas(60, 60, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        // At most 21 + 21 - 2 wide: the corners overlap and cover it.
        ASSERT_TRUE(cache.drawBubbleConfig(painter, key, QRectF(0, 0, 40, 60)));
    }
    // x 20 lies where the corners meet and is red. x 45 lies outside the 40-wide rectangle and
    // stays transparent.
    EXPECT_TRUE(near(canvas.pixelColor(20, 30), Qt::red));
    EXPECT_EQ(canvas.pixelColor(45, 30).alpha(), 0);
}

// 2 looks in 28 rows make each look 14 high, cut 7 + 1 + 6 in height. The rectangles start at y 0,
// so they describe the top look.
TEST(ThemeSlices, StripRectanglesOfTheLooks) {
    const BubbleSliceRects two = BubbleImageCache::stripSliceRects({41, 28}, 2, false);
    EXPECT_EQ(two[0], QRectF(0, 0, 20, 7));
    EXPECT_EQ(two[4], QRectF(20, 7, 1, 1));
    EXPECT_EQ(two[8], QRectF(21, 8, 19, 6));
    // With the reply flag, 3 looks in 75 rows give 25 by 25 looks whose right corners are 12
    // square at x 13.
    const BubbleSliceRects reply = BubbleImageCache::stripSliceRects({25, 75}, 3, true);
    EXPECT_EQ(reply[2], QRectF(13, 0, 12, 12));
    EXPECT_EQ(reply[8], QRectF(13, 13, 12, 12));
    // Rounded look height: 97 / 4 = 24.25 -> 24.
    EXPECT_EQ(BubbleImageCache::stripSliceRects({40, 97}, 4, false)[6], QRectF(0, 13, 20, 11));
    EXPECT_EQ(BubbleImageCache::stripSliceRects({}, 2, false)[8], QRectF());
}

// Before the theme update the cell rectangles are empty. Afterwards, the in and out strips share
// one size and one set of rectangles, and the arrow strips likewise.
TEST(ThemeSlices, WhatsAppThemeLoadsTheStripsAndTheirRectangles) {
    BubbleImageCache cache;
    EXPECT_EQ(cache.rectMessageCellWhatsAppI()[8], QRectF());
    cache.updateiOSWhatsAppTheme();
    ASSERT_FALSE(cache.whatsAppIn().isNull());
    ASSERT_FALSE(cache.whatsAppReplyOut().isNull());
    EXPECT_EQ(cache.whatsAppOut().size(), cache.whatsAppIn().size());
    EXPECT_EQ(cache.rectMessageCellWhatsAppI(),
              BubbleImageCache::stripSliceRects(cache.whatsAppIn().size(), 2, false));
    EXPECT_EQ(cache.rectMessageCellWhatsAppO(), cache.rectMessageCellWhatsAppI());
    EXPECT_EQ(cache.rectMessageCellWhatsAppArrowO(), cache.rectMessageCellWhatsAppArrowI());
    EXPECT_EQ(cache.rectMessageCellWhatsAppReply(),
              BubbleImageCache::stripSliceRects(cache.whatsAppReplyIn().size(), 3, true));
    const QImage pill = commonController::sharedInstance().getResourceByName(QStringLiteral("whatsappblue"),
                                                                             QStringLiteral("png"));
    EXPECT_EQ(cache.rectMessageCellInfo(), BubbleImageCache::stripSliceRects(pill.size(), 4, false));
    // Every look of every strip is cut inside its image.
    for (const auto& [image, rects, looks] :
         {std::tuple{cache.whatsAppIn(), cache.rectMessageCellWhatsAppI(), 2},
          std::tuple{cache.whatsAppArrowIn(), cache.rectMessageCellWhatsAppArrowI(), 2},
          std::tuple{cache.whatsAppReplyIn(), cache.rectMessageCellWhatsAppReply(), 3},
          std::tuple{pill, cache.rectMessageCellInfo(), 4}}) {
        // The look height is the image height over the look count, rounded. Shifting a rectangle
        // down by that height times the last look's index puts it in the bottom look, and
        // containment there shows every look is cut inside the image.
        const double lookHeight = std::round(image.height() / double(looks));
        for (const QRectF& rect : rects)
            EXPECT_TRUE(QRectF(image.rect()).contains(rect.translated(0, lookHeight * (looks - 1))));
    }
}

TEST(ThemeSlices, IosThemeLoadsTheSlicesAndTheTextColours) {
    commonController& common = commonController::sharedInstance();
    BubbleImageCache cache;
    // The update loads 2 directions times 9 slices times 4 states times 2 flags, 144 images, and
    // the loop checks each one is non-null.
    cache.updateiOSSMSTheme();
    for (bool outgoing : {false, true})
        for (int slice = 1; slice <= 9; ++slice)
            for (auto state : {BubbleImageCache::SliceState::Normal, BubbleImageCache::SliceState::Pressed,
                               BubbleImageCache::SliceState::Selected,
                               BubbleImageCache::SliceState::PressedSelected})
                for (bool iMessage : {false, true})
                    ASSERT_FALSE(cache.bubbleSlice(outgoing, slice, state, iMessage).isNull())
                        << BubbleImageCache::bubbleSliceResourceName(outgoing, slice, state, iMessage).toStdString();
    EXPECT_EQ(BubbleImageCache::bubbleSliceResourceName(true, 9, BubbleImageCache::SliceState::Selected, true),
              QStringLiteral("o9s_i"));
    EXPECT_EQ(BubbleImageCache::bubbleSliceResourceName(false, 9, BubbleImageCache::SliceState::PressedSelected,
                                                        true),
              QStringLiteral("i9ep"));
    // Each SMS cell rectangle is the size of the normal-state slice image, placed at the origin,
    // one per slice 1 to 9.
    for (int n = 0; n < 9; ++n) {
        EXPECT_EQ(cache.rectMessageCellSMSI()[n],
                  QRectF(QPointF(0, 0), QSizeF(cache.bubbleSlice(false, n + 1, {}).size())));
        EXPECT_EQ(cache.rectMessageCellSMSO()[n],
                  QRectF(QPointF(0, 0), QSizeF(cache.bubbleSlice(true, n + 1, {}).size())));
    }
    // The slice bitmaps keep their transparent corners.
    EXPECT_EQ(cache.bubbleSlice(false, 3, {}).pixelColor(cache.bubbleSlice(false, 3, {}).width() - 1, 0).alpha(), 0);
    EXPECT_FALSE(cache.editCheckN().isNull());
    EXPECT_FALSE(cache.backEdit().isNull());

    // The update also writes text colours into the shared commonController: black for incoming and
    // white for outgoing by default.
    EXPECT_EQ(common.getVar(QStringLiteral("NSColor_SMSBUBBLETEXTIN_NORMAL")).value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(common.getVar(QStringLiteral("NSColor_SMSBUBBLETEXTOUT_NORMAL")).value<QColor>(), QColor(Qt::white));
    common.setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("1"));
    cache.updateiOSSMSTheme();
    EXPECT_EQ(common.getVar(QStringLiteral("NSColor_SMSBUBBLETEXTOUT_NORMAL")).value<QColor>(), QColor(Qt::black));
    // Clearing the variable keeps the shared singleton from carrying this theme into later tests.
    common.setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QVariant());
}
