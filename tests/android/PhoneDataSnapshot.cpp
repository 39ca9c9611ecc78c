/*
 * Copies the phone's two working databases, any sidecar files beside them and every file under
 * "device/" into a map keyed by path relative to the data folder; difference then compares two
 * such maps by name and bytes.
 */
#include "PhoneDataSnapshot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStringList>

namespace PhoneDataSnapshot {

Files take(const QString& dataStore) {
    const QDir data(dataStore);
    Files files;
    const auto add = [&](const QString& path) {
        QFile file(path);
        // A file that fails to open is stored as empty bytes, so it compares equal to an empty
        // file.
        files.insert(data.relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    };
    for (const char* name : {"amessage.db", "acontact.db"})
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QString path = data.filePath(QLatin1String(name) + QLatin1String(suffix));
            // Absent files get no entry, so they show up as "gone" or "new" rather than "changed".
            if (QFileInfo::exists(path)) add(path);
        }
    // Hidden and system files are included too; a missing "device" folder adds nothing.
    QDirIterator below(data.filePath(QStringLiteral("device")), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (below.hasNext()) add(below.next());
    return files;
}

QString difference(const Files& before, const Files& after) {
    QSet<QString> names;
    for (const QString& name : before.keys()) names.insert(name);
    for (const QString& name : after.keys()) names.insert(name);
    QStringList lines;
    for (const QString& name : names) {
        if (!after.contains(name)) lines << name + QStringLiteral(": gone");
        else if (!before.contains(name)) lines << name + QStringLiteral(": new");
        else if (before.value(name) != after.value(name)) lines << name + QStringLiteral(": changed");
    }
    // QSet order is unspecified, so sorting keeps the message stable; identical snapshots give an
    // empty string.
    lines.sort();
    return lines.join(u'\n');
}

}  // namespace PhoneDataSnapshot
