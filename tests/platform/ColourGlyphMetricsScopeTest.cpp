#include "platform/ColourGlyphMetricsScope.h"
#include "platform/TextLayer.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

namespace {

// A size no other test uses, so its emoji engine starts out empty.
QFont testFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(17);
    return font;
}

QImage blankPage() {
    QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The text laid out and painted by Qt alone, outside any scope: the slow way.
struct Reference {
    QSizeF size;
    QImage page;
};

Reference laidOutByQt(const QString& text, double width) {
    QTextLayout layout(text, testFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    double widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    Reference out{{widest, height}, blankPage()};
    QPainter painter(&out.page);
    painter.setPen(Qt::black);
    for (int n = 0; n < layout.lineCount(); ++n)
        layout.lineAt(n).draw(&painter, QPointF(4, 4));
    return out;
}

}  // namespace

// Emoji laid out while their engine keeps metrics measure and paint exactly as Qt alone
// lays them out, and painting afterwards still draws them in colour.
TEST(ColourGlyphMetricsScopeTest, KeptEmojiMetricsMeasureAndPaintAsQtAlone) {
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        GTEST_SKIP() << "no colour emoji font";
    const double width = 150;
    // The first emoji in the font loads its fallback engine; later ones find it.
    { const TextBlock warmUp(AttributedText{QStringLiteral("🙂"), testFont(), {}}, width); }
    {
        const ColourGlyphMetricsScope scope(testFont(), QStringLiteral("👍"));
        EXPECT_GT(scope.switchedEngines(), 0);
    }
    // Plain text never looks for colour engines.
    EXPECT_EQ(ColourGlyphMetricsScope(testFont(), QStringLiteral("plain text")).switchedEngines(), 0);

    const QString texts[] = {
        QStringLiteral("👍"),
        QStringLiteral("👍 #11"),
        QStringLiteral("See you there 🙂"),
        QStringLiteral("❤️❤️ 👍 🙂 three in a row"),
        QStringLiteral("A longer message 🙂 that wraps over 👍 several lines with 😀 emoji in it"),
    };
    for (int round = 0; round < 2; ++round) {  // the second round reads the kept metrics only
        for (const QString& value : texts) {
            AttributedText attributed;
            attributed.text = value;
            attributed.font = testFont();
            const TextBlock block(attributed, width);
            const QSizeF measured = TextLayer::measure(attributed, 1000);
            const Reference reference = laidOutByQt(value, width);

            EXPECT_EQ(block.size(), reference.size) << value.toStdString();
            EXPECT_EQ(measured.width(), QFontMetricsF(testFont()).horizontalAdvance(value)) << value.toStdString();
            QImage page = blankPage();
            {
                QPainter painter(&page);
                block.draw(painter, QRectF(4, 4, width, 150));
            }
            EXPECT_EQ(page, reference.page) << value.toStdString();
        }
    }
    // The emoji are painted in colour, not in the pen's black.
    const QImage page = laidOutByQt(QStringLiteral("👍"), width).page;
    bool coloured = false;
    for (int y = 0; y < page.height() && !coloured; ++y)
        for (int x = 0; x < page.width() && !coloured; ++x) {
            const QColor c = page.pixelColor(x, y);
            coloured = c.red() != c.green() || c.green() != c.blue();
        }
    EXPECT_TRUE(coloured);
}
