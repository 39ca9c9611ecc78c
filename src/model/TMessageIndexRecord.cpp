/*
 * Keeps one conversation's participants, message chain, days and per-type counts.
 * LinkMessageRecord is the entry point for each message: it threads the record into a doubly
 * linked chain of keys held in the records themselves and looked up through the caller's
 * dictionary, files it under its local calendar day through fileDay, and raises its type's count.
 * Day lookups share per-thread caches of the last day's millisecond range and display text. The
 * name and text getters read the participants and, for the list row, fall back to the last
 * displayable record, which GetUnixTime looks up on the main thread.
 */
#include "model/TMessageIndexRecord.h"

#include "model/MessageRecordListProvider.h"
#include "platform/Dispatch.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace {
// The longest display name before cutText adds its "..." (or ",..." for joined participant names).
constexpr qsizetype kDisplayNameLimit = 39;
}

// ---- participants ---------------------------------------------------------------

void TMessageIndexRecord::AccountDictionary::insert(const TMessageAccountRecordPtr& account) {
    // Linear search by key; a replaced participant keeps its first position, so values() stays in
    // first-added order.
    for (auto& existing : accounts_) {
        if (existing->Key() == account->Key()) {
            existing = account;
            return;
        }
    }
    accounts_.push_back(account);
}

TMessageAccountRecordPtr TMessageIndexRecord::AccountDictionary::value(const QString& key) const {
    for (const auto& a : accounts_)
        if (a->Key() == key) return a;
    return nullptr;
}

void TMessageIndexRecord::AddAccountRecord(const TMessageAccountRecordPtr& account) {
    if (!account || account->Key().isEmpty()) return;
    accounts_.insert(account);
}

// ---- copy -------------------------------------------------------------------------

TMessageIndexRecordPtr TMessageIndexRecord::copy() const {
    // Only the fields listed here and the days are carried over; participants, chain keys, counts
    // and the day-list cache start at their defaults.
    auto c = std::make_shared<TMessageIndexRecord>();
    c->m_Key = m_Key;
    c->m_MessageSource = m_MessageSource;
    c->m_DBTypeMain = m_DBTypeMain;
    c->m_IndexType = m_IndexType;
    c->m_DisplayName = m_DisplayName;
    c->m_FDataInteger1 = m_FDataInteger1;
    c->m_FDataInteger2 = m_FDataInteger2;
    c->m_IconFileName = m_IconFileName;
    c->m_IconResourceKey = m_IconResourceKey;
    c->m_DataString2 = m_DataString2;
    c->m_DataString3 = m_DataString3;
    c->m_ReadMessageStatus = m_ReadMessageStatus;
    c->m_UnixTime = m_UnixTime;
    c->m_MSG = m_MSG;
    c->m_MMSCountInTable = m_MMSCountInTable;
    c->days_ = days_;  // its own dictionary, the same day records
    return c;
}

// ---- days and counts --------------------------------------------------------------

namespace {

// The bounds of the last day answered, per thread: records come mostly in time order, and
// each local-time conversion makes the C library look at the zone file again.
struct LastDay {
    // Start above end makes the range empty, so the first lookup on a thread always converts.
    qint64 start = 1;
    qint64 end = 0;  // empty: nothing kept yet
    QDate day;
};
thread_local LastDay lastDay;

// The day of a time and its local midnight in milliseconds.
QDate dayAndStart(double unixTime, qint64& startMs) {
    // Floor, not truncation, so a time before 1970 such as -0.5 s gives -500 ms and lands on the
    // earlier day.
    const qint64 ms = static_cast<qint64>(std::floor(unixTime * 1000.0));
    if (ms >= lastDay.start && ms < lastDay.end) {
        startMs = lastDay.start;
        return lastDay.day;
    }
    const QDate day = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
    const qint64 start = day.startOfDay().toMSecsSinceEpoch();
    const qint64 end = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    // Only a range that really contains the time is kept, so a cache hit gives the same day the
    // conversion would.
    if (start <= ms && ms < end) lastDay = LastDay{start, end, day};
    startMs = start;
    return day;
}

// The display text of the last day filed, per thread and locale: a new day record of one
// conversation is mostly on the day another conversation has just filed.
struct LastDayText {
    QDate day;
    QLocale locale;
    QString text;
};
thread_local LastDayText lastDayText;

}  // namespace

// The midnight is worked out and discarded; fileDay is the caller that needs it.
QDate TMessageIndexRecord::dayOf(double unixTime) {
    qint64 start = 0;
    return dayAndStart(unixTime, start);
}

QString TMessageIndexRecord::dayText(const QDate& day) { return QLocale().toString(day, QStringLiteral("MMM d, yyyy")); }

