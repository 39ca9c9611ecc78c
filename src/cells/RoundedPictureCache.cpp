/*
 * Keeps decoded, corner-rounded pictures in a QCache keyed by path, version stamp and radius, with
 * costs in kilobytes. picture looks its key up under the mutex, decodes and rounds without holding
 * it, then inserts under it again. Two threads that miss the same key may both decode, and the
 * later insert replaces the earlier one.
 */
#include "cells/RoundedPictureCache.h"

#include "cells/PreviewFiles.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <mutex>

struct RoundedPictureCache::State {
    std::mutex mutex;
    // Cost in kilobytes, so the bound fits QCache's int-sized cost.
    QCache<QString, QImage> pictures;
};

RoundedPictureCache& RoundedPictureCache::shared() {
    static RoundedPictureCache cache;
    return cache;
}

RoundedPictureCache::RoundedPictureCache(qint64 maxBytes) : state_(new State) {
    // The default 96 MB becomes a bound of 98304 kilobytes. The bound is at least 1, so it is
    // never zero.
    state_->pictures.setMaxCost(static_cast<qsizetype>(std::max<qint64>(1, maxBytes / 1024)));
}

RoundedPictureCache::~RoundedPictureCache() { delete state_; }

QString RoundedPictureCache::stampOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // Modification time in milliseconds and size, joined by a colon: 5000 and 42 give "5000:42".
    return QString::number(info.lastModified().toMSecsSinceEpoch()) % QLatin1Char(':') % QString::number(info.size());
}

QImage RoundedPictureCache::rounded(const QImage& picture, double radius) {
    if (picture.isNull())
        return {};
    QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0)
        return image;
    // Only the four corners change: the area outside the rounded rectangle is cleared
    // through its coverage, so the arc keeps its antialiasing.
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    const QRectF bounds(0, 0, image.width(), image.height());
    outside.addRect(bounds);
    // Under the odd-even rule the path covers the rectangle minus the rounded rectangle, which
    // leaves only the four corner pieces. DestinationOut removes the image's alpha wherever they
    // are painted.
    outside.addRoundedRect(bounds, radius, radius);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(outside, Qt::black);
    return image;
}

QImage RoundedPictureCache::picture(const QString& path, const QString& stamp, double radius) {
    if (path.isEmpty())
        return {};
    const QString key = path % QChar(0x1f) % stamp % QChar(0x1f) % QString::number(radius);
    {
        std::lock_guard lock(state_->mutex);
        if (const QImage* found = state_->pictures.object(key))
            return *found;
    }
    const QImage image = rounded(readPictureFile(path), radius);
    if (image.isNull())
        return {};
    // A 1000 x 1000 picture takes 4000000 bytes and costs 3906.
    const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    std::lock_guard lock(state_->mutex);
    state_->pictures.insert(key, new QImage(image), cost);
    return image;
}

void RoundedPictureCache::clear() {
    std::lock_guard lock(state_->mutex);
    state_->pictures.clear();
}
