// Read mode 1, for large databases: the conversation list from one summary row per chat
// first, and the messages of a conversation only when somebody opens, saves or prints it.

#include "iosmessages/SMSMessageManager.h"
#include "iosmessages/iOSDates.h"
#include "iosmessages/SMSQueryRows.h"
#include "model/ProgressRouter.h"

#include <QFileInfo>

namespace {

// The newest message's date of a chat in whole seconds since 1970. Dates count from 2001,
// in nanoseconds on the phones this mode is for; a date in seconds is taken as it is, so the
// conversation shows the same time as its newest message will.
quint64 conversationTime(qint64 date) {
    // storedSeconds turns the stored date into seconds since 2001, and kAppleEpochOffset moves it
    // to 1970. The sum is a double, so a nanosecond date loses no range before the cast.
    const double seconds = double(iOSDates::storedSeconds(date) + iOSDates::kAppleEpochOffset);
    // A zero or negative sum gives 0 rather than wrapping round in the cast to the unsigned type.
    // A missing or very early date therefore shows as the 1970 start.
    return seconds > 0 ? quint64(seconds) : 0;
}

// An owner account name such as "E:owner@example.com"; too short to be one is no name.
QString ownerAccount(const QString& text) {
    // Two characters or fewer, such as "E:" alone, yields an empty string, so the caller falls
    // through to its next source.
    if (text.size() <= 2) return {};
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Only the text after the first colon is cleaned: "E:a@b" becomes "a@b" before addressClean.
    // Text with no colon is cleaned whole.
    return MessageManager::addressClean(colon >= 0 ? text.mid(colon + 1) : text);
}

// One row per chat that has messages. It carries the newest message_date, the count of distinct
// messages as bcount, and the comma-joined handle ids as dhandleids. With SQLite's max()
// aggregate, the bare a.* and c.* columns come from the row holding that maximum, so "text" is the
// newest message's text. Rows come newest chat first.
const QString kIndexQuery = QStringLiteral(
    "SELECT b.chat_id as bchat_id,max(b.message_date) as bmessage_date,a.*,c.*,count(distinct b.ROWID) as "
    "bcount, "
    "group_concat(distinct d.handle_id) as dhandleids from chat_message_join b left join chat a on "
    "a.ROWID=b.chat_id left join message c ON b.message_id = c.ROWID left join chat_handle_join d ON "
    "a.ROWID=d.chat_id where b.message_id is not null group by b.chat_id order by b.message_date desc");

// The conversation's chats are bound one parameter each; "in ()" is valid SQLite and
// matches nothing.
QString chatListQuery(const QString& head, qsizetype chats) {
    // One "?" per chat id: three chats give "in (?,?,?)". The head decides whether the statement
    // counts the rows or returns every message column.
    QStringList marks;
    for (qsizetype i = 0; i < chats; ++i) marks << QStringLiteral("?");
    // Attachment ids are gathered only for messages whose cache_has_attachments is above zero;
    // other rows get NULL in eattachment_ids. Ordering by c.date hands messages on oldest first.
    return head +
           QStringLiteral(
               " case when c.cache_has_attachments > 0 then (select group_concat(e.attachment_id) from "
               "message_attachment_join e where e.message_id=c.ROWID) end as eattachment_ids from message c "
               "left join chat_message_join b on b.message_id=c.ROWID where b.chat_id in (") +
           marks.join(QLatin1Char(',')) + QStringLiteral(") order by c.date");
}

// SQLite parameters start at 1, so chat i binds to i + 1. A numeric id such as " 12" binds as the
// integer 12, so it matches the integer chat_id. Any other text binds untrimmed, as it stands.
void bindChats(SMSQueryRows& rows, const QStringList& chats) {
    for (qsizetype i = 0; i < chats.size(); ++i) {
        bool number = false;
        const qint64 chat = chats.at(i).trimmed().toLongLong(&number);
        if (number)
            rows.bindInt64(int(i) + 1, chat);
        else
            rows.bindText(int(i) + 1, chats.at(i));
    }
}

}  // namespace

