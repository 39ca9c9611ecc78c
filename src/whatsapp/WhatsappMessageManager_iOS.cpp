/*
 * Reads the messenger's iOS Core Data message store into the manager's conversation, attachment
 * and message dictionaries. readSMSDBiOS first fills lookup tables from profile pictures, group
 * infos, media items, chat sessions and group members, because each message row is resolved
 * against them. It then turns every ZWAMESSAGE row into a record, gives it a type, links its
 * attachment and conversation, and adds it. Each chat session is stored twice, once under Normal
 * and once as a Deleted copy, so that carved deleted rows can later find a conversation to join.
 * readCutShort_ is cleared at the start and decides the final result.
 */
#include "whatsapp/WhatsappMessageManager.h"

#include "iosmessages/SMSQueryRows.h"
#include "model/ProgressRouter.h"
#include "model/PropertyList.h"
#include "platform/Dispatch.h"
#include "platform/SafePath.h"

#include <QFileInfo>

namespace {

// Core Data counts its dates from 2001-01-01.
constexpr double kCoreDataEpochOffset = 978307200.0;

// A number column kept as an AdditionalInfo entry when present and above 0.
void setPositive(TMessageRecord& record, const SMSQueryRows& rows, int column, const QString& key) {
    // A negative column index means the column is absent from the table, so nothing is stored. A
    // zero or negative value is not stored either, which makes readers fall back to their default,
    // usually 0.
    if (column < 0) return;
    const qint32 value = rows.int32(column);
    if (value > 0) record.SetAdditionalInfo(key, value);
}

// Empty text is never stored, so a missing entry and an empty column read back the same way.
void setText(TMessageRecord& record, const QString& key, const QString& value) {
    if (!value.isEmpty()) record.SetAdditionalInfo(key, value);
}

}  // namespace

// Builds the data folder of the running app variant, with a trailing slash, or returns empty when
// there is no controller or it reports no folder.
QString WhatsappMessageManager::appFolder() {
    QString folder;
    // The controller is asked on the main thread, and this call blocks until that answer arrives.
    if (controller_) Dispatch::mainSync([&] { folder = controller_->getDeviceTypeDataDir(false); });
    if (folder.isEmpty()) return {};
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    // Example: a device folder "/data/dev" becomes "/data/dev/whatsapp/", or
    // "/data/dev/wabusiness/" for the business source.
    return folder + (MessageSource() == MessageSourceCode::iOSWhatsAppBusiness ? QStringLiteral("wabusiness/")
                                                                               : QStringLiteral("whatsapp/"));
}

// Always returns true. A missing plist, an unreadable one or a root that is not a dictionary
// simply leaves the defaults in place.
bool WhatsappMessageManager::readSettingsiDevice(const QString& folder) {
    // The backup mode is reset on every call, but SPClientVersion_ keeps its old value unless the
    // plist has a string for it.
    ChatBackupMode_ = 0;
    QString name;
    if (MessageSource() == MessageSourceCode::iOSWhatsApp)
        name = QStringLiteral("Library/Preferences/group.net.whatsapp.WhatsApp.shared.plist");
    else if (MessageSource() == MessageSourceCode::iOSWhatsAppBusiness)
        name = QStringLiteral("Library/Preferences/group.net.whatsapp.WhatsAppSMB.shared.plist");
    // Sources other than the two app variants have no settings file to read.
    if (name.isEmpty()) return true;
    const std::optional<QVariant> root = PropertyList::readFile(folder + name);
    if (!root || root->typeId() != QMetaType::QVariantMap) return true;
    const QVariantMap settings = root->toMap();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        if (it.key() == QLatin1String("SPClientVersion") && it->typeId() == QMetaType::QString) {
            SPClientVersion_ = it->toString();
        } else if (it.key() == QLatin1String("69") && it->typeId() == QMetaType::QVariantMap) {
            const QVariantMap backup = it->toMap();
            // Every numeric or boolean value in this dictionary overwrites the mode. QVariantMap
            // iterates in key order, so the value under the greatest key wins.
            for (const QVariant& value : backup) {
                const int type = value.typeId();
                if (type == QMetaType::LongLong || type == QMetaType::ULongLong || type == QMetaType::Int ||
                    type == QMetaType::UInt || type == QMetaType::Double || type == QMetaType::Bool)
                    ChatBackupMode_ = qint32(value.toLongLong());
            }
        }
    }
    return true;
}

