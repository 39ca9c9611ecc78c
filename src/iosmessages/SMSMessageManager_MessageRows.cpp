// The row step of both read modes: one row of the message table becomes a message record
// (or several, through the attachment, balloon and event parsers) with its sender.

#include "iosmessages/SMSMessageManager.h"
#include "iosmessages/SMSQueryRows.h"
#include "iosmessages/iOSDates.h"
#include "model/GatheredProgressSteps.h"

namespace {

// Seconds from 1970-01-01 to 2001-01-01, where the phone's clock counts from.
using iOSDates::kAppleEpochOffset;
// Dates above this are nanoseconds (newer devices); below it seconds.
// A message GUID, the tail of an association's target text.
constexpr qsizetype kGuidLength = 36;

// The inverse of the linking code's rule: an empty handle or "0" means none.
bool isNoHandle(const QString& handleID) { return handleID.isEmpty() || handleID == QLatin1String("0"); }

// "e:owner@example.com" and "p:+15550100" name the owner with a prefix.
QString afterFirstColon(const QString& text) {
    // Only the first colon counts ("a:b:c" gives "b:c"); a text without one is returned whole.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon >= 0 ? text.mid(colon + 1) : text;
}

}  // namespace

// Each field holds the column's index in the query result, found once per query; -1 marks a column
// that this read mode does not request.
struct SMSMessageManager::MessageRowColumns {
    int ROWID, guid, service, is_madrid, madrid_handle, address, handle_id, recipients, date, text, subject,
        madrid_flags, madrid_attributedBody, flags, is_from_me, cache_has_attachments, cache_roomnames,
        associated_message_guid, associated_message_type, associated_message_range_location,
        associated_message_range_length, attributedBody, is_audio_message, balloon_bundle_id, payload_data,
        item_type, group_action_type, message_action_type, share_direction, share_status, group_title,
        other_handle, destination_caller_id, account, error, associated_message_emoji, eattachment_ids;

    MessageRowColumns(const SMSQueryRows& rows, quint64 readMode) {
        // readMode 0 is the whole mode, which reads the older generation's columns; any other mode
        // reads eattachment_ids in their place.
        const bool whole = readMode == 0;
        // Columns only one mode reads stay absent in the other.
        auto wholeOnly = [&](const char* name) { return whole ? rows.column(name) : -1; };
        ROWID = rows.column("ROWID");
        guid = rows.column("guid");
        service = rows.column("service");
        is_madrid = wholeOnly("is_madrid");
        madrid_handle = wholeOnly("madrid_handle");
        address = wholeOnly("address");
        handle_id = rows.column("handle_id");
        recipients = wholeOnly("recipients");
        date = rows.column("date");
        text = rows.column("text");
        subject = rows.column("subject");
        madrid_flags = wholeOnly("madrid_flags");
        madrid_attributedBody = wholeOnly("madrid_attributedBody");
        flags = wholeOnly("flags");
        is_from_me = rows.column("is_from_me");
        cache_has_attachments = rows.column("cache_has_attachments");
        cache_roomnames = rows.column("cache_roomnames");
        associated_message_guid = rows.column("associated_message_guid");
        associated_message_type = rows.column("associated_message_type");
        associated_message_range_location = rows.column("associated_message_range_location");
        associated_message_range_length = rows.column("associated_message_range_length");
        attributedBody = rows.column("attributedBody");
        is_audio_message = rows.column("is_audio_message");
        balloon_bundle_id = rows.column("balloon_bundle_id");
        payload_data = rows.column("payload_data");
        item_type = rows.column("item_type");
        group_action_type = rows.column("group_action_type");
        message_action_type = rows.column("message_action_type");
        share_direction = rows.column("share_direction");
        share_status = rows.column("share_status");
        group_title = rows.column("group_title");
        other_handle = rows.column("other_handle");
        destination_caller_id = rows.column("destination_caller_id");
        account = rows.column("account");
        error = rows.column("error");
        associated_message_emoji = rows.column("associated_message_emoji");
        // Outside the whole mode the attachment IDs come with the row; the whole mode takes them
        // from context.attachmentIDs instead.
        eattachment_ids = whole ? -1 : rows.column("eattachment_ids");
    }
};

