// SMS and MMS of the Android reader: the MMS headers, the SMS rows and the MMS parts with
// their received files.

#include "android/AndroidMessageManager.h"
#include "android/AndroidMessageManagerJsonScan.h"
#include "android/AndroidMessageManagerLinker.h"
#include "android/AndroidTableScan.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <optional>
#include <vector>

namespace {

// The JSON writer of the storage writes member names as they are, so a text without the
// word (and without any escape) cannot hold the member: most rows need no parsing at all.
bool mayHold(QByteArrayView json, std::string_view member) {
    if (json.isEmpty()) return false;
    return memmem(json.data(), size_t(json.size()), member.data(), member.size()) != nullptr ||
           std::memchr(json.data(), '\\', size_t(json.size())) != nullptr;
}

// One shared dictionary for every part record (implicitly shared).
const QVariantHash kClonePart{{QStringLiteral("Clone"), QStringLiteral("5:0")}};

// The text of a column whose few distinct values repeat on every row (content types, the
// creating app): the same bytes give the same shared string, without a new copy per row.
class RepeatedText {
public:
    QString get(const AndroidTableScan& scan, int column, bool lower) {
        const QByteArrayView bytes = scan.bytes(column);
        for (const Entry& entry : entries_)
            if (entry.bytes == bytes) return entry.text;
        QString text = scan.text(column);
        if (lower) text = text.toLower();
        if (entries_.size() < 16) entries_.push_back(Entry{bytes.toByteArray(), text});
        return text;
    }

private:
    struct Entry {
        QByteArray bytes;
        QString text;
    };
    std::vector<Entry> entries_;
};

// Strings met again and again (thread ids, addresses, SIM keys), numbered in the order
// they are first met.
class StringTable {
public:
    // The number of a cell's text (empty text included), without making the text when it
    // was met before: integers are looked up by value, other cells by their bytes.
    qint32 index(const AndroidTableScan& scan, int column) {
        if (scan.type(column) == SQLITE_INTEGER) {
            const qint64 value = scan.int64(column);
            const auto it = integers_.constFind(value);
            if (it != integers_.constEnd()) return *it;
            const qint32 number = index(scan.text(column));
            integers_.insert(value, number);
            return number;
        }
        const QByteArrayView bytes = scan.bytes(column);
        const auto it = byBytes_.find(std::string_view(bytes.data(), size_t(bytes.size())));
        if (it != byBytes_.end()) return it->second;
        const qint32 number = index(scan.text(column));
        byBytes_.emplace(std::string(bytes.data(), size_t(bytes.size())), number);
        return number;
    }
    qint32 index(const QString& text) {
        const auto it = numbers_.constFind(text);
        if (it != numbers_.constEnd()) return *it;
        const qint32 number = qint32(texts_.size());
        numbers_.insert(text, number);
        texts_.push_back(text);
        return number;
    }
    const QString& text(qint32 index) const { return texts_[size_t(index)]; }
    size_t size() const { return texts_.size(); }

private:
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    QHash<QString, qint32> numbers_;
    std::vector<QString> texts_;
    QHash<qint64, qint32> integers_;
    std::unordered_map<std::string, qint32, BytesHash, std::equal_to<>> byBytes_;
};

// MessageManager::GetMessageRecordKey(clone, rowID, DBTypeDetailCode::Live, false), made in
// one allocation.
QString liveKey(const QString& rowID, QLatin1StringView clone) {
    QString key(rowID.size() + clone.size() + 3, Qt::Uninitialized);
    QChar* out = key.data();
    *out++ = QLatin1Char('1');
    *out++ = QLatin1Char('-');
    out = std::copy(rowID.constBegin(), rowID.constEnd(), out);
    *out++ = QLatin1Char('-');
    for (const char c : clone) *out++ = QLatin1Char(c);
    return key;
}

}  // namespace

