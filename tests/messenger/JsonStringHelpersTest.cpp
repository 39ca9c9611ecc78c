/*
 * Checks the repair of JSON text whose escapes stand for single UTF-8 bytes, and the parsing and
 * output built on it. A table of RepairCase rows drives one parameterised test: each input goes
 * through JsonStringHelpers::stringWithJSONString, a null expected value means no result, and
 * every repaired text must come back unchanged from a second pass. Further tests feed bytes or
 * strings to MessengerMessageManager::getDictionaryFromBytes and getDictionaryFromString with a
 * backup type: type 1 repairs before parsing, type 3 parses the text as it stands, and types 0 and
 * 4 give a null document. The last test pins the compact output of jsonFromDictionary and
 * jsonFromArray.
 */
#include "messenger/JsonStringHelpers.h"
#include "messenger/MessengerMessageManager.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// One row of the repair table; name also becomes the gtest case name after the character filter in
// the instantiation below.
struct RepairCase {
    const char* name;
    const char* input;
    const char* expected;  // null: no result
};

// The repair turns runs of escaped UTF-8 bytes into their characters and leaves every other
// escape for the JSON parser.
const RepairCase kRepairCases[] = {
    {"empty", "", ""},
    {"no backslash", "plain text {\"a\":1}", "plain text {\"a\":1}"},
    {"e acute from C3 A9", "caf\\u00c3\\u00a9", "caf\xC3\xA9"},
    {"quote mark from E2 80 99", "it\\u00e2\\u0080\\u0099s", "it\xE2\x80\x99s"},
    {"upper-case hex digits", "\\u00C3\\u00A9", "\xC3\xA9"},
    {"escaped quote after escaped bytes", "\\u00c3\\u00a9\\\" x", "\xC3\xA9\\\" x"},
    {"escaped backslash kept", "a\\\\b", "a\\\\b"},
    {"escaped backslash before u stays a backslash", "\\\\u00c3\\u00a9", "\\\\u00c3\\u00a9"},
    {"tab kept", "a\\tb", "a\\tb"},
    {"line feed kept", "a\\nb\\r", "a\\nb\\r"},
    {"escape above FF kept", "\\u4E2D", "\\u4E2D"},
    {"ASCII escapes kept", "\\u0022\\u005c", "\\u0022\\u005c"},
    {"lone byte not UTF-8 stays escaped", "\\u00e9x", "\\u00e9x"},
    {"lone byte at the end stays escaped", "x\\u00e9", "x\\u00e9"},
    {"run cut short stays escaped", "\\u00e2\\u0080 ok \\u00c3\\u00a9", "\\u00e2\\u0080 ok \xC3\xA9"},
    {"trailing backslash", "abc\\", nullptr},
    {"short u escape at the end", "abc\\u00c", nullptr},
    {"u escape with two digits", "abc\\u00", nullptr},
};

class RepairTest : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairTest, RepairsOnlyEscapedByteRuns) {
    const RepairCase& c = GetParam();
    const std::optional<QString> repaired =
        JsonStringHelpers::stringWithJSONString(QString::fromUtf8(c.input));
    if (!c.expected) {
        EXPECT_FALSE(repaired.has_value());
        return;
    }
    // ASSERT ends the test on an empty result, so the dereference below never runs on an empty
    // optional.
    ASSERT_TRUE(repaired.has_value());
    EXPECT_EQ(*repaired, QString::fromUtf8(c.expected));
    // A second pass changes nothing, so the program's own JSON can be repaired again.
    EXPECT_EQ(JsonStringHelpers::stringWithJSONString(*repaired), repaired);
}

