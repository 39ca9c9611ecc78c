#pragma once

#include <QString>

// Writes an "sms.db" of the current generation with many messages, as a phone that has kept
// years of history has it: handles, one-to-one and group chats with their joins, about one
// message in ten with only an attributedBody (the others carry both), attachments, reactions
// and a few recently deleted rows. The same arguments write the same file, so that two builds
// of the reader read the same rows. Shared by the reader's benchmark and its output test.
class LargeSmsDb {
public:
    // Seconds since 1970 of the first message.
    static constexpr qint64 kFirstMessage = 1546300800;  // 2019-01-01 00:00 UTC

    // Writes folder/"sms.db" (the folder must exist and hold none); false on a database error.
    static bool write(const QString& folder, int messages, int conversations);
};
