#pragma once

#include "model/ReaderControllerInterface.h"
#include "whatsapp/WhatsappMessageManager.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// An iPhone WhatsApp app folder made by the test: a data folder holding "whatsapp/" with a
// chat database, contacts databases, preferences and profile pictures.
class iPhoneWhatsappFixture : public ReaderControllerInterface {
public:
    iPhoneWhatsappFixture();

    QString getDeviceTypeDataDir(bool) override { return dataFolder; }
    TSearchResultDictionary* SearchResultDictionary() override { return &results; }

    // Statements on the chat database, made with the tables the reader reads.
    bool chat(const QStringList& statements);
    // A reader of source 1 with this fixture as its window.
    std::unique_ptr<WhatsappMessageManager> makeReader();
    // Contacts (V2), settings and chats, in the callers' order.
    bool read(WhatsappMessageManager& reader);

    // The ZWAMESSAGE columns, at the positions the deleted-row check reads (12 to 34).
    static QString messageTable();
    static QString insertMessage(int pk, int session, bool fromMe, int type, const QString& text,
                                 const QString& fromJid = {}, const QString& toJid = {}, int groupMember = 0,
                                 int event = 0, int media = 0, int date = 700000000);

    QTemporaryDir dir;
    QString dataFolder;  // ends in "/"
    QString appFolder;   // dataFolder + "whatsapp/"
    QString chatPath;
    bool ok = false;
    TSearchResultDictionary results;
};

// A keyed archive of the messenger's metadata class with the given text and data members.
QByteArray metadataArchive(const QString& className, const QVariantHash& members);