// Returns false without touching the lists when the path is empty, missing or fails to open. Once
// the file is open, the closer shuts the connection on every return.
bool SMSMessageManager::readSMSDB_mrmv2_Index(quint64 section, quint64 sectionPercent, quint64 notifyType) {
    if (FMessageDBPath().isEmpty() || !QFileInfo::exists(FMessageDBPath()) ||
        !sqliteOpen(FMessageDBPath(), kMessageTables))
        return false;
    ConnectionCloser closer(*this);
    ProgressRouter& progress = ProgressRouter::sharedInstance();

    // The handle count is scoped so that its statement ends before the next query. Attachments are
    // counted only when that statement prepared, and otherwise count as 0.
    bool handlesCounted = false;
    qint64 handles = 0;
    {
        SMSQueryRows handleCount(database_, QStringLiteral("SELECT count(*) FROM handle"));
        handlesCounted = handleCount.prepared();
        if (handleCount.next()) handles = handleCount.int64(0);
    }
    const qint64 attachments =
        handlesCounted ? SMSQueryRows::count(database_, QStringLiteral("SELECT count(*) FROM attachment"))
                       : 0;
    // Uses the same grouping as the index query, so each index row read below is one counted step.
    const qint64 chats = SMSQueryRows::count(
        database_,
        QStringLiteral("select count(*) from chat where ROWID in (select b.chat_id from chat_message_join "
                       "b left join chat a on a.ROWID=b.chat_id where b.message_id is not null group by "
                       "b.chat_id)"));
    // The total is one step per handle read, attachment and index row, plus 1 for the step taken
    // next.
    progress.setupProgressSection(section, sectionPercent, double(handles + attachments + chats + 1),
                                  notifyType);
    incProgressPosValue(section, notifyType);

    // Filled per chat id and looked up below with the same decimal chat id string.
    QHash<QString, qint64> attachmentCounts;
    ReadDBMessage_message_attachment_join_mrmv2(attachmentCounts);
    // Must run before the index loop, which resolves each chat's handle ids through
    // HandleIDToAddressDictionary_.
    readHandles(section, notifyType);

    // A reference to the manager's own list, so every insert below changes the stored
    // conversations.
    TMessageIndexRecordDictionary& conversations = GetMessageIndexList(DBTypeMainCode::Normal);
    {
        SMSQueryRows rows(database_, kIndexQuery);
        const int chatColumn = rows.column("bchat_id");
        const int displayName = rows.column("display_name");
        const int messageDate = rows.column("bmessage_date");
        const int roomName = rows.column("room_name");
        const int text = rows.column("text");
        const int identifier = rows.column("chat_identifier");
        const int handleColumn = rows.column("dhandleids");
        const int blackholed = rows.column("is_blackholed");
        const int accountLogin = rows.column("account_login");
        const int account = rows.column("account");
        const int lastAddressedHandle = rows.column("last_addressed_handle");
        // A missing chat id, identifier or handle column skips the loop entirely: the read still
        // succeeds, with no conversations added.
        const bool complete = chatColumn >= 0 && identifier >= 0 && handleColumn >= 0;

        while (complete && rows.next()) {
            // The step is taken before any skip, so blackholed or keyless rows still count toward
            // the total.
            incProgressPosValue(section, notifyType);
            if (blackholed >= 0 && rows.int32(blackholed) >= 1) continue;
            const QString chat = QString::number(rows.int32(chatColumn));
            const QString room = rows.text(roomName);
            // An empty dhandleids gives one empty id, which matches no handle and adds no
            // participant.
            const QStringList chatHandles = rows.text(handleColumn).split(QLatin1Char(','));

            // A chat seen before reuses its key. Otherwise a room name gives a group key, or else
            // the first handle found in the dictionary gives a contact key. A chat with neither
            // stays keyless and is dropped.
            QString key = ChatIDToMessageIndexRecordKeyDictionary_.value(chat);
            if (key.isEmpty()) {
                if (!room.isEmpty()) {
                    key = GenerateMessageIndexRecordKey(room);
                } else {
                    for (const QString& handleID : chatHandles) {
                        const THandleRecordPtr handle = HandleIDToAddressDictionary_.value(handleID);
                        if (!handle) continue;
                        QString multiValueKey;
                        const TMessagePersonRecordPtr person =
                            GetABPersonObjectFromAddress(handle->value(), handleID, true, multiValueKey);
                        key = GenerateMessageIndexRecordKey(person, multiValueKey);
                        break;
                    }
                }
                // Only non-empty keys are cached, so a keyless chat is resolved again whenever it
                // recurs.
                if (!key.isEmpty()) ChatIDToMessageIndexRecordKeyDictionary_.insert(chat, key);
            }
            if (key.isEmpty()) continue;

            const quint64 newest = conversationTime(rows.int64(messageDate));
            TMessageIndexRecordPtr conversation = conversations.value(key);
            if (!conversation) {
                conversation = std::make_shared<TMessageIndexRecord>();
                conversation->setKey(key);
                conversation->setMessageSource(MessageSourceCode::iOSMessages);
                // 1 marks a conversation with no room name, 2 a named room. DataString3 starts the
                // comma-separated chat list that readSMSDB_mrmv2_Message splits later.
                conversation->setIndexType(room.isEmpty() ? 1 : 2);
                conversation->setDataString3(chat);
                conversation->setUnixTime(newest);
                if (attachmentCounts.contains(chat))
                    conversation->setMMSCountInTable(attachmentCounts.value(chat));
            } else {
                // Another chat of the same contact or group, met later in the newest-first order.
                conversation->setDataString3(conversation->DataString3().isEmpty()
                                                 ? chat
                                                 : conversation->DataString3() + QLatin1Char(',') + chat);
                // Rows arrive newest first, so the first chat's time normally stands; max keeps it
                // if a later row is newer.
                conversation->setUnixTime(std::max(conversation->UnixTime(), newest));
                // value() gives 0 for a chat without attachments, leaving the sum unchanged.
                conversation->setMMSCountInTable(conversation->MMSCountInTable() +
                                                 attachmentCounts.value(chat));
            }

            // Each resolvable handle becomes a participant. Its key is the record count before it
            // is added: 0, 1, 2 and so on. A second chat of the same conversation continues from
            // there.
            for (const QString& handleID : chatHandles) {
                const THandleRecordPtr handle = HandleIDToAddressDictionary_.value(handleID);
                if (!handle) continue;
                auto participant = std::make_shared<TMessageAccountRecord>();
                participant->addAddress(handle->value());
                participant->setHandleID(handleID);
                QString multiValueKey;
                participant->setABPersonRecord(
                    GetABPersonObjectFromAddress(handle->value(), handleID, true, multiValueKey));
                participant->setKey(QString::number(conversation->MessageAccountRecordDictionary().size()));
                conversation->AddAccountRecord(participant);
            }

            // The owner comes from the last addressed handle first, then account_login, then
            // account. The first non-empty result is kept.
            QString owner = addressClean(rows.text(lastAddressedHandle));
            if (owner.isEmpty()) owner = ownerAccount(rows.text(accountLogin));
            if (owner.isEmpty()) owner = ownerAccount(rows.text(account));
            if (!owner.isEmpty()) conversation->setDataString2(owner);

            // For a conversation met again, these overwrite with the current, older chat row's
            // values.
            if (displayName >= 0) conversation->setDisplayName(rows.text(displayName));
            conversation->setMSG(rows.text(text));
            // 1 means the messages are not read yet; readSMSDB_mrmv2_Message checks it and sets it
            // to 0 once it has read them.
            conversation->setReadMessageStatus(1);
            conversations.insert(key, conversation);
        }
    }

    // Read after the index, still within the same progress section.
    ReadDBMessage_attachment(section, notifyType);
    // A cut-short read reports failure even though the conversations found so far stay in the
    // list.
    return !readCutShort();
}

