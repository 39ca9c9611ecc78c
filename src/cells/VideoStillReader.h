#pragma once

#include <QImage>
#include <QString>

// Decodes one still image of a video file with FFmpeg's libraries, on the calling thread.
class VideoStillReader {
public:
    // The last keyframe at or before the end of the best video stream, as RGB at the
    // frame's own size and turned upright by the stream's display rotation. A frame exactly
    // at the duration would lie past the end, so the keyframe before it is what is taken.
    // A null image when the file is no video or nothing can be decoded.
    static QImage lastKeyframe(const QString& path);

    // The clockwise rotation in degrees (0, 90, 180 or 270) that shows a stream's frames
    // upright, from its display matrix (nine 32-bit values); 0 without one.
    static int uprightRotation(const qint32* displayMatrix);
};
