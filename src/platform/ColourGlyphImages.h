#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>

class QFont;
class QGlyphRun;
class QPainter;
class QRawFont;
class QString;
class QTextLine;

// Emoji on paper. The colour emoji font is a bitmap font: it has no outlines, and a PDF (a
// saved file, or a printout, which Qt's printers send as PDF) holds glyphs only as outlines,
// so its glyphs come out blank. On such devices each colour glyph is drawn as a picture
// rendered at the device's resolution in its place, and every other glyph stays text, found
// and copied as before. Each picture is made once per glyph, size and resolution and drawn
// whole, so a PDF embeds an emoji once however often it is used.
//
// Any thread: the kept pictures are shared under a lock.
class ColourGlyphImages {
public:
    // Whether the painter draws onto a device that keeps glyphs only as outlines (a PDF
    // writer, a printer, a recorded picture); the window and images draw colour glyphs
    // themselves.
    static bool needed(const QPainter& painter);

    // Whether the text may need a colour font: emoji and other colour glyphs lie at U+2000
    // and above (or in surrogate pairs). Text without them is drawn by Qt as is.
    static bool mayNeedColourGlyphs(const QString& text);

    // Draws the laid-out line at position, as QTextLine::draw does, its colour glyphs as
    // pictures at the painter's resolution; font is the layout's, for the underline. A line
    // without colour glyphs is drawn by Qt as is.
    static void drawLine(QPainter& painter, const QTextLine& line, QPointF position, const QFont& font);

    // Whether the run's glyphs come from a colour font.
    static bool isColourRun(const QGlyphRun& run);

    // One glyph of a colour font rendered at `scale` device pixels per layout unit, and the
    // box it fills, in layout units from the glyph's origin. Null for a glyph that draws
    // nothing.
    struct Picture {
        QImage image;
        QRectF box;
    };
    static Picture picture(const QRawFont& font, quint32 glyph, double scale);
};
