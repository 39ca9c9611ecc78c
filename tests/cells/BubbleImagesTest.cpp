#include "cells/BubbleImages.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

const QColor fill(200, 40, 40);
const QColor back(255, 255, 255);
const QColor border(20, 20, 160);

bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QColor at(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).toRgb();
}

QImage solid(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

// 44 x 40, radius 15 at 72 dpi: the tail inset is 5, the tail's tip is at the bottom right.
TEST(GeneratedBubble, TailSitsAtTheBottomOnItsSideAndHiddenTailKeepsTheInset) {
    const QImage right = makeGeneratedBubbleImage(fill, {}, back, BubbleTail::Right, false, 44, 40, 15, 72, 72);
    const QImage left = makeGeneratedBubbleImage(fill, {}, back, BubbleTail::Left, false, 44, 40, 15, 72, 72);
    const QImage hidden = makeGeneratedBubbleImage(fill, {}, back, BubbleTail::Right, true, 44, 40, 15, 72, 72);
    const QImage none = makeGeneratedBubbleImage(fill, {}, back, 0, false, 44, 40, 15, 72, 72);
    ASSERT_EQ(right.size(), QSize(44, 40));

    EXPECT_TRUE(near(at(right, 22, 20), fill));
    // The tail reaches beyond the body's right edge near the bottom, not near the top.
    EXPECT_TRUE(near(at(right, 39, 37), fill));
    EXPECT_TRUE(near(at(right, 40, 3), back));
    EXPECT_TRUE(near(at(right, 0, 39), back));
    // The left tail is the mirror image.
    EXPECT_TRUE(near(at(left, 4, 37), fill));
    EXPECT_TRUE(near(at(left, 43, 39), back));
    EXPECT_EQ(left, right.mirrored(true, false));

    // Hidden: no tip, right edge at W - r / 3 - 1 = 38.
    EXPECT_TRUE(near(at(hidden, 39, 37), back));
    EXPECT_TRUE(near(at(hidden, 36, 20), fill));
    EXPECT_TRUE(near(at(hidden, 38, 20), back));
    // Without a tail flag the body reaches W - 1.
    EXPECT_TRUE(near(at(none, 41, 20), fill));
}

TEST(GeneratedBubble, BorderIsTwoUnitsPer72DpiAndOnlyItsInnerHalfShows) {
    const QImage at72 = makeGeneratedBubbleImage(fill, border, back, 0, false, 44, 40, 15, 72, 72);
    // Outline at x = 1; a 2-wide stroke covers 0..2 and the clip keeps 1..2.
    EXPECT_TRUE(near(at(at72, 0, 20), back));
    EXPECT_TRUE(near(at(at72, 1, 20), border));
    EXPECT_TRUE(near(at(at72, 2, 20), fill));

    const QImage at144 = makeGeneratedBubbleImage(fill, border, back, 0, false, 88, 80, 30, 144, 144);
    EXPECT_TRUE(near(at(at144, 0, 40), back));
    EXPECT_TRUE(near(at(at144, 1, 40), border));
    EXPECT_TRUE(near(at(at144, 2, 40), border));
    EXPECT_TRUE(near(at(at144, 4, 40), fill));
}

TEST(GeneratedBubble, AbsentColoursLeaveTheCanvasClear) {
    const QImage image = makeGeneratedBubbleImage({}, {}, {}, BubbleTail::Right, false, 44, 40, 15, 72, 72);
    EXPECT_EQ(at(image, 22, 20).alpha(), 0);
    EXPECT_TRUE(makeGeneratedBubbleImage(fill, {}, back, 0, false, 0, 40, 15, 72, 72).isNull());
}

// Corners as on screen: 2 top-left, 8 top-right, 4 bottom-left, 16 bottom-right.
TEST(RoundedCornerImage, CornerFlagsRoundTheNamedCornersOnly) {
    const QImage source = solid(40, 40, Qt::red);
    struct Case {
        quint64 flags;
        bool topLeft, topRight, bottomLeft, bottomRight; // rounded?
    };
    const Case cases[] = {
        {30, true, true, true, true},     {10, true, true, false, false}, {24, false, true, false, true},
        {2, true, false, false, false},   {8, false, true, false, false}, {4, false, false, true, false},
        {16, false, false, false, true}, {0, false, false, false, false},
    };
    for (const Case& c : cases) {
        const QImage image = makeRoundedCornerImage(source, c.flags, true, true, 40, 40, 12);
        ASSERT_EQ(image.size(), QSize(40, 40));
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(at(image, 0, 0).alpha() == 0, c.topLeft);
        EXPECT_EQ(at(image, 39, 0).alpha() == 0, c.topRight);
        EXPECT_EQ(at(image, 0, 39).alpha() == 0, c.bottomLeft);
        EXPECT_EQ(at(image, 39, 39).alpha() == 0, c.bottomRight);
        EXPECT_TRUE(near(at(image, 20, 20), Qt::red));
    }
}

TEST(RoundedCornerImage, SquareCanvasWithHalfSideRadiusIsACircle) {
    const QImage circle = makeRoundedCornerImage(solid(40, 40, Qt::red), 30, true, true, 40, 40, 20);
    EXPECT_EQ(at(circle, 4, 4).alpha(), 0); // 22 from the centre
    EXPECT_TRUE(near(at(circle, 1, 20), Qt::red));
    EXPECT_TRUE(near(at(circle, 20, 38), Qt::red));
}

TEST(RoundedCornerImage, CropTakesThePartWithTheCanvasProportions) {
    // Landscape, left half red and right half blue: the crop is at the right end.
    QImage landscape = solid(200, 100, Qt::red);
    QPainter(&landscape).fillRect(100, 0, 100, 100, Qt::blue);
    const QImage right = makeRoundedCornerImage(landscape, 0, false, false, 50, 50, 0);
    EXPECT_TRUE(near(at(right, 5, 25), Qt::blue));
    EXPECT_TRUE(near(at(right, 45, 25), Qt::blue));
    // Stretched, the whole picture shows.
    const QImage whole = makeRoundedCornerImage(landscape, 0, true, false, 50, 50, 0);
    EXPECT_TRUE(near(at(whole, 5, 25), Qt::red));
    // A portrait picture wider than a square canvas gives a square cut from its middle.
    QImage portrait = solid(100, 300, Qt::red);
    QPainter(&portrait).fillRect(0, 100, 100, 100, Qt::green);
    const QImage square = makeRoundedCornerImage(portrait, 0, false, false, 50, 50, 0);
    EXPECT_TRUE(near(at(square, 25, 2), Qt::green));
    EXPECT_TRUE(near(at(square, 25, 47), Qt::green));
    // The source's own size: the whole picture.
    const QImage same = makeRoundedCornerImage(landscape, 0, false, false, 200, 100, 0);
    EXPECT_TRUE(near(at(same, 5, 50), Qt::red));

    EXPECT_TRUE(makeRoundedCornerImage(QImage(), 30, true, true, 40, 40, 10).isNull());
    EXPECT_TRUE(makeRoundedCornerImage(QImage(0, 10, QImage::Format_ARGB32), 30, true, true, 40, 40, 10).isNull());
}

TEST(BubbleMaskedImage, PictureFillsTheBubbleWithItsTailAtTheBottom) {
    const QImage photo = solid(120, 80, Qt::green);
    const QImage left = makeBubbleMaskedImage(photo, BubbleTail::Left, true, true, false, Qt::white, 120, 80, 18);
    const QImage right = makeBubbleMaskedImage(photo, BubbleTail::Right, true, true, false, Qt::white, 120, 80, 18);
    ASSERT_EQ(left.size(), QSize(120, 80));
    EXPECT_TRUE(near(at(left, 60, 40), Qt::green));
    // Tail tips at the bottom corners; the top corners stay the fill colour.
    EXPECT_TRUE(near(at(left, 2, 78), Qt::green, 60));
    EXPECT_TRUE(near(at(left, 1, 1), Qt::white));
    EXPECT_TRUE(near(at(left, 118, 78), Qt::white));
    EXPECT_TRUE(near(at(right, 115, 77), Qt::green, 60));
    EXPECT_TRUE(near(at(right, 118, 1), Qt::white));
    EXPECT_TRUE(near(at(right, 1, 78), Qt::white));
    // No tail: the left flag moves the body right by r / 3.
    const QImage noTailLeft = makeBubbleMaskedImage(photo, 0, true, true, true, Qt::white, 120, 80, 18);
    const QImage noTailRight = makeBubbleMaskedImage(photo, 0, true, true, false, Qt::white, 120, 80, 18);
    EXPECT_TRUE(near(at(noTailLeft, 3, 40), Qt::white));
    EXPECT_TRUE(near(at(noTailLeft, 117, 40), Qt::green));
    EXPECT_TRUE(near(at(noTailRight, 3, 40), Qt::green));
    EXPECT_TRUE(near(at(noTailRight, 117, 40), Qt::white));

    EXPECT_TRUE(makeBubbleMaskedImage(QImage(), 4, true, true, false, Qt::white, 120, 80, 18).isNull());
}

TEST(BubbleMaskedImage, PictureStaysUpright) {
    QImage photo = solid(120, 80, Qt::blue);
    QPainter(&photo).fillRect(0, 0, 120, 20, Qt::yellow); // the picture's top
    const QImage masked = makeBubbleMaskedImage(photo, BubbleTail::Right, true, true, false, Qt::white, 120, 80, 18);
    EXPECT_TRUE(near(at(masked, 60, 8), Qt::yellow));
    EXPECT_TRUE(near(at(masked, 60, 60), Qt::blue));
}
