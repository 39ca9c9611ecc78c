#pragma once

#include "android/CustomizedDataJson.h"
#include "android/STableCellBridge.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <atomic>

struct sqlite3;

// The reader of message source 4 (Android messages) and the writer of its two working
// databases, "amessage.db" (SMS, MMS, conversations, RCS chat and file transfers) and
// "acontact.db" (contacts, SIM cards, account settings). This part stores the rows the
// phone sends during a transfer, one insert per row, and reads the JSON column that keeps
// the cells outside the column whitelist.
//
// Threads: InsertDB runs on the link's server threads, which the link controller keeps
// from running transfer steps at the same time; the handles are opened there too, at
// transfer start. CurrentTableType may be read from any thread.
class AndroidMessageManager {
public:
    AndroidMessageManager();
    virtual ~AndroidMessageManager();
    AndroidMessageManager(const AndroidMessageManager&) = delete;
    AndroidMessageManager& operator=(const AndroidMessageManager&) = delete;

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
    // transaction and survives the program being killed between rows.
    bool OpenDBMessage();
    bool OpenDBAddressBook();
    void CloseDBMessage();
    void CloseDBAddressBook();
    // Writes the log into the database files and leaves them in rollback-journal mode, so
    // that a copy or an archive of the files alone holds every row. Called at the end of a
    // transfer, before anything copies the working databases.
    void checkpointDatabases();

    // Closes the handles and forgets the paths. CurrentTableType is kept.
    virtual void clear();

    const QString& FMessageDBPath() const { return FMessageDBPath_; }
    void setFMessageDBPath(const QString& path) { FMessageDBPath_ = path; }
    const QString& FAddressBookDBPath() const { return FAddressBookDBPath_; }
    void setFAddressBookDBPath(const QString& path) { FAddressBookDBPath_ = path; }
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

private:
    static sqlite3* openDatabase(const QString& path);
    static void closeDatabase(sqlite3*& database);

    QHash<QString, qint32> FValidCols_;
    std::atomic<qint32> CurrentTableType_{1};
    sqlite3* databaseMessage_ = nullptr;
    sqlite3* databaseAddressBook_ = nullptr;
    QString FMessageDBPath_;
    QString FAddressBookDBPath_;
};
