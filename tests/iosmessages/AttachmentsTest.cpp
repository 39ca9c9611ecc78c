/*
 * Checks how SMSMessageManager reads the attachment side of a Messages database and turns a
 * message's attachment ids into records. AttachmentsTest creates sms.db through its own sqlite
 * connection, builds the tables a test needs and only then opens the same file on the reader with
 * the message-table list; TearDown closes the reader's connection before the test's. The readers
 * fill AttachmentDictionary, madrid_attachment and messagePieces, or hashes the caller passes in,
 * and each leaves them as they were when its table is absent. MessageAttachmentsTest instead fills
 * AttachmentDictionary by hand and checks the records ParseMessageRecord_cache_has_attachment
 * files in list 0, and a last test covers the static file lookups.
 */
#include "iosmessages/SMSMessageManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// The working folder a controller would name.
class FolderController : public ReaderControllerInterface {
public:
    // Hands the reader a working folder whatever the bool asks, and no search results.
    explicit FolderController(QString folder) : folder_(std::move(folder)) {}
    QString getDeviceTypeDataDir(bool) override { return folder_; }
    TSearchResultDictionary* SearchResultDictionary() override { return nullptr; }

private:
    QString folder_;
};

// A Messages database made by the test, open on the reader's connection.
class AttachmentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The database lives in the temporary folder and is removed with it.
        path_ = dir_.filePath("sms.db");
        ASSERT_EQ(sqlite3_open(path_.toUtf8().constData(), &db_), SQLITE_OK);
    }
    void TearDown() override {
        reader_.sqliteClose();
        sqlite3_close(db_);
    }

    // A failing statement fails the test and prints the SQL that failed; the ASSERT only ends this
    // helper.
    void exec(const char* sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    // Bound through a prepared statement so raw bytes go in as a BLOB; SQLITE_TRANSIENT makes
    // sqlite copy each buffer, and an invalid contentType stores NULL rather than an empty string.
    void insertPiece(qint64 rowid, const QString& messageID, const QByteArray& data, const QString& partID,
                     const QVariant& contentType) {
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO msg_pieces VALUES (?,?,?,?,?)", -1, &stmt, nullptr),
                  SQLITE_OK);
        const QByteArray message = messageID.toUtf8(), part = partID.toUtf8(),
                         type = contentType.toString().toUtf8();
        sqlite3_bind_int64(stmt, 1, rowid);
        sqlite3_bind_text(stmt, 2, message.constData(), message.size(), SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 3, data.constData(), data.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, part.constData(), part.size(), SQLITE_TRANSIENT);
        if (contentType.isValid())
            sqlite3_bind_text(stmt, 5, type.constData(), type.size(), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(stmt, 5);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }

    // The reader opens the same file with its list of message tables; each test creates its tables
    // before this call.
    void open() { ASSERT_TRUE(reader_.sqliteOpen(path_, SMSMessageManager::kMessageTables)); }

    QTemporaryDir dir_;
    QString path_;
    sqlite3* db_ = nullptr;
    SMSMessageManager reader_;
};