// Progress is sized as message rows plus info rows plus 5. The five fixed steps are taken here,
// one before and one after each of the first four tables, and then one more for every message row.
bool WhatsappMessageManager::readSMSDBiOS(quint64 section, quint64 sectionPercent, quint64 notifyType,
                                          bool fromBackup) {
    // Any later interruption that sets readCutShort_ turns the return value to false, even though
    // the records read up to that point are kept.
    readCutShort_ = false;
    if (!OpenDBMessage()) return false;
    const qint64 messages =
        SMSQueryRows::count(databaseMessage_, QStringLiteral("SELECT count(*) FROM ZWAMESSAGE"));
    const qint64 infos =
        SMSQueryRows::count(databaseMessage_, QStringLiteral("SELECT count(*) FROM ZWAMESSAGEINFO"));
    ProgressRouter::sharedInstance().setupProgressSection(section, sectionPercent,
                                                          double(messages + infos + 5), notifyType);
    const auto step = [&] { IncProgressPosValue(section, notifyType); };
    step();

    {
        SMSQueryRows rows(databaseMessage_, QStringLiteral("SELECT * FROM ZWAPROFILEPICTUREITEM"));
        const int jid = rows.column("ZJID");
        const int path = rows.column("ZPATH");
        const int pictureID = rows.column("ZPICTUREID");
        // Without the jid and path columns the loop reads no rows at all. The same test guards the
        // loops below.
        while (jid >= 0 && path >= 0 && rows.next()) {
            const QString key = rows.text(jid);
            if (key.isEmpty()) continue;
            // operator[] creates or reuses the entry, so a later row for the same jid overwrites
            // the path and, when that column exists, the picture id.
            TWhatsappProfilePictureItemRecord& item = WhatsappProfilePictureItemDictionary_[key];
            item.ZPATH = rows.text(path);
            if (pictureID >= 0) item.ZPICTUREID = rows.text(pictureID);
        }
    }
    step();
    {
        SMSQueryRows rows(databaseMessage_, QStringLiteral("SELECT * FROM ZWAGROUPINFO"));
        const int pk = rows.column("Z_PK");
        const int creator = rows.column("ZCREATORJID");
        while (pk >= 0 && creator >= 0 && rows.next()) {
            const QString key = rows.text(pk);
            if (key.isEmpty()) continue;
            // insert replaces any earlier entry with the same primary key.
            GroupsDictionary_.insert(key, QVariantHash{{QStringLiteral("Creater"), rows.text(creator)}});
        }
    }
    step();
    {
        SMSQueryRows rows(databaseMessage_, QStringLiteral("SELECT * FROM ZWAMEDIAITEM"));
        const int pk = rows.column("Z_PK");
        const int latitude = rows.column("ZLATITUDE");
        const int longitude = rows.column("ZLONGITUDE");
        const int localPath = rows.column("ZMEDIALOCALPATH");
        const int url = rows.column("ZMEDIAURL");
        const int title = rows.column("ZTITLE");
        const int vcardName = rows.column("ZVCARDNAME");
        const int vcardString = rows.column("ZVCARDSTRING");
        const int thumbPath = rows.column("ZXMPPTHUMBPATH");
        const int metadata = rows.column("ZMETADATA");
        const int fileSize = rows.column("ZFILESIZE");
        // Number columns are read as text and parsed. A missing column or text that does not parse
        // gives 0.0.
        const auto real = [&](int column) { return column < 0 ? 0.0 : rows.text(column).toDouble(); };
        while (pk >= 0 && rows.next()) {
            const QString key = rows.text(pk);
            if (key.isEmpty()) continue;
            auto media = std::make_shared<TWhatsappMediaItemRecord>();
            media->ZLATITUDE = real(latitude);
            media->ZLONGITUDE = real(longitude);
            media->ZMEDIALOCALPATH = rows.text(localPath);
            media->ZMEDIAURL = rows.text(url);
            media->ZTITLE = rows.text(title);
            media->ZVCARDNAME = rows.text(vcardName);
            media->ZVCARDSTRING = rows.text(vcardString);
            media->ZXMPPTHUMBPATH = rows.text(thumbPath);
            media->ZMETADATA = rows.blob(metadata);
            // The size is parsed as a double and then truncated to an integer.
            media->ZFILESIZE = qint64(real(fileSize));
            // The extract state marks whether the media came from a backup: "1" when it did, "0"
            // otherwise.
            media->BackupExtractStatus = fromBackup ? QStringLiteral("1") : QStringLiteral("0");
            MediaItemDictionary_.insert(key, media);
            // The attachment loaders read the paths and the state through the base's table.
            auto attachment = std::make_shared<TAttachmentRecord>();
            attachment->insert(QStringLiteral("ZMEDIALOCALPATH"), media->ZMEDIALOCALPATH);
            attachment->insert(QStringLiteral("ZXMPPTHUMBPATH"), media->ZXMPPTHUMBPATH);
            attachment->insert(QStringLiteral("ZMEDIAURL"), media->ZMEDIAURL);
            attachment->insert(QStringLiteral("ZTITLE"), media->ZTITLE);
            attachment->insert(QStringLiteral("ZFILESIZE"), media->ZFILESIZE);
            attachment->insert(QStringLiteral("BackupExtractStatus"), media->BackupExtractStatus);
            AttachmentDictionary().insert(key, attachment);
        }
    }
    step();

    TMessageIndexRecordDictionary& normal = GetMessageIndexList(DBTypeMainCode::Normal);
    TMessageIndexRecordDictionary& deleted = GetMessageIndexList(DBTypeMainCode::Deleted);
    {
        SMSQueryRows rows(databaseMessage_, QStringLiteral("SELECT * FROM ZWACHATSESSION"));
        const int pk = rows.column("Z_PK");
        const int sessionType = rows.column("ZSESSIONTYPE");
        const int contactJid = rows.column("ZCONTACTJID");
        const int partnerName = rows.column("ZPARTNERNAME");
        // Sessions are keyed by their primary key as text, and that key is what ZCHATSESSION holds
        // in member and message rows.
        while (pk >= 0 && contactJid >= 0 && rows.next()) {
            const QString key = rows.text(pk);
            // An empty primary key ends the session read. No later session rows are read.
            if (key.isEmpty()) break;
            auto conversation = std::make_shared<TMessageIndexRecord>();
            conversation->setKey(key);
            conversation->setMessageSource(MessageSource());
            conversation->setDBTypeMain(DBTypeMainCode::Normal);
            const QString partner = rows.text(partnerName);
            if (!partner.isEmpty()) conversation->setDisplayName(partner);
            if (sessionType >= 0) {
                // Session types 0, 1 and 2 become index types 1, 2 and 3. Index type 2 is handled
                // as a group further on. Any other value keeps the record's default index type.
                switch (rows.int32(sessionType)) {
                    case 0:
                        conversation->setIndexType(1);
                        break;
                    case 1:
                        conversation->setIndexType(2);
                        break;
                    case 2:
                        conversation->setIndexType(3);
                        break;
                    case 3:
                        // This continue applies to the while loop, so a type 3 session is never
                        // stored. Its members and messages are then dropped, because they find no
                        // conversation.
                        continue;  // not a chat the owner sees
                    default:
                        break;
                }
            }
            const QString jid = rows.text(contactJid);
            // The icon is looked up before the Deleted copy is made, so the copy carries the same
            // icon.
            if (!jid.isEmpty()) GetMessageIndexIcon_iOS(jid, *conversation);
            normal.insert(key, conversation);
            auto copy = conversation->copy();
            copy->setDBTypeMain(DBTypeMainCode::Deleted);
            deleted.insert(key, copy);
            // A group is also registered as an address-book account keyed by its jid, with the
            // session's display name as the full name. It is merged into the existing entry when
            // there is one.
            if (conversation->IndexType() == 2) {
                auto group = std::make_shared<TMessageAccountRecord>();
                group->setKey(jid);
                auto person = std::make_shared<TMessagePersonRecord>();
                person->setFullName(conversation->GetDisplayName());
                group->setABPersonRecord(person);
                const auto entry = AddressBookContactTDictionary_.constFind(jid);
                AddToAddressBookContactDictionary(
                    entry == AddressBookContactTDictionary_.constEnd() ? nullptr : &*entry, group);
            }
        }
    }
    step();
    {
        SMSQueryRows rows(databaseMessage_, QStringLiteral("SELECT * FROM ZWAGROUPMEMBER"));
        const int pk = rows.column("Z_PK");
        const int isActive = rows.column("ZISACTIVE");
        const int isAdmin = rows.column("ZISADMIN");
        const int session = rows.column("ZCHATSESSION");
        const int contactName = rows.column("ZCONTACTNAME");
        const int firstName = rows.column("ZFIRSTNAME");
        const int memberJid = rows.column("ZMEMBERJID");
        // Only the session and member-jid columns gate the loop. A row whose primary key text is
        // empty is skipped inside it.
        while (session >= 0 && memberJid >= 0 && rows.next()) {
            const QString key = rows.text(pk);
            if (key.isEmpty()) continue;
            const QString conversationKey = rows.text(session);
            const TMessageIndexRecordPtr conversation = normal.value(conversationKey);
            // Members of sessions that were not stored, such as type 3 sessions, are skipped.
            if (!conversation) continue;
            QVariantHash member;
            const QString name = rows.text(contactName);
            if (!name.isEmpty()) member.insert(QStringLiteral("ZCONTACTNAME"), name);
            const QString first = rows.text(firstName);
            if (!first.isEmpty()) member.insert(QStringLiteral("ZFIRSTNAME"), first);
            // An active or admin flag is kept only when it is zero or above.
            if (isActive >= 0 && rows.int32(isActive) >= 0)
                member.insert(QStringLiteral("ZISACTIVE"), rows.int32(isActive));
            if (isAdmin >= 0 && rows.int32(isAdmin) >= 0)
                member.insert(QStringLiteral("ZISADMIN"), rows.int32(isAdmin));
            const QString jid = rows.text(memberJid);
            // A member without a jid is dropped after its fields were gathered, so it never
            // reaches the account list or GroupMemberDictionary_.
            if (jid.isEmpty()) continue;
            member.insert(QStringLiteral("ZMEMBERJID"), jid);
            const TMessageAccountRecordPtr account = GroupMemberRecordToAddressRecord(member);
            account->setKey(jid);
            // The same account object is added to both the Normal conversation and its Deleted
            // copy.
            conversation->AddAccountRecord(account);
            if (const TMessageIndexRecordPtr copy = deleted.value(conversationKey))
                copy->AddAccountRecord(account);
            // Keyed by the member's primary key. Received group messages later find their sender
            // here through the GroupMember number.
            GroupMemberDictionary_.insert(key, member);
        }
    }

    readSMSDBiOS_MessageInfo(section, notifyType);

    // Ordering by session and then ZSORT delivers each chat's rows together and in the store's
    // sort order.
    SMSQueryRows rows(databaseMessage_,
                      QStringLiteral("SELECT * FROM ZWAMESSAGE order by ZCHATSESSION,ZSORT"));
    // Only this query's failure aborts the read. The earlier table queries simply yield no rows
    // when they fail.
    if (!rows.prepared()) {
        CloseDBMessage();
        return false;
    }
    const int pk = rows.column("Z_PK");
    const int isFromMe = rows.column("ZISFROMME");
    const int status = rows.column("ZMESSAGESTATUS");
    const int messageType = rows.column("ZMESSAGETYPE");
    const int starred = rows.column("ZSTARRED");
    const int session = rows.column("ZCHATSESSION");
    const int groupMember = rows.column("ZGROUPMEMBER");
    const int mediaItem = rows.column("ZMEDIAITEM");
    const int date = rows.column("ZMESSAGEDATE");
    const int fromJid = rows.column("ZFROMJID");
    const int stanzaID = rows.column("ZSTANZAID");
    const int text = rows.column("ZTEXT");
    const int toJid = rows.column("ZTOJID");
    const int groupEvent = rows.column("ZGROUPEVENTTYPE");
    // The owner index carries over from row to row. Sent rows take the index of the last received
    // row that had a ToJid, or 0 before any such row.
    qint64 ownerIndex = 0;
    while (rows.next()) {
        step();
        auto record = std::make_shared<TMessageRecord>();
        const QString rowID = rows.text(pk);
        if (!rowID.isEmpty()) record->setROWID(rowID);
        record->setDirection(isFromMe >= 0 && rows.int32(isFromMe) == 1 ? DirectionCode::Sent
                                                                        : DirectionCode::Received);
        record->setMyIDIndex(ownerIndex);
        const QString to = rows.text(toJid);
        if (record->Direction() == DirectionCode::Received && !to.isEmpty()) {
            // Example: a received row with ToJid "a@x" registers "a@x" through AddMyID, and that
            // index is then used by this row and by the sent rows after it.
            ownerIndex = AddMyID(to);
            record->setMyIDIndex(ownerIndex);
        }
        setText(*record, QStringLiteral("ToJid"), to);
        if (date >= 0) {
            const qint32 seconds = rows.int32(date);
            // Dates are read as 32-bit whole seconds, and negative values leave the time unset.
            // Example: 700000000 becomes 1678307200.
            if (seconds >= 0) record->setUnixTime(double(seconds) + kCoreDataEpochOffset);
        }
        record->setMSG(rows.text(text));
        setPositive(*record, rows, status, QStringLiteral("MessageStatus"));
        // A type of 0 is not stored by setPositive, so ParseMessageType_iOS reads it through its
        // default and sets Text.
        setPositive(*record, rows, messageType, QStringLiteral("MessageType"));
        setPositive(*record, rows, groupEvent, QStringLiteral("GroupEventType"));
        setPositive(*record, rows, starred, QStringLiteral("Starred"));
        // The type is set before the session check, so it is already set even on rows that are
        // then dropped.
        ParseMessageType_iOS(*record);
        setPositive(*record, rows, groupMember, QStringLiteral("GroupMember"));
        setText(*record, QStringLiteral("FromJid"), rows.text(fromJid));
        setText(*record, QStringLiteral("StanzaID"), rows.text(stanzaID));

        const QString conversationKey = rows.text(session);
        // Rows without a session, or whose session was not stored, are dropped. Their progress
        // step has already been counted.
        if (conversationKey.isEmpty()) continue;
        record->setMessageIndexRecordKey(conversationKey);
        const TMessageIndexRecordPtr conversation = normal.value(conversationKey);
        if (!conversation) continue;
        ParseMessageAddon_iOS(*record);
        if (mediaItem >= 0 && rows.int32(mediaItem) > 0) {
            // The media item number is turned back into text to match the Z_PK text keys of
            // MediaItemDictionary_.
            const QString mediaKey = QString::number(rows.int32(mediaItem));
            TWhatsappMediaItemRecordPtr media;
            if (GetAttachmentRecord_iOS(mediaKey, media)) {
                // The attachment key is set only when the media item exists. Otherwise the record
                // has no attachment.
                record->setAttachmentFullKey(mediaKey);
                ParseMessageMediaItem_iOS(*record, *media);
            }
        }
        ParseMessageIndexRecord_iOS(record, *conversation);
        ParseMessageTypeContent_iOS(*record);
        AddMessageRecord(record);
    }
    CloseDBMessage();
    return !readCutShort_;
}

