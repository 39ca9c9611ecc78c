/*
 * Tests how historyModeliTunes pulls files out of backups that BackupGenerator writes in both
 * index layouts, plain or encrypted with either key derivation. Each test writes a backup, opens
 * it through the model, unlocks it when encrypted, reads its manifest index and only then
 * extracts. Extraction writes into the data folder d() and the work folder w(). The model learns
 * the work folder and the `type` value through host callbacks at the moment of each call, so a
 * test can change `type` between extractions. Other tests check refusals: climbing paths, links in
 * the backup or working folder, a deep index and manifest key rules.
 */
#include "BackupGenerator.h"

#include "iphone/historyModeliTunes.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using Layout = BackupGenerator::Layout;
using Derivation = BackupGenerator::Derivation;

// Non-ASCII characters make unlocking depend on the exact UTF-8 bytes; the ASCII look-alike
// "secret-e" tried later must fail.
const QByteArray kPassword = QStringLiteral("sécret-é").toUtf8();

// A file that cannot be opened reads as "<missing>", so a missing copy never equals any expected
// content, the empty clip.mov included.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file below a folder, relative to it.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    // Hidden and system files are counted so dot-files such as .GlobalPreferences.plist show.
    // Sorting lets results be compared with literal lists regardless of directory order.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

struct Contents {
    QMap<QString, QByteArray> files;  // "domain|path" -> bytes
};

