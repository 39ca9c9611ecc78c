#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class AndroidMessageManager;
class androidWhatsAppTransferTarget;

// What the transfer steps of the phone link need of the rest of the program: the link
// controller's state, and the main controller's UI lock, folders, clean-up, zip reader and
// readers, the connection guide. androidLinkTransferHost provides the link controller's half;
// the application the rest; tests a double.
//
// Threads: the operations marked "main thread" are called on the main thread (the transfer
// steps hop there and wait); every other one is called on the link's server thread.
class androidTransferHost {
public:
    virtual ~androidTransferHost() = default;

    // The UI lock: takes it in one step when it is free (false when a reading task or another
    // transfer holds it), and releases it.
    virtual bool takeDontClickIfFree() = 0;
    virtual void setDontClick(bool lock) = 0;

    // The data folder (ending in "/") and the selected history row's working folder.
    virtual QString dataStorePath() = 0;
    virtual QString getDeviceTypeDataDir(bool relativeOnly) = 0;  // main thread
    // The phone's own working folder (the data folder's "device/"), where a transfer's files go
    // whichever row is selected meanwhile (an iPhone plugged in selects its own).
    virtual QString aDeviceDataDir() = 0;
    // Where a WhatsApp backup arrives and is decrypted (ending in "/"), beside the phone's folder
    // and not in it: the store in the phone's folder stays whole, read and archived as it is,
    // until the backup has decrypted whole and takes its place.
    virtual QString aDeviceIncomingDir() = 0;
    // Before the data of another phone than the one whose data the phone's working copies and
    // folder hold is shown: all of that data goes (the messages' databases, the received files,
    // the WhatsApp stores) with the record of what it brought, so that none of it is offered
    // under the new phone's name. Only the store of keptSource (5 WhatsApp, 6 WhatsApp
    // Business; 0 none), which the new phone's backup has just put in place, stays.
    virtual void CleanupBeforeAnotherPhone(quint64 keptSource) = 0;
    // Another phone's messages have taken the place of all that the phone before brought (its
    // WhatsApp stores too): none of that phone's sources is offered any more.
    virtual void forgetTransferredSources() = 0;
    virtual bool decompressZIP(const QString& zipPath, const QString& destDir, quint64 sectionIndex,
                               quint64 sectionPercent, const QByteArray& password, quint64 notifyType) = 0;

    // The readers of message sources 4 (Android messages), 5 and 6 (Android WhatsApp and
    // WhatsApp Business); null when the program has none.
    virtual AndroidMessageManager* mySMSAndroidMessageManager() = 0;
    virtual androidWhatsAppTransferTarget* whatsAppManager(quint64 messageSource) = 0;

    // The link controller's state: fConnectionStatus of the phone record (4 a transfer runs,
    // 5 it has finished), the message source of the running transfer (4, 5 or 6) and the full
    // path of the file last written, which the connection guide shows.
    virtual void setFConnectionStatus(quint64 status) = 0;
    // The identity of the phone whose transfer calls are answered (empty when unknown).
    virtual QString phoneIdentity() = 0;
    // The phone record's texts under their handshake keys ("DEVICENAME", "BRAND", ...; all of
    // them), and their return: the record describes the phone whose data the row shows (its
    // name, its look, an archive's description of it).
    virtual QMap<QString, QString> phoneFacts() = 0;
    virtual void setPhoneFacts(const QMap<QString, QString>& facts) = 0;
    // Names the phone's history row, leaving the selection as it is. Main thread.
    virtual void namePhoneRow(const QString& name) = 0;
    virtual quint64 FMessageSource() = 0;
    virtual void setFMessageSource(quint64 source) = 0;
    virtual void setFCurrentFileName(const QString& path) = 0;

    virtual void ShowBoxLoader(const QString& text) = 0;                       // main thread
    // A WhatsApp backup that could not be decrypted or read: tells the user why (text: the
    // reply the phone gets). Returns at once; the phone is answered meanwhile. Main thread.
    virtual void alertWhatsAppBackupFailed(const QString& text) = 0;
    virtual void finishADeviceThrift(bool success, const QString& error) = 0;  // main thread
    virtual void alertRestoreDefaultSMSApp() = 0;                              // main thread
};

// The part of an Android WhatsApp reader that a WhatsApp transfer drives: the backup key and
// database name the phone announces, and the decryption of the received backup files.
// Called on the link's server thread.
class androidWhatsAppTransferTarget {
public:
    virtual ~androidWhatsAppTransferTarget() = default;
    virtual void clear() = 0;
    virtual void setDecryptKey64Digit(const QString& key) = 0;
    virtual void setDatabaseFileName(const QString& name) = 0;
    virtual QString DatabaseFileName() const = 0;
    // Decrypts the backup files below folder; sets resultType (1 success) and returns the text
    // for the phone.
    virtual QString DecryptAndroidFiles(const QString& folder, qint32& resultType) = 0;
};