// Maps the stored raw MessageType to a record type. A missing entry counts as 0 and so becomes
// Text. Every raw value not listed, negative ones included, becomes Event.
void WhatsappMessageManager::ParseMessageType_iOS(TMessageRecord& record) {
    switch (record.GetAdditionalInfo(QStringLiteral("MessageType"), 0).toInt()) {
        case 0:
            record.setMessageType(MessageTypeCode::Text);
            break;
        case 1:
        case 15:
        case 23:
            record.setMessageType(MessageTypeCode::Image);
            break;
        case 2:
        case 11:
        case 54:
            record.setMessageType(MessageTypeCode::Video);
            break;
        case 3:
            record.setMessageType(MessageTypeCode::Audio);
            break;
        case 4:
            record.setMessageType(MessageTypeCode::ContactCard);
            break;
        case 5:
            record.setMessageType(MessageTypeCode::Location);
            break;
        case 7:
            record.setMessageType(MessageTypeCode::Link);
            break;
        case 8:
            record.setMessageType(MessageTypeCode::File);
            break;
        case 38:
            record.setMessageType(MessageTypeCode::Text);
            // Raw type 38 keeps the Text type, but its body is replaced with the fixed word
            // "Opened".
            record.setMSG(QStringLiteral("Opened"));
            break;
        default:
            record.setMessageType(MessageTypeCode::Event);
            break;
    }
}