void SMSMessageManager::readMessageRows(SMSQueryRows& rows, const MessageRowContext& context, quint64 section,
                                        quint64 notifyType) {
    const MessageRowColumns columns(rows, context.readMode);
    PassMemos memos(*this);
    // A step per row, handed to the bar in batches: from a worker, a wait for the main thread
    // per row would cost more than the row.
    GatheredProgressSteps progress(section, notifyType);
    // Rows are handled in order, and later rows rely on state left by earlier ones: the last owner
    // seen and the GUIDs already read for associated messages.
    while (rows.next()) {
        progress.step();
        readMessageRow(rows, columns, context);
    }
}

void SMSMessageManager::readMessageRow(const SMSQueryRows& row, const MessageRowColumns& c,
                                       const MessageRowContext& context) {
    const bool whole = context.readMode == 0;
    // Outside the whole mode the newer handle generation is assumed; within it, the context says
    // which generation applies.
    const bool handleGeneration = !whole || context.handleGeneration;

    auto record = std::make_shared<TMessageRecord>();
    // In the conversation mode each record carries the key of its conversation, which
    // AddMessageRecord_mrmv2 looks up.
    if (!whole && context.conversation) record->setMessageIndexRecordKey(context.conversation->Key());
    record->setROWID(row.text(c.ROWID));
    record->setMSG(row.text(c.text));
    record->setGUID(row.text(c.guid));

    // The body gives a message its text only when the text column has none, and a voice
    // message its transcription: most rows have a text, and their bodies are not decoded.
    const qint32 isAudioMessage = row.int32(c.is_audio_message);
    if (isAudioMessage >= 1 || record->MSG().isEmpty()) {
        const QByteArray attributedBody = row.blob(c.attributedBody);
        if (!attributedBody.isEmpty())
            ParseMessageRecord_attributedBody(record, attributedBody, isAudioMessage);
    }

    // The older generation marks iMessages by "is_madrid" whether or not it also has a
    // "service" column: without the mark its iMessages would read as SMS, with the wrong
    // direction bit, the wrong clock and the wrong address column.
    if (handleGeneration) {
        // With no service column, DataBool1 keeps its default value.
        if (c.service >= 0) record->setDataBool1(row.textIs(c.service, QLatin1StringView("iMessage")));
    } else {
        record->setDataBool1(c.is_madrid >= 0 && row.int32(c.is_madrid) == 1);
    }

    const bool hasAttachments =
        handleGeneration && c.cache_has_attachments >= 0 && row.int32(c.cache_has_attachments) == 1;
    QStringList attachmentList;
    if (hasAttachments) {
        // In the whole mode the IDs for this ROWID are joined from the context's map; otherwise
        // they come from the row. For example, "12,15" splits into two attachment IDs.
        const QString ids = whole
                                ? (context.attachmentIDs
                                       ? context.attachmentIDs->value(record->ROWID()).join(QLatin1Char(','))
                                       : QString())
                                : row.text(c.eattachment_ids);
        if (!ids.isEmpty()) attachmentList = ids.split(QLatin1Char(','));
    }
    // Null stands for no attachments in every parser this is passed to.
    const QStringList* attachments = attachmentList.isEmpty() ? nullptr : &attachmentList;

    record->setSubject(row.text(c.subject));
    QString handleID = row.text(c.handle_id);

    if (handleGeneration) {
        // The newer generation takes direction from is_from_me; the older one from madrid_flags
        // for iMessages and flags for SMS.
        if (c.is_from_me >= 0)
            record->setDirection(CheckMessageDirection(true, record->DataBool1(), row.int32(c.is_from_me)));
    } else {
        const int flagsColumn = record->DataBool1() ? c.madrid_flags : c.flags;
        if (flagsColumn >= 0)
            record->setDirection(CheckMessageDirection(false, record->DataBool1(), row.int32(flagsColumn)));
    }

    if (whole || record->Direction() == DirectionCode::Sent) {
        // Rows of one phone name the same owner: the owner text met last keeps its index
        // (AddMyID gives a text the same index every time), and its cell is not read again.
        if (!lastOwner_.text.isEmpty() && row.sameText(c.destination_caller_id, lastOwner_.text)) {
            record->setMyIDIndex(lastOwner_.index);
        } else {
            QString owner = row.text(c.destination_caller_id);
            if (owner.isEmpty()) owner = row.text(c.account);
            if (!owner.isEmpty()) {
                if (owner != lastOwner_.text)
                    lastOwner_ = {owner, AddMyID(addressClean(afterFirstColon(owner)))};
                record->setMyIDIndex(lastOwner_.index);
            }
        }
    }

    qint64 date = row.int64(c.date);
    // The stored value is turned into seconds by iOSDates::storedSeconds before the epoch shift.
    date = iOSDates::storedSeconds(date);
    // Only the older generation's SMS rows count from 1970.
    const bool appleClock = handleGeneration || record->DataBool1();
    // On the phone's clock a stored 0 becomes kAppleEpochOffset Unix seconds; on the 1970 clock it
    // stays 0.
    record->setUnixTime(double(date) + (appleClock ? kAppleEpochOffset : 0.0));

    // An associated row, such as one aimed at another message, is handed to the associated-message
    // parser and makes no record of its own. All four columns must exist.
    if (c.associated_message_guid >= 0 && c.associated_message_type >= 0 &&
        c.associated_message_range_location >= 0 && c.associated_message_range_length >= 0) {
        const QString associated = row.text(c.associated_message_guid);
        // A text shorter than a GUID falls through to the normal message path.
        if (associated.size() >= kGuidLength) {
            // "p:1/<GUID>" names part 1 of the target; "bp:<GUID>" the whole message.
            const QString target = associated.right(kGuidLength);
            qint64 partOffset = 0;
            const qsizetype colon = associated.indexOf(QLatin1Char(':'));
            const qsizetype slash = associated.indexOf(QLatin1Char('/'));
            // "p:1/<GUID>" has its colon at 1 and slash at 3, so mid(2, 1) gives part 1.
            // "bp:<GUID>" has no slash, so the offset stays 0.
            if (colon >= 0 && slash > colon + 1)
                partOffset = associated.mid(colon + 1, slash - colon - 1).toLongLong();
            const QStringList targetKeys = MessageGuidToKeys_.value(target);
            // A target whose GUID was not read earlier leaves nothing to attach to; the row is
            // still dropped by the return below.
            if (!targetKeys.isEmpty()) {
                const QString emoji = row.text(c.associated_message_emoji);
                ParseMessageRecord_AssociatedMessage(
                    target, targetKeys, row.int32(c.associated_message_type), partOffset,
                    row.int32(c.associated_message_range_location),
                    row.int32(c.associated_message_range_length), qint64(record->UnixTime()),
                    row.text(c.text), handleID, record->Direction(), attachments,
                    c.associated_message_emoji >= 0 ? &emoji : nullptr);
            }
            return;
        }
    }

    const TMessageAccountRecordPtr sender = whole ? messageRowSender_mrmv1(row, c, context, *record, handleID)
                                                  : messageRowSender_mrmv2(row, c, *record, handleID);

    const qint32 error = row.int32(c.error);
    // Only error values 3 and 4 are kept in DataInteger1; any other value leaves it unset.
    if (error == 3 || error == 4) record->setDataInteger1(error);

    bool madridOK = false;
    if (whole) {
        // Only the whole mode has a madrid_attributedBody column to decode.
        const QByteArray madridBody = row.blob(c.madrid_attributedBody);
        if (!madridBody.isEmpty()) madridOK = ParseMessageRecord_madrid_attributedBody(record, madridBody);
    }

    bool balloonOK = false;
    if (c.balloon_bundle_id >= 0) {
        const QByteArray payload = row.blob(c.payload_data);
        // Success means the balloon parser stored the content itself.
        if (!payload.isEmpty())
            balloonOK = ParseMessageRecord_balloon(record, row.text(c.balloon_bundle_id), payload,
                                                   attachments, sender);
    }

    const qint64 groupActionType = row.int32(c.group_action_type);
    const qint64 itemType = row.int32(c.item_type);

    bool itemOK = false;
    if (record->MSG().isEmpty()) {
        // Only a message without text tries its item type, and only then the subject copy.
        if (c.item_type >= 0) itemOK = ParseMessageRecord_item_type(record, itemType, groupActionType);
        if (!itemOK && !record->Subject().isEmpty()) {
            // A message with only a subject shows the subject as its text, under its own key.
            const TMessageRecordPtr subjectCopy = record->copy();
            subjectCopy->SetAdditionalInfo(QStringLiteral("Clone"), QStringLiteral("1"));
            subjectCopy->setMessageType(MessageTypeCode::Text);
            if (whole)
                AddMessageRecord_mrmv1(subjectCopy, sender);
            else
                AddMessageRecord_mrmv2(subjectCopy, sender);
        }
        // Pieces are looked up by ROWID, in the whole mode only.
        if (whole && !messagePieces_.isEmpty())
            ParseMessageRecord_MSG_Pieces(record, messagePieces_.value(record->ROWID()), sender);
    }

    if (whole && RecoverableMessageDictionary_mrmv1_ &&
        RecoverableMessageDictionary_mrmv1_->contains(record->ROWID()))
        record->setDBTypeDetail(DBTypeDetailCode::ListedRecoverable);

    // Attachments are parsed here only when no balloon took the row.
    if (!balloonOK && hasAttachments) ParseMessageRecord_cache_has_attachment(record, attachmentList, sender);

    const bool keep = madridOK || balloonOK || itemOK || !record->MSG().isEmpty();
    // Item content is filled only for rows whose item type was recognised.
    if (itemOK && keep)
        ParseMessageRecord_item_type_content(
            record, itemType, groupActionType, row.int32(c.message_action_type), row.int32(c.share_status),
            row.int32(c.share_direction), handleID, row.text(c.other_handle), row.text(c.group_title));
    // A balloon row's content was stored by its parser; its own record is not.
    if (!keep || balloonOK) return;
    record->setMessageType(MessageTypeCode::Text);
    if (whole)
        AddMessageRecord_mrmv1(record, sender);
    else
        AddMessageRecord_mrmv2(record, sender);
}

