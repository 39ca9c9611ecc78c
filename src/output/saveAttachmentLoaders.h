#pragma once

#include "model/MessageManager.h"

#include <QString>

// The main controller's attachment loaders as the attachment copier reaches them, by the key a
// message record carries. Each answers YES when it found the attachment's file; `path` is the
// file to read now, `destPath` its place in the working folder. The application answers it
// with its loaders, tests with doubles. Called on the copier's worker; the loaders reach the
// main thread themselves where they need to.
class saveAttachmentLoaders {
public:
    virtual ~saveAttachmentLoaders() = default;

    // Sources 0, 3 and 4: the attachment record of the source's reader.
    virtual bool GetAttachmentRecord(quint64 source, const QString& key,
                                     TAttachmentRecordPtr& attachmentRecord) const = 0;
    // The loaders of the other sources; one a host does not have finds nothing.
    virtual bool loadAttachmentiOSSMS(const QString& /*domain*/, const QString& /*key*/,
                                      TAttachmentRecordPtr& /*record*/, QString& /*path*/, QString& /*destPath*/) {
        return false;
    }
    virtual bool loadAttachmentiOSWhatsApp(quint64 /*source*/, const QString& /*key*/, bool /*fullOrThumb*/,
                                           TAttachmentRecordPtr& /*mediaItemRecord*/, QString& /*path*/,
                                           QString& /*destPath*/) {
        return false;
    }
    virtual bool loadAttachmentAndroidWhatsApp(quint64 /*source*/, const QString& /*key*/,
                                               TAttachmentRecordPtr& /*WhatsAppAndroidMessageMedia*/,
                                               QString& /*path*/, QString& /*destPath*/) {
        return false;
    }
    virtual bool loadAttachmentMessenger(const QString& /*key*/, TAttachmentRecordPtr& /*record*/,
                                         QString& /*destPath*/) {
        return false;
    }
};