// Each test gets its own temporary folder holding backup/, work/ and data/. The backup folder is
// made only by the generator's write.
class Extraction : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Returned to the model by the host callback on each call. The tests show 7 giving the .bws
    // names, 6 the device's own names, and 8 a refusal.
    quint64 type = 7;
    // The Messages database is longer than one decryption chunk, so streaming is in every case.
    const QByteArray sms = BackupGenerator::randomBytes(700000);
    const QByteArray image = BackupGenerator::randomBytes(1000);
    // The member is built with dir.path(), which works only because dir is declared above it and
    // so is constructed first.
    historyModeliTunes model{dir.path() + QStringLiteral("/data/")};
    QString backup() const { return dir.path() + QStringLiteral("/backup/"); }
    QString w() const { return dir.path() + QStringLiteral("/work/"); }
    QString d() const { return dir.path() + QStringLiteral("/data/"); }

    // The lambdas capture this, so the model reads the current w() and type each time, not copies
    // taken here.
    void SetUp() override {
        QDir().mkpath(w());
        QDir().mkpath(d());
        model.setHost({[this] { return w(); }, [this] { return type; }});
    }

    // Fills every domain the five extractions read. The empty clip.mov covers a zero-length file.
    // Two WhatsApp group containers keep the plain and business extractions apart, and the
    // app-domain file lets the leave-out-attachments flag be seen.
    void fill(BackupGenerator& g) {
        g.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), sms);
        g.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"),
                  "book");
        g.addFile(QStringLiteral("HomeDomain"),
                  QStringLiteral("Library/AddressBook/AddressBookImages.sqlitedb"), QByteArray(48, 'i'));
        for (const char* name : {".GlobalPreferences.plist", "com.apple.UIKit.plist",
                                 "com.apple.TelephonyUtilities.plist", "com.apple.messages.pinning.plist"})
            g.addFile(QStringLiteral("HomeDomain"),
                      QStringLiteral("Library/Preferences/") + QLatin1String(name),
                      QByteArray("pref ") + name);
        g.addFile(QStringLiteral("MediaDomain"), QStringLiteral("Library/SMS/Attachments/0a/00/IMG_1.jpg"),
                  image, 4);
        g.addFile(QStringLiteral("MediaDomain"), QStringLiteral("Library/SMS/Attachments/0b/01/clip.mov"), "",
                  4);
        g.addFile(QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared"),
                  QStringLiteral("ChatStorage.sqlite"), "chats");
        g.addFile(QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared"),
                  QStringLiteral("Message/Media/1/a.jpg"), "media");
        g.addFile(QStringLiteral("AppDomain-net.whatsapp.WhatsApp"), QStringLiteral("Documents/app.txt"),
                  "app");
        g.addFile(QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsAppSMB.shared"),
                  QStringLiteral("ChatStorage.sqlite"), "business chats");
    }

    // Registers the backup folder and looks it up by the same path. If reading failed, the lookup
    // yields a null pointer, which the callers assert against.
    iTunesBackupInfoPtr open() {
        model.readiTunesBackup(backup(), QStringLiteral("1"));
        return model.backups().value(backup());
    }

    // All five calls run before the results are combined, with no short-circuit. This way the
    // locked case proves that every one of them refuses, not just the first.
    bool extractAll(const iTunesBackupInfoPtr& info) {
        const bool setting = model.extractFileSetting(info);
        const bool sms = model.extractFileSMS(info, 1, 10, 1);
        const bool mms = model.extractFileMMS(info, 2, 10, 1);
        const bool whatsapp = model.extractFileWhatsapp(info, 3, 10, 1, false);
        const bool business = model.extractFileWABusiness(info, 4, 10, 1, false);
        return setting && sms && mms && whatsapp && business;
    }

    // The expected destinations. The Messages and address-book databases go to d() as su.bws,
    // au.bws and iu.bws. Preferences go to the root of w(), attachments under
    // var/mobile/Library/SMS/Attachments, the shared group and app domain under whatsapp/, and the
    // business group under wabusiness/.
    void expectWorkingCopies() {
        EXPECT_EQ(readAll(d() + QStringLiteral("su.bws")), sms);
        EXPECT_EQ(readAll(d() + QStringLiteral("au.bws")), QByteArray("book"));
        EXPECT_EQ(readAll(d() + QStringLiteral("iu.bws")), QByteArray(48, 'i'));
        EXPECT_EQ(readAll(w() + QStringLiteral(".GlobalPreferences.plist")),
                  QByteArray("pref .GlobalPreferences.plist"));
        EXPECT_EQ(readAll(w() + QStringLiteral("com.apple.messages.pinning.plist")),
                  QByteArray("pref com.apple.messages.pinning.plist"));
        EXPECT_EQ(readAll(w() + QStringLiteral("var/mobile/Library/SMS/Attachments/0a/00/IMG_1.jpg")), image);
        EXPECT_EQ(readAll(w() + QStringLiteral("var/mobile/Library/SMS/Attachments/0b/01/clip.mov")),
                  QByteArray());
        EXPECT_EQ(readAll(w() + QStringLiteral("whatsapp/ChatStorage.sqlite")), QByteArray("chats"));
        EXPECT_EQ(readAll(w() + QStringLiteral("whatsapp/Message/Media/1/a.jpg")), QByteArray("media"));
        EXPECT_EQ(readAll(w() + QStringLiteral("whatsapp/Documents/app.txt")), QByteArray("app"));
        EXPECT_EQ(readAll(w() + QStringLiteral("wabusiness/ChatStorage.sqlite")),
                  QByteArray("business chats"));
    }
};

// Two layouts times three derivations give six runs of the same checks.
class EveryKind : public Extraction, public ::testing::WithParamInterface<std::tuple<Layout, Derivation>> {};

