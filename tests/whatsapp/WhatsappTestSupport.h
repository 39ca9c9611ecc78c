#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Backup files and message stores made by the tests themselves.
namespace WhatsappTestSupport {

// A 64-digit key and another one.
QString testKey();
QString otherKey();

// What goes into a crypt15 file; every choice can be broken on purpose.
struct Crypt15Options {
    std::optional<int> keyType = 1;  // none: the field left out
    bool withIV = true;
    int ivLength = 16;
    bool trailer = true;
};

// The key the messenger derives from the key text, by OpenSSL's own HKDF.
QByteArray derivedKey(const QString& keyText);
// AES-256-GCM over the plaintext under the header the options describe.
QByteArray encryptCrypt15(const QByteArray& plaintext, const QString& keyText,
                          const Crypt15Options& options = {});
// zlib level 1, as the messenger compresses (its stream begins 78 01).
QByteArray zlibLevel1(const QByteArray& data);
// A zip archive of one stored entry.
QByteArray zipOneEntry(const QString& name, const QByteArray& data);
// A WhatsApp backup as the simulated phone sends it (SimulatedPhone::transferWhatsApp): the
// message store `plainStore` compressed and encrypted under testKey() as
// "WhatsApp/Databases/msgstore.db.krypt15", sent with `key`, the phone introducing itself as
// `device` (left out when empty). A damaged one is cut short inside: it decrypts, but does not
// unpack.
QJsonObject whatsAppBackup(const QJsonObject& device, const QString& key, const QByteArray& plainStore,
                           bool damaged = false);

QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& data);
// Every file below a folder (hidden ones too), by its path relative to the folder, with its bytes.
QMap<QString, QByteArray> filesBelow(const QString& folder);
// The phone's working files in a data folder: its message databases ("amessage.db",
// "acontact.db", empty when absent) and everything in its folder ("device/"), with their bytes.
QMap<QString, QByteArray> phoneFiles(const QString& dataStore);

// Runs the statements on a new database at path; false on the first failure.
bool makeDatabase(const QString& path, const QStringList& statements);
// The tables of a message store as the messenger makes them (no rows).
QStringList storeSchema();
// A store of plain text messages in one-to-one chats, written in bursts as people write (the
// same store for the same counts): the benchmark's, and a small one for the read's tests.
bool writeBenchStore(const QString& path, int messages, int chats);

}  // namespace WhatsappTestSupport
