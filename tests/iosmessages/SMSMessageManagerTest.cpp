/*
 * Checks SMSMessageManager state that needs no database fixture. It covers how clear() treats the
 * optional recoverable-message dictionary and how addToMSGPieces groups parts under their message.
 * It also covers how sqliteOpen expands a path under HOME and opens read-only without creating
 * files.
 */
#include "iosmessages/SMSMessageManager.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

TEST(SMSMessageManager, RecoverableListIsAbsentUntilCreatedAndOnlyEmptiedByClear) {
    SMSMessageManager reader;
    EXPECT_EQ(reader.MessageSource(), 0u);
    // clear() on a fresh reader does not create the dictionary.
    reader.clear();
    EXPECT_FALSE(reader.RecoverableMessageDictionary_mrmv1().has_value());
    reader.RecoverableMessageDictionary_mrmv1().emplace();
    reader.RecoverableMessageDictionary_mrmv1()->insert(QStringLiteral("7"), 0);
    // Once the dictionary exists, clear() empties it but leaves it present.
    reader.clear();
    ASSERT_TRUE(reader.RecoverableMessageDictionary_mrmv1().has_value());
    EXPECT_TRUE(reader.RecoverableMessageDictionary_mrmv1()->isEmpty());
}

TEST(SMSMessageManager, PiecesShareTheirMessageAndALaterPartReplacesAnEarlierOne) {
    SMSMessageManager reader;
    reader.addToMSGPieces("5", "0", "11", "text/plain", "one", "", "", "");
    reader.addToMSGPieces("5", "1", "12", "image/jpeg", "", "a", ".jpg", "");
    // Message 5, part 1 again: this entry with rowid 13 replaces rowid 12, so two parts remain.
    reader.addToMSGPieces("5", "1", "13", "image/png", "", "b", ".png", "");
    const auto pieces = reader.messagePieces().value("5");
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces.value("1").value("rowid").toString(), "13");
    EXPECT_EQ(pieces.value("0").value("message").toString(), "one");
}

TEST(SMSMessageManager, OpensAPathUnderTheHomeFolder) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME points at the temporary folder so "~/" resolves there; the old value is put back at the
    // end.
    qputenv("HOME", home.path().toUtf8());
    sqlite3* made = nullptr;
    ASSERT_EQ(sqlite3_open(QDir(home.path()).filePath("made.db").toUtf8().constData(), &made), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(made, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(made);
    SMSMessageManager reader;
    EXPECT_TRUE(reader.sqliteOpen(QStringLiteral("~/made.db"), SMSMessageManager::kMessageTables));
    reader.sqliteClose();
    // Reading opens read-only: a missing file is not made.
    EXPECT_FALSE(reader.sqliteOpen(QStringLiteral("~/missing.db"), SMSMessageManager::kMessageTables));
    EXPECT_EQ(reader.database(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(QDir(home.path()).filePath("missing.db")));
    qputenv("HOME", oldHome);
}
