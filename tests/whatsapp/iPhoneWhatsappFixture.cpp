/*
 * Builds a throwaway iPhone WhatsApp layout: a temporary data folder whose "whatsapp/" subfolder
 * holds ChatStorage.sqlite with the tables the reader queries. Tests add rows through chat() and
 * insertMessage() SQL, then makeReader() and read() drive a reader that has this fixture as its
 * controller, which supplies the data folder and collects search results. metadataArchive builds
 * binary keyed archives for media metadata, with text members as strings and byte members as data.
 */
#include "iPhoneWhatsappFixture.h"

#include "WhatsappTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <plist/plist.h>

using namespace WhatsappTestSupport;

// ok is true only when the app folder and every table were created; makeDatabase is not run if
// mkpath fails. The QTemporaryDir path has no trailing slash, hence the added "/".
iPhoneWhatsappFixture::iPhoneWhatsappFixture() {
    dataFolder = dir.path() + QStringLiteral("/");
    appFolder = dataFolder + QStringLiteral("whatsapp/");
    chatPath = appFolder + QStringLiteral("ChatStorage.sqlite");
    ok = QDir().mkpath(appFolder) &&
         makeDatabase(
             chatPath,
             {QStringLiteral("CREATE TABLE ZWAPROFILEPICTUREITEM (Z_PK INTEGER PRIMARY KEY, ZJID TEXT, "
                             "ZPATH TEXT, ZPICTUREID TEXT)"),
              QStringLiteral("CREATE TABLE ZWAGROUPINFO (Z_PK INTEGER PRIMARY KEY, ZCREATORJID TEXT)"),
              QStringLiteral("CREATE TABLE ZWAMEDIAITEM (Z_PK INTEGER PRIMARY KEY, ZLATITUDE FLOAT, "
                             "ZLONGITUDE FLOAT, ZMEDIALOCALPATH TEXT, ZMEDIAURL TEXT, ZTITLE TEXT, "
                             "ZVCARDNAME TEXT, ZVCARDSTRING TEXT, ZXMPPTHUMBPATH TEXT, ZMETADATA BLOB, "
                             "ZFILESIZE INTEGER)"),
              QStringLiteral("CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZSESSIONTYPE INTEGER, "
                             "ZCONTACTJID TEXT, ZPARTNERNAME TEXT)"),
              QStringLiteral("CREATE TABLE ZWAGROUPMEMBER (Z_PK INTEGER PRIMARY KEY, ZISACTIVE INTEGER, "
                             "ZISADMIN INTEGER, ZCHATSESSION INTEGER, ZCONTACTNAME TEXT, ZFIRSTNAME TEXT, "
                             "ZMEMBERJID TEXT)"),
              QStringLiteral("CREATE TABLE ZWAMESSAGEINFO (Z_PK INTEGER PRIMARY KEY, ZMESSAGE INTEGER, "
                             "ZRECEIPTINFO BLOB)"),
              messageTable()});
}

// The ZCn filler columns keep the named columns at fixed positions: Z_PK is column 1,
// ZGROUPEVENTTYPE 12, ZMESSAGETYPE 16, ZMEDIAITEM 22, ZMESSAGEDATE 26, ZSTANZAID 32 and ZTOJID 34.
QString iPhoneWhatsappFixture::messageTable() {
    return QStringLiteral(
        "CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZC4 INTEGER, ZC5 "
        "INTEGER, "
        "ZC6 INTEGER, ZC7 INTEGER, ZC8 INTEGER, ZC9 INTEGER, ZC10 INTEGER, ZC11 INTEGER, ZGROUPEVENTTYPE "
        "INTEGER, "
        "ZISFROMME INTEGER, ZC14 INTEGER, ZMESSAGESTATUS INTEGER, ZMESSAGETYPE INTEGER, ZC17 INTEGER, "
        "ZSORT INTEGER, ZSTARRED INTEGER, ZCHATSESSION INTEGER, ZGROUPMEMBER INTEGER, ZMEDIAITEM INTEGER, "
        "ZC23 INTEGER, ZC24 INTEGER, ZC25 INTEGER, ZMESSAGEDATE TIMESTAMP, ZC27 VARCHAR, ZFROMJID VARCHAR, "
        "ZC29 VARCHAR, ZC30 VARCHAR, ZC31 VARCHAR, ZSTANZAID VARCHAR, ZTEXT VARCHAR, ZTOJID VARCHAR)");
}

