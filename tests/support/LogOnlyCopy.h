#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Copies of a database as they are taken from a live phone with only its write-ahead log: the
// database file and its "-wal" log, with committed rows that are only in the log, and no "-shm"
// index beside them. Reading such a copy must leave its folder as it was.
class LogOnlyCopy {
public:
    // Turns `database` into write-ahead-log mode, runs `statementsInLog` (their rows stay in the
    // log: no checkpoint) and copies the database and its log into `folder` under the same
    // name while the writer is still open. False when a step fails.
    static bool make(const QString& database, const QString& folder, const QStringList& statementsInLog);

    // Every file of a folder (names, and the hash of their bytes).
    static QMap<QString, QByteArray> folderState(const QString& folder);
};
