// The message files: one conversation's JSON (the plain download's and the inbox layout's
// form, or the flat layout's), turned into rows of the working database and into records.
#include "messenger/MessengerMessageManager.h"
#include "model/TMimeChecker.h"
#include "platform/RegularFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonParseError>

namespace {

// Reads one conversation's message file into a thread row and conversation record, then into
// message, media and reaction rows and their records. The two readers differ only in the flatForm
// flag. Each reads and parses the file, then gets the conversation from fileConversation: on the
// first file it is made, and on later ones it is looked up by threadID. Each then hands the
// messages array to readMessages. That method resolves each sender to a participant key, adding
// participants as it meets them. It writes media and reaction rows before the message row that
// lists their ids, files records through AddToApp_MMS and AddToApp_Message, and finally stores the
// name-to-key list in the thread row. Both readers return false at once after a failed batch
// commit.
QString textOf(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString(QLatin1String(""));
}

// A JSON number as unsigned milliseconds or seconds; 0 when it is none or negative.
quint64 unsignedOf(const QJsonValue& value) {
    // Non-numbers, zero, negatives, NaN and values beyond the quint64 range all give 0, so the
    // conversion never overflows. A fraction is truncated: 1600000000.9 gives 1600000000.
    if (!value.isDouble()) return 0;
    const double number = value.toDouble();
    return number > 0 && number < 1.8e19 ? quint64(number) : 0;
}

// The ids joined by ",", the empty text (never a null one) when there is none.
QString joinIDs(const QStringList& ids) {
    return ids.isEmpty() ? QString(QLatin1String("")) : ids.join(QLatin1Char(','));
}

// The path up to, but not including, its last "/"; "a/b/message_1.json" gives "a/b". A path
// without "/" gives a null text.
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

}  // namespace

// This reads the plain download's and the inbox layout's form; the file size and progress are not
// used. It returns false for an unreadable or unparsable file, or for a top level that is not a
// non-empty object. Otherwise it returns true, even if no message was written.
bool MessengerMessageManager::ReadFacebookBackup_messages_V1(const QString& filePath, quint64& threadID,
                                                             quint64 backuptype, quint64, quint64&) {
    if (readFailed_) return false;
    const std::optional<QByteArray> bytes = RegularFile::readAll(filePath);
    if (!bytes) return false;
    QJsonParseError error{};
    const QJsonDocument document = getDictionaryFromBytes(*bytes, backuptype, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().isEmpty())
        return false;
    const QJsonObject top = document.object();
    bool changed = false;
    const TMessageIndexRecordPtr conversation =
        fileConversation(top, filePath, threadID, backuptype, false, changed);
    if (!conversation) return false;
    readMessages(top.value(QLatin1String("messages")).toArray(), *conversation, threadID, backuptype, false,
                 changed);
    return true;
}

// This reads the flat layout's form, with the same results as ReadFacebookBackup_messages_V1.
bool MessengerMessageManager::ReadFacebookBackup_messages_V2(const QString& filePath, quint64& threadID,
                                                             quint64 backuptype, quint64, quint64&) {
    if (readFailed_) return false;
    const std::optional<QByteArray> bytes = RegularFile::readAll(filePath);
    if (!bytes) return false;
    QJsonParseError error{};
    const QJsonDocument document = getDictionaryFromBytes(*bytes, backuptype, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().isEmpty())
        return false;
    const QJsonObject top = document.object();
    bool changed = false;
    const TMessageIndexRecordPtr conversation =
        fileConversation(top, filePath, threadID, backuptype, true, changed);
    if (!conversation) return false;
    readMessages(top.value(QLatin1String("messages")).toArray(), *conversation, threadID, backuptype, true,
                 changed);
    return true;
}

