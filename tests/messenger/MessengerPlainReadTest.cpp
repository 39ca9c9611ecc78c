/*
 * Tests that reading a plain download fills the reader's conversations, records, attachments and
 * owner name, and writes configs, threads, mms and messages rows into the working database.
 * writePlainDownload stages one conversation split over three message files, together with decoy
 * files, and each test points a fresh fixture's reader at its root before reading. Further tests
 * check the order of activity and group folders, that files failing to parse are listed as
 * skipped, the result for empty or unlistable folders, and that named pipes do not stall the read.
 */
#include "MessengerFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns a UTF-8 literal into a QString, because the test sources hold names such as Zoë as UTF-8
// bytes.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

const char* const kThread = "your_facebook_activity/messages/inbox/alice_123/";

// Content is added only when given, so sticker-only, photo-only or reaction-only messages carry no
// content key at all.
QJsonObject message(const char* sender, qint64 ms, const char* content = nullptr) {
    QJsonObject m{{QStringLiteral("sender_name"), u(sender)}, {QStringLiteral("timestamp_ms"), ms}};
    if (content) m.insert(QStringLiteral("content"), u(content));
    return m;
}

QJsonObject reaction(const char* text, const char* actor) {
    return {{QStringLiteral("reaction"), u(text)}, {QStringLiteral("actor"), u(actor)}};
}

QJsonObject uri(const QString& path) { return {{QStringLiteral("uri"), path}}; }