QString AndroidMessageManager::receivedFilePath(const QString& prefix, const QString& rowID) {
    // Only a plain decimal row id names a received file: anything else (a path, "..") could
    // point outside the working folder.
    if (rowID.isEmpty() || rowID.size() > 20) return {};
    for (const QChar c : rowID) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
    }
    const QString& folder = deviceDataDir();
    if (folder.isEmpty()) return {};
    const QString path = folder + prefix + rowID;
    return QFileInfo(path).isFile() ? path : QString();
}

bool AndroidMessageManager::readPduRows(const char* sql, bool integerIDsOnly, TPduDictionary& headers) {
    enum { Id, ThreadId, Date, MsgBox, Sub, CtT, Locked, Creator, SubId, Json };
    const std::vector<const char*> columns{"_id",     "thread_id", "date",   "msg_box", "sub",
                                           "ct_t",    "locked",    "creator", "sub_id", "customized_data_json"};
    const std::string select = sql ? std::string(sql)
                                   : AndroidTableScan::selectSql(databaseMessage_, "pdu", columns, "NOT INDEXED");
    AndroidTableScan scan(databaseMessage_, select.c_str(), columns);
    AndroidMessageManagerJsonScan json;
    RepeatedText contentTypes;
    RepeatedText creators;
    while (scan.next()) {
        if (integerIDsOnly && scan.type(Id) != SQLITE_INTEGER) return false;
        if (scan.has(Json) && scan.has(Creator)) {
            const QByteArrayView bytes = scan.bytes(Json);
            const bool mayHide = mayHold(bytes, "hidden");
            const bool maySecret = mayHold(bytes, "secret_mode");
            if (mayHide || maySecret) {
                if (json.parse(bytes)) {
                    if (mayHide && json.hidden()) continue;
                    if (maySecret && json.value(QLatin1StringView("secret_mode")) == QLatin1String("1")) continue;
                } else {
                    const QString text = scan.text(Json);
                    if (mayHide && GetHiddenInCustomizedDataJson(text)) continue;
                    if (maySecret &&
                        GetValueInCustomizedDataJson(text, QStringLiteral("secret_mode")) == QLatin1String("1"))
                        continue;
                }
            }
        }
        PduHeader header;
        header._id = scan.key();
        header.thread_id = scan.text(ThreadId);
        header.date = static_cast<qint32>(androidSeconds(scan.int64(Date)));
        header.msg_box = scan.int32(MsgBox);
        header.sub = scan.text(Sub);
        header.ct_t = contentTypes.get(scan, CtT, false);
        header.locked = scan.int32(Locked);
        header.creator = creators.get(scan, Creator, false);
        header.sub_id = scan.int32(SubId);
        header.customized_data_json = scan.text(Json);
        const QString id = header._id;
        headers.insert(id, std::move(header));
    }
    return true;
}

void AndroidMessageManager::ReadDBMessage_Pdu() {
    // Headers are filed by their id, a later row of the same id replacing the earlier one.
    // With integer ids only, the rows of one id come in the same order sorted or not, so
    // the table is read as it lies instead of sorted by SQLite; any other id (text, real,
    // blob: sorted apart from the integers) leaves the order to SQLite.
    TPduDictionary headers;
    headers.reserve(qsizetype(rowCount("SELECT count(*) FROM pdu")));
    if (readPduRows(nullptr, true, headers)) {
        if (PduDictionary_.isEmpty())
            PduDictionary_.swap(headers);
        else
            for (auto it = headers.begin(); it != headers.end(); ++it) PduDictionary_.insert(it.key(), it.value());
        return;
    }
    readPduRows("SELECT * FROM pdu order by _id", false, PduDictionary_);
}

