/*
 * Places each message record into a conversation and ties its sender to a participant key in that
 * conversation. The mrmv1 path builds conversations as messages arrive, keyed by chat room or by
 * the contact found for the sender's address. The mrmv2 path takes a conversation already read,
 * named by the record's MessageIndexRecordKey. In both paths, matchParticipant looks for an
 * existing participant by handle or first address, and an unmatched sender that has a handle is
 * added through AddMessageAccountRecordToMessageIndexRecord and marked with setAppAdd. Both read
 * the shared handle and chat dictionaries and the per-DBTypeMain conversation lists, and both
 * finish with AddTheObject.
 */
#include "iosmessages/SMSMessageManager.h"

#include "model/commonController.h"

namespace {

// "0" counts as no handle, the same as an empty text.
bool namesHandle(const QString& handleID) { return !handleID.isEmpty() && handleID != QLatin1String("0"); }

bool hasAddress(const TMessageAccountRecord& account) { return !account.Addresses().isEmpty(); }

// The first address, or a null text when there is none (addAddress then adds nothing).
QString firstAddress(const TMessageAccountRecord& account) {
    return hasAddress(account) ? account.Addresses().first() : QString();
}

// Qt tells a null text from an empty one; this hands callers an empty, non-null text in place of a
// null.
QString nonNull(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

// Each new conversation is tagged as iOS Messages and takes the message's DBTypeMain; callers set
// its key and index type.
TMessageIndexRecordPtr newConversation(const TMessageRecord& record) {
    auto conversation = std::make_shared<TMessageIndexRecord>();
    conversation->setMessageSource(MessageSourceCode::iOSMessages);
    conversation->setDBTypeMain(record.DBTypeMain());
    return conversation;
}

}  // namespace

// Returns an empty key when there is no conversation, or when the sender names no handle; in that
// case not even a matching address is tried. A participant matches by an equal non-empty handle ID
// or by an equal first address.
QString SMSMessageManager::matchParticipant(const TMessageIndexRecord* conversation,
                                            const TMessageAccountRecord& messageAccountRecord) {
    QString key;
    if (!conversation || !namesHandle(messageAccountRecord.HandleID())) return key;
    // Every participant is examined: when several match, the last one gives the key.
    for (const TMessageAccountRecordPtr& participant : conversation->MessageAccountRecordDictionary().values()) {
        const bool sameHandle =
            !participant->HandleID().isEmpty() && participant->HandleID() == messageAccountRecord.HandleID();
        const bool sameAddress = hasAddress(*participant) && hasAddress(messageAccountRecord) &&
                                 participant->Addresses().first() == messageAccountRecord.Addresses().first();
        if (sameHandle || sameAddress) key = participant->Key();
    }
    return key;
}

bool SMSMessageManager::AddMessageRecord_mrmv1(const TMessageRecordPtr& record,
                                               const TMessageAccountRecordPtr& messageAccountRecord) {
    // A null record or sender is refused, so the dereferences below are only reached with both
    // present.
    if (!record || !messageAccountRecord) return false;
    TMessageIndexRecordDictionary& conversations = GetMessageIndexList(record->DBTypeMain());
    const QString room = record->DataString1();
    const bool isiMessage = record->DataBool1();
    // The record gets its own key before it is linked.
    record->setKey(GetMessageRecordKey(*record, false));
    TMessageAccountRecord& sender = *messageAccountRecord;
    const QString handleID = sender.HandleID();

    if (!room.isEmpty()) {
        // A received group message with neither an address nor a handle is dropped.
        if (record->Direction() == DirectionCode::Received && !hasAddress(sender) && handleID.isEmpty()) return false;

        const QString chatID = ChatIdentifierToChatIDDictionary_mrmv1_.value(room);
        // The chat is null when either the room or the chat ID lookup misses.
        const TChatRecordPtr chat = chatID.isEmpty() ? nullptr : ChatDictionary_mrmv1_.value(chatID);
        const bool chatHasHandles = chat && !chat->HandleIDs().isEmpty();
        // The key comes from the room, so every message of one room shares a conversation.
        const QString key = GenerateMessageIndexRecordKey(room);

        TMessageIndexRecordPtr conversation = conversations.value(key);
        // The first message of a room builds its conversation with index type 2. When the chat
        // lists handles, those become the participants and the chat's display name is used;
        // otherwise the sender alone becomes the participant and the room is the display name.
        if (!conversation) {
            conversation = newConversation(*record);
            conversation->setIndexType(2);
            conversation->setKey(key);
            if (chatHasHandles) {
                QStringList added;
                // For HandleIDs "3,5", where both handles resolve to the same address, only handle
                // 3 becomes a participant. Handles with no handle record are skipped.
                for (const QString& h : chat->HandleIDs().split(QLatin1Char(','))) {
                    const THandleRecordPtr handle = HandleIDToAddressDictionary_.value(h);
                    if (!handle) continue;
                    const QString address = nonNull(handle->value());
                    if (added.contains(address)) continue;
                    added.append(address);
                    auto participant = std::make_shared<TMessageAccountRecord>();
                    participant->addAddress(address);
                    participant->setHandleID(h);
                    AddMessageAccountRecordToMessageIndexRecord(conversation, record, isiMessage, address, participant);
                }
                conversation->setDisplayName(chat->DisplayName());
            } else {
                auto participant = std::make_shared<TMessageAccountRecord>();
                participant->addAddress(firstAddress(sender));
                participant->setHandleID(handleID);
                AddMessageAccountRecordToMessageIndexRecord(conversation, record, isiMessage, firstAddress(sender),
                                                            participant);
                conversation->setDisplayName(room);
            }
            conversations.insert(key, conversation);
        }

        QString participantKey = matchParticipant(conversation.get(), sender);
        if (participantKey.isEmpty() && namesHandle(handleID)) {
            // A sender the chat did not list: it joins the conversation and the chat's list.
            sender.setAppAdd(true);
            // The chat's list grows only when it already had handles. A sender with no handle
            // stays unmatched, and the record gets an empty participant key.
            if (chatHasHandles) chat->setHandleIDs(chat->HandleIDs() + QLatin1Char(',') + handleID);
            const THandleRecordPtr handle = HandleIDToAddressDictionary_.value(handleID);
            participantKey = AddMessageAccountRecordToMessageIndexRecord(
                conversation, record, isiMessage, handle ? nonNull(handle->value()) : QStringLiteral(""),
                messageAccountRecord);
        }
        record->setMessageAccountRecordKey(participantKey);
        conversation->setKey(key);
        return AddTheObject(conversation, record);
    }

    // Unlike the group path, this check drops one-to-one messages in either direction.
    if (!hasAddress(sender) && handleID.isEmpty()) return false;

    QString multiValueKey;
    const TMessagePersonRecordPtr person =
        GetABPersonObjectFromAddress(firstAddress(sender), handleID, isiMessage, multiValueKey);
    QString key = GenerateMessageIndexRecordKey(person, multiValueKey);
    // An empty address under no handle matches nobody and would give the empty key, whose
    // new conversation would replace the last one made so: such messages share one instead.
    if (key.isEmpty()) key = noContactKey(handleID, QStringLiteral(""));
    TMessageIndexRecordPtr conversation = conversations.value(key);
    // The sender's person record is replaced unless it already is the same person, including by a
    // null when no person was found.
    if (!sender.ABPersonRecord() || !person || !sender.ABPersonRecord()->isSame(*person))
        sender.setABPersonRecord(person);

    QString participantKey;
    if (conversation) {
        participantKey = linkOneToOneSender(conversation, record, messageAccountRecord, isiMessage);
    } else {
        conversation = newConversation(*record);
        // The first participant of a new conversation gets key "0", the size of its still-empty
        // participant dictionary.
        auto participant = std::make_shared<TMessageAccountRecord>();
        participant->addAddress(firstAddress(sender));
        participant->setHandleID(handleID);
        participant->setABPersonRecord(person);
        participant->setKey(QString::number(conversation->MessageAccountRecordDictionary().size()));
        conversation->AddAccountRecord(participant);
        participantKey = participant->Key();
        conversation->setKey(key);
        conversations.insert(key, conversation);
    }
    record->setMessageAccountRecordKey(participantKey);
    return AddTheObject(conversation, record);
}

// Returns a matched participant's key; failing that, for a sender with a handle, the key
// AddMessageAccountRecordToMessageIndexRecord returns when the handle has a record. A handle
// without a record leaves the key empty even though the sender was already marked with setAppAdd.
QString SMSMessageManager::linkOneToOneSender(const TMessageIndexRecordPtr& conversation,
                                              const TMessageRecordPtr& record,
                                              const TMessageAccountRecordPtr& messageAccountRecord, bool isiMessage) {
    QString participantKey = matchParticipant(conversation.get(), *messageAccountRecord);
    const QString handleID = messageAccountRecord->HandleID();
    if (participantKey.isEmpty() && namesHandle(handleID)) {
        // Another handle of the same person (an SMS and an iMessage handle of one number).
        messageAccountRecord->setAppAdd(true);
        if (const THandleRecordPtr handle = HandleIDToAddressDictionary_.value(handleID))
            participantKey = AddMessageAccountRecordToMessageIndexRecord(conversation, record, isiMessage,
                                                                         nonNull(handle->value()), messageAccountRecord);
    }
    return participantKey;
}

bool SMSMessageManager::AddMessageRecord_mrmv2(const TMessageRecordPtr& record,
                                               const TMessageAccountRecordPtr& messageAccountRecord) {
    if (!record || !messageAccountRecord) return false;
    TMessageIndexRecordDictionary& conversations = GetMessageIndexList(record->DBTypeMain());
    // The room name in DataString1 comes from messageRowSender_mrmv2.
    const bool isGroup = !record->DataString1().isEmpty();
    const bool isiMessage = record->DataBool1();
    record->setKey(GetMessageRecordKey(*record, false));
    TMessageAccountRecord& sender = *messageAccountRecord;
    const QString handleID = sender.HandleID();

    // Only received messages are checked here; a sent one without address or handle goes on.
    if (record->Direction() == DirectionCode::Received && !hasAddress(sender) && handleID.isEmpty()) return false;

    // The conversation list was read first; the record names its conversation.
    const TMessageIndexRecordPtr conversation = conversations.value(record->MessageIndexRecordKey());
    QString participantKey;
    if (!isGroup) {
        // The contact lookup only refreshes the sender's person record: the conversation is
        // already chosen, so its key output is not needed.
        QString unused;
        const TMessagePersonRecordPtr person =
            GetABPersonObjectFromAddress(firstAddress(sender), handleID, isiMessage, unused);
        if (!sender.ABPersonRecord() || !person || !sender.ABPersonRecord()->isSame(*person))
            sender.setABPersonRecord(person);
        if (conversation) participantKey = linkOneToOneSender(conversation, record, messageAccountRecord, isiMessage);
    } else if (conversation) {
        // The group step repeats mrmv1's, except that no chat handle list is extended.
        participantKey = matchParticipant(conversation.get(), sender);
        if (participantKey.isEmpty() && namesHandle(handleID)) {
            sender.setAppAdd(true);
            const THandleRecordPtr handle = HandleIDToAddressDictionary_.value(handleID);
            participantKey = AddMessageAccountRecordToMessageIndexRecord(
                conversation, record, isiMessage, handle ? nonNull(handle->value()) : QStringLiteral(""),
                messageAccountRecord);
        }
    }
    record->setMessageAccountRecordKey(participantKey);
    return AddTheObject(conversation, record);
}