TEST_P(EveryKind, WorkingCopiesAreByteIdentical) {
    const auto [layout, derivation] = GetParam();
    BackupGenerator generator(layout, derivation, kPassword);
    fill(generator);
    ASSERT_TRUE(generator.write(backup()));
    const iTunesBackupInfoPtr info = open();
    ASSERT_TRUE(info);
    // Only the Manifest.db layout reports itself as iOS 10.
    EXPECT_EQ(info->isiOS10(), layout == Layout::ManifestDB);

    if (derivation != Derivation::None) {
        // An encrypted backup reads as 2 while locked and 3 once unlocked; a wrong password leaves
        // it at 2.
        ASSERT_EQ(info->isEncrypted(), 2u);
        // Locked: every operation refuses and nothing is written.
        EXPECT_FALSE(extractAll(info));
        EXPECT_FALSE(model.extractFile(info, QStringLiteral("HomeDomain/Library/SMS/sms.db"),
                                       w() + QStringLiteral("x")));
        EXPECT_TRUE(filesBelow(w()).isEmpty());
        EXPECT_TRUE(filesBelow(d()).isEmpty());

        EXPECT_FALSE(model.unlockBackup(info, QByteArray("secret-e")));
        EXPECT_EQ(info->isEncrypted(), 2u);
        ASSERT_TRUE(model.unlockBackup(info, kPassword));
        EXPECT_EQ(info->isEncrypted(), 3u);
        // Only the Manifest.db layout has an encrypted index needing a decrypted copy. That copy
        // is readable and writable by its owner alone.
        EXPECT_EQ(QFile::exists(model.decryptedManifestPath(backup())), layout == Layout::ManifestDB);
        if (layout == Layout::ManifestDB) {
            EXPECT_EQ(QFile::permissions(model.decryptedManifestPath(backup())),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                          QFileDevice::WriteUser);
        }
    }
    // For an encrypted backup, the index can be read only after the unlock above.
    model.readiTunesBackupManifestFile(info);
    ASSERT_TRUE(info->index());
    EXPECT_FALSE(info->index()->isEmpty());
    // The clear index is gone once read, and never lay beside the backup.
    for (const QString& folder : {d(), backup()})
        for (const QString& file : filesBelow(folder))
            EXPECT_FALSE(file.contains(QLatin1String("Decrypted"))) << file.toStdString();

    // Every derivation must give the same bytes as the plain backup, checked file by file below.
    EXPECT_TRUE(extractAll(info));
    expectWorkingCopies();

    // Single files on demand, to a path of the caller's.
    const QString single = w() + QStringLiteral("single/IMG_1.jpg");
    // The backup path is the domain and relative path joined by a slash; the destination is any
    // path the caller picks.
    EXPECT_TRUE(model.extractFile(info, QStringLiteral("MediaDomain/Library/SMS/Attachments/0a/00/IMG_1.jpg"),
                                  single));
    EXPECT_EQ(readAll(single),
              readAll(w() + QStringLiteral("var/mobile/Library/SMS/Attachments/0a/00/IMG_1.jpg")));

    // Existing copies: a plain copy does not overwrite (so the Messages database fails); a
    // decryption replaces them.
    EXPECT_EQ(model.extractFileSMS(info, 1, 10, 1), derivation != Derivation::None);
}

// Combine makes every pairing, so each layout is run with no encryption and with both derivations.
INSTANTIATE_TEST_SUITE_P(LayoutsAndDerivations, EveryKind,
                         ::testing::Combine(::testing::Values(Layout::ManifestDB, Layout::MBDB),
                                            ::testing::Values(Derivation::None, Derivation::SHA1,
                                                              Derivation::SHA256)));

// A plain backup, so no unlock is needed before the index is read.
TEST_F(Extraction, DeviceEntryUsesTheDeviceNamesAndOtherEntriesNone) {
    BackupGenerator generator(Layout::ManifestDB, Derivation::None);
    fill(generator);
    ASSERT_TRUE(generator.write(backup()));
    const iTunesBackupInfoPtr info = open();
    model.readiTunesBackupManifestFile(info);
    type = 8;
    // With type 8 the extraction fails and leaves d() empty.
    EXPECT_FALSE(model.extractFileSMS(info, 1, 10, 1));
    EXPECT_TRUE(filesBelow(d()).isEmpty());
    type = 6;
    // With type 6 the same data lands in d() under the backup's own file names instead of the .bws
    // names.
    EXPECT_TRUE(model.extractFileSMS(info, 1, 10, 1));
    EXPECT_EQ(filesBelow(d()),
              (QStringList{QStringLiteral("AddressBook.sqlitedb"),
                           QStringLiteral("AddressBookImages.sqlitedb"), QStringLiteral("sms.db")}));
}

