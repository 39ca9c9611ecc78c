#pragma once

#include "iphone/historyModeliTunesProtocol.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <mutex>
#include <optional>

class QIODevice;

// The iPhone backups in the device-backup (MobileSync) format: where they live, what one
// backup holds (its description), its file index, its keybag and unlocking, and the
// extraction of the message files into the working copies the readers open.
//
// One instance, owned by the main window controller for the whole run. No widgets: what it
// needs of the window (the selected entry's working folder and type) it asks through Host,
// and progress goes through ProgressRouter. The folder check and the building of
// descriptions run on their callers' threads; everything else on any thread.
class historyModeliTunes : public historyModeliTunesProtocol {
public:
    // The selected history entry as the extraction needs it; each query may be made from any
    // thread.
    struct Host {
        std::function<QString()> workingFolder;  // W, ending in "/"
        std::function<quint64()> currentSource;  // the selected entry's cell type
    };

    // `dataStorePath` defaults to the program's data folder; a tool passes a folder of its own.
    explicit historyModeliTunes(QString dataStorePath = {});

    void setHost(Host host) { host_ = std::move(host); }
    const QString& dataStorePath() const { return dataStorePath_; }

    // ---- folder and description -----------------------------------------------------------
    QMap<QString, iTunesBackupInfoPtr> backups() const override;
    void setBackups(const QMap<QString, iTunesBackupInfoPtr>& backups);
    quint64 iTunesBackupSymLinkStatus() const { return iTunesBackupSymLinkStatus_; }
    void setITunesBackupSymLinkStatus(quint64 status) { iTunesBackupSymLinkStatus_ = status; }

    // Linux has no system device-backup folder: the program keeps one in its data folder.
    // Never created here; only a backup written there creates it.
    static QString deviceBackupFolder();
    // Status of deviceBackupFolder(): 0 link to an existing item, 1 folder, 2 nothing (or a
    // plain file), 3 dangling link; stored with the link's target in the settings store.
    void checkiTunesBackupPathSymLinkStatus();
    // Lists no backups: sets the flag and answers true.
    bool readiTunesBackups(bool* flag);
    // Builds the description of the folder `path` (ending in "/") and files it in backups()
    // when a marker file is there; callers look for the entry. A description file whose
    // property list is refused unread (nesting too deeply, or unfolding past its size) files
    // nothing: false, with `refusal` (when given) naming the file and the reason.
    bool readiTunesBackup(const QString& path, const QVariant& backupMode, QString* refusal = nullptr);
    static QVariantMap readiTunesBackupInfoPlist(const QString& path);
    static QVariantMap readiTunesBackupManifestPlist(const QString& path);
    static QVariantMap readiTunesBackupStatusPlist(const QString& path);
    static bool GetiOSVersion(const QVariantMap& backupInfo, qint64* iOSVersionMajor,
                              qint64* iOSVersionMinor);
    bool GetiOSVersion(const iTunesBackupInfoPtr& backupInfo, qint64* iOSVersionMajor,
                       qint64* iOSVersionMinor) const override;

    // ---- manifests -------------------------------------------------------------------------
    void readiTunesBackupManifestFile(const iTunesBackupInfoPtr& backupInfo) override;
    static std::optional<BackupManifestIndex> readiTunesBackupManifestDB(const QString& path);
    static std::optional<BackupManifestIndex> readiTunesBackupManifestMBDB(const QString& path, qint64 size);
    static quint64 getFileAtomsCount(const BackupAtom* atom, bool isiOS10);
    QString GetAtomFileName(const iTunesBackupInfoPtr& backupInfo, const QString& atomPath) const override;
    static quint64 getIntFromData(const QByteArray& data, int intSize);
    // The SHA-1 of "domain-relativePath" as 40 lower-case hexadecimal digits.
    static QString fileIdentifier(const QString& domain, const QString& relativePath);
    static QString atomKey(const QString& domain, const QString& relativePath);
    // The stored file of an identifier inside the backup folder (sharded or flat); empty when
    // the identifier is not 40 hexadecimal digits.
    static QString storedFilePath(const QString& backupFolder, const QString& fileID, bool isiOS10);
    // The stored file of an identifier opened for reading, or -1. A stored file or shard folder
    // that is a symbolic link (or anything but a regular file) is refused: a backup names its
    // own files, never others through links.
    static int openStoredFile(const QString& backupFolder, const QString& fileID, bool isiOS10);
    // Where the clear copy of an unlocked backup's Manifest.db is kept until its index is
    // read: a name of its own per backup, in the data folder, never beside the backup.
    QString decryptedManifestPath(const QString& backupFolder) const;

