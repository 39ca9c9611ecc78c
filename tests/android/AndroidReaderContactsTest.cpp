// The Android reader's contacts, SIM cards and conversations.

#include "AndroidReaderFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>

namespace {

using S = QString;

// Each SIM row's number is stored under its _id, and each identity maps to the first row that
// carries it.
TEST_F(AndroidReaderTest, SimCardsRegisterOwnerNumbersAndTheFirstRowOfAnIdentity) {
    // The JSON value itself contains quotes, which the reader removes, giving identity "31000".
    contact(
        "siminfo",
        {{"_id", 1}, {"number", S("+1 555 0001")}, {"customized_data_json", S(R"({"imsi": "\"31000\""})")}});
    // The same identity as row 1 once the quotes go; row 1 keeps it. The empty number is still
    // stored in FSimInfo.
    contact("siminfo", {{"_id", 2}, {"number", S("")}, {"customized_data_json", S(R"({"imsi": "31000"})")}});
    // A numeric imsi in the JSON is read as the text "42".
    contact("siminfo", {{"_id", 3}, {"number", QVariant()}, {"customized_data_json", S(R"({"imsi": 42})")}});
    read();
    EXPECT_EQ(reader.FSimInfo.value(S("1")), S("+1 555 0001"));
    EXPECT_TRUE(reader.FSimInfo.contains(S("2")));
    EXPECT_EQ(reader.FSimInfo.value(S("2")), S(""));
    EXPECT_EQ(reader.FSimImsiInfo.value(S("31000")), S("1"));  // quotes removed, first row stays
    EXPECT_EQ(reader.FSimImsiInfo.value(S("42")), S("3"));
    EXPECT_EQ(reader.MyIDCount(), 1);  // an empty number registers no identity
    EXPECT_EQ(reader.GetMyID(0), S("+1 555 0001"));
}

// readAddressBook fills lookup keys of the form "mimetype:value" mapped to the data row's id, plus
// the canonical, raw contact, group and person dictionaries.
TEST_F(AndroidReaderTest, DataRowsFillTheLookupKeysAndThePersons) {
    contact("contacts", {{"_id", 10}, {"display_name", S("Ann")}});
    // data1 and data4 both reduce to the digits 15550100100, so one key serves both.
    contact("data", {{"_id", 100},
                     {"contact_id", 10},
                     {"raw_contact_id", 20},
                     {"mimetype", S("vnd.android.cursor.item/phone_v2")},
                     {"data1", S("+1 (555) 010-0100")},
                     {"data4", S("+15550100100")}});
    // data1 is empty, so no key is made although data4 is set; the row still counts among the
    // person's data ids.
    contact("data", {{"_id", 101},
                     {"contact_id", 10},
                     {"raw_contact_id", 20},
                     {"mimetype", S("vnd.android.cursor.item/phone_v2")},
                     {"data1", S("")},
                     {"data4", S("+1999")}});
    // A photo row has no number, so its key uses the raw_contact_id, 20.
    contact("data", {{"_id", 102},
                     {"contact_id", 10},
                     {"raw_contact_id", 20},
                     {"mimetype", S("vnd.android.cursor.item/photo")}});
    contact("raw_contacts", {{"_id", 20}, {"contact_id", 10}, {"display_name", S("Ann R")}});
    contact("canonical_addresses", {{"_id", 3}, {"address", S("+1 555")}});
    contact("groups", {{"_id", 1}, {"title", S("Friends")}});
    AndroidMessageManager::TDataStringList data;
    AndroidMessageManager::TCanonicalAddressesDictionary canonical;
    AndroidMessageManager::TRawContactsDictionary raw;
    read();
    // The address book is read again directly because only this call hands back the data,
    // canonical and raw dictionaries.
    reader.setFAddressBookDBPath(dir.filePath(S("acontact.db")));
    ASSERT_TRUE(reader.readAddressBook(0, 0, 0, data, canonical, raw));

    EXPECT_EQ(data.size(), 2);  // one key for both spellings, none for an empty data1
    EXPECT_EQ(data.value(S("vnd.android.cursor.item/phone_v2:15550100100")), S("100"));
    EXPECT_EQ(data.value(S("vnd.android.cursor.item/photo:20")), S("102"));
    EXPECT_EQ(canonical.value(S("3")), S("+1 555"));  // raw, not cleaned
    EXPECT_EQ(raw.value(S("20")).value(S("display_name")), S("Ann R"));
    EXPECT_EQ(reader.GroupsDictionary().value(S("1")).value(S("title")), S("Friends"));
    ASSERT_TRUE(reader.PersonDictionary().value(S("10")));
    EXPECT_EQ(reader.PersonDictionary().value(S("10"))->FirstName(), S("Ann"));
    // Every data row of the contact is listed, each id preceded by a comma, including row 101 that
    // made no lookup key.
    EXPECT_EQ(reader.PersonDictionary().value(S("10"))->DataKeys(), S(",100,101,102"));
    EXPECT_EQ(reader.DataDictionary().value(S("100")).value(S("data1")), S("+1 (555) 010-0100"));
}

// Both an empty string and a NULL _id are skipped, and the rows after them are still read, giving
// persons 1, 2 and 4.
TEST_F(AndroidReaderTest, ARowWithAnEmptyIdIsSkippedAndTheRestOfTheTableIsRead) {
    contact("contacts", {{"_id", 1}, {"display_name", S("A")}});
    contact("contacts", {{"_id", 2}, {"display_name", S("B")}});
    contact("contacts", {{"_id", S("")}, {"display_name", S("broken")}});
    contact("contacts", {{"_id", QVariant()}, {"display_name", S("null")}});
    contact("contacts", {{"_id", 4}, {"display_name", S("D")}});
    read();
    EXPECT_EQ(reader.PersonDictionary().size(), 3);
    EXPECT_TRUE(reader.PersonDictionary().contains(S("4")));
}

// A thread's name joins, with commas, the contact name of each recipient, or its address digits
// where no contact matches.
TEST_F(AndroidReaderTest, ThreadsAreNamedFromContactsAndAddresses) {
    contact("contacts", {{"_id", 10}, {"display_name", S("Ann")}});
    contact("data", {{"_id", 100},
                     {"contact_id", 10},
                     {"raw_contact_id", 20},
                     {"mimetype", S("vnd.android.cursor.item/phone_v2")},
                     {"data1", S("+1 555 0100")}});
    contact("data", {{"_id", 101},
                     {"contact_id", 11},
                     {"raw_contact_id", 21},
                     {"mimetype", S("vnd.android.cursor.item/phone_v2")},
                     {"data1", S("555 0200")}});
    contact("raw_contacts", {{"_id", 21}, {"display_name", S("Bob Raw")}});
    contact("canonical_addresses", {{"_id", 3}, {"address", S("+1 555 0100")}});
    contact("canonical_addresses", {{"_id", 7}, {"address", S("+44 (20) 7946-0000")}});
    contact("canonical_addresses", {{"_id", 8}, {"address", S("555 0200")}});
    // recipient_ids is a space-separated list of canonical address ids: 3 matches Ann's phone,
    // while 7 has no contact and shows as 442079460000.
    message("threads", {{"_id", 1}, {"recipient_ids", S("3 7")}, {"type", 0}});
    // Id 8 leads to contact 11, which has only a raw contact; id 99 has no canonical address.
    message("threads", {{"_id", 2}, {"recipient_ids", S("8 99")}});
    message("threads", {{"_id", 3}, {"recipient_ids", S("")}});
    // The thread summaries add conversation 4, which no thread row names; thread 1 already exists.
    message("threadssms", {{"_id", 1}, {"thread_id", 4}});
    message("threadssms", {{"_id", 2}, {"thread_id", 1}});
    read();

    const TMessageIndexRecordPtr one = conversation(S("1"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->DisplayName(), S("Ann,442079460000"));
    EXPECT_EQ(one->MessageSource(), quint64(MessageSourceCode::AndroidMessages));
    // Thread type 0 reads as IndexType 1.
    EXPECT_EQ(one->IndexType(), 1);
    const auto& participants = one->MessageAccountRecordDictionary();
    ASSERT_EQ(participants.size(), 2);
    // Participants are keyed by their position in recipient_ids, from "0".
    EXPECT_EQ(participants.value(S("0"))->Addresses(), QStringList{S("15550100")});
    ASSERT_TRUE(participants.value(S("0"))->ABPersonRecord());
    EXPECT_EQ(participants.value(S("0"))->ABPersonRecord()->FirstName(), S("Ann"));
    EXPECT_FALSE(participants.value(S("1"))->ABPersonRecord());

    // A raw contact's name stands when the contact has no person; a last id without an
    // address keeps the comma before it.
    EXPECT_EQ(conversation(S("2"))->DisplayName(), S("Bob Raw,"));
    EXPECT_EQ(conversation(S("3"))->DisplayName(), S(""));
    EXPECT_TRUE(conversation(S("3"))->MessageAccountRecordDictionary().isEmpty());
    ASSERT_TRUE(conversation(S("4")));  // from the summaries only
    EXPECT_TRUE(conversation(S("4"))->MessageAccountRecordDictionary().isEmpty());

    // Conversations without messages are not listed; only types 0 and 1 have a list.
    ASSERT_TRUE(reader.GetMessageIndexListSort(0));
    EXPECT_TRUE(reader.GetMessageIndexListSort(0)->empty());
    EXPECT_EQ(reader.GetMessageIndexListSort(2), nullptr);
}

// A photo row's photo_uri, with ':' turned into '$' and '/' into '#', names a file in the device
// folder; when that file exists it becomes the conversation icon.
TEST_F(AndroidReaderTest, AContactPhotoInTheDeviceFolderBecomesTheConversationIcon) {
    contact("contacts", {{"_id", 10}, {"display_name", S("Ann")}});
    contact("data", {{"_id", 100},
                     {"contact_id", 10},
                     {"raw_contact_id", 20},
                     {"mimetype", S("vnd.android.cursor.item/phone_v2")},
                     {"data1", S("5550100")}});
    contact("data", {{"_id", 101},
                     {"contact_id", 10},
                     {"raw_contact_id", 20},
                     {"mimetype", S("vnd.android.cursor.item/photo")},
                     {"photo_uri", S("content://com.android.contacts/display_photo/5")}});
    // Photo rows of another contact that name no file, or a folder above the device folder.
    contact("data", {{"_id", 200},
                     {"contact_id", 11},
                     {"raw_contact_id", 30},
                     {"mimetype", S("vnd.android.cursor.item/phone_v2")},
                     {"data1", S("5550200")}});
    // Contact 11 has neither a contacts row nor a raw contact, and ".." names no received file.
    contact("data", {{"_id", 201},
                     {"contact_id", 11},
                     {"raw_contact_id", 30},
                     {"mimetype", S("vnd.android.cursor.item/vnd.com.whatsapp.profile")},
                     {"photo_uri", S("..")}});
    contact("canonical_addresses", {{"_id", 1}, {"address", S("5550100")}});
    contact("canonical_addresses", {{"_id", 2}, {"address", S("5550200")}});
    message("threads", {{"_id", 1}, {"recipient_ids", S("1")}});
    message("threads", {{"_id", 2}, {"recipient_ids", S("2")}});
    // The file that data row 101's photo URI maps to.
    receivedFile(S("content$##com.android.contacts#display_photo#5"));
    read();
    EXPECT_EQ(conversation(S("1"))->IconFileName(),
              deviceDir + S("content$##com.android.contacts#display_photo#5"));
    EXPECT_EQ(conversation(S("2"))->IconFileName(), S(""));
    EXPECT_EQ(conversation(S("2"))->DisplayName(), S(""));  // no person and no raw contact: no name
}

// A dropped table and an absent database both read as no rows rather than as a failure.
TEST_F(AndroidReaderTest, MissingTablesAndDatabasesReadAsEmpty) {
    // Without the transfer table the SMS and chat rows are still read: two records.
    exec("amessage", "DROP TABLE imft");
    message("sms", {{"_id", 1}, {"thread_id", 1}, {"body", S("a")}, {"date", 5}});
    message("imchat", {{"_id", 1}, {"thread_id", 1}, {"body", S("b")}, {"date", 6}});
    read();
    EXPECT_EQ(reader.GetMessageRecordList(0).size(), 2);
    reader.clear();
    // After clear, the reader is pointed at a path in a folder that does not exist; readSMSDB
    // still returns true, with no records.
    reader.setFMessageDBPath(dir.filePath(S("missing/amessage.db")));
    EXPECT_TRUE(reader.readSMSDB(2, 100, 1));
    EXPECT_TRUE(reader.GetMessageRecordList(0).isEmpty());
    // Reading opens nothing for writing: a missing database is not made.
    EXPECT_FALSE(QFile::exists(dir.filePath(S("missing/amessage.db"))));
}

TEST_F(AndroidReaderTest, ReadingAndSearchingLeaveTheWorkingDatabasesAsTheyWere) {
    message("sms", {{"_id", 1}, {"thread_id", 1}, {"body", S("hello there")}, {"date", 5}});
    // The fixture's handles close before a read, leaving the files as a transfer leaves them.
    read();
    // SHA-256 of every file in the top folder; QDir::Files lists files only, so the device folder
    // is not included.
    const auto state = [&] {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files.insert(name, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
        }
        return files;
    };
    // Taken after one read, so the snapshot already holds whatever a read leaves behind.
    const auto before = state();
    read();
    EXPECT_EQ(reader.GetMessageRecordList(0).size(), 1);
    // The search must find the SMS body containing "hello".
    EXPECT_TRUE(reader.searchSMSDB(S("hello")));
    EXPECT_EQ(state(), before);
}

}  // namespace