// The columns are out of the usual order, which the reader matches by name. Row 1 has total_bytes
// 0 and hide_attachment 0 and gets neither "totalbytes" nor "hide"; row 2 has NULL mime_type and
// transfer_name, which read as empty strings.
TEST_F(AttachmentsTest, ReadsAttachmentEntriesByColumnName) {
    exec(
        "CREATE TABLE attachment (total_bytes INTEGER, ROWID INTEGER PRIMARY KEY, hide_attachment INTEGER, "
        "mime_type TEXT, filename TEXT, transfer_name TEXT);"
        "INSERT INTO attachment VALUES (0, 1, 0, 'image/jpeg', '~/Library/SMS/Attachments/a/IMG_1.jpg', "
        "'IMG_1.jpg');"
        "INSERT INTO attachment VALUES (3000000000, 2, 1, NULL, '~/Library/SMS/Attachments/b/v.mov', NULL);");
    open();
    reader_.ReadDBMessage_attachment(0, 1);
    ASSERT_EQ(reader_.AttachmentDictionary().size(), 2);

    const TAttachmentRecord first = *reader_.AttachmentDictionary().value("1");
    EXPECT_EQ(first.value("attachmentpath").toString(), "~/Library/SMS/Attachments/a/IMG_1.jpg");
    EXPECT_EQ(first.value("mimetype").toString(), "image/jpeg");
    EXPECT_EQ(first.value("orifilename").toString(), "IMG_1.jpg");
    EXPECT_EQ(first.value("backupextractstatus").toString(), "1");
    EXPECT_FALSE(first.contains("hide"));
    EXPECT_FALSE(first.contains("totalbytes"));

    const TAttachmentRecord second = *reader_.AttachmentDictionary().value("2");
    EXPECT_EQ(second.value("mimetype").toString(), "");
    EXPECT_EQ(second.value("orifilename").toString(), "");
    EXPECT_EQ(second.value("hide").toInt(), 1);
    EXPECT_EQ(second.value("totalbytes").toLongLong(), 3000000000LL);  // past 32 bits, kept whole

    // A second reading without clear replaces entries under the same key.
    exec("UPDATE attachment SET filename = '~/new.jpg' WHERE ROWID = 1");
    reader_.ReadDBMessage_attachment(0, 0);
    EXPECT_EQ(reader_.AttachmentDictionary().value("1")->value("attachmentpath").toString(), "~/new.jpg");
}

// Only filename is needed for an entry: it is kept with empty mimetype and orifilename, and a
// mime_type in another table is not taken for the attachment table's. Without filename nothing is
// read at all, even though mime_type is there.
TEST_F(AttachmentsTest, OptionalColumnsMayBeMissingButRequiredOnesMayNot) {
    exec(
        "CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY, filename TEXT);"
        "INSERT INTO attachment VALUES (4, '~/x.heic');"
        "CREATE TABLE other (ROWID INTEGER PRIMARY KEY, mime_type TEXT);");
    open();
    reader_.ReadDBMessage_attachment(0, 0);
    const TAttachmentRecord entry = *reader_.AttachmentDictionary().value("4");
    EXPECT_EQ(entry.value("mimetype").toString(), "");
    EXPECT_EQ(entry.value("orifilename").toString(), "");

    reader_.clear();
    exec(
        "DROP TABLE attachment; CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY, mime_type TEXT);"
        "INSERT INTO attachment VALUES (5, 'image/png');");
    reader_.ReadDBMessage_attachment(0, 0);
    EXPECT_TRUE(reader_.AttachmentDictionary().isEmpty());
}

// Attachment ids are grouped per message in row order: 10 gets 1 and 2, 11 gets 3. The counts add
// attachments per chat, not messages: chat 5 holds 10, 11 and 12, whose 2 + 1 + 0 attachments give
// 3, and chat 6, whose message 13 has none, gets no entry.
TEST_F(AttachmentsTest, AttachmentIdsPerMessageAndCountsPerChat) {
    exec(
        "CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER);"
        "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);"
        "INSERT INTO message_attachment_join VALUES (10, 1), (10, 2), (11, 3);"
        "INSERT INTO chat_message_join VALUES (5, 10), (5, 11), (5, 12), (6, 13);");
    open();
    QHash<QString, QStringList> ids;
    reader_.ReadDBMessage_message_attachment_join_mrmv1(ids);
    EXPECT_EQ(ids.size(), 2);
    EXPECT_EQ(ids.value("10"), (QStringList{"1", "2"}));
    EXPECT_EQ(ids.value("11"), QStringList{"3"});

    QHash<QString, qint64> counts;
    reader_.ReadDBMessage_message_attachment_join_mrmv2(counts);
    EXPECT_EQ(counts, (QHash<QString, qint64>{{"5", 3}}));
}

