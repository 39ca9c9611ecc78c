// Chat messages and file transfers of the Android reader.

#include "AndroidReaderFixture.h"

namespace {

using S = QString;

// The only MMS part has _id 57, so each transfer's attachment key is that id plus its own:
// transfer 3 gets "60". Transfer records are looked up as "1-<transfer id>-7:0".
TEST_F(AndroidReaderTest, FileTransfersTakeTheirFilesUnderKeysPastTheMmsParts) {
    message("pdu", {{"_id", 1}, {"thread_id", 1}, {"date", 5}, {"msg_box", 1}});
    message("part", {{"_id", 57}, {"mid", 1}, {"ct", S("text/plain")}, {"text", S("mms")}});
    // The date is in milliseconds and the content type in upper case; the reader gives 1600000000
    // seconds and "image/png", and strips the address to its digits, "15550100".
    message("imft", {{"_id", 3},
                     {"thread_id", 8},
                     {"date", 1600000000000LL},
                     {"type", 1},
                     {"address", S("+1 555 0100")},
                     {"content_type", S("image/PNG")},
                     {"file_name", S("a.png")}});
    // The same number without country code or punctuation; the thread still ends up with a single
    // participant.
    message("imft", {{"_id", 4},
                     {"thread_id", 8},
                     {"date", 1600000001},
                     {"type", 1},
                     {"address", S("5550100")},
                     {"content_type", S("image/png")},
                     {"file_name", S("b.png")}});
    message("imft", {{"_id", 5},
                     {"thread_id", 8},
                     {"date", 1600000002},
                     {"type", 1},
                     {"content_type", S("text/x-vcard")},
                     {"file_name", S("ann.vcf")}});
    message("imft", {{"_id", 6},
                     {"thread_id", 8},
                     {"date", 1600000003},
                     {"content_type", S("text/plain")},
                     {"file_name", S("t.txt")}});
    message("imft", {{"_id", 7},
                     {"thread_id", 8},
                     {"date", 1600000004},
                     {"content_type", S("application/zip")},
                     {"file_name", S("z.zip")}});
    // thread_id is NULL, so the reader makes no record for this row.
    message("imft",
            {{"_id", 9}, {"thread_id", QVariant()}, {"date", 1600000004}, {"content_type", S("image/png")}});
    // Only transfer 3 gets a file in the device folder; transfer 4, of the same kind, therefore
    // has none.
    receivedFile(S("content$##im#ft_file#3"));
    read();

    const TMessageRecordPtr picture = record(S("1-3-7:0"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->MessageType(), quint64(MessageTypeCode::Image));
    EXPECT_EQ(picture->MSG(), S(""));
    EXPECT_EQ(picture->AttachmentFullKey(), S("60"));
    EXPECT_EQ(picture->UnixTime(), 1600000000.0);
    EXPECT_EQ(picture->Direction(), quint64(DirectionCode::Received));
    TAttachmentRecordPtr attachment;
    // The attachment record is found under the same key, "60", and its path points into the device
    // folder.
    ASSERT_TRUE(reader.GetAttachmentRecord(S("60"), attachment));
    EXPECT_EQ(attachment->value(S("attachmentpath")).toString(), deviceDir + S("content$##im#ft_file#3"));
    EXPECT_EQ(attachment->value(S("mimetype")).toString(), S("image/png"));
    EXPECT_EQ(attachment->value(S("orifilename")).toString(), S("a.png"));

    EXPECT_EQ(record(S("1-4-7:0"))->MessageType(), quint64(MessageTypeCode::Unset));  // file missing
    EXPECT_EQ(record(S("1-4-7:0"))->MSG(), S(""));
    // A vCard transfer gets no message type of its own; its file name becomes the message text.
    EXPECT_EQ(record(S("1-5-7:0"))->MessageType(), quint64(MessageTypeCode::Unset));
    EXPECT_EQ(record(S("1-5-7:0"))->MSG(), S("ann.vcf"));
    EXPECT_FALSE(record(S("1-6-7:0")));  // plain text transfers are not listed
    // A zip transfer also reads with an unset type.
    EXPECT_EQ(record(S("1-7-7:0"))->MessageType(), quint64(MessageTypeCode::Unset));
    EXPECT_FALSE(record(S("1-9-7:0")));  // no thread

    const TMessageIndexRecordPtr thread = conversation(S("8"));
    ASSERT_TRUE(thread);
    // Transfers 3 and 4 spell the number differently and 5 to 7 name none, yet the conversation
    // has just one participant, keyed "1".
    ASSERT_EQ(thread->MessageAccountRecordDictionary().size(), 1);
    EXPECT_EQ(thread->MessageAccountRecordDictionary().value(S("1"))->Addresses(),
              QStringList{S("15550100")});
    EXPECT_EQ(picture->MessageAccountRecordKey(), S("1"));
}

// With no MMS parts nothing is added, so the key is the transfer id itself.
TEST_F(AndroidReaderTest, WithoutMmsPartsTheFileKeyIsTheTransferId) {
    message("imft", {{"_id", 3}, {"thread_id", 8}, {"date", 1}, {"content_type", S("image/png")}});
    receivedFile(S("content$##im#ft_file#3"));
    read();
    EXPECT_EQ(record(S("1-3-7:0"))->AttachmentFullKey(), S("3"));
}

// Chat records are looked up as "1-<id>-6:0".
TEST_F(AndroidReaderTest, ChatMessagesMakeGroupConversationsAndKeepHiddenRows) {
    // The address holds several numbers split at ';' with the empty piece between the two
    // separators dropped; each becomes a member keyed from "1" in order, stripped to digits. The
    // JSON marks the row hidden, which shows as DataBool1.
    message("imchat", {{"_id", 1},
                       {"thread_id", 20},
                       {"date", 3},
                       {"type", 1},
                       {"body", S("hello group")},
                       {"address", S("+1 555 0001;;+1 555 0002;5550003")},
                       {"customized_data_json", S(R"({"hidden": "1", "secret_mode": "1"})")}});
    // An empty address falls back to the recipients column, giving thread 21 two members.
    message("imchat", {{"_id", 2},
                       {"thread_id", 21},
                       {"date", 4},
                       {"type", 1},
                       {"body", S("to many")},
                       {"address", S("")},
                       {"recipients", S("5550004;5550005")}});
    // An empty body makes no record.
    message("imchat", {{"_id", 3}, {"thread_id", 20}, {"date", 5}, {"type", 1}, {"body", S("")}});
    // "+1-555-0002" strips to the same digits as the second member, so this row's sender is member
    // "2", not the first.
    message("imchat", {{"_id", 4},
                       {"thread_id", 20},
                       {"date", 6},
                       {"type", 1},
                       {"body", S("me")},
                       {"address", S("+1-555-0002")}});
    read();

    const TMessageRecordPtr hello = record(S("1-1-6:0"));
    ASSERT_TRUE(hello);
    EXPECT_TRUE(hello->DataBool1());
    EXPECT_EQ(hello->MessageType(), quint64(MessageTypeCode::Text));
    EXPECT_EQ(hello->MSG(), S("hello group"));
    const auto& members = conversation(S("20"))->MessageAccountRecordDictionary();
    ASSERT_EQ(members.size(), 3);
    EXPECT_EQ(members.value(S("1"))->Addresses(), QStringList{S("15550001")});
    EXPECT_EQ(members.value(S("2"))->Addresses(), QStringList{S("15550002")});
    EXPECT_EQ(members.value(S("3"))->Addresses(), QStringList{S("5550003")});
    EXPECT_EQ(hello->MessageAccountRecordKey(), S("1"));
    EXPECT_EQ(record(S("1-4-6:0"))->MessageAccountRecordKey(), S("2"));  // its own sender
    EXPECT_EQ(conversation(S("21"))->MessageAccountRecordDictionary().size(), 2);
    EXPECT_FALSE(record(S("1-3-6:0")));  // no body
}

TEST_F(AndroidReaderTest, SentChatRowsTakeTheOwnerNumberOfTheirSim) {
    // SIM 1 carries its identity in the JSON; SIM 2 has none, so "IMSI-2" can only be learnt from
    // the SMS row below, which pairs it with sub_id 2.
    contact("siminfo",
            {{"_id", 1}, {"number", S("111")}, {"customized_data_json", S(R"({"imsi": "IMSI-1"})")}});
    contact("siminfo", {{"_id", 2}, {"number", S("222")}});
    message("sms", {{"_id", 1},
                    {"thread_id", 1},
                    {"body", S("a")},
                    {"date", 1},
                    {"type", 1},
                    {"sub_id", 2},
                    {"customized_data_json", S(R"({"sim_imsi": "IMSI-2"})")}});
    struct Case {
        int id;
        const char* imsi;
        const char* json;
        const char* owner;
    };
    const Case cases[] = {
        {1, "IMSI-1", nullptr, "111"},                 // from the SIM table
        {2, "IMSI-2", nullptr, "222"},                 // learnt from the SMS table
        {3, "", R"({"sub_id": 1})", "111"},            // no identity: the JSON subscription
        {4, "IMSI-9", R"({"sub_id": "2"})", "222"},    // unknown identity: the same
        {5, "IMSI-9", R"({"sub_id": "7"})", nullptr},  // neither leads to a number
    };
    // Type 2 marks each row as sent; a null json pointer writes NULL into customized_data_json.
    for (const Case& c : cases)
        message("imchat", {{"_id", c.id},
                           {"thread_id", 1},
                           {"date", 2 + c.id},
                           {"type", 2},
                           {"body", S("out")},
                           {"sim_imsi", S(c.imsi)},
                           {"customized_data_json", c.json ? QVariant(S(c.json)) : QVariant()}});
    read();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const TMessageRecordPtr r = record(S("1-%1-6:0").arg(c.id));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Direction(), quint64(DirectionCode::Sent));
        // With an owner the index resolves through GetMyID to that SIM's number; with none it
        // stays -1.
        if (c.owner)
            EXPECT_EQ(reader.GetMyID(r->MyIDIndex()), S(c.owner));
        else
            EXPECT_EQ(r->MyIDIndex(), -1);
    }
}

