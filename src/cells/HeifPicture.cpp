/*
 * Reads the size and pixels of a HEIF file's primary picture through libheif's C API. Each libheif
 * object is held by a unique_ptr whose deleter calls that object's own release function, so every
 * early return frees what was made. primaryHandle opens a file into a context the caller owns and
 * returns its primary handle. pictureSize and readPicture both start from it.
 */
#include "cells/HeifPicture.h"

#include <QFile>

#include <libheif/heif.h>

#include <memory>

namespace HeifPicture {
namespace {

// libheif's own bound on a picture's width and height before anything is decoded.
constexpr int kMaximumSide = 32768;

struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// The primary picture's handle; none when the file is no readable HEIF file.
Handle primaryHandle(const QString& path, Context& context) {
    // The context belongs to the caller and is declared there before the handle, so the handle is
    // released before the context it came from.
    context.reset(heif_context_alloc());
    if (!context) return {};
    // Set before the file is read, so a header that declares a larger side is rejected while it is
    // parsed.
    heif_context_set_maximum_image_size_limit(context.get(), kMaximumSide);
    const QByteArray name = QFile::encodeName(path);
    if (heif_context_read_from_file(context.get(), name.constData(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok) return {};
    return Handle(handle);
}

}  // namespace

bool isHeifFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(64);
    // libheif's type check needs at least the first 12 bytes, so a shorter file is refused here.
    if (head.size() < 12) return false;
    const heif_filetype_result type =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()));
    return type == heif_filetype_yes_supported;
}

QSize pictureSize(const QString& path) {
    Context context;
    const Handle handle = primaryHandle(path, context);
    if (!handle) return {};
    const QSize size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

QImage readPicture(const QString& path, int limitMB) {
    Context context;
    const Handle handle = primaryHandle(path, context);
    if (!handle) return {};
    const qint64 width = heif_image_handle_get_width(handle.get());
    const qint64 height = heif_image_handle_get_height(handle.get());
    // Checks four bytes per RGBA pixel against the limit. With 256 MB (268435456 bytes), 8000 x
    // 6000 needs 192000000 bytes and is decoded; 10000 x 8000 needs 320000000 and is refused.
    if (width <= 0 || height <= 0 || width * height * 4 > qint64(limitMB) * 1024 * 1024) return {};

    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    heif_image* decoded = nullptr;
    if (heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                          options.get())
            .code != heif_error_Ok)
        return {};
    const std::unique_ptr<heif_image, ImageDeleter> image(decoded);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The decoded picture must be what the header promised, or the copy below would read past it.
    if (!plane || w <= 0 || h <= 0 || qint64(w) * h > width * height || stride < w * 4) return {};
    const QImage view(plane, w, h, stride, QImage::Format_RGBA8888);
    // The view borrows the plane owned by image, which is released on return, so the pixels are
    // copied out first.
    return view.copy();
}

}  // namespace HeifPicture
