/*
 * Confines paths to a folder in two passes: a lexical check on the cleaned absolute paths, then
 * the same check after resolving the deepest existing part of each through symbolic links.
 * resolveInside joins the relative part onto the folder and passes the result to isInside.
 */
#include "platform/SafePath.h"

#include <QDir>
#include <QFileInfo>

namespace SafePath {
namespace {

QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

// The deepest existing ancestor of `path`, resolved through symbolic links, with the
// part that does not exist yet appended again.
QString canonicalPrefix(const QString& path) {
    QString existing = path;
    QString rest;
    // For "/a/b/c" with only "/a" on disk, rest becomes "/b/c" and is joined to the canonical
    // "/a". A path missing right below the root comes back unchanged.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) return path;
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return (canonical.isEmpty() ? existing : canonical) + rest;
}

bool startsWithFolder(const QString& folder, const QString& path) {
    if (path == folder) return true;
    // The added slash keeps "/home/ab" from counting as inside "/home/a".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

}  // namespace

bool isInside(const QString& folder, const QString& path) {
    const QString base = cleanAbsolute(folder);
    const QString target = cleanAbsolute(path);
    if (!startsWithFolder(base, target)) return false;
    return startsWithFolder(canonicalPrefix(base), canonicalPrefix(target));
}

std::optional<QString> resolveInside(const QString& folder, const QString& relative) {
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.contains(QChar(0)))
        return std::nullopt;
    const QString base = cleanAbsolute(folder);
    const QString target = QDir::cleanPath(base + QLatin1Char('/') + relative);
    // A target equal to the folder, as from "." or "a/..", is refused.
    if (target == base || !isInside(base, target)) return std::nullopt;
    return target;
}

}  // namespace SafePath
