/*
 * Draws text lines for devices that keep glyphs only as outlines, replacing each colour-font glyph
 * with a bitmap picture while every other run stays a glyph run. drawLine walks the line's runs
 * and measures their horizontal extent. It draws plain runs without their decorations and asks
 * picture() for each colour glyph. picture() renders a glyph once into a premultiplied ARGB image
 * at the device pixel size and keeps it in one process-wide cache under a mutex. The underline,
 * overline and strike-out are then drawn once across the measured extent with the layout font's
 * metrics.
 */
#include "platform/ColourGlyphImages.h"

#include <QtGui/private/qfontengine_ft_p.h>
#include <QtGui/private/qfontengine_p.h>
#include <QtGui/private/qrawfont_p.h>
#include <QCache>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// A glyph picture never needs more than this many pixels across its em: beyond it a page
// printed at a high resolution only grows the file.
constexpr double kLargestPixelSize = 256;

// The cache key: devicePixelSize is the rounded and capped rendering size, so scales that round to
// the same quarter pixel share one picture.
struct PictureKey {
    QString family;
    QString style;
    double pixelSize = 0;
    quint32 glyph = 0;
    double devicePixelSize = 0;

    bool operator==(const PictureKey&) const = default;
};

// Hashes every field that operator== compares, so equal keys always hash equally.
size_t qHash(const PictureKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.family, key.style, key.pixelSize, key.glyph, key.devicePixelSize);
}

// The pictures made so far, shared by every page of every file, so a PDF embeds each once:
// Qt's PDF writer keeps one copy of an image it is given again. Bounded by their bytes.
class PictureCache {
public:
    // The picture is copied out while the lock is held, because QCache deletes objects it evicts
    // and another thread's insert could evict this one.
    bool find(const PictureKey& key, ColourGlyphImages::Picture* out) {
        std::lock_guard lock(mutex_);
        const ColourGlyphImages::Picture* found = pictures_.object(key);
        if (!found) return false;
        *out = *found;
        return true;
    }
    void insert(const PictureKey& key, const ColourGlyphImages::Picture& picture) {
        std::lock_guard lock(mutex_);
        // The cost is counted in kilobytes and is at least 1, so even a tiny image counts against
        // the bound. QCache takes ownership of the new copy and evicts the least recently used
        // entries once the total would pass the bound.
        const qsizetype kilobytes = std::max<qsizetype>(1, picture.image.sizeInBytes() / 1024);
        pictures_.insert(key, new ColourGlyphImages::Picture(picture), kilobytes);
    }

private:
    std::mutex mutex_;
    QCache<PictureKey, ColourGlyphImages::Picture> pictures_{64 * 1024};  // 64 MB
};

// A function-local static, made on first use; C++ guarantees its initialisation runs once even
// when several threads call this at the same time.
PictureCache& pictureCache() {
    static PictureCache cache;
    return cache;
}

// Device pixels per layout unit: the larger stretch of the painter's whole transform.
double deviceScale(const QPainter& painter) {
    const QTransform t = painter.combinedTransform();
    // Each hypot gives the length of one scaled axis, so rotation does not hide the stretch: a 2x
    // scale rotated 90 degrees has m11 = 0 and m12 = 2, and hypot still gives 2.
    const double sx = std::hypot(t.m11(), t.m12());
    const double sy = std::hypot(t.m21(), t.m22());
    // The floor of 1 keeps pictures at least at layout resolution on a scaled-down painter.
    return std::max({1.0, sx, sy});
}

}  // namespace

bool ColourGlyphImages::needed(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine) return false;
    switch (engine->type()) {
        // Printing also reaches this case, since Qt's printers paint through the PDF engine.
        case QPaintEngine::Pdf:
        case QPaintEngine::Picture:
        case QPaintEngine::SVG:
            return true;
        default:
            return false;
    }
}

bool ColourGlyphImages::mayNeedColourGlyphs(const QString& text) {
    // Compares UTF-16 code units, so both halves of a surrogate pair (0xD800 and above) also
    // count.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x2000; });
}

bool ColourGlyphImages::isColourRun(const QGlyphRun& run) {
    const QRawFont font = run.rawFont();
    if (!font.isValid()) return false;
    QFontEngine* engine = QRawFontPrivate::get(font)->fontEngine;
    if (!engine) return false;
    // A colour glyph is one the engine renders as ARGB, or one from a FreeType scalable bitmap
    // font such as a colour emoji font.
    if (engine->glyphFormat == QFontEngine::Format_ARGB) return true;
    return engine->type() == QFontEngine::Freetype && static_cast<QFontEngineFT*>(engine)->isScalableBitmap();
}

