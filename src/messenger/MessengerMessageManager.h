#pragma once

#include "messenger/MessengerRecordLinker.h"
#include "model/MessageManager.h"
#include "model/ReaderControllerInterface.h"

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct QJsonParseError;

// The reader of message source 3 (Messenger). It reads a Messenger download (the account's
// information download in JSON form, or the export of end-to-end-encrypted chats in its
// inbox or flat layout) into conversations and message records, and writes every thread,
// message, media item and reaction into the Messenger working database "fbm.db" at
// FMessageDBPath, which the controller has unpacked from the "fbm" template before the read.
//
// backuptype, carried through every step and stored in the database: 1 plain download,
// 2 encrypted export in the inbox layout, 3 encrypted export in the flat layout.
//
// Threads: a read runs on one worker of the controller's reading task and touches nothing
// of the main thread; the conversations it looks up are its own. The checks run on the
// main thread before a read. Nothing locks: the UI lock keeps tasks apart.
class MessengerMessageManager : public MessageManager {
public:
    MessengerMessageManager();
    ~MessengerMessageManager() override;

    // ---- folders of the chosen downloads (kept by clear) ------------------------------

    const QString& FMessageBackupPath() const { return FMessageBackupPath_; }
    void setFMessageBackupPath(const QString& path) { FMessageBackupPath_ = path; }
    // The plain download's root, ending in "/"; empty: no plain download.
    const QString& FMessageBackupFolder() const { return FMessageBackupFolder_; }
    void setFMessageBackupFolder(const QString& folder) { FMessageBackupFolder_ = folder; }
    const QString& FEncryptedMessageBackupPath() const { return FEncryptedMessageBackupPath_; }
    void setFEncryptedMessageBackupPath(const QString& path) { FEncryptedMessageBackupPath_ = path; }
    // The folder holding the encrypted export's "messages/", ending in "/"; empty: none.
    const QString& FEncryptedMessageBackupFolder() const { return FEncryptedMessageBackupFolder_; }
    void setFEncryptedMessageBackupFolder(const QString& folder) { FEncryptedMessageBackupFolder_ = folder; }
    // 2 inbox layout, 3 flat layout.
    quint64 FEncrypedMessageVersion() const { return FEncrypedMessageVersion_; }
    void setFEncrypedMessageVersion(quint64 version) { FEncrypedMessageVersion_ = version; }

    // ---- frame --------------------------------------------------------------------------

    // The base's clear only: folders, version and connection stay.
    void clear() override;
    // Opens FMessageDBPath ("~" expanded) read-write; the file must exist (the template).
    bool OpenDBMessage() override;
    void CloseDBMessage() override;
    bool OpenDBAddressBook() override { return true; }
    void CloseDBAddressBook() override {}
    sqlite3* databaseMessage() const { return databaseMessage_; }

    // The empty text when the folder holds a plain download in JSON form, else the text
    // to show.
    static QString CheckMessageBackup(const QString& rootFolder);
    // True when the export's "messages/" folder shows a known layout; sets the version.
    bool CheckEncryptedMessageBackup(const QString& messagesFolder);

    // Reads the chosen plain download and encrypted export into records and into the
    // working database. False when neither could be read, or when a batch of rows could
    // not be committed: then the records of that batch are taken out again, so the
    // window never shows what the database does not hold. False too when the read was
    // stopped (see setShouldStop): then its open batch is rolled back and the reader
    // keeps nothing of it; rows committed before stay in the database, which is therefore
    // not whole (MessengerWorkingDatabase never puts such a database in place).
    bool ReadFacebookBackup(quint64 section, quint64 sectionPercent, quint64 encryptedMessageVersion);
    // How the last ReadFacebookBackup ended: it went through the download (whatever it
    // found), it was stopped, or a batch of its rows could not be committed.
    enum class ReadEnd { Finished, Stopped, Failed };
    ReadEnd LastReadEnd() const { return lastReadEnd_; }
    // Asked before each message file and each message of a read (and between the two kinds
    // of download); once it answers true the read ends at that step. By default it is the
    // program's end (Dispatch::isQuitting), so that the quit or a signal never waits for an
    // import of millions of messages. Any thread: it is called on the reading worker.
    void setShouldStop(std::function<bool()> shouldStop) { shouldStop_ = std::move(shouldStop); }
    bool ReadFacebookBackupMessage(quint64& progress);
    bool ReadFacebookBackupEncryptedMessage_V1(quint64& progress);
    bool ReadFacebookBackupEncryptedMessage_V2(quint64& progress);
    // The message files the last read could not read or parse, which it passed over.
    const QStringList& SkippedFiles() const { return skippedFiles_; }

