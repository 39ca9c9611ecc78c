// Rich-communication chat messages and file transfers of the Android reader.

#include "android/AndroidMessageManager.h"
#include "android/AndroidTableScan.h"

#include <algorithm>

namespace {
// Shared dictionaries for every chat and transfer record (implicitly shared).
const QVariantHash kCloneChat{{QStringLiteral("Clone"), QStringLiteral("6:0")}};
const QVariantHash kCloneTransfer{{QStringLiteral("Clone"), QStringLiteral("7:0")}};
}  // namespace

// Sets the record's own-number index from the row's SIM identity, which FSimImsiInfo maps to a SIM
// id and FSimInfo maps to a number that AddMyID indexes. The sub_id in the customized JSON stands
// in as the SIM id only when the identity is empty or unmapped. When no number is found, the
// record's index is left as it was.
void AndroidMessageManager::setOwnerIdentityOfChatRow(TMessageRecord& record, const QString& simImsi,
                                                      const QString& customizedJson) {
    if (!simImsi.isEmpty()) {
        const QString simID = FSimImsiInfo.value(simImsi);
        if (!simID.isEmpty()) {
            const auto number = FSimInfo.constFind(simID);
            if (number != FSimInfo.constEnd()) record.setMyIDIndex(AddMyID(*number));
            // A mapped identity settles it even when FSimInfo holds no number for its SIM id: the
            // JSON's sub_id is then not tried.
            return;
        }
    }
    const QString subID = GetValueInCustomizedDataJson(customizedJson, QStringLiteral("sub_id"));
    if (subID.isEmpty()) return;
    const auto number = FSimInfo.constFind(subID);
    if (number != FSimInfo.constEnd()) record.setMyIDIndex(AddMyID(*number));
}

// Reads the file-transfer table. Each row with a thread id becomes a record linked into that
// thread's conversation, with an attachment when the received file exists and the file name as its
// text for the kinds that set nameAsText.
void AndroidMessageManager::ReadDBMessage_IMFt(quint64 maxPartID) {
    enum { Id, ThreadId, Date, Address, Recipients, FileName, Type, ContentType, SimImsi, Json };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM imft",
                          {"_id", "thread_id", "date", "address", "recipients", "file_name", "type",
                           "content_type", "sim_imsi", "customized_data_json"});
    static const QString kTransferPrefix = QStringLiteral("content$##im#ft_file#");
    while (scan.next()) {
        auto record = std::make_shared<TMessageRecord>();
        const QString rowID = scan.key();
        record->setROWID(rowID);
        // The attachment key is the row id plus maxPartID; placePartRows raises maxPartID to the
        // largest part id it reads and keys part attachments by part id. With maxPartID 120 and
        // _id 5 the key is "125".
        const QString fileKey = QString::number(static_cast<quint64>(scan.int64(Id)) + maxPartID);
        // Only type 1 counts as received; any other value, or a missing type, makes the row sent.
        record->setDirection(scan.has(Type) && scan.int32(Type) == 1 ? DirectionCode::Received
                                                                     : DirectionCode::Sent);
        record->setUnixTime(double(androidSeconds(scan.int64(Date))));
        record->setAdditionalInfo(kCloneTransfer);
        const bool received = record->Direction() == DirectionCode::Received;
        if (!received) setOwnerIdentityOfChatRow(*record, scan.text(SimImsi), scan.text(Json));

        QString address = scan.text(Address);
        if (address.isEmpty()) address = scan.text(Recipients);
        const QString threadID = scan.text(ThreadId);
        if (threadID.isEmpty()) continue;
        // Unlike the SMS reading, the address seeds a new conversation's participant whatever the
        // row's direction; an existing conversation is returned untouched.
        const TMessageIndexRecordPtr conversation = conversationFor(threadID, address);
        record->setMessageIndexRecordKey(conversation->Key());
        if (received) SetMessageRecordMessageAccountKey(address, *record, *conversation);

        const QString fileName = scan.text(FileName);
        const QString contentType = scan.text(ContentType).toLower();
        quint64 type = 0;
        bool nameAsText = false;
        // Content types are compared in lower case; a type outside these lists leaves type 0, so
        // the row gets no attachment and no file-name text.
        if (contentType == QLatin1String("image/jpeg") || contentType == QLatin1String("image/png") ||
            contentType == QLatin1String("image/gif") || contentType == QLatin1String("image/heic")) {
            type = MessageTypeCode::Image;
        } else if (contentType == QLatin1String("audio/amr") || contentType == QLatin1String("audio/3gpp") ||
                   contentType == QLatin1String("audio/mpeg") || contentType == QLatin1String("audio/mp4") ||
                   contentType == QLatin1String("application/audio-message")) {
            type = MessageTypeCode::Audio;
            nameAsText = true;
        } else if (contentType == QLatin1String("video/3gpp") || contentType == QLatin1String("video/mp4")) {
            type = MessageTypeCode::Video;
            nameAsText = true;
        } else if (contentType == QLatin1String("text/plain")) {
            record->setMessageType(MessageTypeCode::Text);
        } else if (contentType == QLatin1String("text/x-vcard")) {
            type = MessageTypeCode::ContactCard;
            nameAsText = true;
        } else if (contentType == QLatin1String("text/x-vcalendar") ||
                   contentType == QLatin1String("application/pdf") ||
                   contentType == QLatin1String("application/sdoc")) {
            type = MessageTypeCode::File;
            nameAsText = true;
        }
        if (type != 0) {
            const QString path = receivedFilePath(kTransferPrefix, rowID);
            // With no received file at the prefix plus row id (or a row id that is not plain
            // decimal), the record keeps its message type and gets no attachment, yet a nameAsText
            // kind still takes the file name as text.
            if (!path.isEmpty()) {
                record->setMessageType(type);
                auto attachment = std::make_shared<TAttachmentRecord>();
                attachment->insert(QStringLiteral("mimetype"), contentType);
                attachment->insert(QStringLiteral("attachmentpath"), path);
                attachment->insert(QStringLiteral("orifilename"), fileName);
                AttachmentDictionary().insert(fileKey, attachment);
                record->setAttachmentFullKey(fileKey);
            }
            if (nameAsText) record->setMSG(fileName);
        }

        // A Text record with no text is dropped, though its conversation may already have been
        // made for it.
        if (record->MSG().isEmpty() && record->MessageType() == MessageTypeCode::Text) continue;
        // ParseMessageIndexRecord sets the key and links with the time-order check before
        // AddMessageRecord files it, the order the linker's plain way also keeps.
        ParseMessageIndexRecord(record, *conversation, true);
        AddMessageRecord(record);
    }
}