ColourGlyphImages::Picture ColourGlyphImages::picture(const QRawFont& font, quint32 glyph, double scale) {
    Picture out;
    // The negated comparisons also reject NaN; every early return gives a Picture with a null
    // image.
    if (!font.isValid() || !(font.pixelSize() > 0) || !(scale > 0)) return out;
    // Example: pixel size 12 at scale 8.33 gives 99.96, times 4 is 399.84, rounded to 400, divided
    // by 4 is 100; pixel size 40 at scale 10 gives 400, capped to 256.
    const double devicePixelSize = std::min(kLargestPixelSize, std::round(font.pixelSize() * scale * 4) / 4);
    const PictureKey key{font.familyName(), font.styleName(), font.pixelSize(), glyph, devicePixelSize};
    if (pictureCache().find(key, &out)) return out;

    QRawFont large = font;
    large.setPixelSize(devicePixelSize);
    // The glyph's picture and the box of its advance between ascent and descent, so a glyph
    // whose bounds the font reports short is not cut.
    const QList<QPointF> advances = large.advancesForGlyphIndexes(QList<quint32>{glyph});
    const double advance = advances.isEmpty() ? 0 : advances.first().x();
    QRectF box = large.boundingRect(glyph);
    box |= QRectF(0, -large.ascent(), advance, large.ascent() + large.descent());
    const QRect pixels = box.toAlignedRect();
    // A glyph with no bounds and no advance draws nothing; nothing is cached for it, so it is
    // measured again on each call.
    if (pixels.isEmpty()) return out;

    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        QGlyphRun one;
        one.setRawFont(large);
        one.setGlyphIndexes({glyph});
        one.setPositions({QPointF(0, 0)});
        // Offsetting by the negated top left puts the box's corner at the image origin, so the
        // glyph lands inside the image.
        painter.drawGlyphRun(-QPointF(pixels.topLeft()), one);
    }
    // Maps device pixels back to layout units: pixel size 12 rendered at 100 gives 0.12, so an
    // image 110 pixels wide fills 13.2 layout units.
    const double toLayout = font.pixelSize() / devicePixelSize;
    out.image = image;
    out.box = QRectF(QPointF(pixels.topLeft()) * toLayout, QSizeF(pixels.size()) * toLayout);
    pictureCache().insert(key, out);
    return out;
}

void ColourGlyphImages::drawLine(QPainter& painter, const QTextLine& line, QPointF position,
                                 const QFont& font) {
    const QList<QGlyphRun> runs = line.glyphRuns();
    // Without a colour run, Qt draws the line itself, decorations included.
    if (std::none_of(runs.cbegin(), runs.cend(), isColourRun)) {
        line.draw(&painter, position);
        return;
    }
    const double scale = deviceScale(painter);
    // The extremes make the first glyph set both edges; with no glyphs, left < right stays false
    // and no rule is drawn.
    double left = std::numeric_limits<double>::max();
    double right = std::numeric_limits<double>::lowest();
    // save and restore undo the render hint and the pen changed below.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QGlyphRun& run : runs) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        for (qsizetype n = 0; n < positions.size(); ++n) {
            // Guards against getting fewer advances back than there are positions.
            const double advance = n < advances.size() ? advances[n].x() : 0;
            left = std::min(left, positions[n].x());
            right = std::max(right, positions[n].x() + advance);
        }
        if (!isColourRun(run)) {
            // The decorations are drawn once for the whole line below, across the pictures too.
            QGlyphRun plain = run;
            plain.setUnderline(false);
            plain.setOverline(false);
            plain.setStrikeOut(false);
            painter.drawGlyphRun(position, plain);
            continue;
        }
        for (qsizetype n = 0; n < glyphs.size() && n < positions.size(); ++n) {
            const Picture drawn = picture(raw, glyphs[n], scale);
            if (!drawn.image.isNull())
                painter.drawImage(drawn.box.translated(position + positions[n]), drawn.image);
        }
    }
    // Any of the three rules drawn through the font are handled here, since the plain runs had
    // theirs removed and the pictures carry none.
    if (left < right && (font.underline() || font.overline() || font.strikeOut())) {
        const QFontMetricsF metrics(font);
        // The rule keeps the current pen's brush at the font's line width; flat caps make it end
        // exactly at left and right.
        QPen pen(painter.pen().brush(), metrics.lineWidth());
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const double baseline = position.y() + line.y() + line.ascent();
        const auto rule = [&](double y) {
            painter.drawLine(QPointF(position.x() + left, y), QPointF(position.x() + right, y));
        };
        if (font.underline()) rule(baseline + metrics.underlinePos());
        // overlinePos and strikeOutPos are distances above the baseline, so they are subtracted;
        // underlinePos lies below it and is added.
        if (font.overline()) rule(baseline - metrics.overlinePos());
        if (font.strikeOut()) rule(baseline - metrics.strikeOutPos());
    }
    painter.restore();
}
