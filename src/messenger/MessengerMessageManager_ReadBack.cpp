// Reading a Messenger working database back (an opened archive's "fbmt.db") into records,
// and searching its message texts.
#include "messenger/JsonStringHelpers.h"
#include "messenger/MessengerMessageManager.h"
#include "model/GatheredProgressSteps.h"
#include "model/MessageRecordListProvider.h"
#include "model/ProgressRouter.h"
#include "model/TMimeChecker.h"
#include "platform/Dispatch.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonParseError>

#include <sqlite3.h>

#include <initializer_list>
#include <vector>

namespace {

// The loader id passed to every progress call in this file, so that the section set up here and
// the steps taken below count against the same loader.
constexpr quint64 kMainLoader = 1;

// One "SELECT *" statement whose wanted columns are located by name on its first row.
class ColumnScan {
public:
    // When preparing fails, for instance because the table does not exist, the statement is
    // finalized and left null, so prepared() is false and next() returns false at once.
    ColumnScan(sqlite3* db, const char* sql, std::initializer_list<const char*> wanted) : wanted_(wanted) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    // sqlite3_finalize accepts a null statement, so a scan whose prepare failed is destroyed
    // without harm.
    ~ColumnScan() { sqlite3_finalize(stmt_); }
    // Copies are deleted because each copy's destructor would finalize the same statement.
    ColumnScan(const ColumnScan&) = delete;
    ColumnScan& operator=(const ColumnScan&) = delete;