// Builds the sender from the first room that names a known chat, a handle address (newer
// generation) or address column (older), the recipients list, and, for owner rows, the chat the
// context maps the ROWID to. handleID is passed by reference, so the caller sees any handle taken
// from a single-handle chat. The returned sender may have an empty address.
TMessageAccountRecordPtr SMSMessageManager::messageRowSender_mrmv1(const SMSQueryRows& row,
                                                                   const MessageRowColumns& c,
                                                                   const MessageRowContext& context,
                                                                   TMessageRecord& record,
                                                                   QString& handleID) {
    const QString rooms = row.text(c.cache_roomnames);
    if (!rooms.isEmpty()) {
        // Only a room that names a chat of this database makes a group message.
        const QString room = rooms.section(QLatin1Char(','), 0, 0);
        const QString chatID = ChatIdentifierToChatIDDictionary_mrmv1_.value(room);
        const TChatRecordPtr chat = chatID.isEmpty() ? nullptr : ChatDictionary_mrmv1_.value(chatID);
        if (chat) {
            record.setDataString1(room);
            // A sent group message without an owner index takes the chat's last addressed handle.
            if (record.Direction() == DirectionCode::Sent && record.MyIDIndex() == -1)
                record.setMyIDIndex(AddMyID(addressClean(chat->LastAddressedHandle())));
        }
    }

    QString senderAddress;
    if (context.handleGeneration) {
        if (!isNoHandle(handleID))
            if (const THandleRecordPtr handle = HandleIDToAddressDictionary_.value(handleID))
                senderAddress = addressClean(handle->value());
    } else {
        // The older generation keeps iMessage addresses in madrid_handle and SMS ones in address.
        senderAddress = addressClean(row.text(record.DataBool1() ? c.madrid_handle : c.address));
    }

    if (rooms.isEmpty()) {
        if (senderAddress.isEmpty()) {
            // The older generation lists the recipients as a property list in the row.
            const QString recipients = row.cText(c.recipients);
            const qsizetype open = recipients.indexOf(QLatin1String("<string>"));
            const qsizetype close = recipients.indexOf(QLatin1String("</string>"));
            if (open >= 0 && close >= 0 && open < close) {
                // sizeof("<string>") - 1 is 8, so for "<string>+15550100</string>" the address
                // runs from open + 8 to close.
                const qsizetype start = open + qsizetype(sizeof("<string>") - 1);
                senderAddress = recipients.mid(start, close - start);
            }
        }
        // A row without a sender of its own was sent by the owner into its chat.
        if (!record.ROWID().isEmpty() && senderAddress.isEmpty() && isNoHandle(handleID) &&
            context.chatMessages) {
            const auto entry = context.chatMessages->constFind(record.ROWID());
            const TChatRecordPtr chat = entry == context.chatMessages->constEnd()
                                            ? nullptr
                                            : ChatDictionary_mrmv1_.value(entry.value());
            if (chat) {
                senderAddress = chat->ChatIdentifier();
                record.setDirection(DirectionCode::Sent);
                record.setMyIDIndex(AddMyID(addressClean(chat->LastAddressedHandle())));
                const QStringList chatHandles = chat->HandleIDs().split(QLatin1Char(','), Qt::SkipEmptyParts);
                // With exactly one handle in the chat's list, that handle becomes the message's
                // handle.
                if (chatHandles.size() == 1) handleID = chatHandles.first();
            }
        }
    }

    auto sender = std::make_shared<TMessageAccountRecord>();
    sender->addAddress(senderAddress);
    sender->setHandleID(handleID);
    return sender;
}

