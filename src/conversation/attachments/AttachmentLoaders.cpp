/*
 * Finds the file behind an attachment key for several message sources. Each loader asks a reader
 * from the Host for the record, reads the stored place from it under mutex_, and resolves that
 * place inside the working folder with placeInside. backupOfSelectedRow then decides from the
 * selected row whether a backup is involved. A plain backup's own file is named as path, while an
 * archive or an encrypted backup uses the working-folder place, which extractOnce fills once. The
 * extracting_ set and the extracted_ condition make callers for the same destination take turns,
 * and stickerPreview chains the iOS Messages loader with the preview maker.
 */
#include "conversation/attachments/AttachmentLoaders.h"

#include "cells/AttachmentPreview.h"
#include "iphone/historyModeliTunesProtocol.h"
#include "model/WhatsAppAttachmentReader.h"
#include "platform/SafePath.h"
#include "platform/VersionString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

// The state written once a file is out. extractOnce compares against it under both rules, and the
// iOS Messages rule also compares against "1".
const QString kExtracted = QStringLiteral("2");

// A stored place is appended to its folder as text, so a leading "/" does not make it absolute.
QString relativePart(const QString& place) {
    // Skips every leading slash, so "//a/b" gives "a/b" and a place made only of slashes gives "".
    qsizetype start = 0;
    while (start < place.size() && place.at(start) == u'/') ++start;
    return place.mid(start);
}

// The place inside the folder, or empty when it climbs out of it.
QString placeInside(const QString& folder, const QString& place) {
    // value_or folds an escaping place into "", so callers test a single isEmpty for both an empty
    // place and one that climbs out.
    return SafePath::resolveInside(folder, relativePart(place)).value_or(QString());
}

// A backup stored plain ("IsEncrypted" 1) keeps its files readable where they lie; an encrypted
// one (2 locked, 3 unlocked) only through a decrypting extraction.
bool readInPlace(const iTunesBackupInfoPtr& backup) { return backup->isEncrypted() == 1; }

// Null when the source has no reader or its reader is another MessageManager kind; the WhatsApp
// loaders then answer false.
WhatsAppAttachmentReader* whatsAppReader(const std::shared_ptr<MessageManager>& reader) {
    return dynamic_cast<WhatsAppAttachmentReader*>(reader.get());
}

}  // namespace

AttachmentLoaders::AttachmentLoaders(Host host) : host_(std::move(host)) {}

bool AttachmentLoaders::GetAttachmentRecord(quint64 source, const QString& key,
                                            TAttachmentRecordPtr& attachmentRecord) const {
    // Cleared first so that a false answer never leaves an earlier record in the out-parameter.
    attachmentRecord.reset();
    // Sources 1, 2, 5 and 6 are refused before any reader is asked; the loaders below fetch their
    // records with the platform-specific calls of WhatsAppAttachmentReader.
    if (source != 0 && source != 3 && source != 4) return false;
    const auto reader = host_.reader ? host_.reader(source) : nullptr;
    return reader && reader->GetAttachmentRecord(key, attachmentRecord);
}

bool AttachmentLoaders::backupOfSelectedRow(iTunesBackupInfoPtr& backup,
                                            historyModeliTunesProtocol*& files) const {
    backup.reset();
    files = nullptr;
    // Without a getCurrentSource callback the row counts as type 0, which is neither an archive
    // nor an iPhone, so every loader answers false.
    const quint64 cellType = host_.getCurrentSource ? host_.getCurrentSource() : 0;
    // An archive answers true with null backup and files, so the loaders skip extraction and only
    // check the working-folder place.
    if (cellType == 8) return true;
    if (cellType != 6 && cellType != 7) return false;
    files = host_.backupFiles ? host_.backupFiles() : nullptr;
    // The backups map is keyed by the row's path; an unknown key yields a null backup, and the
    // loaders then skip extraction as for an archive.
    if (files && host_.currentHistoryPath) backup = files->backups().value(host_.currentHistoryPath());
    // The reading task loads the file index; a loader that comes first loads it itself.
    if (backup && !backup->index()) files->readiTunesBackupManifestFile(backup);
    return true;
}

