/*
 * Forwards each attachment lookup and load from the attachment copier to the main window
 * controller. The controller is held through a QPointer, so a destroyed controller reads as null.
 * When it is gone, every method returns false without calling anything, and its out-parameters
 * keep whatever the caller passed in. Otherwise each method returns the controller's own answer,
 * and the controller fills in the record and the paths.
 */
#include "mainwindow/saveAttachmentLoadersAdapter.h"

#include "mainwindow/mainwindowController.h"

saveAttachmentLoadersAdapter::saveAttachmentLoadersAdapter(mainwindowController* controller)
    : controller_(controller) {}

bool saveAttachmentLoadersAdapter::GetAttachmentRecord(quint64 source, const QString& key,
                                                       TAttachmentRecordPtr& attachmentRecord) const {
    // The && short-circuits, so with no controller the controller call is never made and
    // attachmentRecord is left untouched.
    return controller_ && controller_->GetAttachmentRecord(source, key, attachmentRecord);
}

bool saveAttachmentLoadersAdapter::loadAttachmentiOSSMS(const QString& domain, const QString& key,
                                                        TAttachmentRecordPtr& record, QString& path,
                                                        QString& destPath) {
    return controller_ && controller_->loadAttachmentiOSSMS(domain, key, record, path, destPath);
}

bool saveAttachmentLoadersAdapter::loadAttachmentiOSWhatsApp(quint64 source, const QString& key,
                                                             bool fullOrThumb,
                                                             TAttachmentRecordPtr& mediaItemRecord,
                                                             QString& path, QString& destPath) {
    // The source, key and fullOrThumb go through unchanged, and the boolean result is the
    // controller's.
    return controller_ &&
           controller_->loadAttachmentiOSWhatsApp(source, key, fullOrThumb, mediaItemRecord, path, destPath);
}

bool saveAttachmentLoadersAdapter::loadAttachmentAndroidWhatsApp(
    quint64 source, const QString& key, TAttachmentRecordPtr& WhatsAppAndroidMessageMedia, QString& path,
    QString& destPath) {
    return controller_ && controller_->loadAttachmentAndroidWhatsApp(source, key, WhatsAppAndroidMessageMedia,
                                                                     path, destPath);
}

// Unlike the other loaders, Messenger takes no source and no path out-parameter, so only the
// record and destPath can come back filled.
bool saveAttachmentLoadersAdapter::loadAttachmentMessenger(const QString& key, TAttachmentRecordPtr& record,
                                                           QString& destPath) {
    return controller_ && controller_->loadAttachmentMessenger(key, record, destPath);
}
