/*
 * Opens a WhatsApp message store for the page renderer and returns the reader, its source code and
 * the folder its media paths are relative to, or an error text. A folder holding a chat database
 * is read as the iPhone layout (contacts, settings, chat database). Anything else is read as an
 * Android message store, and an encrypted backup is first decrypted into a temporary folder shared
 * by the whole process. A StoreController answers the reader's requests and record list lookups.
 * Every early return leaves the reader unset, so callers should check the error first.
 */
#include "WhatsAppStore.h"

#include "model/MessageCodes.h"
#include "model/MessageRecordListProvider.h"
#include "model/ReaderControllerInterface.h"
#include "whatsapp/WhatsappMessageManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace {

// What the reader asks of its controller while reading, for one reader.
class StoreController : public ReaderControllerInterface, public MessageRecordListProvider {
public:
    // Holds the reader only by reference, so the reader has to stay alive for as long as the
    // controller is asked anything.
    explicit StoreController(WhatsappMessageManager& reader) : reader_(reader) {}
    QString getDeviceTypeDataDir(bool) override { return {}; }
    TSearchResultDictionary* SearchResultDictionary() override { return &results_; }
    // Answers only for the reader's own source and returns nullptr for any other, so lookups for
    // another app's records find nothing.
    const TMessageRecordDictionary* GetMessageRecordList(quint64 source, quint64 dbTypeMain) override {
        return source == reader_.MessageSource() ? &reader_.GetMessageRecordList(dbTypeMain) : nullptr;
    }

private:
    WhatsappMessageManager& reader_;
    TSearchResultDictionary results_;
};

