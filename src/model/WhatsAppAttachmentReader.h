#pragma once

#include "model/MessageManager.h"

#include <QString>

// What the attachment loaders ask of a WhatsApp reader (sources 1, 2, 5, 6) beyond the reader
// base: its media records and the client version that wrote an iPhone chat database. The
// WhatsApp readers implement it next to MessageManager; the controller finds it on the reader
// of a source by a cast, so a reader without it has no WhatsApp attachments.
//
// Called from the drawing code on the main thread and from saving tasks on workers, while the
// reader is not being filled.
class WhatsAppAttachmentReader {
public:
    virtual ~WhatsAppAttachmentReader() = default;

    // The iPhone media record of an attachment key: "ZMEDIALOCALPATH" (the full file, relative
    // to the app's folder), "ZXMPPTHUMBPATH" (its thumbnail) and "BackupExtractStatus" ("2"
    // once extracted from a backup; the loaders write it). NO when the key is unknown.
    virtual bool GetAttachmentRecord_iOS(const QString& key, TAttachmentRecordPtr& result) = 0;
    // The Android media row of a message key: "file_path" (relative to the received WhatsApp
    // folder), "media_name". NO when the key is unknown.
    virtual bool GetAttachmentRecord_Android(const QString& key, TAttachmentRecordPtr& result) = 0;
    // The WhatsApp version that wrote the iPhone chat database ("2.21.10"); empty when unknown.
    virtual QString SPClientVersion() const = 0;
    // The name of a WhatsApp address (JID) in the reader's address book; empty when unknown.
    // The bubble cells ask it for a quoted message's author.
    virtual QString GetContactNamesFrom(const QString& jid, quint64 formats, quint64 lengthLimit) const {
        Q_UNUSED(jid);
        Q_UNUSED(formats);
        Q_UNUSED(lengthLimit);
        return {};
    }
    // The name of a quoted message's author (a JID, or on Android a JID row id) as the message's
    // conversation and the address book know it, else the address's number.
    virtual QString GetContactNameFromJID(const TMessageRecord& record, const QString& jid, quint64 formats,
                                          quint64 lengthLimit) {
        Q_UNUSED(record);
        return GetContactNamesFrom(jid, formats, lengthLimit);
    }
};
