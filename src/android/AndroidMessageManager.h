#pragma once

#include "model/ReaderControllerInterface.h"
#include "android/CustomizedDataJson.h"
#include "android/STableCellBridge.h"
#include "model/ReadOnlyDatabase.h"
#include "model/MessageManager.h"
#include "model/TMessagePersonRecord.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <atomic>
#include <initializer_list>
#include <optional>
#include <vector>

struct sqlite3;

// The reader of message source 4 (Android messages) and the writer of its two working
// databases, "amessage.db" (SMS, MMS, conversations, RCS chat and file transfers) and
// "acontact.db" (contacts, SIM cards, account settings). It stores the rows the phone sends
// during a transfer, one insert per row, and reads the databases back into the records of
// the message model: contacts and SIM cards first, then conversations, then SMS, MMS parts,
// file transfers and chat messages.
//
// Threads: InsertDB runs on the link's server threads, which the link controller keeps
// from running transfer steps at the same time; the handles are opened there too, at
// transfer start. A read runs on the thread that calls readSMSDB and asks the controller
// (on the main thread) only for the working folder and the progress section; the UI lock
// keeps a read and a transfer apart, so nothing here locks. CurrentTableType may be read
// from any thread.
class AndroidMessageManager : public MessageManager {
public:
    // Caller-owned tables of one read, handed from the contact readers to the conversation
    // readers (and to the Android WhatsApp reader).
    using TDataStringList = QHash<QString, QString>;                // "<mimetype>:<value>" -> data row id
    using TCanonicalAddressesDictionary = QHash<QString, QString>;  // canonical id -> address
    using TStringDictionary = QHash<QString, QString>;
    using TRawContactsDictionary = QHash<QString, TStringDictionary>;  // raw contact id -> row
    using TPersonDictionary = QHash<QString, TMessagePersonRecordPtr>;
    using TDataDictionary = QHash<QString, TStringDictionary>;  // data row id -> row
    using TGroupsDictionary = QHash<QString, TStringDictionary>;

    // One MMS header row ("pdu"), joined to its parts by the part reader.
    struct PduHeader {
        QString _id;
        QString thread_id;
        qint32 date = 0;  // seconds
        qint64 msg_box = 0;
        QString sub;
        QString ct_t;
        qint64 locked = 0;
        QString creator;
        qint64 sub_id = 0;
        QString customized_data_json;
        QString smilinparttable;
        bool subjectadded = false;
        // The addresses of the MMS, worked out from its JSON once for all its parts.
        bool addressesKnown = false;
        QString sender;
        QMap<qint64, QString> addressList;
    };
    using TPduDictionary = QHash<QString, PduHeader>;

    AndroidMessageManager();
    ~AndroidMessageManager() override;

    // The controller the reader asks for the working folder and the search panel's result
    // table; not owned. Without one, no received file is found and a search stores nothing.
    void setController(AndroidReaderControllerInterface* controller) { controller_ = controller; }
    AndroidReaderControllerInterface* controller() const { return controller_; }

    // ---- storage of received rows -----------------------------------------------------

    // Fills FValidCols from the schema table ("database.table.column" -> type code).
    void InitValidCols();
    // True when the whitelist holds the key with exactly this type code.
    bool IsValidCol(const QString& key, qint32 colType) const;
    const QHash<QString, qint32>& FValidCols() const { return FValidCols_; }

    // "amessage", "acontact", "test" or empty, and the table name (empty for the types
    // without a table), for CurrentTableType.
    QString GetCurrentDatabaseName() const;
    QString GetCurrentTableName() const;
    qint32 CurrentTableType() const { return CurrentTableType_.load(); }
    void setCurrentTableType(qint32 tableType) { CurrentTableType_.store(tableType); }

    // Stores one received row into the current table: whitelisted cells of the right type
    // into their columns, every other cell into customized_data_json. Returns false when the
    // row was not stored (no handle, a statement that cannot be prepared or fails when
    // executed, a full disk); the database's error text goes to standard output. Rows of the
    // test table type are ignored and count as handled.
    bool InsertDB(const STableCellBridgeList& cells);

    // Opens the working database at FMessageDBPath / FAddressBookDBPath read-write, creating
    // a missing file, in write-ahead-log mode with normal sync: every row is its own
    // transaction and survives the program being killed between rows. An open handle is
    // kept as it is.
    bool OpenDBMessage() override;
    bool OpenDBAddressBook() override;
    // The handles a read uses when no transfer has them open: read-only, so that a read
    // leaves the working databases as they are.
    bool OpenDBMessageReadOnly();
    bool OpenDBAddressBookReadOnly();
    void CloseDBMessage() override;
    void CloseDBAddressBook() override;
    // Writes the log into the database files and leaves them in rollback-journal mode, so
    // that a copy or an archive of the files alone holds every row. Called at the end of a
    // transfer, before anything copies the working databases.
    void checkpointDatabases();

    // The base's clear, then the contact, SIM and header tables; closes the handles.
    // CurrentTableType and the whitelist are kept.
    void clear() override;

