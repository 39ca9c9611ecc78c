/*
 * Checks the reader's deletion calls against a small sms.db built fresh for each test in a
 * temporary folder. SetUp writes the file and closes its own connection. The tests then call the
 * four delete methods and inspect the outcome through column(), which reads on a separate
 * read-only connection. Message deletion closes the reader's connection when done, even on
 * failure, while the other calls leave it open. Those tests therefore call sqliteClose before
 * reading the file back.
 */
#include "iosmessages/SMSMessageManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class Removal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath("sms.db");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // The phone's own triggers call read(), which only the phone defines.
        const char* schema =
            "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT);"
            "CREATE TABLE msg_pieces (ROWID INTEGER PRIMARY KEY, data TEXT);"
            "CREATE TABLE madrid_attachment (ROWID INTEGER PRIMARY KEY, filename TEXT);"
            "CREATE TABLE seen (value);"
            "CREATE TRIGGER after_delete AFTER DELETE ON message BEGIN "
            "INSERT INTO seen VALUES (read(old.text)); END;"
            "INSERT INTO message VALUES (1, 'a'), (2, 'b'), (3, 'c');"
            "INSERT INTO msg_pieces VALUES (5, 'p5'), (6, 'p6'), (7, 'p7');"
            "INSERT INTO madrid_attachment VALUES (5, 'f5'), (6, 'f6'), (7, 'f7');";
        // The schema runs as one multi-statement exec; creating the trigger succeeds without
        // read() existing, and only a delete that fires it needs the function.
        ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // Returns the first column of every row of sql, read on its own read-only connection so
    // checking the file cannot change it; SQL NULL becomes the text "NULL" so it stays distinct
    // from an empty string.
    QStringList column(const char* sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK);
        QStringList values;
        while (sqlite3_step(s) == SQLITE_ROW)
            values << (sqlite3_column_type(s, 0) == SQLITE_NULL
                           ? QStringLiteral("NULL")
                           : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return values;
    }

    QTemporaryDir folder;
    QString path;
    // One reader per test; whether it still holds a connection after a call is visible through
    // database().
    SMSMessageManager reader;
};

TEST_F(Removal, MessagesAreDeletedThroughThePhonesTriggers) {
    // ROWIDs come as texts or numbers; one that no row has counts as deleted.
    EXPECT_TRUE(reader.deleteSMSByRowIDs(path, {QStringLiteral("1"), 3, 42}));
    // Rows 1 and 3 go, 42 matches no row, so only row 2 remains and the call still reports
    // success.
    EXPECT_EQ(column("SELECT ROWID FROM message"), QStringList{"2"});
    // The trigger fired once per deleted row, twice here, and read() yielded NULL each time, so
    // the reader's connection supplies a read() the trigger can call.
    EXPECT_EQ(column("SELECT value FROM seen"), (QStringList{"NULL", "NULL"}));
    // Message deletion closes its connection before returning.
    EXPECT_FALSE(reader.database());
}

TEST_F(Removal, NothingIsCreatedOrTouchedWithoutCause) {
    const QString missing = folder.filePath("none.db");
    // Empty ID lists return true, and the missing file is not created.
    EXPECT_TRUE(reader.deleteSMSByRowIDs(missing, {}));
    EXPECT_TRUE(reader.deleteSMSByMsgPiecesRowIDs(missing, {}));
    EXPECT_TRUE(reader.deleteSMSByMadridAttachmentRowIDs(missing, {}));
    // A real ID on a missing file fails rather than making an empty database.
    EXPECT_FALSE(reader.deleteSMSByRowIDs(missing, {1}));
    EXPECT_FALSE(reader.deleteSMSByMsgPiecesRowIDs(missing, {1}));
    EXPECT_FALSE(reader.deleteSMSByMultiValueID(missing, "1"));
    EXPECT_FALSE(QFile::exists(missing));

    // Byte snapshot of the file before the call, to compare afterwards.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    EXPECT_TRUE(reader.deleteSMSByMultiValueID(path, "1"));
    EXPECT_TRUE(reader.database());  // left open for the caller
    reader.sqliteClose();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is byte for byte unchanged: deleteSMSByMultiValueID with "1" reported success yet
    // wrote nothing.
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(Removal, PiecesAndAttachmentsAreDeletedOnAConnectionLeftOpen) {
    struct Case {
        const char* table;
        // The piece and attachment deleters share this signature, so one loop drives both through
        // a member pointer.
        bool (SMSMessageManager::*remove)(const QString&, const QVariantList&);
    };
    for (const Case& c : {Case{"msg_pieces", &SMSMessageManager::deleteSMSByMsgPiecesRowIDs},
                          Case{"madrid_attachment", &SMSMessageManager::deleteSMSByMadridAttachmentRowIDs}}) {
        SCOPED_TRACE(c.table);
        // ID 5 as a number and "7" as text; row 6 alone must survive in either table.
        EXPECT_TRUE((reader.*c.remove)(path, {5, QStringLiteral("7")}));
        EXPECT_TRUE(reader.database());
        // The connection is still open after the call, so it is closed here before the table is
        // read on another connection.
        reader.sqliteClose();
        EXPECT_EQ(column((std::string("SELECT ROWID FROM ") + c.table).c_str()), QStringList{"6"});
    }
}

TEST_F(Removal, AFailingDeleteStopsTheBatchAndIsReported) {
    sqlite3* db = nullptr;
    // A separate connection adds the refusing triggers before the reader opens the file.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // A row that refuses deletion; the rows before it stay deleted.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER keep_two BEFORE DELETE ON message WHEN old.ROWID = 2 BEGIN "
                           "SELECT RAISE(ABORT, 'kept'); END;"
                           "CREATE TRIGGER keep_six BEFORE DELETE ON msg_pieces WHEN old.ROWID = 6 BEGIN "
                           "SELECT RAISE(ABORT, 'kept'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // Row 1 is deleted, row 2 aborts, and the batch stops there, so row 3 is never tried: rows 2
    // and 3 remain.
    EXPECT_FALSE(reader.deleteSMSByRowIDs(path, {1, 2, 3}));
    EXPECT_EQ(column("SELECT ROWID FROM message"), (QStringList{"2", "3"}));
    // The connection is closed even though the delete failed.
    EXPECT_FALSE(reader.database());

    // Same shape for pieces: 5 goes, 6 aborts, 7 is untouched; this call leaves the connection
    // open, hence the close.
    EXPECT_FALSE(reader.deleteSMSByMsgPiecesRowIDs(path, {5, 6, 7}));
    reader.sqliteClose();
    EXPECT_EQ(column("SELECT ROWID FROM msg_pieces"), (QStringList{"6", "7"}));
}

}  // namespace
