// Saves cut by the program's end. The program's window runs as a process of its own (the window
// tool, which starts and ends it as the program does) with an archive of a phone's messages
// open; the save panel saves every conversation as PDF or text files, and the window is ended
// in the middle (its Quit command, as Ctrl+Q, or SIGTERM) at points chosen by what the save has
// shown of its progress. Whatever the point, every file left in the folder holds every message
// of its conversation, and no temporary file is left.
#include "LinkControllerSupport.h"

#include "android/AndroidSchema.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The bound of the program's end is five seconds; its tear-down and a loaded machine add some.
constexpr qint64 kEndLimitMs = 9000;
// One long conversation (the first in the list: its messages are the latest) and shorter ones.
constexpr int kLongMessages = 2500;
constexpr int kShortConversations = 12;
constexpr int kShortMessages = 300;

int messagesOf(int conversation) { return conversation == 0 ? kLongMessages : kShortMessages; }

// Every message's text names its conversation and itself, one word a PDF's text gives back
// whole: "c03m0042z".
QString token(int conversation, int message) {
    return QStringLiteral("c%1m%2z")
        .arg(conversation, 2, 10, QLatin1Char('0'))
        .arg(message, 4, 10, QLatin1Char('0'));
}

bool exec(sqlite3* database, const std::string& sql) {
    return sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A phone's working databases, as a transfer leaves them, in `folder`.
bool writePhone(const QString& folder) {
    QDir().mkpath(folder + QStringLiteral("/device"));
    sqlite3* messages = nullptr;
    sqlite3* contacts = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(folder + QStringLiteral("/amessage.db")).constData(),
                           &messages) == SQLITE_OK &&
              sqlite3_open(QFile::encodeName(folder + QStringLiteral("/acontact.db")).constData(),
                           &contacts) == SQLITE_OK;
    for (const char* name : {"amessage", "acontact"})
        for (const std::string& sql : AndroidSchema::createStatements(name))
            ok = ok && exec(std::strcmp(name, "amessage") == 0 ? messages : contacts, sql);
    ok = ok && exec(messages, "BEGIN");
    sqlite3_stmt* address = nullptr;
    sqlite3_stmt* thread = nullptr;
    sqlite3_stmt* sms = nullptr;
    ok =
        ok &&
        sqlite3_prepare_v2(contacts, "INSERT INTO canonical_addresses (_id, address) VALUES (?, ?)", -1,
                           &address, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(messages, "INSERT INTO threads (_id, recipient_ids) VALUES (?, ?)", -1, &thread,
                           nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(
            messages, "INSERT INTO sms (_id, thread_id, address, type, date, body) VALUES (?, ?, ?, ?, ?, ?)",
            -1, &sms, nullptr) == SQLITE_OK;
    int id = 0;
    for (int c = 0; ok && c <= kShortConversations; ++c) {
        const QByteArray phone = QStringLiteral("+1555%1").arg(c + 1, 7, 10, QLatin1Char('0')).toUtf8();
        sqlite3_bind_int(address, 1, c + 1);
        sqlite3_bind_text(address, 2, phone.constData(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(address) == SQLITE_DONE && sqlite3_reset(address) == SQLITE_OK;
        sqlite3_bind_int(thread, 1, c + 1);
        sqlite3_bind_text(thread, 2, QByteArray::number(c + 1).constData(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(thread) == SQLITE_DONE && sqlite3_reset(thread) == SQLITE_OK;
        // The long conversation's messages come last, so it heads the list.
        const double start = c == 0 ? 1710000000000.0 : 1700000000000.0 + c * 1e9;
        for (int m = 0; ok && m < messagesOf(c); ++m) {
            const QByteArray body = (token(c, m) + QStringLiteral(" a line of ordinary text")).toUtf8();
            sqlite3_bind_int(sms, 1, ++id);
            sqlite3_bind_int(sms, 2, c + 1);
            sqlite3_bind_text(sms, 3, phone.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(sms, 4, 1 + m % 2);
            sqlite3_bind_double(sms, 5, start + m * 60000.0);
            sqlite3_bind_text(sms, 6, body.constData(), -1, SQLITE_TRANSIENT);
            ok = sqlite3_step(sms) == SQLITE_DONE && sqlite3_reset(sms) == SQLITE_OK;
        }
    }
    sqlite3_finalize(address);
    sqlite3_finalize(thread);
    sqlite3_finalize(sms);
    ok = ok && exec(messages, "COMMIT");
    sqlite3_close(messages);
    sqlite3_close(contacts);
    return ok;
}

// The tokens of a saved file: the words of its text (a text file) or of its pages (a PDF).
QStringList tokensIn(const QString& path) {
    QString text;
    if (path.endsWith(QLatin1String(".pdf"))) {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        if (!document) return {QStringLiteral("<unreadable PDF>")};
        for (int page = 0; page < document->numPages(); ++page)
            text += document->page(page)->text(QRectF()) + u' ';
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("<unreadable file>")};
        text = QString::fromUtf8(file.readAll());
    }
    QStringList tokens;
    static const QRegularExpression word(QStringLiteral("c\\d\\dm\\d{4}z"));
    for (auto it = word.globalMatch(text); it.hasNext();) tokens << it.next().captured();
    return tokens;
}

// What is wrong with a saved file: empty when it holds every message of one conversation.
QString wholeness(const QString& path) {
    const QStringList tokens = tokensIn(path);
    if (tokens.isEmpty()) return QStringLiteral("no message");
    const int conversation = tokens.first().mid(1, 2).toInt();
    QSet<QString> expected;
    for (int m = 0; m < messagesOf(conversation); ++m) expected.insert(token(conversation, m));
    const QSet<QString> found(tokens.begin(), tokens.end());
    if (found == expected) return {};
    return QStringLiteral("%1 of the %2 messages of conversation %3")
        .arg((found & expected).size())
        .arg(expected.size())
        .arg(conversation);
}

// The archive of the phone, made once for all the tests by the save tool.
QString& archivePath() {
    static QString path;
    return path;
}

enum class End { Quit, Terminate };

struct Cut {
    const char* name;
    const char* type;  // "pdf" or "text"
    End end;
    // Whether the save has gone far enough: the main bar's value, the files placed so far.
    bool (*reached)(double progress, int placed);
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

class SaveCutByTheEnd : public ::testing::TestWithParam<Cut> {
protected:
    static void SetUpTestSuite() {
        static QTemporaryDir phone;
        const QString folder = phone.filePath(QStringLiteral("phone"));
        ASSERT_TRUE(writePhone(folder));
        archivePath() = phone.filePath(QStringLiteral("phone.pkra"));
        QProcess save;
        save.setProcessChannelMode(QProcess::MergedChannels);
        save.start(QStringLiteral(PAVRONDEL_SAVE_TOOL),
                   {folder + u'/', QStringLiteral("--type"), QStringLiteral("archive"),
                    QStringLiteral("--out"), archivePath()});
        ASSERT_TRUE(save.waitForFinished(120000));
        ASSERT_EQ(save.exitCode(), 0) << save.readAll().toStdString();
        ASSERT_TRUE(QFileInfo::exists(archivePath()));
    }

    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        target = temp.filePath(QStringLiteral("saved"));
        ASSERT_TRUE(QDir().mkpath(target));
        // The privacy note was seen.
        QDir().mkpath(temp.filePath(QStringLiteral("config/Pavrondel")));
        QFile settings(temp.filePath(QStringLiteral("config/Pavrondel/Pavrondel.conf")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nCONST_PrivacyNoteVersion=1\n");
    }

    void TearDown() override {
        if (window.state() != QProcess::NotRunning) {
            window.kill();
            window.waitForFinished(5000);
        }
    }

    void startWindow() {
        const LinkPorts ports = LinkTest::freeLoopbackPorts();
        window.setProcessEnvironment(LinkTest::windowToolEnvironment(temp.path(), ports));
        window.setProcessChannelMode(QProcess::MergedChannels);
        window.start(QStringLiteral(PAVRONDEL_WINDOW_TOOL), {archivePath()});
        ASSERT_TRUE(window.waitForStarted(10000));
    }

    // Sends a command (none when empty) and reads until a whole line that `fits` came after
    // what was read before; that line, or nothing when it did not come in time.
    std::optional<QByteArray> ask(const QByteArray& command,
                                  const std::function<bool(const QByteArray&)>& fits,
                                  std::chrono::milliseconds limit) {
        qsizetype from = output.size();
        if (!command.isEmpty()) window.write(command + '\n');
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            for (qsizetype end = output.indexOf('\n', from); end >= 0; end = output.indexOf('\n', from)) {
                const QByteArray line = output.mid(from, end - from);
                from = end + 1;
                if (fits(line)) return line;
            }
            if (clock.elapsed() > limit.count() || window.state() == QProcess::NotRunning)
                return std::nullopt;
            window.waitForReadyRead(20);
            output += window.readAll();
        }
    }
    static std::function<bool(const QByteArray&)> startingWith(const QByteArray& start) {
        return [start](const QByteArray& line) { return line.startsWith(start); };
    }

    // The main bar's value as the window shows it now; -1 when the window did not say.
    double progress() {
        const std::optional<QByteArray> line =
            ask("progress", startingWith("progress "), std::chrono::seconds(10));
        return line ? line->mid(9).toDouble() : -1;
    }

    // The saved files in the folder, by name.
    int placed() const {
        return int(
            QDir(target).entryList({QStringLiteral("*.pdf"), QStringLiteral("*.txt")}, QDir::Files).size());
    }

    // Waits until the window has read the archive and holds no task. The window answers each
    // question once its main thread is free; the bounds, a minute each, only end a window that
    // never answers, and leave a loaded machine room.
    bool waitUntilFree() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            const std::optional<QByteArray> state = ask(
                "state", [](const QByteArray& line) { return line == "free" || line == "busy"; },
                std::chrono::seconds(60));
            if (!state) return false;
            if (*state == "free") return true;
            LinkTest::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        }
        return false;
    }

    QTemporaryDir temp;
    QString target;
    QProcess window;
    QByteArray output;
};

}  // namespace

// The save is cut where its progress shows it is (laying the long conversation out, drawing its
// pages, among the later files), by the Quit command and by SIGTERM. The window ends well and
// in time, and what it leaves is whole or absent.
TEST_P(SaveCutByTheEnd, EveryFileLeftHoldsEveryMessageOfItsConversation) {
    const Cut& cut = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_TRUE(waitUntilFree()) << output.toStdString();
    ASSERT_TRUE(ask("save " + QByteArray(cut.type) + ' ' + QFile::encodeName(target), startingWith("saving"),
                    std::chrono::seconds(60)))
        << output.toStdString();

    // The save's progress is looked at until it has reached the point; a save that ended first
    // (a very fast machine) ends the test as a whole save, still checked below.
    double shown = 0;
    bool reached = false;
    QElapsedTimer clock;
    clock.start();
    while (!reached && !output.contains("save ended\n") && clock.elapsed() < 120000) {
        shown = progress();
        reached = cut.reached(shown, placed());
    }
    const bool endedFirst = !reached;
    QElapsedTimer end;
    end.start();
    if (cut.end == End::Quit)
        window.write("quit\n");
    else
        window.terminate();  // SIGTERM
    ASSERT_TRUE(window.waitForFinished(int(kEndLimitMs) + 20000));
    const qint64 elapsed = end.elapsed();
    output += window.readAll();
    EXPECT_LT(elapsed, kEndLimitMs) << output.toStdString();
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0) << output.toStdString();
    std::printf("[ cut at %.0f %%, %d files placed%s ] ended in %lld ms\n", shown, placed(),
                endedFirst ? ", the save had ended" : "", static_cast<long long>(elapsed));

    // Every file there is whole; nothing else is there (a temporary file is hidden).
    const QStringList left = QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : left) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.endsWith(QLatin1String(cut.type == std::string("pdf") ? ".pdf" : ".txt")));
        EXPECT_EQ(wholeness(QDir(target).filePath(name)).toStdString(), "");
    }
    std::printf("[ left ] %lld files\n", static_cast<long long>(left.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Points, SaveCutByTheEnd,
    ::testing::Values(
        // The long conversation's rows are laid out (the first half of its bar).
        Cut{"PdfLayingOutByQuit", "pdf", End::Quit, [](double p, int) { return p >= 20; }},
        // Its pages are drawn: the fault this guards against left such a file with its first
        // pages only.
        Cut{"PdfDrawingPagesByQuit", "pdf", End::Quit, [](double p, int) { return p >= 65; }},
        Cut{"PdfDrawingPagesBySigterm", "pdf", End::Terminate, [](double p, int) { return p >= 65; }},
        // Among the later conversations' files.
        Cut{"PdfLaterFilesByQuit", "pdf", End::Quit, [](double, int n) { return n >= 2; }},
        Cut{"PdfLaterFilesBySigterm", "pdf", End::Terminate, [](double, int n) { return n >= 2; }},
        Cut{"TextFirstFileByQuit", "text", End::Quit, [](double p, int) { return p > 0; }},
        Cut{"TextLaterFilesByQuit", "text", End::Quit, [](double, int n) { return n >= 3; }},
        Cut{"TextLaterFilesBySigterm", "text", End::Terminate, [](double, int n) { return n >= 3; }}),
    [](const ::testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });
