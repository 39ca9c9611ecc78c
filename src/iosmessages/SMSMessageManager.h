#pragma once

#include "iosmessages/GuidKeyIndex.h"
#include "iosmessages/TABMultiValueRecord.h"
#include "iosmessages/TChatRecord.h"
#include "iosmessages/THandleRecord.h"
#include "model/MessageManager.h"
#include "model/ReadOnlyDatabase.h"
#include "model/ReaderControllerInterface.h"
#include "model/TAssociateMessageRecord.h"
#include "model/TMessageAccountRecord.h"
#include "model/TMessagePersonRecord.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <optional>

// libplist's node handle (the same typedef as in <plist/plist.h>).
typedef void* plist_t;

struct sqlite3;
struct sqlite3_stmt;
class SMSQueryRows;
class KeyedArchiveObjects;

// The reader of message source 0 (iOS Messages). It turns working copies of an iPhone's
// Messages database, address book and address-book pictures, and two of its preference
// files, into the shared record model: whole at once (read mode 0), or the conversation list
// first and each conversation's messages when it is opened (read mode 1). It also turns rows
// carved from the database's free space into deleted records.
//
// One database is open at a time on the reader's single connection, opened and closed by
// each reading operation on every way out. Nothing locks: the controller's UI lock keeps a
// reading, a search and a scan from running together. Progress goes through ProgressRouter,
// which may be called from any thread.
class SMSMessageManager : public MessageManager {
public:
    using TABMultiValueDictionary = QHash<QString, TABMultiValueRecordPtr>;  // multi-value id ->
    using TABPersonDictionary = QHash<QString, TMessagePersonRecordPtr>;     // person key ->
    using TABPhoneLastFourDictionary = QHash<QString, QStringList>;          // last four -> multi-value ids
    using TStringDictionary = QHash<QString, QString>;
    using THandleDictionary = QHash<QString, THandleRecordPtr>;  // handle ROWID ->
    using TChatDictionary = QHash<QString, TChatRecordPtr>;      // chat ROWID ->
    // One piece of an older database's message: {"rowid", "content_type", "message",
    // "attachment", "attachmentfileext1", "attachmentfileext2"}.
    using TMessagePiece = QVariantHash;
    using TMessagePieces = QHash<QString, QHash<QString, TMessagePiece>>;  // message id -> part id ->
    using TMadridAttachments = QHash<QString, QVariantHash>;  // GUID -> {"rowid", "filename", "mime_type"}
    using TGuidToKeys = GuidKeyIndex;                          // message GUID -> record keys

    SMSMessageManager();
    ~SMSMessageManager() override;

    // The controller asked for the working folder and the search panel's result table; not
    // owned. Without one no attachment file is found and a search stores nothing.
    void setController(ReaderControllerInterface* controller) { controller_ = controller; }
    ReaderControllerInterface* controller() const { return controller_; }

    // ---- frame -------------------------------------------------------------------------

    void clear() override;
    // The tables read from the Messages database and the two address books. A file holding
    // anything else under one of these names (a view, a virtual table) is not read.
    static constexpr std::initializer_list<const char*> kMessageTables = {"message",
                                                                          "chat",
                                                                          "handle",
                                                                          "chat_message_join",
                                                                          "chat_handle_join",
                                                                          "attachment",
                                                                          "message_attachment_join",
                                                                          "chat_recoverable_message_join",
                                                                          "madrid_attachment",
                                                                          "msg_pieces"};
    static constexpr std::initializer_list<const char*> kAddressBookTables = {"ABPerson", "ABMultiValue",
                                                                              "ABPhoneLastFour"};
    static constexpr std::initializer_list<const char*> kAddressBookImagesTables = {"ABFullSizeImage"};

