/*
 * Extracts one picture from a video file: the last keyframe of its best video stream, converted to
 * RGB and turned upright. lastKeyframe opens the file and a decoder and works out the stream's end
 * in stream time. It then tries a backward seek to that end followed by decodeNextFrame; if that
 * fails, it falls back to decodeLastKeyframeByScanning, which reads the whole file. toRgbImage
 * converts the frame with libswscale, and uprightRotation turns the display matrix from the stream
 * or the frame into a quarter turn. The unique_ptr deleters tie every FFmpeg object to a scope, so
 * each early return frees what was allocated.
 */
#include "cells/VideoStillReader.h"

#include <QFile>
#include <QTransform>

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// Frames larger than this are refused: a still of a crafted stream must not take gigabytes.
constexpr qint64 maxFramePixels = 16384LL * 16384LL;

// Receives the next frame the decoder has ready: 1 got one, 0 needs more input, -1 failed.
int receive(AVCodecContext* codec, AVFrame* frame) {
    // Only 0 (frame ready) and EAGAIN (feed more input) are told apart; end of stream and real
    // errors both give -1.
    const int result = avcodec_receive_frame(codec, frame);
    if (result == 0)
        return 1;
    if (result == AVERROR(EAGAIN))
        return 0;
    return -1;
}

// Decodes packets of the stream from the demuxer's current position until a frame comes out.
bool decodeNextFrame(AVFormatContext* format, AVCodecContext* codec, int stream, AVFrame* frame) {
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    while (av_read_frame(format, packet.get()) >= 0) {
        const bool ours = packet->stream_index == stream;
        // Unreferencing right after sending lets the one packet be reused by the next
        // av_read_frame.
        const int sent = ours ? avcodec_send_packet(codec, packet.get()) : 0;
        av_packet_unref(packet.get());
        // Only hard send errors skip to the next packet; success, EAGAIN and invalid data still
        // try to receive a frame.
        if (!ours || (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA))
            continue;
        const int got = receive(codec, frame);
        // -1 from receive ends the search as a failure; 0 reads another packet.
        if (got != 0)
            return got > 0;
    }
    // At end of file a null packet puts the decoder into draining mode, so frames it still holds
    // come out.
    avcodec_send_packet(codec, nullptr);
    return receive(codec, frame) > 0;
}

// Without a usable index the demuxer cannot seek: read the stream through and decode the
// last keyframe that starts at or before the end.
bool decodeLastKeyframeByScanning(AVFormatContext* format, AVCodecContext* codec, int stream, qint64 end,
                                  AVFrame* frame) {
    // Seeking to the earliest time rewinds to the start of the stream, whatever the first attempt
    // left the position at.
    if (avformat_seek_file(format, stream, INT64_MIN, INT64_MIN, INT64_MIN, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    PacketPtr packet(av_packet_alloc());
    PacketPtr keyframe(av_packet_alloc());
    if (!packet || !keyframe)
        return false;
    bool found = false;
    while (av_read_frame(format, packet.get()) >= 0) {
        const qint64 time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // Packets with no time, or a stream with no known end, count as before the end.
        const bool beforeEnd = end == AV_NOPTS_VALUE || time == AV_NOPTS_VALUE || time <= end;
        if (packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_KEY) && beforeEnd) {
            av_packet_unref(keyframe.get());
            // Moving the reference keeps the latest qualifying keyframe without copying its data.
            av_packet_move_ref(keyframe.get(), packet.get());
            found = true;
        }
        av_packet_unref(packet.get());
    }
    if (!found)
        return false;
    // Flushing drops whatever the first attempt left inside the decoder, so the frame comes from
    // this keyframe.
    avcodec_flush_buffers(codec);
    if (avcodec_send_packet(codec, keyframe.get()) < 0)
        return false;
    if (receive(codec, frame) > 0)
        return true;
    avcodec_send_packet(codec, nullptr);
    return receive(codec, frame) > 0;
}

QImage toRgbImage(const AVFrame* frame) {
    const int width = frame->width;
    const int height = frame->height;
    // Example: a 20000 × 20000 frame (400 million pixels) is over the cap and refused.
    if (width <= 0 || height <= 0 || qint64(width) * height > maxFramePixels)
        return {};
    // Same size in and out, so the scaler only converts the pixel format; RGB24 has the byte order
    // of Format_RGB888.
    std::unique_ptr<SwsContext, ScalerFreer> scaler(
        sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), width, height, AV_PIX_FMT_RGB24,
                       SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    // RGB24 is packed, so only the first plane is used; its stride is bytesPerLine, which includes
    // QImage's row padding.
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    // sws_scale returns the number of output rows written; anything short of the full height
    // counts as failure.
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, strides) != height)
        return {};
    return image;
}

} // namespace