// Only a message table exists, so every reader finds its table missing, and the caller's hashes
// keep their earlier entries.
TEST_F(AttachmentsTest, TablesOfTheOtherGenerationLeaveEverythingUnchanged) {
    exec("CREATE TABLE message (ROWID INTEGER PRIMARY KEY)");
    open();
    QHash<QString, QStringList> ids{{"1", {"9"}}};
    QHash<QString, qint64> counts{{"2", 7}};
    reader_.ReadDBMessage_message_attachment_join_mrmv1(ids);
    reader_.ReadDBMessage_message_attachment_join_mrmv2(counts);
    reader_.ReadDBMessage_attachment(0, 0);
    reader_.ReadDBMessage_madrid_attachment();
    reader_.ReadDBMessage_msg_pieces();
    EXPECT_EQ(ids.value("1"), QStringList{"9"});
    EXPECT_EQ(counts.value("2"), 7);
    EXPECT_TRUE(reader_.AttachmentDictionary().isEmpty());
    EXPECT_TRUE(reader_.madrid_attachment().isEmpty());
    EXPECT_TRUE(reader_.messagePieces().isEmpty());
}

TEST_F(AttachmentsTest, MadridAttachmentsAreFiledByTheirGuid) {
    exec(
        "CREATE TABLE madrid_attachment (ROWID INTEGER PRIMARY KEY, attachment_guid TEXT, filename TEXT, "
        "mime_type TEXT);"
        "INSERT INTO madrid_attachment VALUES (3, 'AB-12', '~/Library/SMS/Attachments/p.jpg', "
        "'image/jpeg');");
    open();
    reader_.ReadDBMessage_madrid_attachment();
    // Keyed by attachment_guid rather than ROWID, which moves into the entry as text.
    const QVariantHash entry = reader_.madrid_attachment().value("AB-12");
    EXPECT_EQ(entry.value("rowid").toString(), "3");
    EXPECT_EQ(entry.value("filename").toString(), "~/Library/SMS/Attachments/p.jpg");
    EXPECT_EQ(entry.value("mime_type").toString(), "image/jpeg");
}

// Each kept piece is written to the controller's folder as "<message_id>-<part_id>" plus an
// extension from its content type; a piece without type becomes "-preview.png" and is not
// registered, text/plain goes into "message" without a file, a piece without data is registered
// with its extension but no file, and application/pdf is dropped. Of message 7 only parts 1, 2 and
// 3 end up in messagePieces.
TEST_F(AttachmentsTest, MessagePiecesAreSavedInTheWorkingFolderAndRegistered) {
    const QString work = dir_.filePath("work/");
    ASSERT_TRUE(QDir().mkpath(work));
    FolderController controller(work);
    // The reader gets its working folder from this controller.
    reader_.setController(&controller);
    exec(
        "CREATE TABLE msg_pieces (ROWID INTEGER PRIMARY KEY, message_id TEXT, data BLOB, part_id TEXT, "
        "content_type TEXT)");
    insertPiece(1, "7", "PNGDATA", "0", QVariant());  // no type: a preview
    insertPiece(2, "7", "Hi there", "1", "text/plain");
    insertPiece(3, "7", "MOVDATA", "2", "video/quicktime");
    insertPiece(4, "7", {}, "3", "image/jpeg");                 // no data: registered, no file
    insertPiece(5, "7", "X", "4", "application/pdf");           // not a kept type
    insertPiece(6, "../../escaped", "EVIL", "5", "image/gif");  // a name that leaves the folder
    open();
    reader_.ReadDBMessage_msg_pieces();

    // An unopenable file reads as "<missing>", so absence compares like content.
    auto fileText = [&](const QString& name) {
        QFile f(work + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    EXPECT_EQ(fileText("7-0-preview.png"), "PNGDATA");
    EXPECT_EQ(fileText("7-2.mov"), "MOVDATA");
    EXPECT_EQ(fileText("7-3.jpg"), "<missing>");
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("escaped-5.gif")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dir_.path()).dir().filePath("escaped-5.gif")));

    const auto pieces = reader_.messagePieces().value("7");
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_FALSE(pieces.contains("0"));
    EXPECT_EQ(pieces.value("1").value("message").toString(), "Hi there");
    EXPECT_EQ(pieces.value("1").value("attachment").toString(), "");
    EXPECT_EQ(pieces.value("2").value("attachment").toString(), "7-2");
    EXPECT_EQ(pieces.value("2").value("attachmentfileext1").toString(), ".mov");
    EXPECT_EQ(pieces.value("2").value("rowid").toString(), "3");
    EXPECT_EQ(pieces.value("3").value("attachmentfileext1").toString(), ".jpg");
    // Parsing a record from pieces succeeds with message 7's three parts and fails on an empty
    // map.
    EXPECT_TRUE(reader_.ParseMessageRecord_MSG_Pieces(std::make_shared<TMessageRecord>(), pieces, nullptr));
    EXPECT_FALSE(reader_.ParseMessageRecord_MSG_Pieces(std::make_shared<TMessageRecord>(), {}, nullptr));
}

