/*
 * Reads an Android WhatsApp message store into the manager's conversation and message records.
 * readSMSDBAndroid runs fixed table readers in an order that matters: reactions, JIDs, group
 * members, media, system actions, chats and call logs fill dictionaries that the message pass then
 * reads. ReadDBMessageAndroid_message turns message rows into records on worker threads, one
 * row-id range per extra read-only connection. The calling thread links those records to their
 * conversations in row order through one ScannedQueue per range. Quotes, vcards and locations are
 * read last because they look up records the message pass has already added.
 */
#include "whatsapp/WhatsappMessageManager.h"

#include "android/AndroidTableScan.h"
#include "iosmessages/SMSQueryRows.h"
#include "model/ProgressRouter.h"
#include "model/ReadOnlyDatabase.h"
#include "model/TMimeChecker.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

namespace {

// Used both as the first part of a rebuilt message record key and as the sender text that counts
// as no sender.
const QString kZero = QStringLiteral("0");
// The store is only read: its pages are mapped rather than copied in by a call each.
const char* const kMmapPragma = "PRAGMA mmap_size=2147418112";

// A coordinate of 0: the text "0", or the 0.0 a column of real numbers gives as text.
bool isZeroCoordinate(const QString& text) {
    // Empty or non-numeric text fails the parse with ok false, so a missing coordinate never
    // counts as zero. "0.0" and "0" both do.
    bool ok = false;
    return text == QLatin1String("0") || (text.toDouble(&ok) == 0.0 && ok);
}

// The entries a message row gives every record alike: status, type code, star, sender.
using SharedInfoKey = std::tuple<qint32, qint32, qint32, qint64, QString>;

// The scan's second needed column, checked on its first row.
bool lacks(const AndroidTableScan& scan, int index) { return !scan.has(index); }

}  // namespace

// Reads every table on the one connection opened by OpenDBMessage and returns false only when that
// open fails or an extra connection cut its read short. The order of the calls matters.
// ReadDBMessageAndroid_jid and ReadDBMessageAndroid_group_participant_user must run before
// ReadDBMessageAndroid_chat, which builds members from their dictionaries. Media, system actions,
// add-ons, call logs and templates must run before the message pass that consumes them. The
// message pass must run before quoted and location, which find its records by key.
bool WhatsappMessageManager::readSMSDBAndroid(
    quint64 section, quint64 sectionPercent, quint64 notifyType,
    const AndroidMessageManager::TDataStringList& dataStringList,
    const AndroidMessageManager::TCanonicalAddressesDictionary&,
    const AndroidMessageManager::TRawContactsDictionary& rawContacts) {
    // Cleared first so a flag left by an earlier read is not returned by this one.
    readCutShort_ = false;
    if (!OpenDBMessage()) return false;
    const qint64 count =
        SMSQueryRows::count(databaseMessage_, QStringLiteral("SELECT count(*) FROM message"));
    // The section spans the message row count plus the fixed per-table steps, so progress reaches
    // its end after the last table.
    ProgressRouter::sharedInstance().setupProgressSection(section, sectionPercent, double(count + 17),
                                                          notifyType);
    // Holds the contacts reader for the whole read. When it is already gone this yields null, and
    // every contact lookup below is skipped rather than failing.
    androidRead_ = android_.lock();
    sqlite3_exec(databaseMessage_, kMmapPragma, nullptr, nullptr, nullptr);
    TMessageRecordDictionary& records = GetMessageRecordList(DBTypeMainCode::Normal);
    // A negative count is clamped to 0, so the reserve never shrinks below the records already
    // held.
    records.reserve(records.size() + qsizetype(std::max<qint64>(count, 0)));
    const auto step = [&] { IncProgressPosValue(section, notifyType); };

    TStringDictionary actionTypes;
    TStringDictionary callLogLinks;
    TStringDictionary templates;
    step();
    ReadDBMessageAndroid_message_thumbnail();
    step();
    ReadDBMessageAndroid_poll();
    step();
    ReadDBMessageAndroid_message_add_on();
    step();
    ReadDBMessageAndroid_user_device();
    step();
    ReadDBMessageAndroid_jid(dataStringList);
    step();
    ReadDBMessageAndroid_group_participant_user();
    step();
    ReadDBMessageAndroid_message_media();
    step();
    ReadDBMessageAndroid_message_system(actionTypes);
    step();
    ReadDBMessageAndroid_message_details();
    step();
    ReadDBMessageAndroid_chat(dataStringList, rawContacts);
    step();
    ReadDBMessageAndroid_call_log_participant_v2();
    step();
    ReadDBMessageAndroid_call_log();
    step();
    ReadDBMessageAndroid_message_call_log(callLogLinks);
    step();
    ReadDBMessageAndroid_message_template(templates);
    // The seventeenth step: one after every step but the last, so the steps add up to the
    // seventeen the section was declared with.
    step();
    ReadDBMessageAndroid_message(actionTypes, callLogLinks, templates);
    step();
    ReadDBMessageAndroid_message_quoted();
    step();
    ReadDBMessageAndroid_message_vcard();
    ReadDBMessageAndroid_message_location();

    androidRead_.reset();
    CloseDBMessage();
    return !readCutShort_;
}

// ---- reactions, JIDs, group members, media, system rows -------------------------------------

