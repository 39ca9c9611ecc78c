// SMS and MMS of the Android reader: the MMS headers, the SMS rows and the MMS parts with
// their received files.

#include "android/AndroidMessageManager.h"
#include "android/AndroidTableScan.h"

#include <QFileInfo>
#include <QSet>

namespace {

// The hidden flag without parsing: the JSON writer of the storage writes member names as
// they are, so a text without the word (and without any escape) cannot hold the member.
bool mayHold(const QString& json, QLatin1StringView member) {
    return !json.isEmpty() && (json.contains(member) || json.contains(QLatin1Char('\\')));
}

// One shared dictionary for every part record (implicitly shared).
const QVariantHash kClonePart{{QStringLiteral("Clone"), QStringLiteral("5:0")}};

}  // namespace

QString AndroidMessageManager::receivedFilePath(const QString& prefix, const QString& rowID) {
    // Only a plain decimal row id names a received file: anything else (a path, "..") could
    // point outside the working folder.
    if (rowID.isEmpty() || rowID.size() > 20) return {};
    for (const QChar c : rowID) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
    }
    const QString& folder = deviceDataDir();
    if (folder.isEmpty()) return {};
    const QString path = folder + prefix + rowID;
    return QFileInfo(path).isFile() ? path : QString();
}

void AndroidMessageManager::ReadDBMessage_Pdu() {
    enum { Id, ThreadId, Date, MsgBox, Sub, CtT, Locked, Creator, SubId, Json };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM pdu order by _id",
                          {"_id", "thread_id", "date", "msg_box", "sub", "ct_t", "locked", "creator",
                           "sub_id", "customized_data_json"});
    while (scan.next()) {
        const QString json = scan.text(Json);
        if (scan.has(Json) && scan.has(Creator)) {
            if (mayHold(json, QLatin1StringView("hidden")) && GetHiddenInCustomizedDataJson(json)) continue;
            if (mayHold(json, QLatin1StringView("secret_mode")) &&
                GetValueInCustomizedDataJson(json, QStringLiteral("secret_mode")) == QLatin1String("1"))
                continue;
        }
        PduHeader header;
        header._id = scan.key();
        header.thread_id = scan.text(ThreadId);
        header.date = static_cast<qint32>(androidSeconds(scan.int64(Date)));
        header.msg_box = scan.int32(MsgBox);
        header.sub = scan.text(Sub);
        header.ct_t = scan.text(CtT);
        header.locked = scan.int32(Locked);
        header.creator = scan.text(Creator);
        header.sub_id = scan.int32(SubId);
        header.customized_data_json = json;
        const QString id = header._id;
        PduDictionary_.insert(id, std::move(header));
    }
}

void AndroidMessageManager::ReadDBMessage_sms() {
    enum { Id, ThreadId, Body, Type, Address, Date, SubId, Json };
    AndroidTableScan scan(
        databaseMessage_, "SELECT * FROM sms order by date",
        {"_id", "thread_id", "body", "type", "address", "date", "sub_id", "customized_data_json"});
    QSet<QString> subscriptionsSeen;
    while (scan.next()) {
        const QString json = scan.text(Json);
        if (mayHold(json, QLatin1StringView("hidden")) &&
            GetValueInCustomizedDataJson(json, QStringLiteral("hidden")) == QLatin1String("1"))
            continue;

        auto record = std::make_shared<TMessageRecord>();
        record->setROWID(scan.key());
        record->setDirection(scan.has(Type) && scan.int32(Type) == 1 ? DirectionCode::Received
                                                                     : DirectionCode::Sent);
        record->setUnixTime(double(androidSeconds(scan.int64(Date))));

        const QString subID = scan.text(SubId);
        if (!subID.isEmpty() && !subscriptionsSeen.contains(subID)) {
            subscriptionsSeen.insert(subID);
            AddSimImsiInfo(subID, GetValueInCustomizedDataJson(json, QStringLiteral("sim_imsi")));
        }
        if (record->Direction() == DirectionCode::Sent) {
            const QString simKey =
                subID.isEmpty() ? GetValueInCustomizedDataJson(json, QStringLiteral("sim_id")) : subID;
            if (!simKey.isEmpty()) record->setMyIDIndex(AddMyID(FSimInfo.value(simKey)));
        }

        const QString body = scan.text(Body);
        if (!body.isEmpty()) record->setMSG(body);
        const QString address = scan.text(Address);
        const QString threadID = scan.text(ThreadId);
        if (threadID.isEmpty()) continue;

        const bool received = record->Direction() == DirectionCode::Received;
        const TMessageIndexRecordPtr conversation = conversationFor(threadID, received ? address : QString());
        record->setMessageIndexRecordKey(conversation->Key());
        if (received) SetMessageRecordMessageAccountKey(address, *record, *conversation);
        if (record->MSG().isEmpty()) continue;
        record->setMessageType(MessageTypeCode::Text);
        ParseMessageIndexRecord(record, *conversation, false);
        AddMessageRecord(record);
    }
}

void AndroidMessageManager::ParseSmil(TMessageRecord&, TAttachmentRecordPtr&, const QString&) {}

