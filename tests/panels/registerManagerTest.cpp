/*
 * Tests the update check of registerManager against a local UpdateTestServer: the request body it
 * builds and posts, when it refuses to send, how signed and unsigned answers reach a display and
 * the stored settings, and that the main thread keeps serving events while an answer is awaited.
 * The UpdateCheck fixture points the shared commonController settings at the server's address and
 * the signing key's public half, clears the stored keys and wires a recording display. Each test
 * primes the server's answer first, then calls check, which waits for checkFinished.
 */
#include "UpdateTestServer.h"

#include "model/commonController.h"
#include "panels/registerManager.h"
#include "panels/updateCheckDisplayProtocol.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace {

// Records what registerManager hands its display instead of showing it: the last state, title and
// content, and how many times showing was asked for. A title or content passed empty keeps the
// previous value.
class RecordingDisplay : public updateCheckDisplayProtocol {
public:
    void updateCheckUpdateResult(qint32 s, const std::optional<QString>& t,
                                 const std::optional<QString>& c) override {
        state = s;
        if (t) title = *t;
        if (c) content = *c;
    }
    void showCheckUpdateResult() override { ++shown; }
    // Starts at 1, the state the table expects whenever an answer is rejected, so a case that
    // never reaches the display still compares equal.
    qint32 state = 1;
    QString title, content;
    int shown = 0;
};

// Settings the manager writes from an answer; SetUp clears each in both the shared settings and
// UserDefaults, so one test's stored values cannot leak into the next.
const QStringList kStoredKeys = {QStringLiteral("CheckUpdateAppURL"), QStringLiteral("PKRVKeyInRegistry"),
                                 QStringLiteral("SettingsInRegistry")};

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        auto& settings = commonController::sharedInstance();
        // The manager reads its address and public key from these shared settings, so they must be
        // set before CheckUpdate; TearDown blanks them again.
        settings.setVar(registerManager::kBaseURLKey, server.baseURL());
        settings.setVar(registerManager::kPublicKeyKey, key.publicKeySetting());
        for (const QString& stored : kStoredKeys) {
            settings.setVar(stored, QVariant());
            UserDefaults::standard().remove(stored);
        }
        manager.setDisplay(&display);
        manager.setResponseDelay(0);
    }
    void TearDown() override {
        commonController::sharedInstance().setVar(registerManager::kBaseURLKey, QString());
        commonController::sharedInstance().setVar(registerManager::kPublicKeyKey, QString());
    }
    // One exchange to its end, then the queued handling of the answer.
    void check(const QJsonObject& information = {}) {
        QSignalSpy finished(&manager, &registerManager::checkFinished);
        ASSERT_TRUE(manager.CheckUpdate(information));
        ASSERT_TRUE(finished.wait(10000));
        // checkFinished fires before that queued handling runs, so reading the display right after
        // the signal could see it unchanged; the short wait lets the handling finish.
        QTest::qWait(20);
    }
    void signedAnswer(const std::string& result, const std::string& body) {
        // Signs exactly the body served, so the answer passes the manager's signature check.
        server.answer(body, {{"content-result", result}, {"content-signature", key.sign(body)}});
    }
    static QString stored(const QString& name) {
        return commonController::sharedInstance().getVar(name).toString();
    }

    UpdateTestServer server;
    UpdateSigningKey key;
    RecordingDisplay display;
    registerManager manager;
};

// The expected value shows the space removed; quotes, braces, brackets, backslash, #, %, <, >, ^,
// `, | and + percent-encoded; and &, =, :, comma and é passed through as they are.
TEST(UpdateRequest, BodyIsCompactJsonWithTheFourteenCharactersEncoded) {
    QJsonObject payload{{QStringLiteral("k"), QStringLiteral("a b#%<>[]\\^`{}|\"+&=:,é")}};
    const QByteArray body = registerManager::requestBody(payload);
    EXPECT_EQ(
        body,
        QByteArray("a=b&v=2&v1=1&v2=%7B%22k%22:%22ab%23%25%3C%3E%5B%5D%5C%5C%5E%60%7B%7D%7C%5C%22%2B&=:,") +
            QByteArray("é%22%7D"));
}

