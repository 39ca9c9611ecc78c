#pragma once

#include <QString>

#include <optional>

// Paths built from outside input (a phone, an archive entry, a manifest, a database row)
// are resolved against the folder they belong in and refused when they would leave it.
namespace SafePath {

// The cleaned absolute path of `relative` inside `folder`, or nothing when `relative`
// is absolute, empty, or climbs out of `folder` (through "..", or through a symbolic
// link that already exists on disk and points elsewhere).
std::optional<QString> resolveInside(const QString& folder, const QString& relative);

// True when `path` (made absolute and cleaned) lies inside `folder` or is the folder.
bool isInside(const QString& folder, const QString& path);

}  // namespace SafePath
