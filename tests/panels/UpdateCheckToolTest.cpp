/*
 * Runs the update-check tool as a child process against the loopback server and checks its exit
 * code and printed lines. A body signed by the key handed to the tool yields state 2 and the
 * update fields; one signed by another key yields state 1 and exit code 1. The last two runs check
 * that help exits 0 and an unknown option exits 2.
 */
#include "UpdateTestServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct ToolRun {
    int exitCode;
    QString output;
};

ToolRun runTool(const QStringList& arguments, const QString& configHome) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the tool's configuration folder into the test's temporary folder, so its settings are
    // neither read from nor written to the user's own.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PAVRONDEL_UPDATE_CHECK_TOOL), arguments);
    // Waits up to 30 seconds; the output is read only after the wait.
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

TEST(UpdateCheckTool, ShowsANewVersionOnlyForAGoodSignature) {
    QTemporaryDir dir;
    UpdateSigningKey key;
    UpdateTestServer server;
    const QString pem = dir.filePath(QStringLiteral("key.pem"));
    QFile file(pem);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(key.publicPem());
    file.close();

    const std::string body =
        R"({"a":"1","c":"x","d":"http://127.0.0.1/new","f":"Version 9","g":"Better","b17":{"s":"1"}})";
    // The signature is made over these exact bytes, so the tool must check it against the body as
    // received.
    server.answer(body, {{"content-result", "1"}, {"content-signature", key.sign(body)}});
    ToolRun good =
        runTool({server.baseURL(), pem, QStringLiteral("a=1")}, dir.filePath(QStringLiteral("cfg")));
    EXPECT_EQ(good.exitCode, 0) << good.output.toStdString();
    EXPECT_TRUE(good.output.contains(QStringLiteral("state: 2\n")));
    EXPECT_TRUE(good.output.contains(QStringLiteral("title: Version 9\n")));
    EXPECT_TRUE(good.output.contains(QStringLiteral("CheckUpdateAppURL: http://127.0.0.1/new\n")));
    EXPECT_TRUE(good.output.contains(QStringLiteral("\"s\"")));
    // The a=1 argument must reach the request body, nested and percent-encoded.
    EXPECT_NE(server.requestBody().find("%22a17%22:%7B%22a%22:%221%22%7D"), std::string::npos);

    // A fresh key signs the same body, so the signature fails against the public key in key.pem.
    server.answer(body, {{"content-result", "1"}, {"content-signature", UpdateSigningKey().sign(body)}});
    ToolRun bad = runTool({server.baseURL(), pem}, dir.filePath(QStringLiteral("cfg2")));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.output.contains(QStringLiteral("state: 1\n"))) << bad.output.toStdString();

    EXPECT_EQ(runTool({QStringLiteral("--help")}, dir.path()).exitCode, 0);
    EXPECT_EQ(runTool({QStringLiteral("--bogus")}, dir.path()).exitCode, 2);
}

}  // namespace