    // ---- keybag and unlocking -------------------------------------------------------------
    static BackupKeybag readiTunesBackupManifestPlistKeybag(const QByteArray& blob);
    // The password is taken as its UTF-8 bytes; the caller wipes its copy after the call.
    static bool unlockWithPasscode(BackupKeybag& keybag, const QByteArray& password);
    static bool unlockWithPasscodeV2(BackupKeybag& keybag, const QByteArray& password);
    static QByteArray PBKDF2_SHA256(const QByteArray& password, const QByteArray& salt, quint64 iterations,
                                    int keyLength);
    static QByteArray AESUnwrap(const QByteArray& kek, const QByteArray& wrapped);
    static QByteArray unwrapKeyForClass(const BackupKeybag& keybag, quint64 protectClass,
                                        const QByteArray& persistentKey);
    // False when the manifest key does not unwrap, or the input cannot be read or the output
    // written whole (a partial output is removed: it would be read as an empty index).
    bool decryptManifestDB(const QString& manifestPath, const QString& outputPath,
                           const iTunesBackupInfoPtr& backupInfo) const;
    // Streams the input through AES-CBC in 512 KiB chunks into the output (replacing it),
    // dropping a valid PKCS#7 padding at the end when asked. False when the input cannot be
    // read or the output cannot be written whole.
    static bool AESDecryptCBC_V3(const QString& inputPath, const QString& outputPath, const QByteArray& key,
                                 const QByteArray& iv, bool removePkcs5Padding);
    // The same from an open descriptor, which the call closes.
    static bool AESDecryptCBC_V3(int inputDescriptor, const QString& outputPath, const QByteArray& key,
                                 const QByteArray& iv, bool removePkcs5Padding);
    // Devices derive with 10,000,000 rounds ("DPIC") at most so far; a keybag that asks for
    // more than this (up to 2^32 - 1) would keep a core busy for up to an hour before the
    // password is even checked, so it is refused.
    static constexpr quint64 kMaxDerivationRounds = 50000000;
    // The text shown when a keybag asks for more rounds than that, beside the wrong password's.
    static constexpr const char* kTooManyRoundsText = "Backup Keybag Error, Too Many Rounds!";
    // True when the keybag's "ITER" or "DPIC" is above kMaxDerivationRounds.
    static bool derivationTooLong(const BackupKeybag& keybag);
    // The unlock worker's part: the keybag (parsed once), the derivation the backup's
    // "statusversion" calls for, and for a Manifest.db backup the decryption of its index into
    // decryptedManifestPath(); on success the description becomes state 3.
    // `tooManyRounds`, when given, tells a keybag refused for its rounds from a wrong password.
    bool unlockBackup(const iTunesBackupInfoPtr& backupInfo, const QByteArray& password,
                      bool* tooManyRounds = nullptr);

    // ---- extraction ------------------------------------------------------------------------
    bool extractFile(const iTunesBackupInfoPtr& backupInfo, const QString& atomPath,
                     const QString& destPath) override;
    bool extractFileSetting(const iTunesBackupInfoPtr& backupInfo) override;
    bool extractFileSMS(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex, quint64 sectionPercent,
                        quint64 notifyType) override;
    bool extractFileMMS(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex, quint64 sectionPercent,
                        quint64 notifyType) override;
    bool extractFileWhatsapp(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                             quint64 sectionPercent, quint64 notifyType, bool dontLoadMMS) override;
    bool extractFileWABusiness(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                               quint64 sectionPercent, quint64 notifyType, bool dontLoadMMS) override;
    bool extractFileMessenger(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                              quint64 sectionPercent, quint64 notifyType, bool dontLoadMMS);
    bool copyBackupContent(const iTunesBackupInfoPtr& backupInfo, const BackupAtom* atom,
                           const QString& toPath, quint64 sectionIndex, quint64 notifyType);
    bool copyBackupContent(const iTunesBackupInfoPtr& backupInfo, const QString& fromFileName,
                           const QString& toPath, quint64 sectionIndex, quint64 notifyType);
    bool decryptBackupContent(const iTunesBackupInfoPtr& backupInfo, const BackupAtom* atom,
                              const QString& toPath, quint64 sectionIndex, quint64 notifyType);

    // The wrapped key (40 bytes) and protection class of an encrypted stored file; false when
    // the atom's key material is missing or damaged.
    static bool fileKeyMaterial(const BackupAtom& atom, bool isiOS10, QByteArray* wrappedKey,
                                quint64* protectClass);

private:
    enum class Method { Copy, Decrypt };
    // The destination folder of one tree extraction and the folders below it already made
    // and checked to stay inside it (checked once per folder, not once per file).
    struct TreeDestination {
        QString root;
        QSet<QString> readyFolders;
    };
    bool extractTree(Method method, const iTunesBackupInfoPtr& backupInfo, const BackupAtom* atom,
                     const QString& toPath, TreeDestination& destination, quint64 sectionIndex,
                     quint64 notifyType);
    bool extractOne(Method method, const iTunesBackupInfoPtr& backupInfo, const BackupAtom* atom,
                    const QString& toPath, bool folderReady, quint64 sectionIndex, quint64 notifyType);
    static std::optional<QString> memberDestination(TreeDestination& destination,
                                                    const QString& relativePath);
    static bool ensureFolder(TreeDestination& destination, const QString& folder);
    bool extractTwoContainers(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                              quint64 sectionPercent, quint64 notifyType, bool dontLoadMMS, bool business);
    QString workingFolder() const;
    quint64 currentSource() const;

    QString dataStorePath_;
    Host host_;
    mutable std::mutex mutex_;  // guards backups_
    QMap<QString, iTunesBackupInfoPtr> backups_;
    quint64 iTunesBackupSymLinkStatus_ = 2;
};
