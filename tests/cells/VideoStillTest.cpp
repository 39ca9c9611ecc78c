/*
 * Builds a short MP4 clip with the FFmpeg libraries and checks the video still code against it.
 * writeTestVideo encodes ten two-coloured frames, forces keyframes at frames 0 and 5, and reports
 * how many keyframe packets came out, so each clip test first asserts that the count is 2. The
 * tests check that VideoStillReader::lastKeyframe returns frame 5 rather than the final frame, and
 * that saveVideoThumbnailJPEG turns a clip with a display matrix upright. They also check that it
 * fails without writing output for a non-video, empty or missing path, and that uprightRotation
 * folds angles into 0 to 359.
 */
#include "cells/PreviewFiles.h"
#include "cells/VideoStillReader.h"
#include "TestVideo.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// The frame colours: frames 0 to 4 red, frame 5 (the second keyframe) green, 6 to 9 blue.
QColor frameColor(int index) {
    if (index < 5)
        return QColor(220, 30, 30);
    if (index == 5)
        return QColor(30, 200, 30);
    return QColor(30, 30, 220);
}

} // namespace

int writeTestVideo(const QString& path, int rotationDegrees) {
    const int width = 96;
    const int height = 48;
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "mp4", QFile::encodeName(path).constData()) < 0)
        return -1;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = avformat_new_stream(output, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->width = width;
    codec->height = height;
    codec->time_base = AVRational{1, 10};
    codec->framerate = AVRational{10, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->gop_size = 5;
    // Without B-frames, packets leave the encoder in display order, so the last keyframe before
    // the end is frame 5.
    codec->max_b_frames = 0;
    // A very high scene-change threshold keeps colour changes from starting extra keyframes, so
    // keyframes come only from gop_size and the forced picture types and the count stays at 2.
    av_opt_set_int(codec, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Stays -1 if opening the encoder, the file or the header fails.
    int keyframes = -1;
    if (avcodec_open2(codec, encoder, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, codec) >= 0) {
        stream->time_base = codec->time_base;
        if (rotationDegrees != 0) {
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            av_display_rotation_set(matrix, rotationDegrees);
        }
        if (avio_open(&output->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE) >= 0 &&
            avformat_write_header(output, nullptr) >= 0) {
            keyframes = 0;
            SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                                                SWS_BILINEAR, nullptr, nullptr, nullptr);
            AVFrame* frame = av_frame_alloc();
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = width;
            frame->height = height;
            av_frame_get_buffer(frame, 0);
            AVPacket* packet = av_packet_alloc();
            // Takes every packet the encoder has ready. Timestamps are rescaled from the 1/10
            // codec base because writing the header can change the stream's time base.
            auto drain = [&] {
                while (avcodec_receive_packet(codec, packet) == 0) {
                    if (packet->flags & AV_PKT_FLAG_KEY)
                        ++keyframes;
                    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
                    packet->stream_index = stream->index;
                    av_interleaved_write_frame(output, packet);
                }
            };
            for (int i = 0; i < 10; ++i) {
                QImage picture(width, height, QImage::Format_RGB888);
                picture.fill(Qt::white);
                QPainter(&picture).fillRect(width / 2, 0, width / 2, height, frameColor(i));
                const uint8_t* planes[1] = {picture.constBits()};
                const int strides[1] = {static_cast<int>(picture.bytesPerLine())};
                // The encoder may still hold the previous frame's buffer, so it must be made
                // writable before it is overwritten.
                av_frame_make_writable(frame);
                sws_scale(scaler, planes, strides, 0, height, frame->data, frame->linesize);
                frame->pts = i;
                // Frames 0 and 5 are forced to be intra frames and the others are left to the
                // encoder.
                frame->pict_type = i % 5 == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
                avcodec_send_frame(codec, frame);
                drain();
            }
            // Sending no frame flushes the encoder, and the last packets must be drained before
            // the trailer is written.
            avcodec_send_frame(codec, nullptr);
            drain();
            av_write_trailer(output);
            av_packet_free(&packet);
            av_frame_free(&frame);
            sws_freeContext(scaler);
            avio_closep(&output->pb);
        }
    }
    avcodec_free_context(&codec);
    avformat_free_context(output);
    return keyframes;
}

namespace {

// Allows 40 per channel for loss from 4:2:0 colour conversion and lossy MPEG-4 and JPEG coding.
bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(VideoStill, TakesTheLastKeyframeBeforeTheEnd) {
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_EQ(writeTestVideo(video, 0), 2);
    const QImage still = VideoStillReader::lastKeyframe(video);
    ASSERT_EQ(still.size(), QSize(96, 48));
    EXPECT_TRUE(near(still.pixelColor(10, 24), Qt::white));
    // The right half must show frame 5's green, not the blue of frames 6 to 9, proving the last
    // keyframe is used rather than the last frame.
    EXPECT_TRUE(near(still.pixelColor(80, 24), frameColor(5))) << still.pixelColor(80, 24).name().toStdString();
}

TEST(VideoStill, PortraitRecordingComesOutUprightAsJpeg) {
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("portrait.mp4"));
    // A phone's portrait recording: frames stored landscape, shown turned a quarter clockwise.
    ASSERT_EQ(writeTestVideo(video, 90), 2);
    const QString jpeg = dir.filePath(QStringLiteral("portrait.mp4-preview.appcreated.v.1"));
    ASSERT_TRUE(saveVideoThumbnailJPEG(video, jpeg, QStringLiteral("video/mp4")));
    const QImage still(jpeg, "JPEG");
    // A quarter turn swaps the 96 by 48 frame into 48 by 96.
    ASSERT_EQ(still.size(), QSize(48, 96));
    // The frame's left half turns to the top.
    EXPECT_TRUE(near(still.pixelColor(24, 12), Qt::white));
    // The coloured right half ends up in the lower half, so y 84 must be frame 5's green.
    EXPECT_TRUE(near(still.pixelColor(24, 84), frameColor(5))) << still.pixelColor(24, 84).name().toStdString();
}

TEST(VideoStill, NoVideoGivesNo) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.mp4"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const QString jpeg = dir.filePath(QStringLiteral("notes-preview"));
    EXPECT_FALSE(saveVideoThumbnailJPEG(text, jpeg, QString()));
    EXPECT_FALSE(saveVideoThumbnailJPEG(QString(), jpeg, QString()));
    EXPECT_FALSE(saveVideoThumbnailJPEG(dir.filePath(QStringLiteral("missing.mp4")), jpeg, QString()));
    // None of the three failed calls may leave a preview file behind.
    EXPECT_FALSE(QFile::exists(jpeg));
}

TEST(VideoStill, RotationOfTheDisplayMatrix) {
    for (int degrees : {0, 90, -90, 180, 270}) {
        int32_t matrix[9];
        av_display_rotation_set(matrix, degrees);
        // Worked through: -90 gives ((-90) + 360) % 360 = 270, and 270 stays 270, so equal turns
        // must give the same answer however they are written.
        const int expected = ((degrees % 360) + 360) % 360;
        EXPECT_EQ(VideoStillReader::uprightRotation(matrix), expected) << degrees;
    }
    EXPECT_EQ(VideoStillReader::uprightRotation(nullptr), 0);
}