// Tries the folder itself first and then its "Documents" subfolder, and the first regular file
// wins. With only "/x/Documents/ChatStorage.sqlite" present the result is that path; with neither
// present it is empty, which selects the Android branch.
QString chatDatabaseIn(const QString& folder) {
    for (const char* name : {"ChatStorage.sqlite", "Documents/ChatStorage.sqlite"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

// Reads at most 4096 bytes, trims surrounding whitespace and returns them as Latin-1 text. It
// gives nullopt only when the file cannot be opened; an empty file still yields a value, which the
// caller rejects by its length.
std::optional<QString> readKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray text = file.read(4096).trimmed();
    const QString key = QString::fromLatin1(text);
    // Overwrites the raw bytes once they have been copied into the returned string.
    text.fill('\0');
    return key;
}

}  // namespace

WhatsAppStore openWhatsAppStore(const QString& input, bool business, const QString& keyFile) {
    WhatsAppStore store;
    auto reader = std::make_shared<WhatsappMessageManager>();
    // The controller lives as long as the reader: the reader keeps asking it.
    static std::unique_ptr<StoreController> controller;
    // Each call builds a new controller for this reader and registers it with the reader and as
    // the current record list provider before any read below asks for it.
    controller = std::make_unique<StoreController>(*reader);
    reader->setController(controller.get());
    MessageRecordListProvider::setCurrent(controller.get());

    // The path is made absolute so that the parent-folder lookups further down also work for
    // relative input such as ".".
    const QString path = QFileInfo(input).absoluteFilePath();
    const QString chatDatabase = QFileInfo(path).isDir() ? chatDatabaseIn(path) : QString();
    // Created once per process and shared by every call; its contents are removed when it is
    // destroyed at exit.
    static QTemporaryDir temporary;
    // Stays the input path except after a backup has been decrypted.
    QString messageStore = path;
    if (!chatDatabase.isEmpty()) {
        store.source = business ? MessageSourceCode::iOSWhatsAppBusiness : MessageSourceCode::iOSWhatsApp;
        reader->setMessageSource(store.source);
        const QString contactsV2 = path + QStringLiteral("/ContactsV2.sqlite");
        const QString contacts = path + QStringLiteral("/Contacts.sqlite");
        // When both contacts databases exist, "ContactsV2.sqlite" is the one read.
        if (QFileInfo(contactsV2).isFile()) {
            reader->setFAddressBookDBPath(contactsV2);
            reader->readAddressBookV2(1, 0, 1);
        } else if (QFileInfo(contacts).isFile()) {
            reader->setFAddressBookDBPath(contacts);
            reader->readAddressBook(1, 0, 1);
        }
        reader->readSettingsiDevice(path + QLatin1Char('/'));
        reader->setFMessageDBPath(chatDatabase);
        if (!reader->readSMSDBiOS(2, 100, 1, false)) {
            store.error = QStringLiteral("cannot open the chat database %1").arg(chatDatabase);
            return store;
        }
        // Media lie below "<folder>/whatsapp/Message/" as the app's folder is unpacked.
        const QString name = QFileInfo(path).fileName().toLower();
        // For "/data/WhatsApp" the lowercased name is "whatsapp", so the working folder becomes
        // "/data", without a trailing slash.
        if (name == QLatin1String("whatsapp") || name == QLatin1String("wabusiness"))
            store.workingFolder = QFileInfo(path).absolutePath();
    } else {
        store.source =
            business ? MessageSourceCode::AndroidWhatsAppBusiness : MessageSourceCode::AndroidWhatsApp;
        reader->setMessageSource(store.source);
        // The extension test is case-sensitive, so a file ending in ".CRYPT15" is read as a plain
        // store.
        if (path.endsWith(QLatin1String(".crypt15")) || path.endsWith(QLatin1String(".krypt15"))) {
            if (keyFile.isEmpty()) {
                store.error = QStringLiteral("an encrypted backup needs --key-file");
                return store;
            }
            const std::optional<QString> key = readKey(keyFile);
            // The trimmed key must be exactly 64 characters long; a 63-character key fails here
            // before any decryption is tried.
            if (!key || key->size() != 64) {
                store.error = QStringLiteral("cannot read a 64-digit key from %1").arg(keyFile);
                return store;
            }
            // Any link left by an earlier call is removed first, because creating a link fails
            // when the name already exists.
            const QString link = temporary.path() + QStringLiteral("/msgstore.db.krypt15");
            QFile::remove(link);
            if (!temporary.isValid() || !QFile::link(path, link)) {
                store.error = QStringLiteral("Open File Error");
                return store;
            }
            // The key is set only for the decryption and is cleared right after it, whether or not
            // the decryption succeeded.
            reader->setDecryptKey64Digit(*key);
            reader->WhatsAppKey_Load_Crypt15();
            qint32 code = 0;
            // An empty text means success; the returned code is not used here.
            const QString error = reader->DecryptAndroidFile15(link, code);
            reader->setDecryptKey64Digit(QString());
            if (!error.isEmpty()) {
                store.error = error;
                return store;
            }
            // The store is then read from "msgstore.db" in the same temporary folder.
            messageStore = temporary.path() + QStringLiteral("/msgstore.db");
        }
        reader->setFMessageDBPath(messageStore);
        if (!reader->readSMSDBAndroid(2, 100, 1, {}, {}, {})) {
            store.error = QStringLiteral("cannot open the message store %1").arg(input);
            return store;
        }
        // A store kept as the phone does, "<folder>/WhatsApp/Databases/msgstore.db": media
        // paths are relative to "<folder>/WhatsApp/".
        QDir databases = QFileInfo(path).absoluteDir();
        // For "/sd/WhatsApp/Databases/msgstore.db" the folder goes up twice from
        // "/sd/WhatsApp/Databases" and the working folder becomes "/sd/". A decrypted backup is
        // judged by where the backup file itself lies.
        if (databases.dirName() == QLatin1String("Databases") && databases.cdUp() && databases.cdUp())
            store.workingFolder = databases.absolutePath() + QLatin1Char('/');
    }
    // Reached only on success, so a returned reader has always finished reading.
    reader->setDataLoadedNormalMessage(true);
    store.reader = reader;
    return store;
}
