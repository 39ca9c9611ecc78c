/*
 * Tests SourceFolders, which turns a history row's cell type into a working subfolder of a data
 * folder and deletes earlier copies before a reader runs. The fixture builds a temporary data
 * folder with five subfolders. It hands SourceFolders that path and a lambda that reads
 * `selected`, so a test changes the selection just by assigning the field. The clean-up methods
 * take their cell type as an argument. The tests check which files and folders go and which stay,
 * and that a symlink is removed as a link, never followed into the folder it leads to.
 */
#include "mainwindow/SourceFolders.h"

#include "support/OutsideFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

class SourceFoldersTest : public ::testing::Test {
protected:
    // The temporary folder must be valid before any path is built from it. `data` ends in a slash,
    // so plain concatenation such as data + "device" yields a child path.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        data = temp.filePath(QStringLiteral("data/"));
        // Only these five are made; "idevice/" appears only where touch() creates it for a file
        // inside it.
        for (const char* folder : {"device", "backup", "attachment", "facebook", "outside"})
            QDir().mkpath(data + QLatin1String(folder));
    }
    // Parent folders are made first, so a nested name such as
    // "device/WhatsApp/Databases/m.crypt15" can be written in one call. The ASSERT only returns
    // from this helper, not from the calling test.
    void touch(const QString& relative) {
        QDir().mkpath(QFileInfo(data + relative).path());
        QFile file(data + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // QFileInfo::exists follows links, so a dangling link counts as missing here; the checks that
    // must see a leftover link also ask isSymLink.
    bool exists(const QString& relative) const { return QFileInfo::exists(data + relative); }
    // Each call builds a new SourceFolders. The lambda captures `this` and reads `selected` when
    // asked, not when built, so the fixture must outlive the returned object.
    SourceFolders folders() {
        return SourceFolders(data, [this] { return selected; });
    }

    QTemporaryDir temp;
    QString data;
    // Starts at 0, a cell type that maps to no folder.
    quint64 selected = 0;
};

// Each case sets the selection and reads the folder both ways. For example, 6 gives "idevice/"
// relative and data + "idevice/" absolute. 0, 3 and 11 give an empty string, so their absolute
// form is the data folder itself.
TEST_F(SourceFoldersTest, WorkingFolderFollowsTheSelectedRow) {
    const struct {
        quint64 cellType;
        const char* folder;
    } cases[] = {{6, "idevice/"},   {9, "device/"}, {7, "backup/"}, {8, "attachment/"},
                 {10, "facebook/"}, {0, ""},        {3, ""},        {11, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cellType);
        selected = c.cellType;
        EXPECT_EQ(folders().getDeviceTypeDataDir(true), QLatin1String(c.folder));
        EXPECT_EQ(folders().getDeviceTypeDataDir(false), data + QLatin1String(c.folder));
    }
}

TEST_F(SourceFoldersTest, AndroidCleanupEmptiesThePassedTypesFolderNotTheSelectedOne) {
    for (const char* name :
         {"amessage.db", "amessage.db-shm", "amessage.db-wal", "acontact.db", "acontact.db-wal",
          "amessaget.db", "history.bwsh", "device/a.jpg", "device/WhatsApp/Databases/m.crypt15",
          "device/WhatsApp Business/Databases/b.crypt15", "device/var/x.jpg", "idevice/sms-part.jpg",
          "attachment/kept.jpg", "outside/target.txt"})
        touch(QLatin1String(name));
    // A link inside the phone folder that leads to "outside"; the clean-up must drop the link
    // while outside/target.txt survives.
    ASSERT_TRUE(QFile::link(data + QStringLiteral("outside"), data + QStringLiteral("device/link")));
    // A link named like a WhatsApp store is no store: it goes as a link.
    QDir(data + QStringLiteral("device/WhatsApp Business")).removeRecursively();
    ASSERT_TRUE(
        QFile::link(data + QStringLiteral("outside"), data + QStringLiteral("device/WhatsApp Business")));
    // The selection (8) differs from the passed type (9), so this shows the clean-up goes by its
    // argument.
    selected = 8;  // an archive row is selected while a phone transfer starts
    folders().CleanupBeforeReadAndroidSMSDB(9);

    // A removed link would still satisfy isSymLink even though exists() reports false for a
    // dangling one, so both are tested.
    for (const char* gone :
         {"amessage.db", "amessage.db-shm", "amessage.db-wal", "acontact.db", "acontact.db-wal",
          "device/a.jpg", "device/var", "device/link", "device/WhatsApp Business"})
        EXPECT_FALSE(QFileInfo(data + QLatin1String(gone)).exists() ||
                     QFileInfo(data + QLatin1String(gone)).isSymLink())
            << gone;
    // The phone's WhatsApp store came with a transfer of its own; the iPhone's folder is its own.
    for (const char* kept : {"device/WhatsApp/Databases/m.crypt15", "idevice/sms-part.jpg", "amessaget.db",
                             "history.bwsh", "attachment/kept.jpg", "outside/target.txt"})
        EXPECT_TRUE(exists(QLatin1String(kept))) << kept;
}

// With 8, the names ending in "t" (amessaget.db, acontactt.db-shm) and the attachment folder's
// contents go, while amessage.db and device/ stay untouched.
TEST_F(SourceFoldersTest, ArchiveCleanupRemovesTheArchiveCopies) {
    for (const char* name :
         {"amessage.db", "amessaget.db", "acontactt.db-shm", "attachment/a.jpg", "device/b.jpg"})
        touch(QLatin1String(name));
    folders().CleanupBeforeReadAndroidSMSDB(8);
    EXPECT_FALSE(exists(QStringLiteral("amessaget.db")));
    EXPECT_FALSE(exists(QStringLiteral("acontactt.db-shm")));
    EXPECT_FALSE(exists(QStringLiteral("attachment/a.jpg")));
    EXPECT_TRUE(exists(QStringLiteral("amessage.db")));
    EXPECT_TRUE(exists(QStringLiteral("device/b.jpg")));
}

TEST_F(SourceFoldersTest, AWorkingFolderThatIsALinkIsNotEmptiedThroughIt) {
    // "attachment" a link to a folder elsewhere: the files there are the user's, not copies of
    // an archive, and stay; so does the link.
    touch(QStringLiteral("outside/photo.jpg"));
    QDir(data + QStringLiteral("attachment")).removeRecursively();
    ASSERT_TRUE(QFile::link(data + QStringLiteral("outside"), data + QStringLiteral("attachment")));
    // Both the Android and iOS clean-ups are run with 8, so neither may reach through the
    // "attachment" link.
    folders().CleanupBeforeReadAndroidSMSDB(8);
    folders().CleanupBeforeReadiOSSMSDB(8);
    EXPECT_TRUE(exists(QStringLiteral("outside/photo.jpg")));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("attachment")).isSymLink());
}