    // Opens the file (a leading "~" is the home folder) read-only, so that reading leaves it
    // and its "-wal" and "-shm" companions as they were, and only when its `tables` are real
    // tables (see ReadOnlyDatabase); a missing file is not created. On failure no connection
    // stays open.
    bool sqliteOpen(const QString& path, ReadOnlyDatabase::Tables tables);
    // Whether a statement on the open connection was stopped or refused by its guard: the
    // reading then fails, as one of a damaged file does.
    bool readCutShort() const;
    // Opens an existing file read-write, for the row removal alone: the one operation of the
    // reader that writes, and only into the working copy it is given.
    bool sqliteOpenForWriting(const QString& path);
    void sqliteClose();
    sqlite3* database() const { return database_; }

    // Files one piece of an older database's message under its message and part ids; a later
    // piece with the same part id replaces the earlier one.
    bool addToMSGPieces(const QString& messageID, const QString& partID, const QString& piecesID,
                        const QString& contentType, const QString& message, const QString& attachmentFile,
                        const QString& attachmentFileExt1, const QString& attachmentFileExt2);
    bool addToMadridAttachment(const QString& guid, const QString& rowid, const QString& filename,
                               const QString& mimeType);

    // For a sent group message every participant's name, otherwise the message's own
    // participant's; "" when its conversation is unknown.
    QString GetContactNames(const TMessageRecord& record, quint64 formats, quint64 lengthLimit) override;

    TABPhoneLastFourDictionary& ABPhoneLastFourDictionary() { return ABPhoneLastFourDictionary_; }
    void setABPhoneLastFourDictionary(const TABPhoneLastFourDictionary& d) {
        addressBookChanged();
        ABPhoneLastFourDictionary_ = d;
    }
    TABMultiValueDictionary& ABMultiValueDictionary() { return ABMultiValueDictionary_; }
    void setABMultiValueDictionary(const TABMultiValueDictionary& d) {
        addressBookChanged();
        ABMultiValueDictionary_ = d;
    }
    TABPersonDictionary& ABPersonDictionary() { return ABPersonDictionary_; }
    void setABPersonDictionary(const TABPersonDictionary& d) {
        addressBookChanged();
        ABPersonDictionary_ = d;
    }
    TStringDictionary& AddressToMultiValueID() { return AddressToMultiValueID_; }
    void setAddressToMultiValueID(const TStringDictionary& d) {
        addressBookChanged();
        AddressToMultiValueID_ = d;
    }
    THandleDictionary& HandleIDToAddressDictionary() { return HandleIDToAddressDictionary_; }
    TChatDictionary& ChatDictionary_mrmv1() { return ChatDictionary_mrmv1_; }
    TStringDictionary& ChatIdentifierToChatIDDictionary_mrmv1() { return ChatIdentifierToChatIDDictionary_mrmv1_; }
    TMessagePieces& messagePieces() { return messagePieces_; }
    TMadridAttachments& madrid_attachment() { return madrid_attachment_; }
    TGuidToKeys& MessageGuidToKeys() { return MessageGuidToKeys_; }
    // Absent until the first whole-database reading creates it; emptied, never removed.
    std::optional<QHash<QString, qint64>>& RecoverableMessageDictionary_mrmv1() {
        return RecoverableMessageDictionary_mrmv1_;
    }
    TStringDictionary& ChatIDToMessageIndexRecordKeyDictionary() { return ChatIDToMessageIndexRecordKeyDictionary_; }

    // ---- address book and contact pictures ---------------------------------------------

    bool readAddressBook(quint64 section, quint64 sectionPercent, quint64 notifyType) override;
    bool readAddressBookImages(quint64 section, quint64 sectionPercent, quint64 notifyType) override;
    void AddToABPhoneLastFour(const QString& lastFour, const QString& multiValueID);
    void AddToABMultiValue(const QString& multiValueID, const QString& recordID, const QString& value,
                           quint64 sourceType);
    void AddToABPerson(const QString& key, const TMessagePersonRecordPtr& person);

    // ---- device settings and owner numbers ---------------------------------------------

    bool readSettingsiDevice() override;

    // ---- contact matching and conversation keys ----------------------------------------

