// The record builders: conversations with their participants, text and media records, and
// the attachment information by which a media record finds its file.
#include "messenger/MessengerMessageManager.h"
#include "model/TMimeChecker.h"
#include "platform/SafePath.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace {

// A new account whose person record carries only the display name, under the given key.
TMessageAccountRecordPtr newAccount(const QString& key, const QString& name) {
    auto person = std::make_shared<TMessagePersonRecord>();
    person->setFullName(name);
    auto account = std::make_shared<TMessageAccountRecord>();
    account->setKey(key);
    account->setABPersonRecord(person);
    return account;
}

// For example, "photos/a.jpg" gives "a.jpg". A path without '/' is returned whole.
QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

}  // namespace

// Thread id 0 is rejected. The conversation's key is the id in decimal, which is the key
// AddToApp_Message looks up, and the unnamed parameters are ignored.
bool MessengerMessageManager::AddToApp_Thread(quint64 threadID, const QString& threadPath,
                                              const QJsonObject& participants,
                                              const QJsonObject& participantsList, const QString& title,
                                              quint64, const QJsonObject&, const QJsonObject& joinableMode,
                                              TMessageIndexRecordPtr& messageIndexRecord,
                                              quint64 backuptype) {
    if (threadID == 0) return false;
    auto conversation = std::make_shared<TMessageIndexRecord>();
    conversation->setKey(QString::number(threadID));
    conversation->setMessageSource(MessageSourceCode::Messenger);
    conversation->setDisplayName(title);

    // The number of participants. With the image-less joinable mode, it decides the index type
    // below.
    qsizetype made = 0;
    if (!participantsList.isEmpty()) {
        // The read-back's list: each name keeps the key its messages refer to. JSON keeps no
        // order, so numbering the names as they come would give the messages of one sender
        // to another.
        std::vector<std::pair<quint64, QString>> listed;
        std::vector<QString> unnumbered;
        for (auto it = participantsList.constBegin(); it != participantsList.constEnd(); ++it) {
            const QJsonValue value = it.value();
            // A string of digits or a positive number gives the key, for example "7" gives 7.
            // Anything else, such as "abc", reads as 0 and goes to the unnumbered names.
            const quint64 key = value.isString()                           ? value.toString().toULongLong()
                                : value.isDouble() && value.toDouble() > 0 ? quint64(value.toDouble())
                                                                           : 0;
            if (key > 0)
                listed.emplace_back(key, it.key());
            else
                unnumbered.push_back(it.key());
        }
        // Accounts are added in ascending key order.
        std::sort(listed.begin(), listed.end());
        quint64 highest = 0;
        for (const auto& [key, name] : listed) {
            conversation->AddAccountRecord(newAccount(QString::number(key), name));
            highest = std::max(highest, key);
        }
        // Names without a key are numbered after the highest key. For example, keys {2, 5} and two
        // unnumbered names give 6 and 7.
        for (const QString& name : unnumbered)
            conversation->AddAccountRecord(newAccount(QString::number(++highest), name));
        // Taken from the dictionary's size rather than counted in the loops.
        made = conversation->MessageAccountRecordDictionary().size();
    } else {
        // Without a list, the array's members are numbered from 1 in array order. For example,
        // ["A", "B"] gives keys 1 and 2. A member with no usable name still gets a key, with an
        // empty name.
        const QJsonArray list = participants.value(QLatin1String("participants")).toArray();
        for (const QJsonValue& element : list) {
            QString name;
            const QJsonValue named = element.toObject().value(QLatin1String("name"));
            if (element.isObject() && named.isString() && !named.toString().isEmpty())
                name = named.toString();
            else if (element.isString())
                name = element.toString();
            else
                name = QLatin1String("");
            conversation->AddAccountRecord(newAccount(QString::number(++made), name));
        }
    }
    // More than two participants, or any joinable mode, gives type 2; otherwise type 1. For
    // example, 3 names give 2.
    conversation->setIndexType(made > 2 || !joinableMode.isEmpty() ? 2 : 1);

    // A type-2 conversation without participants takes its name from the thread path's last part.
    // For example, "alice@msgr_123" adds an account named "alice@msgr", and "bob_42" becomes the
    // display name "bob".
    if (backuptype == 2 && conversation->MessageAccountRecordDictionary().isEmpty()) {
        const QString name = lastComponent(threadPath);
        const qsizetype marker = name.indexOf(QLatin1String("@msgr_"));
        if (marker >= 0)
            conversation->AddAccountRecord(
                newAccount(QString::number(conversation->MessageAccountRecordDictionary().size() + 1),
                           name.left(marker + 5)));
        else if (name.contains(QLatin1Char('_')))
            conversation->setDisplayName(name.left(name.indexOf(QLatin1Char('_'))));
        else
            conversation->setDisplayName(name);
    }
    // Both encrypted backup types get the prefix, after any naming above.
    if (backuptype == 2 || backuptype == 3)
        conversation->setDisplayName(QStringLiteral("\U0001F512 End-to-end encrypted ") +
                                     conversation->GetDisplayName());

    GetMessageIndexList(DBTypeMainCode::Normal).insert(conversation->Key(), conversation);
    // Only during a read-back is the key queued for the batch lists that ReadMorvaxBackup clears.
    if (reading_) batchConversations_.push_back(conversation->Key());
    messageIndexRecord = conversation;
    return true;
}