// A stored file with no manifest entry, under a fixed identifier, is found for the plain backup
// only. For the encrypted one the extraction fails and su.bws stays missing.
TEST_F(Extraction, FixedIdentifierFallbackOnlyForPlainBackups) {
    for (const Derivation derivation : {Derivation::None, Derivation::SHA256}) {
        // Each pass starts from empty backup and data folders, so a su.bws from the plain pass
        // cannot satisfy the encrypted one.
        QDir(backup()).removeRecursively();
        QDir(d()).removeRecursively();
        QDir().mkpath(d());
        BackupGenerator generator(Layout::MBDB, derivation, kPassword);
        generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/Notes/other"), "x");
        generator.addStoredOnly(QStringLiteral("3d0d7e5fb2ce288813306e4d4636395e047a3d28"), "stored sms");
        ASSERT_TRUE(generator.write(backup()));
        const iTunesBackupInfoPtr info = open();
        ASSERT_TRUE(info);
        if (derivation != Derivation::None) {
            ASSERT_TRUE(model.unlockBackup(info, kPassword));
        }
        model.readiTunesBackupManifestFile(info);
        const bool plain = derivation == Derivation::None;
        EXPECT_EQ(model.extractFileSMS(info, 1, 10, 1), plain);
        EXPECT_EQ(readAll(d() + QStringLiteral("su.bws")),
                  plain ? QByteArray("stored sms") : QByteArray("<missing>"));
    }
}

// Without .GlobalPreferences.plist the settings extraction fails before copying anything, even the
// UIKit plist that is present.
TEST_F(Extraction, SettingsStopAtAMissingGlobalPreferences) {
    BackupGenerator generator(Layout::ManifestDB, Derivation::None);
    generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
    generator.addFile(QStringLiteral("HomeDomain"),
                      QStringLiteral("Library/Preferences/com.apple.UIKit.plist"), "ui");
    ASSERT_TRUE(generator.write(backup()));
    const iTunesBackupInfoPtr info = open();
    model.readiTunesBackupManifestFile(info);
    EXPECT_FALSE(model.extractFileSetting(info));
    EXPECT_TRUE(filesBelow(w()).isEmpty());
}

// With the last argument true, only the group container is copied; the app domain's
// Documents/app.txt is left out.
TEST_F(Extraction, OnlyTheGroupContainerWhenAttachmentsAreLeftOut) {
    BackupGenerator generator(Layout::ManifestDB, Derivation::SHA1, kPassword);
    fill(generator);
    ASSERT_TRUE(generator.write(backup()));
    const iTunesBackupInfoPtr info = open();
    ASSERT_TRUE(model.unlockBackup(info, kPassword));
    model.readiTunesBackupManifestFile(info);
    EXPECT_TRUE(model.extractFileWhatsapp(info, 3, 10, 1, true));
    EXPECT_EQ(filesBelow(w()), (QStringList{QStringLiteral("whatsapp/ChatStorage.sqlite"),
                                            QStringLiteral("whatsapp/Message/Media/1/a.jpg")}));
    // The backup holds nothing for this extraction, and it still reports success.
    EXPECT_TRUE(model.extractFileMessenger(info, 5, 10, 1, false));
}

// A directory entry with no members extracts successfully but writes no files. The entry of kind 4
// is refused.
TEST_F(Extraction, DirectoryWithoutMembersAndLinks) {
    BackupGenerator generator(Layout::ManifestDB, Derivation::None);
    generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
    generator.addDirectory(QStringLiteral("MediaDomain"), QStringLiteral("Library/SMS"));
    BackupGenerator::Entry link;
    link.domain = QStringLiteral("HomeDomain");
    link.relativePath = QStringLiteral("Library/link");
    link.kind = 4;
    generator.addEntry(link);
    ASSERT_TRUE(generator.write(backup()));
    const iTunesBackupInfoPtr info = open();
    model.readiTunesBackupManifestFile(info);
    EXPECT_TRUE(
        model.extractFile(info, QStringLiteral("MediaDomain/Library/SMS"), w() + QStringLiteral("m/")));
    EXPECT_FALSE(
        model.extractFile(info, QStringLiteral("HomeDomain/Library/link"), w() + QStringLiteral("l")));
    EXPECT_TRUE(filesBelow(w()).isEmpty());
}

