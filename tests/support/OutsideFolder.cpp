/*
 * Makes a folder of known files and can link to it from elsewhere. contents() reads back every
 * file, keyed by its path relative to the folder, to compare with what was written.
 */
#include "support/OutsideFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

OutsideFolder::OutsideFolder(const QString& path, const Files& more) : path_(QDir::cleanPath(path)) {
    made_ = {
        {QStringLiteral("notes.txt"), "the user's notes"},
        {QStringLiteral("sub/deep.txt"), "deep in the user's folder"},
        {QStringLiteral("large.bin"), QByteArray(256 * 1024, 'L')},
    };
    // A path given in `more` replaces a default file of the same path.
    for (auto it = more.begin(); it != more.end(); ++it) made_.insert(it.key(), it.value());
    for (auto it = made_.begin(); it != made_.end(); ++it) {
        const QString file = path_ + u'/' + it.key();
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        // A file that cannot be opened is left unwritten, so isWhole() then reports false.
        if (out.open(QIODevice::WriteOnly)) out.write(it.value());
    }
}

bool OutsideFolder::linkFrom(const QString& at) const {
    QString link = at;
    while (link.size() > 1 && link.endsWith(u'/')) link.chop(1);
    QDir().mkpath(QFileInfo(link).path());
    return QFile::link(path_, link);
}

OutsideFolder::Files OutsideFolder::contents() const {
    Files found;
    QDirIterator it(path_, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile in(file);
        // The keys have the same form as made_'s, such as "sub/deep.txt". An unreadable file gets
        // empty content.
        found.insert(QDir(path_).relativeFilePath(file),
                     in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray());
    }
    return found;
}
