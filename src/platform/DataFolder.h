#pragma once

#include <QString>

// The application's data folder: $XDG_DATA_HOME/Pavrondel (by default
// ~/.local/share/Pavrondel). It is the application-data location of an application named
// "Pavrondel" without an organisation, computed here explicitly so that tools and tests
// (whose executables have other names) find the same folder.
namespace DataFolder {

inline constexpr const char* kApplicationName = "Pavrondel";

// The folder path with a trailing "/", created when missing.
QString path();

// path() + name; `name` is one of the program's own sub-folder or file names.
QString filePath(const QString& name);

}  // namespace DataFolder
