/*
 * Checks the attachment preview layer on real files in temporary folders. previewFileName builds a
 * cached preview's name from a scale factor. loadAttachmentPreview decides from the MIME type or
 * the file whether a picture, WebP, HEIC or video needs a scaled copy, writes it beside the base
 * path and reports the path through its out parameter. A picture that already fits is returned as
 * it is, and a failure leaves the out parameter empty.
 */
#include "TestVideo.h"
#include "cells/AttachmentPreview.h"
#include "cells/HeifPicture.h"
#include "cells/PreviewFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include "support/TestHeic.h"

namespace {

using AttachmentPreview::Kind;
using AttachmentPreview::loadAttachmentPreview;
using AttachmentPreview::previewFileName;

// Builds an RGB32 picture whose red rises from left to right and whose green rises from top to
// bottom, so a scaled or decoded copy still carries visible content; x * 255 / width stays within
// 0..254.
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
    return image;
}

// Each case turns a resolution into a factor by whole division by 72 before naming. 72 gives
// factor 1 and the suffix ".1", 144 gives 2 and ".2.2", and 300 gives 4 and ".2.4". The webp flag
// swaps the jpg extension for png.
TEST(AttachmentPreview, NamesCarryTheScaleFactor) {
    struct Case {
        Kind kind;
        double resolution;
        bool webp;
        const char* name;
    };
    const Case cases[] = {
        {Kind::ImageSmall, 72, false, "/w/a.jpg-preview.appcreated.i.s.1.jpg"},
        {Kind::ImageSmall, 144, false, "/w/a.jpg-preview.appcreated.i.s.2.2.jpg"},
        {Kind::ImageSmall, 300, false, "/w/a.jpg-preview.appcreated.i.s.2.4.jpg"},
        {Kind::ImageSmall, 72, true, "/w/a.jpg-preview.appcreated.i.s.1.png"},
        {Kind::ImageSmall, 300, true, "/w/a.jpg-preview.appcreated.i.s.2.4.png"},
        {Kind::VideoFrame, 72, false, "/w/a.jpg-preview.appcreated.v.1.jpg"},
        {Kind::VideoFrame, 144, false, "/w/a.jpg-preview.appcreated.v.2.2.jpg"},
        {Kind::VideoSmall, 72, false, "/w/a.jpg-preview.appcreated.v.s.1.jpg"},
        {Kind::VideoSmall, 300, false, "/w/a.jpg-preview.appcreated.v.s.2.4.jpg"},
        {Kind::ImageSmall, 100, false, "/w/a.jpg-preview.appcreated.i.s.1.jpg"},  // 100 / 72 is 1
        {Kind::ImageSmall, 50, false, "/w/a.jpg-preview.appcreated.i.s.1.jpg"},   // 0 counts as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewFileName(c.kind, QStringLiteral("/w/a.jpg"),
                                  AttachmentPreview::scaleFactor(c.resolution), c.webp),
                  QString::fromLatin1(c.name));
}

TEST(AttachmentPreview, PicturesAreScaledOnceAndFoundAgain) {
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.jpg"));
    ASSERT_TRUE(gradient(200, 100).save(small, "JPEG"));
    QString preview;
    // A picture that fits is its own preview, and nothing is written.
    ASSERT_TRUE(loadAttachmentPreview(small, small, QStringLiteral("image/jpeg"), preview, 72));
    EXPECT_EQ(preview, small);
    EXPECT_FALSE(QFileInfo::exists(small + QStringLiteral("-preview.appcreated.i.s.1.jpg")));

    const QString wide = dir.filePath(QStringLiteral("wide.jpg"));
    // The preview is named after this base path, not after the source, so the working folder
    // receives it even though the source lives elsewhere.
    const QString base = dir.filePath(QStringLiteral("work/wide.jpg"));  // the working-folder place
    ASSERT_TRUE(gradient(2000, 1000).save(wide, "JPEG"));
    // The upper-case MIME type still counts as a picture. At 72 the factor is 1, so the width
    // limit is 320: 320 / 2000 = 0.16, which turns 2000 x 1000 into 320 x 160.
    ASSERT_TRUE(loadAttachmentPreview(wide, base, QStringLiteral("IMAGE/JPEG"), preview, 72));
    EXPECT_EQ(preview, base + QStringLiteral("-preview.appcreated.i.s.1.jpg"));
    EXPECT_EQ(QImageReader(preview).size(), QSize(320, 160));

    // At 300 the factor is 4, so the width limit becomes 1280 and 2000 x 1000 becomes 1280 x 640,
    // under a ".2.4" name of its own beside the factor 1 file.
    ASSERT_TRUE(loadAttachmentPreview(wide, base, QStringLiteral("image/jpeg"), preview, 300));
    EXPECT_EQ(preview, base + QStringLiteral("-preview.appcreated.i.s.2.4.jpg"));
    EXPECT_EQ(QImageReader(preview).size(), QSize(1280, 640));
    // A second call finds the file: the source is not read again.
    ASSERT_TRUE(QFile::remove(wide));
    QString again;
    // The source is gone, so success here can only come from the preview already written under
    // that name.
    ASSERT_TRUE(loadAttachmentPreview(wide, base, QStringLiteral("image/jpeg"), again, 300));
    EXPECT_EQ(again, preview);
}

