/*
 * Builds a copy of a database whose committed rows are only in its write-ahead log, and records a
 * folder's files so a test can compare them before and after reading. make() keeps its one
 * connection open while it copies. Closing the last connection would checkpoint the log into the
 * database file and remove it.
 */
#include "LogOnlyCopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

bool LogOnlyCopy::make(const QString& database, const QString& folder, const QStringList& statementsInLog) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(database).constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr,
                           nullptr) == SQLITE_OK;
    for (const QString& statement : statementsInLog)
        ok = ok && sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    const QString name = QFileInfo(database).fileName();
    const QString log = database + QStringLiteral("-wal");
    // An empty log would mean no rows are held only there, so the copy counts as failed.
    ok = ok && QFileInfo(log).size() > 0 && QDir().mkpath(folder);
    // Only the database and its "-wal" log are copied, never "-shm".
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
        const QString target = QDir(folder).filePath(name + suffix);
        // The old target is removed first because QFile::copy does not overwrite.
        QFile::remove(target);
        ok = ok && QFile::copy(database + suffix, target);
    }
    sqlite3_close(db);
    return ok;
}

QMap<QString, QByteArray> LogOnlyCopy::folderState(const QString& folder) {
    QMap<QString, QByteArray> state;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(dir.filePath(name));
        // A file that cannot be read still appears, under a fixed marker in place of its hash.
        state.insert(name, file.open(QIODevice::ReadOnly)
                               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                               : QByteArray("unreadable"));
    }
    return state;
}