// Builds one INSERT from the arguments. pk serves as both ZSORT and the stanza id "ST<pk>".
// groupMember and media of 0 or less become NULL. Message status and starred are always 0.
QString iPhoneWhatsappFixture::insertMessage(int pk, int session, bool fromMe, int type, const QString& text,
                                             const QString& fromJid, const QString& toJid, int groupMember,
                                             int event, int media, int date) {
    // A null string, such as the default {}, becomes NULL, while an empty but non-null one becomes
    // ''. Quotes are doubled, so it's becomes 'it''s'.
    const auto quoted = [](const QString& value) {
        return value.isNull()
                   ? QStringLiteral("NULL")
                   : QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QStringLiteral("''")) +
                         QLatin1Char('\'');
    };
    return QStringLiteral(
               "INSERT INTO ZWAMESSAGE (Z_PK, ZGROUPEVENTTYPE, ZISFROMME, ZMESSAGESTATUS, ZMESSAGETYPE, "
               "ZSORT, ZSTARRED, ZCHATSESSION, ZGROUPMEMBER, ZMEDIAITEM, ZMESSAGEDATE, ZFROMJID, "
               "ZSTANZAID, ZTEXT, ZTOJID) VALUES (%1, %2, %3, 0, %4, %1, 0, %5, %6, %7, %8, %9, "
               "'ST%1', %10, %11)")
        .arg(pk)
        .arg(event)
        .arg(fromMe ? 1 : 0)
        .arg(type)
        .arg(session)
        .arg(groupMember > 0 ? QString::number(groupMember) : QStringLiteral("NULL"))
        .arg(media > 0 ? QString::number(media) : QStringLiteral("NULL"))
        .arg(date)
        .arg(quoted(fromJid), quoted(text), quoted(toJid));
}

// Runs the statements on the file the constructor built, so inserts can rely on its tables.
bool iPhoneWhatsappFixture::chat(const QStringList& statements) { return makeDatabase(chatPath, statements); }

// With this fixture as controller, the reader takes dataFolder as its data directory and fills the
// fixture's results.
std::unique_ptr<WhatsappMessageManager> iPhoneWhatsappFixture::makeReader() {
    auto reader = std::make_unique<WhatsappMessageManager>();
    reader->setController(this);
    reader->setMessageSource(MessageSourceCode::iOSWhatsApp);
    return reader;
}

// Contacts are read only when ContactsV2.sqlite exists in the app folder. Settings come before the
// chats, and the chats are read as not from a backup. Only the chat read decides the result.
bool iPhoneWhatsappFixture::read(WhatsappMessageManager& reader) {
    const QString contacts = appFolder + QStringLiteral("ContactsV2.sqlite");
    if (QFileInfo::exists(contacts)) {
        reader.setFAddressBookDBPath(contacts);
        reader.readAddressBookV2(1, 10, 1);
    }
    reader.readSettingsiDevice(appFolder);
    reader.setFMessageDBPath(chatPath);
    return reader.readSMSDBiOS(2, 90, 1, false);
}

// Lays out an NSKeyedArchiver tree. $objects[0] is "$null", [1] is the object, members follow from
// index 2, and the class record comes last. With three members, for example, they take UIDs 2, 3
// and 4, and $class points to 5. Hash order can change the indices, but each key always points to
// its own value.
QByteArray metadataArchive(const QString& className, const QVariantHash& members) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root, "$top", top);
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t object = plist_new_dict();
    plist_array_append_item(objects, object);
    uint64_t next = 2;
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        // QByteArray members are stored as plist data, so protobuf bytes stay binary, while any
        // other value is stored as its UTF-8 string form.
        if (it->typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = it->toByteArray();
            plist_array_append_item(objects, plist_new_data(bytes.constData(), uint64_t(bytes.size())));
        } else {
            plist_array_append_item(objects, plist_new_string(it->toString().toUtf8().constData()));
        }
        plist_dict_set_item(object, it.key().toUtf8().constData(), plist_new_uid(next++));
    }
    plist_t classRecord = plist_new_dict();
    plist_dict_set_item(classRecord, "$classname", plist_new_string(className.toUtf8().constData()));
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string(className.toUtf8().constData()));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_dict_set_item(classRecord, "$classes", classes);
    plist_array_append_item(objects, classRecord);
    plist_dict_set_item(object, "$class", plist_new_uid(next));
    plist_dict_set_item(root, "$objects", objects);
    char* data = nullptr;
    uint32_t length = 0;
    // The binary buffer belongs to libplist and is freed with plist_to_bin_free after being
    // copied. Freeing root also frees the nested nodes attached to it.
    plist_to_bin(root, &data, &length);
    const QByteArray result(data, qsizetype(length));
    plist_to_bin_free(data);
    plist_free(root);
    return result;
}