    // The person an address belongs to; multiValueKey receives the multi-value id it was
    // matched to or filed under ("" for none).
    TMessagePersonRecordPtr GetABPersonObjectFromAddress(const QString& address, const QString& handleID,
                                                         bool isiMessage, QString& multiValueKey);
    static qint32 sameSuffixCount(const QString& string, const QString& toCompareString);
    static QString address4Digits(const QString& address);
    QString GenerateMessageIndexRecordKey(const TMessagePersonRecordPtr& person, const QString& multiValueKey);
    QString GenerateMessageIndexRecordKey(const QString& groupIdentifier);
    static QString GetGroupMessageIdentifier(const QString& identifier);
    QString AddMessageAccountRecordToMessageIndexRecord(const TMessageIndexRecordPtr& conversation,
                                                        const TMessageRecordPtr& record, bool isiMessage,
                                                        const QString& address,
                                                        const TMessageAccountRecordPtr& messageAccountRecord);
    // 1 sent by the owner, 2 received.
    static quint64 CheckMessageDirection(bool isFromMe, bool isiMessage, qint32 data);
    static quint64 CheckMessageDirection(bool isFromMe, const TMessageRecord& record, qint32 data);
    void GetMessageIndexIcon(TMessageIndexRecord& conversation, const TMessageRecord& record);
    bool AddTheObject(const TMessageIndexRecordPtr& conversation, const TMessageRecordPtr& record);
    QString GetContactNameFromHandleID(const TMessageRecord& record, const QString& handleID);

    // ---- linking message records into conversations ------------------------------------

    bool AddMessageRecord_mrmv1(const TMessageRecordPtr& record, const TMessageAccountRecordPtr& messageAccountRecord);
    bool AddMessageRecord_mrmv2(const TMessageRecordPtr& record, const TMessageAccountRecordPtr& messageAccountRecord);

    // ---- search ------------------------------------------------------------------------

    bool searchSMSDB(const QString& searchText) override;
    bool searchSMSDB_mrmv1(const QString& searchText);
    bool searchSMSDB_mrmv2(const QString& searchText);

    // ---- whole-database reading ------------------------------------------------------------

    bool readSMSDB_mrmv1(quint64 section, quint64 sectionPercent, quint64 notifyType) override;

    // ---- conversation-first reading ------------------------------------------------------

    bool readSMSDB_mrmv2_Index(quint64 section, quint64 sectionPercent, quint64 notifyType) override;
    bool readSMSDB_mrmv2_Message(const TMessageIndexRecordPtr& conversation, quint64 section,
                                 quint64 sectionPercent, quint64 notifyType) override;

    // ---- attachments and message pieces ------------------------------------------------

    void ReadDBMessage_attachment(quint64 section, quint64 notifyType);
    void ReadDBMessage_message_attachment_join_mrmv1(QHash<QString, QStringList>& attachmentIDs);
    void ReadDBMessage_message_attachment_join_mrmv2(QHash<QString, qint64>& attachmentCounts);
    void ReadDBMessage_madrid_attachment();
    void ReadDBMessage_msg_pieces();
    bool ParseMessageRecord_cache_has_attachment(const TMessageRecordPtr& record, const QStringList& attachmentList,
                                                 const TMessageAccountRecordPtr& messageAccountRecord);
    // The record of one attachment of the list, stored and given out in messageRecordClone;
    // false (and no record) for an unknown or untyped attachment.
    bool ParseMessageRecord_cache_has_attachment_AddAttachment(const TMessageRecordPtr& record,
                                                               TMessageRecordPtr& messageRecordClone,
                                                               qint64 attachmentIndex,
                                                               const QStringList& attachmentList,
                                                               const TMessageAccountRecordPtr& messageAccountRecord);
    bool ParseMessageRecord_MSG_Pieces(const TMessageRecordPtr& record,
                                       const QHash<QString, TMessagePiece>& pieces,
                                       const TMessageAccountRecordPtr& messageAccountRecord);
    static QString getAttachmentFile(const QString& file, const QString& attachmentFileExt);
    static QString getAttachmentPreview(const QString& preview, const QString& attachmentPreviewAddon);

    // ---- rich message content ------------------------------------------------------------

