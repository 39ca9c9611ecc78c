/*
 * Checks BubbleColorSets lookups by style name and colour key. Before any style list is set, every
 * lookup gives an invalid colour. After setCurrentBubbleStyle, the chosen list answers, and a
 * missing style or a key absent from a style also gives an invalid colour. The test ends by
 * walking both built-in lists to check that each colour is opaque RGB.
 */
#include "conversation/BubbleColorSets.h"

#include <gtest/gtest.h>

namespace {

// Expected colours are written as 0 to 255 components and passed to fromRgbF as fractions, so 242
// becomes 242 / 255, about 0.949.
QColor rgb255(int r, int g, int b) {
    return QColor::fromRgbF(r / 255.0, g / 255.0, b / 255.0);
}

} // namespace

TEST(BubbleColorSets, LookupsByStyleAndKey) {
    BubbleColorSets sets;
    EXPECT_FALSE(sets.getBubbleColorFrom(QStringLiteral("s1"), QStringLiteral("bc.i.n")).isValid());

    sets.setCurrentBubbleStyle(BubbleColorSets::googleStyles());
    EXPECT_EQ(sets.getBubbleColorFrom(QStringLiteral("s1"), QStringLiteral("bc.i.n")), rgb255(242, 243, 245));
    EXPECT_EQ(sets.getBubbleColorFrom(QStringLiteral("s2"), QStringLiteral("tc.o.n")), rgb255(23, 79, 166));
    EXPECT_EQ(sets.getBubbleColorFrom(QStringLiteral("s2"), QStringLiteral("border.p")), rgb255(23, 79, 166));
    EXPECT_EQ(sets.getBubbleColorFrom(QStringLiteral("s2"), QStringLiteral("border.n")), rgb255(219, 220, 224));
    EXPECT_EQ(sets.getBubbleColorFrom(QStringLiteral("s2"), QStringLiteral("bc.o.n")), rgb255(255, 255, 255));
    // Style s1 of this list has no border.n key, though s2 does, so a key missing from one style
    // is not taken from another.
    EXPECT_FALSE(sets.getBubbleColorFrom(QStringLiteral("s1"), QStringLiteral("border.n")).isValid());
    EXPECT_FALSE(sets.getBubbleColorFrom(QStringLiteral("s3"), QStringLiteral("bc.i.n")).isValid());

    sets.setCurrentBubbleStyle(BubbleColorSets::samsungStyles());
    EXPECT_FALSE(sets.getBubbleColorFrom(QStringLiteral("s1"), QStringLiteral("border.n")).isValid());
    EXPECT_FALSE(sets.getBubbleColorFrom(QStringLiteral("s2"), QStringLiteral("border.n")).isValid());
    EXPECT_EQ(sets.getBubbleColorFrom(QStringLiteral("s1"), QStringLiteral("bc.o.n")), rgb255(0, 162, 135));
    EXPECT_EQ(sets.getBubbleColorFrom(QStringLiteral("s2"), QStringLiteral("bc.o.n")), rgb255(59, 124, 242));
    EXPECT_EQ(sets.getBubbleColorFrom(QStringLiteral("s2"), QStringLiteral("bc.o.p")), rgb255(48, 108, 218));
    EXPECT_EQ(sets.getBubbleColorFrom(QStringLiteral("s2"), QStringLiteral("tc.i.p")), rgb255(37, 37, 37));
    // Every colour is opaque RGB.
    for (const auto& styles : {BubbleColorSets::googleStyles(), BubbleColorSets::samsungStyles()})
        for (const auto& set : styles)
            for (const QColor& color : set) {
                EXPECT_EQ(color.spec(), QColor::Rgb);
                EXPECT_EQ(color.alphaF(), 1.0);
            }
}
