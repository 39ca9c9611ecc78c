#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariantMap>

// The program's own index of the files a fast backup received, "BackupFilesInfo.plist": shard
// folder -> file name -> {"DLFileType", "DLFileSize", "DLFileModificationDate"}. The device's
// listings of a shard are answered from it, so files left out on purpose are listed like
// stored ones. Entries are never removed. Written as a binary property list.
class fastBackupFileIndex {
public:
    void clear() { shards_.clear(); }
    // Reads the index of a former run when `path` is a regular file; else starts empty.
    void load(const QString& path);
    // Writes the index, replacing the old file by a rename. False when it could not be written.
    bool write(const QString& path) const;

    void record(const QString& shard, const QString& name, quint64 size, const QDateTime& when);
    bool hasShard(const QString& shard) const { return shards_.contains(shard); }
    QVariantMap shard(const QString& shard) const { return shards_.value(shard); }
    QVariantMap toMap() const;
    qsizetype fileCount() const;

private:
    QMap<QString, QVariantMap> shards_;
};