bool WhatsappMessageManager::ReadDBMessageAndroid_message_add_on() {
    // The dictionary is optional: it is cleared if present or created empty, so a repeated read
    // never keeps reactions from an earlier store.
    if (MessageReactionsTDictionary_)
        MessageReactionsTDictionary_->clear();
    else
        MessageReactionsTDictionary_.emplace();

    // Reaction bytes keyed by add-on row id, read first so the add-on pass can join them by that
    // id.
    QHash<QString, QByteArray> reactions;
    {
        enum { RowId, Reaction };
        AndroidTableScan scan(databaseMessage_, "SELECT * FROM message_add_on_reaction",
                              {"message_add_on_row_id", "reaction"}, RowId, "message_add_on_row_id");
        while (scan.next()) {
            // A table without the reaction column ends the scan at once, leaving no reactions.
            if (lacks(scan, Reaction)) break;
            const QByteArrayView bytes = scan.bytes(Reaction);
            // Empty reaction blobs are not stored, so their add-ons find no match below.
            if (!bytes.isEmpty()) reactions.insert(scan.key(), bytes.toByteArray());
        }
    }
    enum { Id, Parent, Type };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM message_add_on",
                          {"_id", "parent_message_row_id", "message_add_on_type"});
    while (scan.next()) {
        if (lacks(scan, Parent) || lacks(scan, Type)) break;
        // Only add-ons of type 56 are joined with reactions; every other type is skipped.
        if (scan.int32(Type) != 56) continue;
        // The add-on's own _id joins it with the reaction rows keyed by message_add_on_row_id.
        const auto reaction = reactions.constFind(scan.key());
        if (reaction == reactions.constEnd()) continue;
        // Files the reaction under the parent message row id, which ParseMessageAddon_Android
        // later looks up by the record's ROWID.
        AddReaction(scan.text(Parent), *reaction);
    }
    return true;
}

bool WhatsappMessageManager::ReadDBMessageAndroid_jid(
    const AndroidMessageManager::TDataStringList& dataStringList) {
    // Optional like the reactions dictionary: cleared or created, so stale JIDs never survive into
    // the chat pass.
    if (JidDictionary_)
        JidDictionary_->clear();
    else
        JidDictionary_.emplace();
    {
        enum { Id, User, Server, Type, RawString };
        AndroidTableScan scan(databaseMessage_, "SELECT * FROM jid",
                              {"_id", "user", "server", "type", "raw_string"});
        while (scan.next()) {
            // Rows are kept only while the raw_string column exists; a table without it yields an
            // empty dictionary.
            if (lacks(scan, RawString)) break;
            TStringDictionary entry;
            // Each entry keeps its _id as text so
            // ReadDBMessageAndroid_chat_AddMessageAccountRecord can use it as a member key.
            entry.insert(QStringLiteral("_id"), scan.key());
            entry.insert(QStringLiteral("user"), scan.text(User));
            entry.insert(QStringLiteral("server"), scan.text(Server));
            entry.insert(QStringLiteral("type"), scan.text(Type));
            entry.insert(QStringLiteral("raw_string"), scan.text(RawString));
            JidDictionary_->insert(scan.key(), entry);
        }
    }

    // A local copy keeps the reader alive through the loop, even if androidRead_ is reset
    // elsewhere.
    const std::shared_ptr<AndroidMessageManager> android = androidRead_;
    enum { JidRowId, LidRowId };
    // Keyed by jid_row_id, so each mapping row finds its JID entry. Rows naming an unknown JID are
    // skipped.
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM jid_map", {"jid_row_id", "lid_row_id"}, JidRowId,
                          "lid_row_id");
    while (scan.next()) {
        const auto entry = JidDictionary_->constFind(scan.key());
        if (entry == JidDictionary_->constEnd()) continue;
        auto account = std::make_shared<TMessageAccountRecord>();
        account->setKey(entry->value(QStringLiteral("_id")));
        const QString user = entry->value(QStringLiteral("user"));
        account->addAddress(user);
        const QString dataID =
            dataStringList.value(QStringLiteral("vnd.android.cursor.item/phone_v2:") + user);
        // A user with no phone entry under the "vnd.android.cursor.item/phone_v2:" prefix adds no
        // account at all, whether or not a contacts reader exists.
        if (dataID.isEmpty()) continue;
        if (android) {
            const QString contactID =
                android->DataDictionary().value(dataID).value(QStringLiteral("contact_id"));
            if (!contactID.isEmpty()) {
                // The person record is copied so the account does not share it with the contacts
                // reader.
                if (const TMessagePersonRecordPtr person = android->PersonDictionary().value(contactID))
                    account->setABPersonRecord(person->copy());
            }
        }
        // Passes the account already filed under this key, or null when none is, so
        // AddToAddressBookContactDictionary can merge or insert.
        const auto existing = AddressBookContactTDictionary_.constFind(account->Key());
        AddToAddressBookContactDictionary(
            existing == AddressBookContactTDictionary_.constEnd() ? nullptr : &*existing, account);
    }
    return true;
}

bool WhatsappMessageManager::ReadDBMessageAndroid_group_participant_user() {
    // Optional, cleared or created, so ReadDBMessageAndroid_chat always finds a list, even when
    // this table yields no rows.
    if (GroupParticipantUserList_)
        GroupParticipantUserList_->clear();
    else
        GroupParticipantUserList_.emplace();
    enum { Group, Users };
    // One row per group: group_concat joins its members' user JID row ids with commas, for example
    // "5,8,9". That is the text ReadDBMessageAndroid_chat splits.
    AndroidTableScan scan(databaseMessage_,
                          "select group_concat(user_jid_row_id) as user_jid_row_ids,group_jid_row_id from "
                          "group_participant_user group by group_jid_row_id",
                          {"group_jid_row_id", "user_jid_row_ids"}, Group, "user_jid_row_ids");
    while (scan.next()) GroupParticipantUserList_->insert(scan.key(), scan.text(Users));
    return true;
}

bool WhatsappMessageManager::ReadDBMessageAndroid_message_media() {
    // Cleared or created so GetAttachmentRecord_Android misses rather than returns media from an
    // earlier store.
    if (MessageMediaDictionary_)
        MessageMediaDictionary_->clear();
    else
        MessageMediaDictionary_.emplace();
    static const std::vector<const char*> columns = {
        "message_row_id", "chat_row_id",    "transferred",     "transcoded",          "file_path",
        "width",          "height",         "gif_attribution", "message_url",         "mime_type",
        "media_name",     "media_duration", "page_count",      "is_animated_sticker", "mute_video",
        "media_caption",  "file_size",      "file_length"};
    // Index 16 is "file_size" and 17 is "file_length"; every column before them is kept as text.
    constexpr size_t kFirstNumber = 16;
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM message_media", columns, 0, "message_row_id");
    // A store without the table leaves the dictionary empty, so no message gets an attachment.
    if (!scan.prepared()) return false;
    while (scan.next()) {
        QVariantHash media;
        media.insert(QStringLiteral("message_row_id"), scan.key());
        for (size_t i = 1; i < columns.size(); ++i) {
            // Columns the table lacks are left out of the hash rather than stored empty, so
            // value() on them gives an invalid QVariant.
            if (!scan.has(int(i))) continue;
            const QString name = QString::fromLatin1(columns[i]);
            // Sizes are read whole: a file of 2 GB or more would wrap round in 32 bits.
            if (i >= kFirstNumber)
                media.insert(name, scan.int64(int(i)));
            else
                media.insert(name, scan.text(int(i)));
        }
        MessageMediaDictionary_->insert(scan.key(), media);
    }
    return true;
}

