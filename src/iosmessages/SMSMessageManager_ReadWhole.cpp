// Read mode 0: the whole Messages database in one pass. Lookup tables first (handles,
// chats, the chat of every message, the recently deleted list, attachments and pieces), then
// every message row in date order, so that a reaction's target is stored before it.

#include "iosmessages/SMSMessageManager.h"
#include "iosmessages/SMSQueryRows.h"
#include "model/GatheredProgressSteps.h"
#include "model/ProgressRouter.h"

#include <QFileInfo>

// Keys are the handle ROWID as text and values are cleaned addresses. Returns false only if the
// statement fails to prepare, which readSMSDB_mrmv1 takes as meaning the handle table is absent.
bool SMSMessageManager::readHandles(std::optional<quint64> stepSection, quint64 notifyType) {
    SMSQueryRows rows(database_, QStringLiteral("SELECT ROWID,id FROM handle"));
    if (!rows.prepared()) return false;
    while (rows.next()) {
        // With no section, as readSMSDB_mrmv1 passes, handles are read without progress steps.
        if (stepSection) ProgressRouter::sharedInstance().setProgressInc(*stepSection, 1.0, notifyType);
        auto handle = std::make_shared<THandleRecord>();
        handle->setKey(rows.text(0));
        handle->setvalue(addressClean(rows.text(1)));
        HandleIDToAddressDictionary_.insert(handle->Key(), handle);
    }
    return true;
}

// Fails before reading when the path is empty, missing or does not open; afterwards the closer
// shuts the connection on every return.
bool SMSMessageManager::readSMSDB_mrmv1(quint64 section, quint64 sectionPercent, quint64 notifyType) {
    if (FMessageDBPath().isEmpty() || !QFileInfo::exists(FMessageDBPath()) ||
        !sqliteOpen(FMessageDBPath(), kMessageTables))
        return false;
    ConnectionCloser closer(*this);
    ProgressRouter& progress = ProgressRouter::sharedInstance();
    auto step = [&] { progress.setProgressInc(section, 1.0, notifyType); };

    const qint64 messageCount =
        SMSQueryRows::count(database_, QStringLiteral("SELECT count(*) FROM message"));
    const qint64 chatMessageCount = SMSQueryRows::count(
        database_, QStringLiteral("SELECT count(*) FROM chat_message_join LEFT JOIN chat on "
                                  "chat_message_join.chat_id=chat.ROWID"));
    // The 6 covers the fixed steps below: two after the counts and handles, two in either
    // attachment branch, one after the joins and one before msg_pieces. The rest is one per join
    // row and message.
    progress.setupProgressSection(section, sectionPercent, double(messageCount + chatMessageCount + 6),
                                  notifyType);
    step();

    // Chooses between the handle-based and madrid attachment tables below and is passed on to the
    // message reader.
    const bool handleGeneration = readHandles(std::nullopt, notifyType);
    step();

    {
        SMSQueryRows chats(
            database_,
            QStringLiteral("SELECT *, group_concat(chat_handle_join.handle_id) as handle_ids FROM chat "
                           "LEFT JOIN chat_handle_join ON chat.ROWID=chat_handle_join.chat_id GROUP BY "
                           "chat.ROWID"));
        const int rowID = chats.column("ROWID");
        const int identifier = chats.column("chat_identifier");
        const int handleIDs = chats.column("handle_ids");
        const int groupID = chats.column("group_id");
        const int displayName = chats.column("display_name");
        const int lastAddressedHandle = chats.column("last_addressed_handle");
        // If any required column is absent, no chat is read; the pass goes on regardless.
        const bool complete = rowID >= 0 && identifier >= 0 && handleIDs >= 0 && groupID >= 0;
        while (complete && chats.next()) {
            auto chat = std::make_shared<TChatRecord>();
            chat->setGroupID(chats.text(groupID));
            const QString handles = chats.text(handleIDs);
            // An empty handle list leaves the chat's default handle ids in place.
            if (!handles.isEmpty()) chat->setHandleIDs(handles);
            chat->setDisplayName(chats.text(displayName));
            if (lastAddressedHandle >= 0)
                chat->setLastAddressedHandle(addressClean(chats.text(lastAddressedHandle)));
            chat->setChatIdentifier(addressClean(chats.text(identifier)));
            const QString chatID = chats.text(rowID);
            ChatDictionary_mrmv1_.insert(chatID, chat);
            // Chats sharing an identifier map it to the chat read last.
            ChatIdentifierToChatIDDictionary_mrmv1_.insert(chat->ChatIdentifier(), chatID);
        }
    }

    QHash<QString, QStringList> attachmentIDs;
    if (handleGeneration) {
        incProgressPosValue(section, notifyType);
        ReadDBMessage_message_attachment_join_mrmv1(attachmentIDs);
        incProgressPosValue(section, notifyType);
        // Section 0 reports nothing: this pass counts attachments by its own steps.
        ReadDBMessage_attachment(0, 1);
    } else {
        incProgressPosValue(section, notifyType);
        ReadDBMessage_madrid_attachment();
        incProgressPosValue(section, notifyType);
    }

    TChatMessageDictionary chatMessages;
    // One entry per join row at most, so the count read earlier sizes the table.
    chatMessages.reserve(chatMessageCount);
    {
        SMSQueryRows joins(database_,
                           QStringLiteral("SELECT chat_message_join.*,chat.chat_identifier as "
                                          "chat_chat_identifier FROM chat_message_join LEFT JOIN chat on "
                                          "chat_message_join.chat_id=chat.ROWID"));
        const int chatID = joins.column("chat_id");
        const int messageID = joins.column("message_id");
        const bool complete = chatID >= 0 && messageID >= 0 && joins.column("chat_chat_identifier") >= 0;
        GatheredProgressSteps joinSteps(section, notifyType);
        while (complete && joins.next()) {
            joinSteps.step();
            // A message in several chats keeps the row read last.
            chatMessages.insert(joins.text(messageID), joins.text(chatID));
        }
    }
    step();

    {
        SMSQueryRows recoverable(database_, QStringLiteral("SELECT * FROM chat_recoverable_message_join"));
        const int messageID = recoverable.column("message_id");
        const bool complete = messageID >= 0 && recoverable.column("chat_id") >= 0;
        while (complete && recoverable.next()) {
            // The dictionary is created only when a row exists, so an empty or unreadable table
            // leaves it unset. Only membership of the message id is used; the stored 0 carries
            // nothing.
            if (!RecoverableMessageDictionary_mrmv1_) RecoverableMessageDictionary_mrmv1_.emplace();
            RecoverableMessageDictionary_mrmv1_->insert(recoverable.text(messageID), 0);
        }
    }

    incProgressPosValue(section, notifyType);
    ReadDBMessage_msg_pieces();

    SMSQueryRows messages(database_, QStringLiteral("SELECT * FROM message ORDER BY date ASC"));
    if (!messages.prepared()) return false;
    // Nearly every row becomes a record under its own key and GUID: room for them at once
    // spares growing the tables step by step.
    GetMessageRecordList(DBTypeMainCode::Normal).reserve(messageCount);
    MessageGuidToKeys_.reserve(messageCount);
    // The context points at local tables, which are valid only during readMessageRows.
    MessageRowContext context;
    context.readMode = 0;
    context.handleGeneration = handleGeneration;
    context.attachmentIDs = &attachmentIDs;
    context.chatMessages = &chatMessages;
    readMessageRows(messages, context, section, notifyType);
    // Returns false when the read was cut short; records read until then stay in the lists.
    return !readCutShort();
}
