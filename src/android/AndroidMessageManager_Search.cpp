// The search of the Android working message database: SMS texts, MMS text parts and chat
// texts, each by one LIKE statement with the pattern bound as its parameter.

#include "android/AndroidMessageManager.h"
#include "android/AndroidTableScan.h"
#include "platform/Dispatch.h"

namespace {
// Surrounds the text with % so it matches anywhere in the column: "abc" becomes "%abc%", and an
// empty search gives "%%", which matches every non-NULL value.
QString likePattern(const QString& searchText) { return QLatin1Char('%') + searchText + QLatin1Char('%'); }
}  // namespace

// Fetches the controller's result dictionary on the main thread and hands back the pointer. With
// no controller it returns null, and each search step then does nothing.
TSearchResultDictionary* AndroidMessageManager::searchResultDictionary() {
    TSearchResultDictionary* results = nullptr;
    if (controller_) Dispatch::mainSync([&] { results = controller_->SearchResultDictionary(); });
    return results;
}

// Numbers each hit by the dictionary's size before insertion, so after a clear the hits are keyed
// "0", "1", "2" in the order found; with three hits present, the next goes under "3".
void AndroidMessageManager::addSearchHit(TSearchResultDictionary& results, const QString& key,
                                         double unixTime) {
    QVariantHash hit;
    hit.insert(QStringLiteral("messagerecordkey"), key);
    hit.insert(QStringLiteral("unixtime"), unixTime);
    results.insert(QString::number(results.size()), hit);
}

// Both databases are opened before the three searches and closed after them, in reverse order.
// Clearing first restarts the hit numbering at "0", and the call order (SMS, MMS parts, chats)
// sets the numbering. The result is true even when nothing could be searched.
bool AndroidMessageManager::searchSMSDB(const QString& searchText) {
    OpenDBMessageReadOnly();
    OpenDBAddressBookReadOnly();
    if (TSearchResultDictionary* results = searchResultDictionary()) {
        Dispatch::mainSync([results] { results->clear(); });
        SearchDBMessage_sms(searchText);
        SearchDBMessage_Part(searchText);
        SearchDBMessage_IMChat(searchText);
    }
    CloseDBAddressBook();
    CloseDBMessage();
    return true;
}

// Rows with empty ids are let through so that the record list decides; a row counts only when its
// key is among the loaded Normal records.
void AndroidMessageManager::SearchDBMessage_sms(const QString& searchText) {
    enum { Id, Date };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM sms where body like ?", {"_id", "date"});
    if (!scan.prepared()) return;
    scan.bindText(1, likePattern(searchText));
    scan.setGiveEmptyKeys(true);
    TSearchResultDictionary* results = searchResultDictionary();
    if (!results) return;
    const TMessageRecordDictionary& records = GetMessageRecordList(DBTypeMainCode::Normal);
    while (scan.next()) {
        const QString key =
            GetMessageRecordKey(QStringLiteral("0"), scan.key(), DBTypeDetailCode::Live, false);
        if (!records.contains(key)) continue;
        addSearchHit(*results, key, double(androidSeconds(scan.int64(Date))));
    }
}

// A part is kept only if its PDU header is found by mid, it is not the SMIL layout part, and its
// key is a loaded record. Its header's thread must also be a loaded conversation. Its time is the
// header's date, taken as it stands.
void AndroidMessageManager::SearchDBMessage_Part(const QString& searchText) {
    enum { Id, Mid, Ct };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM part where text like ?", {"_id", "mid", "ct"});
    if (!scan.prepared()) return;
    scan.bindText(1, likePattern(searchText));
    scan.setGiveEmptyKeys(true);
    TSearchResultDictionary* results = searchResultDictionary();
    if (!results) return;
    const TMessageRecordDictionary& records = GetMessageRecordList(DBTypeMainCode::Normal);
    const TMessageIndexRecordDictionary& conversations = GetMessageIndexList(DBTypeMainCode::Normal);
    while (scan.next()) {
        const auto header = PduDictionary_.constFind(scan.text(Mid));
        if (header == PduDictionary_.constEnd()) continue;
        if (scan.text(Ct).toLower() == QLatin1String("application/smil")) continue;
        const QString key =
            GetMessageRecordKey(QStringLiteral("5:0"), scan.key(), DBTypeDetailCode::Live, false);
        if (!records.contains(key)) continue;
        if (!conversations.contains(header->thread_id)) continue;
        addSearchHit(*results, key, double(header->date));
    }
}

void AndroidMessageManager::SearchDBMessage_IMChat(const QString& searchText) {
    enum { Id, ThreadId, Date };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM imchat where body like ?",
                          {"_id", "thread_id", "date"});
    if (!scan.prepared()) return;
    scan.bindText(1, likePattern(searchText));
    scan.setGiveEmptyKeys(true);
    TSearchResultDictionary* results = searchResultDictionary();
    if (!results) return;
    const TMessageRecordDictionary& records = GetMessageRecordList(DBTypeMainCode::Normal);
    const TMessageIndexRecordDictionary& conversations = GetMessageIndexList(DBTypeMainCode::Normal);
    while (scan.next()) {
        // Chats whose thread_id is not a loaded conversation are dropped before any key is built.
        if (!conversations.contains(scan.text(ThreadId))) continue;
        const QString key =
            GetMessageRecordKey(QStringLiteral("6:0"), scan.key(), DBTypeDetailCode::Live, false);
        if (!records.contains(key)) continue;
        addSearchHit(*results, key, double(androidSeconds(scan.int64(Date))));
    }
}