bool WhatsappMessageManager::ReadDBMessageAndroid_message_system(TStringDictionary& actionTypes) {
    // Cleared so only this store's actions reach the message pass, keyed by message row id.
    actionTypes.clear();
    enum { RowId, ActionType };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM message_system", {"message_row_id", "action_type"},
                          RowId, "action_type");
    while (scan.next()) actionTypes.insert(scan.key(), scan.text(ActionType));
    return true;
}

// ---- conversations ----------------------------------------------------------------------------

void WhatsappMessageManager::ReadDBMessageAndroid_chat_AddMessageAccountRecord(
    const TStringDictionary& jid, TMessageIndexRecord& conversation,
    const AndroidMessageManager::TDataStringList& dataStringList,
    const AndroidMessageManager::TRawContactsDictionary& rawContacts, bool existSubject, bool addComma) {
    // An address that cleans to nothing adds no member and leaves the name and icon unchanged.
    const QString address = addressClean(jid.value(QStringLiteral("user")));
    if (address.isEmpty()) return;
    // The contacts reader names the member on a conversation of its own; the member then
    // joins this one under the key its messages carry.
    TMessageIndexRecord named;
    // The contacts reader's first account is used as the member when it names one; otherwise a
    // bare account carries only the address.
    TMessageAccountRecordPtr member;
    if (androidRead_) {
        androidRead_->FillInMessageIndexRecord(named, address, rawContacts, dataStringList, false, addComma);
        if (!named.MessageAccountRecordDictionary().isEmpty())
            member = named.MessageAccountRecordDictionary().values().front();
    }
    if (!member) {
        member = std::make_shared<TMessageAccountRecord>();
        member->addAddress(address);
        // The comma keeps members apart when several names are appended, so three members read as
        // "A,B,C".
        named.setDisplayName(address + (addComma ? QStringLiteral(",") : QString()));
    }
    // In a group the key is the JID _id, so a message whose FromJid is that id maps to this
    // member. Otherwise members are numbered by arrival: the first one in a one-to-one chat gets
    // "0".
    member->setKey(conversation.IndexType() == 2
                       ? jid.value(QStringLiteral("_id"))
                       : QString::number(conversation.MessageAccountRecordDictionary().size()));
    conversation.AddAccountRecord(member);
    // A subject wins over member names; without one, each member's name is appended in turn.
    if (!existSubject) conversation.setDisplayName(conversation.DisplayName() + named.DisplayName());
    // The last member that has an icon sets the conversation's icon.
    if (!named.IconFileName().isEmpty()) conversation.setIconFileName(named.IconFileName());
}

bool WhatsappMessageManager::ReadDBMessageAndroid_chat(
    const AndroidMessageManager::TDataStringList& dataStringList,
    const AndroidMessageManager::TRawContactsDictionary& rawContacts) {
    enum { Id, JidRowId, Hidden, Subject };
    // Keyed by the chat's _id, which the message rows' chat_row_id refers to.
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM chat", {"_id", "jid_row_id", "hidden", "subject"});
    TMessageIndexRecordDictionary& conversations = GetMessageIndexList(DBTypeMainCode::Normal);
    // Created if absent, so the reference below is always valid even when the JID reader never
    // ran.
    if (!JidDictionary_) JidDictionary_.emplace();
    const QHash<QString, TStringDictionary>& jids = *JidDictionary_;
    while (scan.next()) {
        if (lacks(scan, JidRowId)) break;
        // Hidden chats make no conversation, so their messages are skipped in the message pass.
        if (scan.has(Hidden) && scan.int32(Hidden) == 1) continue;
        auto conversation = std::make_shared<TMessageIndexRecord>();
        conversation->setKey(scan.key());
        conversation->setMessageSource(MessageSource());
        conversation->setDBTypeMain(DBTypeMainCode::Normal);
        const QString subject = scan.text(Subject);
        const bool existSubject = !subject.isEmpty();
        if (existSubject) conversation->setDisplayName(subject);

        const QString jid = scan.text(JidRowId);
        if (!jid.isEmpty()) {
            const QString members =
                GroupParticipantUserList_ ? GroupParticipantUserList_->value(jid) : QString();
            if (!members.isEmpty()) {
                // Index type 2 marks a group. ParseMessageIndexRecord_Android then assigns each
                // message its sender's account instead of the first member.
                conversation->setIndexType(2);
                const QStringList parts = members.split(QLatin1Char(','));
                // The comma flag is true for every part but the last: for "5,8,9" it is set for 5
                // and 8 only.
                for (qsizetype i = 0; i < parts.size(); ++i) {
                    const auto entry = jids.constFind(parts[i]);
                    if (entry == jids.constEnd()) continue;
                    ReadDBMessageAndroid_chat_AddMessageAccountRecord(*entry, *conversation, dataStringList,
                                                                      rawContacts, existSubject,
                                                                      i < parts.size() - 1);
                }
            } else if (const auto entry = jids.constFind(jid); entry != jids.constEnd()) {
                ReadDBMessageAndroid_chat_AddMessageAccountRecord(*entry, *conversation, dataStringList,
                                                                  rawContacts, existSubject, false);
            }
        }
        // Conversations are added even with no members, so their messages still have a
        // conversation to link to.
        conversations.insert(conversation->Key(), conversation);
    }
    return true;
}