TEST(UpdateRequest, PayloadHoldsTheProgramAndTheInformationObject) {
    registerManager manager;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // payload nests the information object under a17; with an empty object that key is left out,
    // as the last check shows.
    QJsonObject payload = manager.payload({{QStringLiteral("a"), QStringLiteral("1")}});
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(payload.value(QStringLiteral("c")).toString(), QStringLiteral("17"));
    EXPECT_EQ(payload.value(QStringLiteral("c2")).toString(), QStringLiteral("2"));
    EXPECT_EQ(payload.value(QStringLiteral("l")).toString(), QStringLiteral("2"));
    EXPECT_FALSE(payload.value(QStringLiteral("d")).toString().isEmpty());
    // The time of the request, to the nearest second.
    EXPECT_GE(payload.value(QStringLiteral("j")).toString().toLongLong(), before);
    EXPECT_LE(payload.value(QStringLiteral("j")).toString().toLongLong(), after + 1);
    EXPECT_FALSE(payload.contains(QStringLiteral("m")));
    EXPECT_EQ(payload.value(QStringLiteral("a17")).toObject().value(QStringLiteral("a")).toString(),
              QStringLiteral("1"));
    EXPECT_FALSE(manager.payload({}).contains(QStringLiteral("a17")));
}

TEST_F(UpdateCheck, SendsTheExactBodyAndAValueLosesItsSpaces) {
    // A body without the result and signature headers is rejected, so the display keeps its
    // starting state 1; the test only looks at what was sent.
    server.answer("x", {});
    check({{QStringLiteral("n"), QStringLiteral("two words")}});
    const std::string body = server.requestBody();
    EXPECT_EQ(body.rfind("a=b&v=2&v1=1&v2=%7B", 0), 0u) << body;
    // "two words" arrives as "twowords": the space in a value is removed rather than encoded.
    EXPECT_NE(body.find("%22a17%22:%7B%22n%22:%22twowords%22%7D"), std::string::npos) << body;
    EXPECT_EQ(body.find(' '), std::string::npos);
    EXPECT_EQ(body.find('\n'), std::string::npos);
    EXPECT_EQ(display.state, 1);
}