TEST(AttachmentPreview, WebpHeicAndVideoGetTheirs) {
    QTemporaryDir dir;
    QString preview;

    const QString webp = dir.filePath(QStringLiteral("sticker.WEBP"));
    ASSERT_TRUE(QImageWriter::supportedImageFormats().contains("webp"));
    ASSERT_TRUE(gradient(800, 400).save(webp, "WEBP"));
    // No MIME type is given, yet the ".WEBP" file is still previewed. Its preview is written as
    // PNG, scaled by 320 / 800 = 0.4 from 800 x 400 to 320 x 160.
    ASSERT_TRUE(loadAttachmentPreview(webp, webp, QString(), preview, 72));
    EXPECT_EQ(preview, webp + QStringLiteral("-preview.appcreated.i.s.1.png"));
    EXPECT_EQ(QImageReader(preview).size(), QSize(320, 160));

    const QString heic = dir.filePath(QStringLiteral("IMG_0001.HEIC"));
    ASSERT_TRUE(writeTestHeic(heic, 640, 480));
    EXPECT_EQ(readPictureSize(heic), QSize(640, 480));
    // 640 x 480 under a width limit of 320 scales by 0.5 to 320 x 240 and is saved as JPEG.
    ASSERT_TRUE(loadAttachmentPreview(heic, heic, QStringLiteral("image/heic"), preview, 72));
    EXPECT_EQ(preview, heic + QStringLiteral("-preview.appcreated.i.s.1.jpg"));
    const QImage shown(preview);
    ASSERT_EQ(shown.size(), QSize(320, 240));
    // The centre pixel is checked against colour bounds, so a blank or wrongly decoded picture
    // fails here and not only a wrong size.
    const QColor middle = shown.pixelColor(160, 120);
    EXPECT_GT(middle.red(), 150);
    EXPECT_LT(middle.green(), 90);
    // A small HEIC picture is its own preview; the cells read it through the same reader.
    const QString heicSmall = dir.filePath(QStringLiteral("small.heic"));
    ASSERT_TRUE(writeTestHeic(heicSmall, 64, 48));
    ASSERT_TRUE(loadAttachmentPreview(heicSmall, heicSmall, QStringLiteral("image/heic"), preview, 72));
    EXPECT_EQ(preview, heicSmall);
    EXPECT_EQ(readPictureFile(heicSmall).size(), QSize(64, 48));
    // Decoding stays under the allocation limit: 640 x 480 needs 1.2 MB of pixels.
    EXPECT_TRUE(HeifPicture::readPicture(heic, 1).isNull());
    EXPECT_FALSE(HeifPicture::readPicture(heic, 2).isNull());
    EXPECT_FALSE(HeifPicture::isHeifFile(webp));
    EXPECT_TRUE(HeifPicture::isHeifFile(heic));

    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_EQ(writeTestVideo(video, 0), 2);
    ASSERT_TRUE(loadAttachmentPreview(video, video, QStringLiteral("video/mp4"), preview, 72));
    // The 96 x 48 frame fits, so the frame is the preview.
    EXPECT_EQ(preview, video + QStringLiteral("-preview.appcreated.v.1.jpg"));
    EXPECT_EQ(QImageReader(preview).size(), QSize(96, 48));
}

TEST(AttachmentPreview, OtherTypesAndUnreadableFilesGiveNo) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // The out parameter is seeded with a value, so the test shows that a failing call clears it
    // rather than leaving it untouched.
    QString preview = QStringLiteral("stale");
    EXPECT_FALSE(loadAttachmentPreview(text, text, QStringLiteral("text/plain"), preview, 72));
    EXPECT_TRUE(preview.isEmpty());
    // A picture type whose file is no picture.
    EXPECT_FALSE(loadAttachmentPreview(text, text, QStringLiteral("image/jpeg"), preview, 72));
    EXPECT_TRUE(preview.isEmpty());
    EXPECT_FALSE(loadAttachmentPreview(text, text, QStringLiteral("video/mp4"), preview, 72));
    EXPECT_TRUE(preview.isEmpty());
    // A path that does not exist fails under a picture type just as an unreadable file does.
    EXPECT_FALSE(loadAttachmentPreview(dir.filePath(QStringLiteral("gone.jpg")),
                                       dir.filePath(QStringLiteral("gone.jpg")), QStringLiteral("image/jpeg"),
                                       preview, 72));
}

}  // namespace