// Reads the chat table in date order. Unlike transfers, a new conversation takes every
// ';'-separated address as a participant, and a received row goes to the member whose cleaned
// address equals the row's single address.
void AndroidMessageManager::ReadDBMessage_IMChat() {
    enum { Id, ThreadId, Date, Body, Type, Address, Recipients, SimImsi, Json };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM imchat order by date",
                          {"_id", "thread_id", "date", "body", "type", "address", "recipients", "sim_imsi",
                           "customized_data_json"});
    // Looked up directly rather than through conversationFor, so the members below are added only
    // when this loop creates the conversation.
    TMessageIndexRecordDictionary& conversations = GetMessageIndexList(DBTypeMainCode::Normal);
    while (scan.next()) {
        auto record = std::make_shared<TMessageRecord>();
        record->setROWID(scan.key());
        record->setDirection(scan.has(Type) && scan.int32(Type) == 1 ? DirectionCode::Received
                                                                     : DirectionCode::Sent);
        record->setUnixTime(double(androidSeconds(scan.int64(Date))));
        record->setAdditionalInfo(kCloneChat);
        record->setDataBool1(true);
        const bool received = record->Direction() == DirectionCode::Received;
        if (!received) setOwnerIdentityOfChatRow(*record, scan.text(SimImsi), scan.text(Json));
        record->setMSG(scan.text(Body));

        const QString ownAddress = scan.text(Address);
        const QString addressText = ownAddress.isEmpty() ? scan.text(Recipients) : ownAddress;
        const QString threadID = scan.text(ThreadId);
        if (threadID.isEmpty()) continue;
        TMessageIndexRecordPtr conversation = conversations.value(threadID);
        if (!conversation) {
            conversation = conversationFor(threadID, QString());
            // A group chat gets all its members.
            for (const QString& piece : addressText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                // Keys count from 1 as members are added: "a;;b" gives "1" for a and "2" for b,
                // with the empty piece skipped.
                auto participant = std::make_shared<TMessageAccountRecord>();
                participant->setKey(
                    QString::number(conversation->MessageAccountRecordDictionary().size() + 1));
                participant->addAddress(addressClean(piece));
                conversation->AddAccountRecord(participant);
            }
        }
        record->setMessageIndexRecordKey(conversation->Key());
        if (received) {
            // Given no address, this adds no participant and compares nothing: it picks the first
            // participant, if any, as the sender.
            SetMessageRecordMessageAccountKey(std::nullopt, *record, *conversation);
            // The row's own address, when it names one sender, picks that member of a group.
            if (!ownAddress.isEmpty() && !ownAddress.contains(QLatin1Char(';'))) {
                const QString sender = addressClean(ownAddress);
                for (const TMessageAccountRecordPtr& participant :
                     conversation->MessageAccountRecordDictionary().values()) {
                    const QStringList& addresses = participant->Addresses();
                    if (std::any_of(addresses.cbegin(), addresses.cend(),
                                    [&](const QString& own) { return addressClean(own) == sender; })) {
                        record->setMessageAccountRecordKey(participant->Key());
                        break;
                    }
                }
            }
        }
        // A chat row without a body is dropped after its conversation and members were made;
        // GetMessageIndexListSort leaves out conversations with a zero message count.
        if (record->MSG().isEmpty()) continue;
        record->setMessageType(MessageTypeCode::Text);
        ParseMessageIndexRecord(record, *conversation, true);
        AddMessageRecord(record);
    }
}