    bool ParseMessageRecord_attributedBody(const TMessageRecordPtr& record, const QByteArray& data,
                                           qint64 isAudioMessage);
    bool ParseMessageRecord_madrid_attributedBody(const TMessageRecordPtr& record, const QByteArray& data);
    bool ParseMessageRecord_balloon(const TMessageRecordPtr& record, const QString& balloonBundleID,
                                    const QByteArray& data, const QStringList* attachmentList,
                                    const TMessageAccountRecordPtr& messageAccountRecord);
    // The decoders of a balloon's keyed archive. `object` is an archived object of the archive's
    // objects table `root` (libplist nodes, owned by the caller); they fill the balloon
    // description and answer whether the balloon can be shown.
    bool ParseMessageRecord_balloon_msmessageextensionballoonplugin(const TMessageRecordPtr& record,
                                                                    plist_t dictionaryUID,
                                                                    const KeyedArchiveObjects& root,
                                                                    QVariantHash& balloon);
    bool ParseMessageRecord_balloon_RichLink(const TMessageRecordPtr& record, plist_t object,
                                             const KeyedArchiveObjects& root, QVariantHash& balloon);
    bool ParseMessageRecord_balloon_LPSharingMetadataWrapper(const TMessageRecordPtr& record, plist_t object,
                                                             const KeyedArchiveObjects& root,
                                                             QVariantHash& balloon);
    bool ParseMessageRecord_balloon_LPLinkMetadata(const TMessageRecordPtr& record, plist_t object,
                                                   const KeyedArchiveObjects& root, QVariantHash& balloon);
    bool ParseMessageRecord_balloon_LPLinkMetadata_specialization(const TMessageRecordPtr& record,
                                                                  plist_t object,
                                                                  const KeyedArchiveObjects& root,
                                                                  QVariantHash& balloon);
    // specializationUID receives the further specialisation of a shared object (else null).
    bool ParseMessageRecord_balloon_LPLinkMetadata_specialization2(const TMessageRecordPtr& record,
                                                                   plist_t object,
                                                                   const KeyedArchiveObjects& root,
                                                                   QVariantHash& balloon,
                                                                   plist_t& specializationUID);
    bool ParseMessageRecord_balloon_LPIconMetadata(const TMessageRecordPtr& record, plist_t object,
                                                   const KeyedArchiveObjects& root, QStringList& iconArray);

    // ---- group events and associated messages ----------------------------------------------

    bool ParseMessageRecord_item_type(const TMessageRecordPtr& record, qint64 itemType, qint64 groupActionType);
    bool ParseMessageRecord_item_type_content(const TMessageRecordPtr& record, qint64 itemType,
                                              qint64 groupActionType, qint64 messageActionType,
                                              qint64 shareStatus, qint64 shareDirection, const QString& handleID,
                                              const QString& otherHandleID, const QString& groupTitle);
    bool ParseMessageRecord_AssociatedMessage(const QString& associatedMessageGuid,
                                              const QStringList& associatedMessageKeys,
                                              qint64 associatedMessageType, qint64 pOffset,
                                              qint64 associatedMessageRangeLocation,
                                              qint64 associatedMessageRangeLength, qint64 messageUnixTime,
                                              const QString& messageMSG, const QString& handleID,
                                              quint64 messageDirection, const QStringList* attachmentIDList,
                                              const QString* emoji);
    // A target record's "associated_message": the sender's handle text ("0" for the owner) ->
    // that sender's reaction, kept in AdditionalInfo as a QVariantHash of TAssociateMessageRecord
    // values. Empty when the record has none.
    static QHash<QString, TAssociateMessageRecord> associatedMessages(const TMessageRecord& record);
    // Gives the path of a small (72 x 72) preview of an attachment's file, or "" when the file
    // cannot be found or previewed; the controller's attachment loader answers it. Called on the
    // reading worker. Without one a sticker is attached without a preview.
    using TStickerPreviewLoader = std::function<QString(const QString& attachmentKey)>;
    void setStickerPreviewLoader(TStickerPreviewLoader loader) { stickerPreviewLoader_ = std::move(loader); }