// Reactions are looked up by the record's ROWID. Nothing is stored when the reaction table is
// absent or has no entry for that row.
void WhatsappMessageManager::ParseMessageAddon_iOS(TMessageRecord& record) {
    if (!MessageReactionsTDictionary_) return;
    const auto it = MessageReactionsTDictionary_->constFind(record.ROWID());
    if (it == MessageReactionsTDictionary_->constEnd()) return;
    QVariantMap reactions;
    for (auto r = it->constBegin(); r != it->constEnd(); ++r)
        reactions.insert(QString::fromUtf8(r.key()), r.value());
    record.SetAdditionalInfo(QStringLiteral("MessageReaction"), reactions);
}

// Sets the record's key, links it into the conversation and picks the sender's account key. Every
// path returns true.
bool WhatsappMessageManager::ParseMessageIndexRecord_iOS(const TMessageRecordPtr& record,
                                                         TMessageIndexRecord& conversation) {
    record->setKey(GetMessageRecordKey(*record, false));
    // The chat database is read in time order; carved rows come in the order of the file's
    // pages and free blocks, and take their place by date.
    conversation.LinkMessageRecord(GetMessageRecordList(record->DBTypeMain()), record,
                                   record->DBTypeMain() == DBTypeMainCode::Deleted);
    const bool sent = record->Direction() == DirectionCode::Sent;
    // In chats other than groups the peer is the ToJid of sent rows and the FromJid of received
    // rows.
    if (conversation.IndexType() != 2) {
        const QString jid =
            record->GetAdditionalInfo(sent ? QStringLiteral("ToJid") : QStringLiteral("FromJid")).toString();
        if (jid.isEmpty()) return true;
        const auto entry = AddressBookContactTDictionary_.constFind(jid);
        if (entry != AddressBookContactTDictionary_.constEnd() && !entry->isEmpty() && entry->first()) {
            // The contact's first account record is shared, so giving it the jid as key changes it
            // in the address-book dictionary too.
            entry->first()->setKey(jid);
            conversation.AddAccountRecord(entry->first());
            record->setMessageAccountRecordKey(jid);
        } else if (!jid.contains(QLatin1String("@broadcast"))) {
            auto account = std::make_shared<TMessageAccountRecord>();
            account->addAddress(conversation.DisplayName());
            account->setKey(jid);
            conversation.AddAccountRecord(account);
            AddToAddressBookContactDictionary(nullptr, account->copy());
            record->setMessageAccountRecordKey(jid);
        }
        return true;
    }
    // Sent group messages get no account key.
    if (sent) return true;
    const qint64 member = record->GetAdditionalInfo(QStringLiteral("GroupMember"), 0).toLongLong();
    // A received group row without a member number is attributed to the owner id recorded for that
    // row.
    if (member < 1) {
        record->setMessageAccountRecordKey(GetMyID(record->MyIDIndex()));
        return true;
    }
    // Member numbers are turned back into the text keys of GroupMemberDictionary_. An unknown
    // number leaves the account key unset.
    const QVariantHash dictionary = GroupMemberDictionary_.value(QString::number(member)).toHash();
    if (!dictionary.isEmpty())
        record->setMessageAccountRecordKey(dictionary.value(QStringLiteral("ZMEMBERJID")).toString());
    return true;
}

