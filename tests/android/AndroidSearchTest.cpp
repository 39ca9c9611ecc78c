// The search of the Android working message database.

#include "AndroidReaderFixture.h"

namespace {

using S = QString;

// A fixture with matching SMS, MMS part and chat rows, plus a hidden SMS, a SMIL part, a
// headerless part and a non-matching chat that must not be found.
class AndroidSearchTest : public AndroidReaderTest {
protected:
    void SetUp() override {
        AndroidReaderTest::SetUp();
        message(
            "sms",
            {{"_id", 1}, {"thread_id", 1}, {"body", S("meet at the harbour")}, {"date", 1600000000000LL}});
        message("sms", {{"_id", 2}, {"thread_id", 1}, {"body", S("Harbour 50% off")}, {"date", 1600000001}});
        // A hidden row that must never be a hit.
        message("sms", {{"_id", 3},
                        {"thread_id", 1},
                        {"body", S("harbour secret")},
                        {"date", 1600000002},
                        {"customized_data_json", S(R"({"hidden": "1"})")}});
        message("pdu", {{"_id", 1}, {"thread_id", 1}, {"date", 1600000003}, {"msg_box", 1}});
        message("part", {{"_id", 11}, {"mid", 1}, {"ct", S("text/plain")}, {"text", S("harbour photo")}});
        message("part", {{"_id", 12}, {"mid", 1}, {"ct", S("application/smil")}, {"text", S("<harbour/>")}});
        // Part 13 points at mid 2, which has no header, so it must not be found.
        message("part",
                {{"_id", 13}, {"mid", 2}, {"ct", S("text/plain")}, {"text", S("harbour, no header")}});
        message("imchat",
                {{"_id", 1}, {"thread_id", 1}, {"body", S("the HARBOUR again")}, {"date", 1600000004}});
        message("imchat", {{"_id", 2}, {"thread_id", 1}, {"body", S("elsewhere")}, {"date", 1600000005}});
    }

    // Results are keyed "0", "1" and so on in hit order; this collects each hit's record key in
    // that order.
    QStringList keys() const {
        QStringList list;
        for (int i = 0; i < controller.results.size(); ++i)
            list << controller.results.value(QString::number(i)).value(S("messagerecordkey")).toString();
        return list;
    }
};

TEST_F(AndroidSearchTest, HitsComeInTheOrderSmsMmsChatWithTheirTimes) {
    read();
    // A stale row that must be gone after the search.
    controller.results.insert(S("0"), QVariantHash{{S("messagerecordkey"), S("stale")}});
    EXPECT_TRUE(reader.searchSMSDB(S("HARBOUR")));
    // The upper-case pattern matches lower-case bodies; hits come in the order SMS, MMS, chat.
    EXPECT_EQ(keys(), (QStringList{S("1-1-0"), S("1-2-0"), S("1-11-5:0"), S("1-1-6:0")}));
    // The millisecond date of SMS 1 is reported in seconds.
    EXPECT_EQ(controller.results.value(S("0")).value(S("unixtime")).toDouble(), 1600000000.0);
    EXPECT_EQ(controller.results.value(S("2")).value(S("unixtime")).toDouble(), 1600000003.0);
    EXPECT_EQ(controller.results.value(S("3")).value(S("unixtime")).toDouble(), 1600000004.0);
    // Each hit holds exactly two fields, the key and the time.
    EXPECT_EQ(controller.results.value(S("0")).size(), 2);
}

TEST_F(AndroidSearchTest, TheTextIsALikePatternBoundAsAParameter) {
    read();
    reader.searchSMSDB(S("50%"));
    EXPECT_EQ(keys(), QStringList{S("1-2-0")});
    // "_" matches any one character, so "h_rbour p" finds "harbour photo".
    reader.searchSMSDB(S("h_rbour p"));
    EXPECT_EQ(keys(), QStringList{S("1-11-5:0")});
    // The quote and the comment dashes stay part of the searched text, so nothing matches.
    reader.searchSMSDB(S("' OR 1=1 --"));
    EXPECT_TRUE(keys().isEmpty());
}

TEST_F(AndroidSearchTest, BeforeAnyReadThereAreNoHitsButTheTableIsEmptied) {
    reader.setFMessageDBPath(dir.filePath(S("amessage.db")));
    controller.results.insert(S("0"), QVariantHash{{S("messagerecordkey"), S("stale")}});
    // The search returns true even though nothing was read.
    EXPECT_TRUE(reader.searchSMSDB(S("harbour")));
    EXPECT_TRUE(controller.results.isEmpty());
}

}  // namespace
