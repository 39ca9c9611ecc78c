/*
 * Produces the text of each cell of the message and contact result grids from a hit entry and the
 * reader's dictionaries. cellText fetches the entry for a row, picks the table, and hands the key
 * the entry carries to objectValueForMessage or objectValueForContact. Those look up the record or
 * conversation and format the name, text or date. Any missing step yields an empty string rather
 * than an error.
 */
#include "panels/SearchCellTexts.h"

#include <QDateTime>
#include <QLocale>

namespace {

const QString kRecordKey = QStringLiteral("messagerecordkey");
const QString kConversationKey = QStringLiteral("messageindexrecordkey");

QString displayNameOf(const QString& conversationKey, const SearchCellTexts::Source& source) {
    if (conversationKey.isEmpty() || !source.conversations) return {};
    const TMessageIndexRecordPtr conversation = source.conversations->value(conversationKey);
    return conversation ? conversation->GetDisplayName() : QString();
}

QString dateOfEntry(const QVariantHash& entry) {
    const QVariant time = entry.value(QStringLiteral("unixtime"));
    // The stored value is a double; converting it to qint64 drops any fraction, so 12.9 becomes
    // 12.
    return time.isValid() ? SearchCellTexts::dateText(qint64(time.toDouble())) : QString();
}

}  // namespace

QVariantHash SearchCellTexts::entryAt(const TSearchResultDictionary& results, qint64 row) {
    // Rows are looked up by their decimal text, so row 3 reads key "3"; a negative row can never
    // have a key and returns empty at once.
    return row < 0 ? QVariantHash() : results.value(QString::number(row));
}

QString SearchCellTexts::cellText(const QString& table, const QString& column, qint64 row,
                                  const TSearchResultDictionary& results, const Source& source) {
    const QVariantHash entry = entryAt(results, row);
    if (entry.isEmpty()) return {};
    if (table == QLatin1String("message")) {
        if (!entry.contains(kRecordKey)) return {};
        return objectValueForMessage(column, entry.value(kRecordKey).toString(), entry, source);
    }
    if (table == QLatin1String("contact")) {
        if (!entry.contains(kConversationKey)) return {};
        return objectValueForContact(column, entry.value(kConversationKey).toString(), source);
    }
    return {};
}

QString SearchCellTexts::objectValueForMessage(const QString& column, const QString& recordKey,
                                               const QVariantHash& entry, const Source& source) {
    TMessageRecordPtr record;
    // The record must exist only without conversationFirst; with it, record stays null and the
    // entry's own conversation key and "content" are used below.
    if (!source.conversationFirst) {
        record = source.records ? source.records->value(recordKey) : nullptr;
        if (!record) return {};
    }
    if (column == QLatin1String("1"))
        return displayNameOf(
            record ? record->MessageIndexRecordKey() : entry.value(kConversationKey).toString(), source);
    if (column == QLatin1String("2")) {
        const QString text = record ? record->MSG() : entry.value(QStringLiteral("content")).toString();
        // Both sources of text pass through the same cut to kMessageTextLimit.
        return TMessageIndexRecord::cutText(text, kMessageTextLimit, QString());
    }
    // In both modes the date comes from the entry's unixtime, never from the record.
    if (column == QLatin1String("3")) return dateOfEntry(entry);
    return {};
}

QString SearchCellTexts::objectValueForContact(const QString& column, const QString& conversationKey,
                                               const Source& source) {
    const TMessageIndexRecordPtr conversation = source.conversations && !conversationKey.isEmpty()
                                                    ? source.conversations->value(conversationKey)
                                                    : nullptr;
    if (!conversation) return {};
    if (column == QLatin1String("1")) return conversation->GetDisplayName();
    if (column == QLatin1String("2")) return dateText(qint64(conversation->GetUnixTime()));
    return {};
}

// The time is converted to local time and formatted with the system locale, so month names follow
// the user's language.
QString SearchCellTexts::dateText(qint64 unixTime) {
    return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(unixTime),
                                      QStringLiteral("MMM d, yyyy HH:mm:ss"));
}