// Gtest case names may hold only letters, digits and underscores, so every other character of a
// row name becomes '_': "e acute from C3 A9" gives "e_acute_from_C3_A9".
INSTANTIATE_TEST_SUITE_P(Cases, RepairTest, ::testing::ValuesIn(kRepairCases),
                         [](const ::testing::TestParamInfo<RepairCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(JsonStringHelpersTest, RepairedFileParsesWithItsText) {
    // A shrug keeps its escaped backslash, a tab stays a tab, an escaped quote stays one.
    const QByteArray file =
        "{\"content\":\"\\u00c2\\u00af\\\\_(\\u00e3\\u0083\\u0084)_/\\u00c2\\u00af\\tend \\\"q\\\" "
        "\\u0022\"}";
    // Backup type 1 takes the repair path; nullptr asks for no parse error back.
    const QJsonDocument document = MessengerMessageManager::getDictionaryFromBytes(file, 1, nullptr);
    ASSERT_TRUE(document.isObject());
    EXPECT_EQ(document.object().value(QLatin1String("content")).toString(),
              QString::fromUtf8("\xC2\xAF\\_(\xE3\x83\x84)_/\xC2\xAF\tend \"q\" \""));
}

TEST(JsonStringHelpersTest, InvalidRunGivesTheCharactersItsEscapesName) {
    const QJsonDocument document =
        MessengerMessageManager::getDictionaryFromBytes("{\"a\":\"\\u00e9t\\u00e9\"}", 1, nullptr);
    EXPECT_EQ(document.object().value(QLatin1String("a")).toString(), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
}

TEST(JsonStringHelpersTest, ParsingByBackuptype) {
    // Under type 1 the escapes C3 A9 become é; under type 3 there is no repair, so the parser
    // reads them as U+00C3 and U+00A9, whose UTF-8 is C3 83 C2 A9.
    const QString plainText = QStringLiteral("{\"a\":\"caf\\u00c3\\u00a9\"}");
    QJsonParseError error{};
    EXPECT_EQ(MessengerMessageManager::getDictionaryFromString(plainText, 1, &error)
                  .object()
                  .value(QLatin1String("a"))
                  .toString(),
              QString::fromUtf8("caf\xC3\xA9"));
    // The encrypted export is real UTF-8: not repaired, so the escapes read as they stand.
    EXPECT_EQ(MessengerMessageManager::getDictionaryFromString(plainText, 3, &error)
                  .object()
                  .value(QLatin1String("a"))
                  .toString(),
              QString::fromUtf8("caf\xC3\x83\xC2\xA9"));
    // Backup types 0 and 4 give a null document even for valid text.
    EXPECT_TRUE(MessengerMessageManager::getDictionaryFromString(plainText, 0, nullptr).isNull());
    EXPECT_TRUE(MessengerMessageManager::getDictionaryFromString(plainText, 4, nullptr).isNull());
    // Unterminated JSON under type 2 gives a null document and fills the error object that was
    // passed in.
    EXPECT_TRUE(
        MessengerMessageManager::getDictionaryFromString(QStringLiteral("{\"a\":1"), 2, &error).isNull());
    EXPECT_NE(error.error, QJsonParseError::NoError);
    // A trailing backslash under type 1 makes the repair give no result, so the document is null
    // without any parse.
    EXPECT_TRUE(MessengerMessageManager::getDictionaryFromString(QStringLiteral("{\"a\":\"x\\"), 1, nullptr)
                    .isNull());
}

TEST(JsonStringHelpersTest, CompactJsonOrEmptyText) {
    EXPECT_EQ(JsonStringHelpers::jsonFromDictionary(QJsonObject()), QString());
    EXPECT_FALSE(JsonStringHelpers::jsonFromDictionary(QJsonObject()).isNull());
    EXPECT_EQ(JsonStringHelpers::jsonFromArray(QJsonArray()), QString());
    EXPECT_EQ(JsonStringHelpers::jsonFromDictionary(
                  QJsonObject{{QStringLiteral("k"), QString::fromUtf8("\xC3\xA9")}}),
              QString::fromUtf8("{\"k\":\"\xC3\xA9\"}"));
    EXPECT_EQ(JsonStringHelpers::jsonFromArray(QJsonArray{1, QStringLiteral("a")}),
              QStringLiteral("[1,\"a\"]"));
}

}  // namespace