void AttachmentLoaders::extractOnce(historyModeliTunesProtocol& files, const iTunesBackupInfoPtr& backup,
                                    const QString& atomPath, const QString& destPath,
                                    TAttachmentRecord& record, const QString& stateField, bool whatsAppRule) {
    std::unique_lock lock(mutex_);
    // Blocks while another thread extracts to the same destPath. The predicate is rechecked on
    // every notify_all, so the end of an unrelated extraction only wakes this thread briefly.
    extracted_.wait(lock, [&] { return !extracting_.contains(destPath); });
    const QString state = record.value(stateField).toString();
    // With the iOS Messages rule, states "" and "2" return and only "1" goes on. With
    // whatsAppRule, "" and "1" go on and only "2" returns. The state is read after the wait, so a
    // waiter sees what the finished extraction wrote.
    if (whatsAppRule ? state == kExtracted : state != QLatin1String("1")) return;
    // WhatsApp marks the file first, so a failed extraction is not tried again.
    if (whatsAppRule) record.insert(stateField, kExtracted);
    // Registered before unlocking, so later callers for this destination block at the wait while
    // the slow extraction runs without the lock.
    extracting_.insert(destPath);
    lock.unlock();

    // Written under a temporary name and renamed, so no reader sees a half-written file.
    QDir().mkpath(QFileInfo(destPath).absolutePath());
    const QString partial = destPath + QStringLiteral(".extracting");
    // Removes a leftover partial file from an interrupted run before extractFile writes to that
    // name.
    QFile::remove(partial);
    if (files.extractFile(backup, atomPath, partial) && QFileInfo(partial).isFile()) {
        std::error_code error;
        // This overload reports failure through error instead of throwing, and a failed rename
        // drops the partial so no stray file stays behind.
        std::filesystem::rename(QFile::encodeName(partial).toStdString(),
                                QFile::encodeName(destPath).toStdString(), error);
        if (error) QFile::remove(partial);
    } else {
        QFile::remove(partial);
    }

    lock.lock();
    // The iOS Messages rule marks "2" after success and after failure alike, so that record is not
    // extracted again either; the mark is written under the lock.
    if (!whatsAppRule) record.insert(stateField, kExtracted);
    extracting_.remove(destPath);
    // Wakes every waiter; those for this destPath now see the new state and return without
    // extracting.
    extracted_.notify_all();
}