TEST_F(UpdateCheck, NothingIsSentWithoutAnAddressOrAKey) {
    // Each missing setting on its own must make CheckUpdate return false; the pause afterwards
    // confirms that no request reached the server late.
    commonController::sharedInstance().setVar(registerManager::kBaseURLKey, QString());
    EXPECT_FALSE(manager.CheckUpdate({}));
    commonController::sharedInstance().setVar(registerManager::kBaseURLKey, server.baseURL());
    commonController::sharedInstance().setVar(registerManager::kPublicKeyKey, QString());
    EXPECT_FALSE(manager.CheckUpdate({}));
    QTest::qWait(100);
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(UpdateCheck, AnswersTable) {
    const std::string newVersion =
        R"({"a":"1","c":"x","d":"http://127.0.0.1/dl","f":"New","g":"Line1<br/>Line2"})";
    struct Case {
        const char* name;
        std::map<std::string, std::string> headers;  // "SIGN" stands for a good signature
        std::string body;
        qint32 state;
        QString title, content;
        int shown;
        QString url;
    };
    // Only a signed answer carrying both headers, in either spelling, changes anything. Result 1
    // with a JSON body whose a is 1 gives state 2, shows it and stores d as the download address.
    // An a of 0 with f and g gives state 3 without showing. Result 0 shows the raw body as a
    // Message with state 3. A non-ASCII body, a single key, another result value, a missing header
    // or a bad signature leave state 1 and nothing shown.
    const std::vector<Case> cases = {
        {"signed new version",
         {{"content-result", "1"}, {"content-signature", "SIGN"}},
         newVersion,
         2,
         "New",
         "Line1\r\nLine2",
         1,
         "http://127.0.0.1/dl"},
        {"upper-case header spelling",
         {{"Content-Result", "1"}, {"Content-Signature", "SIGN"}},
         newVersion,
         2,
         "New",
         "Line1\r\nLine2",
         1,
         "http://127.0.0.1/dl"},
        {"bad signature",
         {{"content-result", "1"}, {"content-signature", "QUJD"}},
         newVersion,
         1,
         "",
         "",
         0,
         ""},
        {"no result header", {{"content-signature", "SIGN"}}, newVersion, 1, "", "", 0, ""},
        {"no signature header", {{"content-result", "1"}}, newVersion, 1, "", "", 0, ""},
        {"message on two lines",
         {{"content-result", "0"}, {"content-signature", "SIGN"}},
         "First sentence.<br/>Second sentence.",
         3,
         "Message",
         "First sentence.\r\nSecond sentence.",
         1,
         ""},
        {"non-ASCII body ignored",
         {{"content-result", "1"}, {"content-signature", "SIGN"}},
         R"({"a":"1","c":"x","f":"Nëw","g":"t"})",
         1,
         "",
         "",
         0,
         ""},
        {"no new version",
         {{"content-result", "1"}, {"content-signature", "SIGN"}},
         R"({"a":"0","f":"Up to date","g":"Fine"})",
         3,
         "Up to date",
         "Fine",
         0,
         ""},
        {"one key only",
         {{"content-result", "1"}, {"content-signature", "SIGN"}},
         R"({"a":"0"})",
         1,
         "",
         "",
         0,
         ""},
        {"another result",
         {{"content-result", "2"}, {"content-signature", "SIGN"}},
         "hello",
         1,
         "",
         "",
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder and the stored download address are reset for each case, so a value left by
        // an earlier case cannot satisfy a later one.
        display = RecordingDisplay();
        commonController::sharedInstance().setVar(QStringLiteral("CheckUpdateAppURL"), QVariant());
        auto headers = c.headers;
        for (auto& [name, value] : headers)
            if (value == "SIGN") value = key.sign(c.body);
        server.answer(c.body, headers);
        check();
        EXPECT_EQ(display.state, c.state);
        EXPECT_EQ(display.title, c.title);
        // The display itself turns "<br/>" into line breaks; the recorder shows what it was given.
        QString content = display.content;
        content.replace(QStringLiteral("<br/>"), QStringLiteral("\r\n"));
        EXPECT_EQ(content, c.content);
        EXPECT_EQ(display.shown, c.shown);
        EXPECT_EQ(stored(QStringLiteral("CheckUpdateAppURL")), c.url);
    }
}

// startupInformation carries a=1 until a signed answer has been handled. The answer's a17 and b17
// objects are stored as JSON text under PKRVKeyInRegistry and SettingsInRegistry, in both
// UserDefaults and the shared settings. The next startupInformation then drops a and keeps d.
TEST_F(UpdateCheck, ResultWithoutCStillStoresTheTwoObjectsAndTheNextRunDropsA) {
    EXPECT_EQ(registerManager::startupInformation().value(QStringLiteral("a")).toString(),
              QStringLiteral("1"));
    signedAnswer("1", R"({"a":"1","f":"New","a17":{"k":"v"},"b17":{"fastbackupiosversion":"17"}})");
    check(registerManager::startupInformation());
    // This answer is not shown as a new version, so the state stays 1 and nothing is shown, yet
    // the objects are still stored.
    EXPECT_EQ(display.state, 1);
    EXPECT_EQ(display.shown, 0);
    const QString pkrv = UserDefaults::standard().value(QStringLiteral("PKRVKeyInRegistry")).toString();
    EXPECT_EQ(QJsonDocument::fromJson(pkrv.toUtf8()).object().value(QStringLiteral("k")).toString(),
              QStringLiteral("v"));
    EXPECT_EQ(stored(QStringLiteral("PKRVKeyInRegistry")), pkrv);
    const QString settings = UserDefaults::standard().value(QStringLiteral("SettingsInRegistry")).toString();
    EXPECT_TRUE(settings.contains(QStringLiteral("fastbackupiosversion")));
    EXPECT_EQ(stored(QStringLiteral("SettingsInRegistry")), settings);
    const QJsonObject next = registerManager::startupInformation();
    EXPECT_FALSE(next.contains(QStringLiteral("a")));
    EXPECT_TRUE(next.contains(QStringLiteral("d")));
}

TEST_F(UpdateCheck, TheMainThreadServesEventsDuringTheWait) {
    // The answer is handled only after a 3-second delay; the 100 ms ticker counts how often the
    // event loop ran during that time.
    manager.setResponseDelay(3000);
    signedAnswer("0", "Hello");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    QElapsedTimer elapsed;
    elapsed.start();
    check();
    EXPECT_GE(elapsed.elapsed(), 3000);
    // About 30 ticks; fewer on a busy machine, but far more than none.
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(display.state, 3);
}

TEST_F(UpdateCheck, HomeAddressCarriesTheVersion) {
    // The test checks only the fixed prefix built on the server's base address, and that something
    // follows the final equals sign, so value4 is not left empty.
    const QString home = manager.getHomeURL();
    EXPECT_TRUE(
        home.startsWith(server.baseURL() + QStringLiteral("index.php?value1=pkram&value2=&value3=&value4=")))
        << home.toStdString();
    EXPECT_FALSE(home.endsWith(QLatin1Char('=')));
}

}  // namespace