void TMessageIndexRecord::AddorSetDaysRecord(const TMessageIndexDaysRecordPtr& day, bool clear) {
    if (clear) {
        days_.clear();
        daysArray_.clear();
    }
    // A null day or one whose Date is 0 is not filed; this also ends a clear-only call.
    if (!day || day->Date() == 0) return;
    // The map key is recomputed from Date, so a Date that is a local midnight files under that
    // very day.
    days_.insert(dayOf(day->Date()), day);
}

void TMessageIndexRecord::IncMessageCount(quint64 messageType) { ++messageCounts_[messageType]; }

void TMessageIndexRecord::DecMessageCount(quint64 messageType) {
    const auto it = messageCounts_.find(messageType);
    // A type never counted, or already at 0, is left unchanged.
    if (it == messageCounts_.end() || it.value() == 0) return;
    --it.value();
}

quint64 TMessageIndexRecord::GetMessageCounts(quint64 typeMask) const {
    quint64 sum = 0;
    for (auto it = messageCounts_.cbegin(); it != messageCounts_.cend(); ++it)
        if (it.key() & typeMask) sum += it.value();
    return sum;
}

const std::vector<TMessageIndexRecord::DaysArrayEntry>& TMessageIndexRecord::GetDaysArray() {
    // Built once from the map and reused; each build also sets every day enabled again.
    if (daysArray_.empty()) {
        daysArray_.reserve(static_cast<size_t>(days_.size()));
        for (auto it = days_.cbegin(); it != days_.cend(); ++it) {  // QMap: ascending by date
            it.value()->setEnabled(true);
            daysArray_.push_back({static_cast<qint64>(it.value()->Date()), it.value()});
        }
    }
    return daysArray_;
}

TMessageIndexDaysRecord* TMessageIndexRecord::fileDay(const TMessageRecord& record) {
    const double t = record.UnixTime();
    qint64 startMs = 0;
    const QDate day = dayAndStart(t, startMs);
    // Days are filed by their date, so a day already met is never replaced: a record that
    // arrives out of order on a known day only moves the day's start back.
    const auto found = days_.constFind(day);
    TMessageIndexDaysRecordPtr existing = found == days_.constEnd() ? nullptr : *found;
    // A later message on a known day changes nothing; the day's start only moves back for an
    // earlier one.
    if (existing && t >= existing->DateTime()) return existing.get();
    auto target = existing ? existing : std::make_shared<TMessageIndexDaysRecord>();
    target->setStartMessageRecordKey(record.Key());
    // Integer division of the midnight: 86,400,000 ms gives a Date of 86,400.
    target->setDate(static_cast<double>(startMs / 1000));
    target->setDateTime(t);
    const QLocale locale;
    // The display text is rebuilt only when the day or the default locale differs from the last
    // one built on this thread.
    if (lastDayText.day != day || lastDayText.locale != locale)
        lastDayText = LastDayText{day, locale, QLocale().toString(day, QStringLiteral("MMM d, yyyy"))};
    target->setKey(lastDayText.text);
    // An existing day is already in the map, so updating it in place is enough.
    if (existing) return existing.get();
    AddorSetDaysRecord(target, false);
    // Read back from the map rather than returning target: when AddorSetDaysRecord refuses a Date
    // of 0, this gives null and the caller counts no day.
    return days_.value(day).get();
}

// ---- linking ----------------------------------------------------------------------

bool TMessageIndexRecord::isInChain(const TMessageRecord& record) const {
    // Any link key, or being the first record, means the record was linked before; a lone first
    // record has no links and is caught by the first-key test.
    return !record.PreMessageRecordKey().isEmpty() || !record.NextMessageRecordKey().isEmpty() ||
           (!m_FirstMessageRecordKey.isEmpty() && m_FirstMessageRecordKey == record.Key());
}

void TMessageIndexRecord::insertAfter(const TMessageRecordDictionary& dictionary, TMessageRecord& after,
                                      TMessageRecord& record) {
    // Needs a following record; the caller reaches after by walking back from the last record.
    if (after.NextMessageRecordKey().isEmpty()) return;
    const TMessageRecordPtr next = dictionary.value(after.NextMessageRecordKey());
    if (!next) return;
    // Four key updates splice record between after and next: times 10 and 20 with 15 inserted
    // after 10 give 10, 15, 20.
    record.setNextMessageRecordKey(next->Key());
    next->setPreMessageRecordKey(record.Key());
    after.setNextMessageRecordKey(record.Key());
    record.setPreMessageRecordKey(after.Key());
}

void TMessageIndexRecord::insertAtFront(const TMessageRecordDictionary& dictionary, TMessageRecord& record) {
    // When the first key names no record in the dictionary, the record stays unlinked.
    const TMessageRecordPtr first = dictionary.value(m_FirstMessageRecordKey);
    if (!first) return;
    record.setNextMessageRecordKey(first->Key());
    first->setPreMessageRecordKey(record.Key());
    // The last key is left alone, since the record goes before it.
    m_FirstMessageRecordKey = record.Key();
}

