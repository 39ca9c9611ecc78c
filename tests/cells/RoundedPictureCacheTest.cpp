/*
 * Tests RoundedPictureCache. rounded clips a picture's corners to transparent with antialiased
 * arcs. picture decodes a file, rounds it and keeps the result keyed by path, stamp and radius
 * within a byte bound. stampOf gives an empty stamp for a missing file, and a missing file gives a
 * null picture.
 */
#include "cells/RoundedPictureCache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

namespace {

QString writePicture(const QTemporaryDir& dir, const QString& name, QColor colour) {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

} // namespace

TEST(RoundedPictureCacheTest, CornersAreClearAndTheRestIsThePicture) {
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    const QImage rounded = RoundedPictureCache::rounded(picture, 10);
    ASSERT_EQ(rounded.size(), picture.size());
    // A premultiplied alpha format is needed to hold the clear corners, which the RGB32 source
    // could not.
    EXPECT_EQ(rounded.format(), QImage::Format_ARGB32_Premultiplied);
    for (const QPoint corner : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 39), QPoint(59, 39)})
        EXPECT_EQ(qAlpha(rounded.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // Points on the straight edges and well inside the corner keep the exact source pixel.
    for (const QPoint inside : {QPoint(30, 20), QPoint(0, 20), QPoint(30, 0), QPoint(5, 5)})
        EXPECT_EQ(rounded.pixel(inside), picture.pixel(inside)) << inside.x() << "," << inside.y();
    // On the arc the edge is antialiased: partly covered.
    const int edge = qAlpha(rounded.pixel(2, 2));
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
}

TEST(RoundedPictureCacheTest, APictureIsDecodedOnceUntilItsFileChanges) {
    QTemporaryDir dir;
    const QString path = writePicture(dir, QStringLiteral("p.png"), Qt::red);
    RoundedPictureCache cache;
    const QString stamp = RoundedPictureCache::stampOf(path);
    ASSERT_FALSE(stamp.isEmpty());
    const QImage first = cache.picture(path, stamp, 8);
    ASSERT_FALSE(first.isNull());
    // An equal cacheKey means the very same image data came back, so the file was not decoded
    // again.
    EXPECT_EQ(cache.picture(path, stamp, 8).cacheKey(), first.cacheKey());
    // Another radius is another picture.
    EXPECT_NE(cache.picture(path, stamp, 4).cacheKey(), first.cacheKey());

    // A rewritten file has another stamp and is read again.
    writePicture(dir, QStringLiteral("p.png"), Qt::blue);
    // The test changes the stamp itself, so the reread follows from the key and not from whatever
    // stampOf would now report for the rewritten file.
    const QImage again = cache.picture(path, stamp + QStringLiteral("-new"), 8);
    EXPECT_EQ(again.pixelColor(30, 20), QColor(Qt::blue));

    EXPECT_TRUE(cache.picture(dir.filePath(QStringLiteral("missing.png")), QString(), 8).isNull());
    EXPECT_TRUE(RoundedPictureCache::stampOf(dir.filePath(QStringLiteral("missing.png"))).isEmpty());
}

// The cache keeps to its bound: a picture larger than the whole bound is drawn but not kept.
TEST(RoundedPictureCacheTest, ThePictureOverTheBoundIsNotKept) {
    QTemporaryDir dir;
    const QString path = writePicture(dir, QStringLiteral("p.png"), Qt::green);
    // In premultiplied ARGB32, a 60 x 40 picture takes 60 * 40 * 4 = 9600 bytes, far over this
    // 1024 byte bound.
    RoundedPictureCache cache(1024);  // one kilobyte: less than a 60 x 40 picture
    const QString stamp = RoundedPictureCache::stampOf(path);
    const QImage first = cache.picture(path, stamp, 8);
    ASSERT_FALSE(first.isNull());
    // A second call decodes again, so its image data differs from the first.
    EXPECT_NE(cache.picture(path, stamp, 8).cacheKey(), first.cacheKey());
}
