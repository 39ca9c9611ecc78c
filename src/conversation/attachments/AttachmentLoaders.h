#pragma once

#include "iphone/iTunesBackupInfo.h"
#include "model/MessageManager.h"

#include <QSet>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class historyModeliTunesProtocol;

// The attachment loaders of the main controller: cells, the copy pop-up and the save tasks
// never open an attachment themselves but ask here by the key a record carries. A loader finds
// the attachment record in the source's reader, works out the file's place in the working
// folder, extracts (and decrypts) it from an iPhone backup on first use or reads a plain
// backup's file in place, and answers whether the file is there.
//
// Places read from a database (an iOS Messages "attachmentpath", a WhatsApp media path) are
// resolved inside the working folder before anything is read, extracted or previewed: one that
// climbs out answers NO.
//
// No widgets; any thread. An extraction runs once per destination at a time: a second caller
// for the same file waits for the first and then finds the file. Extraction states of records
// are read and written under the same lock.
class AttachmentLoaders {
public:
    // What the loaders use of the main controller, each callable from any thread.
    struct Host {
        std::function<std::shared_ptr<MessageManager>(quint64 source)> reader;
        // The selected history row's cell type (6 iPhone, 7 iPhone backup, 8 archive ...).
        std::function<quint64()> getCurrentSource;
        // The selected history row's path: for an iPhone its backup's key.
        std::function<QString()> currentHistoryPath;
        // The working folder of the selected row, ending in "/".
        std::function<QString()> getDeviceTypeDataDir;
        // The iPhone backup model; none while there is none.
        std::function<historyModeliTunesProtocol*()> backupFiles;
    };

    explicit AttachmentLoaders(Host host);

    // The attachment record of sources 0, 3 and 4 from their reader; NO for any other source.
    bool GetAttachmentRecord(quint64 source, const QString& key,
                             TAttachmentRecordPtr& attachmentRecord) const;
    // iOS Messages ("MediaDomain"): path is the file to read now, destPath its place in the
    // working folder and the base name of its previews. They differ only for a backup stored
    // plain, whose file is read in place; an encrypted (unlocked) backup's file is decrypted
    // into the working folder once.
    bool loadAttachmentiOSSMS(const QString& domain, const QString& key, TAttachmentRecordPtr& record,
                              QString& path, QString& destPath);
    // iPhone WhatsApp (1) or WhatsApp Business (2), the full file or its thumbnail. The media
    // record out-parameter stays empty.
    bool loadAttachmentiOSWhatsApp(quint64 source, const QString& key, bool fullOrThumb,
                                   TAttachmentRecordPtr& mediaItemRecord, QString& path, QString& destPath);
    // Android WhatsApp (5) or WhatsApp Business (6): the file below the working folder's
    // "WhatsApp/" or "WhatsApp Business/".
    bool loadAttachmentAndroidWhatsApp(quint64 source, const QString& key,
                                       TAttachmentRecordPtr& WhatsAppAndroidMessageMedia, QString& path,
                                       QString& destPath);
    // Messenger: the attachment's absolute path; a folder counts.
    bool loadAttachmentMessenger(const QString& key, TAttachmentRecordPtr& record, QString& destPath);
    // The preview picture of an attachment (see AttachmentPreview).
    bool loadAttachmentPreview(const QString& sourcePath, const QString& destPath, const QString& destMime,
                               QString& previewSmallPath, double resolution);
    // The small preview of an iOS Messages sticker at 72 dpi, or "" when its file or preview
    // cannot be had: the iOS Messages reader's sticker hook.
    QString stickerPreview(const QString& attachmentKey);

private:
    // The backup of the selected history row with its file index; false when the row is no
    // iPhone (6, 7) or an archive (8), which answer NO. `backup` stays null for an archive or a
    // missing backup.
    bool backupOfSelectedRow(iTunesBackupInfoPtr& backup, historyModeliTunesProtocol*& files) const;
    // Extracts the file of atomPath to destPath once, unless the record's state field says it
    // is out already. iOS Messages extracts only from state "1" and marks "2" afterwards;
    // WhatsApp extracts from any state but "2" and marks "2" first.
    void extractOnce(historyModeliTunesProtocol& files, const iTunesBackupInfoPtr& backup,
                     const QString& atomPath, const QString& destPath, TAttachmentRecord& record,
                     const QString& stateField, bool whatsAppRule);

    Host host_;
    std::mutex mutex_;
    std::condition_variable extracted_;
    QSet<QString> extracting_;
};
