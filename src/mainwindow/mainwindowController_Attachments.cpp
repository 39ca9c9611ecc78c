/*
 * Builds an AttachmentLoaders object and forwards every attachment request from the controller to
 * it. makeAttachmentLoaders must run before any forwarding method, because each one dereferences
 * attachmentLoaders_ directly. The Host hands the loaders callbacks into the controller: the
 * reader for a source, the current source, the selected history path, the device data directory
 * and the iTunes backup model. The callbacks are invoked when a load needs them, so they see the
 * controller's state at that moment rather than at construction.
 */
#include "mainwindow/mainwindowController.h"

#include "iphone/historyModeliTunes.h"
#include "conversation/attachments/AttachmentLoaders.h"
#include "mainwindow/historyIndexControllerProtocol.h"

// Each callback captures this. The controller owns the loaders through a unique_ptr, so no
// callback can outlive the controller.
void mainwindowController::makeAttachmentLoaders() {
    AttachmentLoaders::Host host;
    host.reader = [this](quint64 source) { return reader(source); };
    host.getCurrentSource = [this] { return getCurrentSource(); };
    host.currentHistoryPath = [this] {
        // With no history controller or no selected cell the path is an empty QString, not an
        // error.
        const historyIndexCellPtr cell = history_ ? history_->getCellSelected() : nullptr;
        return cell ? cell->indexPath() : QString();
    };
    // The loaders always receive the directory for the false case of getDeviceTypeDataDir.
    host.getDeviceTypeDataDir = [this] { return getDeviceTypeDataDir(false); };
    host.backupFiles = [this]() -> historyModeliTunesProtocol* { return myHistoryModeliTunes(); };
    attachmentLoaders_ = std::make_unique<AttachmentLoaders>(std::move(host));
}

bool mainwindowController::GetAttachmentRecord(quint64 source, const QString& key,
                                               TAttachmentRecordPtr& attachmentRecord) const {
    // The result and the filled-in record come straight from the loaders; this method adds no
    // checks of its own.
    return attachmentLoaders_->GetAttachmentRecord(source, key, attachmentRecord);
}

bool mainwindowController::loadAttachmentiOSSMS(const QString& domain, const QString& key,
                                                TAttachmentRecordPtr& record, QString& path,
                                                QString& destPath) {
    return attachmentLoaders_->loadAttachmentiOSSMS(domain, key, record, path, destPath);
}

bool mainwindowController::loadAttachmentiOSWhatsApp(quint64 source, const QString& key, bool fullOrThumb,
                                                     TAttachmentRecordPtr& mediaItemRecord, QString& path,
                                                     QString& destPath) {
    return attachmentLoaders_->loadAttachmentiOSWhatsApp(source, key, fullOrThumb, mediaItemRecord, path,
                                                         destPath);
}

bool mainwindowController::loadAttachmentAndroidWhatsApp(quint64 source, const QString& key,
                                                         TAttachmentRecordPtr& WhatsAppAndroidMessageMedia,
                                                         QString& path, QString& destPath) {
    return attachmentLoaders_->loadAttachmentAndroidWhatsApp(source, key, WhatsAppAndroidMessageMedia, path,
                                                             destPath);
}

bool mainwindowController::loadAttachmentMessenger(const QString& key, TAttachmentRecordPtr& record,
                                                   QString& destPath) {
    return attachmentLoaders_->loadAttachmentMessenger(key, record, destPath);
}

bool mainwindowController::loadAttachmentPreview(const QString& sourcePath, const QString& destPath,
                                                 const QString& destMime, QString& previewSmallPath,
                                                 double resolution) {
    return attachmentLoaders_->loadAttachmentPreview(sourcePath, destPath, destMime, previewSmallPath,
                                                     resolution);
}
