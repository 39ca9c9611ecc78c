#pragma once

#include <QString>

// What the iPhone reading tasks ask of an iPhone WhatsApp reader (sources 1 and 2) beyond the
// reader base: the newer contacts database, the messenger's preferences and the chat database
// of an app folder in the data folder. The WhatsApp reader implements it; a reader without it
// stays unloaded. Called on the task's worker thread, in this order: contacts (readAddressBook
// of the base for "Contacts.sqlite", readAddressBookV2 for "ContactsV2.sqlite"), settings, chats.
class iOSWhatsAppReadingProtocol {
public:
    virtual ~iOSWhatsAppReadingProtocol() = default;
    virtual bool readAddressBookV2(quint64 section, quint64 sectionPercent, quint64 notifyType) = 0;
    // The app folder ("whatsapp/" or "wabusiness/" in the data folder), ending in "/".
    virtual bool readSettingsiDevice(const QString& appFolder) = 0;
    // fromBackup: the media files still lie in an iPhone backup and are extracted on first use.
    virtual bool readSMSDBiOS(quint64 section, quint64 sectionPercent, quint64 notifyType,
                              bool fromBackup) = 0;
    virtual QString SPClientVersion() const = 0;
    virtual qint32 ChatBackupMode() const = 0;
};
