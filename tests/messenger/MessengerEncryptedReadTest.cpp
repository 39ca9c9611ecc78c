/*
 * Reads two small end-to-end encrypted exports through a MessengerFixture reader and checks the
 * conversations, messages, attachments and database rows that result. Each test keeps the same
 * order of calls: set the encrypted backup folder, call CheckEncryptedMessageBackup on its
 * messages folder so the version is set, then call ReadFacebookBackup with that version. The inbox
 * test covers a folder per conversation; the flat test covers a JSON file per conversation with
 * media beside it. MessengerFixture::chain gives each message as one compact text line, and rows
 * runs SQL on the working database.
 */
#include "MessengerFixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }
// Prefix of each encrypted conversation's display name in the expectations below.
const QString kLock = QString::fromUtf8("\U0001F512 End-to-end encrypted ");

TEST(MessengerEncryptedReadTest, InboxLayout) {
    MessengerFixture f;
    const QString inbox = QStringLiteral("enc/messages/inbox/");
    // The message's uri names this file as ./messages/inbox/zoe_42/photos/p.jpg, and the
    // attachment path resolves to it below enc/.
    f.write(inbox + QStringLiteral("zoe_42/photos/p.jpg"), "jpeg");
    f.writeJson(
        inbox + QStringLiteral("zoe_42/message_1.json"),
        QJsonObject{{QStringLiteral("messages"),
                     QJsonArray{QJsonObject{{QStringLiteral("sender_name"), u("Zo\u00eb")},
                                            {QStringLiteral("timestamp_ms"), 2000},
                                            {QStringLiteral("photos"),
                                             QJsonArray{QJsonObject{
                                                 {QStringLiteral("uri"),
                                                  QStringLiteral("./messages/inbox/zoe_42/photos/p.jpg")}}}}},
                                QJsonObject{{QStringLiteral("sender_name"), QStringLiteral("@me")},
                                            {QStringLiteral("timestamp_ms"), 1000},
                                            {QStringLiteral("content"), u("caf\u00e9")}}}}});
    f.writeJson(
        inbox + QStringLiteral("grp@msgr_777/message_1.json"),
        QJsonObject{{QStringLiteral("title"), QStringLiteral("Group")},
                    {QStringLiteral("joinable_mode"), QJsonObject()},
                    {QStringLiteral("messages"),
                     QJsonArray{QJsonObject{{QStringLiteral("sender_name"), QStringLiteral("Ann")},
                                            {QStringLiteral("timestamp_ms"), 3000},
                                            {QStringLiteral("content"), QStringLiteral("hi all")}}}}});
    auto reader = f.reader();
    reader->setFEncryptedMessageBackupFolder(f.root() + QStringLiteral("enc/"));
    ASSERT_TRUE(reader->CheckEncryptedMessageBackup(f.root() + QStringLiteral("enc/messages/")));
    ASSERT_TRUE(reader->ReadFacebookBackup(1, 50, reader->FEncrypedMessageVersion()));

    // Listed by name: "grp@msgr_777" before "zoe_42".
    const auto& conversations = reader->GetMessageIndexList(0);
    ASSERT_EQ(conversations.size(), 2);
    // Keys are numbered strings in listing order, so "1" is the group.
    const TMessageIndexRecordPtr group = conversations.value(QStringLiteral("1"));
    EXPECT_EQ(group->DisplayName(), kLock + QStringLiteral("Group"));
    EXPECT_EQ(group->IndexType(), 2);  // a joinable mode, even an empty one
    // Two entries: the first named from the folder, grp@msgr_777 with its trailing _777 cut off,
    // then the sender Ann.
    ASSERT_EQ(group->MessageAccountRecordDictionary().size(), 2);
    EXPECT_EQ(group->MessageAccountRecordDictionary().values()[0]->ABPersonRecord()->FullName(),
              QStringLiteral("grp@msgr"));
    EXPECT_EQ(group->MessageAccountRecordDictionary().values()[1]->ABPersonRecord()->FullName(),
              QStringLiteral("Ann"));

    const TMessageIndexRecordPtr zoe = conversations.value(QStringLiteral("2"));
    // Without a title, the name comes from the folder zoe_42 with the trailing _42 dropped.
    EXPECT_EQ(zoe->DisplayName(), kLock + QStringLiteral("zoe"));
    EXPECT_EQ(zoe->IndexType(), 1);
    // Oldest first: the 1000 ms message from @me shows as @1 second with d1, then Zoë's 2000 ms
    // photo message as @2 with d2 and empty text.
    EXPECT_EQ(MessengerFixture::chain(*reader, QStringLiteral("2")),
              (QStringList{u("1-3-0 t2 d1 a0 @1 caf\u00e9"), u("1-1-3:0 t4 d2 a1 @2 ")}));
    TAttachmentRecordPtr photo;
    ASSERT_TRUE(reader->GetAttachmentRecord(QStringLiteral("1"), photo));
    EXPECT_EQ(photo->value(QStringLiteral("attachmentpath")).toString(),
              f.root() + QStringLiteral("enc/messages/inbox/zoe_42/photos/p.jpg"));
    // Both threads get backuptype 2 and a thread_path relative to enc/; only the group stores its
    // joinable_mode as JSON.
    EXPECT_EQ(f.rows(QStringLiteral(
                  "SELECT id, backuptype, thread_path, participants, joinable_mode FROM threads")),
              (QStringList{"1|2|messages/inbox/grp@msgr_777||{\"joinable_mode\":{}}",
                           "2|2|messages/inbox/zoe_42||"}));
    // The export has no owner file: "@me" marks the owner's messages.
    EXPECT_TRUE(reader->GetMyID(0).isEmpty());
    EXPECT_EQ(f.rows(QStringLiteral("SELECT count(*) FROM configs")), QStringList{"4"});
}

