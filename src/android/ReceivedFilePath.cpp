/*
 * Turns a phone uri into a path to write a received file under. flatName makes one flat name by
 * rewriting separators. relativePath percent-decodes the uri into a relative path and rejects
 * escapes. resolve joins that path to the folder through SafePath and then rejects any symbolic
 * link along the way.
 */
#include "android/ReceivedFilePath.h"

#include "platform/SafePath.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace ReceivedFilePath {
namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Checks the raw bytes before decoding: a "%" must be followed by two hex digits, so "a%2" fails
// (i=1, i+2=3 is not below size 3) and so does "%zz".
std::optional<QString> percentDecoded(const QString& uri) {
    const QByteArray encoded = uri.toUtf8();
    for (qsizetype i = 0; i < encoded.size(); ++i)
        if (encoded[i] == '%' &&
            (i + 2 >= encoded.size() || !isHex(encoded[i + 1]) || !isHex(encoded[i + 2])))
            return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    // Stateless UTF-8 decoding with hasError() rejects any decoded byte sequence that is not valid
    // UTF-8, rather than letting it become replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<QString> flatName(const QString& uri) {
    QString name = uri;
    name.replace(u':', u'$').replace(u'/', u'#');
    // After the replacement no "/" is left, so only the whole name can be ".", ".." or empty.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0))) return std::nullopt;
    return name;
}

std::optional<QString> relativePath(const QString& uri) {
    std::optional<QString> path = percentDecoded(uri);
    if (!path) return std::nullopt;
    // "//a/b" becomes "a/b", so an absolute uri still names a place below the folder.
    qsizetype start = 0;
    while (start < path->size() && path->at(start) == u'/') ++start;
    *path = path->mid(start);
    if (path->isEmpty() || *path == u"." || *path == u".." || path->contains(QChar(0))) return std::nullopt;
    // Only ".." components are refused here; "a/./b" passes and is left for resolve to handle.
    for (const QString& component : path->split(u'/'))
        if (component == u"..") return std::nullopt;
    return path;
}

std::optional<QString> resolve(const QString& folder, const QString& relative) {
    const std::optional<QString> target = SafePath::resolveInside(folder, relative);
    if (!target) return std::nullopt;
    // No component below the folder may be a symbolic link, whatever it points at: a
    // write through it would land where the phone chose.
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    QString walked = base;
    // Builds the path one component at a time below the folder, so each directory on the way is
    // checked, not only the last name.
    for (const QString& component : target->mid(base.size()).split(u'/', Qt::SkipEmptyParts)) {
        walked += u'/' + component;
        if (QFileInfo(walked).isSymLink()) return std::nullopt;
    }
    return target;
}

}  // namespace ReceivedFilePath
