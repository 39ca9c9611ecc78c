#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reading a file chosen from outside (a download's files, a tool's input) only when it is a
// regular file: a named pipe would make the read wait for ever for a writer, and a device
// would never end. Links are followed, as opening a file follows them.
namespace RegularFile {

// True when path names a regular file (after links).
bool is(const QString& path);

// The whole content of a regular file; nothing when path is no regular file or cannot be
// read. The check is made on the opened file, so a pipe put in its place in between is
// refused too.
std::optional<QByteArray> readAll(const QString& path);

}  // namespace RegularFile