// Three escapes are tried: a relative path climbing with "..", a path through a link in the
// working folder, and a stored identifier climbing out of the backup folder.
TEST_F(Extraction, HostileManifestWritesNothingOutsideTheWorkingFolder) {
    const QString secret = dir.path() + QStringLiteral("/secret.txt");
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("private");
    }
    QDir().mkpath(w() + QStringLiteral("var/mobile/Library/SMS"));
    // The link from the working folder to the temporary folder's root exists before extraction. A
    // write through it would show up as through-link.txt at that root.
    ASSERT_TRUE(QFile::link(dir.path(), w() + QStringLiteral("var/mobile/Library/SMS/out")));
    BackupGenerator generator(Layout::ManifestDB, Derivation::None);
    generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
    generator.addDirectory(QStringLiteral("MediaDomain"), QStringLiteral("Library"));
    generator.addDirectory(QStringLiteral("MediaDomain"), QStringLiteral("Library/SMS"));
    for (const char* path : {"Library/SMS/../../../../../escaped.txt", "Library/SMS/out/through-link.txt"})
        generator.addFile(QStringLiteral("MediaDomain"), QLatin1String(path), "hostile");
    // An identifier that climbs out of the backup folder names a file of the user's.
    BackupGenerator::Entry reach;
    reach.domain = QStringLiteral("MediaDomain");
    reach.relativePath = QStringLiteral("Library/SMS/copied.txt");
    reach.fileID = QStringLiteral("../../secret.txt");
    reach.stored = false;
    generator.addEntry(reach);
    ASSERT_TRUE(generator.write(backup()));
    const iTunesBackupInfoPtr info = open();
    model.readiTunesBackupManifestFile(info);
    // The climbing identifier resolves to no stored file name at all.
    EXPECT_TRUE(model.GetAtomFileName(info, QStringLiteral("MediaDomain/Library/SMS/copied.txt")).isEmpty());
    // The MMS extraction still reports success; it simply skips the hostile entries.
    EXPECT_TRUE(model.extractFileMMS(info, 2, 10, 1));
    EXPECT_EQ(filesBelow(w()), QStringList());
    // The whole temporary folder is searched, so an escaped file is caught wherever it lands.
    const QStringList all = filesBelow(dir.path());
    EXPECT_FALSE(all.contains(QStringLiteral("escaped.txt")));
    EXPECT_FALSE(all.contains(QStringLiteral("through-link.txt")));
    EXPECT_FALSE(QFile::exists(w() + QStringLiteral("var/mobile/Library/SMS/copied.txt")));
}

// A stored file, or the shard folder holding it, is replaced by a link pointing outside the
// backup. Both extraction routes must refuse and write nothing.
TEST_F(Extraction, StoredFilesAndShardFoldersThatAreLinksAreRefused) {
    const QString secret = dir.path() + QStringLiteral("/secret.db");
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a file of the user's, outside the backup");
    }
    const QString smsID = historyModeliTunes::fileIdentifier(QStringLiteral("HomeDomain"),
                                                             QStringLiteral("Library/SMS/sms.db"));
    enum class Link { StoredFile, ShardFolder };
    struct Case {
        const char* name;
        Layout layout;
        Link link;
    };
    const Case cases[] = {{"sharded stored file", Layout::ManifestDB, Link::StoredFile},
                          {"shard folder", Layout::ManifestDB, Link::ShardFolder},
                          {"flat stored file", Layout::MBDB, Link::StoredFile}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(backup()).removeRecursively();
        QDir(d()).removeRecursively();
        QDir().mkpath(d());
        BackupGenerator generator(c.layout, Derivation::None);
        generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
        ASSERT_TRUE(generator.write(backup()));
        // The last argument picks the sharded path of the Manifest.db layout over the flat path of
        // MBDB.
        const QString stored =
            historyModeliTunes::storedFilePath(backup(), smsID, c.layout == Layout::ManifestDB);
        if (c.link == Link::StoredFile) {
            ASSERT_TRUE(QFile::remove(stored));
            ASSERT_TRUE(QFile::link(secret, stored));
        } else {
            // The shard folder moved out of the backup, a link to it left in its place.
            const QString shard = backup() + smsID.left(2);
            const QString moved = dir.path() + QStringLiteral("/elsewhere");
            // Clears the target first, so the rename cannot fail on a folder left from an earlier
            // run.
            QDir(moved).removeRecursively();
            ASSERT_TRUE(QDir().rename(shard, moved));
            ASSERT_TRUE(QFile::link(moved, shard));
        }
        const iTunesBackupInfoPtr info = open();
        model.readiTunesBackupManifestFile(info);
        EXPECT_FALSE(model.extractFileSMS(info, 1, 10, 1));
        EXPECT_FALSE(model.extractFile(info, QStringLiteral("HomeDomain/Library/SMS/sms.db"),
                                       w() + QStringLiteral("sms.db")));
        EXPECT_FALSE(QFile::exists(d() + QStringLiteral("su.bws")));
        EXPECT_FALSE(QFile::exists(w() + QStringLiteral("sms.db")));
    }
}

