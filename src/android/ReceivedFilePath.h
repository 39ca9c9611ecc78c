#pragma once

#include <QString>

#include <optional>

// The names under which files received from the phone are written below the device data
// folder, and the checks that keep every one of them inside it.
namespace ReceivedFilePath {

// SendFile, SendFileChunk: one flat file name per uri, every ":" replaced by "$" and then
// every "/" by "#" ("/storage/0/a:b.jpg" gives "#storage#0#a$b.jpg"). Nothing when the
// name is "", "." or ".." or holds a NUL character.
std::optional<QString> flatName(const QString& uri);

// SendFileChunk2: the percent-decoded uri as a relative path, leading "/" characters
// stripped. Nothing when the encoding cannot be decoded (a stray "%" or bytes that are not
// UTF-8), or when the path is empty, ".", "..", holds a ".." component or a NUL character.
std::optional<QString> relativePath(const QString& uri);

// The full path of relative inside folder, or nothing when it would leave the folder, name
// the folder itself, or pass through (or be) a symbolic link.
std::optional<QString> resolve(const QString& folder, const QString& relative);

}  // namespace ReceivedFilePath
