// The program's end in the middle of a Messenger import, in the program's window as a process
// of its own (the window probe, which walks the import and then runs and ends as the program
// does), with a temporary data folder: SIGTERM ends it in order with status 0, the import
// stopped; SIGKILL cuts it anywhere. Either way no working database is left to be taken for
// an import, and the next start offers the import again and imports whole.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

// Generous: what the tests decide by is what the probe says of the import's own end.
constexpr int kBackstopMs = 120000;

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// A plain download of `conversations` conversations of `messages` texts each, written as the
// download writes them (compact, newest first).
void writeDownload(const QString& root, int conversations, int messages) {
    for (int c = 0; c < conversations; ++c) {
        const QByteArray name = "Friend " + QByteArray::number(c);
        QByteArray json = R"({"participants":[{"name":")" + name + R"("},{"name":"Me"}],"messages":[)";
        for (int m = messages; m-- > 0;) {
            json += R"({"sender_name":")" + (m % 2 ? name : QByteArray("Me")) + R"(","timestamp_ms":)" +
                    QByteArray::number(1700000000000LL + m * 1000LL) + R"(,"content":"Message )" +
                    QByteArray::number(m) + R"(, an ordinary line of text"})" + (m ? "," : "");
        }
        json += R"(],"title":")" + name + R"("})";
        writeFile(root + QStringLiteral("/your_facebook_activity/messages/inbox/f_%1/message_1.json").arg(c),
                  json);
    }
}

struct Cut {
    const char* name;
    int signal;
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

class MessengerImportEnd : public ::testing::TestWithParam<Cut> {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        dataStore = temp.filePath(QStringLiteral("data/Pavrondel/"));
        writeFile(temp.filePath(QStringLiteral("config/Pavrondel/Pavrondel.conf")),
                  "[General]\nCONST_PrivacyNoteVersion=1\n");
    }
    void TearDown() override {
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(10000);
        }
    }

    void start(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), temp.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        output.clear();
        probe.start(QStringLiteral(PAVRONDEL_WINDOW_PROBE),
                    QStringList{temp.filePath(QStringLiteral("out"))} + arguments);
        ASSERT_TRUE(probe.waitForStarted(10000));
    }
    // Reads the probe's output until it holds the line; false when the probe ended first.
    bool waitForLine(const QByteArray& line) {
        const QByteArray whole = line + '\n';
        const QByteArray within = '\n' + whole;
        QElapsedTimer clock;
        clock.start();
        while (!output.contains(within) && !output.startsWith(whole) && clock.elapsed() < kBackstopMs) {
            if (probe.state() == QProcess::NotRunning) {
                output += probe.readAll();
                break;
            }
            probe.waitForReadyRead(50);
            output += probe.readAll();
        }
        return output.contains(whole);
    }
    bool finish() {
        const bool ended = probe.waitForFinished(kBackstopMs);
        output += probe.readAll();
        return ended;
    }
    QStringList staging() const {
        return QDir(dataStore).entryList({QStringLiteral(".fbm-import-*")}, QDir::AllEntries | QDir::Hidden);
    }

    QTemporaryDir temp;
    QString dataStore;
    QProcess probe;
    QByteArray output;
};

}  // namespace

TEST_P(MessengerImportEnd, ACutImportIsNeverTakenForWholeAndTheNextStartOffersItAgain) {
    const QString large = temp.filePath(QStringLiteral("large"));
    writeDownload(large, 100, 1000);
    ASSERT_NO_FATAL_FAILURE(
        start({QStringLiteral("messenger"), QStringLiteral("--plain"), large, QStringLiteral("--stay")}));
    ASSERT_TRUE(waitForLine("reading")) << output.toStdString();
    if (GetParam().signal == SIGKILL) {
        // Killed once the import is writing its database.
        QElapsedTimer clock;
        clock.start();
        while (staging().isEmpty() && clock.elapsed() < kBackstopMs) QThread::msleep(2);
        ASSERT_FALSE(staging().isEmpty());
    }
    ::kill(pid_t(probe.processId()), GetParam().signal);
    ASSERT_TRUE(finish()) << output.toStdString();
    if (GetParam().signal == SIGKILL) {
        EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
    } else {
        // The ordered end: the import saw it and stopped, the work ended within the end's bound.
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0) << output.toStdString();
        for (const char* line : {"\nwork ended\n", "\nmessenger import: stopped\n", "\nconversations: 0\n"})
            EXPECT_TRUE(output.contains(line)) << line << output.toStdString();
        EXPECT_EQ(staging(), QStringList());
    }
    EXPECT_FALSE(QFileInfo::exists(dataStore + QStringLiteral("fbm.db")));

    // The next start: the row offers the import; an import then reads whole and clears what
    // a killed one left.
    const QString small = temp.filePath(QStringLiteral("small"));
    writeDownload(small, 1, 3);
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("messenger"), QStringLiteral("--plain"), small}));
    ASSERT_TRUE(finish());
    EXPECT_EQ(probe.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("messenger row: Read Messenger Messages | shows: import view\n"))
        << output.toStdString();
    EXPECT_TRUE(output.contains("\nconversations: 1\nFriend 0\n")) << output.toStdString();
    EXPECT_TRUE(QFileInfo(dataStore + QStringLiteral("fbm.db")).isFile());
    EXPECT_EQ(staging(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Signals, MessengerImportEnd,
                         ::testing::Values(Cut{"SIGTERM", SIGTERM}, Cut{"SIGKILL", SIGKILL}),
                         [](const ::testing::TestParamInfo<Cut>& info) {
                             return std::string(info.param.name);
                         });