bool WhatsappMessageManager::ReadDBMessageAndroid_call_log() {
    enum { Id, JidRowId, VideoCall, Duration };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM call_log",
                          {"_id", "jid_row_id", "video_call", "duration"});
    // The message source is stored as text in every call entry.
    const QString source = QString::number(MessageSource());
    while (scan.next()) {
        if (lacks(scan, JidRowId)) break;
        QVariantHash entry;
        entry.insert(QStringLiteral("messagesource"), source);
        // Video flag and duration are kept only when at least 1, so a zero or absent value leaves
        // the key unset.
        if (scan.int32(VideoCall) >= 1) entry.insert(QStringLiteral("videocall"), scan.int32(VideoCall));
        if (scan.int32(Duration) >= 1) entry.insert(QStringLiteral("duration"), scan.int32(Duration));
        // Keyed by call log _id, which message_call_log's call_log_row_id names.
        CallLogIndexList_.insert(scan.key(), entry);
    }
    return true;
}

bool WhatsappMessageManager::ReadDBMessageAndroid_message_call_log(TStringDictionary& callLogLinks) {
    // Cleared so only this store's links reach the message pass.
    callLogLinks.clear();
    enum { RowId, CallLogRowId };
    AndroidTableScan scan(databaseMessage_, "select * from message_call_log",
                          {"message_row_id", "call_log_row_id"}, RowId, "call_log_row_id");
    while (scan.next()) callLogLinks.insert(scan.key(), scan.text(CallLogRowId));
    return true;
}

bool WhatsappMessageManager::ReadDBMessageAndroid_message_template(TStringDictionary& templates) {
    // Cleared so a template from an earlier store never replaces a message text.
    templates.clear();
    enum { RowId, Content, Footer };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM message_template",
                          {"message_row_id", "content_text_data", "footer_text_data"}, RowId,
                          "message_row_id");
    while (scan.next()) {
        const QString content = scan.text(Content);
        const QString footer = scan.text(Footer);
        // Content and footer are joined by CRLF only when both exist, so "Hi" and "Bye" give
        // "Hi\r\nBye", and "" and "Bye" give "Bye". Rows with neither store an empty text, which
        // the message pass ignores.
        templates.insert(scan.key(), !content.isEmpty() && !footer.isEmpty()
                                         ? QString(content + QStringLiteral("\r\n") + footer)
                                         : QString(content + footer));
    }
    return true;
}

// ---- messages -----------------------------------------------------------------------------------

void WhatsappMessageManager::ParseMessageType_Android(TMessageRecord& record, qint64 code) {
    // Several codes map to each kind; any code not listed leaves the record's message type as it
    // was.
    switch (code) {
        case 0:
        case 28:
            record.setMessageType(MessageTypeCode::Text);
            break;
        case 1:
        case 20:
            record.setMessageType(MessageTypeCode::Image);
            break;
        case 2:
            record.setMessageType(MessageTypeCode::Audio);
            break;
        case 3:
        case 13:
        case 58:
        case 81:
            record.setMessageType(MessageTypeCode::Video);
            break;
        case 4:
        case 14:
            record.setMessageType(MessageTypeCode::ContactCard);
            break;
        case 5:
        case 16:
            record.setMessageType(MessageTypeCode::Location);
            break;
        case 7:
        case 42:
        case 43:
        case 66:
        case 90:
            record.setMessageType(MessageTypeCode::Event);
            break;
        case 9:
        case 11:
            record.setMessageType(MessageTypeCode::File);
            break;
        default:
            break;
    }
}

bool WhatsappMessageManager::ParseMessageIndexRecord_Android(const TMessageRecordPtr& record,
                                                             TMessageIndexRecord& conversation) {
    // Records from the message pass already carry a key; others get one from the same rule before
    // linking.
    if (record->Key().isEmpty()) record->setKey(GetMessageRecordKey(*record, false));
    conversation.LinkMessageRecord(GetMessageRecordList(DBTypeMainCode::Normal), record, false);
    // In a group, the sender is chosen only when FromJid names a known JID, because members were
    // keyed by JID _id. Otherwise the record keeps whatever account key it had.
    if (conversation.IndexType() == 2) {
        const QString from = record->GetAdditionalInfo(QStringLiteral("FromJid")).toString();
        if (!from.isEmpty() && JidDictionary_ && JidDictionary_->contains(from))
            record->setMessageAccountRecordKey(from);
    } else if (!conversation.MessageAccountRecordDictionary().isEmpty()) {
        // Outside a group, every message goes to the first member's key, which is "0" for a chat
        // built by ReadDBMessageAndroid_chat.
        record->setMessageAccountRecordKey(
            conversation.MessageAccountRecordDictionary().values().front()->Key());
    }
    return true;
}

namespace {

// Records made from message rows on the scanning thread, handed to the reading thread in
// batches in row order.
struct ScannedMessage {
    // Built complete with key and own fields on the scanning thread; only linking and media are
    // left to the reading thread.
    TMessageRecordPtr record;
    // Points into the conversation dictionary, which owns the conversation and outlives every
    // batch.
    TMessageIndexRecord* conversation;
    // The row's message type code, kept so the reading thread can pick system, template or call
    // log handling without reading the row again.
    qint32 code;
};
using ScannedBatch = std::vector<ScannedMessage>;

// Carries batches from one scanning thread to the reading thread. Each range has its own queue,
// which lets the reader drain them strictly in range order.
class ScannedQueue {
public:
    void push(ScannedBatch batch) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            batches_.push_back(std::move(batch));
        }
        // One waiter at most, the reading thread, so notify_one is enough.
        ready_.notify_one();
    }
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the lock so pop cannot miss it between its check and its wait.
            finished_ = true;
        }
        ready_.notify_one();
    }
    // The next batch; false once the scan has finished and every batch was taken.
    bool pop(ScannedBatch& batch) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return !batches_.empty() || finished_; });
        // Batches pushed before finish are still handed out; false comes only when the queue is
        // empty and finished.
        if (batches_.empty()) return false;
        batch = std::move(batches_.front());
        batches_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<ScannedBatch> batches_;
    bool finished_ = false;
};

