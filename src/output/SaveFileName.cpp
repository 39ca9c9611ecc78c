#include "output/SaveFileName.h"

#include "output/SavedFilePlacement.h"

#include <QDir>

// The name rule and the safe move live in SavedFilePlacement, which the PDF writer uses too.
QString SaveFileName::GetFileNameNoConflict(const QString& folder, const QString& name, const QString& ext) {
    return SavedFilePlacement::noConflictPath(folder, name, ext);
}

QString SaveFileName::placeIntoFolder(const QString& temporaryPath, const QString& folder, const QString& name,
                                      const QString& ext) {
    return SavedFilePlacement::placeNoReplace(temporaryPath, folder, name, ext).value_or(QString());
}

QString SaveFileName::expandTilde(const QString& path) {
    if (path == QLatin1String("~")) return QDir::homePath();
    if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}
