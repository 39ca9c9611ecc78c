#include "platform/TextLayer.h"
#include "support/DrawnTextRecorder.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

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

namespace {

// The glyphs the shaper gives the text in the font.
QList<quint32> glyphsOf(const QString& value, const QFont& font) {
    QTextLayout layout(value, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> out;
    for (const QGlyphRun& run : layout.glyphRuns()) out += run.glyphIndexes();
    return out;
}

}  // namespace

// Saved and printed text keeps its letters: no "fi" or "ffi" glyph, the advances unchanged,
// and the scripts that must join their letters still do.
TEST(TextLayerTest, LettersAsWrittenDropLigaturesButKeepShaping) {
    const QFont normal = text(QString()).font;
    const QFont plain = TextLayer::lettersAsWritten(normal);
    for (const QString& word : {QStringLiteral("first"), QStringLiteral("affine"), QStringLiteral("flat")}) {
        SCOPED_TRACE(word.toStdString());
        EXPECT_EQ(glyphsOf(word, plain).size(), word.size());
        EXPECT_LT(glyphsOf(word, normal).size(), word.size()) << "the font has the ligature";
    }
    // Arabic: the joined forms of a word, not its letters one by one.
    const QString arabic = QStringLiteral("\u0645\u0631\u062d\u0628\u0627");
    QList<quint32> isolated;
    for (const QChar letter : arabic) isolated += glyphsOf(QString(letter), plain);
    EXPECT_EQ(glyphsOf(arabic, plain), glyphsOf(arabic, normal));
    EXPECT_NE(glyphsOf(arabic, plain), isolated);

    // What is measured is what is painted: a block of ligature words keeps the measured size.
    AttributedText words = text(QStringLiteral("first fifteen office flat affine"));
    EXPECT_EQ(TextBlock(words, 260).measuredSize(), TextLayer::measure(words, 260));
    EXPECT_EQ(TextLayer::measure(words, 260).width(),
              QFontMetricsF(plain).horizontalAdvance(words.text));
}

// A name cut to a one-line box is measured as it is drawn: across widths and sizes the
// drawn text is the cut text whole, on one line, and a cut ends in the ellipsis.
TEST(TextLayerTest, CutTextIsDrawnWholeOnOneLine) {
    const QString names[] = {
        QStringLiteral("Effie Heffernan & Partners Affiliate"),
        QStringLiteral("Officer Griffin Flanagan-Stafford"),
        QStringLiteral("Raffaella Steffi Wolff"),
        QStringLiteral("Caf\u00e9 Fjellstuffi \u00d8deg\u00e5rd"),
        QStringLiteral("Jonas Berg"),
        QStringLiteral("first line\nsecond line"),
        QStringLiteral("Ada \U0001F389 Lovelace"),
    };
    int cuts = 0;
    int whole = 0;
    DrawnTextRecorder device;
    for (const QString& name : names) {
        for (int size = 9; size <= 16; size += 1) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(size);
            const double height = TextLayer::lineHeight(font);
            for (double width = 30; width <= 320; width += 5) {
                SCOPED_TRACE(
                    QStringLiteral("%1 at %2 px, %3 wide").arg(name).arg(size).arg(width).toStdString());
                const QString cut = TextLayer::elided(name, font, width);
                device.clear();
                {
                    QPainter painter(&device);
                    AttributedText text;
                    text.text = name;
                    text.font = font;
                    TextLayer::drawElided(painter, QRectF(10, 20, width, height), text);
                }
                if (cut.isEmpty()) {
                    EXPECT_TRUE(device.items().isEmpty());
                    continue;
                }
                ASSERT_EQ(device.lines().join(QStringLiteral(" / ")).toStdString(), cut.toStdString());
                const QString asOneLine = QString(name).replace(QLatin1Char('\n'), QLatin1Char(' '));
                if (cut == asOneLine) {
                    ++whole;
                } else {
                    ++cuts;
                    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
                    EXPECT_TRUE(asOneLine.startsWith(cut.chopped(1)));
                }
            }
        }
    }
    // Both kinds were tried.
    EXPECT_GT(cuts, 100);
    EXPECT_GT(whole, 100);
}