// Returns nullopt when the thread is unknown. Milliseconds are divided in integers before the
// conversion to double, so 1500 becomes 1.0. Direction 1 is sent and sets my id index 0; any other
// value is received.
std::optional<QString> MessengerMessageManager::AddToApp_Message(quint64 messageID, quint64 threadID,
                                                                 quint64 timestampMs,
                                                                 quint64 participantIndex, quint64 direction,
                                                                 const QString& content) {
    const TMessageIndexRecordPtr conversation =
        GetMessageIndexList(DBTypeMainCode::Normal).value(QString::number(threadID));
    if (!conversation) return std::nullopt;
    auto record = std::make_shared<TMessageRecord>();
    record->setROWID(QString::number(messageID));
    record->setMessageAccountRecordKey(QString::number(participantIndex));
    record->setMessageIndexRecordKey(conversation->Key());
    record->setMSG(content);
    record->setUnixTime(double(timestampMs / 1000));
    record->setMessageType(MessageTypeCode::Text);
    record->setDirection(direction == 1 ? DirectionCode::Sent : DirectionCode::Received);
    if (direction == 1) record->setMyIDIndex(0);
    AddMessageRecord(record, conversation);
    return record->Key();
}

// Same rules as the text variant. The mms id is both the row id and the attachment key, so the
// record finds the attachment stored under that id by AddToApp_MMS.
std::optional<QString> MessengerMessageManager::AddToApp_Message(const QString& mmsID, quint64 threadID,
                                                                 quint64 timestampMs,
                                                                 quint64 participantIndex, quint64 direction,
                                                                 quint64 mimeType, const QString& content) {
    const TMessageIndexRecordPtr conversation =
        GetMessageIndexList(DBTypeMainCode::Normal).value(QString::number(threadID));
    if (!conversation) return std::nullopt;
    // "Clone" 3:0 keeps a media record's key apart from a text record of the same number.
    static const QVariantHash clone{{QStringLiteral("Clone"), QStringLiteral("3:0")}};
    auto record = std::make_shared<TMessageRecord>();
    record->setROWID(mmsID);
    record->setAdditionalInfo(clone);
    record->setMessageAccountRecordKey(QString::number(participantIndex));
    record->setMessageIndexRecordKey(conversation->Key());
    record->setMSG(content);
    record->setUnixTime(double(timestampMs / 1000));
    record->setMessageType(mimeType);
    record->setAttachmentFullKey(mmsID);
    record->setDirection(direction == 1 ? DirectionCode::Sent : DirectionCode::Received);
    if (direction == 1) record->setMyIDIndex(0);
    AddMessageRecord(record, conversation);
    return record->Key();
}

// Type 3 files sit in the "messages/" folder under the encrypted root. An empty root stays empty,
// so that "messages/" is never used alone. Any other type gives an empty root, so every file
// counts as missing.
QString MessengerMessageManager::rootFolder(quint64 backuptype) const {
    switch (backuptype) {
        case 1:
            return FMessageBackupFolder_;
        case 2:
            return FEncryptedMessageBackupFolder_;
        case 3:
            return FEncryptedMessageBackupFolder_.isEmpty()
                       ? QString()
                       : FEncryptedMessageBackupFolder_ + QStringLiteral("messages/");
        default:
            return {};
    }
}

