#pragma once

#include "model/TMessageIndexRecord.h"
#include "model/TMessageRecord.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// A reader's conversations by key.
using TMessageIndexRecordDictionary = QHash<QString, TMessageIndexRecordPtr>;
// One attachment of a source ("mimetype", "attachmentpath", "orifilename", and what the
// source adds). Shared: a cell may write a preview path it made back into it. A map, not a
// hash: an attachment has a handful of fields, and Qt's hash reserves room for dozens.
using TAttachmentRecord = QVariantMap;
using TAttachmentRecordPtr = std::shared_ptr<TAttachmentRecord>;
using TAttachmentDictionary = QHash<QString, TAttachmentRecordPtr>;

// The base of every source reader (Android, WhatsApp, Messenger, iOS Messages). It holds the
// records read, split into normal and deleted, the conversations built from them, the
// owner's own identities and the attachment records; the readers answer the virtual
// operations below under the same names, so the controller holds all of them as this type.
//
// The reader owns its records until clear(); views keep only keys. A reader is filled on a
// worker thread and read on the main thread after its task has finished; nothing locks.
// Progress calls from a worker wait for the main thread, so the main thread must never
// wait for a reading worker.
class MessageManager {
public:
    // One entry of the sorted conversation list.
    struct IndexSortEntry {
        quint64 date = 0;  // the conversation's GetUnixTime
        QString MessageIndexRecordKey;
        TMessageIndexRecordPtr MessageIndexRecord;
    };
    using IndexSortList = std::vector<IndexSortEntry>;

    // The name under which the deleted-row scanner posts each carved row (payload: its
    // JSON text); the controller observes it while a scan runs and hands each row to the
    // displayed reader's DealWithSqliteJson.
    static const QString DeletedSqliteRecordsNotification;

    MessageManager() = default;
    virtual ~MessageManager() = default;
    MessageManager(const MessageManager&) = delete;
    MessageManager& operator=(const MessageManager&) = delete;

    // Empties every dictionary, drops the sorted caches, clears the loaded flags and the
    // paths; keeps MessageSource and MessageReadModeVersion. Readers extend it.
    virtual void clear();

    // The normal dictionary for 0, the deleted one for any other value.
    TMessageRecordDictionary& GetMessageRecordList(quint64 dbType);
    TMessageIndexRecordDictionary& GetMessageIndexList(quint64 dbType);
    // The conversations newest first; null while the matching loaded flag is not set. The
    // list is cached until clear(). On a worker only while the main thread is free to
    // answer TMessageIndexRecord::GetUnixTime. A reader may list its conversations by its
    // own rule.
    virtual const IndexSortList* GetMessageIndexListSort(quint64 dbType);

    // "-" + row id + "-" + clone, led by the digit of the deleted detail (0: "1", 1: "4",
    // 2: "2", 3: "3") unless ignorePrefix is set or the detail is above 3.
    static QString GetMessageRecordKey(const QString& clone, const QString& rowID, quint64 dbTypeDetail,
                                       bool ignorePrefix);
    // The same from a record: its additional info "Clone" (default "0"), ROWID and DBTypeDetail.
    static QString GetMessageRecordKey(const TMessageRecord& record, bool ignorePrefix);

    // The index of an owner identity, registered in order of first meeting; -1 for empty.
    qint64 AddMyID(const QString& myID);
    // The identity under an index; empty when there is none.
    QString GetMyID(qint64 index) const;
    qsizetype MyIDCount() const { return FMyIDs_.size(); }

    // An e-mail address as it is; from anything else every " ", "+", "-", "(" and ")" removed.
    static QString addressClean(const QString& address);
    // UTF-8 decoding: null gives empty text, invalid UTF-8 gives nullopt.
    static std::optional<QString> cstringToNSString(const char* text);

    // One step on a section of the bar notifyType; from a worker it waits for the main thread.
    static void incProgressPosValue(quint64 section, quint64 notifyType);

    TAttachmentDictionary& AttachmentDictionary() { return AttachmentDictionary_; }
    const TAttachmentDictionary& AttachmentDictionary() const { return AttachmentDictionary_; }