TEST_F(Extraction, AManifestNestingFoldersThousandsDeepIsWalkedWithoutRecursion) {
    // 3,000 nested directories in the index (their paths alone make a 9 MB manifest), walked on
    // a thread with a 256 KiB stack, which a frame per level would overflow. The folders below
    // the longest path the system allows are not made; the file above them is extracted.
    QString deep = QStringLiteral("Library/SMS/Attachments");
    for (int i = 0; i < 3000; ++i) deep += QStringLiteral("/d");
    BackupGenerator generator(Layout::ManifestDB, Derivation::None);
    generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
    generator.addFile(QStringLiteral("MediaDomain"), QStringLiteral("Library/SMS/Attachments/top.jpg"),
                      "top");
    generator.addFile(QStringLiteral("MediaDomain"), deep + QStringLiteral("/bottom.jpg"), "bottom");
    ASSERT_TRUE(generator.write(backup()));
    const iTunesBackupInfoPtr info = open();
    model.readiTunesBackupManifestFile(info);
    ASSERT_GE(info->index()->size(), 3000);
    bool extracted = false;
    // The stack size must be set before start, since it fixes the new thread's stack.
    QThread* worker = QThread::create([&] { extracted = model.extractFileMMS(info, 2, 10, 1); });
    worker->setStackSize(256 * 1024);
    worker->start();
    // Progress goes to this thread by synchronous calls: it keeps serving them meanwhile.
    QDeadlineTimer deadline(120000);
    // Polls in 5 ms slices until the worker finishes or two minutes pass.
    while (!worker->isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // If the deadline ran out, this extra second of waiting fails the test rather than leaving the
    // thread running.
    ASSERT_TRUE(worker->wait(QDeadlineTimer(1000)));
    delete worker;
    EXPECT_TRUE(extracted);
    EXPECT_EQ(readAll(w() + QStringLiteral("var/mobile/Library/SMS/Attachments/top.jpg")), QByteArray("top"));
    for (const QString& file : filesBelow(w())) EXPECT_FALSE(file.endsWith(QStringLiteral("bottom.jpg")));
}

TEST_F(Extraction, ManifestKeyRules) {
    struct Case {
        quint64 keyClass;
        int manifestKeySize;  // 0: the generator's own
        bool unlocks;
    };
    // Key classes 3 and 4 both unlock. A 43-byte ManifestKey replacing the generator's own does
    // not.
    const Case cases[] = {{3, 0, true}, {4, 0, true}, {3, 43, false}};
    for (const Case& c : cases) {
        QDir(backup()).removeRecursively();
        BackupGenerator generator(Layout::ManifestDB, Derivation::SHA256, kPassword);
        generator.setManifestKeyClass(c.keyClass);
        if (c.manifestKeySize)
            generator.manifestPlist().insert(QStringLiteral("ManifestKey"),
                                             BackupGenerator::randomBytes(c.manifestKeySize));
        generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
        ASSERT_TRUE(generator.write(backup()));
        // A fresh model per case keeps one case's unlock state from carrying into the next.
        historyModeliTunes fresh(d());
        fresh.readiTunesBackup(backup(), QStringLiteral("1"));
        const iTunesBackupInfoPtr info = fresh.backups().value(backup());
        EXPECT_EQ(fresh.unlockBackup(info, kPassword), c.unlocks);
        // A failed unlock must leave no decrypted index behind.
        EXPECT_FALSE(QFile::exists(fresh.decryptedManifestPath(backup())) && !c.unlocks);
        // Removed so the next case starts without a decrypted index from this one.
        QFile::remove(fresh.decryptedManifestPath(backup()));
    }
}

}  // namespace
