#pragma once

#include <QString>

#include <memory>

class WhatsappMessageManager;

// A WhatsApp store read for the page renderer: an Android message store, an encrypted
// ".crypt15"/".krypt15" backup of one (decrypted into a temporary folder with the key of a
// file), or an iPhone app folder holding "ChatStorage.sqlite" (or "Documents/..."), its
// contacts database and its preferences.
struct WhatsAppStore {
    std::shared_ptr<WhatsappMessageManager> reader;
    quint64 source = 0;
    // The folder the media paths of the store are relative to (empty: none found).
    QString workingFolder;
    QString error;
};

WhatsAppStore openWhatsAppStore(const QString& input, bool business, const QString& keyFile);
