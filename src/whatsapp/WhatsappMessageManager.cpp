/*
 * Builds the reader's palette, clears its lookup tables and derived key, opens and closes its
 * message and contacts databases read-only, and names and colours the senders of records.
 * isAndroidSource, taken from the message source, picks the Android or iPhone path in opening,
 * naming and attachment lookups. Closing a connection first asks whether a statement was cut short
 * and records that in readCutShort_, so the read fails as a damaged one does. On Android a sender
 * is a `jid` row id, named from the address book, the conversation's member or the `jid` row's
 * number.
 */
#include "whatsapp/WhatsappMessageManager.h"

#include "model/ProgressRouter.h"
#include "model/ReadOnlyDatabase.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"

#include <QDir>

#include <sqlite3.h>

WhatsappMessageManager::WhatsappMessageManager() {
    // Channels are 0–255 and are scaled to 0..1 for fromRgbF. Entry 0 colours sent messages and
    // entry 1 received ones by default; conversation members cycle through all six.
    static const int colours[6][3] = {{178, 50, 3},   {50, 148, 138}, {242, 116, 5},
                                      {153, 196, 10}, {255, 82, 59},  {0, 124, 255}};
    for (const auto& c : colours)
        ContactColorsList_.append(
            QColor::fromRgbF(float(c[0]) / 255.0f, float(c[1]) / 255.0f, float(c[2]) / 255.0f));
    // The source starts as iPhone WhatsApp, so isAndroidSource answers false until the source is
    // set to 5 or 6.
    setMessageSource(MessageSourceCode::iOSWhatsApp);
}

WhatsappMessageManager::~WhatsappMessageManager() {
    CloseDBMessage();
    CloseDBAddressBook();
    // Overwrites the derived key's bytes before the member is destroyed with the object.
    if (FKey_) FKey_->fill('\0');
}

void WhatsappMessageManager::clear() {
    MessageManager::clear();
    AddressBookContactTDictionary_.clear();
    GroupsDictionary_.clear();
    GroupMemberDictionary_.clear();
    PhoneStatusDictionary_.clear();
    MediaItemDictionary_.clear();
    WhatsappProfilePictureItemDictionary_.clear();
    if (MessageReactionsTDictionary_) MessageReactionsTDictionary_->clear();
    CallLogIndexList_.clear();
    SPClientVersion_.clear();
    // The bytes are zeroed before clear, which alone would release the buffer with the key still
    // in it.
    if (FKey_) {
        FKey_->fill('\0');
        FKey_->clear();
    }
    if (JidDictionary_) JidDictionary_->clear();
    if (GroupParticipantUserList_) GroupParticipantUserList_->clear();
    if (MessageMediaDictionary_) MessageMediaDictionary_->clear();
    // Both are reset so the next carving scan starts with no gathered images; liveStanzaIDs_ is
    // made again at its first carved row.
    deletedImages_.clear();
    liveStanzaIDs_.reset();
}

bool WhatsappMessageManager::openReadOnly(const QString& path, ReadOnlyDatabase::Tables tables,
                                          sqlite3*& database) {
    // An open connection is reused as it is, so a changed path takes effect only after the
    // matching Close call.
    if (database) return true;
    QString expanded = path;
    // Only a leading "~" is expanded: "~/a.sqlite" becomes the home folder followed by
    // "/a.sqlite".
    if (expanded.startsWith(QLatin1Char('~'))) expanded = QDir::homePath() + expanded.mid(1);
    // A message store comes from outside: never written, a missing one is not made, and no
    // companion file is left beside it (also with a log and no index).
    database = ReadOnlyDatabase::open(expanded, tables);
    return database != nullptr;
}

bool WhatsappMessageManager::OpenDBMessage() {
    // The table set checked before opening follows the source: Android store tables for 5 and 6,
    // iPhone chat tables otherwise.
    return openReadOnly(FMessageDBPath(), isAndroidSource() ? kAndroidStoreTables : kIosChatTables,
                        databaseMessage_);
}

void WhatsappMessageManager::CloseDBMessage() {
    // Asked before sqlite3_close, while the connection still exists; readCutShort_ is only set
    // here, never cleared.
    if (ReadOnlyDatabase::cutShort(databaseMessage_)) readCutShort_ = true;
    if (databaseMessage_) sqlite3_close(databaseMessage_);
    databaseMessage_ = nullptr;
}

bool WhatsappMessageManager::OpenDBAddressBook() {
    return openReadOnly(FAddressBookDBPath(), kIosContactTables, databaseAddressBook_);
}