// A part of the message table by row id: after < _id <= last.
struct Range {
    // Exclusive lower bound, so consecutive ranges share a bound without reading a row twice.
    qint64 after;
    qint64 last;
};

// Rows of a message table and the parts a read splits it into.
constexpr qint64 kRowsPerPart = 1000;
// parts = min(3, rows / 1000). For example, 1999 rows give 1 part, which means one pass; 2500 give
// 2; 10000 give 3.
constexpr qint64 kMostParts = 3;

// The parts of the table by row id, or none when it is read in one pass: small, or with a
// row id that is not the table's integer key (a text or null id would fall in no part).
std::vector<Range> messageRanges(sqlite3* database) {
    // "_id INTEGER PRIMARY KEY" alone is the row id itself, an integer on every row.
    bool integerKey = false;
    // Counts every column of the primary key, so a composite key that includes _id still falls
    // back to one pass.
    int keyColumns = 0;
    {
        // Keyed by column name; column 2 is the pk position and column 1 the declared type.
        AndroidTableScan info(database, "PRAGMA table_info(message)", {"name", "type", "pk"}, 0, "pk");
        while (info.next()) {
            if (info.int32(2) > 0) ++keyColumns;
            if (info.key() == QLatin1String("_id"))
                integerKey = info.int32(2) == 1 &&
                             info.text(1).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        }
    }
    if (!integerKey || keyColumns != 1) return {};
    AndroidTableScan bounds(database, "SELECT min(_id) AS low, max(_id) AS high, count(*) AS n FROM message",
                            {"low", "high", "n"}, 2, "n");
    // An empty table gives null bounds, which are not integers, so it is read in one pass.
    if (!bounds.next() || bounds.type(0) != SQLITE_INTEGER || bounds.type(1) != SQLITE_INTEGER) return {};
    const qint64 low = bounds.int64(0);
    const qint64 high = bounds.int64(1);
    const qint64 parts = std::min(kMostParts, bounds.int64(2) / kRowsPerPart);
    // Fewer than two parts, or a single id value, cannot be split.
    if (parts < 2 || high <= low) return {};
    std::vector<Range> ranges;
    // The span in steps that cannot overflow: the ids may reach both ends of 64 bits.
    const quint64 span = quint64(high) - quint64(low);
    qint64 after = low - 1;
    // An id at the very bottom of 64 bits has no id below it to serve as the exclusive start, so
    // that table is read in one pass.
    if (low == std::numeric_limits<qint64>::min()) return {};
    for (qint64 i = 1; i <= parts; ++i) {
        // Each inner bound is low plus a whole share of the span; the last part ends at high
        // itself, so rounding loses no rows. For ids 1 to 3000 in 3 parts the shares are 999,
        // giving (0,1000], (1000,1999] and (1999,3000].
        const qint64 last = i == parts ? high : qint64(quint64(low) + span / quint64(parts) * quint64(i));
        ranges.push_back(Range{after, last});
        after = last;
    }
    return ranges;
}

}  // namespace

