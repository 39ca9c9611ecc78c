/*
 * Checks how MessengerMessageManager builds records: AddToApp_MMS resolves attachment URIs only
 * inside the backup folder and types shares by what they carry, AddToApp_Thread and
 * AddToApp_Message make conversation and message records with their keys, MessengerRecordLinker's
 * batched linking matches one-at-a-time AddMessageRecord, and ReadFacebookBackup leaves nothing
 * behind when the working database cannot be written or committed. Each test builds its own files
 * under a MessengerFixture root. Results are compared through the line lists from
 * MessengerFixture::chain and the query rows from MessengerFixture::rows.
 */
#include "MessengerFixture.h"
#include "messenger/MessengerRecordLinker.h"
#include "messenger/MessengerSchema.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>

#include <sqlite3.h>

namespace {

// Wraps a path as the one-key {"uri": path} object that AddToApp_MMS and the download JSON take.
QJsonObject uri(const QString& path) { return {{QStringLiteral("uri"), path}}; }

TEST(MessengerRecordsTest, AttachmentsOnlyInsideTheirRoot) {
    MessengerFixture f;
    // secret.jpg lies directly under the fixture root, outside the dl/ folder that becomes the
    // backup root, so every path that reaches it must be refused.
    f.write(QStringLiteral("secret.jpg"), "secret");
    f.write(QStringLiteral("dl/photos/ok.jpg"), "jpeg");
    f.write(QStringLiteral("dl/gifs/g.gif"), "gif");
    // A symbolic link inside the root that points out of it. The photos/link.jpg case expects it
    // to count as missing, so the check must follow the link's target rather than judge its path
    // text alone.
    QFile::link(f.root() + QStringLiteral("secret.jpg"), f.root() + QStringLiteral("dl/photos/link.jpg"));
    MessengerMessageManager reader;
    // The root ends in a slash, and the expected stored path is that root text followed by the
    // case's path column.
    reader.setFMessageBackupFolder(f.root() + QStringLiteral("dl/"));
    struct Case {
        QString type;
        QString uri;
        // The type code written back: 2048 in every missing or refused case, 4 for the photo and
        // gif found, 1024 for the reaction.
        quint64 expected;
        // For the gif the expected path keeps the "./" of its URI, while the photo's expected path
        // drops it.
        QString path;  // below the root, when filed
        QString text;  // handed back: a missing file's name
    };
    // A file that is not there, or not inside the root, is a missing attachment with its name.
    const Case cases[] = {
        {"photo", "./photos/ok.jpg", 4, "photos/ok.jpg", {}},
        {"gif", "./gifs/g.gif", 4, "./gifs/g.gif", {}},
        {"gif", "gifs/missing.gif", 2048, {}, "missing.gif"},
        {"photo", "../secret.jpg", 2048, {}, "secret.jpg"},
        {"photo", "photos/../../secret.jpg", 2048, {}, "secret.jpg"},
        {"video", f.root() + "secret.jpg", 2048, {}, "secret.jpg"},
        {"photo", "photos/link.jpg", 2048, {}, "link.jpg"},
        {"sticker", "", 2048, {}, {}},
        {"reaction", "photos/ok.jpg", 1024, {}, {}},
    };
    // Each case gets a fresh numeric key, so a record left by an earlier case cannot satisfy a
    // later lookup.
    int id = 0;
    for (const Case& c : cases) {
        const QString key = QString::number(++id);
        quint64 type = 0;
        // Seeded with "x" so the test sees that AddToApp_MMS overwrites the text, even where the
        // expected text is empty.
        QString text = QStringLiteral("x");
        // An empty return is the success value, and every case, refused ones included, expects it.
        // Refusals show only through type and text.
        EXPECT_EQ(reader.AddToApp_MMS(key, c.type, uri(c.uri), type, text, 1), QString())
            << c.uri.toStdString();
        EXPECT_EQ(type, c.expected) << c.uri.toStdString();
        EXPECT_EQ(text, c.text) << c.uri.toStdString();
        TAttachmentRecordPtr attachment;
        // A record must exist exactly when a path is expected, so missing and refused files leave
        // no attachment record.
        EXPECT_EQ(reader.GetAttachmentRecord(key, attachment), !c.path.isEmpty()) << c.uri.toStdString();
        if (attachment) {
            EXPECT_EQ(attachment->value(QStringLiteral("attachmentpath")).toString(),
                      f.root() + "dl/" + c.path);
        }
    }
    // Shares and bumped messages are typed by what they carry.
    quint64 type = 0;
    QString text;
    // A share holding only a link comes back as type 256, with the link as its text.
    reader.AddToApp_MMS(QStringLiteral("s"), QStringLiteral("share"),
                        {{QStringLiteral("link"), QStringLiteral("l")}}, type, text, 1);
    EXPECT_EQ(type, 256u);
    EXPECT_EQ(text, QStringLiteral("l"));
    // The same key again, now with share_text as well: the type becomes 2 and share_text wins over
    // the link.
    reader.AddToApp_MMS(
        QStringLiteral("s"), QStringLiteral("share"),
        {{QStringLiteral("link"), QStringLiteral("l")}, {QStringLiteral("share_text"), QStringLiteral("t")}},
        type, text, 1);
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(text, QStringLiteral("t"));
    // No plain download: no root, nothing resolved against the current folder.
    reader.setFMessageBackupFolder(QString());
    const QString before = QDir::currentPath();
    QDir::setCurrent(f.root() + QStringLiteral("dl"));
    reader.AddToApp_MMS(QStringLiteral("c"), QStringLiteral("photo"), uri(QStringLiteral("photos/ok.jpg")),
                        type, text, 1);
    // The process-wide current folder is restored right after the call so it does not carry into
    // later tests.
    QDir::setCurrent(before);
    EXPECT_EQ(type, 2048u);
    EXPECT_EQ(text, QStringLiteral("ok.jpg"));
    TAttachmentRecordPtr attachment;
    EXPECT_FALSE(reader.GetAttachmentRecord(QStringLiteral("c"), attachment));
}

TEST(MessengerRecordsTest, ThreadRecordsAndKeys) {
    MessengerMessageManager reader;
    TMessageIndexRecordPtr c;
    // Conversation number 0 is refused: the call returns false and leaves the out-pointer empty.
    EXPECT_FALSE(reader.AddToApp_Thread(0, {}, {}, {}, QStringLiteral("t"), 1, {}, {}, c, 1));
    EXPECT_FALSE(c);

    // The read-back's list: each name keeps its key, whatever order JSON gives the names.
    const QJsonObject list{{QStringLiteral("Zoe"), QStringLiteral("1")},
                           {QStringLiteral("Adam"), QStringLiteral("2")}};
    // Zoe is listed before Adam but must keep key 1, so the keys come from the object's values,
    // not from the sorted order QJsonObject iterates in.
    ASSERT_TRUE(reader.AddToApp_Thread(5, {}, {}, list, QStringLiteral("t"), 1, {}, {}, c, 1));
    EXPECT_EQ(c->GetContactName(QStringLiteral("1"), 0, 100), QStringLiteral("Zoe"));
    EXPECT_EQ(c->GetContactName(QStringLiteral("2"), 0, 100), QStringLiteral("Adam"));
    EXPECT_EQ(c->IndexType(), 1);

    const auto participants = [](QJsonArray names) {
        return QJsonObject{{QStringLiteral("participants"), names}};
    };
    // The participants array mixes a bare string, an object with a name and a number. The number
    // still counts as a participant but adds no name, so the joined names are "a, b".
    ASSERT_TRUE(reader.AddToApp_Thread(
        6, {},
        participants({QStringLiteral("a"), QJsonObject{{QStringLiteral("name"), QStringLiteral("b")}}, 3}),
        {}, QStringLiteral("t"), 1, {}, {}, c, 1));
    EXPECT_EQ(c->IndexType(), 2);  // three participants, the third without a name
    EXPECT_EQ(c->GetContactNames(0, 100), QStringLiteral("a, b"));

    // Text and media records of the same number get different keys; times are whole seconds.
    ASSERT_TRUE(reader.AddToApp_Thread(7, {}, {}, {}, QStringLiteral("t"), 1, {}, {}, c, 1));
    // Text message 9 of thread 7 gets key "1-9-0", and the media record with the same number gets
    // "1-9-3:0", so the two do not collide. 1999 ms becomes @1 and 2000 ms becomes @2 in the
    // chain, so milliseconds are truncated, not rounded.
    EXPECT_EQ(reader.AddToApp_Message(9, 7, 1999, 0, 1, QStringLiteral("hi")), QStringLiteral("1-9-0"));
    EXPECT_EQ(reader.AddToApp_Message(QStringLiteral("9"), 7, 2000, 1, 0, 4, QString()),
              QStringLiteral("1-9-3:0"));
    // Thread 8 was never added, so the message is refused with nullopt instead of a key.
    EXPECT_EQ(reader.AddToApp_Message(10, 8, 1000, 0, 1, QStringLiteral("lost")),
              std::nullopt);  // no conversation
    EXPECT_EQ(MessengerFixture::chain(reader, QStringLiteral("7")),
              (QStringList{QStringLiteral("1-9-0 t2 d1 a0 @1 hi"), QStringLiteral("1-9-3:0 t4 d2 a1 @2 ")}));
    // The media record keeps the string number it was given, "9", as its attachment key.
    EXPECT_EQ(reader.GetMessageRecordList(0).value(QStringLiteral("1-9-3:0"))->AttachmentFullKey(),
              QStringLiteral("9"));
    EXPECT_EQ(reader.GetMessageRecordList(0).value(QStringLiteral("1-9-0"))->MyIDIndex(), 0);
    // Thread 7 was made without participants, so its message has no contact names.
    EXPECT_EQ(reader.GetContactNames(*reader.GetMessageRecordList(0).value(QStringLiteral("1-9-0")), 0, 100),
              QString());
    // A record pointing at a conversation key that does not exist also gives empty names rather
    // than failing.
    TMessageRecord stray;
    stray.setMessageIndexRecordKey(QStringLiteral("99"));
    EXPECT_EQ(reader.GetContactNames(stray, 0, 100), QString());
}

// The batched linking gives exactly what linking one record at a time gives.
TEST(MessengerRecordsTest, BatchedLinkingMatchesOneAtATime) {
    // The fixed seed makes the 600 records the same on every run, so a mismatch can be reproduced.
    QRandomGenerator random(27);
    MessengerMessageManager batched;
    MessengerMessageManager plain;
    MessengerRecordLinker linker;
    std::vector<TMessageRecordPtr> plainRecords;
    // Both managers get the same three conversations, keyed "1" to "3", so their results can be
    // compared key by key.
    for (MessengerMessageManager* reader : {&batched, &plain}) {
        for (int c = 1; c <= 3; ++c) {
            TMessageIndexRecordPtr conversation;
            reader->AddToApp_Thread(quint64(c), {}, {}, {}, QStringLiteral("t"), 1, {}, {}, conversation, 1);
        }
    }
    for (int i = 0; i < 600; ++i) {
        const QString c = QString::number(1 + random.bounded(3));
        // Mostly newest first over a few days, with equal times and some types that may not
        // stand last.
        const double time =
            1700000000.0 + 86400.0 * 3 - i * 300 + random.bounded(4000) - (i % 7 == 0 ? 3 * 86400 : 0);
        const quint64 type = QList<quint64>{2, 4, 128, 1024}.at(random.bounded(4));
        for (MessengerMessageManager* reader : {&batched, &plain}) {
            auto record = std::make_shared<TMessageRecord>();
            record->setROWID(QString::number(i));
            // The key is computed right after the ROWID is set, with the other fields still at
            // their defaults, identically for both managers.
            record->setKey(MessageManager::GetMessageRecordKey(*record, false));
            record->setMessageIndexRecordKey(c);
            record->setMessageType(type);
            // Times are cut to the start of their minute (for example 1700000123 → 1700000100), so
            // nearby records share equal times and ties must order the same way in both paths.
            record->setUnixTime(time - std::fmod(time, 60));
            // Each manager links against its own conversation object, so one path cannot touch the
            // other's counts or days.
            const TMessageIndexRecordPtr conversation = reader->GetMessageIndexList(0).value(c);
            if (reader == &batched) {
                linker.add(record, conversation);
                // Commits fall every 100 records, splitting runs of one conversation and day
                // across batches. The last one falls at i=599, so the commit after the loop runs
                // with nothing pending.
                if (i % 100 == 99) linker.commit();
            } else {
                reader->AddMessageRecord(record, conversation);
            }
        }
    }
    linker.commit();
    // The comparisons run only after finish has been called with the batched manager.
    linker.finish(batched);
    for (int c = 1; c <= 3; ++c) {
        const QString key = QString::number(c);
        EXPECT_EQ(MessengerFixture::chain(batched, key), MessengerFixture::chain(plain, key));
        const TMessageIndexRecordPtr a = batched.GetMessageIndexList(0).value(key);
        const TMessageIndexRecordPtr b = plain.GetMessageIndexList(0).value(key);
        EXPECT_EQ(a->FirstMessageRecordKey(), b->FirstMessageRecordKey());
        EXPECT_EQ(a->LastMessageRecordKey(), b->LastMessageRecordKey());
        EXPECT_EQ(a->LastMessageRecordDisplayKey(), b->LastMessageRecordDisplayKey());
        for (quint64 type : {2, 4, 128, 1024})
            EXPECT_EQ(a->GetMessageCounts(type), b->GetMessageCounts(type));
        // The per-day entries must match in date, first record and count, not only the overall
        // chain and first and last keys.
        const auto& daysA = a->GetDaysArray();
        const auto& daysB = b->GetDaysArray();
        ASSERT_EQ(daysA.size(), daysB.size());
        for (size_t d = 0; d < daysA.size(); ++d) {
            EXPECT_EQ(daysA[d].date, daysB[d].date);
            EXPECT_EQ(daysA[d].record->StartMessageRecordKey(), daysB[d].record->StartMessageRecordKey());
            EXPECT_EQ(daysA[d].record->MessageCount(), daysB[d].record->MessageCount());
        }
    }
    // All 600 records reach the batched manager's list, so no batch was dropped.
    EXPECT_EQ(batched.GetMessageRecordList(0).size(), 600);
}

// A minimal conversation file: a title and the given messages, with no participants.
QJsonObject conversationFile(const QJsonArray& messages) {
    return {{QStringLiteral("title"), QStringLiteral("t")}, {QStringLiteral("messages"), messages}};
}

TEST(MessengerRecordsTest, FailedWritesBuildNothing) {
    MessengerFixture f;
    f.write(QStringLiteral("your_facebook_activity/messages/inbox/a_1/photos/p.jpg"), "jpeg");
    const QJsonObject photo = uri(QStringLiteral("your_facebook_activity/messages/inbox/a_1/photos/p.jpg"));
    // Two messages, both with the photo: one with text at 5000 ms and one with only the photo at
    // 4000 ms.
    f.writePlainJson(QStringLiteral("your_facebook_activity/messages/inbox/a_1/message_1.json"),
                     conversationFile({QJsonObject{{QStringLiteral("sender_name"), QStringLiteral("x")},
                                                   {QStringLiteral("timestamp_ms"), 5000},
                                                   {QStringLiteral("content"), QStringLiteral("text")},
                                                   {QStringLiteral("photos"), QJsonArray{photo}}},
                                       QJsonObject{{QStringLiteral("sender_name"), QStringLiteral("x")},
                                                   {QStringLiteral("timestamp_ms"), 4000},
                                                   {QStringLiteral("photos"), QJsonArray{photo}}}}));
    // A working database whose template lacks the mms table.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((f.root() + QStringLiteral("fbm.db")).toUtf8().constData(), &db), SQLITE_OK);
    // Every schema statement except the one containing "TABLE mms" is run, so the database opens
    // but writing items fails. Results of sqlite3_exec are not checked.
    for (const std::string& sql : MessengerSchema::createStatements())
        if (sql.find("TABLE mms") == std::string::npos)
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    MessengerMessageManager reader;
    reader.setFMessageDBPath(f.root() + QStringLiteral("fbm.db"));
    reader.setFMessageBackupFolder(f.root());
    // The read still succeeds. Only the text message survives (@5 from 5000 ms), without its
    // photo; the photo-only message is dropped, and no attachment is recorded.
    EXPECT_TRUE(reader.ReadFacebookBackup(1, 50, 3));
    EXPECT_EQ(MessengerFixture::chain(reader, QStringLiteral("1")),
              QStringList{QStringLiteral("1-1-0 t2 d2 a1 @5 text")});
    EXPECT_TRUE(reader.AttachmentDictionary().isEmpty());
    // The messages table holds one row, id 1, with an empty mmsids, so no row lists items that
    // were never written.
    EXPECT_EQ(f.rows(QStringLiteral("SELECT id, mmsids FROM messages")), QStringList{"1|"});

    // Without a working database no conversation is built at all.
    MessengerMessageManager none;
    none.setFMessageDBPath(f.root() + QStringLiteral("missing.db"));
    none.setFMessageBackupFolder(f.root());
    // The database path does not exist. The read builds nothing and does not create the file.
    none.ReadFacebookBackup(1, 50, 3);
    EXPECT_TRUE(none.GetMessageIndexList(0).isEmpty());
    EXPECT_TRUE(none.GetMessageRecordList(0).isEmpty());
    EXPECT_FALSE(QFile::exists(f.root() + QStringLiteral("missing.db")));
}

TEST(MessengerRecordsTest, UncommittedRowsLeaveNoRecords) {
    MessengerFixture f;
    f.write(QStringLiteral("your_facebook_activity/messages/inbox/a_1/photos/p.jpg"), "jpeg");
    f.writePlainJson(
        QStringLiteral("your_facebook_activity/messages/inbox/a_1/message_1.json"),
        conversationFile({QJsonObject{
            {QStringLiteral("sender_name"), QStringLiteral("x")},
            {QStringLiteral("timestamp_ms"), 5000},
            {QStringLiteral("content"), QStringLiteral("text")},
            {QStringLiteral("photos"),
             QJsonArray{uri(QStringLiteral("your_facebook_activity/messages/inbox/a_1/photos/p.jpg"))}}}}));
    auto reader = f.reader();
    reader->setFMessageBackupFolder(f.root());
    // Another connection reading the file keeps the read's commit from taking place.
    sqlite3* other = nullptr;
    // This connection stays inside a read transaction from BEGIN until the COMMIT below, and the
    // test expects the reader's commit to fail meanwhile.
    ASSERT_EQ(sqlite3_open((f.root() + QStringLiteral("fbm.db")).toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM threads;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The read reports failure, and the manager then holds no conversations, records or
    // attachments while threads stays empty, so the rolled-back rows leave nothing in memory
    // either.
    EXPECT_FALSE(reader->ReadFacebookBackup(1, 50, 3));
    // The second connection ends its transaction and closes before f.rows reads the same file.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(reader->GetMessageIndexList(0).isEmpty());
    EXPECT_TRUE(reader->GetMessageRecordList(0).isEmpty());
    EXPECT_TRUE(reader->AttachmentDictionary().isEmpty());
    EXPECT_EQ(f.rows(QStringLiteral("SELECT count(*) FROM threads")), QStringList{"0"});
}

}  // namespace
