#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;
class QTextLayout;

// A piece of text with its look: what the cells measure and paint. Sizes are pixels, one
// pixel standing for one point of the layout.
struct AttributedText {
    QString text;
    QFont font;
    QColor color;  // invalid: black
    Qt::Alignment alignment = Qt::AlignLeft;
    bool underline = false;

    bool isEmpty() const { return text.isEmpty(); }
};

// The one way text is measured and painted, over QTextLayout, so the window, paper, PDF
// and tests agree on every size. Every text is set with its letters as written (no
// ligature glyphs, see lettersAsWritten), so what a saved PDF or a printout holds is found
// and copied as it was sent, and the sizes measured for the window hold on paper. Text is laid out as a block of a given width with
// unlimited height: lines break at word boundaries (anywhere inside a word longer than
// the width), "\n", "\r" and "\r\n" end lines, and every line is as high as the font's
// ascent + descent + leading.
//
// Any thread: the measuring cache takes a lock of its own.
namespace TextLayer {

// The bounding size of the text laid out within maxWidth: the widest line's natural width
// and the sum of the line heights. (0, 0) for empty text.
QSizeF measure(const AttributedText& text, double maxWidth);
QSizeF measure(const QString& text, const QFont& font, double maxWidth);

// The height of one line of the font.
double lineHeight(const QFont& font);

// The font with ligature glyphs ("fi", "fl", "ff") turned off, every letter its own glyph:
// saved and printed pages must give back their text as written when searched or copied.
// Kerning stays, and so does the shaping that scripts such as Arabic, Hebrew and the Indic
// ones need (their joining forms and required ligatures). For text drawn outside this
// layer (page headers).
QFont lettersAsWritten(const QFont& font);

// Lays the text out within rect's width and paints the lines from rect's top, each aligned
// within the width; lines starting below the rect's bottom are not painted. On the main
// thread the layout is kept for the next draw of the same text, font and width.
void draw(QPainter& painter, const QRectF& rect, const AttributedText& text);

// The text cut at its end with an ellipsis so that draw() sets it on one line within
// maxWidth: measured in the font and letter spacing it is drawn with and by the same line
// breaking, so nothing of the cut text drops to a second line. The text itself when it fits.
// Line breaks in the text count as spaces. Empty when not even the ellipsis fits.
QString elided(const AttributedText& text, double maxWidth);
QString elided(const QString& text, const QFont& font, double maxWidth);

// Draws the text on one line in rect, cut by elided() to rect's width.
void drawElided(QPainter& painter, const QRectF& rect, const AttributedText& text);

}  // namespace TextLayer

// A text laid out once and painted many times: what a cell measures keeps its layout for
// painting. Copies share the layout.
class TextBlock {
public:
    TextBlock() = default;
    TextBlock(const AttributedText& text, double maxWidth);

    const AttributedText& text() const { return text_; }
    QSizeF size() const { return size_; }
    // The size TextLayer::measure answers for the same text and width, taken from this
    // layout, so a text measured this way is shaped only once.
    QSizeF measuredSize() const { return measuredSize_; }
    bool isNull() const { return !layout_; }

    // Paints the lines from rect's top, aligned within rect's width (the width laid out
    // for when rect is wider), in the text's colour or the given one. Off the main thread
    // the text is laid out again for the draw.
    void draw(QPainter& painter, const QRectF& rect, const QColor& color = {}) const;

private:
    AttributedText text_;
    double width_ = 0;
    QSizeF size_;
    QSizeF measuredSize_;
    std::shared_ptr<QTextLayout> layout_;
};