TEST(MessengerEncryptedReadTest, FlatLayout) {
    MessengerFixture f;
    const QString messages = QStringLiteral("enc/messages/");
    // All four media files exist under messages/media; the gif is used only by the direct
    // AddToApp_MMS call at the end.
    for (const char* file : {"media/p.jpg", "media/v.mp4", "media/doc.pdf", "media/g.gif"})
        f.write(messages + QLatin1String(file), "x");
    const auto media = [](const char* uri) {
        return QJsonObject{{QStringLiteral("uri"), QLatin1String(uri)}};
    };
    // The file Alice_Bob_123.json, with the same threadName, gives the display name Alice_Bob,
    // again without the trailing number.
    f.writeJson(
        messages + QStringLiteral("Alice_Bob_123.json"),
        QJsonObject{
            {QStringLiteral("participants"),
             QJsonArray{QStringLiteral("Owner Name"), QStringLiteral("Alice")}},
            {QStringLiteral("threadName"), QStringLiteral("Alice_Bob_123")},
            {QStringLiteral("messages"),
             QJsonArray{QJsonObject{{QStringLiteral("senderName"), QStringLiteral("Owner Name")},
                                    {QStringLiteral("timestamp"), qint64(1700000000999)},
                                    {QStringLiteral("text"), QStringLiteral("mine")},
                                    {QStringLiteral("type"), QStringLiteral("text")}},
                        QJsonObject{{QStringLiteral("senderName"), QStringLiteral("Alice")},
                                    {QStringLiteral("timestamp"), qint64(1700000001000)},
                                    {QStringLiteral("type"), QStringLiteral("media")},
                                    {QStringLiteral("media"),
                                     QJsonArray{media("./media/p.jpg"), media("media/doc.pdf"),
                                                media("media/v.mp4"), QJsonObject()}},
                                    {QStringLiteral("reactions"),
                                     QJsonArray{QJsonObject{{QStringLiteral("reaction"), u("\u2764")}}}}},
                        // Media items of a message that is not of type "media" are not taken.
                        QJsonObject{{QStringLiteral("senderName"), QStringLiteral("Alice")},
                                    {QStringLiteral("timestamp"), qint64(1700000002000)},
                                    {QStringLiteral("type"), QStringLiteral("text")},
                                    {QStringLiteral("media"), QJsonArray{media("media/p.jpg")}}}}}});
    f.writeJson(messages + QStringLiteral("Solo.json"),
                QJsonObject{{QStringLiteral("participants"), QJsonArray{QStringLiteral("Carol")}},
                            {QStringLiteral("threadName"), QStringLiteral("Solo")},
                            {QStringLiteral("messages"), QJsonArray()}});
    auto reader = f.reader();
    reader->setFEncryptedMessageBackupFolder(f.root() + QStringLiteral("enc/"));
    ASSERT_TRUE(reader->CheckEncryptedMessageBackup(f.root() + messages));
    // No inbox folder, but .json files directly inside, so the version becomes 3.
    EXPECT_EQ(reader->FEncrypedMessageVersion(), 3u);
    ASSERT_TRUE(reader->ReadFacebookBackup(1, 50, 3));

    EXPECT_EQ(reader->GetMyID(0), QStringLiteral("Owner Name"));  // first member of the first conversation
    const TMessageIndexRecordPtr c = reader->GetMessageIndexList(0).value(QStringLiteral("1"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->DisplayName(), kLock + QStringLiteral("Alice_Bob"));
    EXPECT_EQ(reader->GetMessageIndexList(0).value(QStringLiteral("2"))->DisplayName(),
              kLock + QStringLiteral("Solo"));
    // A document among the media is a shared file, shown by its name.
    EXPECT_EQ(MessengerFixture::chain(*reader, QStringLiteral("1")),
              (QStringList{u("1-1-0 t2 d1 a0 @1700000000 mine"), u("1-1-3:0 t4 d2 a2 @1700000001 "),
                           u("1-2-3:0 t128 d2 a2 @1700000001 doc.pdf"),
                           u("1-3-3:0 t16 d2 a2 @1700000001 {\u2764 1}")}));
    TAttachmentRecordPtr photo;
    ASSERT_TRUE(reader->GetAttachmentRecord(QStringLiteral("1"), photo));
    // The photo's uri ./media/p.jpg resolves below messages/ with its ./ dropped.
    EXPECT_EQ(photo->value(QStringLiteral("attachmentpath")).toString(), f.root() + messages + "media/p.jpg");
    // Each flat conversation stores thread_path as messages and a title without the trailing
    // number.
    EXPECT_EQ(f.rows(QStringLiteral(
                  "SELECT id, backuptype, is_still_participant, thread_path, title FROM threads")),
              (QStringList{"1|3|1|messages|Alice_Bob", "2|3|1|messages|Solo"}));
    // One mms row for each usable media item in array order, then one for the reaction; the empty
    // media object adds none.
    EXPECT_EQ(f.rows(QStringLiteral("SELECT type FROM mms")),
              (QStringList{"photo", "file", "video", "reaction"}));
    // A gif keeps a leading "./" below the export's "messages/" folder.
    quint64 type = 0;
    QString text;
    // Calls the media step directly with the gif type; type is an out value, set here to 4, the
    // same code the photo line shows as t4.
    reader->AddToApp_MMS(QStringLiteral("g"), QStringLiteral("gif"), media("./media/g.gif"), type, text, 3);
    EXPECT_EQ(type, 4u);
    TAttachmentRecordPtr gif;
    ASSERT_TRUE(reader->GetAttachmentRecord(QStringLiteral("g"), gif));
    // Unlike the photo above, whose ./ was dropped in the read.
    EXPECT_EQ(gif->value(QStringLiteral("attachmentpath")).toString(), f.root() + messages + "./media/g.gif");
    // Only two message rows: the owner's text, and Alice's media message holding mms ids 1,2,3 and
    // reaction id 4; the third message adds no row.
    EXPECT_EQ(f.rows(QStringLiteral(
                  "SELECT participant_index, direction, content, mmsids, reactionids FROM messages")),
              (QStringList{"0|1|mine||", "2|0||1,2,3|4"}));
}

}  // namespace