// Sets the conversation's icon file from the first picture found on disk, or falls back to a
// resource key chosen by index type.
void WhatsappMessageManager::GetMessageIndexIcon_iOS(const QString& jid, TMessageIndexRecord& conversation) {
    if (jid.isEmpty()) return;
    // The folder is fetched again on each call, which means a blocking round trip to the main
    // thread.
    const QString base = appFolder();
    // A path from the database names a file inside the app folder; one that would leave it
    // is not used.
    const auto find = [&](const QString& path, const QString& pictureID) -> QString {
        if (base.isEmpty() || path.isEmpty()) return {};
        // Candidates are tried in order. Example: path "P" and id "9" try "P-9.thumb", "P-9.jpg",
        // "P.thumb" and then "P.jpg". With an empty id the first two names become "P-.thumb" and
        // "P-.jpg".
        const QString names[] = {path + QLatin1Char('-') + pictureID + QStringLiteral(".thumb"),
                                 path + QLatin1Char('-') + pictureID + QStringLiteral(".jpg"),
                                 path + QStringLiteral(".thumb"), path + QStringLiteral(".jpg")};
        for (const QString& name : names) {
            const std::optional<QString> inside = SafePath::resolveInside(base, name);
            if (inside && QFileInfo(*inside).isFile()) return *inside;
        }
        return {};
    };
    QString found;
    // Phone status entries are tried in the order the contacts reader appended them, and the
    // profile picture table only after all of them fail.
    for (const TWhatsappPhoneStatus& status : PhoneStatusDictionary_.value(jid)) {
        found = find(status.ZPICTUREPATH, status.ZPICTUREID);
        if (!found.isEmpty()) break;
    }
    if (found.isEmpty()) {
        const auto item = WhatsappProfilePictureItemDictionary_.constFind(jid);
        if (item != WhatsappProfilePictureItemDictionary_.constEnd())
            found = find(item->ZPATH, item->ZPICTUREID);
    }
    if (!found.isEmpty()) {
        conversation.setIconFileName(found);
        return;
    }
    switch (conversation.IndexType()) {
        case 1:
            conversation.setIconResourceKey(QStringLiteral("png-whatsappcontact2x"));
            break;
        case 2:
            conversation.setIconResourceKey(QStringLiteral("png-whatsappgroup2x"));
            break;
        case 3:
            // Index type 3 gets an empty resource key. Any other type without a picture keeps
            // whatever key it already had.
            conversation.setIconResourceKey(QString());
            break;
        default:
            break;
    }
}

// Returns false, with result set to null, when no media item has that primary key.
bool WhatsappMessageManager::GetAttachmentRecord_iOS(const QString& key,
                                                     TWhatsappMediaItemRecordPtr& result) const {
    result = MediaItemDictionary_.value(key);
    return result != nullptr;
}