    // ---- deleted message retrieval ---------------------------------------------------------

    // One carved row: kept as a deleted message candidate or, failing that, as a handle from
    // unallocated space. Runs on the scanning worker.
    void DealWithSqliteJson(const QString& sqliteJson) override;
    // Gives the kept candidates their participants and conversations; does nothing once the
    // deleted messages are marked loaded.
    void ProcessDeletedMessageRecords() override;
    void MessageTableV1FillIn(TMessageRecord& record, qint64 columnIndex, const QString& columnType,
                              const QVariant& columnValue) override;
    static void HandleTableFillIn(THandleRecord& handle, qint64 columnIndex, const QString& columnType,
                                  const QVariant& columnValue);
    bool MessageRecordCheckV1(const TMessageRecord& record, qint64 columnCount) override;
    bool HandleRecordCheck(const THandleRecordPtr& handle);
    // False when the candidate repeats a message already held (only rows from unallocated
    // space are compared).
    bool CheckTheObject(const TMessageRecord& record);
    bool CheckTheObject_NormalMessageList(const TMessageRecord& record, const QString& messageKey);
    bool CheckTheObject_DeletedMessageList(const TMessageRecord& record, const QString& messageKey);

    // ---- removal of messages from the database -----------------------------------------

    bool deleteSMSByRowIDs(const QString& path, const QVariantList& rowIDs);
    bool deleteSMSByMsgPiecesRowIDs(const QString& path, const QVariantList& rowIDs);
    bool deleteSMSByMadridAttachmentRowIDs(const QString& path, const QVariantList& rowIDs);
    bool deleteSMS(qint32 rowID);
    bool deleteSMSByMultiValueID(const QString& path, const QString& multiValueKey);

private:
    // Closes the reader's connection on every way out of a reading.
    class ConnectionCloser {
    public:
        explicit ConnectionCloser(SMSMessageManager& reader) : reader_(reader) {}
        ~ConnectionCloser() { reader_.sqliteClose(); }
        ConnectionCloser(const ConnectionCloser&) = delete;
        ConnectionCloser& operator=(const ConnectionCloser&) = delete;

    private:
        SMSMessageManager& reader_;
    };

    ReaderControllerInterface* controller_ = nullptr;
    sqlite3* database_ = nullptr;

    TABMultiValueDictionary ABMultiValueDictionary_;
    TABPersonDictionary ABPersonDictionary_;
    TABPhoneLastFourDictionary ABPhoneLastFourDictionary_;
    TStringDictionary AddressToMultiValueID_;
    THandleDictionary HandleIDToAddressDictionary_;
    TChatDictionary ChatDictionary_mrmv1_;
    TStringDictionary ChatIdentifierToChatIDDictionary_mrmv1_;
    TMessagePieces messagePieces_;
    TMadridAttachments madrid_attachment_;
    TGuidToKeys MessageGuidToKeys_;
    std::optional<QHash<QString, qint64>> RecoverableMessageDictionary_mrmv1_;
    TStringDictionary ChatIDToMessageIndexRecordKeyDictionary_;

    // ---- private state of the address book ------------------------------------------------

    // ---- private state of contact matching --------------------------------------------------

    // The address-book lookup without the memo.
    TMessagePersonRecordPtr lookUpABPerson(const QString& address, const QString& handleID,
                                           QString& multiValueKey);
    // The last lookup that changed nothing, kept while message rows are read: a conversation's
    // messages come in runs, and the same question on the same tables has the same answer.
    // Every change to the address-book tables drops it.
    struct PersonLookup {
        QString address;
        QString handleID;
        TMessagePersonRecordPtr person;
        QString multiValueKey;
    };
    std::optional<PersonLookup> lastPersonLookup_;
    bool rememberLookups_ = false;
    quint64 addressBookChanges_ = 0;
    void addressBookChanged() {
        ++addressBookChanges_;
        lastPersonLookup_.reset();
    }

