#pragma once

#include <QString>

// Writes ten frames of 96 x 48 at 10 per second as MPEG-4 in an MP4 file, keyframes at
// frames 0 and 5; each frame's left half is white, its right half red (frames 0-4), green
// (frame 5) or blue. A rotation, when given, is stored as the stream's display matrix.
// Answers the number of keyframes written.
int writeTestVideo(const QString& path, int rotationDegrees);
