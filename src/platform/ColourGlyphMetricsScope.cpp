#include "platform/ColourGlyphMetricsScope.h"

#include <QtGui/private/qfont_p.h>
#include <QtGui/private/qfontengine_ft_p.h>
#include <QtGui/private/qfontengine_p.h>

#include <algorithm>

namespace {

// The engine's switch of its glyph cache, reached as a member of the engine class.
struct GlyphCacheSwitch : QFontEngineFT {
    static bool QFontEngineFT::*member() { return &GlyphCacheSwitch::cacheEnabled; }
};

// Emoji and other colour glyphs lie at U+2000 and above (or in surrogate pairs); plain
// text never reaches a fallback colour font.
bool mayNeedColourGlyphs(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x2000; });
}

bool isColourBitmapEngine(QFontEngine* engine) {
    return engine && engine->type() == QFontEngine::Freetype &&
           static_cast<QFontEngineFT*>(engine)->isScalableBitmap();
}

}  // namespace

ColourGlyphMetricsScope::ColourGlyphMetricsScope(const QFont& font, const QString& text) {
    if (!mayNeedColourGlyphs(text))
        return;
    QFontPrivate* d = QFontPrivate::get(font);
    // Makes the font's engine table; the fallback engines load on first use, so the first
    // text with an emoji in a font is measured the slow way.
    if (!d->engineForScript(QChar::Script_Common) || !d->engineData)
        return;
    for (QFontEngine* engine : d->engineData->engines) {
        if (!engine || engine->type() != QFontEngine::Multi)
            continue;
        const auto* multi = static_cast<QFontEngineMulti*>(engine);
        // A multi engine holds its primary engine and one slot per fallback family.
        for (int at = 0; at <= multi->fallbackFamilyCount(); ++at) {
            QFontEngine* candidate = multi->engine(at);
            if (!isColourBitmapEngine(candidate))
                continue;
            auto* ft = static_cast<QFontEngineFT*>(candidate);
            bool& cacheEnabled = ft->*GlyphCacheSwitch::member();
            if (cacheEnabled || std::find(engines_.begin(), engines_.end(), candidate) != engines_.end())
                continue;
            cacheEnabled = true;
            engines_.push_back(candidate);
        }
    }
}

ColourGlyphMetricsScope::~ColourGlyphMetricsScope() {
    for (QFontEngine* engine : engines_)
        static_cast<QFontEngineFT*>(engine)->*GlyphCacheSwitch::member() = false;
}
