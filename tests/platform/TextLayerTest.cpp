#include "platform/TextLayer.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

AttributedText text(const QString& value, bool underline = false) {
    AttributedText out;
    out.text = value;
    out.font = QFont(QStringLiteral("DejaVu Sans"));
    out.font.setPixelSize(12);
    out.underline = underline;
    return out;
}

} // namespace

// A cell takes its size from the layout it keeps for painting: it must be the size
// measuring answers, whether the text fits one line, wraps, breaks or mixes fonts.
TEST(TextLayerTest, ALaidOutBlockMeasuresAsMeasuringDoes) {
    const QString texts[] = {
        QStringLiteral("ok #1"),
        QStringLiteral("  "),
        QStringLiteral("trailing space "),
        QStringLiteral("On my way, see you in ten minutes #123"),
        QStringLiteral("Could you pick up bread and milk on the way home? The shop closes at eight."),
        QStringLiteral("first\nsecond\r\nthird\rfourth"),
        QStringLiteral("👍 #55"),
        QStringLiteral("Averyveryverylongwordwithoutanyspacesthatmustbebrokenanywhereatall"),
    };
    for (const QString& value : texts) {
        for (const bool underline : {false, true}) {
            for (const double width : {260.0, 60.0}) {
                const AttributedText attributed = text(value, underline);
                const TextBlock block(attributed, width);
                EXPECT_EQ(block.measuredSize(), TextLayer::measure(attributed, width))
                    << value.toStdString() << " at " << width << (underline ? " underlined" : "");
            }
        }
    }
}

// Drawing the same text twice (the second time from the kept layout) paints the same pixels.
TEST(TextLayerTest, DrawingAgainPaintsTheSame) {
    auto paint = [] {
        QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        TextLayer::draw(painter, QRectF(4, 4, 120, 50), text(QStringLiteral("From:\nMaya Lindqvist")));
        return image;
    };
    const QImage first = paint();
    const QImage second = paint();
    EXPECT_EQ(first, second);
    // Something was drawn.
    EXPECT_NE(first, [] {
        QImage blank(200, 60, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::white);
        return blank;
    }());
}