void TMessageIndexRecord::LinkMessageRecord(const TMessageRecordDictionary& dictionary,
                                            const TMessageRecordPtr& recordPtr, bool timeOrderCheck) {
    if (!recordPtr) return;
    TMessageRecord& r = *recordPtr;
    // Linking a record twice would close the chain into a loop and count it twice.
    if (isInChain(r)) return;

    // The conversation's first record becomes first, last and last displayable at once, so the
    // linking step below is skipped for it.
    if (m_FirstMessageRecordKey.isEmpty()) {
        m_FirstMessageRecordKey = r.Key();
        m_LastMessageRecordKey = r.Key();
        m_LastMessageRecordDisplayKey = r.Key();
    }

    if (m_LastMessageRecordKey != r.Key()) {
        const TMessageRecordPtr last = dictionary.value(m_LastMessageRecordKey);
        // Skips a dictionary entry that maps the last key onto this same record.
        if (last && last.get() != &r) {
            // Without the time check every record is appended; with it, only one not older than
            // the current last.
            if (!timeOrderCheck || r.UnixTime() >= last->UnixTime()) {
                last->setNextMessageRecordKey(r.Key());
                r.setPreMessageRecordKey(last->Key());
                m_LastMessageRecordKey = r.Key();
                // Only types under LastDisplayableMask move the key GetDisplayText and GetUnixTime
                // read first.
                if (r.MessageType() & MessageTypeCode::LastDisplayableMask) m_LastMessageRecordDisplayKey = r.Key();
            } else {
                // Walk back from the last record to the first one not later than r. The walk
                // is bounded by the dictionary's size, so broken chain keys cannot loop it.
                QString p = last->PreMessageRecordKey();
                // One step per record plus one; when they run out, steps ends at -1 and the record
                // stays unlinked.
                qsizetype steps = dictionary.size() + 1;
                bool placed = false;
                while (!p.isEmpty() && steps-- > 0) {
                    const TMessageRecordPtr h = dictionary.value(p);
                    // A key with no record ends the walk, and the record then goes to the front.
                    if (!h) break;  // front
                    if (r.UnixTime() >= h->UnixTime()) {
                        insertAfter(dictionary, *h, r);
                        placed = true;
                        break;
                    }
                    if (h->PreMessageRecordKey() == p) {  // a record that names itself
                        placed = true;                    // r stays unlinked
                        break;
                    }
                    p = h->PreMessageRecordKey();
                }
                // Reached when the walk passed every earlier record or hit a missing key: r is
                // older than all it met.
                if (!placed && steps >= 0) insertAtFront(dictionary, r);
            }
        }
    }

    // Runs for every record that passed the chain check, even one the walk left unlinked.
    if (TMessageIndexDaysRecord* day = fileDay(r)) {
        // One attachment is enough to mark the whole day.
        if (r.hasAttachment()) day->setExistMMS(true);
        day->setMessageCount(day->MessageCount() + 1);
    }
    // Deleted records are counted as Text whatever their own type.
    IncMessageCount(r.DBTypeMain() == DBTypeMainCode::Deleted ? MessageTypeCode::Text : r.MessageType());
}

// ---- names and texts --------------------------------------------------------------

QString TMessageIndexRecord::cutText(const QString& text, qsizetype limit, const QString& suffix) {
    // Measured in UTF-16 units, so a surrogate pair counts as two.
    if (text.size() <= limit) return text;
    qsizetype n = limit;
    // Limit 5 with a pair at units 4 and 5 keeps 4 units, then the suffix; the cut text can be one
    // unit shorter than the limit.
    if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n) + suffix;
}

QString TMessageIndexRecord::GetContactName(const QString& accountKey, quint64 format, quint64 lengthLimit) const {
    const TMessageAccountRecordPtr account = accounts_.value(accountKey);
    return account ? account->getContactName(format, lengthLimit) : QString();
}