void AndroidMessageManager::ReadDBMessage_Part(quint64& maxPartID, const TDataStringList& dataStringList,
                                               const TRawContactsDictionary& rawContacts) {
    enum { Id, Mid, Text, Cl, Name, Ct, Fn };
    AndroidTableScan scan(databaseMessage_, "SELECT * FROM part",
                          {"_id", "mid", "text", "cl", "name", "ct", "fn"});
    static const QString kPartPrefix = QStringLiteral("content$##mms#part#");
    while (scan.next()) {
        const auto headerIt = PduDictionary_.find(scan.text(Mid));
        if (headerIt == PduDictionary_.end()) continue;
        PduHeader& header = *headerIt;

        const QString contentType = scan.text(Ct).toLower();
        if (contentType == QLatin1String("application/smil")) {
            const QString smil = scan.text(Text);
            if (!smil.isEmpty()) header.smilinparttable = smil;
            continue;
        }

        const QString partID = scan.key();
        auto record = std::make_shared<TMessageRecord>();
        record->setROWID(partID);
        maxPartID = std::max(maxPartID, static_cast<quint64>(scan.int64(Id)));
        record->setUnixTime(double(header.date));
        record->setAdditionalInfo(kClonePart);
        record->setDirection(header.msg_box == 1 ? DirectionCode::Received : DirectionCode::Sent);
        const bool received = record->Direction() == DirectionCode::Received;

        if (!received && header.sub_id >= 0) {
            const auto number = FSimInfo.constFind(QString::number(header.sub_id));
            if (number != FSimInfo.constEnd()) record->setMyIDIndex(AddMyID(*number));
        }

        // Every part of an MMS has the direction of its header, and the SIM tables do not
        // change while parts are read: the addresses are worked out once per header.
        if (!header.addressesKnown) {
            header.sender =
                GetAddressInCustomizedDataJson(header.customized_data_json, *record, header.addressList);
            header.addressesKnown = true;
        }
        const QString& sender = header.sender;

        const TMessageIndexRecordPtr conversation =
            conversationFor(header.thread_id, received ? sender : QString());
        record->setMessageIndexRecordKey(conversation->Key());
        if (conversation->MessageAccountRecordDictionary().isEmpty()) {
            const qint64 count = header.addressList.size();
            for (auto it = header.addressList.cbegin(); it != header.addressList.cend(); ++it)
                FillInMessageIndexRecord(*conversation, addressClean(it.value()), rawContacts, dataStringList,
                                         false, count > it.key());
        }
        if (!received && record->MyIDIndex() == -1 && !sender.isEmpty())
            record->setMyIDIndex(AddMyID(sender));
        if (received) SetMessageRecordMessageAccountKey(sender, *record, *conversation);

        if (!header.sub.isEmpty() && !header.subjectadded) {
            record->setSubject(header.sub);
            header.subjectadded = true;
        }

        QString fileName = scan.text(Cl);
        if (fileName.isEmpty()) fileName = scan.text(Fn);
        if (fileName.isEmpty()) fileName = scan.text(Name);

        quint64 type = 0;
        bool nameAsText = false;
        bool smilHook = false;
        if (contentType == QLatin1String("text/plain") || contentType.isEmpty()) {
            record->setMessageType(MessageTypeCode::Text);
            record->setMSG(scan.text(Text));
        } else if (contentType == QLatin1String("image/jpeg") || contentType == QLatin1String("image/png") ||
                   contentType == QLatin1String("image/gif") || contentType == QLatin1String("image/heic")) {
            type = MessageTypeCode::Image;
        } else if (contentType == QLatin1String("audio/amr") || contentType == QLatin1String("audio/3gpp")) {
            type = MessageTypeCode::Audio;
            nameAsText = smilHook = true;
        } else if (contentType == QLatin1String("audio/mpeg") || contentType == QLatin1String("audio/mp4")) {
            type = MessageTypeCode::Audio;
            nameAsText = true;
        } else if (contentType == QLatin1String("video/3gpp") || contentType == QLatin1String("video/mp4")) {
            type = MessageTypeCode::Video;
            nameAsText = smilHook = true;
        } else if (contentType == QLatin1String("text/x-vcard")) {
            type = MessageTypeCode::ContactCard;
            nameAsText = true;
        } else if (contentType == QLatin1String("text/x-vcalendar") ||
                   contentType == QLatin1String("application/pdf") ||
                   contentType == QLatin1String("application/txt") ||
                   contentType == QLatin1String("application/sdoc")) {
            type = MessageTypeCode::File;
            nameAsText = true;
        } else if (contentType == QLatin1String("application/audio-message")) {
            type = MessageTypeCode::Audio;
            nameAsText = true;
        }
        if (type != 0) {
            const QString path = receivedFilePath(kPartPrefix, partID);
            if (!path.isEmpty()) {
                record->setMessageType(type);
                auto attachment = std::make_shared<TAttachmentRecord>();
                attachment->insert(QStringLiteral("mimetype"), contentType);
                attachment->insert(QStringLiteral("attachmentpath"), path);
                attachment->insert(QStringLiteral("orifilename"), fileName);
                AttachmentDictionary().insert(partID, attachment);
                record->setAttachmentFullKey(partID);
                if (smilHook) ParseSmil(*record, attachment, header.smilinparttable);
            }
            if (nameAsText) record->setMSG(fileName);
        }

        if (record->MSG().isEmpty() && record->MessageType() == MessageTypeCode::Text) continue;
        ParseMessageIndexRecord(record, *conversation, true);
        AddMessageRecord(record);
    }
}