bool AttachmentLoaders::loadAttachmentiOSSMS(const QString& domain, const QString& key,
                                             TAttachmentRecordPtr& record, QString& path, QString& destPath) {
    record.reset();
    path.clear();
    destPath.clear();
    if (key.isEmpty()) return false;
    // iOS Messages records always come from source 0's reader, whatever domain is passed.
    const auto reader = host_.reader ? host_.reader(0) : nullptr;
    TAttachmentRecordPtr attachment;
    if (!reader || !reader->GetAttachmentRecord(key, attachment) || !attachment) return false;
    record = attachment;

    const QString folder = host_.getDeviceTypeDataDir ? host_.getDeviceTypeDataDir() : QString();
    QString stored;
    {
        std::lock_guard lock(mutex_);
        // Read under mutex_ because extractOnce writes the extraction state of this same record
        // from other threads.
        stored = attachment->value(QStringLiteral("attachmentpath")).toString();
    }
    if (stored.isEmpty()) return false;
    QString relative = stored;
    // Example: "~/Library/SMS/a.jpg" becomes stored "/Library/SMS/a.jpg", with atomPath
    // "MediaDomain/Library/SMS/a.jpg" and relative "var/mobile/Library/SMS/a.jpg". A place without
    // "~/", or a bare "~/", is used unchanged for both.
    if (stored.size() > 2 && stored.startsWith(QLatin1String("~/"))) {
        stored = stored.mid(1);
        relative = QStringLiteral("var/mobile") + stored;
    }
    const QString atomPath = domain + stored;
    const QString place = placeInside(folder, relative);
    if (place.isEmpty()) return false;
    destPath = place;

    iTunesBackupInfoPtr backup;
    historyModeliTunesProtocol* files = nullptr;
    // A row that is neither an iPhone nor an archive answers false here, with record already set.
    if (!backupOfSelectedRow(backup, files)) return false;
    // For a plain backup, path is the backup's own file and destPath still names the
    // working-folder place used for previews; nothing is extracted.
    if (backup && files && readInPlace(backup)) {
        path = files->GetAtomFileName(backup, atomPath);
    } else {
        path = destPath;
        if (backup && files)
            extractOnce(*files, backup, atomPath, destPath, *attachment,
                        QStringLiteral("backupextractstatus"), false);
    }
    // The answer is whether the file to read exists now, so a file extracted by an earlier call
    // counts.
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool AttachmentLoaders::loadAttachmentiOSWhatsApp(quint64 source, const QString& key, bool fullOrThumb,
                                                  TAttachmentRecordPtr& mediaItemRecord, QString& path,
                                                  QString& destPath) {
    mediaItemRecord.reset();
    path.clear();
    destPath.clear();
    if (key.isEmpty()) return false;
    // Any source other than 1 is treated as Business and reads from reader 2.
    const bool business = source != 1;
    const auto reader = host_.reader ? host_.reader(business ? 2 : 1) : nullptr;
    WhatsAppAttachmentReader* whatsApp = whatsAppReader(reader);
    TAttachmentRecordPtr media;
    if (!whatsApp || !whatsApp->GetAttachmentRecord_iOS(key, media) || !media) return false;

    // The container moved to the shared group folder with WhatsApp 2.18; each part is compared by
    // itself, as the program always has (so 3.2 counts as old).
    const QString version = whatsApp->SPClientVersion();
    const VersionTriple parsed = parseVersionString(version);
    // An unknown (empty) client version is treated as the new group-folder layout.
    const bool newLayout = (parsed.major >= 2 && parsed.minor >= 18) || version.isEmpty();
    const QString domain =
        newLayout ? (business ? QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsAppSMB.shared")
                              : QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared"))
                  : (business ? QStringLiteral("AppDomain-net.whatsapp.WhatsAppSMB")
                              : QStringLiteral("AppDomain-net.whatsapp.WhatsApp"));
    const QString appFolder = newLayout ? QStringLiteral("Message") : QStringLiteral("Library");
    const QString subfolder = business ? QStringLiteral("wabusiness/") : QStringLiteral("whatsapp/");

    QString local;
    {
        std::lock_guard lock(mutex_);
        // fullOrThumb true reads the full media path, false the thumbnail path.
        local =
            media->value(fullOrThumb ? QStringLiteral("ZMEDIALOCALPATH") : QStringLiteral("ZXMPPTHUMBPATH"))
                .toString();
    }
    if (local.isEmpty()) return false;
    // Example: local "Media/x/a.jpg", new layout, not Business: atomPath
    // "AppDomainGroup-group.net.whatsapp.WhatsApp.shared/Message/Media/x/a.jpg" and place
    // "whatsapp/Message/Media/x/a.jpg" below the folder. Only the place strips leading slashes.
    const QString atomPath = domain + u'/' + appFolder + u'/' + local;
    const QString folder = host_.getDeviceTypeDataDir ? host_.getDeviceTypeDataDir() : QString();
    const QString place = placeInside(folder, subfolder + appFolder + u'/' + relativePart(local));
    if (place.isEmpty()) return false;
    destPath = place;

    iTunesBackupInfoPtr backup;
    historyModeliTunesProtocol* files = nullptr;
    if (!backupOfSelectedRow(backup, files)) return false;
    if (backup && files && readInPlace(backup)) {
        path = files->GetAtomFileName(backup, atomPath);
    } else {
        path = destPath;
        if (backup && files)
            extractOnce(*files, backup, atomPath, destPath, *media, QStringLiteral("BackupExtractStatus"),
                        true);
    }
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool AttachmentLoaders::loadAttachmentAndroidWhatsApp(quint64 source, const QString& key,
                                                      TAttachmentRecordPtr& WhatsAppAndroidMessageMedia,
                                                      QString& path, QString& destPath) {
    WhatsAppAndroidMessageMedia.reset();
    path = QLatin1String("");
    destPath = QLatin1String("");
    // Unlike the iOS loader, the source number goes straight to host_.reader, so only 5 and 6 may
    // pass.
    if (key.isEmpty() || (source != 5 && source != 6)) return false;
    const QString folder = host_.getDeviceTypeDataDir ? host_.getDeviceTypeDataDir() : QString();
    const QString base =
        folder + (source == 6 ? QStringLiteral("WhatsApp Business/") : QStringLiteral("WhatsApp/"));
    WhatsAppAttachmentReader* whatsApp = whatsAppReader(host_.reader ? host_.reader(source) : nullptr);
    TAttachmentRecordPtr media;
    if (!whatsApp || !whatsApp->GetAttachmentRecord_Android(key, media) || !media) return false;
    WhatsAppAndroidMessageMedia = media;
    const QString stored = media->value(QStringLiteral("file_path")).toString();
    if (stored.isEmpty()) return false;
    // No backup or extraction is involved: the file is expected below base already, so path and
    // destPath are the same place.
    const QString place = placeInside(base, stored);
    // Tested before the outputs are set, so a missing file answers false with both paths empty but
    // the record filled.
    if (place.isEmpty() || !QFileInfo::exists(place)) return false;
    path = place;
    destPath = place;
    return true;
}

bool AttachmentLoaders::loadAttachmentMessenger(const QString& key, TAttachmentRecordPtr& record,
                                                QString& destPath) {
    record.reset();
    destPath = QLatin1String("");
    if (key.isEmpty()) return false;
    const auto reader = host_.reader ? host_.reader(3) : nullptr;
    TAttachmentRecordPtr attachment;
    if (!reader || !reader->GetAttachmentRecord(key, attachment) || !attachment) return false;
    record = attachment;
    // The stored path is used as it stands, without placeInside, and QFileInfo::exists also
    // accepts a folder.
    destPath = attachment->value(QStringLiteral("attachmentpath")).toString();
    return !destPath.isEmpty() && QFileInfo::exists(destPath);
}

bool AttachmentLoaders::loadAttachmentPreview(const QString& sourcePath, const QString& destPath,
                                              const QString& destMime, QString& previewSmallPath,
                                              double resolution) {
    return AttachmentPreview::loadAttachmentPreview(sourcePath, destPath, destMime, previewSmallPath,
                                                    resolution);
}

QString AttachmentLoaders::stickerPreview(const QString& attachmentKey) {
    TAttachmentRecordPtr record;
    QString path;
    QString destPath;
    if (!loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), attachmentKey, record, path, destPath))
        return {};
    QString preview;
    // An empty MIME type is passed on when there is no record; 72 is the resolution given to the
    // preview maker.
    const QString mime = record ? record->value(QStringLiteral("mimetype")).toString() : QString();
    if (!loadAttachmentPreview(path, destPath, mime, preview, 72)) return {};
    return preview;
}