// With threadID set, this returns the conversation filed under its decimal number, or null if
// there is none. Otherwise it takes the thread's fields from the top level and writes the thread
// row, which sets threadID. It then files a new conversation; changed becomes true only in that
// case.
TMessageIndexRecordPtr MessengerMessageManager::fileConversation(const QJsonObject& top,
                                                                 const QString& filePath, quint64& threadID,
                                                                 quint64 backuptype, bool flatForm,
                                                                 bool& changed) {
    changed = false;
    if (threadID != 0) return GetMessageIndexList(DBTypeMainCode::Normal).value(QString::number(threadID));

    QString title;
    // When the file does not say otherwise, the owner is taken to be still a participant.
    quint64 isStillParticipant = 1;
    QString threadPath;
    const QString folder = folderOf(filePath);
    if (!flatForm) {
        title = textOf(top, QLatin1String("title"));
        const QJsonValue still = top.value(QLatin1String("is_still_participant"));
        // The flag is accepted as a boolean or as a number; any nonzero number counts as still
        // participating.
        if (still.isBool())
            isStillParticipant = still.toBool() ? 1 : 0;
        else if (still.isDouble())
            isStillParticipant = still.toDouble() != 0 ? 1 : 0;
        threadPath = textOf(top, QLatin1String("thread_path"));
        // Without a thread_path, the path is the file's folder with the download root removed.
        // Folder "/d/messages/inbox/x" with root "/d/" gives "messages/inbox/x". For backuptype 3
        // no root applies, so the path stays empty.
        if (threadPath.isEmpty()) {
            const QString root = backuptype == 1   ? FMessageBackupFolder_
                                 : backuptype == 2 ? FEncryptedMessageBackupFolder_
                                                   : QString();
            if (!root.isEmpty()) threadPath = QString(folder).remove(root);
        }
    } else {
        title = textOf(top, QLatin1String("threadName"));
        // The flat layout's threadName loses its last "_" and everything after it, so "chat_5"
        // becomes "chat".
        if (backuptype == 3) {
            const qsizetype underscore = title.lastIndexOf(QLatin1Char('_'));
            if (underscore >= 0) title.truncate(underscore);
        }
        if ((backuptype == 2 || backuptype == 3) && !FEncryptedMessageBackupFolder_.isEmpty())
            threadPath = QString(folder).remove(FEncryptedMessageBackupFolder_);
    }
    // This keeps the thread path an empty text rather than a null one, which textColumn would bind
    // as NULL.
    if (threadPath.isNull()) threadPath = QLatin1String("");

    const QJsonValue imageValue = top.value(QLatin1String("image"));
    const QJsonObject image = imageValue.isObject() ? imageValue.toObject() : QJsonObject();
    // Joinable mode and participants are each wrapped under their own key; when absent they stay
    // empty objects.
    QJsonObject joinable;
    const QJsonValue joinableValue = top.value(QLatin1String("joinable_mode"));
    if (joinableValue.isObject()) joinable.insert(QLatin1String("joinable_mode"), joinableValue);
    QJsonObject participants;
    const QJsonValue participantsValue = top.value(QLatin1String("participants"));
    if (participantsValue.isArray()) participants.insert(QLatin1String("participants"), participantsValue);

    // The flat layout names no owner: the first member of the first conversation is taken.
    if (flatForm && backuptype == 3 && GetMyID(0).isEmpty() && !participantsValue.toArray().isEmpty()) {
        // A member given as an object contributes its "name"; otherwise the value's text is taken,
        // which is empty for a non-string.
        const QJsonValue first = participantsValue.toArray().first();
        AddMyID(first.isObject() ? first.toObject().value(QLatin1String("name")).toString()
                                 : first.toString());
    }

    // The result is not checked here: on failure threadID stays 0, AddToApp_Thread returns false,
    // and the file is given up.
    AddToDB_Thread(threadPath, participants, title, isStillParticipant, image, joinable, backuptype,
                   threadID);
    TMessageIndexRecordPtr conversation;
    if (!AddToApp_Thread(threadID, threadPath, participants, QJsonObject(), title, isStillParticipant, image,
                         joinable, conversation, backuptype))
        return nullptr;
    changed = true;
    return conversation;
}