    bool DataLoadedNormalMessage() const { return DataLoadedNormalMessage_; }
    void setDataLoadedNormalMessage(bool loaded) { DataLoadedNormalMessage_ = loaded; }
    bool DataLoadedDeletedMessage() const { return DataLoadedDeletedMessage_; }
    void setDataLoadedDeletedMessage(bool loaded) { DataLoadedDeletedMessage_ = loaded; }
    quint64 MessageSource() const { return MessageSource_; }
    void setMessageSource(quint64 source) { MessageSource_ = source; }
    const QString& FMessageDBPath() const { return FMessageDBPath_; }
    void setFMessageDBPath(const QString& path) { FMessageDBPath_ = path; }
    const QString& FAddressBookDBPath() const { return FAddressBookDBPath_; }
    void setFAddressBookDBPath(const QString& path) { FAddressBookDBPath_ = path; }
    const QString& FAddressBookImagesDBPath() const { return FAddressBookImagesDBPath_; }
    void setFAddressBookImagesDBPath(const QString& path) { FAddressBookImagesDBPath_ = path; }
    quint64 MessageReadModeVersion() const { return MessageReadModeVersion_; }
    void setMessageReadModeVersion(quint64 version) { MessageReadModeVersion_ = version; }

    // The operations every reader answers. The defaults suit a reader without that feature.
    virtual bool OpenDBMessage() { return false; }
    virtual void CloseDBMessage() {}
    virtual bool OpenDBAddressBook() { return false; }
    virtual void CloseDBAddressBook() {}
    // For a sent message the names of its conversation's participants, for a received one
    // its sender's name.
    virtual QString GetContactNames(const TMessageRecord& record, quint64 formats, quint64 lengthLimit);
    // Looks the key up in AttachmentDictionary; result is reset when nothing is found.
    virtual bool GetAttachmentRecord(const QString& key, TAttachmentRecordPtr& result);
    virtual bool searchSMSDB(const QString& searchText);
    // Files the record under its Key in the list of its DBTypeMain; false without a key.
    virtual bool AddMessageRecord(const TMessageRecordPtr& record);
    // The colour of a sender's name; none when the source has no such colours.
    virtual std::optional<QColor> GetContactColor(bool inReply, const TMessageRecord& record);
    virtual bool readAddressBook(quint64 section, quint64 sectionPercent, quint64 notifyType);
    // The reading road of the iOS Messages reader: device settings, address-book pictures,
    // the whole database at once (read mode 0), or the conversations first and each one's
    // messages on demand (read mode 1).
    virtual bool readSettingsiDevice() { return false; }
    virtual bool readAddressBookImages(quint64, quint64, quint64) { return false; }
    virtual bool readSMSDB_mrmv1(quint64, quint64, quint64) { return false; }
    virtual bool readSMSDB_mrmv2_Index(quint64, quint64, quint64) { return false; }
    virtual bool readSMSDB_mrmv2_Message(const TMessageIndexRecordPtr&, quint64, quint64, quint64) { return false; }
    // Turns the rows gathered by DealWithSqliteJson during a scan into deleted records.
    virtual void ProcessDeletedMessageRecords() {}
    // One carved row (JSON text) to turn into a deleted record; runs on the scanning thread.
    virtual void DealWithSqliteJson(const QString& sqliteJson);
    virtual void MessageTableV1FillIn(TMessageRecord& record, qint64 columnIndex, const QString& columnType,
                                      const QVariant& columnValue);
    virtual bool MessageRecordCheckV1(const TMessageRecord& record, qint64 columnCount);

protected:
    struct MyIDEntry {
        qint64 MyIDIndex = -1;
        QString MyID;
    };
    QHash<QString, MyIDEntry> FMyIDs_;

private:
    TMessageRecordDictionary MessageRecordListNormal_;
    TMessageRecordDictionary MessageRecordListDeleted_;
    TMessageIndexRecordDictionary MessageIndexListNormal_;
    TMessageIndexRecordDictionary MessageIndexListDeleted_;
    std::optional<IndexSortList> MessageIndexListSortNormal_;
    std::optional<IndexSortList> MessageIndexListSortDeleted_;
    TAttachmentDictionary AttachmentDictionary_;
    bool DataLoadedNormalMessage_ = false;
    bool DataLoadedDeletedMessage_ = false;
    quint64 MessageSource_ = 0;
    QString FMessageDBPath_;
    QString FAddressBookDBPath_;
    QString FAddressBookImagesDBPath_;
    quint64 MessageReadModeVersion_ = 0;
};
