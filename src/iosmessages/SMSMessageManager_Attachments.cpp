// Attachments and message pieces of the iOS Messages reader: the attachment table, the
// attachment ids per message and counts per chat, the older generation's madrid attachments
// and message pieces, and the attachment records of one message.
#include "iosmessages/SMSMessageManager.h"

#include "model/TMimeChecker.h"
#include "platform/Dispatch.h"
#include "platform/SafePath.h"

#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

namespace {

// Closes the statement on every way out.
struct Statement {
    // Null when there was no database or prepare failed; callers check it or rely on step()
    // returning false.
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (!db || sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool step() { return stmt && sqlite3_step(stmt) == SQLITE_ROW; }
};

// Result columns by name, as the first row names them; -1 for a missing one. Databases of
// different device versions order their columns differently.
int columnNamed(sqlite3_stmt* stmt, const char* name) {
    // Names compare case-insensitively through sqlite3_stricmp.
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i) {
        const char* n = sqlite3_column_name(stmt, i);
        if (n && sqlite3_stricmp(n, name) == 0) return i;
    }
    return -1;
}

// UTF-8 text of a column; NULL and a missing column give the empty text.
QString textOf(sqlite3_stmt* stmt, int column) {
    // A -1 position gives empty text here, so optional columns need no checks at the call site.
    if (column < 0) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

QByteArray bytesOf(sqlite3_stmt* stmt, int column) {
    const void* blob = sqlite3_column_blob(stmt, column);
    const int length = sqlite3_column_bytes(stmt, column);
    // A NULL or zero-length blob gives an empty array.
    return blob && length > 0 ? QByteArray(static_cast<const char*>(blob), length) : QByteArray();
}

// Writes the bytes under a name inside the folder, atomically; a name from the database that
// would leave the folder is not written.
void writeInside(const QString& folder, const QString& name, const QByteArray& data) {
    // An empty folder means nothing is written; QSaveFile replaces the target only on commit, so a
    // failed write leaves no partial file.
    if (folder.isEmpty()) return;
    const std::optional<QString> path = SafePath::resolveInside(folder, name);
    if (!path) return;
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(data);
    file.commit();
}

// The message-piece types that are kept, with the extension of their saved file.
struct PieceType {
    const char* contentType;
    const char* extension;  // empty for text, which is kept in the piece itself
};
// Content types outside this table are dropped, except image/png, which ReadDBMessage_msg_pieces
// handles before the table is searched.
constexpr PieceType kPieceTypes[] = {
    {"text/plain", ""},     {"image/jpeg", ".jpg"},      {"image/gif", ".gif"},
    {"video/3gpp", ".3gp"}, {"video/quicktime", ".mov"}, {"text/vcard", ".vcf"},
};

// U+FFFC, the object replacement character.
constexpr char16_t kObjectReplacement = 0xFFFC;

}  // namespace

// The first step both tests for rows and makes column names readable; an empty table, or a missing
// ROWID or filename column, stores nothing.
void SMSMessageManager::ReadDBMessage_attachment(quint64 section, quint64 notifyType) {
    Statement q(database_, "SELECT * FROM attachment");
    if (!q.step()) return;
    const int rowid = columnNamed(q.stmt, "ROWID");
    const int filename = columnNamed(q.stmt, "filename");
    if (rowid < 0 || filename < 0) return;
    const int mimeType = columnNamed(q.stmt, "mime_type");
    const int transferName = columnNamed(q.stmt, "transfer_name");
    const int hide = columnNamed(q.stmt, "hide_attachment");
    const int totalBytes = columnNamed(q.stmt, "total_bytes");
    // Progress advances once per row, and only in read mode 1.
    const bool reportProgress = MessageReadModeVersion() == 1;
    do {
        if (reportProgress) incProgressPosValue(section, notifyType);
        auto entry = std::make_shared<TAttachmentRecord>();
        entry->insert(QStringLiteral("attachmentpath"), textOf(q.stmt, filename));
        entry->insert(QStringLiteral("mimetype"), textOf(q.stmt, mimeType));
        entry->insert(QStringLiteral("orifilename"), textOf(q.stmt, transferName));
        // Every entry is marked with extract status "1".
        entry->insert(QStringLiteral("backupextractstatus"), QStringLiteral("1"));
        if (hide >= 0) {
            const qint32 value = sqlite3_column_int(q.stmt, hide);
            // Only values of 1 and above are stored, so an absent key stands for 0 or a missing
            // column.
            if (value >= 1) entry->insert(QStringLiteral("hide"), value);
        }
        if (totalBytes >= 0) {
            // Files of 2 GB and more are real; 64 bits keep their size right.
            const qint64 value = sqlite3_column_int64(q.stmt, totalBytes);
            if (value >= 1) entry->insert(QStringLiteral("totalbytes"), value);
        }
        // Entries are keyed by ROWID text; a repeated key replaces the earlier entry.
        AttachmentDictionary().insert(textOf(q.stmt, rowid), entry);
    } while (q.step());
}

void SMSMessageManager::ReadDBMessage_message_attachment_join_mrmv1(
    QHash<QString, QStringList>& attachmentIDs) {
    // Columns are read by their select order; e.g. message 7 with attachments 3 and 5 gives "7" →
    // ["3","5"], and an empty list gives no ids.
    Statement q(
        database_,
        "select message_id,group_concat(attachment_id) as attachment_ids from message_attachment_join "
        "group by message_id");
    while (q.step()) {
        const QString ids = textOf(q.stmt, 1);
        attachmentIDs.insert(textOf(q.stmt, 0), ids.isEmpty() ? QStringList() : ids.split(QLatin1Char(',')));
    }
}

void SMSMessageManager::ReadDBMessage_message_attachment_join_mrmv2(
    QHash<QString, qint64>& attachmentCounts) {
    // The where clause drops rows without an attachment, so a chat with none gets no entry instead
    // of a zero.
    Statement q(database_,
                "select b.chat_id, count(a.attachment_id) as attachmentcount from message_attachment_join a "
                "right join chat_message_join b on a.message_id=b.message_id where a.attachment_id > 0 "
                "group by b.chat_id");
    if (!q.step()) return;
    const int chatID = columnNamed(q.stmt, "chat_id");
    const int count = columnNamed(q.stmt, "attachmentcount");
    if (chatID < 0 || count < 0) return;
    do {
        attachmentCounts.insert(textOf(q.stmt, chatID), sqlite3_column_int(q.stmt, count));
    } while (q.step());
}

// Only attachment_guid is required; missing ROWID, filename or mime_type columns give empty text.
void SMSMessageManager::ReadDBMessage_madrid_attachment() {
    Statement q(database_, "SELECT * FROM madrid_attachment");
    if (!q.step()) return;
    const int guid = columnNamed(q.stmt, "attachment_guid");
    if (guid < 0) return;
    const int rowid = columnNamed(q.stmt, "ROWID");
    const int filename = columnNamed(q.stmt, "filename");
    const int mimeType = columnNamed(q.stmt, "mime_type");
    do {
        addToMadridAttachment(textOf(q.stmt, guid), textOf(q.stmt, rowid), textOf(q.stmt, filename),
                              textOf(q.stmt, mimeType));
    } while (q.step());
}

void SMSMessageManager::ReadDBMessage_msg_pieces() {
    Statement q(database_, "SELECT ROWID,message_id,data,part_id,content_type FROM msg_pieces");
    // A failed prepare ends the read here, before the folder is asked for.
    if (!q.stmt) return;
    QString folder;
    if (ReaderControllerInterface* c = controller()) {
        // The folder is fetched synchronously on the main thread; without a controller it stays
        // empty, so pieces are recorded but no files are written.
        Dispatch::mainSync([&] { folder = c->getDeviceTypeDataDir(false); });
    }
    while (q.step()) {
        const QString rowid = textOf(q.stmt, 0);
        const QString messageID = textOf(q.stmt, 1);
        const QString partID = textOf(q.stmt, 3);
        QString contentType = textOf(q.stmt, 4);
        // An empty content type is handled as an image/png preview.
        if (contentType.isEmpty()) contentType = QStringLiteral("image/png");
        const QByteArray data = bytesOf(q.stmt, 2);
        // Files are named from message and part, e.g. message 12, part 2 gives "12-2.mov" for
        // video/quicktime and "12-2-preview.png" for a preview.
        const QString base = messageID + QLatin1Char('-') + partID;
        if (contentType == QLatin1String("image/png")) {
            // A preview: only its file is kept.
            if (!data.isEmpty()) writeInside(folder, base + QStringLiteral("-preview.png"), data);
            // A preview adds no piece record.
            continue;
        }
        for (const PieceType& type : kPieceTypes) {
            if (contentType != QLatin1String(type.contentType)) continue;
            const QString extension = QString::fromLatin1(type.extension);
            if (extension.isEmpty()) {
                // Text is decoded as UTF-8 and kept in the piece, with no file name.
                addToMSGPieces(messageID, partID, rowid, contentType, QString::fromUtf8(data), QString(),
                               QString(), QString());
            } else {
                if (!data.isEmpty()) writeInside(folder, base + extension, data);
                // The base and extension are recorded even when the data is empty and no file was
                // written.
                addToMSGPieces(messageID, partID, rowid, contentType, QString(), base, extension, QString());
            }
            break;
        }
    }
}

bool SMSMessageManager::ParseMessageRecord_cache_has_attachment(
    const TMessageRecordPtr& record, const QStringList& attachmentList,
    const TMessageAccountRecordPtr& messageAccountRecord) {
    // An empty list returns false and leaves the text as it was.
    if (attachmentList.isEmpty()) return false;
    // The phone keeps one placeholder character in the text for each attachment.
    QString text = record->MSG();
    // The text is cleaned before any clone is copied, so every clone carries the cleaned text.
    text.remove(QChar(kObjectReplacement));
    record->setMSG(text);

    qint64 audio = 0, images = 0, videos = 0;
    TMessageRecordPtr last;
    // Each index is tried; a failed one leaves a null clone, which is not counted and still
    // becomes the last.
    for (qsizetype i = 0; i < attachmentList.size(); ++i) {
        TMessageRecordPtr clone;
        ParseMessageRecord_cache_has_attachment_AddAttachment(record, clone, i, attachmentList,
                                                              messageAccountRecord);
        if (clone) {
            switch (clone->MessageType()) {
                case MessageTypeCode::Audio:
                    ++audio;
                    break;
                case MessageTypeCode::Image:
                    ++images;
                    break;
                case MessageTypeCode::Video:
                    ++videos;
                    break;
                default:
                    break;
            }
        }
        // So a summary is attached only when the final attachment produced a clone.
        last = clone;  // only the last index may carry the summary
    }

    QString summary;
    // Audio takes precedence; otherwise e.g. 2 images and 1 video give "Attachments: 2 Images,1
    // Video", and 1 image alone gives "Attachment: 1 Image".
    if (audio >= 1) {
        summary =
            audio == 1 ? QStringLiteral("1 Audio Message") : QStringLiteral("%1 Audio Messages").arg(audio);
    } else if (images + videos > 0) {
        summary = images + videos == 1 ? QStringLiteral("Attachment: ") : QStringLiteral("Attachments: ");
        if (images == 1)
            summary += QStringLiteral("1 Image");
        else if (images >= 2)
            summary += QStringLiteral("%1 Images").arg(images);
        if (videos >= 1) {
            if (images >= 1) summary += QLatin1Char(',');
            summary += videos == 1 ? QStringLiteral("1 Video") : QStringLiteral("%1 Videos").arg(videos);
        }
    }
    // The record is the stored one itself, so the entry reaches the conversation list.
    if (last && !summary.isEmpty()) last->SetAdditionalInfo(QStringLiteral("DisplayInIndexContent"), summary);
    return true;
}

// The out clone is reset first, so any failure leaves it null; the attachment id must resolve to a
// dictionary entry whose path and mime type TMimeChecker can classify.
bool SMSMessageManager::ParseMessageRecord_cache_has_attachment_AddAttachment(
    const TMessageRecordPtr& record, TMessageRecordPtr& messageRecordClone, qint64 attachmentIndex,
    const QStringList& attachmentList, const TMessageAccountRecordPtr& messageAccountRecord) {
    messageRecordClone.reset();
    const QString attachmentID = attachmentList.value(attachmentIndex);
    if (attachmentID.isEmpty()) return false;
    const TAttachmentRecordPtr entry = AttachmentDictionary().value(attachmentID);
    if (!entry) return false;
    quint64 messageType = MessageTypeCode::Unset;
    QString ext1, ext2;
    if (!TMimeChecker::sharedInstance().GetMimeTypeDetails(
            entry->value(QStringLiteral("attachmentpath")).toString(),
            entry->value(QStringLiteral("mimetype")).toString(), messageType, ext1, ext2))
        return false;
    TMessageRecordPtr clone = record->copy();
    clone->setAttachmentFullKey(attachmentID);
    clone->setMessageType(messageType);
    // Tagged "3:" plus the attachment index, e.g. "3:0" for the first.
    clone->SetAdditionalInfo(QStringLiteral("Clone"), QStringLiteral("3:%1").arg(attachmentIndex));
    // Any non-zero read mode uses the mode-2 path.
    if (MessageReadModeVersion() != 0)
        AddMessageRecord_mrmv2(clone, messageAccountRecord);
    else
        AddMessageRecord_mrmv1(clone, messageAccountRecord);
    messageRecordClone = clone;
    return true;
}

// Reports only whether any pieces exist; the record and account are not used.
bool SMSMessageManager::ParseMessageRecord_MSG_Pieces(const TMessageRecordPtr&,
                                                      const QHash<QString, TMessagePiece>& pieces,
                                                      const TMessageAccountRecordPtr&) {
    return !pieces.isEmpty();
}

namespace {

// base + suffix when that file exists; the suffix may not carry the path out of the base's folder.
QString existingWithSuffix(const QString& base, const QString& suffix) {
    // The suffix is appended to the base, and the result must stay inside the base's folder and
    // exist, otherwise the text is empty.
    const QString path = base + suffix;
    if (!SafePath::isInside(QFileInfo(base).absolutePath(), path)) return {};
    return QFileInfo::exists(path) ? path : QString();
}

}  // namespace

QString SMSMessageManager::getAttachmentFile(const QString& file, const QString& attachmentFileExt) {
    return existingWithSuffix(file, attachmentFileExt);
}

QString SMSMessageManager::getAttachmentPreview(const QString& preview,
                                                const QString& attachmentPreviewAddon) {
    // An empty addon gives empty text without looking at the preview path.
    if (attachmentPreviewAddon.isEmpty()) return {};
    return existingWithSuffix(preview, attachmentPreviewAddon);
}
