#pragma once

#include <QString>
#include <QtGlobal>

// What the iPhone reading tasks ask of an iPhone WhatsApp reader (sources 1 and 2) beyond the
// reader base: the two contact-file forms, the app's settings in its folder, the message
// store read (from a backup, or from an archive) and whether the phone's chat backup is end
// to end encrypted (1 or 2). The WhatsApp reader implements it; a reader without it stays
// unloaded. Called on the task's worker thread, ChatBackupMode on the main thread.
class iOSWhatsAppReadingProtocol {
public:
    virtual ~iOSWhatsAppReadingProtocol() = default;
    // "ContactsV2.sqlite" at FAddressBookDBPath.
    virtual bool readAddressBookV2(quint64 sectionIndex, quint64 sectionPercent, quint64 notifyType) = 0;
    // "Contacts.sqlite" at FAddressBookDBPath (the reader base's operation of the same form).
    virtual bool readAddressBook(quint64 sectionIndex, quint64 sectionPercent, quint64 notifyType) = 0;
    virtual bool readSettingsiDevice(const QString& folder) = 0;
    virtual bool readSMSDBiOS(quint64 sectionIndex, quint64 sectionPercent, quint64 notifyType,
                              bool fromBackupOrZipFile) = 0;
    virtual quint64 ChatBackupMode() const = 0;
};