void WhatsappMessageManager::CloseDBAddressBook() {
    if (ReadOnlyDatabase::cutShort(databaseAddressBook_)) readCutShort_ = true;
    if (databaseAddressBook_) sqlite3_close(databaseAddressBook_);
    databaseAddressBook_ = nullptr;
}

// Each call advances the section by one unit.
void WhatsappMessageManager::IncProgressPosValue(quint64 section, quint64 notifyType) {
    ProgressRouter::sharedInstance().setProgressInc(section, 1.0, notifyType);
}

bool WhatsappMessageManager::isAndroidSource() const {
    return MessageSource() == MessageSourceCode::AndroidWhatsApp ||
           MessageSource() == MessageSourceCode::AndroidWhatsAppBusiness;
}

QString WhatsappMessageManager::userDomain() {
    // A setting that is not set yields the messenger's own name.
    return commonController::sharedInstance()
        .getVar(QStringLiteral("CONST_WhatsAppUserDomain"), QStringLiteral("s.whatsapp.net"))
        .toString();
}

QString WhatsappMessageManager::groupDomain() {
    return commonController::sharedInstance()
        .getVar(QStringLiteral("CONST_WhatsAppGroupDomain"), QStringLiteral("g.us"))
        .toString();
}

QString WhatsappMessageManager::webHost() {
    return commonController::sharedInstance()
        .getVar(QStringLiteral("CONST_WhatsAppWebHost"), QStringLiteral("www.whatsapp.com"))
        .toString();
}

QString WhatsappMessageManager::mapHost() {
    return commonController::sharedInstance()
        .getVar(QStringLiteral("CONST_MapHost"), QStringLiteral("maps.google.com"))
        .toString();
}

// ---- shared with the iPhone reading ------------------------------------------------------

void WhatsappMessageManager::AddToAddressBookContactDictionary(const QList<TMessageAccountRecordPtr>* entry,
                                                               const TMessageAccountRecordPtr& record) {
    if (!record || record->Key().isEmpty()) return;
    // The stored list is the given entry's records plus this one, under the record's key,
    // replacing any list there; a null entry starts a new list.
    QList<TMessageAccountRecordPtr> list = entry ? *entry : QList<TMessageAccountRecordPtr>();
    list.append(record);
    AddressBookContactTDictionary_.insert(record->Key(), list);
}

bool WhatsappMessageManager::AddMessageRecord(const TMessageRecordPtr& record) {
    if (!record || record->Key().isEmpty()) return false;
    // Filed in the list of its DBTypeMain; a record with the same key replaces the earlier one.
    GetMessageRecordList(record->DBTypeMain()).insert(record->Key(), record);
    return true;
}

void WhatsappMessageManager::AddReaction(const QString& messageKey, const QByteArray& reaction) {
    // The table is made at the first reaction, so MessageReactionsTDictionary() returns null until
    // one is added. Two equal reaction byte strings on one message count 2.
    if (!MessageReactionsTDictionary_) MessageReactionsTDictionary_.emplace();
    TReactionCounts& counts = (*MessageReactionsTDictionary_)[messageKey];
    counts[reaction] += 1;
}

// ---- names and colours ---------------------------------------------------------------------

TMessageIndexRecordPtr WhatsappMessageManager::conversationOf(const TMessageRecord& record) {
    // Null when the record's conversation is not in its list.
    return GetMessageIndexList(record.DBTypeMain()).value(record.MessageIndexRecordKey());
}

QString WhatsappMessageManager::jidNumber(const QString& rowID) const {
    if (!JidDictionary_) return {};
    const auto it = JidDictionary_->constFind(rowID);
    // Empty when no `jid` table was read or the row id is not in it.
    return it == JidDictionary_->constEnd() ? QString() : it->value(QStringLiteral("user"));
}

QString WhatsappMessageManager::nameOfRowID(const TMessageRecord& record, const QString& rowID,
                                            quint64 formats, quint64 lengthLimit, bool memberFirst) {
    const TMessageIndexRecordPtr conversation = conversationOf(record);
    const auto member = [&] {
        return conversation ? conversation->GetContactName(rowID, formats, lengthLimit) : QString();
    };
    // With memberFirst the conversation's member is asked before the address book, otherwise after
    // it. When both are empty, the `jid` row's number is used.
    QString name = memberFirst ? member() : GetContactNamesFrom(rowID, formats, lengthLimit);
    if (name.isEmpty()) name = memberFirst ? GetContactNamesFrom(rowID, formats, lengthLimit) : member();
    return name.isEmpty() ? jidNumber(rowID) : name;
}

