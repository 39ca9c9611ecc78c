#include "platform/TextLayer.h"

#include "platform/ColourGlyphImages.h"
#include "platform/ColourGlyphMetricsScope.h"

#include <QFontMetricsF>
#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <mutex>

namespace {

// QTextLayout breaks lines only at U+2028; the texts of messages carry "\n" and "\r".
QString withLineSeparators(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    out.replace(QLatin1Char('\r'), QChar::LineSeparator);
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return out;
}

QTextOption optionFor(const AttributedText& text) {
    QTextOption option(text.alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays the text out line by line at the width; answers the bounding size.
QSizeF layOut(QTextLayout& layout, double width) {
    double height = 0;
    double widest = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, height};
}

std::shared_ptr<QTextLayout> makeLayout(const AttributedText& text, double width, QSizeF* size) {
    QFont font = TextLayer::lettersAsWritten(text.font);
    font.setUnderline(text.underline);
    auto layout = std::make_shared<QTextLayout>(withLineSeparators(text.text), font);
    layout->setTextOption(optionFor(text));
    layout->setCacheEnabled(true);
    const ColourGlyphMetricsScope emoji(font, text.text);
    const QSizeF measured = layOut(*layout, width);
    if (size)
        *size = measured;
    return layout;
}

void paintLayout(QPainter& painter, const QTextLayout& layout, const QRectF& rect, const QColor& color) {
    painter.save();
    painter.setPen(color.isValid() ? color : QColor(Qt::black));
    // A PDF or a printer cannot show the emoji font's glyphs: they go on as pictures there.
    const bool colourAsPictures =
        ColourGlyphImages::needed(painter) && ColourGlyphImages::mayNeedColourGlyphs(layout.text());
    for (int n = 0; n < layout.lineCount(); ++n) {
        const QTextLine line = layout.lineAt(n);
        // A line that starts below the box is not shown, as a clipped text box would not.
        if (n > 0 && line.y() >= rect.height())
            break;
        if (colourAsPictures)
            ColourGlyphImages::drawLine(painter, line, rect.topLeft(), layout.font());
        else
            line.draw(&painter, rect.topLeft());
    }
    painter.restore();
}

// What a measured size or a laid-out text depends on. The underline is part of the font.
struct TextKey {
    QString text;
    QFont font;
    double width = 0;
    int alignment = 0;

    bool operator==(const TextKey& other) const {
        return width == other.width && alignment == other.alignment && text == other.text && font == other.font;
    }
};

size_t qHash(const TextKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.width, key.alignment);
}

TextKey keyFor(const AttributedText& text, double width, bool withAlignment) {
    QFont font = TextLayer::lettersAsWritten(text.font);
    font.setUnderline(text.underline);
    return {text.text, font, width, withAlignment ? int(text.alignment) : 0};
}

// A bounded answer cache shared by the painting threads: cleared when full.
template <typename Value, qsizetype Limit>
class TextCache {
public:
    bool find(const TextKey& key, Value* value) {
        std::lock_guard lock(mutex_);
        const auto it = values_.constFind(key);
        if (it == values_.constEnd()) return false;
        *value = *it;
        return true;
    }
    void insert(const TextKey& key, const Value& value) {
        std::lock_guard lock(mutex_);
        if (values_.size() > Limit) values_.clear();
        values_.insert(key, value);
    }

private:
    std::mutex mutex_;
    QHash<TextKey, Value> values_;
};

// Measuring the same text in the same font at the same width is common (sender columns,
// repeated short messages); the answer is kept.
using MeasureCache = TextCache<QSizeF, 20000>;

MeasureCache& measureCache() {
    static MeasureCache cache;
    return cache;
}

// Texts drawn again and again (the sender column of every row, the rows on screen at each
// repaint) keep their layout, least recently used dropped first. Main thread only: a
// layout is not safe to draw from two threads at once, so other threads lay out afresh.
class LayoutCache {
public:
    std::shared_ptr<QTextLayout> find(const TextKey& key) {
        const auto* found = layouts_.object(key);
        return found ? *found : nullptr;
    }
    void insert(const TextKey& key, std::shared_ptr<QTextLayout> layout) {
        layouts_.insert(key, new std::shared_ptr<QTextLayout>(std::move(layout)));
    }

private:
    QCache<TextKey, std::shared_ptr<QTextLayout>> layouts_{2048};
};

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

LayoutCache& layoutCache() {
    static LayoutCache cache;
    return cache;
}

// The rule of TextLayer::measure on a finished layout: one line that fits, with no line
// break in the text, is as wide as its advance and one font line high; otherwise the
// layout's bounding size.
bool hasLineBreak(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

}  // namespace

namespace TextLayer {

QSizeF measure(const AttributedText& text, double maxWidth) {
    if (text.text.isEmpty())
        return {0, 0};
    const TextKey key = keyFor(text, maxWidth, false);
    QSizeF size;
    if (measureCache().find(key, &size))
        return size;
    // One line that fits needs no line breaking: its advance is the layout's width.
    const QFontMetricsF metrics(key.font);
    double advance;
    {
        const ColourGlyphMetricsScope emoji(key.font, text.text);
        advance = metrics.horizontalAdvance(text.text);
    }
    if (advance <= maxWidth && !hasLineBreak(text.text)) {
        size = QSizeF(advance, lineHeight(key.font));
        measureCache().insert(key, size);
        return size;
    }
    makeLayout(text, maxWidth, &size);
    measureCache().insert(key, size);
    return size;
}

QSizeF measure(const QString& text, const QFont& font, double maxWidth) {
    AttributedText attributed;
    attributed.text = text;
    attributed.font = font;
    return measure(attributed, maxWidth);
}

double lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading());
}