    // "NONECONTACT-<handle id>-<cleaned address>": the multi-value id, person key and
    // conversation key of an address that matched no contact.
    static QString noContactKey(const QString& handleID, const QString& cleanedAddress);
    // The key of the conversation's participant that is the given one (same handle, or same
    // first address); "" when none is, or the participant names no handle.
    static QString matchParticipant(const TMessageIndexRecord* conversation,
                                    const TMessageAccountRecord& messageAccountRecord);
    // A one-to-one sender in an existing conversation: its participant's key, or a new
    // participant marked as added when its handle is known; "" otherwise.
    QString linkOneToOneSender(const TMessageIndexRecordPtr& conversation, const TMessageRecordPtr& record,
                               const TMessageAccountRecordPtr& messageAccountRecord, bool isiMessage);

    // ---- private state of the readings ------------------------------------------------------

    // The owner text met last and its owner index.
    struct OwnerText {
        QString text;
        qint64 index = -1;
    };
    OwnerText lastOwner_;
    // What one pass over message rows remembers, forgotten on every way out of the pass:
    // nothing outside the pass changes the tables while it runs.
    class PassMemos {
    public:
        explicit PassMemos(SMSMessageManager& reader) : reader_(reader) { reset(true); }
        ~PassMemos() { reset(false); }
        PassMemos(const PassMemos&) = delete;
        PassMemos& operator=(const PassMemos&) = delete;

    private:
        void reset(bool remember) {
            reader_.lastOwner_ = {};
            reader_.lastPersonLookup_.reset();
            reader_.rememberLookups_ = remember;
        }
        SMSMessageManager& reader_;
    };

    // The chat a message belongs to, from the chat-message join of a whole-database read:
    // message ROWID -> chat ROWID, both as the database's text. Only the chat is looked up
    // later, so nothing else of the join row is kept.
    using TChatMessageDictionary = QHash<QString, QString>;

    // What a reading pass hands to the step that turns one message row into records.
    struct MessageRowContext {
        quint64 readMode = 0;           // 0 whole database, 1 one conversation
        bool handleGeneration = true;   // false: the older database without a handle table
        const QHash<QString, QStringList>* attachmentIDs = nullptr;  // mode 0: message ROWID ->
        const TChatMessageDictionary* chatMessages = nullptr;        // mode 0
        TMessageIndexRecordPtr conversation;                          // mode 1: the one being read
    };
    struct MessageRowColumns;

    // Handle rows into HandleIDToAddressDictionary; false when the database has no handle
    // table (the older generation). One step of the section per row when stepSection is set.
    bool readHandles(std::optional<quint64> stepSection, quint64 notifyType);
    // Every row of an open message statement into records, one step of the section each.
    void readMessageRows(SMSQueryRows& rows, const MessageRowContext& context, quint64 section,
                         quint64 notifyType);
    void readMessageRow(const SMSQueryRows& row, const MessageRowColumns& columns,
                        const MessageRowContext& context);
    TMessageAccountRecordPtr messageRowSender_mrmv1(const SMSQueryRows& row, const MessageRowColumns& columns,
                                                    const MessageRowContext& context, TMessageRecord& record,
                                                    QString& handleID);
    TMessageAccountRecordPtr messageRowSender_mrmv2(const SMSQueryRows& row, const MessageRowColumns& columns,
                                                    TMessageRecord& record, const QString& handleID);

    // ---- private state of attachments and rich content ----------------------------------------

    // Files a message's balloon record (a copy of it) with its icon and image attachments.
    bool addBalloonRecord(const TMessageRecordPtr& record, QVariantHash& balloon, const QStringList& attachmentList,
                          const TMessageAccountRecordPtr& messageAccountRecord);

    // ---- private state of group events, deleted rows, search and removal ---------------------

    TStickerPreviewLoader stickerPreviewLoader_;
    // The search panel's result table, fetched on the main thread; null without a controller.
    TSearchResultDictionary* fetchSearchResultDictionary();
    // The "read" SQL function that the phone's message triggers call.
    bool registerReadFunction();
    // Prepares, binds the ROWID, steps and finalises one delete; true when it reported done.
    bool deleteRowByStatement(const char* sql, qint32 rowID);
};