// A plain download: profile, both activity folders with autofill files, one conversation in
// message_1, message_10 and message_2 (read in that order), names and texts escaped.
void writePlainDownload(const MessengerFixture& f) {
    // The profile names the owner, while the two autofill files below carry other names; the test
    // expects the profile's name to win.
    f.writePlainJson(
        QStringLiteral("personal_information/profile_information/profile_information.json"),
        QJsonObject{{QStringLiteral("profile_v2"),
                     QJsonObject{{QStringLiteral("name"),
                                  QJsonObject{{QStringLiteral("full_name"), u("Zo\u00eb Owner")}}}}}});
    const auto autofill = [](const char* name) {
        return QJsonObject{{QStringLiteral("autofill_information_v2"),
                            QJsonObject{{QStringLiteral("FULL_NAME"), QJsonArray{u(name)}}}}};
    };
    f.writePlainJson(QStringLiteral("your_activity_across_facebook/messages/autofill_information.json"),
                     autofill("Someone Else"));
    f.writePlainJson(QStringLiteral("your_facebook_activity/messages/autofill_information.json"),
                     autofill("Third"));
    const QString thread = QLatin1String(kThread);
    // Real files stand behind the photo and sticker uris, so the attachment paths resolve to
    // existing files.
    f.write(thread + QStringLiteral("photos/a.jpg"), "jpeg");
    f.write(thread + QStringLiteral("photos/b.jpg"), "jpeg");
    f.write(QStringLiteral("your_facebook_activity/messages/stickers_used/s.png"), "png");

    // One message with text, two photos (one with an extra creation_timestamp, which its mms row
    // keeps) and two identical reactions; the chain expects one record per photo plus the text
    // record carrying {❤ 2}.
    QJsonObject withPhotos = message("Alice \u00c9mile", 1700000300000, "Tr\u00e8s bien \u2019 ok");
    withPhotos.insert(QStringLiteral("photos"),
                      QJsonArray{QJsonObject{{QStringLiteral("uri"), QString(thread + "photos/a.jpg")},
                                             {QStringLiteral("creation_timestamp"), 1}},
                                 uri(QString(thread + "photos/b.jpg"))});
    withPhotos.insert(QStringLiteral("reactions"), QJsonArray{reaction("\u2764", "Zo\u00eb Owner"),
                                                              reaction("\u2764", "Alice \u00c9mile")});
    // timestamp_ms is 0 and a seconds timestamp is given. The expected row stores 1700000200000
    // and the record shows @1700000200, so the seconds field is used when the milliseconds are
    // zero.
    QJsonObject fromOwner = message("Zo\u00eb Owner", 0, "Line one\nLine two");
    fromOwner.insert(QStringLiteral("timestamp"), 1700000200);
    f.writePlainJson(thread + QStringLiteral("message_1.json"),
                     QJsonObject{{QStringLiteral("participants"),
                                  QJsonArray{QJsonObject{{QStringLiteral("name"), u("Alice \u00c9mile")}},
                                             QJsonObject{{QStringLiteral("name"), u("Zo\u00eb Owner")}}}},
                                 {QStringLiteral("title"), u("Alice \u00c9mile")},
                                 {QStringLiteral("is_still_participant"), true},
                                 {QStringLiteral("thread_path"), QStringLiteral("inbox/alice_123")},
                                 {QStringLiteral("messages"), QJsonArray{withPhotos, fromOwner}}});

    QJsonObject sticker = message("Alice \u00c9mile", 1700000150000);
    sticker.insert(QStringLiteral("sticker"),
                   uri(QStringLiteral("your_facebook_activity/messages/stickers_used/s.png")));
    sticker.insert(QStringLiteral("reactions"), QJsonArray{reaction("\U0001F606", "Zo\u00eb Owner")});
    // A message with only a reaction gets a messages row (id 4, reaction 7) but no record in the
    // chain; the bare message after it, with no text, attachment or reaction, gets neither.
    QJsonObject reactionsOnly = message("Alice \u00c9mile", 1700000140000);
    reactionsOnly.insert(QStringLiteral("reactions"), QJsonArray{reaction("\U0001F44D", "Zo\u00eb Owner")});
    f.writePlainJson(
        thread + QStringLiteral("message_10.json"),
        QJsonObject{{QStringLiteral("title"), u("Alice \u00c9mile")},
                    {QStringLiteral("messages"),
                     QJsonArray{sticker, reactionsOnly, message("Alice \u00c9mile", 1700000130000)}}});
    // Bob is not among the participants, so he becomes account 3 after Alice and Zoë, and his
    // message is the earliest one in the chain.
    f.writePlainJson(thread + QStringLiteral("message_2.json"),
                     QJsonObject{{QStringLiteral("title"), u("Alice \u00c9mile")},
                                 {QStringLiteral("messages"),
                                  QJsonArray{message("Bob \u00c9t\u00e9", 1700000100000, "Hi from Bob")}}});
    // Not message files: no ".json", a folder, a hidden file of another name.
    f.write(thread + QStringLiteral("message_3.txt"), "{}");
    // This is a folder named like a message file, with a file inside it. SkippedFiles is expected
    // to stay empty, so none of these three decoys counts as skipped.
    f.write(thread + QStringLiteral("message_4.json/x"), "{}");
    f.write(thread + QStringLiteral(".DS_Store"), "x");
}