// Thread 1 is in the threads table but has no message, so it is left out; threads 2 and 3 appear
// only through their messages.
TEST_F(AndroidReaderTest, TheSortedListHoldsConversationsWithMessagesNewestFirst) {
    message("threads", {{"_id", 1}, {"recipient_ids", S("")}});
    message("sms", {{"_id", 1}, {"thread_id", 2}, {"body", S("old")}, {"date", 1500000000}});
    // This date is in milliseconds and the SMS date in seconds; scaled, the chat row's 1600000000
    // is newer than 1500000000 and comes first.
    message("imchat", {{"_id", 1}, {"thread_id", 3}, {"body", S("new")}, {"date", 1600000000000LL}});
    read();
    const auto* sorted = reader.GetMessageIndexListSort(0);
    ASSERT_TRUE(sorted);
    ASSERT_EQ(sorted->size(), 2u);
    EXPECT_EQ((*sorted)[0].MessageIndexRecordKey, S("3"));
    EXPECT_EQ((*sorted)[0].date, 1600000000u);
    EXPECT_EQ((*sorted)[1].MessageIndexRecordKey, S("2"));
    // A second call returns the same pointer, so the list is built once.
    EXPECT_EQ(reader.GetMessageIndexListSort(0), sorted);  // cached
    // Type 1 also has a list, empty here since every message is type 0.
    ASSERT_TRUE(reader.GetMessageIndexListSort(1));
    EXPECT_TRUE(reader.GetMessageIndexListSort(1)->empty());
}

}  // namespace