bool SMSMessageManager::readSMSDB_mrmv2_Message(const TMessageIndexRecordPtr& conversation, quint64 section,
                                                quint64 sectionPercent, quint64 notifyType) {
    // A null conversation fails. One whose status is already 0 returns true without opening the
    // file.
    if (!conversation) return false;
    // Read once: its records are in the lists already, and a second read would link them again.
    if (conversation->ReadMessageStatus() == 0) return true;
    if (FMessageDBPath().isEmpty() || !QFileInfo::exists(FMessageDBPath()) ||
        !sqliteOpen(FMessageDBPath(), kMessageTables))
        return false;
    ConnectionCloser closer(*this);

    // "12,15" gives two chat ids; empty parts are dropped. With none, the "in ()" statements match
    // no rows and the count is 0.
    const QStringList chats = conversation->DataString3().split(QLatin1Char(','), Qt::SkipEmptyParts);
    qint64 count = 0;
    {
        SMSQueryRows counting(database_,
                              chatListQuery(QStringLiteral("SELECT count(c.ROWID),"), chats.size()));
        bindChats(counting, chats);
        if (counting.next()) count = counting.int64(0);
    }
    // The total is one step per message plus 6 fixed steps.
    ProgressRouter::sharedInstance().setupProgressSection(section, sectionPercent, double(count + 6),
                                                          notifyType);

    SMSQueryRows messages(database_, chatListQuery(QStringLiteral("SELECT c.*,"), chats.size()));
    // Fails only if the message statement does not prepare. The count statement's result above is
    // not checked.
    if (!messages.prepared()) return false;
    bindChats(messages, chats);
    MessageRowContext context;
    context.readMode = 1;
    context.conversation = conversation;
    // Mode 1 files every row under this conversation instead of looking up each message's chat.
    readMessageRows(messages, context, section, notifyType);
    if (readCutShort()) return false;
    // The status is cleared only after a full read. A cut-short read returns false and leaves it
    // at 1.
    conversation->setReadMessageStatus(0);
    return true;
}
