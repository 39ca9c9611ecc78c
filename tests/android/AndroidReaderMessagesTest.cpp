// SMS and MMS of the Android reader.

#include "AndroidReaderFixture.h"
#include "support/LogOnlyCopy.h"

#include <QDir>
#include <QFile>

namespace {

using S = QString;

// Checks how SMS rows become records: the type column picks the direction, dates above 10^12 are
// read as milliseconds, rows flagged hidden in their JSON are dropped, and rows with an empty body
// or no thread give no record.
TEST_F(AndroidReaderTest, SmsTimesDirectionsAndHiddenRows) {
    // One SMS row and what the read must make of it; when listed is false no record is expected,
    // and direction and time are then not checked.
    struct Case {
        int id;
        // In the rows below, type 1 is expected as Received and types 2, 3 and 5 as Sent.
        QVariant type;
        // The raw date column: 1600000000123 is expected as 1600000000 seconds with the
        // milliseconds dropped, while 1600000000 is already taken as seconds.
        qint64 date;
        const char* json;
        bool listed;
        // The DirectionCode expected, or 0 for rows that must not be listed.
        quint64 direction;
        double time;
    };
    const Case cases[] = {
        {1, 1, 1000000000000LL, nullptr, true, DirectionCode::Received, 1000000000000.0},
        {2, 2, 1000000000001LL, nullptr, true, DirectionCode::Sent, 1000000000.0},
        {3, 3, 1600000000123LL, nullptr, true, DirectionCode::Sent, 1600000000.0},
        {4, 5, 1600000000, nullptr, true, DirectionCode::Sent, 1600000000.0},
        {5, 1, 1600000001, R"({"hidden": "1"})", false, 0, 0},
        {6, 1, 1600000002, R"({"hidden": 1})", false, 0, 0},
        {7, 1, 1600000003, R"({"hidden": "0"})", true, DirectionCode::Received, 1600000003.0},
    };
    // Every row shares thread 9, the body "hi" and the spaced address; a null json pointer stores
    // SQL NULL in customized_data_json, not an empty string.
    for (const Case& c : cases)
        message("sms", {{"_id", c.id},
                        {"thread_id", 9},
                        {"type", c.type},
                        {"date", c.date},
                        {"body", S("hi")},
                        {"address", S("+1 555 0100")},
                        {"customized_data_json", c.json ? QVariant(S(c.json)) : QVariant()}});
    // Row 8 has an empty body, so no record is expected for it.
    message("sms", {{"_id", 8}, {"thread_id", 9}, {"type", 1}, {"date", 1600000004}, {"body", S("")}});
    // Row 10 has a NULL thread_id, so no record is expected for it either.
    message("sms",
            {{"_id", 10}, {"thread_id", QVariant()}, {"type", 1}, {"date", 1600000005}, {"body", S("x")}});
    // Runs the fixture's full read over the rows just inserted; records and conversations are
    // looked up from it afterwards.
    read();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // SMS record keys have the form "1-<_id>-0", so case 3 is looked up as "1-3-0".
        const TMessageRecordPtr r = record(S("1-%1-0").arg(c.id));
        // A hidden row that shows up, or a listed row that is missing, ends the whole test here.
        // Hidden "1" and hidden 1 both hide a row; hidden "0" does not.
        ASSERT_EQ(bool(r), c.listed);
        if (!r) continue;
        EXPECT_EQ(r->Direction(), c.direction);
        // A time far ahead of the clock stands as unknown; the others pass the rule unchanged.
        if (c.time < 1e12) {
            EXPECT_EQ(r->UnixTime(), c.time);
        }
        // Each listed SMS is expected as a text message that carries its stored body.
        EXPECT_EQ(r->MessageType(), quint64(MessageTypeCode::Text));
        EXPECT_EQ(r->MSG(), S("hi"));
        // The conversation key is the thread_id as text, so 9 becomes "9".
        EXPECT_EQ(r->MessageIndexRecordKey(), S("9"));
    }
    // 10^12 itself is kept as seconds. One more, 1000000000001, is divided by 1000 with the
    // fraction dropped, which gives 1000000000.
    EXPECT_EQ(AndroidMessageManager::androidSeconds(1000000000000LL), 1000000000000LL);
    EXPECT_EQ(AndroidMessageManager::androidSeconds(1000000000001LL), 1000000000LL);
    EXPECT_FALSE(record(S("1-8-0")));   // no body
    EXPECT_FALSE(record(S("1-10-0")));  // no thread