// The SMS in date order, as "SELECT * FROM sms order by date" gives them, without having
// SQLite sort the whole rows: the rows are read as they lie and turned into records (which
// depends on the row alone), then everything that depends on the order (the first SIM
// identity of each subscription, the numbering of the own numbers, the conversations made
// for unknown threads, the participants, the linking) is done in date order. SQLite's sort
// keeps rows of the same date in the order they lie, as the stable sort here does; NULL
// dates come first. A date of any other type (real, text, blob) leaves the sort to SQLite.
namespace {
qint64 countRows(sqlite3* database, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    qint64 count = 0;
    if (database && sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

struct SmsRow {
    TMessageRecordPtr record;
    qint64 date;       // the raw date; NULL below every integer
    bool nullDate;
    qint32 sub;        // subscription, -1 for none
    qint32 ownNumber;  // own number of a sent message, -1 for none
    qint32 address;
    qint32 thread;     // -1 for none
};
struct SmsSubscription {
    qint64 date;
    bool nullDate;
    QString imsi;  // the SIM identity in the first row of the subscription by date
};
}  // namespace

// The SMS rows turned into records, with what their placing in date order needs.
struct AndroidMessageManager::SmsRows {
    std::vector<SmsRow> rows;
    std::vector<quint32> order;  // the rows in date order
    StringTable subscriptions;
    std::vector<std::optional<SmsSubscription>> firstOfSubscription;  // by subscription number
    StringTable ownNumbers;
    StringTable addresses;
    StringTable threads;
};

bool AndroidMessageManager::readSmsByDate() {
    SmsRows sms;
    if (!scanSmsRows(databaseMessage_, sms)) return false;
    placeSmsRows(sms);
    return true;
}

bool AndroidMessageManager::scanSmsRows(sqlite3* database, SmsRows& sms) const {
    enum { Id, ThreadId, Body, Type, Address, Date, SubId, Json };
    const std::vector<const char*> columns{"_id",  "thread_id", "body",   "type",
                                           "address", "date",   "sub_id", "customized_data_json"};
    AndroidTableScan scan(database,
                          AndroidTableScan::selectSql(database, "sms", columns, "NOT INDEXED").c_str(),
                          columns);
    std::vector<SmsRow>& rows = sms.rows;
    rows.reserve(size_t(std::max<qint64>(0, countRows(database, "SELECT count(*) FROM sms"))));
    StringTable& subscriptions = sms.subscriptions;
    auto& firstOfSubscription = sms.firstOfSubscription;
    StringTable& ownNumbers = sms.ownNumbers;
    StringTable& addresses = sms.addresses;
    StringTable& threads = sms.threads;
    AndroidMessageManagerJsonScan json;
    std::optional<bool> plainJson;  // whether json holds the current row's JSON
    const auto jsonValue = [&](const char* key) {
        if (!plainJson) plainJson = json.parse(scan.bytes(Json));
        if (*plainJson) return json.value(QLatin1StringView(key));
        return GetValueInCustomizedDataJson(scan.text(Json), QString::fromLatin1(key));
    };

    while (scan.next()) {
        const int dateType = scan.type(Date);
        if (dateType != SQLITE_INTEGER && dateType != SQLITE_NULL) return false;
        plainJson.reset();
        if (mayHold(scan.bytes(Json), "hidden") && jsonValue("hidden") == QLatin1String("1")) continue;

        SmsRow row{std::make_shared<TMessageRecord>(), scan.int64(Date), dateType == SQLITE_NULL, -1, -1, -1, -1};
        TMessageRecord& record = *row.record;
        record.setROWID(scan.key());
        record.setDirection(scan.has(Type) && scan.int32(Type) == 1 ? DirectionCode::Received
                                                                    : DirectionCode::Sent);
        record.setUnixTime(double(androidSeconds(row.date)));

        const qint32 sub = subscriptions.index(scan, SubId);
        const QString& subID = subscriptions.text(sub);
        if (!subID.isEmpty()) {
            row.sub = sub;
            // Rows come in storage order: a row is the first by date of its subscription
            // when it is earlier than every row of it met so far.
            if (firstOfSubscription.size() <= size_t(sub)) firstOfSubscription.resize(size_t(sub) + 1);
            std::optional<SmsSubscription>& first = firstOfSubscription[size_t(sub)];
            const bool earlier = !first || (row.nullDate ? !first->nullDate
                                                         : !first->nullDate && row.date < first->date);
            if (earlier) first = SmsSubscription{row.date, row.nullDate, jsonValue("sim_imsi")};
        }
        if (record.Direction() == DirectionCode::Sent) {
            const QString simKey = subID.isEmpty() ? jsonValue("sim_id") : subID;
            if (!simKey.isEmpty()) {
                const QString number = FSimInfo.value(simKey);
                if (!number.isEmpty()) row.ownNumber = ownNumbers.index(number);
            }
        }

        const QString body = scan.text(Body);
        if (!body.isEmpty()) record.setMSG(body);
        row.thread = threads.index(scan, ThreadId);
        if (threads.text(row.thread).isEmpty()) {
            row.thread = -1;
        } else if (record.Direction() == DirectionCode::Received) {
            row.address = addresses.index(scan, Address);
        }
        rows.push_back(std::move(row));
    }

    std::vector<quint32>& order = sms.order;
    order.resize(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = quint32(i);
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        const SmsRow& x = rows[a];
        const SmsRow& y = rows[b];
        if (x.nullDate != y.nullDate) return x.nullDate;
        return !x.nullDate && x.date < y.date;
    });

    return true;
}

struct AndroidMessageManager::LinkerChains {
    AndroidMessageManagerLinker::Chains chains;
};

void AndroidMessageManager::placeSmsRows(SmsRows& sms, LinkerChains* keepChains) {
    std::vector<SmsRow>& rows = sms.rows;
    const StringTable& subscriptions = sms.subscriptions;
    const auto& firstOfSubscription = sms.firstOfSubscription;
    const StringTable& ownNumbers = sms.ownNumbers;
    const StringTable& addresses = sms.addresses;
    const StringTable& threads = sms.threads;
    std::vector<bool> subscriptionSeen(subscriptions.size(), false);
    std::vector<TMessageIndexRecordPtr> conversations(threads.size());
    AndroidMessageManagerLinker linker(*this);
    linker.reserve(rows.size());
    if (keepChains) linker.keepChains(&keepChains->chains);
    for (const quint32 i : sms.order) {
        SmsRow& row = rows[i];
        TMessageRecordPtr record = std::move(row.record);
        if (row.sub >= 0 && !subscriptionSeen[size_t(row.sub)]) {
            subscriptionSeen[size_t(row.sub)] = true;
            AddSimImsiInfo(subscriptions.text(row.sub), firstOfSubscription[size_t(row.sub)]->imsi);
        }
        if (row.ownNumber >= 0) record->setMyIDIndex(AddMyID(ownNumbers.text(row.ownNumber)));
        if (row.thread < 0) continue;

        const bool received = record->Direction() == DirectionCode::Received;
        TMessageIndexRecordPtr& conversation = conversations[size_t(row.thread)];
        if (!conversation)
            conversation = conversationFor(threads.text(row.thread),
                                           received ? addresses.text(row.address) : QString());
        record->setMessageIndexRecordKey(conversation->Key());
        if (received) SetMessageRecordMessageAccountKey(addresses.text(row.address), *record, *conversation);
        if (record->MSG().isEmpty()) continue;
        record->setMessageType(MessageTypeCode::Text);
        record->setKey(liveKey(record->ROWID(), QLatin1StringView("0")));
        linker.add(std::move(record), conversation.get(), false);
    }
    rows = {};
    sms.order = {};
    linker.finish();
}

void AndroidMessageManager::readPduSmsAndParts(quint64& maxPartID, const TDataStringList& dataStringList,
                                               const TRawContactsDictionary& rawContacts) {
    // The MMS headers, the scan of the SMS rows and the scan of the part rows share nothing:
    // the two scans run on threads of their own, each on a handle of its own, while the
    // headers are read here. The placing of the SMS, then of the parts, follows the headers,
    // as a read one step after the other would do it.
    SmsRows sms;
    bool smsScanned = false;
    sqlite3* smsDatabase = openReadOnlyDatabase(FMessageDBPath(), kMessageTables);
    std::thread smsScan;
    if (smsDatabase) smsScan = std::thread([&] { smsScanned = scanSmsRows(smsDatabase, sms); });
    std::vector<PartRow> parts;
    bool partsScanned = false;
    sqlite3* partDatabase = openReadOnlyDatabase(FMessageDBPath(), kMessageTables);
    std::thread partScan;
    if (partDatabase) partScan = std::thread([&] { partsScanned = scanPartRows(partDatabase, parts); });

    ReadDBMessage_Pdu();
    if (smsScan.joinable()) smsScan.join();
    closeDatabase(smsDatabase);
    // The parts' linking starts from the chains the SMS linking leaves, instead of walking
    // them again record by record.
    LinkerChains chains;
    if (smsScanned)
        placeSmsRows(sms, &chains);
    else
        ReadDBMessage_sms();
    if (partScan.joinable()) partScan.join();
    closeDatabase(partDatabase);
    if (partsScanned)
        placePartRows(parts, maxPartID, dataStringList, rawContacts, &chains);
    else
        ReadDBMessage_Part(maxPartID, dataStringList, rawContacts);
}

void AndroidMessageManager::ReadDBMessage_sms() {
    if (readSmsByDate()) return;
    enum { Id, ThreadId, Body, Type, Address, Date, SubId, Json };
    AndroidTableScan scan(
        databaseMessage_, "SELECT * FROM sms order by date",
        {"_id", "thread_id", "body", "type", "address", "date", "sub_id", "customized_data_json"});
    QSet<QString> subscriptionsSeen;
    while (scan.next()) {
        const QString json = scan.text(Json);
        if (mayHold(scan.bytes(Json), "hidden") &&
            GetValueInCustomizedDataJson(json, QStringLiteral("hidden")) == QLatin1String("1"))
            continue;

        auto record = std::make_shared<TMessageRecord>();
        record->setROWID(scan.key());
        record->setDirection(scan.has(Type) && scan.int32(Type) == 1 ? DirectionCode::Received
                                                                     : DirectionCode::Sent);
        record->setUnixTime(double(androidSeconds(scan.int64(Date))));

        const QString subID = scan.text(SubId);
        if (!subID.isEmpty() && !subscriptionsSeen.contains(subID)) {
            subscriptionsSeen.insert(subID);
            AddSimImsiInfo(subID, GetValueInCustomizedDataJson(json, QStringLiteral("sim_imsi")));
        }
        if (record->Direction() == DirectionCode::Sent) {
            const QString simKey =
                subID.isEmpty() ? GetValueInCustomizedDataJson(json, QStringLiteral("sim_id")) : subID;
            if (!simKey.isEmpty()) record->setMyIDIndex(AddMyID(FSimInfo.value(simKey)));
        }

        const QString body = scan.text(Body);
        if (!body.isEmpty()) record->setMSG(body);
        const QString address = scan.text(Address);
        const QString threadID = scan.text(ThreadId);
        if (threadID.isEmpty()) continue;

        const bool received = record->Direction() == DirectionCode::Received;
        const TMessageIndexRecordPtr conversation = conversationFor(threadID, received ? address : QString());
        record->setMessageIndexRecordKey(conversation->Key());
        if (received) SetMessageRecordMessageAccountKey(address, *record, *conversation);
        if (record->MSG().isEmpty()) continue;
        record->setMessageType(MessageTypeCode::Text);
        ParseMessageIndexRecord(record, *conversation, false);
        AddMessageRecord(record);
    }
}

void AndroidMessageManager::ParseSmil(TMessageRecord&, TAttachmentRecordPtr&, const QString&) {}

// One row of the part table as the placing of parts reads it.
struct AndroidMessageManager::PartRow {
    QString id;
    qint64 idValue = 0;
    bool integerMid = false;
    qint64 mid = 0;
    QString midText;      // for a mid that is not an integer
    QString contentType;  // lower case
    QString text;         // of the SMIL, plain-text and untyped parts
    QString cl;           // the file names, of the other parts
    QString fn;
    QString name;
};

bool AndroidMessageManager::scanPartRows(sqlite3* database, std::vector<PartRow>& rows) {
    enum { Id, Mid, Text, Cl, Name, Ct, Fn };
    const std::vector<const char*> columns{"_id", "mid", "text", "cl", "name", "ct", "fn"};
    AndroidTableScan scan(database, AndroidTableScan::selectSql(database, "part", columns, "NOT INDEXED").c_str(),
                          columns);
    rows.reserve(size_t(std::max<qint64>(0, countRows(database, "SELECT count(*) FROM part"))));
    RepeatedText contentTypes;
    while (scan.next()) {
        PartRow row;
        row.id = scan.key();
        row.idValue = scan.int64(Id);
        row.integerMid = scan.type(Mid) == SQLITE_INTEGER;
        if (row.integerMid)
            row.mid = scan.int64(Mid);
        else
            row.midText = scan.text(Mid);
        row.contentType = contentTypes.get(scan, Ct, true);
        if (row.contentType.isEmpty() || row.contentType == QLatin1String("application/smil") ||
            row.contentType == QLatin1String("text/plain")) {
            row.text = scan.text(Text);
        } else {
            row.cl = scan.text(Cl);
            row.fn = scan.text(Fn);
            row.name = scan.text(Name);
        }
        rows.push_back(std::move(row));
    }
    return true;
}

void AndroidMessageManager::ReadDBMessage_Part(quint64& maxPartID, const TDataStringList& dataStringList,
                                               const TRawContactsDictionary& rawContacts) {
    std::vector<PartRow> rows;
    scanPartRows(databaseMessage_, rows);
    placePartRows(rows, maxPartID, dataStringList, rawContacts);
}

void AndroidMessageManager::placePartRows(std::vector<PartRow>& rows, quint64& maxPartID,
                                          const TDataStringList& dataStringList,
                                          const TRawContactsDictionary& rawContacts, LinkerChains* chains) {
    static const QString kPartPrefix = QStringLiteral("content$##mms#part#");
    AndroidMessageManagerLinker linker(*this);
    if (chains) linker.useChains(&chains->chains);
    AndroidMessageManagerJsonScan json;
    // The own number of a SIM subscription, looked up once per subscription.
    QHash<qint64, std::optional<QString>> ownNumbers;
    // The parts of one MMS lie together: the header of the last integer "mid" is kept at
    // hand (the dictionary does not change while parts are read, so the entry stays put).
    bool haveLastMid = false;
    qint64 lastMid = 0;
    PduHeader* lastHeader = nullptr;
    for (PartRow& row : rows) {
        PduHeader* found = nullptr;
        const bool integerMid = row.integerMid;
        const qint64 mid = row.mid;
        if (integerMid && haveLastMid && lastMid == mid) {
            found = lastHeader;
        } else {
            const auto headerIt = PduDictionary_.find(integerMid ? QString::number(mid) : row.midText);
            if (headerIt != PduDictionary_.end()) found = &*headerIt;
            haveLastMid = integerMid;
            lastMid = mid;
            lastHeader = found;
        }
        if (!found) continue;
        PduHeader& header = *found;

        const QString contentType = row.contentType;
        if (contentType == QLatin1String("application/smil")) {
            if (!row.text.isEmpty()) header.smilinparttable = std::move(row.text);
            continue;
        }

        const QString partID = std::move(row.id);
        auto record = std::make_shared<TMessageRecord>();
        record->setROWID(partID);
        maxPartID = std::max(maxPartID, static_cast<quint64>(row.idValue));
        record->setUnixTime(double(header.date));
        record->setAdditionalInfo(kClonePart);
        record->setDirection(header.msg_box == 1 ? DirectionCode::Received : DirectionCode::Sent);
        const bool received = record->Direction() == DirectionCode::Received;

        if (!received && header.sub_id >= 0) {
            auto number = ownNumbers.find(header.sub_id);
            if (number == ownNumbers.end()) {
                const auto sim = FSimInfo.constFind(QString::number(header.sub_id));
                number = ownNumbers.insert(header.sub_id, sim == FSimInfo.constEnd()
                                                              ? std::nullopt
                                                              : std::optional<QString>(*sim));
            }
            if (*number) record->setMyIDIndex(AddMyID(**number));
        }

        // Every part of an MMS has the direction of its header, and the SIM tables do not
        // change while parts are read: the addresses are worked out once per header.
        if (!header.addressesKnown) {
            if (!json.parse(header.customized_data_json) ||
                !json.addresses(header.addressList, {&FSimImsiInfo, &FSimInfo}, header.sender))
                header.sender =
                    GetAddressInCustomizedDataJson(header.customized_data_json, *record, header.addressList);
            header.addressesKnown = true;
            // The addresses were all the JSON was kept for.
            header.customized_data_json = QString();
        }
        const QString& sender = header.sender;

        const TMessageIndexRecordPtr conversation =
            conversationFor(header.thread_id, received ? sender : QString());
        record->setMessageIndexRecordKey(conversation->Key());
        if (conversation->MessageAccountRecordDictionary().isEmpty()) {
            const qint64 count = header.addressList.size();
            for (auto it = header.addressList.cbegin(); it != header.addressList.cend(); ++it)
                FillInMessageIndexRecord(*conversation, addressClean(it.value()), rawContacts, dataStringList,
                                         false, count > it.key());
        }
        if (!received && record->MyIDIndex() == -1 && !sender.isEmpty())
            record->setMyIDIndex(AddMyID(sender));
        if (received) SetMessageRecordMessageAccountKey(sender, *record, *conversation);

        if (!header.sub.isEmpty() && !header.subjectadded) {
            record->setSubject(header.sub);
            header.subjectadded = true;
        }

        quint64 type = 0;
        bool nameAsText = false;
        bool smilHook = false;
        if (contentType == QLatin1String("text/plain") || contentType.isEmpty()) {
            record->setMessageType(MessageTypeCode::Text);
            record->setMSG(std::move(row.text));
        } else if (contentType == QLatin1String("image/jpeg") || contentType == QLatin1String("image/png") ||
                   contentType == QLatin1String("image/gif") || contentType == QLatin1String("image/heic")) {
            type = MessageTypeCode::Image;
        } else if (contentType == QLatin1String("audio/amr") || contentType == QLatin1String("audio/3gpp")) {
            type = MessageTypeCode::Audio;
            nameAsText = smilHook = true;
        } else if (contentType == QLatin1String("audio/mpeg") || contentType == QLatin1String("audio/mp4")) {
            type = MessageTypeCode::Audio;
            nameAsText = true;
        } else if (contentType == QLatin1String("video/3gpp") || contentType == QLatin1String("video/mp4")) {
            type = MessageTypeCode::Video;
            nameAsText = smilHook = true;
        } else if (contentType == QLatin1String("text/x-vcard")) {
            type = MessageTypeCode::ContactCard;
            nameAsText = true;
        } else if (contentType == QLatin1String("text/x-vcalendar") ||
                   contentType == QLatin1String("application/pdf") ||
                   contentType == QLatin1String("application/txt") ||
                   contentType == QLatin1String("application/sdoc")) {
            type = MessageTypeCode::File;
            nameAsText = true;
        } else if (contentType == QLatin1String("application/audio-message")) {
            type = MessageTypeCode::Audio;
            nameAsText = true;
        }
        if (type != 0) {
            QString fileName = row.cl;
            if (fileName.isEmpty()) fileName = row.fn;
            if (fileName.isEmpty()) fileName = row.name;
            const QString path = receivedFilePath(kPartPrefix, partID);
            if (!path.isEmpty()) {
                record->setMessageType(type);
                auto attachment = std::make_shared<TAttachmentRecord>();
                attachment->insert(QStringLiteral("mimetype"), contentType);
                attachment->insert(QStringLiteral("attachmentpath"), path);
                attachment->insert(QStringLiteral("orifilename"), fileName);
                AttachmentDictionary().insert(partID, attachment);
                record->setAttachmentFullKey(partID);
                if (smilHook) ParseSmil(*record, attachment, header.smilinparttable);
            }
            if (nameAsText) record->setMSG(fileName);
        }

        if (record->MSG().isEmpty() && record->MessageType() == MessageTypeCode::Text) continue;
        record->setKey(liveKey(partID, QLatin1StringView("5:0")));
        linker.add(std::move(record), conversation.get(), true);
    }
    linker.finish();
}
