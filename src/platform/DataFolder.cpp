/*
 * Builds the data folder path from the generic data location and the fixed name, creating the
 * folder on each call.
 */
#include "platform/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace DataFolder {

QString path() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = QDir(base).filePath(QString::fromLatin1(kApplicationName));
    // A failed mkpath is ignored; the path is returned either way.
    QDir().mkpath(folder);
    return folder + QLatin1Char('/');
}

QString filePath(const QString& name) { return path() + name; }

}  // namespace DataFolder