int VideoStillReader::uprightRotation(const qint32* displayMatrix) {
    if (!displayMatrix)
        return 0;
    // The matrix rotates counter-clockwise by this angle; showing the frame upright takes
    // the opposite turn.
    double theta = -av_display_rotation_get(displayMatrix);
    // av_display_rotation_get gives NaN for a singular matrix, which means no rotation here.
    if (std::isnan(theta))
        return 0;
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // Example: a matrix rotating 90 degrees counter-clockwise gives theta -90, which the line
    // above shifts to 270, so quarter is 3 and the result is 270. A theta that rounds to four
    // quarters becomes 0 through "% 4".
    const int quarter = static_cast<int>(std::lround(theta / 90)) % 4;
    return quarter * 90;
}

QImage VideoStillReader::lastKeyframe(const QString& path) {
    if (path.isEmpty())
        return {};
    AVFormatContext* opened = nullptr;
    // encodeName converts the path to the local 8-bit file-name encoding.
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return {};
    // From here FormatCloser closes the context on every return.
    FormatPtr format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return {};

    const AVCodec* decoder = nullptr;
    // decoder receives the codec chosen for that stream; both must be found.
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return {};
    AVStream* video = format->streams[stream];
    // Cover art of an audio file is no video.
    if (video->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return {};

    CodecPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), video->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return {};

    // Times are in the stream's time_base. The container's duration is in microseconds and is
    // rescaled: 10 s is 10,000,000 and becomes 900,000 at a time base of 1/90000.
    const qint64 start = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
    qint64 end = AV_NOPTS_VALUE;
    if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
        end = start + video->duration;
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        end = start + av_rescale_q(format->duration, AV_TIME_BASE_Q, video->time_base);

    FramePtr frame(av_frame_alloc());
    if (!frame)
        return {};
    bool decoded = false;
    // A backward seek to the end lands on the keyframe at or before it, so decoding forward gives
    // that keyframe; when seeking or decoding fails, the scan takes over.
    if (end != AV_NOPTS_VALUE && av_seek_frame(format.get(), stream, end, AVSEEK_FLAG_BACKWARD) >= 0)
        decoded = decodeNextFrame(format.get(), codec.get(), stream, frame.get());
    if (!decoded)
        decoded = decodeLastKeyframeByScanning(format.get(), codec.get(), stream, end, frame.get());
    if (!decoded)
        return {};

    QImage image = toRgbImage(frame.get());
    if (image.isNull())
        return {};

    const qint32* matrix = nullptr;
    size_t size = 0;
    // Stream side data is preferred over the frame's; either is used only if it holds the nine
    // values of a matrix (36 bytes).
    if (const uint8_t* data = av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, &size);
        data && size >= 9 * sizeof(qint32))
        matrix = reinterpret_cast<const qint32*>(data);
    else if (const AVFrameSideData* side = av_frame_get_side_data(frame.get(), AV_FRAME_DATA_DISPLAYMATRIX);
             side && side->size >= 9 * sizeof(qint32))
        matrix = reinterpret_cast<const qint32*>(side->data);
    if (const int degrees = uprightRotation(matrix); degrees != 0)
        image = image.transformed(QTransform().rotate(degrees));
    return image;
}
