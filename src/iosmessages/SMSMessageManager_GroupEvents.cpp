#include "iosmessages/SMSMessageManager.h"

namespace {

const QString kItemType = QStringLiteral("ItemType");
const QString kAssociatedMessage = QStringLiteral("associated_message");

// The event kinds of the message table's "item_type" that become event records; 0 for a
// row that is no event. "message_action_type" is not known at the first check, so kind 5
// passes it and only the text step tells a kept message from other actions.
qint64 eventKind(qint64 itemType, qint64 groupActionType) {
    switch (itemType) {
        case 1:
            return groupActionType == 1 ? 1 : 0;
        case 2:
        case 3:
        case 4:
        case 5:
            return itemType;
        default:
            return 0;
    }
}

// Reaction kinds: added, removed, or neither.
enum class AssociationMode { None, Add, Remove };

AssociationMode associationMode(qint64 type) {
    if (type >= 2000 && type <= 2007) return AssociationMode::Add;
    if (type >= 3000 && type <= 3005) return AssociationMode::Remove;
    return AssociationMode::None;
}

}  // namespace

bool SMSMessageManager::ParseMessageRecord_item_type(const TMessageRecordPtr& record, qint64 itemType,
                                                     qint64 groupActionType) {
    const qint64 kind = eventKind(itemType, groupActionType);
    if (!record || kind == 0) return false;
    record->setMessageType(MessageTypeCode::Event);
    record->setDisplayInIndex(false);
    record->SetAdditionalInfo(kItemType, kind);
    return true;
}

bool SMSMessageManager::ParseMessageRecord_item_type_content(const TMessageRecordPtr& record, qint64 itemType,
                                                             qint64 groupActionType, qint64 messageActionType,
                                                             qint64 shareStatus, qint64 /*shareDirection*/,
                                                             const QString& handleID,
                                                             const QString& otherHandleID,
                                                             const QString& groupTitle) {
    if (!record) return false;
    const auto name = [&](const QString& handle) { return GetContactNameFromHandleID(*record, handle); };
    QString text;
    switch (eventKind(itemType, groupActionType)) {
        case 1:
            text = QStringLiteral("%1 removed %2 from the conversation.")
                       .arg(name(handleID), name(otherHandleID));
            break;
        case 2: {
            QString sender = GetContactNames(*record, 0, 60);
            if (sender.isEmpty()) sender = QStringLiteral("You");
            text = groupTitle.isEmpty()
                       ? QStringLiteral("%1 removed the name from the conversation.").arg(sender)
                       : QStringLiteral("%1  named the conversation  %2").arg(sender, groupTitle);
            break;
        }
        case 3:
            text = QStringLiteral("%1 left the conversation.").arg(name(handleID));
            break;
        case 4:
            text = (shareStatus == 1 ? QStringLiteral("%1 stopped sharing location with %2")
                                     : QStringLiteral("%1 started sharing location with %2"))
                       .arg(name(handleID), name(otherHandleID));
            break;
        case 5:
            if (messageActionType != 0 && messageActionType != 2) return false;
            text = QStringLiteral("%1 kept a message from you").arg(name(handleID));
            break;
        default:
            return false;
    }
    record->setMSG(text);
    return true;
}

QHash<QString, TAssociateMessageRecord> SMSMessageManager::associatedMessages(const TMessageRecord& record) {
    QHash<QString, TAssociateMessageRecord> result;
    const QVariantMap stored = record.GetAdditionalInfo(kAssociatedMessage).toMap();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.value().canConvert<TAssociateMessageRecord>())
            result.insert(it.key(), it.value().value<TAssociateMessageRecord>());
    return result;
}

bool SMSMessageManager::ParseMessageRecord_AssociatedMessage(
    const QString& /*associatedMessageGuid*/, const QStringList& associatedMessageKeys,
    qint64 associatedMessageType, qint64 pOffset, qint64 associatedMessageRangeLocation,
    qint64 /*associatedMessageRangeLength*/, qint64 messageUnixTime, const QString& /*messageMSG*/,
    const QString& handleID, quint64 messageDirection, const QStringList* attachmentIDList,
    const QString* emoji) {
    if (associatedMessageKeys.isEmpty()) return false;
    const AssociationMode mode = associationMode(associatedMessageType);
    if (mode == AssociationMode::None) return false;
    const bool sticker = associatedMessageType == 2007;
    if (sticker && (!attachmentIDList || attachmentIDList->isEmpty())) return false;

    // A target with a subject was stored as its subject copy (clone 1) first, so the reacted
    // part lies one record further on.
    const QString& firstKey = associatedMessageKeys.first();
    const qint64 subjectShift = firstKey.size() >= 4 && firstKey.endsWith(QLatin1String("-1")) ? 1 : 0;
    qint64 index = 0;
    if (pOffset >= 0) {
        index = associatedMessageRangeLocation + subjectShift;
        // A negative range location names no stored record either.
        if (index < 0 || index >= associatedMessageKeys.size()) return false;
    } else if (subjectShift != 1) {
        return false;
    }

    const TMessageRecordPtr target = GetMessageRecordList(0).value(associatedMessageKeys.at(index));
    if (!target) return false;

    // A map: a message has a few reactions, and Qt's hash reserves room for dozens.
    QVariantMap entries = target->GetAdditionalInfo(kAssociatedMessage).toMap();
    const QString sender = messageDirection == DirectionCode::Sent ? QStringLiteral("0") : handleID;
    if (mode == AssociationMode::Remove) {
        entries.remove(sender);
    } else if (!entries.contains(sender)) {
        TAssociateMessageRecord entry;
        entry.setUnixTime(messageUnixTime);
        entry.setMessageType(associatedMessageType);
        entry.setMessageDirection(messageDirection);
        entry.setMessageHandleID(sender);
        if (sticker) {
            if (stickerPreviewLoader_) entry.setContent(stickerPreviewLoader_(attachmentIDList->first()));
        } else if (associatedMessageType == 2006 && emoji) {
            entry.setContent(*emoji);
        }
        entries.insert(sender, QVariant::fromValue(entry));
    }
    // An empty map is still a valid value: the target shows that it was reacted to and cleared.
    target->SetAdditionalInfo(kAssociatedMessage, entries);
    return true;
}