    // The thread unknown to the thread tables is made by the first row in date order, a sent
    // one, without participants; the first received row then adds its sender as it is.
    const TMessageIndexRecordPtr thread = conversation(S("9"));
    ASSERT_TRUE(thread);
    // Only one participant is expected although five rows are listed, because every row carries
    // the same address.
    ASSERT_EQ(thread->MessageAccountRecordDictionary().size(), 1);
    EXPECT_EQ(thread->MessageAccountRecordDictionary().value(S("1"))->Addresses(),
              QStringList{S("+1 555 0100")});
    // The received row 1 is tied to that single participant by its key "1".
    EXPECT_EQ(record(S("1-1-0"))->MessageAccountRecordKey(), S("1"));
}

// Reads a copy whose second row was handed to LogOnlyCopy::make as SQL, checks that both rows are
// found, and checks that the copy's folder is unchanged once the manager is gone.
TEST_F(AndroidReaderTest, AWorkingCopyWithALogAndNoIndexIsReadAndLeftAsItWas) {
    message("sms", {{"_id", 1}, {"thread_id", 9}, {"type", 1}, {"date", 1600000000}, {"body", S("in the file")}});
    read();  // closes the fixture's handles
    const QString copy = dir.filePath(QStringLiteral("copy"));
    // The statement given to make holds row 2, which must come back as "1-2-0" with the body "in
    // the log"; row 1 comes from the copied database itself.
    ASSERT_TRUE(LogOnlyCopy::make(dir.filePath(QStringLiteral("amessage.db")), copy,
                                  {S("INSERT INTO sms (_id, thread_id, type, date, body) VALUES "
                                     "(2, 9, 1, 1600000001, 'in the log')")}));
    // The manager is also given a contacts path, so the contacts database is copied into the same
    // folder.
    ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("acontact.db")), copy + S("/acontact.db")));
    // The folder is recorded before any manager touches the copy and compared again at the end.
    const auto before = LogOnlyCopy::folderState(copy);
    {
        // A second manager is used so that the fixture's reader keeps its own paths, and this one
        // opens only the copy.
        AndroidMessageManager other;
        other.setController(&controller);
        other.setFMessageDBPath(copy + S("/amessage.db"));
        other.setFAddressBookDBPath(copy + S("/acontact.db"));
        ASSERT_TRUE(other.readSMSDB(2, 100, 1));
        const TMessageRecordPtr fromLog = other.GetMessageRecordList(0).value(S("1-2-0"));
        ASSERT_TRUE(fromLog);
        EXPECT_EQ(fromLog->MSG(), S("in the log"));
        // Row 1, which is in the database file, must be read as well.
        EXPECT_TRUE(other.GetMessageRecordList(0).value(S("1-1-0")));
    }
    // Equal states mean the read left the copy's files as they were and added none.
    EXPECT_EQ(LogOnlyCopy::folderState(copy), before);
}