// Only a missing attachment or a shared file carries text; every other media record is empty.
QString MessengerMessageManager::mediaRecordText(quint64 mimeType, const QString& returnString) {
    return mimeType == MessageTypeCode::AttachmentMissing || mimeType == MessageTypeCode::File
               ? returnString
               : QStringLiteral("");
}

// Both out values are reset first, and the return value is always empty. Unknown types leave
// mimeType Unset.
QString MessengerMessageManager::AddToApp_MMS(const QString& mmsID, const QString& mmsType,
                                              const QJsonObject& value, quint64& mimeType,
                                              QString& returnString, quint64 backuptype) {
    returnString = QLatin1String("");
    mimeType = MessageTypeCode::Unset;
    const QString root = rootFolder(backuptype);

    quint64 fileType = 0;
    bool dropDotSlash = false;
    if (mmsType == QLatin1String("photo")) {
        fileType = MessageTypeCode::Image;
        dropDotSlash = true;
    } else if (mmsType == QLatin1String("video")) {
        fileType = MessageTypeCode::Video;
        dropDotSlash = true;
    } else if (mmsType == QLatin1String("audio_file")) {
        fileType = MessageTypeCode::Audio;
        dropDotSlash = true;
    } else if (mmsType == QLatin1String("file")) {
        fileType = MessageTypeCode::File;
        dropDotSlash = true;
    } else if (mmsType == QLatin1String("gif") || mmsType == QLatin1String("sticker")) {
        fileType = MessageTypeCode::Image;
    } else if (mmsType == QLatin1String("share")) {
        const QJsonValue link = value.value(QLatin1String("link"));
        if (link.isString()) {
            mimeType = MessageTypeCode::Link;
            returnString = link.toString();
        }
        const QJsonValue shareText = value.value(QLatin1String("share_text"));
        if (shareText.isString()) {
            mimeType = MessageTypeCode::Text;
            returnString = shareText.toString();
        }
        return QStringLiteral("");
    } else if (mmsType == QLatin1String("bumped_message_metadata")) {
        const QJsonValue bumped = value.value(QLatin1String("bumped_message"));
        if (bumped.isString()) {
            mimeType = MessageTypeCode::Text;
            returnString = bumped.toString();
        }
        return QStringLiteral("");
    }
    // A type not matched above ends here, with mimeType Unset.
    if (fileType == 0) return QStringLiteral("");

    const QJsonValue uriValue = value.value(QLatin1String("uri"));
    QString uri = uriValue.isString() ? uriValue.toString() : QString();
    // For example, "./photos/a.jpg" becomes "photos/a.jpg". Gifs and stickers keep the prefix.
    if (dropDotSlash && uri.startsWith(QLatin1String("./"))) uri = uri.mid(2);
    // The uri comes from the download: a file outside its root (an absolute path, "..", a
    // link leading out) counts as missing, so nothing outside is previewed or copied out.
    const std::optional<QString> resolved =
        root.isEmpty() || uri.isEmpty() ? std::nullopt : SafePath::resolveInside(root, uri);
    if (!resolved || !QFileInfo::exists(*resolved)) {
        // Shown as the other sources show a file that did not come: a missing attachment with
        // the file's name, which goes back as the out text for the item's record.
        mimeType = MessageTypeCode::AttachmentMissing;
        // An empty uri gives an empty name.
        returnString = lastComponent(uri);
        return QStringLiteral("");
    }
    mimeType = fileType;
    // A shared file's record is its name: what a saved text and the search show of it.
    if (fileType == MessageTypeCode::File) returnString = lastComponent(uri);
    // The MIME type comes from the uri's extension alone.
    auto attachment = std::make_shared<TAttachmentRecord>();
    attachment->insert(QStringLiteral("mimetype"),
                       TMimeChecker::sharedInstance().GetMIMEFromExt(TMimeChecker::extensionOf(uri)));
    // The stored path joins the root and the uri as given, not the resolved path.
    attachment->insert(QStringLiteral("attachmentpath"), QString(root + uri));
    attachment->insert(QStringLiteral("orifilename"), lastComponent(uri));
    // Keyed by the mms id, which ReadMorvaxBackup_mms checks and the media record uses as its
    // attachment key.
    AttachmentDictionary().insert(mmsID, attachment);
    if (reading_) batchAttachments_.push_back(mmsID);
    return QStringLiteral("");
}