// Writes and files each message of the array in order. New senders become accounts of the
// conversation, and the thread row's participant list is rewritten when anything changed.
void MessengerMessageManager::readMessages(const QJsonArray& messages, TMessageIndexRecord& conversation,
                                           quint64 threadID, quint64 backuptype, bool flatForm,
                                           bool& changed) {
    const QString owner = GetMyID(0);
    // Display name to participant key, as the conversation knows them so far.
    QHash<QString, QString> names;
    // The names map is seeded from the conversation's accounts; an account without a person record
    // is keyed under the null text.
    for (const TMessageAccountRecordPtr& account : conversation.MessageAccountRecordDictionary().values())
        names.insert(account->ABPersonRecord() ? account->ABPersonRecord()->FullName() : QString(),
                     account->Key());

    // Only the flat form with backuptype 3, and the other form with backuptypes 1 and 2, tell the
    // owner apart. Otherwise every message gets participant index 0 and direction 0.
    const bool ownerTest = flatForm ? backuptype == 3 : (backuptype == 1 || backuptype == 2);
    const QLatin1String senderKey(flatForm ? "senderName" : "sender_name");
    const QLatin1String textKey(flatForm ? "text" : "content");
    QStringList mmsIDs;
    QStringList reactionIDs;

    for (const QJsonValue& messageValue : messages) {
        // A stopped read leaves the rest, and the participant list too: the import is given up.
        if (stopRequested()) return;
        const QJsonObject message = messageValue.toObject();
        TMessageRecordPtr last;

        const QString sender = textOf(message, senderKey);
        bool isOwner = false;
        // The inbox layout marks the owner's messages with the sender "@me"; the other cases
        // compare the sender with GetMyID(0).
        if (ownerTest)
            isOwner = backuptype == 2 && !flatForm ? sender == QLatin1String("@me") : sender == owner;
        quint64 participantIndex = 0;
        const quint64 direction = isOwner ? 1 : 0;
        if (ownerTest && !isOwner) {
            // An unknown sender finds no key, so its text converts to 0 and a new account is made.
            participantIndex = names.value(sender).toULongLong();
            if (participantIndex == 0) {
                // The new key is one more than the current account count: with 2 accounts, the new
                // sender gets "3".
                const QString key = QString::number(conversation.MessageAccountRecordDictionary().size() + 1);
                auto person = std::make_shared<TMessagePersonRecord>();
                person->setFullName(sender);
                auto account = std::make_shared<TMessageAccountRecord>();
                account->setKey(key);
                account->setABPersonRecord(person);
                conversation.AddAccountRecord(account);
                names.insert(sender, key);
                changed = true;
                participantIndex = key.toULongLong();
            }
        }

        quint64 time = 0;
        // The plain form prefers timestamp_ms and falls back to timestamp in seconds times 1000,
        // so 1600000000 becomes 1600000000000. The flat form's timestamp is taken as it is.
        if (!flatForm) {
            time = unsignedOf(message.value(QLatin1String("timestamp_ms")));
            if (time == 0) time = unsignedOf(message.value(QLatin1String("timestamp"))) * 1000;
        } else {
            time = unsignedOf(message.value(QLatin1String("timestamp")));
        }
        const QString text = textOf(message, textKey);

        mmsIDs.clear();
        reactionIDs.clear();
        // Writes the item's mms row first. Only with its id does it type the item, file its
        // attachment and add its record. last follows the latest record filed, so the reactions go
        // to it.
        auto addItem = [&](const QString& type, const QJsonObject& item) {
            const std::optional<QString> id = AddToDB_MMS(type, item, backuptype);
            if (!id) return;  // no row, no record
            mmsIDs.append(*id);
            quint64 messageType = MessageTypeCode::Unset;
            QString returned;
            AddToApp_MMS(*id, type, item, messageType, returned, backuptype);
            if (AddToApp_Message(*id, threadID, time, participantIndex, direction, messageType,
                                 mediaRecordText(messageType, returned)))
                last = lastAdded_;
        };
        if (!flatForm) {
            // Within a message, records are filed in this order of arrays, then for sticker, share
            // and bumped message metadata.
            static const std::pair<const char*, const char*> arrays[] = {{"photos", "photo"},
                                                                         {"videos", "video"},
                                                                         {"audio_files", "audio_file"},
                                                                         {"gifs", "gif"},
                                                                         {"files", "file"}};
            for (const auto& [key, type] : arrays) {
                const QJsonValue list = message.value(QLatin1String(key));
                if (!list.isArray()) continue;
                for (const QJsonValue& item : list.toArray())
                    if (item.isObject()) addItem(QLatin1String(type), item.toObject());
            }
            for (const char* key : {"sticker", "share", "bumped_message_metadata"}) {
                const QJsonValue item = message.value(QLatin1String(key));
                if (item.isObject()) addItem(QLatin1String(key), item.toObject());
            }
        } else {
            const QJsonValue media = message.value(QLatin1String("media"));
            // In the flat form only messages of type "media" carry items, and each item's kind
            // comes from the mime type of its uri.
            if (media.isArray() &&
                message.value(QLatin1String("type")).toString() == QLatin1String("media")) {
                for (const QJsonValue& itemValue : media.toArray()) {
                    const QJsonObject item = itemValue.toObject();
                    const QJsonValue uri = item.value(QLatin1String("uri"));
                    if (!itemValue.isObject() || !uri.isString()) continue;
                    quint64 messageType = MessageTypeCode::Unset;
                    QString ext1, ext2;
                    TMimeChecker::sharedInstance().GetMimeTypeDetails(uri.toString(), QString(), messageType,
                                                                      ext1, ext2);
                    // Any other named file (a document, an archive) is a shared file: it is
                    // shown by its name rather than passed over.
                    const char* type = messageType == MessageTypeCode::Video   ? "video"
                                       : messageType == MessageTypeCode::Audio ? "audio_file"
                                       : messageType == MessageTypeCode::Image ? "photo"
                                       : messageType == MessageTypeCode::Unset ? nullptr
                                                                               : "file";
                    // Items whose mime type stays unset are passed over: they get no row and no
                    // record.
                    if (type) addItem(QLatin1String(type), item);
                }
            }
        }

        const QJsonValue reactions = message.value(QLatin1String("reactions"));
        const QJsonArray reactionList = reactions.toArray();
        // Reactions become mms rows of type "reaction" only; no record is filed for them.
        for (const QJsonValue& reaction : reactionList) {
            if (!reaction.isObject()) continue;
            if (const std::optional<QString> id =
                    AddToDB_MMS(QStringLiteral("reaction"), reaction.toObject(), backuptype))
                reactionIDs.append(*id);
        }

        // A message with no text, no stored item and no reaction writes no row. A text record is
        // added only when there is text and its row was written.
        if (!text.isEmpty() || !mmsIDs.isEmpty() || !reactionIDs.isEmpty()) {
            const quint64 messageID = AddToDB_Message(threadID, time, participantIndex, direction, text,
                                                      joinIDs(mmsIDs), joinIDs(reactionIDs), backuptype);
            // The text record is filed after the media records, so when there is text, it becomes
            // last.
            if (messageID != 0 && !text.isEmpty() &&
                AddToApp_Message(messageID, threadID, time, participantIndex, direction, text))
                last = lastAdded_;
        }

        if (last && !reactionList.isEmpty()) {
            QVariantMap counts;
            // Each reaction string is counted: two "A" and one "B" give {"A":2,"B":1}. The counts
            // are stored as MessageReaction on the message's last record.
            for (const QJsonValue& reaction : reactionList) {
                const QString emoji = reaction.toObject().value(QLatin1String("reaction")).toString();
                if (!emoji.isEmpty()) counts[emoji] = counts.value(emoji).toLongLong() + 1;
            }
            if (!counts.isEmpty()) last->SetAdditionalInfo(QStringLiteral("MessageReaction"), counts);
        }
    }

    // The list is written only when fileConversation or this call added something. Because names
    // holds the earlier participants too, the row gets the whole list; a stopped read returns
    // before this.
    if (changed) {
        QJsonObject list;
        for (auto it = names.cbegin(); it != names.cend(); ++it) list.insert(it.key(), it.value());
        UpdateToDB_Thread(threadID, list);
    }
}