// Produces records on one or more scanning threads and links them here in row order. The extra
// connections it opens are closed before it returns, and any cut-short read is recorded in
// readCutShort_.
bool WhatsappMessageManager::ReadDBMessageAndroid_message(const TStringDictionary& actionTypes,
                                                          const TStringDictionary& callLogLinks,
                                                          const TStringDictionary& templates) {
    TMessageIndexRecordDictionary& conversations = GetMessageIndexList(DBTypeMainCode::Normal);
    // Only keys whose text is exactly the canonical number ("12", not "012" or "+12") are indexed.
    // An integer lookup therefore finds only what the text lookup would.
    QHash<qint64, TMessageIndexRecord*> conversationsByNumber;
    for (auto it = conversations.cbegin(); it != conversations.cend(); ++it) {
        bool ok = false;
        const qint64 number = it.key().toLongLong(&ok);
        if (ok && QString::number(number) == it.key()) conversationsByNumber.insert(number, it.value().get());
    }
    // The scanning thread's part: every message row of a known chat becomes a record with its
    // own fields and its key; conversations, reactions and the database are only read.
    const auto scanMessageRows = [this, &conversations, &conversationsByNumber](
                                     sqlite3* database, const char* rest, const std::optional<Range>& range,
                                     ScannedQueue& queue) {
        enum {
            Id,
            ChatRowId,
            FromMe,
            SenderJid,
            Status,
            Timestamp,
            ReceivedTimestamp,
            MessageType,
            TextData,
            Starred,
            AddOnFlags
        };
        static const std::vector<const char*> columns = {"_id",
                                                         "chat_row_id",
                                                         "from_me",
                                                         "sender_jid_row_id",
                                                         "status",
                                                         "timestamp",
                                                         "received_timestamp",
                                                         "message_type",
                                                         "text_data",
                                                         "starred",
                                                         "message_add_on_flags"};
        // The shared column list is put into a SELECT with the given tail: an order alone, or a
        // WHERE on the two bound ids.
        const std::string sql = AndroidTableScan::selectSql(database, "message", columns, rest);
        AndroidTableScan scan(database, sql.c_str(), columns);
        if (range) {
            // ?1 is the exclusive start and ?2 the inclusive end of this thread's range.
            scan.bindInt64(1, range->after);
            scan.bindInt64(2, range->last);
        }
        const QString keyMessageStatus = QStringLiteral("MessageStatus");
        const QString keyMessageType = QStringLiteral("MessageType");
        const QString keyStarred = QStringLiteral("Starred");
        const QString keyFromJid = QStringLiteral("FromJid");
        // Local to each call, so each scanning thread has its own map and none is shared between
        // threads.
        std::map<SharedInfoKey, QVariantHash> sharedInfo;
        constexpr size_t kBatch = 2048;
        ScannedBatch batch;
        batch.reserve(kBatch);
        while (scan.next()) {
            if (lacks(scan, ChatRowId)) break;
            // Negative chat row ids are skipped before any lookup.
            if (scan.int32(ChatRowId) < 0) continue;
            // A chat row id is an integer in every store: found by its number, without a text
            // made for each message.
            TMessageIndexRecord* found = nullptr;
            if (scan.type(ChatRowId) == SQLITE_INTEGER) {
                found = conversationsByNumber.value(scan.int64(ChatRowId));
            } else {
                const QString chat = scan.text(ChatRowId);
                if (!chat.isEmpty()) found = conversations.value(chat).get();
            }
            if (!found) continue;
            TMessageIndexRecord& conversation = *found;

            auto record = std::make_shared<TMessageRecord>();
            record->setROWID(scan.key());
            record->setDirection(scan.int32(FromMe) == 1 ? DirectionCode::Sent : DirectionCode::Received);
            record->setMyIDIndex(0);
            // Timestamps are milliseconds; integer division drops the fraction first, so
            // 1700000000123 becomes 1700000000.
            record->setUnixTime(double(scan.int64(Timestamp) / 1000));
            if (record->Direction() == DirectionCode::Sent)
                record->setUnixTimeDelivered(double(scan.int64(ReceivedTimestamp) / 1000));
            record->setMSG(scan.text(TextData));
            const qint32 status = scan.int32(Status);
            const qint32 code = scan.int32(MessageType);
            const qint32 starred = scan.int32(Starred);
            // The sender as a number when the cell holds one (its text is made once per dictionary
            // below), else as its text; 0 and "0" are no sender.
            const bool numericSender =
                scan.type(SenderJid) == SQLITE_INTEGER || scan.type(SenderJid) == SQLITE_NULL;
            const qint64 senderNumber = numericSender ? scan.int64(SenderJid) : 0;
            QString senderText = numericSender ? QString() : scan.text(SenderJid);
            if (senderText == kZero) senderText.clear();
            const bool hasSender = senderNumber != 0 || !senderText.isEmpty();
            // Most messages share these entries: one dictionary per combination, shared by its
            // records until one of them adds an entry of its own.
            if (status != 0 || code != 0 || starred != 0 || hasSender) {
                const SharedInfoKey infoKey{status, code, starred, senderNumber, senderText};
                auto shared = sharedInfo.find(infoKey);
                if (shared == sharedInfo.end()) {
                    // The sender's text is made here once per combination rather than once per
                    // row.
                    const QString sender = senderNumber != 0 ? QString::number(senderNumber) : senderText;
                    QVariantHash info;
                    if (status != 0) info.insert(keyMessageStatus, status);
                    if (code != 0) info.insert(keyMessageType, code);
                    if (starred != 0) info.insert(keyStarred, starred);
                    if (!sender.isEmpty()) info.insert(keyFromJid, sender);
                    shared = sharedInfo.emplace(infoKey, info).first;
                }
                record->setAdditionalInfo(shared->second);
            }
            ParseMessageType_Android(*record, code);
            // A missing flags column passes -1, which ParseMessageAddon_Android ignores like any
            // value other than 1.
            ParseMessageAddon_Android(*record, scan.has(AddOnFlags) ? scan.int32(AddOnFlags) : -1);
            record->setMessageIndexRecordKey(conversation.Key());
            // The key depends on the row id and the clone mark alone, which nothing after sets.
            record->setKey(GetMessageRecordKey(*record, false));
            batch.push_back(ScannedMessage{std::move(record), found, code});
            // Full batches of 2048 are handed off at once, so the reader can start linking before
            // the scan ends.
            if (batch.size() == kBatch) {
                queue.push(std::move(batch));
                batch = ScannedBatch();
                batch.reserve(kBatch);
            }
        }
        // The last partial batch; the thread that called the lambda marks the queue finished
        // afterwards.
        if (!batch.empty()) queue.push(std::move(batch));
    };
    // Most of a large read is the making of its records and the first touch of the memory
    // they take: the rows become records on threads of their own, a part of the table each
    // by row id on a connection of its own, while this thread links them part after part in
    // row order, as one pass would. A small table, or one whose row ids need not be integers,
    // is one part.
    const std::vector<Range> ranges = messageRanges(databaseMessage_);
    std::vector<std::unique_ptr<ScannedQueue>> queues;
    // Slot 0 is always the main connection; one further connection is opened per extra range.
    std::vector<sqlite3*> connections(std::max<size_t>(ranges.size(), 1), nullptr);
    connections[0] = databaseMessage_;
    // The further connections are used by one thread each: without SQLite's per-call lock.
    // They open the store as the first one did, so that they too leave its folder as it was.
    const QString storePath = QString::fromUtf8(sqlite3_db_filename(databaseMessage_, "main"));
    for (size_t i = 1; i < connections.size(); ++i)
        connections[i] = ReadOnlyDatabase::open(storePath, kAndroidStoreTables, SQLITE_OPEN_NOMUTEX);
    // If any extra connection failed to open, the whole table is read in one pass on the main
    // connection. Any that did open are closed at the end.
    const bool split = std::all_of(connections.begin(), connections.end(), [](sqlite3* c) { return c; });
    std::vector<std::thread> scanning;
    if (!split || ranges.empty()) {
        queues.push_back(std::make_unique<ScannedQueue>());
        scanning.emplace_back([&, queue = queues.back().get()] {
            // The single pass orders by _id too, so records reach the reader in the same order as
            // a split read.
            scanMessageRows(databaseMessage_, "order by _id", std::nullopt, *queue);
            queue->finish();
        });
    } else {
        for (size_t i = 0; i < ranges.size(); ++i) {
            queues.push_back(std::make_unique<ScannedQueue>());
            sqlite3* connection = connections[i];
            if (i > 0) sqlite3_exec(connection, kMmapPragma, nullptr, nullptr, nullptr);
            // ranges and the lambda are captured by reference; both outlive the threads because
            // they are joined below.
            scanning.emplace_back([&, i, connection, queue = queues.back().get()] {
                scanMessageRows(connection, "WHERE _id > ?1 AND _id <= ?2 order by _id", ranges[i], *queue);
                queue->finish();
            });
        }
    }
    ScannedBatch batch;
    // Queues are drained one after another in range order, so records are linked in ascending row
    // id. Later threads keep filling their queues in the meantime.
    for (const auto& queue : queues)
        while (queue->pop(batch)) {
            for (ScannedMessage& scanned : batch) {
                const TMessageRecordPtr& record = scanned.record;
                TMessageIndexRecord& conversation = *scanned.conversation;
                const qint32 code = scanned.code;
                // Only non-text messages look for media; the attachment key is the message row id
                // that media rows are keyed by.
                if (record->MessageType() != MessageTypeCode::Text) {
                    QVariantHash media;
                    if (GetAttachmentRecord_Android(record->ROWID(), media)) {
                        record->setAttachmentFullKey(record->ROWID());
                        ParseMessageMediaItem_Android(*record, media);
                    }
                }
                // Linking comes first because it sets the account key that the system-action text
                // reads to name its actor.
                ParseMessageIndexRecord_Android(record, conversation);
                // Code 7 takes its action from message_system, code 28 its text from
                // message_template and code 90 its call details from the call log. Each applies
                // only when a matching entry exists.
                if (code == 7) {
                    const QString action = actionTypes.value(record->ROWID());
                    if (!action.isEmpty()) {
                        record->SetAdditionalInfo(QStringLiteral("ActionType"), action);
                        ParseMessageTypeContent_Android_MessageSystem(*record, action);
                    }
                } else if (code == 28) {
                    const QString text = templates.value(record->ROWID());
                    if (!text.isEmpty()) record->setMSG(text);
                } else if (code == 90) {
                    const QString link = callLogLinks.value(record->ROWID());
                    if (!link.isEmpty()) ParseMessageCallLog_Android(*record, link);
                }
                AddMessageRecord(record);
            }
            batch.clear();
        }
    // Every queue has already reported finished, so each join returns once its thread has exited.
    for (std::thread& thread : scanning) thread.join();
    for (size_t i = 1; i < connections.size(); ++i) {
        // Only the extra connections are checked and closed here; the main one is closed by
        // CloseDBMessage.
        if (ReadOnlyDatabase::cutShort(connections[i])) readCutShort_ = true;
        if (connections[i]) sqlite3_close(connections[i]);
    }
    return true;
}