    sqlite3* databaseMessage() const { return databaseMessage_; }
    sqlite3* databaseAddressBook() const { return databaseAddressBook_; }

    // The SIM tables the contacts reading fills: SIM identity -> SIM row id, and SIM row id
    // -> the SIM's own number.
    QHash<QString, QString> FSimImsiInfo;
    QHash<QString, QString> FSimInfo;

    static QString GetValueInCustomizedDataJson(const QString& json, const QString& key) {
        return CustomizedDataJson::GetValueInCustomizedDataJson(json, key);
    }
    static bool GetHiddenInCustomizedDataJson(const QString& json) {
        return CustomizedDataJson::GetHiddenInCustomizedDataJson(json);
    }
    QString GetAddressInCustomizedDataJson(const QString& json, const TMessageRecord& record,
                                           QMap<qint64, QString>& addressList) const {
        return CustomizedDataJson::GetAddressInCustomizedDataJson(json, record, addressList,
                                                                  {&FSimImsiInfo, &FSimInfo});
    }

    // ---- entry and contacts --------------------------------------------------------------

    // The tables the reader reads from each database. A database holding anything else under
    // one of these names (a view, a virtual table) is not read, as a damaged one is not.
    static constexpr std::initializer_list<const char*> kMessageTables = {
        "sms", "pdu", "part", "imft", "imchat", "threads", "threadssms"};
    static constexpr std::initializer_list<const char*> kContactTables = {
        "siminfo", "contacts", "data", "canonical_addresses", "raw_contacts", "groups"};

    // The whole read of both databases into records. Sets up the progress section (the sum
    // of the message tables' row counts) but does not advance it. True, with nothing from a
    // database that cannot be read; false, with nothing read at all, when a statement was
    // stopped (the program's quit, or work out of proportion to a file's size).
    bool readSMSDB(quint64 section, quint64 sectionPercent, quint64 notifyType);
    // The contacts database alone, into the reader's tables and the three returned ones;
    // false, with all of them empty, when a statement was stopped.
    using MessageManager::readAddressBook;
    bool readAddressBook(quint64 section, quint64 sectionPercent, quint64 notifyType,
                         TDataStringList& dataStringList, TCanonicalAddressesDictionary& canonicalAddresses,
                         TRawContactsDictionary& rawContacts);
    bool readSettingsaDevice() { return true; }

    void ReadDBAddressBook_Siminfo();
    void ReadDBAddressBook_Contacts();
    void ReadDBAddressBook_Data(TDataStringList& dataStringList);
    void ReadDBAddressBook_CanonicalAddresses(TCanonicalAddressesDictionary& canonicalAddresses);
    void ReadDBAddressBook_RawContacts(TRawContactsDictionary& rawContacts);
    void ReadDBAddressBook_Groups();

    // Registers a SIM identity (double quotes removed) under its SIM row id; the first row
    // of an identity stays.
    void AddSimImsiInfo(const QString& simID, const QString& simImsi);
    void AddToPersonDictionary(const TMessagePersonRecordPtr& person);

    const TPersonDictionary& PersonDictionary() const { return PersonDictionary_; }
    void setPersonDictionary(const TPersonDictionary& persons) { PersonDictionary_ = persons; }
    const TDataDictionary& DataDictionary() const { return DataDictionary_; }
    void setDataDictionary(const TDataDictionary& data) { DataDictionary_ = data; }
    const TGroupsDictionary& GroupsDictionary() const { return GroupsDictionary_; }
    TPduDictionary& PduDictionary() { return PduDictionary_; }

    // ---- conversations -------------------------------------------------------------------

    void ReadDBMessage_Threads(const TCanonicalAddressesDictionary& canonicalAddresses,
                               const TRawContactsDictionary& rawContacts,
                               const TDataStringList& dataStringList);
    void ReadDBMessage_ThreadsSMS(const TCanonicalAddressesDictionary& canonicalAddresses,
                                  const TRawContactsDictionary& rawContacts,
                                  const TDataStringList& dataStringList);
    // Adds one participant (key: the number of participants before) holding the cleaned
    // address, named from the contacts, and extends the display name unless existSubject.
    void FillInMessageIndexRecord(TMessageIndexRecord& conversation, const QString& address,
                                  const TRawContactsDictionary& rawContacts,
                                  const TDataStringList& dataStringList, bool existSubject, bool addComma);

    // Conversations that hold at least one message, newest first; null for a database
    // type other than 0 and 1. Cached until clear().
    const IndexSortList* GetMessageIndexListSort(quint64 dbType) override;

    // Gives the record its key and links it into the conversation; does not file it.
    bool ParseMessageIndexRecord(const TMessageRecordPtr& record, TMessageIndexRecord& conversation,
                                 bool timeOrderCheck);
    // Attributes a received message to a participant: with a sender address, a conversation
    // without participants first gets one holding it; then the participant whose cleaned
    // address equals the cleaned sender stands, else the first participant.
    void SetMessageRecordMessageAccountKey(const std::optional<QString>& address, TMessageRecord& record,
                                           TMessageIndexRecord& conversation);
    QString GetContactNames(const TMessageRecord& record, quint64 formats, quint64 lengthLimit) override;