    // Keys the record, links it into the conversation in time order and files it. During
    // a read the linking waits for the read's end (see MessengerRecordLinker).
    using MessageManager::AddMessageRecord;
    bool AddMessageRecord(const TMessageRecordPtr& record, const TMessageIndexRecordPtr& conversation);
    QString GetContactNames(const TMessageRecord& record, quint64 formats, quint64 lengthLimit) override;

    // ---- download walk ------------------------------------------------------------------

    bool ReadFacebookBackup_profile_information();
    bool ReadFacebookBackup_autofill_information(const QString& messagesFolder);
    bool ReadFacebookBackup_connections_friends() { return true; }
    bool ReadFacebookBackup_activity(const QString& activityFolder, quint64& progress);
    bool ReadFacebookBackup_thread_V1(const QString& threadFolder, quint64 backuptype, quint64& progress);
    bool ReadFacebookBackup_thread_V2(const QString& filePath, quint64 backuptype, quint64& progress,
                                      quint64 fileSize);
    bool Parse_profile_information(const QString& text);
    bool Parse_autofill_information(const QString& text);

    // ---- message files --------------------------------------------------------------------

    // One message file; threadID is the conversation's number, 0 until a file created it.
    bool ReadFacebookBackup_messages_V1(const QString& filePath, quint64& threadID, quint64 backuptype,
                                        quint64 fileSize, quint64& progress);
    bool ReadFacebookBackup_messages_V2(const QString& filePath, quint64& threadID, quint64 backuptype,
                                        quint64 fileSize, quint64& progress);

    // ---- records ------------------------------------------------------------------------

    // participants: the wrapper {"participants": [...]}; participantsList: display name to
    // participant key (the read-back). False when threadID is 0.
    bool AddToApp_Thread(quint64 threadID, const QString& threadPath, const QJsonObject& participants,
                         const QJsonObject& participantsList, const QString& title,
                         quint64 isStillParticipant, const QJsonObject& image,
                         const QJsonObject& joinableMode, TMessageIndexRecordPtr& messageIndexRecord,
                         quint64 backuptype);
    // The text record; its key, or nothing when the conversation is unknown.
    std::optional<QString> AddToApp_Message(quint64 messageID, quint64 threadID, quint64 timestampMs,
                                            quint64 participantIndex, quint64 direction,
                                            const QString& content);
    // The media record of one item.
    std::optional<QString> AddToApp_Message(const QString& mmsID, quint64 threadID, quint64 timestampMs,
                                            quint64 participantIndex, quint64 direction, quint64 mimeType,
                                            const QString& content);
    // Works out the item's message type and files its attachment; always the empty text. A
    // file item whose file is not in the download gets the missing-attachment type and hands
    // the file's name back in returnString; so does a shared file ("file", from a message's
    // "files") whose file is there, as it gets the file type.
    QString AddToApp_MMS(const QString& mmsID, const QString& mmsType, const QJsonObject& value,
                         quint64& mimeType, QString& returnString, quint64 backuptype);
    // The text the record of a media item carries, from AddToApp_MMS's type and returned text:
    // a missing file's name, which the bubble shows, and a shared file's name, which saved
    // texts and the search show as that message's content; empty for every other item (a
    // share's link stays out of it). The import and the read-back give the same record.
    static QString mediaRecordText(quint64 mimeType, const QString& returnString);

    // ---- working database -----------------------------------------------------------------

    bool AddToDB_Config(const QString& key, const QString& value);
    // 1 and the new row's id in threadID, or 0 (threadID untouched).
    quint64 AddToDB_Thread(const QString& threadPath, const QJsonObject& participants, const QString& title,
                           quint64 isStillParticipant, const QJsonObject& image,
                           const QJsonObject& joinableMode, quint64 backuptype, quint64& threadID);
    bool UpdateToDB_Thread(quint64 threadID, const QJsonObject& participantsList);
    // The new row's id, or 0.
    quint64 AddToDB_Message(quint64 threadID, quint64 timestampMs, quint64 participantIndex,
                            quint64 direction, const QString& content, const QString& mmsIDs,
                            const QString& reactionIDs, quint64 backuptype);
    // The new row's id in decimal, or nothing.
    std::optional<QString> AddToDB_MMS(const QString& type, const QJsonObject& value, quint64 backuptype);

    // ---- reading a working database back, searching it -------------------------------------

    // Rebuilds conversations, records, attachments and reactions from the working database at
    // FMessageDBPath (an opened archive's "fbmt.db", opened read-only), resolving attachment
    // paths against the download folders. Within a message row the text record comes first,
    // then one record per attachment; the row's reactions go to the record built last.
    // False when the file is missing or does not open. Progress on the main loader.
    bool ReadMorvaxBackup(quint64 section, quint64 sectionPercent);
    bool ReadMorvaxBackup_config(quint64 section);
    bool ReadMorvaxBackup_threads(quint64 section);
    // reactions: "mms" row id to reaction text, filled here.
    bool ReadMorvaxBackup_mms(quint64 section, QHash<QString, QString>& reactions);
    bool ReadMorvaxBackup_messages(quint64 section, const QHash<QString, QString>& reactions);