    bool prepared() const { return stmt_ != nullptr; }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as likePattern()'s result
    // may be passed. Binding must come before the first next().
    void bindText(int index, const QByteArray& utf8) {
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // The next row; the columns are located on the first.
    bool next() {
        // A failed prepare, the end of the rows or a step error all end the loop in the same way.
        if (!stmt_ || sqlite3_step(stmt_) != SQLITE_ROW) return false;
        // The wanted names are looked up once, on the first row, and stored in the order they were
        // given, so the callers' enums index columns_. A name the table lacks maps to -1. For
        // example, wanted {"key","value"} over columns (value, key, extra) gives {1, 0}.
        if (columns_.empty()) {
            QList<QByteArray> names;
            for (int i = 0, n = sqlite3_column_count(stmt_); i < n; ++i)
                names << sqlite3_column_name(stmt_, i);
            for (const char* name : wanted_) columns_.push_back(int(names.indexOf(QByteArray(name))));
        }
        return true;
    }
    // Reads columns_, which is filled only after next() has returned true once, so it is called
    // only inside the row loop.
    bool has(int wanted) const { return columns_[size_t(wanted)] >= 0; }
    // A column the table lacks reads as an empty string, and so does a value that
    // cstringToNSString turns into nothing.
    QString text(int wanted) const {
        const int column = columns_[size_t(wanted)];
        if (column < 0) return QStringLiteral("");
        return MessageManager::cstringToNSString(
                   reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)))
            .value_or(QStringLiteral(""));
    }
    // A column the table lacks reads as 0, so a missing id or thread id becomes 0.
    qint64 int32(int wanted) const {
        const int column = columns_[size_t(wanted)];
        return column < 0 ? 0 : sqlite3_column_int(stmt_, column);
    }
    // Used for the millisecond timestamps and the shared-file ids. A missing column reads as 0.
    qint64 int64(int wanted) const {
        const int column = columns_[size_t(wanted)];
        return column < 0 ? 0 : sqlite3_column_int64(stmt_, column);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<const char*> wanted_;
    std::vector<int> columns_;
};

// Returns 0 when the statement does not prepare or yields no row, so a table that is absent adds
// nothing to a progress total. The optional pattern is bound to the first parameter, and the
// statement is finalized on every path.
qint64 countRows(sqlite3* db, const char* sql, const QByteArray* pattern = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    qint64 count = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        if (pattern) sqlite3_bind_text(stmt, 1, pattern->constData(), int(pattern->size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return count;
}

// Empty text gives an empty object without parsing. A parsed result that is not a JSON object also
// comes back as an empty object.
QJsonObject objectFromText(const QString& text, quint64 backuptype) {
    if (text.isEmpty()) return {};
    return MessengerMessageManager::getDictionaryFromString(text, backuptype, nullptr).object();
}

// An "mms" row's item as the import stored it.
QJsonObject storedItem(const QString& content) {
    // The stored text is first passed through stringWithJSONString. An empty result or any parse
    // error gives an empty object, which later lookups treat as absent keys.
    if (const std::optional<QString> repaired = JsonStringHelpers::stringWithJSONString(content)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(repaired->toUtf8(), &error);
        if (error.error == QJsonParseError::NoError) return document.object();
    }
    return {};
}

// Wraps the text for a substring LIKE, for example "cat" becomes "%cat%". A % or _ in the search
// text still acts as a LIKE wildcard.
QByteArray likePattern(const QString& searchText) {
    return (QLatin1Char('%') + searchText + QLatin1Char('%')).toUtf8();
}

}  // namespace

// Returns false, without touching progress, when the database file is absent or will not open.
// Otherwise it returns true even when single tables fail to read.
bool MessengerMessageManager::ReadMorvaxBackup(quint64 section, quint64 sectionPercent) {
    const QString path = FMessageDBPath();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    // The read-only flag is raised only around this one OpenDBMessage call and is cleared whatever
    // that call returns.
    openReadOnly_ = true;
    const bool opened = OpenDBMessage();
    openReadOnly_ = false;
    if (!opened) return false;

    // One progress unit per row of the three tables, plus one for the config step. For example, 10
    // messages, 2 threads and 3 mms rows give a total of 16.
    const qint64 total = countRows(databaseMessage_, "SELECT count(*) FROM messages") +
                         countRows(databaseMessage_, "SELECT count(*) FROM threads") +
                         countRows(databaseMessage_, "SELECT count(*) FROM mms") + 1;
    ProgressRouter::sharedInstance().setupProgressSection(section, sectionPercent, double(total),
                                                          kMainLoader);

    // Records wait in the linker and join the list in one go at the end: a conversation's
    // rows come newest first, and linking them one at a time walks the whole chain each time.
    reading_ = true;
    lastAdded_.reset();
    mmsTypes_.clear();
    // The order matters. Messages find their conversation by thread id and are dropped without it,
    // so threads come first. Mms rows fill the reactions, mmsTypes_ and the attachment dictionary
    // that the messages then consult.
    ReadMorvaxBackup_config(section);
    ReadMorvaxBackup_threads(section);
    QHash<QString, QString> reactions;
    ReadMorvaxBackup_mms(section, reactions);
    ReadMorvaxBackup_messages(section, reactions);
    // The held records are committed while reading_ is still set, and finish runs after it has
    // been cleared.
    linker_.commit();
    reading_ = false;
    linker_.finish(*this);
    // These per-read lists and lookups are emptied, so a later read starts from nothing.
    batchConversations_.clear();
    batchAttachments_.clear();
    mmsTypes_.clear();
    lastAdded_.reset();
    CloseDBMessage();
    return true;
}

bool MessengerMessageManager::ReadMorvaxBackup_config(quint64 section) {
    // The single progress unit reserved by the "+ 1" in the total.
    ProgressRouter::sharedInstance().setProgressInc(section, 1.0, kMainLoader);
    enum { Key, Value };
    ColumnScan scan(databaseMessage_, "SELECT * FROM configs", {"key", "value"});
    if (!scan.prepared()) return false;
    QString autofill;
    QString profile;
    while (scan.next()) {
        // The columns are fixed for the table, so a missing key or value column ends the scan on
        // its first row.
        if (!scan.has(Key) || !scan.has(Value)) break;
        const QString key = scan.text(Key);
        // When a key appears more than once, the last row wins. Both parsers run even if their
        // text stayed empty.
        if (key == QLatin1String("autofill_information.json"))
            autofill = scan.text(Value);
        else if (key == QLatin1String("profile_information.json"))
            profile = scan.text(Value);
    }
    Parse_autofill_information(autofill);
    Parse_profile_information(profile);
    return true;
}

bool MessengerMessageManager::ReadMorvaxBackup_threads(quint64 section) {
    enum { Id, Backuptype, Still, Path, Participants, ParticipantsList, Title, Image, Joinable };
    ColumnScan scan(databaseMessage_, "SELECT * FROM threads",
                    {"id", "backuptype", "is_still_participant", "thread_path", "participants",
                     "participantslist", "title", "image", "joinable_mode"});
    if (!scan.prepared()) return false;
    GatheredProgressSteps progress(section, kMainLoader);
    // The owner id already known, if any. It decides whether the encrypted-export fallback below
    // runs.
    QString owner = GetMyID(0);
    while (scan.next()) {
        if (!scan.has(Id)) break;
        progress.step();
        // The backup type also selects how the JSON columns are parsed and, in AddToApp_Thread,
        // how the conversation is named.
        const quint64 backuptype = quint64(scan.int32(Backuptype));
        const QJsonObject participants = objectFromText(scan.text(Participants), backuptype);
        const QJsonObject participantsList = objectFromText(scan.text(ParticipantsList), backuptype);
        // An end-to-end-encrypted export in the flat layout names no owner: the first
        // member of the first conversation is taken, as the import did.
        if (owner.isEmpty() && backuptype == 3) {
            const QJsonArray members = participants.value(QLatin1String("participants")).toArray();
            if (!members.isEmpty()) {
                const QJsonValue first = members.first();
                // A member may be stored as an object carrying "name" or as a bare string.
                owner = first.isObject() ? first.toObject().value(QLatin1String("name")).toString()
                                         : first.toString();
                if (!owner.isEmpty()) AddMyID(owner);
            }
        }
        // Filled by AddToApp_Thread but not used further here.
        TMessageIndexRecordPtr conversation;
        AddToApp_Thread(quint64(scan.int32(Id)), scan.text(Path), participants, participantsList,
                        scan.text(Title), quint64(scan.int32(Still)),
                        objectFromText(scan.text(Image), backuptype),
                        objectFromText(scan.text(Joinable), backuptype), conversation, backuptype);
    }
    return true;
}

bool MessengerMessageManager::ReadMorvaxBackup_mms(quint64 section, QHash<QString, QString>& reactions) {
    enum { Id, Backuptype, Type, Content };
    ColumnScan scan(databaseMessage_, "SELECT * FROM mms", {"id", "backuptype", "type", "content"});
    if (!scan.prepared()) return false;
    GatheredProgressSteps progress(section, kMainLoader);
    while (scan.next()) {
        // Rows without an id column end the scan, as in the other readers.
        if (!scan.has(Id)) break;
        progress.step();
        const QString id = scan.text(Id);
        const QString type = scan.text(Type);
        const quint64 backuptype = quint64(scan.int32(Backuptype));
        const QString content = scan.text(Content);
        // A row with empty content gets no entry in mmsTypes_. A message that names it is then
        // skipped unless the attachment dictionary already holds that id.
        if (content.isEmpty()) continue;
        const QJsonObject parsed = storedItem(content);
        if (type == QLatin1String("reaction")) {
            const QJsonValue reaction = parsed.value(QLatin1String("reaction"));
            // A reaction row makes no record; it only maps its id to its text. A non-string value
            // becomes empty and is ignored when counted.
            if (!reaction.isUndefined()) reactions.insert(id, reaction.toString());
            continue;
        }
        quint64 mimeType = MessageTypeCode::Unset;
        QString returnString;
        // AddToApp_MMS adds an attachment under this id only when the file exists, which is what
        // the check below tests.
        AddToApp_MMS(id, type, parsed, mimeType, returnString, backuptype);
        // A row whose file is not at hand (a share, a sticker or a photo left out of the
        // download) keeps the type the import gave its record, so it shows as it did then; so
        // does a shared file at hand, with its name.
        if (!AttachmentDictionary().contains(id) || type == QLatin1String("file"))
            mmsTypes_.insert(id, {mimeType, mediaRecordText(mimeType, returnString)});
    }
    return true;
}

bool MessengerMessageManager::ReadMorvaxBackup_messages(quint64 section,
                                                        const QHash<QString, QString>& reactions) {
    enum { Id, ThreadId, Timestamp, Participant, Direction, Content, MmsIds, ReactionIds };
    ColumnScan scan(databaseMessage_, "SELECT * FROM messages",
                    {"id", "thread_id", "timestamp", "participant_index", "direction", "content", "mmsids",
                     "reactionids"});
    if (!scan.prepared()) return false;
    GatheredProgressSteps progress(section, kMainLoader);
    TMimeChecker& mime = TMimeChecker::sharedInstance();
    while (scan.next()) {
        if (!scan.has(Id)) break;
        progress.step();
        const quint64 id = quint64(scan.int32(Id));
        const quint64 threadID = quint64(scan.int32(ThreadId));
        const quint64 participant = quint64(scan.int32(Participant));
        const quint64 direction = quint64(scan.int32(Direction));
        const quint64 timestamp = quint64(scan.int64(Timestamp));
        const QString content = scan.text(Content);
        const QString mmsIDs = scan.text(MmsIds);
        const QString reactionIDs = scan.text(ReactionIds);
        // The last record made for this row, media after text, is the one that receives the row's
        // reactions.
        TMessageRecordPtr last;

        // A text record is made only for non-empty content whose thread is known. last then takes
        // lastAdded_.
        if (!content.isEmpty() && AddToApp_Message(id, threadID, timestamp, participant, direction, content))
            last = lastAdded_;
        if (!mmsIDs.isEmpty()) {
            // Each comma-separated id gives one media record, in list order. For example, "12,13"
            // gives two records, and last ends on 13's.
            for (const QString& mmsID : mmsIDs.split(QLatin1Char(','))) {
                quint64 messageType = MessageTypeCode::Unset;
                QString text;
                TAttachmentRecordPtr attachment;
                // The type stored from the mms row comes before the attachment record.
                const auto typed = mmsTypes_.constFind(mmsID);
                if (typed != mmsTypes_.constEnd()) {
                    messageType = typed->type;
                    text = typed->text;
                } else if (GetAttachmentRecord(mmsID, attachment)) {
                    QString ext1, ext2;
                    mime.GetMimeTypeDetails(attachment->value(QStringLiteral("attachmentpath")).toString(),
                                            attachment->value(QStringLiteral("mimetype")).toString(),
                                            messageType, ext1, ext2);
                } else {
                    continue;  // names no media row
                }
                if (AddToApp_Message(mmsID, threadID, timestamp, participant, direction, messageType, text))
                    last = lastAdded_;
            }
        }
        // Reactions are dropped when the row produced no record.
        if (!reactionIDs.isEmpty() && last) {
            QVariantMap counts;
            for (const QString& reactionID : reactionIDs.split(QLatin1Char(','))) {
                const QString text = reactions.value(reactionID);
                // Repeated texts add up. For example, ids "5,6,7" mapping to "like", "like", "wow"
                // give {"like": 2, "wow": 1}. Ids with no text are skipped.
                if (!text.isEmpty()) counts[text] = counts.value(text).toLongLong() + 1;
            }
            // Counted by text, the form the import gives the bubbles.
            if (!counts.isEmpty()) last->SetAdditionalInfo(QStringLiteral("MessageReaction"), counts);
        }
    }
    return true;
}

// ---- search ---------------------------------------------------------------------------------

bool MessengerMessageManager::searchSMSDB(quint64 section, quint64 sectionPercent,
                                          const QString& searchText) {
    // As with reading, a missing file or a failed open returns false before any progress is set
    // up.
    const QString path = FMessageDBPath();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    openReadOnly_ = true;
    const bool opened = OpenDBMessage();
    openReadOnly_ = false;
    if (!opened) return false;
    // Compiling the query first checks that messages has a content column. If it does not, the
    // database is closed again and false is returned.
    sqlite3_stmt* probe = nullptr;
    const bool compiles =
        sqlite3_prepare_v2(databaseMessage_, "SELECT count(*) FROM messages where content like ?", -1, &probe,
                           nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    if (!compiles) {
        CloseDBMessage();
        return false;
    }
    // The total counts the matching messages plus every shared-file row, whether its name matches
    // or not, because each file row is stepped.
    const QByteArray pattern = likePattern(searchText);
    const qint64 count =
        countRows(databaseMessage_, "SELECT count(*) FROM messages where content like ?", &pattern) +
        countRows(databaseMessage_, "SELECT count(*) FROM mms where type = 'file'");
    ProgressRouter::sharedInstance().setupProgressSection(section, sectionPercent, double(count),
                                                          kMainLoader);
    // An empty reaction map is passed; the search does not use it.
    SearchMorvaxBackup_messages(section, {}, searchText);
    CloseDBMessage();
    return true;
}

// Both searches add to the same result dictionary. Results keep only hits whose record already
// exists in the loaded record list.
bool MessengerMessageManager::SearchMorvaxBackup_messages(quint64 section, const QHash<QString, QString>&,
                                                          const QString& searchText) {
    TSearchResultDictionary* results = nullptr;
    const TMessageRecordDictionary* records = nullptr;
    const quint64 source = MessageSource();
    // The lambda fills the two pointers by reference. Either stays null when controller_ or the
    // provider is absent, and then rows are still stepped for progress but nothing is recorded.
    Dispatch::mainSync([&] {
        if (controller_) results = controller_->SearchResultDictionary();
        if (MessageRecordListProvider* provider = MessageRecordListProvider::current())
            records = provider->GetMessageRecordList(source, DBTypeMainCode::Normal);
    });
    enum { Id, Timestamp, Content };
    ColumnScan scan(databaseMessage_, "SELECT * FROM messages where content like ?",
                    {"id", "timestamp", "content"});
    if (!scan.prepared()) return false;
    scan.bindText(1, likePattern(searchText));
    GatheredProgressSteps progress(section, kMainLoader);
    while (scan.next()) {
        if (!scan.has(Id)) break;
        progress.step();
        // The "0" prefix gives the key of a text record, as opposed to the "3:0" media keys used
        // in searchSharedFiles.
        const QString key = GetMessageRecordKey(QStringLiteral("0"), QString::number(scan.int32(Id)),
                                                DBTypeDetailCode::Live, false);
        if (!results || !records || !records->contains(key)) continue;
        // Milliseconds become whole seconds, for example 90500 gives 90.
        const quint64 seconds = quint64(scan.int64(Timestamp)) / 1000;
        // Results are numbered "0", "1", … by the dictionary's current size, so the shared-file
        // hits continue the same numbering.
        results->insert(QString::number(results->size()),
                        QVariantHash{{QStringLiteral("messagerecordkey"), key},
                                     {QStringLiteral("unixtime"), QVariant::fromValue(seconds)}});
    }
    searchSharedFiles(section, likePattern(searchText), results, records);
    return true;
}

void MessengerMessageManager::searchSharedFiles(quint64 section, const QByteArray& pattern,
                                                TSearchResultDictionary* results,
                                                const TMessageRecordDictionary* records) {
    // A message whose only content is a shared file has no text: the file's name stands for it.
    // The name is matched by SQLite itself, so that it follows the texts' LIKE to the letter.
    sqlite3_stmt* like = nullptr;
    // One statement is prepared once and is rebound and reset for every file name. When it does
    // not prepare, no shared file is searched.
    if (sqlite3_prepare_v2(databaseMessage_, "SELECT ? LIKE ?", -1, &like, nullptr) != SQLITE_OK) {
        sqlite3_finalize(like);
        return;
    }
    enum { Id, Content };
    ColumnScan scan(databaseMessage_, "SELECT * FROM mms where type = 'file'", {"id", "content"});
    GatheredProgressSteps progress(section, kMainLoader);
    // A file query that fails to prepare simply yields no rows.
    while (scan.prepared() && scan.next()) {
        if (!scan.has(Id)) break;
        progress.step();
        const QJsonObject item = storedItem(scan.text(Content));
        const QString uri = item.value(QLatin1String("uri")).toString();
        // The name is the part after the last '/', for example "./files/report.pdf" gives
        // "report.pdf". A uri without '/' is taken whole.
        const QByteArray name = uri.mid(uri.lastIndexOf(QLatin1Char('/')) + 1).toUtf8();
        if (name.isEmpty()) continue;
        sqlite3_bind_text(like, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(like, 2, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        // SQLite's LIKE returns 1 on a match, with the same case rules as the text query.
        const bool matches = sqlite3_step(like) == SQLITE_ROW && sqlite3_column_int(like, 0) == 1;
        // Resetting lets the next row bind new values to the same statement.
        sqlite3_reset(like);
        if (!matches || !results || !records) continue;
        const QString key = GetMessageRecordKey(QStringLiteral("3:0"), QString::number(scan.int64(Id)),
                                                DBTypeDetailCode::Live, false);
        // The time comes from the loaded record, because no timestamp is read from the mms row.
        const TMessageRecordPtr record = records->value(key);
        if (!record) continue;
        results->insert(
            QString::number(results->size()),
            QVariantHash{{QStringLiteral("messagerecordkey"), key},
                         {QStringLiteral("unixtime"), QVariant::fromValue(quint64(record->UnixTime()))}});
    }
    sqlite3_finalize(like);
}
