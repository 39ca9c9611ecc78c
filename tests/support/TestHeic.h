#pragma once

#include <QFile>
#include <QString>

#include <libheif/heif.h>

// Writes a plain red HEVC-coded HEIF picture with libheif's own encoder (header-only: only the
// tests that link the picture reader, and so libheif, include it).
inline bool writeTestHeic(const QString& path, int width, int height) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    bool ok =
        heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok;
    heif_image* image = nullptr;
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, 80);
        ok =
            heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code ==
                heif_error_Ok &&
            heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code == heif_error_Ok;
    }
    if (ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* pixel = plane + y * stride + x * 3;
                pixel[0] = 200;
                pixel[1] = 40;
                pixel[2] = 40;
            }
        ok = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok &&
             heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
    }
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    // libheif 1.15 does not report a file it could not open.
    return ok && QFile::exists(path);
}
