#pragma once

#include <QFont>
#include <QString>

#include <vector>

class QFontEngine;

// Qt 6.4 keeps no glyph metrics for colour bitmap fonts (the emoji font): each time a
// text with an emoji is shaped, the font's PNG glyph is decoded again only to read its
// advance, some 680,000 instructions an emoji. While a scope lives, the colour bitmap
// engines behind the font keep the metrics they load, so each emoji is decoded once per
// engine; the metrics are the same numbers either way. On leaving, the engines go back to
// their uncached state, which their painting relies on (colour glyphs are drawn through
// the paint engine's own glyph cache only when the font engine caches nothing), so wrap
// only measuring and laying out, never painting.
//
// Any thread: font engines belong to the thread that uses them.
class ColourGlyphMetricsScope {
public:
    ColourGlyphMetricsScope(const QFont& font, const QString& text);
    ~ColourGlyphMetricsScope();

    ColourGlyphMetricsScope(const ColourGlyphMetricsScope&) = delete;
    ColourGlyphMetricsScope& operator=(const ColourGlyphMetricsScope&) = delete;

    // The colour bitmap engines the scope switched (tests).
    int switchedEngines() const { return static_cast<int>(engines_.size()); }

private:
    std::vector<QFontEngine*> engines_;
};