QFont lettersAsWritten(const QFont& font) {
    // Qt 6.4 has no switch for single font features; a letter spacing of exactly 100 % adds
    // nothing to any advance, and Qt's shaper then asks for no ligatures ("liga", "clig",
    // "dlig", "hlig") except in the scripts that cannot do without them. The joining forms
    // and required ligatures of Arabic and the kerning are other features and stay.
    if (font.letterSpacingType() == QFont::PercentageSpacing && font.letterSpacing() == 100)
        return font;
    QFont out = font;
    out.setLetterSpacing(QFont::PercentageSpacing, 100);
    return out;
}

void draw(QPainter& painter, const QRectF& rect, const AttributedText& text) {
    if (text.text.isEmpty() || rect.width() <= 0)
        return;
    if (!onMainThread()) {
        const auto layout = makeLayout(text, rect.width(), nullptr);
        paintLayout(painter, *layout, rect, text.color);
        return;
    }
    const TextKey key = keyFor(text, rect.width(), true);
    std::shared_ptr<QTextLayout> layout = layoutCache().find(key);
    if (!layout) {
        layout = makeLayout(text, rect.width(), nullptr);
        layoutCache().insert(key, layout);
    }
    paintLayout(painter, *layout, rect, text.color);
}

}  // namespace TextLayer

// ---- cutting text to one line ----

namespace {

QString withSpacesForLineBreaks(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == 0x2028 || u == 0x2029) c = QLatin1Char(' ');
    }
    return out;
}

// Whether draw() sets the text on one line within the width: laid out exactly as it draws.
bool setOnOneLine(const AttributedText& text, double width) {
    QSizeF size;
    const auto layout = makeLayout(text, width, &size);
    return layout->lineCount() <= 1 && size.width() <= width;
}

// Names in lists and cards are cut at every repaint; the cut is kept.
using ElideCache = TextCache<QString, 4000>;

ElideCache& elideCache() {
    static ElideCache cache;
    return cache;
}

}  // namespace

namespace TextLayer {

QString elided(const AttributedText& text, double maxWidth) {
    if (text.text.isEmpty() || maxWidth <= 0) return {};
    AttributedText line = text;
    line.text = withSpacesForLineBreaks(text.text);
    const TextKey key = keyFor(line, maxWidth, false);
    QString cut;
    if (elideCache().find(key, &cut)) return cut;
    if (setOnOneLine(line, maxWidth)) {
        elideCache().insert(key, line.text);
        return line.text;
    }
    // The font's own cut, in the font as drawn, proposes; the layout decides. Where the two
    // round differently the cut is taken a little shorter until the layout keeps it whole.
    const QFontMetricsF metrics(key.font);
    AttributedText candidate = line;
    double width = maxWidth;
    for (int attempt = 0; attempt < 64 && width > 0; ++attempt, width -= 1) {
        {
            const ColourGlyphMetricsScope emoji(key.font, line.text);
            candidate.text = metrics.elidedText(line.text, Qt::ElideRight, width);
        }
        if (candidate.text.isEmpty() || setOnOneLine(candidate, maxWidth)) break;
        candidate.text.clear();
    }
    elideCache().insert(key, candidate.text);
    return candidate.text;
}

QString elided(const QString& text, const QFont& font, double maxWidth) {
    AttributedText attributed;
    attributed.text = text;
    attributed.font = font;
    return elided(attributed, maxWidth);
}

void drawElided(QPainter& painter, const QRectF& rect, const AttributedText& text) {
    AttributedText cut = text;
    cut.text = elided(text, rect.width());
    draw(painter, rect, cut);
}

}  // namespace TextLayer

TextBlock::TextBlock(const AttributedText& text, double maxWidth) : text_(text), width_(maxWidth) {
    if (text.text.isEmpty())
        return;
    layout_ = makeLayout(text, maxWidth, &size_);
    measuredSize_ = size_;
    if (layout_->lineCount() == 1 && size_.width() <= maxWidth && !hasLineBreak(text.text)) {
        QFont font = text.font;
        font.setUnderline(text.underline);
        measuredSize_.setHeight(TextLayer::lineHeight(font));
    }
}

void TextBlock::draw(QPainter& painter, const QRectF& rect, const QColor& color) const {
    if (!layout_)
        return;
    // Aligned text laid out for a narrower width is moved within the wider box.
    QRectF box = rect;
    if (rect.width() > width_ && !(text_.alignment & Qt::AlignLeft)) {
        const double spare = rect.width() - width_;
        box.translate((text_.alignment & Qt::AlignHCenter) ? spare / 2 : spare, 0);
    }
    const QColor ink = color.isValid() ? color : text_.color;
    if (!onMainThread()) {
        // A PDF or print job paints the window's rows from its worker while the window may
        // paint the same block: a layout is not safe to draw from two threads at once, so the
        // worker lays the text out afresh (the same width and font give the same lines).
        paintLayout(painter, *makeLayout(text_, width_, nullptr), box, ink);
        return;
    }
    paintLayout(painter, *layout_, box, ink);
}