QString WhatsappMessageManager::GetContactNames(const TMessageRecord& record, quint64 formats,
                                                quint64 lengthLimit) {
    const TMessageIndexRecordPtr conversation = conversationOf(record);
    // A sent message is named by its conversation's names, not by a sender.
    if (record.Direction() == DirectionCode::Sent)
        return conversation ? conversation->GetContactNames(formats, lengthLimit) : QString();
    const QString key = record.MessageAccountRecordKey();
    // A group member is keyed by its `jid` row id on Android, which may be "0" too.
    const bool androidGroup = isAndroidSource() && conversation && conversation->IndexType() == 2;
    // An Android group member may have the row id "0", so that key still goes to a row-id lookup
    // there. Elsewhere "0" falls through to the conversation below.
    if (key != QLatin1String("0") || androidGroup) {
        if (isAndroidSource())
            return key.isEmpty() ? QString() : nameOfRowID(record, key, formats, lengthLimit, false);
        return GetContactNamesFrom(key, formats, lengthLimit);
    }
    // A received message keyed "0" takes the conversation's names only when its IndexType is 1;
    // otherwise it has no name.
    if (conversation && conversation->IndexType() == 1)
        return conversation->GetContactNames(formats, lengthLimit);
    return {};
}

QString WhatsappMessageManager::GetContactNamesFrom(const QString& jid, quint64 formats,
                                                    quint64 lengthLimit) const {
    if (jid.isEmpty()) return {};
    const auto it = AddressBookContactTDictionary_.constFind(jid);
    // A missing contact, an empty list or a null first record all give no name.
    if (it == AddressBookContactTDictionary_.constEnd() || it->isEmpty() || !it->first()) return {};
    return it->first()->getContactName(formats, lengthLimit);
}

QString WhatsappMessageManager::GetContactNameFromJID(const TMessageRecord& record, const QString& jid,
                                                      quint64 formats, quint64 lengthLimit) {
    const QString owner = GetMyID(record.MyIDIndex());
    // The owner's own id answers "You" before any lookup.
    if (!owner.isEmpty() && jid == owner) return QStringLiteral("You");
    if (isAndroidSource())
        return jid.isEmpty() ? QString() : nameOfRowID(record, jid, formats, lengthLimit, true);
    const TMessageIndexRecordPtr conversation = conversationOf(record);
    return conversation ? conversation->GetContactName(jid, formats, lengthLimit) : QString();
}

std::optional<QColor> WhatsappMessageManager::GetContactColor(bool inReply, const TMessageRecord& record) {
    // The default is entry 0 for sent and entry 1 for received messages.
    QColor colour = ContactColorsList_.at(record.Direction() == DirectionCode::Sent ? 0 : 1);
    const QString key =
        inReply ? record.GetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_Jid")).toString()
                : record.MessageAccountRecordKey();
    // No key, or a DBTypeMain code above Deleted, keeps the default colour.
    if (key.isEmpty() || record.DBTypeMain() > DBTypeMainCode::Deleted) return colour;
    const TMessageIndexRecordPtr conversation =
        GetMessageIndexList(record.DBTypeMain()).value(record.MessageIndexRecordKey());
    if (!conversation) return colour;
    const auto& members = conversation->MessageAccountRecordDictionary().values();
    // A member's colour is its position modulo the palette size: with six colours, position 7 gets
    // colour 1.
    for (size_t p = 0; p < members.size(); ++p) {
        if (members[p] && members[p]->Key() == key)
            return ContactColorsList_.at(qsizetype(p % size_t(ContactColorsList_.size())));
    }
    return colour;
}

bool WhatsappMessageManager::GetAttachmentRecord(const QString& key, TAttachmentRecordPtr& result) {
    // iPhone sources use the base class's attachments; Android sources use the media row of the
    // message row id.
    if (!isAndroidSource()) return MessageManager::GetAttachmentRecord(key, result);
    return GetAttachmentRecord_Android(key, result);
}

bool WhatsappMessageManager::GetAttachmentRecord_Android(const QString& key, TAttachmentRecordPtr& result) {
    QVariantHash media;
    if (!GetAttachmentRecord_Android(key, media)) {
        // The result is reset on failure, so the caller never keeps a record from an earlier
        // lookup.
        result.reset();
        return false;
    }
    result = std::make_shared<TAttachmentRecord>();
    // The media row's fields are copied one by one into a new record.
    for (auto it = media.cbegin(); it != media.cend(); ++it) result->insert(it.key(), it.value());
    return true;
}

bool WhatsappMessageManager::GetAttachmentRecord_iOS(const QString& key, TAttachmentRecordPtr& result) {
    // The iPhone lookup refuses Android sources and leaves the result null.
    if (isAndroidSource()) {
        result.reset();
        return false;
    }
    return MessageManager::GetAttachmentRecord(key, result);
}