// The attachment records of one message, read in conversation-first mode so that each record
// is filed under its key without a conversation.
class MessageAttachmentsTest : public ::testing::Test {
protected:
    // Six entries keyed "1" to "6", each with only a path and a mime type: two images, a video,
    // two audio types and a document.
    void SetUp() override {
        reader_.setMessageReadModeVersion(1);
        const QList<std::pair<QString, QString>> files = {{"1", "image/jpeg"},      {"2", "image/png"},
                                                          {"3", "video/quicktime"}, {"4", "audio/x-caf"},
                                                          {"5", "application/pdf"}, {"6", "audio/amr"}};
        for (const auto& [id, mime] : files) {
            auto entry = std::make_shared<TAttachmentRecord>();
            entry->insert("attachmentpath", QStringLiteral("~/Library/SMS/Attachments/%1").arg(id));
            entry->insert("mimetype", mime);
            reader_.AttachmentDictionary().insert(id, entry);
        }
    }

    // Every record made from this message has a key containing its ROWID 532, as in "1-532-3:0";
    // the number after the colon is the attachment's position in the list.
    TMessageRecordPtr message(const QString& text) {
        auto record = std::make_shared<TMessageRecord>();
        record->setROWID("532");
        record->setMSG(text);
        record->setDirection(DirectionCode::Sent);
        return record;
    }

    TMessageAccountRecordPtr sender() {
        auto account = std::make_shared<TMessageAccountRecord>();
        account->addAddress("+15550100");
        return account;
    }

    TMessageRecordPtr stored(const QString& key) { return reader_.GetMessageRecordList(0).value(key); }

    SMSMessageManager reader_;
};

