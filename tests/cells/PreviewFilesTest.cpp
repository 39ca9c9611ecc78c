/*
 * Tests the scaled-preview helpers. scaledPreviewSize computes the size a picture must shrink to
 * for given limits times a factor, returning an invalid size when it already fits.
 * saveScaledImagePNG reads a file and writes the scaled copy as PNG at the destination. It clears
 * the destination when no copy is needed and refuses unreadable or oversized sources. The crc32
 * helper lets one test forge a PNG header that still passes the chunk check.
 */
#include "cells/PreviewFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size, const char* format = "PNG") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format));
    return path;
}

// Computes the standard reflected CRC-32 that PNG chunks use. (0u - (crc & 1u)) is all ones when
// the low bit is set, so the polynomial is XORed in only then.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xffffffffu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

TEST(ScaledPreview, TargetSizesFollowTheLimitsTimesTheFactor) {
    struct Case {
        QSize picture;
        qint64 factor;
        QSize expected; // invalid: fits as it is
    };
    // The limits are 320 x 390 times the factor, and proportions are kept. 500 x 300 at factor 1
    // scales by 320 / 500 = 0.64 to 320 x 192, and 300 x 1000 scales by 0.39 to 117 x 390. 8000 x
    // 6000 at factor 3 has limits of 960 x 1170 and scales by 0.12 to 960 x 720.
    const Case cases[] = {
        {{500, 300}, 1, {320, 192}},  {{200, 300}, 1, {}},           {{500, 300}, 2, {}},
        {{1000, 300}, 2, {640, 192}}, {{300, 1000}, 1, {117, 390}},  {{2000, 3000}, 1, {260, 390}},
        {{320, 390}, 1, {}},          {{8000, 6000}, 3, {960, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 k=%3").arg(c.picture.width()).arg(c.picture.height()).arg(c.factor).toStdString());
        EXPECT_EQ(scaledPreviewSize(c.picture, c.factor, 320, 390), c.expected);
    }
}

TEST(ScaledPreview, WritesTheScaledPictureIntoANewFolder) {
    QTemporaryDir dir;
    const QString source = writePicture(dir, QStringLiteral("wide.png"), {500, 300});
    // The folders do not exist yet and the name has no extension, yet the result must still be a
    // PNG at exactly this path.
    QString destination = dir.filePath(QStringLiteral("deep/er/wide.png-preview.appcreated.i.s.1"));
    ASSERT_TRUE(saveScaledImagePNG(source, destination, 1, 320, 390));
    EXPECT_EQ(destination, dir.filePath(QStringLiteral("deep/er/wide.png-preview.appcreated.i.s.1")));
    QImageReader reader(destination);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.size(), QSize(320, 192));
    // Nothing is left behind under a temporary name.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("deep/er"))).entryList(QDir::Files).size(), 1);
}

TEST(ScaledPreview, JpegIsDecodedAtTheScaledSize) {
    QTemporaryDir dir;
    const QString source = writePicture(dir, QStringLiteral("photo.jpg"), {2000, 1500}, "JPEG");
    QString destination = dir.filePath(QStringLiteral("photo-preview"));
    // At factor 2 the limits are 640 x 780, so 2000 x 1500 scales by 0.32 to 640 x 480.
    ASSERT_TRUE(saveScaledImagePNG(source, destination, 2, 320, 390));
    EXPECT_EQ(QImageReader(destination).size(), QSize(640, 480));
}

TEST(ScaledPreview, FittingPictureIsNotRewrittenAndTheDestinationBecomesEmpty) {
    QTemporaryDir dir;
    const QString source = writePicture(dir, QStringLiteral("small.png"), {200, 300});
    const QString planned = dir.filePath(QStringLiteral("small-preview"));
    QString destination = planned;
    EXPECT_TRUE(saveScaledImagePNG(source, destination, 1, 320, 390));
    EXPECT_TRUE(destination.isEmpty());
    EXPECT_FALSE(QFile::exists(planned));
}

TEST(ScaledPreview, RefusesMissingBrokenAndOversizedPictures) {
    QTemporaryDir dir;
    QString destination = dir.filePath(QStringLiteral("out.png"));
    EXPECT_FALSE(saveScaledImagePNG(dir.filePath(QStringLiteral("missing.png")), destination, 1, 320, 390));

    const QString text = dir.filePath(QStringLiteral("text.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    EXPECT_FALSE(saveScaledImagePNG(text, destination, 1, 320, 390));

    // A crafted PNG whose header claims 50000 x 50000 pixels: refused without trying to
    // allocate it.
    const QString small = writePicture(dir, QStringLiteral("small.png"), {16, 16});
    QFile in(small);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray png = in.readAll();
    const int ihdr = png.indexOf("IHDR");
    ASSERT_GT(ihdr, 0);
    // Width and height sit 4 and 8 bytes after the chunk type. The CRC covers the 4 type bytes and
    // 13 data bytes and follows them at offset 17, so it is recomputed to keep the file well
    // formed and make the size check the reason for refusal.
    qToBigEndian<quint32>(50000, png.data() + ihdr + 4);
    qToBigEndian<quint32>(50000, png.data() + ihdr + 8);
    qToBigEndian<quint32>(crc32(png.mid(ihdr, 17)), png.data() + ihdr + 17);
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    QFile out(huge);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(png);
    out.close();
    EXPECT_FALSE(saveScaledImagePNG(huge, destination, 1, 320, 390));
    // The refusal must also leave no file at the destination.
    EXPECT_FALSE(QFile::exists(destination));
}