// ---- per-message details ----------------------------------------------------------------------

bool WhatsappMessageManager::GetAttachmentRecord_Android(const QString& key, QVariantHash& result) const {
    // A missing dictionary or key clears result and returns false, so callers never see media from
    // another message.
    if (MessageMediaDictionary_) {
        const auto it = MessageMediaDictionary_->constFind(key);
        if (it != MessageMediaDictionary_->constEnd()) {
            result = *it;
            return true;
        }
    }
    result.clear();
    return false;
}

QString WhatsappMessageManager::fileSizeText(qint64 length) {
    // Integer division truncates: 1536 gives "1 KB", 5000000 gives "4 MB", 500 gives "500 Bytes",
    // and 3 GiB gives "3 GB".
    const qint64 k = length / 1024;
    const qint64 m = length / 1048576;
    const qint64 g = length / 1073741824;
    if (k < 1) return QStringLiteral("%1 Bytes").arg(length);
    if (m < 1) return QStringLiteral("%1 KB").arg(k);
    if (g >= 1) return QStringLiteral("%1 GB").arg(g);
    return QStringLiteral("%1 MB").arg(m);
}

bool WhatsappMessageManager::ParseMessageMediaItem_Android(TMessageRecord& record,
                                                           const QVariantHash& media) {
    // Zero, negative or missing lengths add no size entry.
    const qint64 length = media.value(QStringLiteral("file_length")).toLongLong();
    if (length > 0) record.SetAdditionalInfo(QStringLiteral("ZFILESIZE"), fileSizeText(length));
    const QString mime = media.value(QStringLiteral("mime_type")).toString();
    const QString name = media.value(QStringLiteral("media_name")).toString();
    if (!mime.isEmpty()) {
        quint64 type = 0;
        QString ext1;
        QString ext2;
        TMimeChecker::sharedInstance().GetMimeTypeDetails(name, mime, type, ext1, ext2);
        // Kept only when at least two characters long, with its first character dropped.
        if (ext1.size() >= 2) record.SetAdditionalInfo(QStringLiteral("ZVCARDSTRING"), ext1.mid(1));
    }
    if (record.MessageType() == MessageTypeCode::File) {
        if (!name.isEmpty()) record.SetAdditionalInfo(QStringLiteral("MEDIANAME"), name);
        // A file message's text becomes its caption, even when the caption is empty.
        record.setMSG(media.value(QStringLiteral("media_caption")).toString());
    }
    return true;
}

void WhatsappMessageManager::ParseMessageAddon_Android(TMessageRecord& record, qint64 flags) {
    // Only flags equal to 1 mark a message with reactions; it must also have an entry in the
    // dictionary from ReadDBMessageAndroid_message_add_on.
    if (flags != 1 || !MessageReactionsTDictionary_) return;
    const auto it = MessageReactionsTDictionary_->constFind(record.ROWID());
    if (it == MessageReactionsTDictionary_->constEnd()) return;
    QVariantMap reactions;
    // Byte keys become UTF-8 text; the map keeps them sorted by that text.
    for (auto r = it->constBegin(); r != it->constEnd(); ++r)
        reactions.insert(QString::fromUtf8(r.key()), r.value());
    record.SetAdditionalInfo(QStringLiteral("MessageReaction"), reactions);
}

void WhatsappMessageManager::ParseMessageCallLog_Android(TMessageRecord& record,
                                                         const QString& callLogRowID) {
    // A link whose call log row was not read adds nothing.
    const auto it = CallLogIndexList_.constFind(callLogRowID);
    if (it == CallLogIndexList_.constEnd()) return;
    // The entry holds "videocall" only when the value was at least 1; only the value 1 marks the
    // call type.
    if (it->value(QStringLiteral("videocall")).toLongLong() == 1)
        record.SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_CALLTYPE"), 1);
    const qint64 duration = it->value(QStringLiteral("duration")).toLongLong();
    if (duration > 0)
        record.SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_DURATION"), duration);
}

