#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// One entry of a backup's file index: a file, directory or link of one domain. Both manifest
// layouts fill the same record; the fields a layout does not have stay at their defaults.
struct BackupAtom {
    QString domain;
    QString relativePath;  // "relativePath" of Manifest.db, "filename" of Manifest.mbdb
    // The stored file's name in the backup: "fileID" of Manifest.db, "filenameinbackup" of
    // Manifest.mbdb (empty there for anything but a regular file).
    QString fileID;
    qint64 flags = 0;  // Manifest.db: 1 file, 2 directory, 4 symbolic link
    QByteArray file;   // Manifest.db: the archived file record (protection class, wrapped key)

    // Manifest.mbdb only.
    QByteArray unknown1;  // the record's encryption-key field
    quint64 mode = 0;
    quint64 filelen = 0;
    quint64 flag = 0;        // protection class
    int backupfiletype = 0;  // 2 directory, 3 regular file, 4 symbolic link, 0 other
    QList<QPair<QString, QString>> properties;

    // Direct members of a directory, filled by the linking pass; owned by the index.
    QList<const BackupAtom*> childatoms;

    bool isFile(bool isiOS10) const { return isiOS10 ? flags == 1 : backupfiletype == 3; }
    bool isDirectory(bool isiOS10) const { return isiOS10 ? flags == 2 : backupfiletype == 2; }
};

// A backup's file index: "domain/relativePath" -> atom. Built once, then only read.
using BackupManifestIndex = QHash<QString, std::shared_ptr<BackupAtom>>;
