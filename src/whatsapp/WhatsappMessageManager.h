#pragma once

#include "android/AndroidMessageManager.h"
#include "android/androidTransferHost.h"
#include "android/androidWhatsAppReadingProtocol.h"
#include "iphone/iOSWhatsAppReadingProtocol.h"
#include "model/MessageManager.h"
#include "model/ReadOnlyDatabase.h"
#include "model/ReaderControllerInterface.h"
#include "model/WhatsAppAttachmentReader.h"
#include "whatsapp/TWhatsappMediaItemRecord.h"
#include "whatsapp/TWhatsappPhoneStatus.h"
#include "whatsapp/TWhatsappProfilePictureItemRecord.h"
#include "whatsapp/WhatsappDeletedImages.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

struct sqlite3;
class ZQuotedMessageData;
class WAMediaItemMetadata;
class UnpackBudget;

// The reader of WhatsApp and WhatsApp Business: iPhone (sources 1, 2) and Android (5, 6).
// On the Android side it decrypts the crypt15 backups a phone transfer brings (on the link's
// server thread, with the key the transfer announced) and reads the messenger's message store
// into records, naming members from the phone's contacts that the Android messages reader
// has read first. It keeps the messenger's own lookup tables (JIDs, group members, media rows,
// reactions, call logs) while its database is shown.
//
// Threads: one task at a time uses a reader (the window's UI lock); the reads and searches run
// on the task's worker and reach the main thread only for progress and the search table.
// The backup key is a secret: it is never logged, shown or put into an error text.
class WhatsappMessageManager : public MessageManager,
                               public androidWhatsAppTransferTarget,
                               public androidWhatsAppReadingProtocol,
                               public WhatsAppAttachmentReader,
                               public iOSWhatsAppReadingProtocol {
public:
    // The messenger's address book: contact key (a JID on the iPhone, a `jid` row id on
    // Android) -> its records; the first one names the contact.
    using TAddressBookContactDictionary = QHash<QString, QList<TMessageAccountRecordPtr>>;
    using TStringDictionary = QHash<QString, QString>;
    // Reaction bytes -> number of such reactions.
    using TReactionCounts = QHash<QByteArray, qint64>;

    WhatsappMessageManager();
    ~WhatsappMessageManager() override;

    // What the reader asks of the window (working folder, search table); not owned.
    void setController(ReaderControllerInterface* controller) { controller_ = controller; }
    // The Android messages reader, whose contacts name the members of an Android store.
    void setAndroidMessageManager(std::weak_ptr<AndroidMessageManager> reader) {
        android_ = std::move(reader);
    }

    // ---- frame -----------------------------------------------------------------------------

    void clear() override;
    // Opens FMessageDBPath read-only; a missing file answers false and is not created.
    bool OpenDBMessage() override;
    void CloseDBMessage() override;
    bool OpenDBAddressBook() override;
    void CloseDBAddressBook() override;
    static void IncProgressPosValue(quint64 section, quint64 notifyType);

    QString SPClientVersion() const override { return SPClientVersion_; }
    void setSPClientVersion(const QString& version) { SPClientVersion_ = version; }
    qint32 ChatBackupMode() const override { return ChatBackupMode_; }
    void setChatBackupMode(qint32 mode) { ChatBackupMode_ = mode; }
    QString DecryptKey64Digit() const { return DecryptKey64Digit_; }
    void setDecryptKey64Digit(const QString& key) override { DecryptKey64Digit_ = key; }
    QString DatabaseFileName() const override { return DatabaseFileName_; }
    void setDatabaseFileName(const QString& name) override { DatabaseFileName_ = name; }

    const QList<QColor>& ContactColorsList() const { return ContactColorsList_; }
    const TAddressBookContactDictionary& AddressBookContactTDictionary() const {
        return AddressBookContactTDictionary_;
    }
    const QHash<QString, TStringDictionary>* JidDictionary() const { return optionalPtr(JidDictionary_); }
    const TStringDictionary* GroupParticipantUserList() const {
        return optionalPtr(GroupParticipantUserList_);
    }
    const QHash<QString, QVariantHash>& CallLogIndexList() const { return CallLogIndexList_; }
    const QHash<QString, TReactionCounts>* MessageReactionsTDictionary() const {
        return optionalPtr(MessageReactionsTDictionary_);
    }
    bool hasFKey() const { return FKey_.has_value(); }
    qsizetype FKeySize() const { return FKey_ ? FKey_->size() : 0; }

    // ---- crypt15 backups ------------------------------------------------------------------

    // Decrypts every ".krypt15" file below folder's "Databases/", then "Backups/"; the empty
    // text and code 1 on success, else the first failure's text and code. Success needs a
    // store to read afterwards (WhatsappStoreChoice); without one the text is
    // kBackupNotRecognised when an encrypted file was left as it came (its name lacks the
    // ".krypt15" mark), kNoMessageDatabase otherwise, with code -1. All files share one
    // budget, set by their total size (UnpackBudget); a failure keeps nothing: the files
    // decrypted before it are removed and DatabaseFileName is as it was.
    QString DecryptAndroidFiles(const QString& folder, qint32& resultType) override;
    static const QString kBackupNotRecognised;
    static const QString kNoMessageDatabase;
    // What the window tells the user when the phone got `text` as the answer to its backup.
    static QString backupFailureExplanation(const QString& text);
    // One file, decrypted beside itself under its name without ".krypt15", spending from
    // `budget` when given (else from a budget of its own); on success the output's path is
    // added to `written` when given.
    QString DecryptAndroidFile15(const QString& path, qint32& resultType, UnpackBudget* budget = nullptr,
                                 QStringList* written = nullptr);
    // Derives FKey from DecryptKey64Digit; always the empty text.
    QString WhatsAppKey_Load_Crypt15();

    // ---- Android message store ------------------------------------------------------------

    bool readSMSDBAndroid(quint64 section, quint64 sectionPercent, quint64 notifyType,
                          const AndroidMessageManager::TDataStringList& dataStringList,
                          const AndroidMessageManager::TCanonicalAddressesDictionary& canonicalAddresses,
                          const AndroidMessageManager::TRawContactsDictionary& rawContacts) override;

    bool ReadDBMessageAndroid_message_thumbnail() { return true; }
    bool ReadDBMessageAndroid_poll() { return true; }
    bool ReadDBMessageAndroid_message_add_on();
    bool ReadDBMessageAndroid_user_device() { return true; }
    bool ReadDBMessageAndroid_jid(const AndroidMessageManager::TDataStringList& dataStringList);
    bool ReadDBMessageAndroid_group_participant_user();
    bool ReadDBMessageAndroid_message_media();
    bool ReadDBMessageAndroid_message_system(TStringDictionary& actionTypes);
    bool ReadDBMessageAndroid_message_details() { return true; }
    bool ReadDBMessageAndroid_chat(const AndroidMessageManager::TDataStringList& dataStringList,
                                   const AndroidMessageManager::TRawContactsDictionary& rawContacts);
    bool ReadDBMessageAndroid_call_log_participant_v2() { return true; }
    bool ReadDBMessageAndroid_call_log();
    bool ReadDBMessageAndroid_message_call_log(TStringDictionary& callLogLinks);
    bool ReadDBMessageAndroid_message_template(TStringDictionary& templates);
    bool ReadDBMessageAndroid_message(const TStringDictionary& actionTypes,
                                      const TStringDictionary& callLogLinks,
                                      const TStringDictionary& templates);
    bool ReadDBMessageAndroid_message_quoted();
    bool ReadDBMessageAndroid_message_vcard() { return true; }
    bool ReadDBMessageAndroid_message_location();

    // Adds one member (a JidDictionary entry) to a conversation, named from the phone's
    // contacts. Group members are keyed by their `jid` row id, the sender key of their
    // messages; the one member of a chat keeps the key "0".
    void ReadDBMessageAndroid_chat_AddMessageAccountRecord(
        const TStringDictionary& jid, TMessageIndexRecord& conversation,
        const AndroidMessageManager::TDataStringList& dataStringList,
        const AndroidMessageManager::TRawContactsDictionary& rawContacts, bool existSubject, bool addComma);
    bool ParseMessageIndexRecord_Android(const TMessageRecordPtr& record, TMessageIndexRecord& conversation);
    static void ParseMessageType_Android(TMessageRecord& record, qint64 code);
    bool ParseMessageMediaItem_Android(TMessageRecord& record, const QVariantHash& media);
    // The media row of a message row id (the attachment loaders ask for "file_path").
    bool GetAttachmentRecord_Android(const QString& key, QVariantHash& result) const;
    // The attachment loaders' view of the media records: the Android media row of a message
    // row id (a copy), and the iPhone media record of a key from the reader's attachments.
    bool GetAttachmentRecord_Android(const QString& key, TAttachmentRecordPtr& result) override;
    bool GetAttachmentRecord_iOS(const QString& key, TAttachmentRecordPtr& result) override;
    void ParseMessageTypeContent_Android_MessageSystem(TMessageRecord& record, const QString& actionType);
    void ParseMessageCallLog_Android(TMessageRecord& record, const QString& callLogRowID);
    void ParseMessageAddon_Android(TMessageRecord& record, qint64 flags);

    // The media text of a file size ("%ld Bytes", "%ld KB", "%ld MB", "%ld GB").
    static QString fileSizeText(qint64 length);

    // ---- iPhone contacts, chat database, receipts, media, system texts, deleted rows ----------

    // "Contacts.sqlite": status rows and favourites; "ContactsV2.sqlite": address-book rows.
    bool readAddressBook(quint64 section, quint64 sectionPercent, quint64 notifyType) override;
    bool readAddressBookV2(quint64 section, quint64 sectionPercent, quint64 notifyType) override;
    // A participant for a ZWAGROUPMEMBER row ("ZMEMBERJID", "ZCONTACTNAME", "ZFIRSTNAME"); an
    // unknown member is entered in the address book.
    TMessageAccountRecordPtr GroupMemberRecordToAddressRecord(const QVariantHash& member);

    using MessageManager::readSettingsiDevice;
    bool readSettingsiDevice(const QString& appFolder) override;
    bool readSettingsAndroid(const QString&) { return true; }
    bool readSMSDBiOS(quint64 section, quint64 sectionPercent, quint64 notifyType, bool fromBackup) override;
    void readSMSDBiOS_MessageInfo(quint64 section, quint64 notifyType);
    bool ParseMessageIndexRecord_iOS(const TMessageRecordPtr& record, TMessageIndexRecord& conversation);
    void GetMessageIndexIcon_iOS(const QString& jid, TMessageIndexRecord& conversation);
    static void ParseMessageType_iOS(TMessageRecord& record);
    void ParseMessageAddon_iOS(TMessageRecord& record);

    bool GetAttachmentRecord_iOS(const QString& key, TWhatsappMediaItemRecordPtr& result) const;
    void ParseMessageMediaItem_iOS(TMessageRecord& record, const TWhatsappMediaItemRecord& media);
    bool parseMessageMediaItem_iOS_ZMETADATAPlist(TMessageRecord& record,
                                                  const WAMediaItemMetadata* metadata);
    bool parseMessageMediaItem_iOS_ZMETADATAProtobuffer(TMessageRecord& record, const QByteArray& data);
    bool parseMessageMediaItem_iOS_ZMETADATAQuotedMessageData(TMessageRecord& record,
                                                              const ZQuotedMessageData& quoted);

    void ParseMessageTypeContent_iOS(TMessageRecord& record);
    static QString ParseMessageTypeContent_iOS_GetValueFromMSG(const QString& text, const QString& key);

    // A carved row: kept, when it is a deleted message, among the deleted records gathered so
    // far (one per message; see WhatsappDeletedImages), unlinked until
    // ProcessDeletedMessageRecords links each of them once into its deleted conversation.
    void DealWithSqliteJson(const QString& sqliteJson) override;
    void ProcessDeletedMessageRecords() override;
    void MessageTableV1FillIn(TMessageRecord& record, qint64 columnIndex, const QString& columnType,
                              const QVariant& columnValue) override;
    bool MessageRecordCheckV1(const TMessageRecord& record, qint64 columnCount) override;

    const QHash<QString, QList<TWhatsappPhoneStatus>>& PhoneStatusDictionary() const {
        return PhoneStatusDictionary_;
    }
    const QHash<QString, TWhatsappProfilePictureItemRecord>& WhatsappProfilePictureItemDictionary() const {
        return WhatsappProfilePictureItemDictionary_;
    }
    const QVariantHash& GroupsDictionary() const { return GroupsDictionary_; }
    const QVariantHash& GroupMemberDictionary() const { return GroupMemberDictionary_; }
    // The user JID of a contacts-table id: the id with the user domain, unless it has it.
    static QString completeUserJid(const QString& id);

    // ---- shared with the iPhone reading -----------------------------------------------------

    void AddToAddressBookContactDictionary(const QList<TMessageAccountRecordPtr>* entry,
                                           const TMessageAccountRecordPtr& record);
    bool AddMessageRecord(const TMessageRecordPtr& record) override;
    void AddReaction(const QString& messageKey, const QByteArray& reaction);

    // ---- search -------------------------------------------------------------------------------

    // Sources 5 and 6 search the Android store, 1 and 2 the iPhone chat database.
    bool searchSMSDB(const QString& searchText) override;
    bool searchSMSDB_Android(quint64 section, quint64 sectionPercent, quint64 notifyType,
                             const QString& searchText);
    bool SearchDBMessageAndroid_message(quint64 section, quint64 notifyType, const QString& searchText);
    bool searchSMSDB_iOS(const QString& searchText);

    // ---- names and colours ---------------------------------------------------------------------

    QString GetContactNames(const TMessageRecord& record, quint64 formats, quint64 lengthLimit) override;
    QString GetContactNamesFrom(const QString& jid, quint64 formats, quint64 lengthLimit) const override;
    QString GetContactNameFromJID(const TMessageRecord& record, const QString& jid, quint64 formats,
                                  quint64 lengthLimit) override;
    std::optional<QColor> GetContactColor(bool inReply, const TMessageRecord& record) override;
    bool GetAttachmentRecord(const QString& key, TAttachmentRecordPtr& result) override;

    // The services' names, settings whose defaults are the messenger's own.
    static QString userDomain();
    static QString groupDomain();
    static QString webHost();
    static QString mapHost();

    sqlite3* databaseMessage() const { return databaseMessage_; }

private:
    template <typename T>
    static const T* optionalPtr(const std::optional<T>& value) {
        return value ? &*value : nullptr;
    }
    bool isAndroidSource() const;
    // Opens a database from outside read-only, and only when its `tables` are real tables.
    static bool openReadOnly(const QString& path, ReadOnlyDatabase::Tables tables, sqlite3*& database);
    // The tables read from an Android message store, an iPhone chat database and an iPhone
    // contacts database. A file holding anything else under one of these names (a view, a
    // virtual table) is not read, as a damaged one is not.
    static constexpr std::initializer_list<const char*> kAndroidStoreTables = {"message",
                                                                               "chat",
                                                                               "jid",
                                                                               "jid_map",
                                                                               "message_media",
                                                                               "message_system",
                                                                               "message_add_on",
                                                                               "message_add_on_reaction",
                                                                               "message_quoted",
                                                                               "message_quoted_media",
                                                                               "message_location",
                                                                               "message_template",
                                                                               "message_call_log",
                                                                               "call_log"};
    static constexpr std::initializer_list<const char*> kIosChatTables = {
        "ZWAMESSAGE",   "ZWACHATSESSION", "ZWAGROUPINFO",         "ZWAGROUPMEMBER",
        "ZWAMEDIAITEM", "ZWAMESSAGEINFO", "ZWAPROFILEPICTUREITEM"};
    static constexpr std::initializer_list<const char*> kIosContactTables = {
        "ZWAADDRESSBOOKCONTACT", "ZWASTATUS", "ZWAFAVORITE", "ZWACONTACT"};
    TSearchResultDictionary* searchResultDictionary();
    // The number of a `jid` row ("user"), for a member the address book does not know.
    QString jidNumber(const QString& rowID) const;
    // A name by `jid` row id in a conversation: the address book and the conversation's member
    // (in that order, or the member first), else the number of the `jid` row.
    QString nameOfRowID(const TMessageRecord& record, const QString& rowID, quint64 formats,
                        quint64 lengthLimit, bool memberFirst);
    TMessageIndexRecordPtr conversationOf(const TMessageRecord& record);
    // Gathers a checked deleted row; MessageRecordCheckV1 answers for it: true when the row
    // now stands for its message among the gathered records.
    bool acceptDeletedRecord(const TMessageRecordPtr& record, qint64 columnCount);
    // True when a carved image belongs to a live message: its row id (unallocated space keeps
    // it) or its message id is a live row's.
    bool isLiveImage(const TMessageRecord& record);
    // The identities by which images of one row are known: row id, message id, content.
    static QStringList deletedImageIdentities(const TMessageRecord& record);
    // The app folder of this source in the data folder ("whatsapp/" or "wabusiness/").
    QString appFolder();

    ReaderControllerInterface* controller_ = nullptr;
    std::weak_ptr<AndroidMessageManager> android_;
    std::shared_ptr<AndroidMessageManager> androidRead_;  // held for the length of a read

    TAddressBookContactDictionary AddressBookContactTDictionary_;
    QVariantHash GroupsDictionary_;
    QVariantHash GroupMemberDictionary_;
    QHash<QString, QList<TWhatsappPhoneStatus>> PhoneStatusDictionary_;
    QHash<QString, TWhatsappProfilePictureItemRecord> WhatsappProfilePictureItemDictionary_;
    QHash<QString, TWhatsappMediaItemRecordPtr> MediaItemDictionary_;
    QList<QColor> ContactColorsList_;
    QString SPClientVersion_;
    qint32 ChatBackupMode_ = 0;
    sqlite3* databaseMessage_ = nullptr;
    sqlite3* databaseAddressBook_ = nullptr;
    // Set when a connection of the current read closes with a statement stopped or refused by
    // its guard: the read then fails, as one of a damaged file does.
    bool readCutShort_ = false;
    QHash<QString, QVariantHash> CallLogIndexList_;
    std::optional<QHash<QString, TReactionCounts>> MessageReactionsTDictionary_;
    QString DecryptKey64Digit_;
    QString DatabaseFileName_;
    std::optional<QByteArray> FKey_;
    std::optional<QHash<QString, TStringDictionary>> JidDictionary_;
    std::optional<TStringDictionary> GroupParticipantUserList_;
    std::optional<QHash<QString, QVariantHash>> MessageMediaDictionary_;
    WhatsappDeletedImages deletedImages_;
    std::optional<QSet<QString>> liveStanzaIDs_;  // made at the first carved row
};
