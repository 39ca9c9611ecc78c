/*
 * Looks up bubble colours by style and key in the held sets, and builds two stock style tables. In
 * each table "s2" is made by copying the "s1" set and overriding or adding a few keys.
 */
#include "conversation/BubbleColorSets.h"

namespace {

// Builds an opaque colour from 0 to 255 channels as fractions, so 255 becomes 1.0.
QColor rgb(int red, int green, int blue) {
    return QColor::fromRgbF(red / 255.0, green / 255.0, blue / 255.0, 1.0);
}

} // namespace

QColor BubbleColorSets::getBubbleColorFrom(const QString& style, const QString& bubbleStyleType) const {
    // A missing style gives an invalid QColor. A missing key inside a present style also gives
    // one, the default value of QHash::value.
    const auto set = currentBubbleStyle_.constFind(style);
    if (set == currentBubbleStyle_.constEnd())
        return {};
    return set->value(bubbleStyleType);
}

BubbleColorSets::Styles BubbleColorSets::googleStyles() {
    ColorSet plain{
        {QStringLiteral("bc.i.n"), rgb(242, 243, 245)}, {QStringLiteral("tc.i.n"), rgb(32, 33, 37)},
        {QStringLiteral("bc.i.p"), rgb(23, 79, 166)},   {QStringLiteral("tc.i.p"), rgb(254, 255, 255)},
        {QStringLiteral("bc.o.n"), rgb(210, 228, 252)}, {QStringLiteral("tc.o.n"), rgb(23, 79, 166)},
        {QStringLiteral("bc.o.p"), rgb(23, 79, 166)},   {QStringLiteral("tc.o.p"), rgb(254, 255, 255)},
    };
    // Both normal-state bubbles turn white, and the two border keys are added; the plain set has
    // no border keys.
    ColorSet outlined = plain;
    outlined.insert(QStringLiteral("bc.i.n"), rgb(255, 255, 255));
    outlined.insert(QStringLiteral("bc.o.n"), rgb(255, 255, 255));
    outlined.insert(QStringLiteral("border.n"), rgb(219, 220, 224));
    outlined.insert(QStringLiteral("border.p"), rgb(23, 79, 166));
    return {{QStringLiteral("s1"), plain}, {QStringLiteral("s2"), outlined}};
}

BubbleColorSets::Styles BubbleColorSets::samsungStyles() {
    ColorSet first{
        {QStringLiteral("bc.i.n"), rgb(242, 242, 242)}, {QStringLiteral("tc.i.n"), rgb(37, 37, 37)},
        {QStringLiteral("bc.i.p"), rgb(216, 216, 216)}, {QStringLiteral("tc.i.p"), rgb(37, 37, 37)},
        {QStringLiteral("bc.o.n"), rgb(0, 162, 135)},   {QStringLiteral("tc.o.n"), rgb(250, 250, 250)},
        {QStringLiteral("bc.o.p"), rgb(2, 142, 119)},   {QStringLiteral("tc.o.p"), rgb(250, 250, 250)},
    };
    // Only the outgoing bubble colours change; the incoming and text colours stay as in the first
    // set.
    ColorSet second = first;
    second.insert(QStringLiteral("bc.o.n"), rgb(59, 124, 242));
    second.insert(QStringLiteral("bc.o.p"), rgb(48, 108, 218));
    return {{QStringLiteral("s1"), first}, {QStringLiteral("s2"), second}};
}
