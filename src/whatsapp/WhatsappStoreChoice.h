#pragma once

#include <QString>

// Which file of an Android WhatsApp folder is the message store to read. The phone's files
// arrive encrypted beside the stores decrypted from them ("msgstore.db.crypt15" beside
// "msgstore.db"); an encrypted file sorts after its plain twin and is never a store.
// Any thread; no state.
class WhatsappStoreChoice {
public:
    // True for the name of a file the messenger encrypts: one with a ".crypt" or ".krypt"
    // ending, with or without a number ("msgstore.db.crypt15", "msgstore.db.krypt15").
    static bool isEncryptedName(const QString& fileName);
    // True when the file begins as an SQLite database does.
    static bool isDatabaseFile(const QString& path);
    // The store below `folder` + "Databases/" (folder ends in "/"): the file named when it is
    // there and not encrypted, otherwise the last file that is not encrypted in name order.
    // Empty when there is none.
    static QString storeIn(const QString& folder, const QString& named);
};
