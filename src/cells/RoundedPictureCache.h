#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

// The pictures of picture and video bubbles, decoded and rounded once and kept for the
// next paint: a bounded cache, least recently used dropped first, so a long conversation
// holds only the pictures recently shown. A picture sent several times (the same preview
// file) is decoded once. Any thread: the cache takes a lock of its own, and decoding runs
// outside it.
class RoundedPictureCache {
public:
    // The process's cache.
    static RoundedPictureCache& shared();

    explicit RoundedPictureCache(qint64 maxBytes = 96ll * 1024 * 1024);
    ~RoundedPictureCache();
    RoundedPictureCache(const RoundedPictureCache&) = delete;
    RoundedPictureCache& operator=(const RoundedPictureCache&) = delete;

    // The picture file turned upright, at its own size, in premultiplied ARGB with its
    // corners rounded to radius (in the picture's pixels) and clear outside them. stamp
    // tells versions of a file apart (its modification time and size, as the caller read
    // them). A null image when the file cannot be read.
    QImage picture(const QString& path, const QString& stamp, double radius);

    // The corners of the picture cut to radius: clear outside, antialiased on the arc.
    static QImage rounded(const QImage& picture, double radius);

    // A version stamp of a file: its modification time and size; empty when it is missing.
    static QString stampOf(const QString& path);

    void clear();

private:
    struct State;
    State* state_;
};