// A subfolder a clean-up removes ("facebook/", a phone's store, ...) that is a link goes as a
// link; a working folder that is a link is not reached through. Either way the folder the link
// leads to stays as it was.
TEST_F(SourceFoldersTest, ACleanupRemovesALinkNotWhatItLeadsTo) {
    using Cleanup = std::function<void(const SourceFolders&)>;
    // Table of link locations, the clean-up that meets them, and whether that link itself is
    // expected to be removed.
    const struct {
        const char* link;
        Cleanup cleanup;
        bool linkGoes;  // a subfolder removed; else the working folder, which stays
    } cases[] = {
        {"facebook/facebook", [](const SourceFolders& f) { f.CleanupBeforeReadMessengerDB(10); }, true},
        {"facebook/encrypted", [](const SourceFolders& f) { f.CleanupBeforeReadMessengerDB(10); }, true},
        {"attachment/facebook", [](const SourceFolders& f) { f.CleanupBeforeReadMessengerDB(8); }, true},
        {"device/WhatsApp",
         [](const SourceFolders& f) { f.CleanupBeforeReadAndroidWhatsappWABusinessDB(5, 9); }, true},
        {"device/WhatsApp Business",
         [](const SourceFolders& f) { f.CleanupBeforeReadAndroidWhatsappWABusinessDB(6, 9); }, true},
        {"backup/whatsapp", [](const SourceFolders& f) { f.CleanupBeforeReadiOSWhatsappWABusinessDB(1, 7); },
         true},
        {"facebook", [](const SourceFolders& f) { f.CleanupBeforeReadMessengerDB(10); }, false},
        {"device", [](const SourceFolders& f) { f.CleanupBeforeReadAndroidWhatsappWABusinessDB(5, 9); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // A fresh outside folder per case, so isWhole() judges only this case's clean-up.
        QTemporaryDir elsewhere;
        ASSERT_TRUE(elsewhere.isValid());
        // Named like what the clean-up removes in a working folder, for one that is a link.
        const OutsideFolder outside(elsewhere.filePath(QStringLiteral("outside")),
                                    {{QStringLiteral("facebook/a.json"), "a"},
                                     {QStringLiteral("encrypted/b.json"), "b"},
                                     {QStringLiteral("WhatsApp/c.crypt15"), "c"}});
        // removeRecursively on the real folder first; linkFrom then puts a link at the same path.
        const QString link = data + QLatin1String(c.link);
        QDir(link).removeRecursively();
        ASSERT_TRUE(outside.linkFrom(link));
        c.cleanup(folders());
        EXPECT_TRUE(outside.isWhole());
        EXPECT_EQ(QFileInfo(link).isSymLink(), !c.linkGoes);
        // Restore: delete the link if it is still there and recreate a real folder, so the next
        // case starts from the SetUp layout.
        QFile::remove(link);
        QDir().mkpath(data + QLatin1String(c.link));
    }
}

// Zero maps to an empty working folder, i.e. the data folder itself; none of the five clean-ups
// may delete anything there.
TEST_F(SourceFoldersTest, ACellTypeWithoutFolderNeverEmptiesTheDataFolder) {
    for (const char* name : {"history.bwsh", "device/a.jpg", "sms.db"}) touch(QLatin1String(name));
    const SourceFolders f = folders();
    f.CleanupBeforeReadiOSSMSDB(0);
    f.CleanupBeforeReadAndroidSMSDB(0);
    f.CleanupBeforeReadAndroidWhatsappWABusinessDB(5, 0);
    f.CleanupBeforeReadiOSWhatsappWABusinessDB(1, 0);
    f.CleanupBeforeReadMessengerDB(0);
    for (const char* kept : {"history.bwsh", "device/a.jpg", "sms.db", "facebook", "backup"})
        EXPECT_TRUE(exists(QLatin1String(kept))) << kept;
}

// The steps run in sequence on one SourceFolders, and each one depends on what the previous steps
// left behind.
TEST_F(SourceFoldersTest, NamedSubfoldersAndCopiesOfTheOtherReaders) {
    for (const char* name :
         {"backup/whatsapp/a", "backup/wabusiness/b", "su.bws", "au.bws-wal", "iu.bws", "sms.db",
          "device/facebook/c", "device/encrypted/d", "device/e", "fbm.db", "fbmt.db"})
        touch(QLatin1String(name));
    const SourceFolders f = folders();
    // iOS WhatsApp with 2 and type 7 removes only backup/wabusiness; backup/whatsapp survives for
    // the next step.
    f.CleanupBeforeReadiOSWhatsappWABusinessDB(2, 7);
    EXPECT_FALSE(exists(QStringLiteral("backup/wabusiness")));
    EXPECT_TRUE(exists(QStringLiteral("backup/whatsapp/a")));

    // The iOS SMS clean-up with 7 removes su.bws, au.bws-wal, iu.bws and the rest of
    // backup/whatsapp, but sms.db stays.
    f.CleanupBeforeReadiOSSMSDB(7);
    EXPECT_FALSE(exists(QStringLiteral("su.bws")));
    EXPECT_FALSE(exists(QStringLiteral("au.bws-wal")));
    EXPECT_FALSE(exists(QStringLiteral("iu.bws")));
    EXPECT_FALSE(exists(QStringLiteral("backup/whatsapp")));
    EXPECT_TRUE(exists(QStringLiteral("sms.db")));

    f.CleanupBeforeReadMessengerDB(9);
    EXPECT_FALSE(exists(QStringLiteral("device/facebook")));
    EXPECT_FALSE(exists(QStringLiteral("device/encrypted")));
    EXPECT_TRUE(exists(QStringLiteral("device/e")));
    EXPECT_TRUE(exists(QStringLiteral("fbm.db")));
    EXPECT_TRUE(exists(QStringLiteral("fbmt.db")));
    f.CleanupBeforeReadMessengerDB(10);
    EXPECT_FALSE(exists(QStringLiteral("fbm.db")));
    EXPECT_TRUE(exists(QStringLiteral("fbmt.db")));

    // A phone's WhatsApp backup replaces its own store only; an archive's folder is emptied.
    for (const char* name : {"device/WhatsApp/a", "device/WhatsApp Business/b", "attachment/c"})
        touch(QLatin1String(name));
    // 6 removes only "WhatsApp Business" and 5 removes only "WhatsApp", while other device files
    // stay. With 8, the attachment folder is emptied but kept.
    f.CleanupBeforeReadAndroidWhatsappWABusinessDB(6, 9);
    EXPECT_FALSE(exists(QStringLiteral("device/WhatsApp Business")));
    EXPECT_TRUE(exists(QStringLiteral("device/WhatsApp/a")));
    EXPECT_TRUE(exists(QStringLiteral("device/e")));
    f.CleanupBeforeReadAndroidWhatsappWABusinessDB(5, 9);
    EXPECT_FALSE(exists(QStringLiteral("device/WhatsApp")));
    EXPECT_TRUE(exists(QStringLiteral("device/e")));
    f.CleanupBeforeReadAndroidWhatsappWABusinessDB(5, 8);
    EXPECT_FALSE(exists(QStringLiteral("attachment/c")));
    EXPECT_TRUE(exists(QStringLiteral("attachment")));
}

}  // namespace
