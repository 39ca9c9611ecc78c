#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

// What the attachment loaders ask of the iPhone backup model: the backups by the history
// row's path, and a file of a backup by its domain-relative place ("MediaDomain/Library/SMS/
// ..."), read in place or copied out (decrypted for an encrypted backup). Any thread; the
// model guards its own state.
class iTunesBackupFilesProtocol {
public:
    virtual ~iTunesBackupFilesProtocol() = default;

    // History path -> the backup's information: "filepath", "plist" (with "IsEncrypted"),
    // "ProductVersion" and the manifest data.
    virtual QMap<QString, QVariantMap> backups() const = 0;
    // The path of the file inside the backup folder; empty when unknown.
    virtual QString GetAtomFileName(const QVariantMap& backup, const QString& atomPath) = 0;
    // Copies the file out of the backup to destPath (whose folder exists); the answer is whether
    // it was written.
    virtual bool extractFile(const QVariantMap& backup, const QString& atomPath, const QString& destPath) = 0;
};
