/*
 * Declares an adapter that puts the saveAttachmentLoaders interface in front of a
 * mainwindowController. It has one override per loader, and each one is a single forwarding call
 * guarded by a null check on the controller.
 */
#pragma once

#include "output/saveAttachmentLoaders.h"

#include <QPointer>

// A forward declaration is enough because the header holds the controller only through a QPointer.
// The .cpp includes the full class.
class mainwindowController;

// The main controller's attachment loaders as the attachment copier reaches them. The
// controller outlives it.
class saveAttachmentLoadersAdapter : public saveAttachmentLoaders {
public:
    // The constructor is explicit, so a bare controller pointer cannot silently convert into a
    // loaders object.
    explicit saveAttachmentLoadersAdapter(mainwindowController* controller);

    bool GetAttachmentRecord(quint64 source, const QString& key,
                             TAttachmentRecordPtr& attachmentRecord) const override;
    bool loadAttachmentiOSSMS(const QString& domain, const QString& key, TAttachmentRecordPtr& record,
                              QString& path, QString& destPath) override;
    bool loadAttachmentiOSWhatsApp(quint64 source, const QString& key, bool fullOrThumb,
                                   TAttachmentRecordPtr& mediaItemRecord, QString& path,
                                   QString& destPath) override;
    bool loadAttachmentAndroidWhatsApp(quint64 source, const QString& key,
                                       TAttachmentRecordPtr& WhatsAppAndroidMessageMedia, QString& path,
                                       QString& destPath) override;
    bool loadAttachmentMessenger(const QString& key, TAttachmentRecordPtr& record,
                                 QString& destPath) override;

private:
    // This is a QPointer rather than a raw pointer because it turns null if the controller QObject
    // is destroyed. The .cpp tests it before every forwarded call.
    QPointer<mainwindowController> controller_;
};