QString TMessageIndexRecord::GetContactNames(quint64 format, quint64 lengthLimit) const {
    if (accounts_.isEmpty()) return {};
    const QString separator =
        (format & NameFormat::LineBreakSeparator) ? QStringLiteral(", \n") : QStringLiteral(", ");
    QStringList seenAddresses;
    QString joined;
    int index = 0;
    bool any = false;
    for (const auto& account : accounts_.values()) {
        ++index;
        // For an iOSMessages conversation of IndexType 1 only the first participant is named.
        if (m_MessageSource == MessageSourceCode::iOSMessages && m_IndexType == 1 && index >= 2) break;
        // Each name is taken uncut; only the joined list is cut at the end.
        const QString name = account->getContactName(format, 0);
        // The repeat test runs before the empty-name test, so a participant with no name still
        // marks its addresses as seen.
        if (format & NameFormat::SkipRepeatedAddresses) {
            const QString addresses = account->getContactName(NameFormat::AddressesOnly, 0);
            if (seenAddresses.contains(addresses)) continue;
            seenAddresses.append(addresses);
        }
        if (name.isEmpty()) continue;
        // Separator only between names that were kept: names "Ann", "" and "Bob" give "Ann, Bob".
        if (any) joined += separator;
        joined += name;
        any = true;
    }
    // A limit of 0 means no cut; with 39 a longer list keeps 39 units and gets ",...".
    if (lengthLimit > 0) return cutText(joined, static_cast<qsizetype>(lengthLimit), QStringLiteral(",..."));
    return joined;
}

QString TMessageIndexRecord::GetDisplayName(quint64 format) const {
    // The conversation's own display name wins and is cut with "..." instead of ",...".
    if (!m_DisplayName.isEmpty()) return cutText(m_DisplayName, kDisplayNameLimit, QStringLiteral("..."));
    return GetContactNames(format, kDisplayNameLimit);
}

QString TMessageIndexRecord::GetDisplayName() const {
    // Sources whose code is above AndroidWhatsAppBusiness get no name from this overload.
    if (m_MessageSource > MessageSourceCode::AndroidWhatsAppBusiness) return {};
    return GetDisplayName(0);
}

QString TMessageIndexRecord::GetDisplayText() const {
    // A read status of 1 returns the own text even when empty, never falling back to the records.
    if (!m_MSG.isEmpty() || m_ReadMessageStatus == 1) return m_MSG;
    MessageRecordListProvider* provider = MessageRecordListProvider::current();
    const TMessageRecordDictionary* records =
        provider ? provider->GetMessageRecordList(m_MessageSource, m_DBTypeMain) : nullptr;
    if (!records || records->isEmpty()) return {};
    // The last displayable record first, otherwise the last record of the chain.
    const QString key = m_LastMessageRecordDisplayKey.isEmpty() ? m_LastMessageRecordKey : m_LastMessageRecordDisplayKey;
    if (key.isEmpty()) return {};
    const TMessageRecordPtr record = records->value(key);
    if (!record) return {};
    // The fallback order: the record's text, its link URL, a contact-card phrase, the stored
    // DisplayInIndexContent summary, then a fixed phrase by type.
    if (!record->MSG().isEmpty()) return record->MSG();
    if (record->MessageType() == MessageTypeCode::Link) return QStringLiteral("Link: ") + record->URL();
    if (record->MessageType() == MessageTypeCode::ContactCard) return QStringLiteral("Attachment: Contact");
    const QString summary = record->GetAdditionalInfo(QStringLiteral("DisplayInIndexContent")).toString();
    if (!summary.isEmpty()) return summary;
    // A picture or a voice message without text still says what it is, in the words of the
    // readers that write a summary; a list row is never blank for a message it has.
    switch (record->MessageType()) {
        case MessageTypeCode::Image: return QStringLiteral("Attachment: 1 Image");
        case MessageTypeCode::Video: return QStringLiteral("Attachment: 1 Video");
        case MessageTypeCode::Audio: return QStringLiteral("1 Audio Message");
        case MessageTypeCode::File: return QStringLiteral("Attachment: 1 File");
        case MessageTypeCode::Location: return QStringLiteral("Location");
        case MessageTypeCode::AttachmentMissing: return QStringLiteral("Attachment");
        default: return {};
    }
}

quint64 TMessageIndexRecord::GetUnixTime() const {
    // The same rule as GetDisplayText: an own time or a read status of 1 ends the lookup here.
    if (m_UnixTime != 0 || m_ReadMessageStatus == 1) return m_UnixTime;
    // Worked out on the calling thread; only the record lookup runs on the main thread.
    const QString key = m_LastMessageRecordDisplayKey.isEmpty() ? m_LastMessageRecordKey : m_LastMessageRecordDisplayKey;
    quint64 result = 0;
    // The records belong to the main thread; look them up there.
    Dispatch::mainSync([&] {
        MessageRecordListProvider* provider = MessageRecordListProvider::current();
        const TMessageRecordDictionary* records =
            provider ? provider->GetMessageRecordList(m_MessageSource, m_DBTypeMain) : nullptr;
        if (!records || records->isEmpty()) return;
        // Truncated toward zero and floored at 0: 1234.9 gives 1234, -3.5 gives 0.
        if (const TMessageRecordPtr record = records->value(key))
            result = static_cast<quint64>(std::max(0.0, std::trunc(record->UnixTime())));
    });
    return result;
}
