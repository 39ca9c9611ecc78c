#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// Writes iPhone backups in the device-backup format for tests and benchmarks: the three
// plists, the index as "Manifest.db" (files in two-character subfolders) or "Manifest.mbdb"
// (files flat in the folder), and for an encrypted backup a keybag with a known password and
// small iteration counts, per-file keys wrapped with class keys, and an encrypted index with
// its "ManifestKey". Everything is made here through OpenSSL; nothing comes from a phone.
class BackupGenerator {
public:
    enum class Layout { ManifestDB, MBDB };
    // None: a plain backup. SHA1: the older single derivation ("statusversion" 2.4).
    // SHA256: the newer double derivation ("statusversion" 3.3).
    enum class Derivation { None, SHA1, SHA256 };

    struct Entry {
        QString domain;
        QString relativePath;
        QByteArray content;
        int kind = 1;  // 1 file, 2 directory, 4 symbolic link
        quint64 protectionClass = 3;
        QString fileID;      // Manifest.db only: overrides the computed identifier
        bool stored = true;  // false: in the index, but no stored file
    };

    BackupGenerator(Layout layout, Derivation derivation, QByteArray password = {});

    // A file (its parent directories are added to the index as well).
    void addFile(const QString& domain, const QString& relativePath, const QByteArray& content,
                 quint64 protectionClass = 3);
    void addDirectory(const QString& domain, const QString& relativePath);
    // Any index row as it stands, for hostile and odd manifests.
    void addEntry(const Entry& entry) { entries_.append(entry); }
    // A stored file under an identifier only, with no index row (the fixed-identifier fallbacks).
    void addStoredOnly(const QString& fileID, const QByteArray& content) {
        storedOnly_.insert(fileID, content);
    }

    // The plists as written; tests change or remove values before write().
    QVariantMap& infoPlist() { return info_; }
    QVariantMap& manifestPlist() { return manifest_; }
    QVariantMap& statusPlist() { return status_; }
    void setIterations(quint64 iter, quint64 dpic) {
        iter_ = iter;
        dpic_ = dpic;
    }
    // Counts the keybag states instead of those it was made with (0: the real one), for a
    // keybag that asks for more rounds than anyone would wait for.
    void setStatedIterations(quint64 iter, quint64 dpic) {
        statedIter_ = iter;
        statedDpic_ = dpic;
    }
    // The class under which the manifest key is wrapped (3 by default).
    void setManifestKeyClass(quint64 clas) { manifestClass_ = clas; }
    // Writes the backup into `folder` (made when missing). False on a write failure.
    bool write(const QString& folder);

    // Helpers shared with the keybag tests.
    static QByteArray wrapKey(const QByteArray& kek, const QByteArray& key);       // RFC 3394, by OpenSSL
    static QByteArray encryptCBC(const QByteArray& key, const QByteArray& plain);  // zero IV, PKCS#7
    static QByteArray block(const char* tag, const QByteArray& value);
    static QByteArray be32(quint32 value);
    static QByteArray randomBytes(int count);
    static QByteArray fileArchive(quint64 protectionClass, const QByteArray& wrappedKey);
    QByteArray classKey(quint64 clas) const { return classKeys_.value(clas); }

private:
    QByteArray passwordKey() const;
    QByteArray keybagBlob() const;
    bool writeManifestDB(const QString& folder, const QString& path, const QList<Entry>& entries,
                         const QList<QByteArray>& archives);
    bool writeMBDB(const QString& path, const QList<Entry>& entries, const QList<QByteArray>& wrapped);

    Layout layout_;
    Derivation derivation_;
    QByteArray password_;
    quint64 iter_ = 10;
    quint64 dpic_ = 10;
    quint64 statedIter_ = 0;
    quint64 statedDpic_ = 0;
    quint64 manifestClass_ = 3;
    QByteArray salt_, dpsl_;
    QMap<quint64, QByteArray> classKeys_;
    QList<Entry> entries_;
    QMap<QString, QByteArray> storedOnly_;
    QVariantMap info_, manifest_, status_;
};
