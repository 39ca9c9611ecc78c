// The full backup's two-pipe exchange as data: the request's text and measured length, and
// the program's reading of the helper's replies read by read.
#include "iphone/fullBackupExchange.h"
#include "iphone/fullBackupReplyReader.h"
#include "model/PropertyList.h"

#include <gtest/gtest.h>

namespace {

using Action = fullBackupReplyReader::Action;

// Builds reply pieces: an XML property list body, a body holding only a percentage, and raw bytes
// from hex for a reply code.
QByteArray body(const QVariantMap& values) { return PropertyList::toXml(values); }
QByteArray percent(double value) { return body({{QStringLiteral("AMSBackupPercentageKey"), value}}); }
QByteArray code(const char* hex) { return QByteArray::fromHex(hex); }

TEST(FullBackupExchange, RequestLengthIsMeasuredAndTheUdidEscaped) {
    const QString udid40 = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    const QString udid25 = QStringLiteral("00008110-000A1B2C3D4E5F60");
    ASSERT_EQ(udid25.size(), 25);
    const QByteArray long40 = fullBackupExchange::request(udid40);
    const QByteArray short25 = fullBackupExchange::request(udid25);
    // The request is a 4-byte little-endian length followed by the text. 576 - 561 = 15 is exactly
    // the 40 - 25 difference between the UDIDs, so the length is measured from the text and not
    // fixed.
    EXPECT_EQ(long40.left(4), QByteArray::fromHex("40020000"));   // 576
    EXPECT_EQ(short25.left(4), QByteArray::fromHex("31020000"));  // 561
    EXPECT_EQ(long40.size(), 4 + 576);
    EXPECT_EQ(short25.size(), 4 + 561);
    // The fixed text around the UDID: 509 bytes before it, 27 after.
    const QByteArray text = fullBackupExchange::requestText(udid25);
    // 509 bytes of fixed text, plus 25 of UDID, plus 27 of closing text, make the 561 measured
    // above.
    EXPECT_EQ(text.indexOf(udid25.toUtf8()), 509);
    EXPECT_TRUE(text.endsWith("</string>\n</dict>\n</plist>\n"));
    // targetOfRequest parses the request text and must give back the same UDID that went into it.
    EXPECT_EQ(fullBackupExchange::targetOfRequest(text), udid25);

    // An iPod9,1 with a 40-character UDID gets its true length, not the model's guess of 561.
    const QByteArray odd = fullBackupExchange::requestText(QStringLiteral("a<b&c"));
    // Markup characters in the UDID are escaped as XML entities, so the text grows; the length
    // prefix must follow the escaped size.
    EXPECT_TRUE(odd.contains("<string>a&lt;b&amp;c</string>"));
    const QByteArray oddRequest = fullBackupExchange::request(QStringLiteral("a<b&c"));
    // Only the low two bytes of the little-endian prefix are compared, which is enough because
    // this text is well under 65536 bytes.
    EXPECT_EQ(quint32(quint8(oddRequest[0])) | quint32(quint8(oddRequest[1])) << 8, quint32(odd.size()));
}

TEST(FullBackupExchange, TheHelperAcceptsOnlyABackupRequestForAPlainUdid) {
    // Each case must give an empty answer: text that is no property list, a UDID with path
    // characters, an empty UDID, and a request of another kind.
    EXPECT_FALSE(fullBackupExchange::targetOfRequest("not a plist"));
    EXPECT_FALSE(
        fullBackupExchange::targetOfRequest(fullBackupExchange::requestText(QStringLiteral("../etc"))));
    EXPECT_FALSE(fullBackupExchange::targetOfRequest(fullBackupExchange::requestText(QString())));
    EXPECT_FALSE(fullBackupExchange::targetOfRequest(
        body({{QStringLiteral("AMSRequestKey"), QStringLiteral("AMSRestoreRequest")},
              {QStringLiteral("AMSTargetIdentifierKey"), QStringLiteral("abc")}})));
}

TEST(FullBackupReplyReader, ReadsAsTheyCome) {
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        // Reads and actions pair up by index, so both lists must have the same length.
        QList<Action> actions;  // one per read
        int lastPercent;
        int lastErrorCode;
        bool lastReadOn;
    };
    QByteArray padded = percent(7);
    // The spaces go right after the opening dict tag and bring the body to exactly 250 bytes, yet
    // it still parses as 7 percent.
    padded.insert(padded.indexOf("<dict>") + 6, QByteArray(250 - padded.size(), ' '));
    ASSERT_EQ(padded.size(), 250);
    const Case cases[] = {
        {"code alone, then a 250-byte body",
         {code("f5000000"), padded},
         {Action::ReadOn, Action::Progress},
         7,
         0,
         true},
        {"a 3-byte read is dropped",
         {"abc", code("f6000000") + percent(9)},
         {Action::ReadOn, Action::Progress},
         9,
         0,
         true},
        {"12.7 shows as 12", {code("f7000000") + percent(12.7)}, {Action::Progress}, 12, 0, true},
        {"progress without a percentage", {code("f5000000") + body({})}, {Action::ReadOn}, 0, 0, true},
        {"finished", {code("b5000000") + body({})}, {Action::Finished}, 0, 0, false},
        {"finished, older code", {code("0a000000") + "x"}, {Action::Finished}, 0, 0, false},
        {"failed, locked", {code("e9000000") + body({{"errorCode", 208}})}, {Action::Failed}, 0, 208, false},
        {"failed with 0", {code("ea000000") + body({{"errorCode", 0}})}, {Action::Failed}, 0, 0, false},
        {"failed, body unreadable", {code("e9000000") + "garbage"}, {Action::Failed}, 0, 0, false},
        {"an unknown code with a code",
         {code("12345678") + body({{"errorCode", 77}})},
         {Action::Failed},
         0,
         77,
         false},
        {"an unknown code, unreadable", {code("12345678") + "??"}, {Action::Failed}, 0, 0, false},
        {"64223e0a with a percentage", {code("64223e0a") + percent(33)}, {Action::Progress}, 33, 0, false},
        {"64223e0a with an error",
         {code("64223e0a") + body({{"errorCode", 256}})},
         {Action::Failed},
         0,
         256,
         false},
    };
    // Each case gets a fresh reader. Only the step from the last read is checked for percent,
    // error code and readOn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fullBackupReplyReader reader;
        fullBackupReplyReader::Step step;
        for (qsizetype i = 0; i < c.reads.size(); ++i) {
            step = reader.feed(c.reads.at(i));
            EXPECT_EQ(step.action, c.actions.at(i)) << "read " << i;
        }
        EXPECT_EQ(step.percent, c.lastPercent);
        EXPECT_EQ(step.errorCode, c.lastErrorCode);
        EXPECT_EQ(step.readOn, c.lastReadOn);
    }
    // The percentage of a "64223e0a" reply ends the reading, and the backup with it.
    fullBackupReplyReader reader;
    // This reply's action is Progress like the f5 replies, but it also carries finishAsFailed,
    // which ends the backup.
    EXPECT_TRUE(reader.feed(code("64223e0a") + percent(33)).finishAsFailed);
}

}  // namespace