// Takes the address from handle_id's handle record, or else from other_handle's. The stored handle
// ID is handle_id's text in both cases. When neither record is found, the sender has no address or
// handle.
TMessageAccountRecordPtr SMSMessageManager::messageRowSender_mrmv2(const SMSQueryRows& row,
                                                                   const MessageRowColumns& c,
                                                                   TMessageRecord& record,
                                                                   const QString& handleID) {
    const QString rooms = row.text(c.cache_roomnames);
    // Any room name makes the row a group message; the whole-mode sender code also requires the
    // room to name a known chat.
    if (!rooms.isEmpty()) record.setDataString1(rooms.section(QLatin1Char(','), 0, 0));

    auto sender = std::make_shared<TMessageAccountRecord>();
    const QString otherHandle = row.text(c.other_handle);
    const THandleRecordPtr handle =
        isNoHandle(handleID) ? nullptr : HandleIDToAddressDictionary_.value(handleID);
    const THandleRecordPtr other =
        handle || isNoHandle(otherHandle) ? nullptr : HandleIDToAddressDictionary_.value(otherHandle);
    if (handle) {
        sender->addAddress(addressClean(handle->value()));
        sender->setHandleID(handleID);
    } else if (other) {
        sender->addAddress(addressClean(other->value()));
        sender->setHandleID(handleID);
    }
    return sender;
}