TEST(MessengerPlainReadTest, ReadsConversationRecordsAndRows) {
    MessengerFixture f;
    writePlainDownload(f);
    auto reader = f.reader();
    reader->setFMessageBackupFolder(f.root());
    ASSERT_TRUE(reader->ReadFacebookBackup(1, 50, 3));
    EXPECT_TRUE(reader->SkippedFiles().isEmpty())
        << reader->SkippedFiles().join(QLatin1Char(' ')).toStdString();

    EXPECT_EQ(reader->GetMyID(0), u("Zo\u00eb Owner"));  // the profile wins over the autofill files
    // There is one owner ID although three names appear, because the autofill names Someone Else
    // and Third are not added.
    EXPECT_EQ(reader->MyIDCount(), 1);

    const auto& conversations = reader->GetMessageIndexList(0);
    ASSERT_EQ(conversations.size(), 1);
    const TMessageIndexRecordPtr c = conversations.value(QStringLiteral("1"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->DisplayName(), u("Alice \u00c9mile"));
    EXPECT_EQ(c->MessageSource(), 3u);
    EXPECT_EQ(c->IndexType(), 1);
    QStringList accounts;
    // Accounts are keyed in order of first appearance: the participants list gives Alice 1 and Zoë
    // 2, then Bob's message adds 3.
    for (const auto& account : c->MessageAccountRecordDictionary().values())
        accounts << account->Key() + QLatin1Char('=') + account->ABPersonRecord()->FullName();
    EXPECT_EQ(accounts,
              (QStringList{u("1=Alice \u00c9mile"), u("2=Zo\u00eb Owner"), u("3=Bob \u00c9t\u00e9")}));

    // Chain order is by time, earliest first, and 1700000100000 ms reads as @1700000100. The
    // owner's message has d1 and account a0, the others d2. The photo records of the 1700000300
    // message come before its text record, which carries the reactions.
    EXPECT_EQ(MessengerFixture::chain(*reader, QStringLiteral("1")),
              (QStringList{u("1-5-0 t2 d2 a3 @1700000100 Hi from Bob"),
                           u("1-5-3:0 t4 d2 a1 @1700000150 {\U0001F606 1}"),
                           u("1-2-0 t2 d1 a0 @1700000200 Line one\nLine two"),
                           u("1-1-3:0 t4 d2 a1 @1700000300 "), u("1-2-3:0 t4 d2 a1 @1700000300 "),
                           u("1-1-0 t2 d2 a1 @1700000300 Tr\u00e8s bien \u2019 ok{\u2764 2}")}));
    // The chain covers every record, since the reaction-only and the bare message added none.
    EXPECT_EQ(reader->GetMessageRecordList(0).size(), 6);
    EXPECT_EQ(c->LastMessageRecordKey(), QStringLiteral("1-1-0"));
    const TMessageRecordPtr bob = reader->GetMessageRecordList(0).value(QStringLiteral("1-5-0"));
    EXPECT_EQ(reader->GetContactNames(*bob, 0, 100), u("Bob \u00c9t\u00e9"));
    EXPECT_TRUE(bob->AddedToList());

    // The attachments are the two photos and the sticker. Attachment 2 is the second photo, with
    // its path made absolute under root, MIME type image/jpeg, and the uri's file name as its
    // original name.
    ASSERT_EQ(reader->AttachmentDictionary().size(), 3);
    TAttachmentRecordPtr photo;
    ASSERT_TRUE(reader->GetAttachmentRecord(QStringLiteral("2"), photo));
    EXPECT_EQ(photo->value(QStringLiteral("attachmentpath")).toString(),
              f.root() + QLatin1String(kThread) + QStringLiteral("photos/b.jpg"));
    EXPECT_EQ(photo->value(QStringLiteral("mimetype")).toString(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(photo->value(QStringLiteral("orifilename")).toString(), QStringLiteral("b.jpg"));

    // The four client rows come first, then one row per JSON side file in reading order: the
    // profile, then the two autofill files.
    const QStringList configs = f.rows(QStringLiteral("SELECT key FROM configs ORDER BY id"));
    EXPECT_EQ(configs, (QStringList{"clientProductID", "clientProductBranchID", "clientVersion",
                                    "clientPlatform", "profile_information.json", "autofill_information.json",
                                    "autofill_information.json"}));
    EXPECT_EQ(f.rows(QStringLiteral("SELECT value FROM configs WHERE id IN (1, 2, 4)")),
              (QStringList{"17", "2", "2"}));
    // The files' texts as read, not repaired.
    EXPECT_TRUE(f.rows(QStringLiteral("SELECT value FROM configs WHERE id = 5"))
                    .value(0)
                    .contains(QStringLiteral("Zo\\u00c3\\u00ab Owner")));

    // The threads row, unlike configs, stores the participants JSON and the title with ë repaired.
    // The participant map lists names in sorted key order with the account keys from above, and
    // its last two columns are empty.
    EXPECT_EQ(f.rows(QStringLiteral("SELECT * FROM threads")),
              (QStringList{u(
                  "1|1|1|<null>|<null>|1|inbox/alice_123|{\"participants\":[{\"name\":\"Alice \u00c9mile\"},"
                  "{\"name\":\"Zo\u00eb Owner\"}]}|{\"Alice \u00c9mile\":\"1\",\"Bob \u00c9t\u00e9\":\"3\","
                  "\"Zo\u00eb Owner\":\"2\"}|Alice \u00c9mile||")}));
    const QString t = QLatin1String(kThread);
    // mms ids follow message order: the two photos and two reactions of the first message, then
    // the sticker and its reaction, then the reaction of the reaction-only message. Each JSON
    // object is written with its keys sorted.
    EXPECT_EQ(f.rows(QStringLiteral("SELECT * FROM mms")),
              (QStringList{"1|1|1|photo|{\"creation_timestamp\":1,\"uri\":\"" + t + "photos/a.jpg\"}",
                           "2|1|1|photo|{\"uri\":\"" + t + "photos/b.jpg\"}",
                           u("3|1|1|reaction|{\"actor\":\"Zo\u00eb Owner\",\"reaction\":\"\u2764\"}"),
                           u("4|1|1|reaction|{\"actor\":\"Alice \u00c9mile\",\"reaction\":\"\u2764\"}"),
                           "5|1|1|sticker|{\"uri\":\"your_facebook_activity/messages/stickers_used/s.png\"}",
                           u("6|1|1|reaction|{\"actor\":\"Zo\u00eb Owner\",\"reaction\":\"\U0001F606\"}"),
                           u("7|1|1|reaction|{\"actor\":\"Zo\u00eb Owner\",\"reaction\":\"\U0001F44D\"}")}));
    // Each messages row ends with its comma-separated mms ids and reaction ids. The owner's row
    // has participant index 0 and direction 1, and Bob's has index 3; the bare message at
    // 1700000130000 has no row.
    EXPECT_EQ(
        f.rows(QStringLiteral("SELECT * FROM messages")),
        (QStringList{u("1|1|1|1|1700000300000|1|0|Tr\u00e8s bien \u2019 ok|1,2|3,4"),
                     u("2|1|1|1|1700000200000|0|1|Line one\nLine two||"), u("3|1|1|1|1700000150000|1|0||5|6"),
                     u("4|1|1|1|1700000140000|1|0|||7"), u("5|1|1|1|1700000100000|3|0|Hi from Bob||")}));
}

// Threads are numbered across the first activity folder, then the second, and within each by group
// folder name in alphabetical order: filtered_threads before inbox, archived_threads before
// e2ee_cutover.
TEST(MessengerPlainReadTest, ActivityFoldersAndGroupsInOrder) {
    MessengerFixture f;
    const auto conversation = [&](const QString& folder, const char* title) {
        f.writePlainJson(folder + QStringLiteral("/message_1.json"),
                         QJsonObject{{QStringLiteral("title"), u(title)},
                                     {QStringLiteral("messages"), QJsonArray{message("x", 1000, "hi")}}});
    };
    conversation(QStringLiteral("your_activity_across_facebook/messages/inbox/b_1"), "b");
    conversation(QStringLiteral("your_activity_across_facebook/messages/filtered_threads/a_1"), "a");
    conversation(QStringLiteral("your_facebook_activity/messages/e2ee_cutover/c_1"), "c");
    conversation(QStringLiteral("your_facebook_activity/messages/archived_threads/d_1"), "d");
    // For this truncated JSON file the read still succeeds, the file is listed in SkippedFiles by
    // its absolute path, and no fifth conversation appears.
    f.write(QStringLiteral("your_facebook_activity/messages/inbox/broken_1/message_1.json"), "{\"title\":");
    auto reader = f.reader();
    reader->setFMessageBackupFolder(f.root());
    EXPECT_TRUE(reader->ReadFacebookBackup(1, 50, 3));
    EXPECT_EQ(f.rows(QStringLiteral("SELECT id, title, thread_path FROM threads")),
              (QStringList{"1|a|your_activity_across_facebook/messages/filtered_threads/a_1",
                           "2|b|your_activity_across_facebook/messages/inbox/b_1",
                           "3|d|your_facebook_activity/messages/archived_threads/d_1",
                           "4|c|your_facebook_activity/messages/e2ee_cutover/c_1"}));
    // No owner known: "x" is somebody else; a broken file leaves no conversation.
    EXPECT_EQ(MessengerFixture::chain(*reader, QStringLiteral("4")), QStringList{u("1-4-0 t2 d2 a1 @1 hi")});
    EXPECT_EQ(reader->GetMessageIndexList(0).size(), 4);
    EXPECT_EQ(reader->SkippedFiles(),
              QStringList{f.root() +
                          QStringLiteral("your_facebook_activity/messages/inbox/broken_1/message_1.json")});
}

TEST(MessengerPlainReadTest, ReadResultAndEmptyFolders) {
    {
        // No plain download and an encrypted folder that cannot be listed: the client rows only.
        MessengerFixture f;
        auto reader = f.reader();
        reader->setFEncryptedMessageBackupFolder(f.root() + QStringLiteral("missing/"));
        // The read returns false here, yet the configs table already holds the four client rows.
        EXPECT_FALSE(reader->ReadFacebookBackup(1, 50, 3));
        EXPECT_EQ(f.rows(QStringLiteral("SELECT count(*) FROM configs")), QStringList{"4"});
    }
    {
        // An export folder that lists but holds no conversation still reads.
        MessengerFixture f;
        // A non-JSON file is enough for the folder to list; the read returns true with no
        // conversations.
        f.write(QStringLiteral("enc/messages/readme.txt"), "x");
        auto reader = f.reader();
        reader->setFEncryptedMessageBackupFolder(f.root() + QStringLiteral("enc/"));
        EXPECT_TRUE(reader->ReadFacebookBackup(1, 50, 3));
        EXPECT_TRUE(reader->GetMessageIndexList(0).isEmpty());
    }
}

// Named pipes where the download has its files: opening one would wait for a writer for ever.
// A watchdog writes to them after a while so a reader that waits still ends, and says so.
TEST(MessengerPlainReadTest, NamedPipesAreSkippedNotWaitedOn) {
    MessengerFixture f;
    writePlainDownload(f);
    // One pipe sits beside the real conversation's files, one is the only file of a second
    // conversation, and one is in the encrypted export folder.
    const QStringList pipes = {
        QLatin1String(kThread) + QStringLiteral("message_5.json"),
        QStringLiteral("your_facebook_activity/messages/inbox/bob_9/message_1.json"),
        QStringLiteral("enc/messages/carol_1.json"),
    };
    QDir().mkpath(f.root() + QStringLiteral("your_facebook_activity/messages/inbox/bob_9"));
    QDir().mkpath(f.root() + QStringLiteral("enc/messages"));
    for (const QString& pipe : pipes)
        ASSERT_EQ(::mkfifo(QFile::encodeName(f.root() + pipe).constData(), 0600), 0);
    std::atomic<bool> done{false};
    std::atomic<bool> fired{false};
    std::thread watchdog([&] {
        // The watchdog waits up to 300 naps of 100 ms, about 30 seconds, and checks done between
        // naps.
        for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (done) return;
        fired = true;
        for (const QString& pipe : pipes) {
            // With O_NONBLOCK, an open for writing fails at once when no reader holds the pipe, so
            // the watchdog itself never blocks; a reader that is blocked sees end of file after
            // this open and close.
            const int fd = ::open(QFile::encodeName(f.root() + pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    });
    auto reader = f.reader();
    reader->setFMessageBackupFolder(f.root());
    reader->setFEncryptedMessageBackupFolder(f.root() + QStringLiteral("enc/"));
    const bool read = reader->ReadFacebookBackup(1, 50, 3);
    // done is set before join, so the watchdog leaves within one 100 ms nap.
    done = true;
    watchdog.join();
    EXPECT_FALSE(fired);
    EXPECT_TRUE(read);
    // The real conversation is read whole; the pipe is at most listed as skipped.
    ASSERT_EQ(reader->GetMessageIndexList(0).size(), 1);
    // There are six records, as without the pipes; bob_9, whose only file is a pipe, gives no
    // conversation, hence the single index entry.
    EXPECT_EQ(reader->GetMessageRecordList(0).size(), 6);
}

}  // namespace