void WhatsappMessageManager::ParseMessageTypeContent_Android_MessageSystem(TMessageRecord& record,
                                                                           const QString& actionType) {
    // The actor is named from the account key ParseMessageIndexRecord_Android set, which is why
    // linking runs before this.
    const QString actor = GetContactNameFromJID(record, record.MessageAccountRecordKey(), 0, 20);
    // Each listed action type replaces the text; any other type leaves the message text as it was.
    if (actionType == QLatin1String("4")) {
        record.setMSG(actor + QStringLiteral(" were added"));
    } else if (actionType == QLatin1String("6")) {
        record.setMSG(actor + QStringLiteral(" changed this group's icon"));
    } else if (actionType == QLatin1String("11")) {
        // Here the message text holds the group name, when it has one.
        record.setMSG(record.MSG().isEmpty() ? QString(actor + QStringLiteral(" created this group"))
                                             : QString(actor + QStringLiteral(" created group \"") +
                                                       record.MSG() + QLatin1Char('"')));
    } else if (actionType == QLatin1String("12")) {
        // Here the message text holds the added member's JID, which is replaced by that member's
        // name.
        const QString member = GetContactNameFromJID(record, record.MSG(), 0, 20);
        record.setMSG(actor + QStringLiteral(" added ") + member);
    } else if (actionType == QLatin1String("67")) {
        record.setMSG(QStringLiteral(
            "🔒︎ Messages and calls are end-to-end encrypted. No one outside of this chat, "
            "not even WhatsApp, can read or listen to them. Tap for more info."));
        // The link's host comes from webHost(); the rest is fixed.
        record.setURL(QStringLiteral("https://") + webHost() + QStringLiteral("/security?lg=en&lc=CN&eea=0"));
    }
}

// ---- quotes and locations ---------------------------------------------------------------------

bool WhatsappMessageManager::ReadDBMessageAndroid_message_quoted() {
    // Runs after the message pass, so records are found by rebuilding their key from the row id;
    // rows whose message was not read are skipped.
    TMessageRecordDictionary& records = GetMessageRecordList(DBTypeMainCode::Normal);
    const auto recordOf = [&](const QString& rowID) {
        return records.value(GetMessageRecordKey(kZero, rowID, DBTypeDetailCode::Live, false));
    };
    {
        enum { RowId, TextData, Sender };
        AndroidTableScan scan(databaseMessage_, "SELECT * FROM message_quoted",
                              {"message_row_id", "text_data", "sender_jid_row_id"}, RowId, "text_data");
        while (scan.next()) {
            const TMessageRecordPtr record = recordOf(scan.key());
            if (!record) continue;
            const QString text = scan.text(TextData);
            if (!text.isEmpty()) {
                // A text quote sets the reply type and caption. A quoted-media row for the same
                // message, read after, overwrites both.
                record->SetAdditionalInfo(QStringLiteral("Reply_Type"), QStringLiteral("<0a>"));
                record->SetAdditionalInfo(QStringLiteral("Reply_Content_Caption"), text);
            }
            const QString sender = scan.text(Sender);
            if (!sender.isEmpty())
                record->SetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_Jid"), sender);
        }
    }
    enum { RowId, Mime, FilePath, Thumbnail };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM message_quoted_media",
                          {"message_row_id", "mime_type", "file_path", "thumbnail"}, RowId, "message_row_id");
    while (scan.next()) {
        const TMessageRecordPtr record = recordOf(scan.key());
        if (!record) continue;
        QString mime = scan.text(Mime);
        // Without a stored MIME type, the type is guessed from the file path's extension.
        if (mime.isEmpty())
            mime =
                TMimeChecker::sharedInstance().GetMIMEFromExt(TMimeChecker::extensionOf(scan.text(FilePath)));
        QString kind;
        QString caption;
        if (mime.contains(QLatin1String("image"))) {
            kind = QStringLiteral("<1a>");
            caption = QStringLiteral("Photo");
        } else if (mime.contains(QLatin1String("video"))) {
            kind = QStringLiteral("<4a>");
            caption = QStringLiteral("Video");
        } else {
            // Quoted media other than images and videos adds nothing, thumbnail included.
            continue;
        }
        record->SetAdditionalInfo(QStringLiteral("Reply_Type"), kind);
        record->SetAdditionalInfo(QStringLiteral("Reply_Content_Caption"), caption);
        const QByteArrayView thumbnail = scan.bytes(Thumbnail);
        // The thumbnail is copied out of the row, since the row's bytes do not outlast the step.
        if (!thumbnail.isEmpty())
            record->SetAdditionalInfo(QStringLiteral("Reply_Content_ThumbData"), thumbnail.toByteArray());
    }
    return true;
}

bool WhatsappMessageManager::ReadDBMessageAndroid_message_location() {
    TMessageRecordDictionary& records = GetMessageRecordList(DBTypeMainCode::Normal);
    enum { RowId, Latitude, Longitude };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM message_location",
                          {"message_row_id", "latitude", "longitude"}, RowId, "message_row_id");
    while (scan.next()) {
        const QString latitude = scan.text(Latitude);
        const QString longitude = scan.text(Longitude);
        // Only a pair of zeros is skipped; a row with just one zero coordinate still gets a link.
        if (isZeroCoordinate(latitude) && isZeroCoordinate(longitude)) continue;
        const TMessageRecordPtr record =
            records.value(GetMessageRecordKey(kZero, scan.key(), DBTypeDetailCode::Live, false));
        if (!record) continue;
        // Coordinates go into the link as the stored text, joined by '+'; the host comes from
        // mapHost().
        record->setURL(QStringLiteral("http://") + mapHost() + QStringLiteral("/maps?z=12&t=m&q=loc:") +
                       latitude + QLatin1Char('+') + longitude);
    }
    return true;
}