TEST_F(AndroidReaderTest, SmsWithoutATypeColumnAreSentAndOwnerIdentitiesComeFromTheSim) {
    // The table is rebuilt without a type column; every row in it is then expected as Sent.
    exec("amessage", "DROP TABLE sms");
    exec("amessage",
         "CREATE TABLE sms (_id INTEGER, thread_id INTEGER, body TEXT, date INTEGER, sub_id INTEGER, "
         "customized_data_json TEXT)");
    // SIM 1 has the number 111 and SIM 2 the number 222; the rows refer to them either by sub_id
    // or by a sim_id in their JSON.
    contact("siminfo", {{"_id", 1}, {"number", S("111")}});
    contact("siminfo", {{"_id", 2}, {"number", S("222")}});
    // sub_id 2 picks SIM 2, so the owner identity is "222". The sim_imsi value has quotes inside
    // the JSON string, and the test expects them stripped, giving the key IMSI-2 mapped to "2".
    message("sms", {{"_id", 1},
                    {"thread_id", 1},
                    {"body", S("a")},
                    {"date", 10},
                    {"sub_id", 2},
                    {"customized_data_json", S(R"({"sim_imsi": "\"IMSI-2\""})")}});
    // With no sub_id, the sim_id "1" in the JSON is expected to pick SIM 1 and the owner "111".
    message("sms", {{"_id", 2},
                    {"thread_id", 1},
                    {"body", S("b")},
                    {"date", 11},
                    {"customized_data_json", S(R"({"sim_id": "1"})")}});
    // With neither a sub_id nor JSON, MyIDIndex stays -1.
    message("sms", {{"_id", 3}, {"thread_id", 1}, {"body", S("c")}, {"date", 12}});
    read();
    EXPECT_EQ(record(S("1-1-0"))->Direction(), quint64(DirectionCode::Sent));
    EXPECT_EQ(reader.GetMyID(record(S("1-1-0"))->MyIDIndex()), S("222"));
    EXPECT_EQ(reader.GetMyID(record(S("1-2-0"))->MyIDIndex()), S("111"));
    EXPECT_EQ(record(S("1-3-0"))->MyIDIndex(), -1);
    EXPECT_EQ(reader.FSimImsiInfo.value(S("IMSI-2")), S("2"));  // learnt from the SMS table
}

// A fixture that adds MMS rows: header() writes a pdu row in thread 5, and part() writes a part
// row that points at a header through mid.
class AndroidMmsTest : public AndroidReaderTest {
protected:
    // Every header is dated 1600000000000 in milliseconds and expected back as 1600000000 seconds.
    // In the tests below, box 1 comes out as Received and box 2 as Sent.
    void header(int id, int box, const QString& json, const QString& subject = QString()) {
        message("pdu", {{"_id", id},
                        {"thread_id", 5},
                        {"date", 1600000000000LL},
                        {"msg_box", box},
                        {"sub", subject},
                        {"creator", S("com.android.mms")},
                        {"sub_id", 1},
                        {"customized_data_json", json}});
    }
    // ct is the content type and text the part's text. When cl is empty, the vcard case below
    // expects fn to be taken over name.
    void part(int id, int mid, const QString& ct, const QVariant& text = QVariant(),
              const QString& cl = QString(), const QString& fn = QString(), const QString& name = QString()) {
        message(
            "part",
            {{"_id", id}, {"mid", mid}, {"ct", ct}, {"text", text}, {"cl", cl}, {"fn", fn}, {"name", name}});
    }
    // Builds header JSON with the given sender as entry 0 and a placeholder token as entry 1; only
    // entry 0 is expected to reach the conversation.
    static QString received(const char* from) {
        return S(R"({"mmsaddress_type-0": "137", "mmsaddress_address-0": "%1",
                     "mmsaddress_type-1": "151", "mmsaddress_address-1": "insert-address-token"})")
            .arg(S(from));
    }
};

// Checks that each part of one received MMS becomes its own record, or none at all.
TEST_F(AndroidMmsTest, SmilTextAndPicturePartsBecomeTheirRecords) {
    header(1, 1, received("+1 (555) 010-0100"), S("Holiday"));
    // A SMIL part gives no record; its text is kept on the header as smilinparttable.
    part(10, 1, S("application/smil"), S("<smil/>"));
    part(11, 1, S("text/plain"), S("look at this"));
    // An upper-case content type whose file is present becomes an Image record, and its attachment
    // type is lower-cased to image/jpeg.
    part(12, 1, S("IMAGE/JPEG"), QVariant(), S("photo.jpg"));
    // An empty text part gives no record.
    part(13, 1, S("text/plain"), S(""));
    // A picture whose file never arrived is kept, with the type Unset and no attachment.
    part(14, 1, S("image/bmp"), QVariant(), S("pic.bmp"));
    part(15, 1, S("text/x-vcard"), QVariant(), S(""), S("ann.vcf"), S("other.vcf"));
    // mid 99 has no header, so this part gives no record.
    part(57, 99, S("text/plain"), S("no header"));
    // Only part 12 has a file on the device; the file is named "content$##mms#part#" plus the part
    // id, and its path is deviceDir plus that name.
    receivedFile(S("content$##mms#part#12"));
    read();

    EXPECT_EQ(reader.PduDictionary().value(S("1")).smilinparttable, S("<smil/>"));
    EXPECT_EQ(reader.PduDictionary().value(S("1")).date, 1600000000);
    // MMS record keys have the form "1-<part _id>-5:0".
    const TMessageRecordPtr text = record(S("1-11-5:0"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->MessageType(), quint64(MessageTypeCode::Text));
    EXPECT_EQ(text->MSG(), S("look at this"));
    EXPECT_EQ(text->Subject(), S("Holiday"));  // the first part in table order
    EXPECT_EQ(text->Direction(), quint64(DirectionCode::Received));
    EXPECT_EQ(text->UnixTime(), 1600000000.0);
    EXPECT_EQ(text->MessageIndexRecordKey(), S("5"));

    const TMessageRecordPtr image = record(S("1-12-5:0"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->MessageType(), quint64(MessageTypeCode::Image));
    EXPECT_EQ(image->MSG(), S(""));
    // Only the text part carries the subject; the image part's subject is empty.
    EXPECT_EQ(image->Subject(), S(""));
    EXPECT_EQ(image->AttachmentFullKey(), S("12"));
    TAttachmentRecordPtr attachment;
    ASSERT_TRUE(reader.GetAttachmentRecord(S("12"), attachment));
    EXPECT_EQ(attachment->value(S("mimetype")).toString(), S("image/jpeg"));
    EXPECT_EQ(attachment->value(S("attachmentpath")).toString(), deviceDir + S("content$##mms#part#12"));
    EXPECT_EQ(attachment->value(S("orifilename")).toString(), S("photo.jpg"));

    EXPECT_FALSE(record(S("1-10-5:0")));  // SMIL
    EXPECT_FALSE(record(S("1-13-5:0")));  // empty text
    EXPECT_FALSE(record(S("1-57-5:0")));  // no header
    EXPECT_EQ(record(S("1-14-5:0"))->MessageType(), quint64(MessageTypeCode::Unset));
    const TMessageRecordPtr card = record(S("1-15-5:0"));
    EXPECT_EQ(card->MessageType(), quint64(MessageTypeCode::Unset));  // its file did not arrive
    // The fn file name stands as the text; name is not used.
    EXPECT_EQ(card->MSG(), S("ann.vcf"));
    EXPECT_FALSE(reader.AttachmentDictionary().contains(S("15")));

    // The sender (type 137) names the new conversation and the received parts.
    const TMessageIndexRecordPtr thread = conversation(S("5"));
    ASSERT_TRUE(thread);
    ASSERT_EQ(thread->MessageAccountRecordDictionary().size(), 1);
    // The sender "+1 (555) 010-0100" is stored as 15550100100, with the plus sign, spaces,
    // brackets and dashes removed.
    EXPECT_EQ(thread->MessageAccountRecordDictionary().values().front()->Addresses(),
              QStringList{S("15550100100")});
    EXPECT_EQ(text->MessageAccountRecordKey(),
              thread->MessageAccountRecordDictionary().values().front()->Key());
    // One conversation is expected in the sorted list, dated by its header in seconds.
    const auto* sorted = reader.GetMessageIndexListSort(0);
    ASSERT_TRUE(sorted);
    ASSERT_EQ(sorted->size(), 1u);
    EXPECT_EQ(sorted->front().date, 1600000000u);
}

// Covers a sent header whose picture is missing, headers hidden by secret_mode or hidden, and the
// part counter.
TEST_F(AndroidMmsTest, MissingPictureHiddenAndSecretHeadersAndTheCounter) {
    header(1, 2, S("{}"));
    header(2, 1, S(R"({"secret_mode": "1"})"));
    header(3, 1, S(R"({"hidden": 1})"));
    // No receivedFile call is made, so the picture gets the type Unset and an empty attachment
    // key.
    part(20, 1, S("image/png"), QVariant(), S("a.png"));
    part(21, 2, S("text/plain"), S("secret"));
    part(22, 3, S("text/plain"), S("hidden"));
    // Part 7 is inserted last but has the smallest id, so taking the last id read would give the
    // wrong counter.
    part(7, 1, S("text/plain"), S("early"));
    read();
    const TMessageRecordPtr image = record(S("1-20-5:0"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->MessageType(), quint64(MessageTypeCode::Unset));
    EXPECT_EQ(image->AttachmentFullKey(), S(""));
    EXPECT_EQ(image->Direction(), quint64(DirectionCode::Sent));
    // The secret and hidden headers are left out of the PDU dictionary, and their parts then give
    // no record.
    EXPECT_FALSE(reader.PduDictionary().contains(S("2")));
    EXPECT_FALSE(reader.PduDictionary().contains(S("3")));
    EXPECT_FALSE(record(S("1-21-5:0")));
    EXPECT_FALSE(record(S("1-22-5:0")));

    quint64 counter = 0;
    // read() closed the handles, so the message database is opened again before the part step runs
    // on its own.
    reader.OpenDBMessage();
    AndroidMessageManager::TDataStringList data;
    AndroidMessageManager::TRawContactsDictionary raw;
    // counter receives the largest part id seen; data and raw start empty.
    reader.ReadDBMessage_Part(counter, data, raw);
    EXPECT_EQ(counter, 20u);  // the largest part id, not the last
}

// Checks that a part id written as text is never turned into a file path.
TEST_F(AndroidMmsTest, APartIdThatIsNotAPlainNumberNeverNamesAFile) {
    header(1, 1, received("5550100"));
    message("part", {{"_id", S("../../escape")}, {"mid", 1}, {"ct", S("image/jpeg")}});
    // A real file sits where the id would lead, so opening that path would succeed.
    QFile outside(dir.filePath(S("escape")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("x");
    outside.close();
    // With this folder present, "content$##mms#part#../../escape" resolves to the file above
    // the device folder.
    QDir(deviceDir).mkpath(S("content$##mms#part#.."));
    read();
    // The record is still made, keyed by the raw id text, but it has no type and no attachment.
    const TMessageRecordPtr escaped = record(S("1-../../escape-5:0"));
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->MessageType(), quint64(MessageTypeCode::Unset));
    EXPECT_TRUE(reader.AttachmentDictionary().isEmpty());
}

// Checks that group-thread MMS and SMS are tied to the participant whose address they came from.
TEST_F(AndroidMmsTest, AReceivedGroupMessageGoesToTheParticipantWhoSentIt) {
    contact("canonical_addresses", {{"_id", 1}, {"address", S("+1 555 0001")}});
    contact("canonical_addresses", {{"_id", 2}, {"address", S("+1 555 0002")}});
    // Thread 5 lists canonical ids 1 and 2. The participants get keys "0" and "1" in that order,
    // so the second number is "1".
    message("threads", {{"_id", 5}, {"recipient_ids", S("1 2")}});
    header(1, 1, received("+1 555 0002"));
    header(2, 1, received("+1 555 0009"));
    part(30, 1, S("text/plain"), S("from the second"));
    part(31, 2, S("text/plain"), S("from a stranger"));
    // "+1-555-0002" differs in punctuation from the canonical "+1 555 0002" but is still expected
    // to match it.
    message("sms", {{"_id", 40},
                    {"thread_id", 5},
                    {"type", 1},
                    {"date", 1},
                    {"body", S("x")},
                    {"address", S("+1-555-0002")}});
    read();
    EXPECT_EQ(record(S("1-30-5:0"))->MessageAccountRecordKey(), S("1"));
    EXPECT_EQ(record(S("1-31-5:0"))->MessageAccountRecordKey(), S("0"));  // no match: the first
    EXPECT_EQ(record(S("1-40-0"))->MessageAccountRecordKey(), S("1"));
    // The stranger is not added, so the participants stay at two.
    EXPECT_EQ(conversation(S("5"))->MessageAccountRecordDictionary().size(), 2);
}

// Checks the names given to a received bubble and to a sent one.
TEST_F(AndroidMmsTest, ContactNamesForSentAndReceivedBubbles) {
    contact("contacts", {{"_id", 10}, {"display_name", S("Ann")}});
    // This phone row links contact 10, Ann, to the number 5550001.
    contact("data", {{"_id", 100},
                     {"contact_id", 10},
                     {"raw_contact_id", 20},
                     {"mimetype", S("vnd.android.cursor.item/phone_v2")},
                     {"data1", S("5550001")}});
    contact("canonical_addresses", {{"_id", 1}, {"address", S("5550001")}});
    contact("canonical_addresses", {{"_id", 2}, {"address", S("5550002")}});
    message("threads", {{"_id", 5}, {"recipient_ids", S("1 2")}});
    message("sms", {{"_id", 1},
                    {"thread_id", 5},
                    {"type", 1},
                    {"date", 1},
                    {"body", S("x")},
                    {"address", S("5550001")}});
    // A sent SMS without an address, whose names come from the participants of its thread.
    message("sms", {{"_id", 2}, {"thread_id", 5}, {"type", 2}, {"date", 2}, {"body", S("y")}});
    read();
    // The received SMS names only its sender, found through the contacts.
    EXPECT_EQ(reader.GetContactNames(*record(S("1-1-0")), 0, 100), S("Ann"));
    const QString all = reader.GetContactNames(*record(S("1-2-0")), 0, 100);
    // The sent SMS lists Ann and, since that number has no contact, the bare number 5550002.
    EXPECT_TRUE(all.contains(S("Ann")) && all.contains(S("5550002"))) << all.toStdString();
    TMessageRecord stray;
    stray.setMessageIndexRecordKey(S("404"));
    // A record whose conversation key matches no thread gives an empty text.
    EXPECT_EQ(reader.GetContactNames(stray, 0, 100), S(""));
}

}  // namespace

namespace {

// Everything of a read that the steps decide, as one text to compare.
QString readText(AndroidMessageManager& reader) {
    QStringList lines;
    // Owner identities are listed by index, followed by the IMSI map.
    for (qsizetype i = 0; i < reader.MyIDCount(); ++i) lines << S("myid %1 %2").arg(i).arg(reader.GetMyID(i));
    for (auto it = reader.FSimImsiInfo.cbegin(); it != reader.FSimImsiInfo.cend(); ++it)
        lines << S("imsi %1 %2").arg(it.key(), it.value());
    // One line for each record holding every field the read sets, joined by '|'; the time has
    // three decimals, so fractions of a second also show.
    const TMessageRecordDictionary& records = reader.GetMessageRecordList(0);
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const TMessageRecord& r = **it;
        lines << QStringList{S("rec"), it.key(), r.Key(), r.ROWID(), r.MSG(), r.Subject(),
                             QString::number(r.Direction()), QString::number(r.MessageType()),
                             QString::number(r.UnixTime(), 'f', 3), r.MessageAccountRecordKey(),
                             r.MessageIndexRecordKey(), r.PreMessageRecordKey(), r.NextMessageRecordKey(),
                             QString::number(r.MyIDIndex()), r.AttachmentFullKey()}
                     .join(u'|');
    }
    // One line for each conversation, with its participants, its day groups and GetMessageCounts
    // under a mask with every bit set.
    const TMessageIndexRecordDictionary& conversations = reader.GetMessageIndexList(0);
    for (auto it = conversations.cbegin(); it != conversations.cend(); ++it) {
        const TMessageIndexRecord& c = **it;
        QString line = QStringList{S("conv"), it.key(), c.FirstMessageRecordKey(), c.LastMessageRecordKey(),
                                   c.LastMessageRecordDisplayKey(), c.DisplayName()}
                           .join(u'|');
        for (const auto& a : c.MessageAccountRecordDictionary().values())
            line += S("|part ") + a->Key() + u'=' + a->Addresses().join(u',');
        for (auto day = c.daysDictionary().cbegin(); day != c.daysDictionary().cend(); ++day)
            line += S("|day %1 %2 %3").arg(day.key().toString(Qt::ISODate), day.value()->StartMessageRecordKey())
                        .arg(day.value()->MessageCount());
        line += S("|count %1").arg(c.GetMessageCounts(~quint64(0)));
        lines << line;
    }
    for (auto it = reader.PduDictionary().cbegin(); it != reader.PduDictionary().cend(); ++it)
        lines << S("pdu %1|%2|%3|%4").arg(it.key(), it->smilinparttable, it->sender).arg(it->subjectadded);
    // Sorting makes the text independent of the order in which the containers are walked, so two
    // managers with equal contents compare equal.
    lines.sort();
    return lines.join(u'\n');
}

}  // namespace

// The whole read scans the SMS and part rows beside the MMS headers; what it makes must be
// what the steps make one after the other, on the plain road and on the roads it leaves to
// SQLite (an SMS date that is not an integer, a header id that is not one, a part whose mid
// is text, parts of headers that interleave or are missing).
TEST_F(AndroidReaderTest, TheWholeReadMakesWhatItsStepsMakeOneAfterTheOther) {
    // One SIM whose imsi matches the sim_imsi of every SMS below.
    contact("siminfo", {{"_id", 1}, {"number", S("+15550001")}, {"customized_data_json", S(R"({"imsi": "3101"})")}});
    // Both passes reuse the same databases; the second pass adds the rows that the comment above
    // says the read leaves to SQLite.
    for (const bool plainRoad : {true, false}) {
        SCOPED_TRACE(plainRoad);
        // Empties the message tables so that each pass starts from the same base.
        exec("amessage", "DELETE FROM sms; DELETE FROM pdu; DELETE FROM part");
        // Date index 2 is stored as NULL. The last date lies 89700 seconds after the first, more
        // than a day, so it cannot fall on the same calendar day.
        const qint64 dates[] = {1600000300000LL, 1600000100000LL, 0, 1600000100000LL, 1600000200000LL, 1600090000000LL};
        // Six SMS that alternate between threads 1 and 2, between types 1 and 2, and between
        // addresses ending in 0 and 1.
        for (int i = 0; i < 6; ++i)
            message("sms", {{"_id", i + 1},
                            {"thread_id", 1 + i % 2},
                            {"type", 1 + i % 2},
                            {"date", i == 2 ? QVariant() : QVariant(dates[i])},
                            {"body", S("sms %1").arg(i)},
                            {"address", S("+1 555 010%1").arg(i % 2)},
                            {"sub_id", 1},
                            {"customized_data_json", S(R"({"sim_imsi": "3101"})")}});
        // A date with a fraction and no type value.
        if (!plainRoad) message("sms", {{"_id", 20}, {"thread_id", 1}, {"date", 1600000150000.5}, {"body", S("real")}});
        // Three headers in threads 1 to 3; on the second pass header 3 gets the text id "x3".
        for (int m = 1; m <= 3; ++m)
            message("pdu", {{"_id", plainRoad || m != 3 ? QVariant(m) : QVariant(S("x3"))},
                            {"thread_id", m},
                            {"date", 1600000150 + m * 1000},
                            {"msg_box", 1 + m % 2},
                            {"sub", m == 1 ? S("Photos") : S()},
                            {"sub_id", 1},
                            {"creator", S("app")},
                            {"customized_data_json",
                             S(R"({"mmsaddress_type-0": "137", "mmsaddress_address-0": "+1 555 010%1"})").arg(m)}});
        // Parts interleave between headers 1 and 2; part 5 points at the missing header 9, and
        // part 6 at "x3" with an upper-case type.
        const struct {
            int id;
            QVariant mid;
            const char* ct;
            const char* text;
        } parts[] = {{1, 1, "application/smil", "<smil/>"}, {2, 2, "text/plain", "two"}, {3, 1, "text/plain", "one"},
                     {4, 1, "image/jpeg", nullptr},          {5, 9, "text/plain", "lost"}, {6, S("x3"), "TEXT/PLAIN", "three"},
                     {7, 2, "text/plain", "two again"}};
        for (const auto& p : parts)
            message("part", {{"_id", p.id},
                             {"mid", p.mid},
                             {"ct", S(p.ct)},
                             {"text", p.text ? QVariant(S(p.text)) : QVariant()},
                             {"cl", S("IMG_1.jpg")}});
        // Only the file of part 4 exists.
        receivedFile(S("content$##mms#part#4"));
        read();
        const QString whole = readText(reader);

        // A second manager reads the same databases by calling each step in turn, and its result
        // is compared with the whole read.
        AndroidMessageManager steps;
        steps.setController(&controller);
        steps.setFMessageDBPath(dir.filePath(S("amessage.db")));
        steps.setFAddressBookDBPath(dir.filePath(S("acontact.db")));
        steps.OpenDBMessage();
        steps.OpenDBAddressBook();
        AndroidMessageManager::TDataStringList data;
        AndroidMessageManager::TCanonicalAddressesDictionary canonical;
        AndroidMessageManager::TRawContactsDictionary raw;
        steps.ReadDBAddressBook_Siminfo();
        steps.ReadDBAddressBook_Contacts();
        steps.ReadDBAddressBook_Data(data);
        steps.ReadDBAddressBook_CanonicalAddresses(canonical);
        steps.ReadDBAddressBook_RawContacts(raw);
        steps.ReadDBAddressBook_Groups();
        steps.ReadDBMessage_Threads(canonical, raw, data);
        steps.ReadDBMessage_ThreadsSMS(canonical, raw, data);
        // ReadDBMessage_Part fills maxPartID and ReadDBMessage_IMFt takes it, so the part step
        // must run first.
        quint64 maxPartID = 0;
        steps.ReadDBMessage_Pdu();
        steps.ReadDBMessage_sms();
        steps.ReadDBMessage_Part(maxPartID, data, raw);
        steps.ReadDBMessage_IMFt(maxPartID);
        steps.ReadDBMessage_IMChat();
        steps.CloseDBMessage();
        steps.CloseDBAddressBook();

        EXPECT_EQ(whole, readText(steps));
        EXPECT_TRUE(record(S("1-3-5:0")));                                  // a part of the first MMS
        EXPECT_TRUE(record(S("1-4-5:0")));                                  // the picture, received
        EXPECT_FALSE(record(S("1-5-5:0")));                                 // no such header
        // Part 6 points at "x3", a header id that exists only on the second pass.
        EXPECT_EQ(bool(record(S("1-6-5:0"))), !plainRoad);                  // a header with a text id
        // SMS 20 is inserted only on the second pass.
        EXPECT_EQ(bool(record(S("1-20-0"))), !plainRoad);
        EXPECT_GT(reader.GetMessageRecordList(0).size(), 8);
    }
}
