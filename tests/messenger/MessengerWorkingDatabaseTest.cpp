// An import is read into a staging copy of the working database, which becomes "fbm.db" only
// when the read went through the download; a read stopped at any step (the program's end)
// leaves the working database of the import before byte for byte, and nothing of itself.
#include "MessengerFixture.h"

#include "messenger/MessengerWorkingDatabase.h"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <atomic>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A plain download of `conversations` conversations, each in two message files of `perFile`
// texts, below root.
void writeDownload(const MessengerFixture& f, const QString& root, int conversations, int perFile) {
    for (int c = 0; c < conversations; ++c) {
        const QString name = QStringLiteral("Friend %1").arg(c);
        for (int file = 1; file <= 2; ++file) {
            QJsonArray messages;
            for (int m = 0; m < perFile; ++m)
                messages.append(QJsonObject{
                    {QStringLiteral("sender_name"), name},
                    {QStringLiteral("timestamp_ms"), qint64(1700000000000) + (file * perFile + m) * 1000},
                    {QStringLiteral("content"), QStringLiteral("text %1").arg(m)}});
            f.writePlainJson(
                root + QStringLiteral("your_facebook_activity/messages/inbox/f_%1/message_%2.json")
                           .arg(c)
                           .arg(file),
                QJsonObject{
                    {QStringLiteral("participants"), QJsonArray{QJsonObject{{QStringLiteral("name"), name}}}},
                    {QStringLiteral("title"), name},
                    {QStringLiteral("messages"), messages}});
        }
    }
}

QStringList staging(const QString& data) {
    return QDir(data).entryList({QStringLiteral(".fbm-import-*")}, QDir::AllEntries | QDir::Hidden);
}

class WorkingDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        data = f.root() + QStringLiteral("data/");
        writeDownload(f, QStringLiteral("small/"), 1, 2);
        writeDownload(f, QStringLiteral("large/"), 5, 40);  // 400 messages in 10 files
    }
    void TearDown() override { Dispatch::resetQuitForTesting(); }

    MessengerWorkingDatabase::Outcome import(MessengerMessageManager& reader, const char* download,
                                             bool& read) {
        reader.setFMessageBackupFolder(f.root() + QLatin1String(download));
        return MessengerWorkingDatabase::importDownload(reader, data, read);
    }

    MessengerFixture f;
    QString data;
};

}  // namespace

// The import asks before every message whether to go on: whichever step the end comes at, the
// read ends there (it is not asked again), keeps nothing, and the import before stays whole.
TEST_F(WorkingDatabase, AReadStoppedAtAnyStepLeavesTheImportBeforeAsItWas) {
    MessengerMessageManager first;
    bool read = false;
    ASSERT_EQ(import(first, "small/", read), MessengerWorkingDatabase::Outcome::Placed);
    ASSERT_TRUE(read);
    const QByteArray before = readAll(MessengerWorkingDatabase::path(data));
    ASSERT_TRUE(before.startsWith("SQLite format 3"));

    // The whole read asks at least once per message.
    std::atomic<int> asked{0};
    {
        MessengerMessageManager reader;
        reader.setShouldStop([&] {
            ++asked;
            return false;
        });
        ASSERT_EQ(import(reader, "large/", read), MessengerWorkingDatabase::Outcome::Placed);
        EXPECT_EQ(reader.GetMessageRecordList(0).size(), 400);
        EXPECT_GE(asked.load(), 400);
    }
    const int steps = asked.load();
    // The whole import replaced the one before; the next ones are cut from it.
    ASSERT_NE(readAll(MessengerWorkingDatabase::path(data)), before);
    const QByteArray whole = readAll(MessengerWorkingDatabase::path(data));

    // The first step, the middle of the first file, a file boundary, deep in, the very last.
    for (const int stopAt : {1, 20, 44, steps / 2, steps}) {
        SCOPED_TRACE(stopAt);
        MessengerMessageManager reader;
        asked = 0;
        reader.setShouldStop([&] { return ++asked >= stopAt; });
        read = true;
        EXPECT_EQ(import(reader, "large/", read), MessengerWorkingDatabase::Outcome::Stopped);
        EXPECT_FALSE(read);
        EXPECT_EQ(reader.LastReadEnd(), MessengerMessageManager::ReadEnd::Stopped);
        EXPECT_EQ(asked.load(), stopAt);  // not one step further
        EXPECT_TRUE(reader.GetMessageIndexList(0).isEmpty());
        EXPECT_TRUE(reader.GetMessageRecordList(0).isEmpty());
        EXPECT_EQ(reader.FMessageDBPath(), MessengerWorkingDatabase::path(data));
        EXPECT_EQ(readAll(MessengerWorkingDatabase::path(data)), whole);
        EXPECT_EQ(staging(data), QStringList());
    }
}

// By default the read stops at the program's end; with no import before, none is left.
TEST_F(WorkingDatabase, TheProgramsEndStopsTheReadAndLeavesNoDatabase) {
    MessengerMessageManager reader;
    Dispatch::beginQuit();
    bool read = true;
    EXPECT_EQ(import(reader, "large/", read), MessengerWorkingDatabase::Outcome::Stopped);
    EXPECT_FALSE(read);
    EXPECT_FALSE(QFile::exists(MessengerWorkingDatabase::path(data)));
    EXPECT_EQ(staging(data), QStringList());
}

// What a killed import left is never the working database, and the next import clears it.
TEST_F(WorkingDatabase, AKilledImportsStagingIsNeverReadAndGoesWithTheNextImport) {
    f.write(QStringLiteral("data/.fbm-import-Kx81Qa/fbm.db"), "a database cut short");
    f.write(QStringLiteral("data/.fbm-import-Kx81Qa/fbm.db-journal"), "its journal");
    MessengerMessageManager reader;
    bool read = false;
    ASSERT_EQ(import(reader, "small/", read), MessengerWorkingDatabase::Outcome::Placed);
    EXPECT_EQ(staging(data), QStringList());
    EXPECT_TRUE(readAll(MessengerWorkingDatabase::path(data)).startsWith("SQLite format 3"));
    EXPECT_EQ(reader.GetMessageRecordList(0).size(), 4);
}
