#include "iosmessages/SMSMessageManager.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SMSMessageManager, RecoverableListIsAbsentUntilCreatedAndOnlyEmptiedByClear) {
    SMSMessageManager reader;
    EXPECT_EQ(reader.MessageSource(), 0u);
    reader.clear();
    EXPECT_FALSE(reader.RecoverableMessageDictionary_mrmv1().has_value());
    reader.RecoverableMessageDictionary_mrmv1().emplace();
    reader.RecoverableMessageDictionary_mrmv1()->insert(QStringLiteral("7"), 0);
    reader.clear();
    ASSERT_TRUE(reader.RecoverableMessageDictionary_mrmv1().has_value());
    EXPECT_TRUE(reader.RecoverableMessageDictionary_mrmv1()->isEmpty());
}

TEST(SMSMessageManager, PiecesShareTheirMessageAndALaterPartReplacesAnEarlierOne) {
    SMSMessageManager reader;
    reader.addToMSGPieces("5", "0", "11", "text/plain", "one", "", "", "");
    reader.addToMSGPieces("5", "1", "12", "image/jpeg", "", "a", ".jpg", "");
    reader.addToMSGPieces("5", "1", "13", "image/png", "", "b", ".png", "");
    const auto pieces = reader.messagePieces().value("5");
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces.value("1").value("rowid").toString(), "13");
    EXPECT_EQ(pieces.value("0").value("message").toString(), "one");
}

TEST(SMSMessageManager, OpensAPathUnderTheHomeFolder) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    SMSMessageManager reader;
    EXPECT_TRUE(reader.sqliteOpen(QStringLiteral("~/made.db")));
    reader.sqliteClose();
    EXPECT_TRUE(QFileInfo::exists(QDir(home.path()).filePath("made.db")));
    qputenv("HOME", oldHome);
}