// The summary counts images and videos by kind ("Attachment" for one file, "Attachments" for
// more), while any audio file, caf or amr, replaces it with an audio count; a document alone gives
// none. An unknown id makes no record but keeps the position numbers of the rest, and when it is
// last no record carries the summary.
TEST_F(MessageAttachmentsTest, OneRecordPerAttachmentAndASummaryOnTheLast) {
    struct Case {
        const char* name;
        QStringList attachments;
        QStringList expectedKeys;  // the records made, in list order
        QString summary;           // on the last record; empty for none
    };
    const Case cases[] = {
        {"one picture", {"1"}, {"1-532-3:0"}, "Attachment: 1 Image"},
        {"pictures and a video",
         {"1", "2", "3"},
         {"1-532-3:0", "1-532-3:1", "1-532-3:2"},
         "Attachments: 2 Images,1 Video"},
        {"videos only", {"3", "3", "3"}, {"1-532-3:0", "1-532-3:1", "1-532-3:2"}, "Attachments: 3 Videos"},
        {"a voice message outweighs pictures", {"4", "1"}, {"1-532-3:0", "1-532-3:1"}, "1 Audio Message"},
        {"two voice messages", {"4", "6"}, {"1-532-3:0", "1-532-3:1"}, "2 Audio Messages"},
        {"a document has no summary", {"5"}, {"1-532-3:0"}, ""},
        {"an unknown id in the middle keeps the others' numbers",
         {"1", "99", "2"},
         {"1-532-3:0", "1-532-3:2"},
         "Attachments: 2 Images"},
        {"an unknown last id leaves every record without summary", {"1", "99"}, {"1-532-3:0"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is emptied so each case counts only its own records.
        reader_.GetMessageRecordList(0).clear();
        ASSERT_TRUE(reader_.ParseMessageRecord_cache_has_attachment(message("x"), c.attachments, sender()));
        EXPECT_EQ(reader_.GetMessageRecordList(0).size(), c.expectedKeys.size());
        for (const QString& key : c.expectedKeys) {
            const TMessageRecordPtr record = stored(key);
            ASSERT_TRUE(record) << key.toStdString();
            // Only the record of the list's last index may carry the summary.
            const bool isLast = key.section(':', 1).toInt() == c.attachments.size() - 1;
            EXPECT_EQ(record->GetAdditionalInfo("DisplayInIndexContent").toString(), isLast ? c.summary : "")
                << key.toStdString();
        }
    }
}

// U+FFFC is removed from the source record's text as well as the copy's; the copy is a new record
// that keeps the source's additional info and points at attachment "1", while the source gets no
// "Clone" info.
TEST_F(MessageAttachmentsTest, TheRecordCopiesTheMessageAndNamesItsAttachment) {
    const TMessageRecordPtr record = message(QStringLiteral("Look") + QChar(0xFFFC));
    record->SetAdditionalInfo("kept", "yes");
    ASSERT_TRUE(reader_.ParseMessageRecord_cache_has_attachment(record, {"1"}, sender()));
    EXPECT_EQ(record->MSG(), "Look");
    const TMessageRecordPtr image = stored("1-532-3:0");
    ASSERT_TRUE(image);
    EXPECT_NE(image, record);
    EXPECT_EQ(image->MSG(), "Look");
    EXPECT_EQ(image->AttachmentFullKey(), "1");
    EXPECT_EQ(image->MessageType(), MessageTypeCode::Image);
    EXPECT_EQ(image->GetAdditionalInfo("kept").toString(), "yes");
    EXPECT_FALSE(record->GetAdditionalInfo("Clone").isValid());

    // An unknown id returns false and sets out to null; index 3 lies past a one-id list and also
    // fails, as does an empty list.
    TMessageRecordPtr out = record;
    EXPECT_FALSE(
        reader_.ParseMessageRecord_cache_has_attachment_AddAttachment(record, out, 0, {"99"}, sender()));
    EXPECT_FALSE(out);
    EXPECT_FALSE(
        reader_.ParseMessageRecord_cache_has_attachment_AddAttachment(record, out, 3, {"1"}, sender()));
    EXPECT_FALSE(reader_.ParseMessageRecord_cache_has_attachment(record, {}, sender()));
}

// getAttachmentFile returns base plus extension only when that file exists, and an empty extension
// gives no preview. The last call builds "<dir>/sub/7-2/../../secret", which resolves to the
// existing "<dir>/secret", and still returns empty.
TEST(SMSMessageManagerFiles, FileHelpersAnswerOnlyForExistingFilesBesideTheBase) {
    QTemporaryDir dir;
    const QString base = dir.filePath("7-2");
    QFile f(base + ".mov");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QFile outside(dir.filePath("secret"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();

    EXPECT_EQ(SMSMessageManager::getAttachmentFile(base, ".mov"), base + ".mov");
    EXPECT_EQ(SMSMessageManager::getAttachmentFile(base, ".jpg"), "");
    EXPECT_EQ(SMSMessageManager::getAttachmentPreview(base, ".mov"), base + ".mov");
    EXPECT_EQ(SMSMessageManager::getAttachmentPreview(base, ""), "");
    const QString inner = dir.filePath("sub/7-2");
    EXPECT_EQ(SMSMessageManager::getAttachmentFile(inner, "/../../secret"), "");
}

}  // namespace
