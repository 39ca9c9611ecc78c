#pragma once

#include "model/MessageManager.h"
#include "model/ReaderControllerInterface.h"

#include <QString>
#include <QVariantHash>

// What the two result grids show for a hit, from the reader of the source on screen.
// Widget-free, so that a tool prints the lines the grids show. A missing entry, key,
// record or conversation gives the empty text.
class SearchCellTexts {
public:
    // Message texts longer than this many UTF-16 units are cut (never inside a pair).
    static constexpr qsizetype kMessageTextLimit = 36;

    // The reader's dictionaries of normal messages. `conversationFirst`: the iOS Messages
    // reader reads conversations first, so a hit carries its conversation and text and
    // no record is looked up.
    struct Source {
        const TMessageRecordDictionary* records = nullptr;
        const TMessageIndexRecordDictionary* conversations = nullptr;
        bool conversationFirst = false;
    };

    // The entry of a row: the hit under the decimal text of the row.
    static QVariantHash entryAt(const TSearchResultDictionary& results, qint64 row);
    // A cell of the table "message" (columns "1" name, "2" text, "3" date) or "contact"
    // (columns "1" name, "2" date).
    static QString cellText(const QString& table, const QString& column, qint64 row,
                            const TSearchResultDictionary& results, const Source& source);
    static QString objectValueForMessage(const QString& column, const QString& recordKey,
                                         const QVariantHash& entry, const Source& source);
    static QString objectValueForContact(const QString& column, const QString& conversationKey,
                                         const Source& source);
    // Whole seconds since 1970 in the user's locale, "MMM d, yyyy HH:mm:ss".
    static QString dateText(qint64 unixTime);
};
