/*
 * Checks AndroidMessageManager's readers of a row's customized_data_json text: member values
 * turned into text, the hidden flag, and the MMS address reader, which picks a sender by the
 * record's direction and fills an index-to-address map with the recipients.
 */
#include "android/AndroidMessageManager.h"

#include <gtest/gtest.h>

namespace {

// Scalars turn into text, numbers as written and booleans as "1" or "0"; objects, arrays and
// absent keys give an empty string, and so does any text that is not a JSON object.
TEST(CustomizedDataJsonTest, MemberValuesAsText) {
    const QString json =
        QStringLiteral(R"({"n": 5, "s": "text", "r": 0.25, "t": true, "f": false, "o": {}, "a": [1]})");
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {{"n", "5"}, {"s", "text"}, {"r", "0.25"}, {"t", "1"},
                 {"f", "0"}, {"o", ""},     {"a", ""},     {"x", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(AndroidMessageManager::GetValueInCustomizedDataJson(json, QLatin1String(c.key)),
                  QLatin1String(c.expected))
            << c.key;
    for (const char* broken : {"", "not json", "[1,2]", "{\"n\": "})
        EXPECT_EQ(
            AndroidMessageManager::GetValueInCustomizedDataJson(QLatin1String(broken), QStringLiteral("n")),
            QString())
            << broken;
}

// Only the string "1" or the number 1 counts as hidden; "true", 2, "0", other keys and non-JSON do
// not.
TEST(CustomizedDataJsonTest, HiddenFlag) {
    const struct {
        const char* json;
        bool hidden;
    } cases[] = {{R"({"hidden": "1"})", true},
                 {R"({"hidden": 1})", true},
                 {R"({"hidden": "true"})", false},
                 {R"({"hidden": 2})", false},
                 {R"({"other": 1})", false},
                 {R"({"hidden": "0"})", false},
                 {"garbage", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(AndroidMessageManager::GetHiddenInCustomizedDataJson(QLatin1String(c.json)), c.hidden)
            << c.json;
}

class MmsAddressTest : public ::testing::Test {
protected:
    // Links IMSI 310260000000001 to SIM "1" and that SIM to its own number, which the sent-message
    // fallback returns.
    void SetUp() override {
        manager.FSimImsiInfo.insert(QStringLiteral("310260000000001"), QStringLiteral("1"));
        manager.FSimInfo.insert(QStringLiteral("1"), QStringLiteral("15550001111"));
    }
    // Direction 2 is used for received messages and 1 for sent ones; 0 gives no sender at all.
    QString address(const QString& json, quint64 direction) {
        TMessageRecord record;
        record.setDirection(direction);
        return manager.GetAddressInCustomizedDataJson(json, record, addresses);
    }
    AndroidMessageManager manager;
    QMap<qint64, QString> addresses;
};

// The type-137 entry is the sender, cleaned to digits: "+1 (555) 010-0100" becomes "15550100100".
// The type-151 placeholder token is skipped.
TEST_F(MmsAddressTest, ReceivedMmsNamesItsCleanedSender) {
    const QString json =
        QStringLiteral(R"({"mmsaddress_type-0": 137, "mmsaddress_address-0": "+1 (555) 010-0100",
        "mmsaddress_type-1": 151, "mmsaddress_address-1": "insert-address-token"})");
    EXPECT_EQ(address(json, 2), QStringLiteral("15550100100"));
    EXPECT_EQ(addresses, (QMap<qint64, QString>{{0, QStringLiteral("15550100100")}}));
}

// With one address already in the map, new ones are numbered from 1 in member-index order: index 0
// gives key 1 as "5550101", index 2 gives key 2. Index 1 has no type and is skipped.
TEST_F(MmsAddressTest, RecipientsAreNumberedOnFromTheListSize) {
    addresses.insert(0, QStringLiteral("earlier"));
    const QString json = QStringLiteral(R"({"mmsaddress_type-2": "151", "mmsaddress_address-2": "a@b.example",
        "mmsaddress_type-0": "151", "mmsaddress_address-0": "555-0101", "mmsaddress_address-1": "Unknown address"})");
    EXPECT_EQ(address(json, 1), QString());
    EXPECT_EQ(addresses, (QMap<qint64, QString>{{0, QStringLiteral("earlier")},
                                                {1, QStringLiteral("5550101")},
                                                {2, QStringLiteral("a@b.example")}}));
}

// A placeholder sender on a sent message is replaced by the SIM's own number. The IMSI still
// matches although the string holds quotes, and also as a number. An unknown IMSI, direction 0 or
// non-JSON give an empty result.
TEST_F(MmsAddressTest, SentMmsFallsBackToTheOwnSimNumber) {
    const QString known =
        QStringLiteral(R"({"mmsaddress_type-0": 137, "mmsaddress_address-0": "insert-address-token",
        "sim_imsi": "\"310260000000001\""})");
    EXPECT_EQ(address(known, 1), QStringLiteral("15550001111"));
    EXPECT_EQ(addresses.value(0), QStringLiteral("15550001111"));

    addresses.clear();
    const QString unknown =
        QStringLiteral(R"({"mmsaddress_type-0": 137, "mmsaddress_address-0": "insert-address-token",
        "sim_imsi": "999"})");
    EXPECT_EQ(address(unknown, 1), QString());
    EXPECT_TRUE(addresses.isEmpty());

    // No address members at all: the sender is the own number of the row's SIM.
    EXPECT_EQ(address(QStringLiteral(R"({"sim_imsi": 310260000000001})"), 1), QStringLiteral("15550001111"));
    // The sender rule needs a direction.
    addresses.clear();
    EXPECT_EQ(address(known, 0), QString());
    EXPECT_TRUE(addresses.isEmpty());
    EXPECT_EQ(address(QStringLiteral("not json"), 1), QString());
}

// Indexes are read from the member names, not counted up to. The entry at 2000000000 takes key 1
// after index 0. A type without an address, and an index too large for 64 bits, add nothing.
TEST_F(MmsAddressTest, AHugeMemberIndexDoesNotWalkUpToIt) {
    const QString json = QStringLiteral(R"({"mmsaddress_type-2000000000": 137,
        "mmsaddress_address-2000000000": "555 0199", "mmsaddress_type-9223372036854775807": 151,
        "mmsaddress_address-99999999999999999999": "x", "mmsaddress_address-0": "555 0100"})");
    EXPECT_EQ(address(json, 2), QStringLiteral("5550199"));
    EXPECT_EQ(addresses,
              (QMap<qint64, QString>{{0, QStringLiteral("5550100")}, {1, QStringLiteral("5550199")}}));
}

}  // namespace