    // Adds a hit to the controller's search result dictionary for each message whose text
    // contains the search text ("%" and "_" act as LIKE wildcards) and whose record is loaded,
    // then for each shared file whose name contains it (its record's time).
    bool searchSMSDB(quint64 section, quint64 sectionPercent, const QString& searchText);
    bool searchSMSDB(const QString& searchText) override { return searchSMSDB(1, 100, searchText); }
    bool SearchMorvaxBackup_messages(quint64 section, const QHash<QString, QString>& reactions,
                                     const QString& searchText);

    // The controller the search asks for the result dictionary; not owned.
    void setController(ReaderControllerInterface* controller) { controller_ = controller; }

    // What the records held come from ("download", "archive:<path>", ...), so that a task
    // skips reading only when the reader holds what it would read. Set by the tasks.
    const QString& LoadedOrigin() const { return loadedOrigin_; }
    void setLoadedOrigin(const QString& origin) { loadedOrigin_ = origin; }

    // ---- JSON ---------------------------------------------------------------------------

    // A download file's text parsed (repaired first for backuptype 1); null for another
    // backuptype, a failed repair or a parse error (reported through error).
    static QJsonDocument getDictionaryFromString(const QString& text, quint64 backuptype,
                                                 QJsonParseError* error);
    static QJsonDocument getDictionaryFromBytes(const QByteArray& utf8, quint64 backuptype,
                                                QJsonParseError* error);

    // Rows written since the last commit after which a file boundary commits them.
    static constexpr qsizetype kRowsPerTransaction = 50000;

private:
    // One insert of the builder: column name, then the value (qint64 or text; a null text
    // binds NULL).
    struct Column {
        const char* name;
        bool isText;
        qint64 integer;
        QByteArray text;
        bool isNull;
    };
    static Column intColumn(const char* name, qint64 value) { return {name, false, value, {}, false}; }
    static Column textColumn(const char* name, const QString& value) {
        return {name, true, 0, value.toUtf8(), value.isNull()};
    }
    static Column textColumn(const char* name, const QByteArray& utf8) {
        return {name, true, 0, utf8, false};
    }
    // The new row's id, or 0 when the statement did not compile or its step failed.
    qint64 insertRow(const char* table, const std::vector<Column>& columns);
    sqlite3_stmt* statement(const QByteArray& sql);
    void finalizeStatements();

    // Batches of rows: one transaction per batch, committed at file boundaries.
    void beginBatch();
    bool commitBatch();
    void maybeCommitBatch();
    void dropBatch();

    // The file's conversation: the one numbered threadID, or a new one made from top-level.
    TMessageIndexRecordPtr fileConversation(const QJsonObject& top, const QString& filePath,
                                            quint64& threadID, quint64 backuptype, bool flatForm,
                                            bool& changed);
    // The messages of one file, either form.
    void readMessages(const QJsonArray& messages, TMessageIndexRecord& conversation, quint64 threadID,
                      quint64 backuptype, bool flatForm, bool& changed);
    QString rootFolder(quint64 backuptype) const;
    // True once the read is to end (see setShouldStop); asked between steps.
    bool stopRequested();
    // The hits among the shared files' names, after the texts' (see searchSMSDB).
    void searchSharedFiles(quint64 section, const QByteArray& pattern, TSearchResultDictionary* results,
                           const TMessageRecordDictionary* records);

    sqlite3* databaseMessage_ = nullptr;
    // The read-back opens a database from outside: read-only.
    bool openReadOnly_ = false;
    ReaderControllerInterface* controller_ = nullptr;
    QString loadedOrigin_;
    // The read-back's message type of each media row without an attachment entry, and the
    // text its record carries (a missing file's name).
    struct MmsRecordType {
        quint64 type = MessageTypeCode::Unset;
        QString text;
    };
    QHash<QString, MmsRecordType> mmsTypes_;
    QString FMessageBackupPath_;
    QString FMessageBackupFolder_;
    QString FEncryptedMessageBackupPath_;
    QString FEncryptedMessageBackupFolder_;
    quint64 FEncrypedMessageVersion_ = 3;

    std::unordered_map<std::string, sqlite3_stmt*> statements_;

    // State of one read.
    bool reading_ = false;
    bool inBatch_ = false;
    bool readFailed_ = false;
    bool stopped_ = false;
    ReadEnd lastReadEnd_ = ReadEnd::Finished;
    std::function<bool()> shouldStop_;
    qsizetype rowsInBatch_ = 0;
    MessengerRecordLinker linker_;
    std::vector<QString> batchConversations_;
    std::vector<QString> batchAttachments_;
    TMessageRecordPtr lastAdded_;
    QStringList skippedFiles_;
};