    // ---- messages ----------------------------------------------------------------------

    void ReadDBMessage_Pdu();
    void ReadDBMessage_sms();
    // Raises `maxPartID` to the largest part "_id" met.
    void ReadDBMessage_Part(quint64& maxPartID, const TDataStringList& dataStringList,
                            const TRawContactsDictionary& rawContacts);
    // The SMIL layout is not interpreted: every non-SMIL part stands as its own record.
    void ParseSmil(TMessageRecord& record, TAttachmentRecordPtr& attachmentRecord, const QString& smil);
    void ReadDBMessage_IMFt(quint64 maxPartID);
    void ReadDBMessage_IMChat();

    // ---- search --------------------------------------------------------------------------

    // Fills the search panel's result table with the SMS, then MMS, then chat messages
    // whose text is like the search text; always true.
    bool searchSMSDB(const QString& searchText) override;
    void SearchDBMessage_sms(const QString& searchText);
    void SearchDBMessage_Part(const QString& searchText);
    void SearchDBMessage_IMChat(const QString& searchText);

    // The phone's dates: above 1,000,000,000,000 milliseconds, else seconds.
    static qint64 androidSeconds(qint64 value) { return value > 1000000000000LL ? value / 1000 : value; }
    // The received file of an MMS part or a chat file transfer in the working folder, or
    // empty when the row id is not a plain decimal number or no such file exists.
    QString receivedFilePath(const QString& prefix, const QString& rowID);

private:
    // The MMS headers of a statement (null: the table as it lies) into `headers`; with
    // integerIDsOnly, false (and no more rows) at the first row whose id is not an integer.
    bool readPduRows(const char* sql, bool integerIDsOnly, TPduDictionary& headers);
    // The SMS in date order without SQLite sorting them; false, with nothing changed, when a
    // date is neither an integer nor NULL.
    bool readSmsByDate();
    // The two halves of it: the rows of the table turned into records, which touches
    // nothing of the reader but the SIM table it reads (so it may run on another thread,
    // on a handle of its own), then their placing in date order.
    struct SmsRows;
    // The conversations' chains one placing step leaves to the next.
    struct LinkerChains;
    bool scanSmsRows(sqlite3* database, SmsRows& sms) const;
    void placeSmsRows(SmsRows& sms, LinkerChains* keepChains = nullptr);
    // ReadDBMessage_Pdu, ReadDBMessage_sms and ReadDBMessage_Part, with the SMS and part rows
    // scanned beside the headers.
    void readPduSmsAndParts(quint64& maxPartID, const TDataStringList& dataStringList,
                            const TRawContactsDictionary& rawContacts);
    // ReadDBMessage_Part in two halves: the rows of the part table (touching nothing of the
    // reader), then the records made of them.
    struct PartRow;
    static bool scanPartRows(sqlite3* database, std::vector<PartRow>& rows);
    void placePartRows(std::vector<PartRow>& rows, quint64& maxPartID, const TDataStringList& dataStringList,
                       const TRawContactsDictionary& rawContacts, LinkerChains* chains = nullptr);
    static sqlite3* openDatabase(const QString& path);
    // A handle that only reads (mapped into memory; see ReadOnlyDatabase) a database whose
    // `tables` are real tables; null on failure.
    static sqlite3* openReadOnlyDatabase(const QString& path, ReadOnlyDatabase::Tables tables);
    // Closes a handle, noting in readCutShort_ when its guard stopped a statement on it.
    void closeDatabase(sqlite3*& database);
    // Empties what a read stopped half way took, keeping the databases' paths.
    void dropCutShortRead();

    // The working folder, asked once per read on the main thread.
    const QString& deviceDataDir();
    // The conversation of a thread, made (with the cleaned sender as its one participant)
    // when the threads tables lacked it.
    TMessageIndexRecordPtr conversationFor(const QString& threadID, const QString& sender);
    void setOwnerIdentityOfChatRow(TMessageRecord& record, const QString& simImsi,
                                   const QString& customizedJson);
    qint64 rowCount(const char* sql);
    void addSearchHit(TSearchResultDictionary& results, const QString& key, double unixTime);
    TSearchResultDictionary* searchResultDictionary();

    QHash<QString, qint32> FValidCols_;
    std::atomic<qint32> CurrentTableType_{1};
    sqlite3* databaseMessage_ = nullptr;
    sqlite3* databaseAddressBook_ = nullptr;
    // Set when a handle of the current read was stopped; its scan threads close their own.
    std::atomic<bool> readCutShort_{false};
    AndroidReaderControllerInterface* controller_ = nullptr;

    TPersonDictionary PersonDictionary_;
    TDataDictionary DataDictionary_;
    TPduDictionary PduDictionary_;
    TGroupsDictionary GroupsDictionary_;
    std::optional<IndexSortList> sortNormal_;
    std::optional<IndexSortList> sortDeleted_;
    std::optional<QString> deviceDataDir_;
};
