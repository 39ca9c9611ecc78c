// Reading a copy of a phone's Messages database in write-ahead-log mode, as taken from a live
// phone (the log still holding committed frames), changes none of its files: with its index
// and without it (no "-shm" is made beside the log).
#include "ReadingTestSupport.h"
#include "model/getSqliteRecords.h"
#include "platform/NotificationCenter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>

namespace {

// Message i is dated T+i seconds, so the twelve rows have distinct, rising dates.
constexpr qint64 T = 1700000000;

// Maps each file name to a SHA-256 of its bytes; comparing two such maps catches a changed byte, a
// removed file, or a newly made one such as a -shm next to the log.
QMap<QString, QByteArray> folderState(const QString& folder) {
    QMap<QString, QByteArray> state;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        state.insert(name, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return state;
}

class WalCopyReadingTest : public ReadingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WalCopyReadingTest, ACopyInWriteAheadLogModeIsReadWholeAndLeftAsItWas) {
    // true copies the -shm index along with the database and the log; false leaves the index
    // behind.
    const bool keepIndex = GetParam();
    QTemporaryDir copyFolder;
    ASSERT_TRUE(copyFolder.isValid());
    {
        SmsDbFixture& sms = makeDatabase();
        ASSERT_TRUE(sms.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        // With automatic checkpoints off, committed rows stay in the -wal file instead of being
        // moved into sms.db; with secure_delete off, deleted content is left in place for the
        // deleted-record scan.
        ASSERT_TRUE(sms.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
        ASSERT_TRUE(sms.exec(QStringLiteral("PRAGMA secure_delete=OFF")));
        const qint64 anna = sms.addHandle(QStringLiteral("+15550100001"));
        const qint64 chat = sms.addChat(QStringLiteral("+15550100001"), {anna});
        for (int i = 0; i < 12; ++i)
            sms.addMessage(
                chat, {{"text", QStringLiteral("message %1 %2").arg(i).arg(QString(200, QLatin1Char('.')))},
                       {"date", SmsDbFixture::appleNanoseconds(T + i)},
                       {"handle_id", anna}});
        // Twelve rows minus row 5 leaves the 11 records that both read modes expect.
        ASSERT_TRUE(sms.exec(QStringLiteral("DELETE FROM message WHERE ROWID = 5")));
        // The three files taken while the phone's connection is still open: the log holds every
        // row written since the tables were made.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QString name = QStringLiteral("sms.db") + QLatin1String(suffix);
            ASSERT_TRUE(QFile::exists(folder.filePath(name))) << name.toStdString();
            if (!keepIndex && QLatin1String(suffix) == QLatin1String("-shm")) continue;
            ASSERT_TRUE(QFile::copy(folder.filePath(name), copyFolder.filePath(name))) << name.toStdString();
        }
        // An empty log would mean the copy does not exercise write-ahead-log reading at all.
        ASSERT_GT(QFileInfo(copyFolder.filePath("sms.db-wal")).size(), 0);
    }
    const auto before = folderState(copyFolder.path());
    ASSERT_EQ(before.size(), keepIndex ? 3 : 2);
    const QString copy = copyFolder.filePath(QStringLiteral("sms.db"));

    SMSMessageManager whole;
    whole.setFMessageDBPath(copy);
    whole.setMessageReadModeVersion(0);
    ASSERT_TRUE(whole.readSMSDB_mrmv1(2, 50, 1));
    EXPECT_EQ(whole.GetMessageRecordList(0).size(), 11);

    SMSMessageManager firstList;
    firstList.setFMessageDBPath(copy);
    firstList.setMessageReadModeVersion(1);
    ASSERT_TRUE(firstList.readSMSDB_mrmv2_Index(2, 50, 1));
    ASSERT_EQ(firstList.GetMessageIndexList(0).size(), 1);
    ASSERT_TRUE(
        firstList.readSMSDB_mrmv2_Message(firstList.GetMessageIndexList(0).begin().value(), 1, 50, 1));
    EXPECT_EQ(firstList.GetMessageRecordList(0).size(), 11);

    // The deleted-message task's scan of the same copy.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Each deleted-record notification is passed as text to the whole reader; the observer is
    // removed before the collected rows are processed.
    const auto observer =
        center.addObserver(QString::fromLatin1(kDeletedSqliteRecordsNotification),
                           [&](const QVariant& row) { whole.DealWithSqliteJson(row.toString()); });
    getSqliteRecords(copy.toUtf8().constData(), 1, 100, 1);
    center.removeObserver(observer);
    whole.ProcessDeletedMessageRecords();

    // None of the three readings may change, add or remove any file in the copy's folder.
    EXPECT_EQ(folderState(copyFolder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutIndex, WalCopyReadingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names each instance after whether the index file was copied.
                             return info.param ? "LogAndIndex" : "LogWithoutIndex";
                         });

}  // namespace
