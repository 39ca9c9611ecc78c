/*
 * Checks how MessengerMessageManager judges a chosen folder before reading it. The static
 * CheckMessageBackup returns an empty string for a usable plain download and a message text
 * otherwise; each table row builds a fresh MessengerFixture so rows share no files.
 * CheckEncryptedMessageBackup, called on an instance, returns whether a messages folder is usable
 * and sets the encrypted message version it found, leaving the version untouched when it refuses.
 * A last test pins what a new reader holds and what clear keeps.
 */
#include "MessengerFixture.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Expected whenever an HTML start page sits at the root, even beside a proper messages folder.
const QString kHtml = QStringLiteral(
    "The downloaded file is in HTML format. Please download a new file in JSON format, as Pavrondel only "
    "supports JSON "
    "files.");
// Expected when neither activity folder name holds a messages folder, including when messages is a
// file.
const QString kZipName =
    QStringLiteral("The filename of the zip file is like facebook-Username-2024-09-01-********.zip.");

struct PlainCase {
    const char* name;
    QStringList files;    // files written below the root
    QStringList folders;  // folders made below the root
    QString expected;
};

TEST(MessengerChecksTest, PlainDownloadChecks) {
    const PlainCase cases[] = {
        {"html download", {QStringLiteral("start_here.html")}, {}, kHtml},
        {"html download with a messages folder",
         {QStringLiteral("start_here.html")},
         {QStringLiteral("your_facebook_activity/messages")},
         kHtml},
        {"your_facebook_activity alone", {}, {QStringLiteral("your_facebook_activity/messages")}, QString()},
        {"your_activity_across_facebook alone",
         {},
         {QStringLiteral("your_activity_across_facebook/messages")},
         QString()},
        {"activity folder without messages", {}, {QStringLiteral("your_facebook_activity/posts")}, kZipName},
        {"messages is a file", {QStringLiteral("your_facebook_activity/messages")}, {}, kZipName},
        {"empty folder", {}, {}, kZipName},
    };
    for (const PlainCase& c : cases) {
        MessengerFixture fixture;
        for (const QString& file : c.files) fixture.write(file, "x");
        // Paths are joined to root() with no separator, so root() ends in a slash.
        for (const QString& folder : c.folders) QDir().mkpath(fixture.root() + folder);
        EXPECT_EQ(MessengerMessageManager::CheckMessageBackup(fixture.root()), c.expected) << c.name;
    }
    // No folder chosen: nothing is looked for in the current folder.
    MessengerFixture current;
    // The current folder is changed for the empty-path case and restored afterwards, so later
    // tests run where they started; a messages folder made there must still not be found.
    const QString before = QDir::currentPath();
    QDir::setCurrent(current.root());
    QDir().mkpath(QStringLiteral("your_facebook_activity/messages"));
    EXPECT_EQ(MessengerMessageManager::CheckMessageBackup(QString()), kZipName);
    QDir::setCurrent(before);
}

struct EncryptedCase {
    const char* name;
    QStringList files;
    QStringList folders;
    bool accepted;
    quint64 version;  // afterwards; starts at 7
};

TEST(MessengerChecksTest, EncryptedExportChecks) {
    // A messages folder with an inbox sub-folder gives version 2, whether or not flat files sit
    // beside it; without inbox, a visible file ending in lower-case .json directly inside gives
    // version 3. Hidden files, nested files, upper-case extensions and folders do not count, and a
    // refusal keeps the earlier 7.
    const EncryptedCase cases[] = {
        {"inbox layout", {}, {QStringLiteral("inbox")}, true, 2},
        {"inbox and flat files", {QStringLiteral("a_1.json")}, {QStringLiteral("inbox")}, true, 2},
        {"flat layout", {QStringLiteral("notes.txt"), QStringLiteral("a_1.json")}, {}, true, 3},
        {"hidden JSON file only", {QStringLiteral(".hidden.json")}, {}, false, 7},
        {"JSON only in sub-folders", {QStringLiteral("sub/a_1.json")}, {}, false, 7},
        {"upper-case extension", {QStringLiteral("a_1.JSON")}, {}, false, 7},
        {"a folder named like JSON", {}, {QStringLiteral("x.json")}, false, 7},
        {"empty", {}, {}, false, 7},
    };
    for (const EncryptedCase& c : cases) {
        MessengerFixture fixture;
        QDir().mkpath(fixture.root() + QStringLiteral("messages"));
        for (const QString& file : c.files) fixture.write(QStringLiteral("messages/") + file, "{}");
        for (const QString& folder : c.folders)
            QDir().mkpath(fixture.root() + QStringLiteral("messages/") + folder);
        MessengerMessageManager reader;
        // Preset to 7 so a refused folder shows up as an unchanged value.
        reader.setFEncrypedMessageVersion(7);
        EXPECT_EQ(reader.CheckEncryptedMessageBackup(fixture.root() + QStringLiteral("messages/")),
                  c.accepted)
            << c.name;
        EXPECT_EQ(reader.FEncrypedMessageVersion(), c.version) << c.name;
    }
}

TEST(MessengerChecksTest, FrameDefaults) {
    MessengerMessageManager reader;
    // A new reader starts with source and encrypted version both 3, no backup folder, and an
    // address book that opens.
    EXPECT_EQ(reader.MessageSource(), 3u);
    EXPECT_EQ(reader.FEncrypedMessageVersion(), 3u);
    EXPECT_TRUE(reader.FMessageBackupFolder().isEmpty());
    EXPECT_TRUE(reader.OpenDBAddressBook());
    reader.setFMessageBackupFolder(QStringLiteral("/x/"));
    reader.clear();
    EXPECT_EQ(reader.FMessageBackupFolder(), QStringLiteral("/x/"));  // clear keeps the folders
    EXPECT_FALSE(reader.OpenDBMessage());                             // no working database
}

}  // namespace
