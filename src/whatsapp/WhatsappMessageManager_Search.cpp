/*
 * Searches the message store for messages whose text matches a LIKE pattern, filling the
 * controller's search result dictionary with the keys and Unix times of matches. searchSMSDB picks
 * the Android or iOS path by source. Each path opens the message database, runs its query, keeps
 * only rows whose record key is already in the normal record list, and closes the database. The
 * results dictionary is reached on the main thread through Dispatch::mainSync, and the Android
 * path clears it before scanning.
 */
#include "whatsapp/WhatsappMessageManager.h"

#include "android/AndroidTableScan.h"
#include "iosmessages/SMSQueryRows.h"
#include "model/ProgressRouter.h"
#include "platform/Dispatch.h"

namespace {

// The search text between two "%": SQLite's LIKE, so "%" and "_" typed in it stay wildcards.
QString likePattern(const QString& text) { return QLatin1Char('%') + text + QLatin1Char('%'); }

// Each hit is keyed by the running count as a string, so a dictionary already holding two hits
// stores the third under "2".
void addHit(TSearchResultDictionary& results, const QString& key, const QVariant& unixTime) {
    QVariantHash hit;
    hit.insert(QStringLiteral("messagerecordkey"), key);
    hit.insert(QStringLiteral("unixtime"), unixTime);
    results.insert(QString::number(results.size()), hit);
}

// Added to iOS message times, which count seconds from Apple's reference epoch, to turn them into
// Unix seconds.
constexpr double kAppleEpochOffset = 978307200.0;

}  // namespace

TSearchResultDictionary* WhatsappMessageManager::searchResultDictionary() {
    TSearchResultDictionary* results = nullptr;
    // The lookup runs on the main thread. Without a controller the result is null, and the
    // searches then record no hits.
    if (controller_) Dispatch::mainSync([&] { results = controller_->SearchResultDictionary(); });
    return results;
}

bool WhatsappMessageManager::searchSMSDB(const QString& searchText) {
    // The Android search reports progress as section 1, covering 100 percent, with notify type 1.
    if (isAndroidSource()) return searchSMSDB_Android(1, 100, 1, searchText);
    return searchSMSDB_iOS(searchText);
}

bool WhatsappMessageManager::searchSMSDB_Android(quint64 section, quint64 sectionPercent, quint64 notifyType,
                                                 const QString& searchText) {
    if (!OpenDBMessage()) return false;
    SMSQueryRows count(databaseMessage_,
                       QStringLiteral("SELECT count(*) FROM message where text_data like ?"));
    if (!count.prepared()) {
        CloseDBMessage();
        return false;
    }
    count.bindText(1, likePattern(searchText));
    // The count only sizes the progress section; no matching rows gives a maximum of 0.
    const qint64 max = count.next() ? count.int64(0) : 0;
    ProgressRouter::sharedInstance().setupProgressSection(section, sectionPercent, double(max), notifyType);
    if (TSearchResultDictionary* results = searchResultDictionary())
        Dispatch::mainSync([results] { results->clear(); });
    SearchDBMessageAndroid_message(section, notifyType, searchText);
    CloseDBMessage();
    return true;
}

// Section and notify type are ignored here. The caller opens and closes the database around this
// call.
bool WhatsappMessageManager::SearchDBMessageAndroid_message(quint64, quint64, const QString& searchText) {
    TSearchResultDictionary* results = searchResultDictionary();
    const TMessageRecordDictionary& records = GetMessageRecordList(DBTypeMainCode::Normal);
    enum { Id, ChatRowId, Timestamp, MessageType };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM message where text_data like ?",
                          {"_id", "chat_row_id", "timestamp", "message_type"});
    if (!scan.prepared()) return false;
    scan.bindText(1, likePattern(searchText));
    while (scan.next()) {
        // When has reports no chat_row_id, the scan stops instead of skipping the row. Rows with a
        // negative or empty chat id, or message_type 7, are skipped.
        if (!scan.has(ChatRowId)) break;
        if (scan.int32(ChatRowId) < 0 || scan.text(ChatRowId).isEmpty()) continue;
        if (scan.has(MessageType) && scan.int32(MessageType) == 7) continue;
        const QString key =
            GetMessageRecordKey(QStringLiteral("0"), scan.key(), DBTypeDetailCode::Live, false);
        if (!results || !records.contains(key)) continue;
        // Android timestamps are in milliseconds, so 1700000000123 becomes 1700000000. Negative
        // values clamp to 0.
        addHit(*results, key, quint64(qMax<qint64>(0, scan.int64(Timestamp) / 1000)));
    }
    return true;
}

bool WhatsappMessageManager::searchSMSDB_iOS(const QString& searchText) {
    if (!OpenDBMessage()) return false;
    TSearchResultDictionary* results = searchResultDictionary();
    const TMessageRecordDictionary& records = GetMessageRecordList(DBTypeMainCode::Normal);
    SMSQueryRows rows(databaseMessage_,
                      QStringLiteral("SELECT * FROM ZWAMESSAGE where ztext like ? ORDER BY Z_PK DESC"));
    if (!rows.prepared()) {
        CloseDBMessage();
        return false;
    }
    rows.bindText(1, likePattern(searchText));
    const int pk = rows.column("Z_PK");
    const int date = rows.column("ZMESSAGEDATE");
    while (rows.next()) {
        const QString rowKey = rows.text(pk);
        // Without a ZMESSAGEDATE column the time is -1, so the hit lands one second before the
        // offset.
        const qint32 seconds = date < 0 ? -1 : rows.int32(date);
        const QString key = GetMessageRecordKey(QStringLiteral("0"), rowKey, DBTypeDetailCode::Live, false);
        if (!results || !records.contains(key)) continue;
        addHit(*results, key, double(seconds) + kAppleEpochOffset);
    }
    CloseDBMessage();
    return true;
}
