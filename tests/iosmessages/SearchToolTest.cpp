/*
 * Builds a small Messages database with SmsDbFixture in a temporary folder, runs the search tool
 * as a separate process on it, and compares the tool's standard output, standard error and exit
 * code with the expected text. The checks cover word search, whole-text search, contact search,
 * empty results and conflicting options.
 */
#include "SmsDbFixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr qint64 T = 1718960400;  // 2024-06-21 09:00 UTC

// exitCode stays -1 and both texts stay empty when the tool does not finish within the wait.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runSearch(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(PAVRONDEL_SEARCH_TOOL), arguments);
    ToolRun run;
    // A run still going after 60000 ms returns the untouched ToolRun, so the exit-code assertions
    // fail instead of the test hanging.
    if (!process.waitForFinished(60000)) return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString dateText(qint64 unixTime) {
    // The C locale keeps month names in English whatever the machine's locale is.
    return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(unixTime),
                                 QStringLiteral("MMM d, yyyy HH:mm:ss"));
}

}  // namespace

// Word mode finds the words in the order typed with anything between them, newest first as
// the reader lists them; the whole-text mode and the contact search print their own lines;
// no hit ends with the alert's text and exit code 1.
TEST(SearchTool, WordModeFindsTheWordsInOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + u'/';
    {
        // The inner scope destroys the fixture, which closes the database, before the tool opens
        // it.
        SmsDbFixture sms(folder);
        const qint64 ann = sms.addHandle(QStringLiteral("+15550100001"));
        const qint64 chat = sms.addChat(QStringLiteral("+15550100001"), {ann});
        // With one minute between them these get T, T+60, T+120 and T+180; only the first three
        // have "red" before "car".
        const char* const texts[] = {"red car", "redcar", "red sports car", "car red"};
        qint64 minute = 0;
        for (const char* text : texts)
            sms.addMessage(chat, {{"text", QString::fromLatin1(text)},
                                  {"date", SmsDbFixture::appleNanoseconds(T + 60 * minute++)},
                                  {"handle_id", ann}});
    }
    const ToolRun words = runSearch({folder, "--ios", "--words", "red car"});
    ASSERT_EQ(words.exitCode, 0) << words.err.toStdString();
    const QStringList lines = words.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << words.out.toStdString();
    // The display name is read from the first line rather than fixed; each line is name, text and
    // date, separated by tabs.
    const QString name = lines.at(0).section(u'\t', 0, 0);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(lines,
              (QStringList{name + "\tred sports car\t" + dateText(T + 120),
                           name + "\tredcar\t" + dateText(T + 60), name + "\tred car\t" + dateText(T)}));

    const ToolRun whole = runSearch({folder, "--ios", "red car"});
    EXPECT_EQ(whole.out, name + "\tred car\t" + dateText(T) + "\n");

    const ToolRun contacts = runSearch({folder, "--ios", "--contacts", "--words", "nobody 0100001"});
    EXPECT_EQ(contacts.exitCode, 0) << contacts.err.toStdString();
    // The contact line carries the date of the chat's latest message, "car red" at T+180.
    EXPECT_EQ(contacts.out, name + "\t" + dateText(T + 180) + "\n");

    const ToolRun none = runSearch({folder, "--ios", "--words", "blue car"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_EQ(none.err, "No results were found in 'Message'.\r\nYou can try research in 'Contact'\n");
    const ToolRun noContact = runSearch({folder, "--ios", "--contacts", "zed"});
    EXPECT_EQ(noContact.exitCode, 1);
    EXPECT_EQ(noContact.err, "No results were found in 'Contact'.\r\nYou can try research in 'Message'\n");

    EXPECT_EQ(runSearch({folder, "--ios", "--android", "x"}).exitCode, 2);
}
