/*
 * Checks how historyModeliTunes reads a backup folder's description. The tests cover which of
 * Info.plist, Manifest.plist and Status.plist each value comes from, and which marker files make a
 * folder a backup and choose its layout. They also check that description files nesting too deeply
 * or repeating their own parts are refused, naming the file, while long or crowded ones read
 * whole. The Description fixture gives each test a temporary folder, a model whose data folder
 * lies inside it, and read(), which reads the backup folder and returns the model's entry for it.
 * Separate tests cover GetiOSVersion and the states of the device backup folder.
 */
#include "BackupGenerator.h"

#include "iphone/historyModeliTunes.h"
#include "model/PropertyList.h"
#include "model/commonController.h"
#include "platform/DataFolder.h"
#include "support/CrowdedPropertyList.h"
#include "support/DeepPropertyList.h"
#include "support/LongPropertyList.h"
#include "support/UnfoldingPropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The identifier these tests place in a folder as the Messages database marker; its first two
// characters are "3d".
const QString kSms = QStringLiteral("3d0d7e5fb2ce288813306e4d4636395e047a3d28");

// Makes the parent folders, then an empty file. A failing ASSERT here returns from this helper
// only, and the calling test goes on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Atomic, so a read never meets a half-written description. A failing ASSERT ends only this
// helper.
void writePlist(const QString& path, const QVariantMap& map) {
    ASSERT_TRUE(PropertyList::writeFileAtomically(path, map));
}

class Description : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // dir is declared before model, so it is constructed first and its path exists when the
    // model's data folder is set inside it.
    historyModeliTunes model{dir.path() + QStringLiteral("/data")};
    // The trailing slash matters: the model keys backups by this exact string, and every lookup
    // uses the same form.
    QString backup() const { return dir.path() + QStringLiteral("/backup/"); }
    // Expects the read to succeed; the returned pointer is null when the folder was left out.
    iTunesBackupInfoPtr read() {
        EXPECT_TRUE(model.readiTunesBackup(backup(), QStringLiteral("1")));
        return model.backups().value(backup());
    }
};

// A plain ManifestDB backup read back, with each value traced to the plist it must come from.
TEST_F(Description, GeneratedBackupTakesItsValuesFromTheThreePlists) {
    BackupGenerator generator(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::None);
    generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
    // A Lockdown map in Manifest.plist, whose DeviceName and ProductVersion must win over the
    // values the generator puts in Info.plist.
    generator.manifestPlist().insert(
        QStringLiteral("Lockdown"),
        QVariantMap{{QStringLiteral("DeviceName"), QStringLiteral("Lockdown name")},
                    {QStringLiteral("ProductVersion"), QStringLiteral("17.2")}});
    ASSERT_TRUE(generator.write(backup()));
    const iTunesBackupInfoPtr info = read();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->filepath(), backup());
    EXPECT_EQ(info->value(QStringLiteral("alias")).toString(), QStringLiteral("Lockdown name"));
    // alias2 still comes from Info.plist's display name, even though Lockdown's name wins for
    // alias.
    EXPECT_EQ(info->value(QStringLiteral("alias2")).toString(), QStringLiteral("Test iPhone display"));
    EXPECT_EQ(info->value(QStringLiteral("ProductType")).toString(), QStringLiteral("iPhone14,2"));
    EXPECT_EQ(info->value(QStringLiteral("ProductVersion")).toString(), QStringLiteral("17.2"));
    EXPECT_EQ(info->value(QStringLiteral("iTunesVersion")).toString(), QStringLiteral("12.12"));
    EXPECT_TRUE(info->value(QStringLiteral("lastbackupdate")).toDateTime().isValid());
    // Status.plist's date wins over Manifest.plist's.
    EXPECT_EQ(info->value(QStringLiteral("createdate")).toDateTime(),
              generator.statusPlist().value(QStringLiteral("Date")).toDateTime());
    // The plain generator's Status.plist gives 3.3, and backupmode is the "1" passed to
    // readiTunesBackup.
    EXPECT_EQ(info->value(QStringLiteral("statusversion")).toString(), QStringLiteral("3.3"));
    EXPECT_EQ(info->value(QStringLiteral("backupmode")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(info->isiOS10());
    EXPECT_EQ(info->isEncrypted(), 1u);
    const QVariantMap plist = info->value(QStringLiteral("plist")).toMap();
    EXPECT_EQ(plist.value(QStringLiteral("IsEncrypted")).toInt(), 1);
    EXPECT_TRUE(plist.contains(QStringLiteral("SystemDomainsVersion")));
}

// Traced rules: Target Identifier is used when not empty, otherwise Unique Identifier; when both
// are empty the key is left out; Lockdown's UniqueDeviceID overrides both.
TEST_F(Description, DeviceIdentifierPrecedence) {
    struct Case {
        const char* unique;
        const char* target;
        const char* lockdown;
        const char* expected;
    };
    const Case cases[] = {
        {"U", "T", nullptr, "T"},   {"", "T", nullptr, "T"}, {"U", "", nullptr, "U"},
        {"", "", nullptr, nullptr}, {"", "T", "L", "L"},
    };
    // Each case starts from an empty folder holding only the Messages marker and Info.plist.
    // Manifest.plist is written only when a Lockdown identifier is given.
    for (const Case& c : cases) {
        QDir(backup()).removeRecursively();
        touch(backup() + kSms);
        writePlist(backup() + QStringLiteral("Info.plist"),
                   {{QStringLiteral("Unique Identifier"), QString::fromLatin1(c.unique)},
                    {QStringLiteral("Target Identifier"), QString::fromLatin1(c.target)}});
        if (c.lockdown)
            writePlist(backup() + QStringLiteral("Manifest.plist"),
                       {{QStringLiteral("Lockdown"),
                         QVariantMap{{QStringLiteral("UniqueDeviceID"), QString::fromLatin1(c.lockdown)}}}});
        const iTunesBackupInfoPtr info = read();
        ASSERT_TRUE(info);
        if (c.expected)
            EXPECT_EQ(info->value(QStringLiteral("UniqueDeviceID")).toString(),
                      QString::fromLatin1(c.expected))
                << c.unique << "/" << c.target;
        else
            EXPECT_FALSE(info->contains(QStringLiteral("UniqueDeviceID")));
    }
}

// Each case starts with a new model and an emptied folder, so only the listed files decide the
// outcome.
TEST_F(Description, MarkersDecideTheLayoutOrLeaveTheBackupOut) {
    struct Case {
        QStringList files;
        int expected;  // -1 no entry, 0 flat, 1 sharded
    };
    // A flat identifier file alone means the flat layout. kSms under "3d/", or another identifier
    // in a two-character folder beside a flat kSms, means sharded. Description files alone, or
    // kSms under "68/", which its name does not start with, leave the folder out.
    const QList<Case> cases = {
        {{QStringLiteral("681840b90e793135c38aafed9c9694011cfe95e0")}, 0},
        {{QStringLiteral("be/be7e71b773c6d7d4114a8acf0529f623f3884bfb"), kSms}, 1},
        {{QStringLiteral("3d/") + kSms}, 1},
        {{QStringLiteral("Info.plist"), QStringLiteral("Manifest.plist")}, -1},
        {{QStringLiteral("68/") + kSms}, -1},
    };
    for (const Case& c : cases) {
        // A new model per case, so an entry from an earlier case cannot answer for this one.
        historyModeliTunes fresh(dir.path() + QStringLiteral("/data"));
        QDir(backup()).removeRecursively();
        for (const QString& file : c.files) touch(backup() + file);
        // The read reports success even when the folder is left out, so only the entry's presence
        // tells.
        EXPECT_TRUE(fresh.readiTunesBackup(backup(), QStringLiteral("0")));
        const iTunesBackupInfoPtr info = fresh.backups().value(backup());
        if (c.expected < 0) {
            EXPECT_FALSE(info) << c.files.join(QLatin1Char(',')).toStdString();
        } else {
            ASSERT_TRUE(info) << c.files.join(QLatin1Char(',')).toStdString();
            EXPECT_EQ(info->isiOS10(), c.expected == 1);
        }
    }
}

// With only the marker present, the folder reads as a backup with no Manifest.plist.
TEST_F(Description, EncryptionFlagAndAMissingManifestPlist) {
    touch(backup() + kSms);
    // Without Manifest.plist the backup counts as unencrypted (1) and has no plist value. An
    // IsEncrypted of false keeps 1; true gives 2.
    EXPECT_EQ(read()->isEncrypted(), 1u);
    EXPECT_FALSE(read()->contains(QStringLiteral("plist")));
    for (const bool flag : {false, true}) {
        writePlist(backup() + QStringLiteral("Manifest.plist"), {{QStringLiteral("IsEncrypted"), flag}});
        EXPECT_EQ(read()->isEncrypted(), flag ? 2u : 1u);
    }
    // A fresh description replaces the old one and everything cached in it.
    const iTunesBackupInfoPtr old = read();
    old->setDb(std::make_shared<const BackupManifestIndex>());
    EXPECT_FALSE(read()->db());
}

// Description files holding long lists, as binary lists (which libplist builds without an index):
// "Info.plist" with 300,000 distinct integers, "Manifest.plist" and "Status.plist" with 300,000
// items each. The backup reads whole, its description taken from the three.
TEST_F(Description, DescriptionsHoldingLongListsAreReadWhole) {
    BackupGenerator generator(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::None);
    generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
    ASSERT_TRUE(generator.write(backup()));
    // The files written below replace the generator's own three, so every value checked comes from
    // them.
    constexpr quint64 kItems = 300000;
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"Info.plist", LongPropertyList::withDistinctIntegers({{"Device Name", "Anna's iPhone"},
                                                               {"Product Type", "iPhone14,2"},
                                                               {"Product Version", "17.2"},
                                                               {"Unique Identifier", "00008110-000A"}},
                                                              "Installed Applications", kItems)},
        {"Manifest.plist", LongPropertyList::withSharedItems({{"Version", "10.0"}}, "Applications", kItems)},
        {"Status.plist", LongPropertyList::withSharedItems({{"Version", "3.3"}}, "Items", kItems)},
    };
    for (const auto& f : files) {
        QFile file(backup() + QString::fromLatin1(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(f.bytes);
    }
    QString refusal;
    // The refusal text is printed only when the read fails.
    ASSERT_TRUE(model.readiTunesBackup(backup(), QStringLiteral("1"), &refusal)) << refusal.toStdString();
    const iTunesBackupInfoPtr info = model.backups().value(backup());
    ASSERT_TRUE(info);
    // Values come from the Info.plist items in front of the long list, and statusversion and plist
    // come from the other two.
    EXPECT_EQ(info->value(QStringLiteral("alias")).toString(), QStringLiteral("Anna's iPhone"));
    EXPECT_EQ(info->value(QStringLiteral("ProductVersion")).toString(), QStringLiteral("17.2"));
    EXPECT_EQ(info->value(QStringLiteral("UniqueDeviceID")).toString(), QStringLiteral("00008110-000A"));
    EXPECT_EQ(info->value(QStringLiteral("statusversion")).toString(), QStringLiteral("3.3"));
    EXPECT_EQ(info->isEncrypted(), 1u);
    EXPECT_EQ(info->value(QStringLiteral("plist")).toMap().value(QStringLiteral("Version")).toString(),
              QStringLiteral("10.0"));
}

// Description files in XML whose keys cost libplist's XML parser the most: "Info.plist" repeating
// one key 150,000 times behind a quoted '>' (<key q=">7">k149999</key>), "Manifest.plist" with
// 200,000 distinct keys in one bucket of its hash, "Status.plist" with keys written as character
// data and with entities. libplist would take many minutes; the backup reads whole, its values
// taken from the three.
TEST_F(Description, DescriptionsWhoseKeysCrowdTheParserAreReadWhole) {
    // A generated backup whose three description files are then replaced by crowded XML.
    BackupGenerator generator(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::None);
    generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
    ASSERT_TRUE(generator.write(backup()));
    using CrowdedPropertyList::Kind;
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"Info.plist",
         CrowdedPropertyList::xml(Kind::QuotedRepeats, 300000,
                                  {{"Device Name", "Anna's iPhone"}, {"Product Version", "17.2"}})},
        {"Manifest.plist", CrowdedPropertyList::xml(Kind::OneBucket, 200000, {{"Version", "10.0"}})},
        {"Status.plist", CrowdedPropertyList::xml(Kind::CharacterData, 2100, {{"Version", "3.3"}})},
    };
    for (const auto& f : files) {
        QFile file(backup() + QString::fromLatin1(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(f.bytes);
    }
    // Must read whole; a refusal would be printed.
    QString refusal;
    ASSERT_TRUE(model.readiTunesBackup(backup(), QStringLiteral("1"), &refusal)) << refusal.toStdString();
    const iTunesBackupInfoPtr info = model.backups().value(backup());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value(QStringLiteral("alias")).toString(), QStringLiteral("Anna's iPhone"));
    EXPECT_EQ(info->value(QStringLiteral("ProductVersion")).toString(), QStringLiteral("17.2"));
    EXPECT_EQ(info->value(QStringLiteral("statusversion")).toString(), QStringLiteral("3.3"));
    EXPECT_EQ(info->value(QStringLiteral("plist")).toMap().value(QStringLiteral("Version")).toString(),
              QStringLiteral("10.0"));

    // Keys with entities, none repeating, read as well.
    QFile status(backup() + QStringLiteral("Status.plist"));
    ASSERT_TRUE(status.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Rewritten with 3.4, so a value of 3.4 shows the second read took the new file rather than
    // anything kept from before.
    status.write(CrowdedPropertyList::xml(Kind::Entities, 2100, {{"Version", "3.4"}}));
    status.close();
    EXPECT_EQ(read()->value(QStringLiteral("statusversion")).toString(), QStringLiteral("3.4"));
}

// A description file nesting tens of thousands of arrays (from a device or a folder that wants
// the reader's stack) refuses the whole backup, naming the file, instead of crashing.
TEST_F(Description, ADescriptionNestingTooDeeplyRefusesTheBackup) {
    // Three files, binary and XML, 50,000 and 100,000 levels: 12 runs, each on a newly written
    // backup with one file replaced.
    for (const char* name : {"Info.plist", "Manifest.plist", "Status.plist"}) {
        for (const bool binary : {true, false}) {
            for (const int levels : {50000, 100000}) {
                SCOPED_TRACE(testing::Message() << name << (binary ? " binary " : " xml ") << levels);
                QDir(backup()).removeRecursively();
                BackupGenerator generator(BackupGenerator::Layout::ManifestDB,
                                          BackupGenerator::Derivation::None);
                generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
                ASSERT_TRUE(generator.write(backup()));
                QFile file(backup() + QString::fromLatin1(name));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(DeepPropertyList::of(binary, levels));
                file.close();
                // Clearing the model's list lets the contains check show that this read added
                // nothing.
                model.setBackups({});
                QString refusal;
                EXPECT_FALSE(model.readiTunesBackup(backup(), QStringLiteral("1"), &refusal));
                EXPECT_FALSE(model.backups().contains(backup()));
                EXPECT_EQ(refusal, QString::fromLatin1(name) +
                                       QStringLiteral(": its property list nests deeper than 512 levels"));
            }
        }
    }
}

// A description file naming one text, key or data object 40,000 times (some 70 kilobytes that
// would unfold into 1.3 GB) refuses the whole backup, naming the file, before anything is built;
// the same file naming it a few times reads.
TEST_F(Description, ADescriptionUnfoldingPastItsSizeRefusesTheBackup) {
    using UnfoldingPropertyList::Kind;
    for (const char* name : {"Info.plist", "Manifest.plist", "Status.plist"}) {
        for (const Kind kind : {Kind::Text, Kind::Key, Kind::Data}) {
            // Three namings is the control: the same kind of file then reads and leaves refusal
            // empty, so only the count of namings decides.
            for (const int namings : {3, UnfoldingPropertyList::kNamings}) {
                SCOPED_TRACE(testing::Message() << name << " kind " << int(kind) << " namings " << namings);
                QDir(backup()).removeRecursively();
                BackupGenerator generator(BackupGenerator::Layout::ManifestDB,
                                          BackupGenerator::Derivation::None);
                generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
                ASSERT_TRUE(generator.write(backup()));
                const QString path = backup() + QString::fromLatin1(name);
                const std::optional<QVariant> own = PropertyList::readFile(path);
                ASSERT_TRUE(own);
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(UnfoldingPropertyList::grow(PropertyList::toBinary(*own), kind, namings));
                file.close();
                model.setBackups({});
                QString refusal;
                // Only the full count of namings must be refused. For the control, read and
                // contains are both true and refusal stays empty.
                const bool unfolding = namings == UnfoldingPropertyList::kNamings;
                EXPECT_EQ(model.readiTunesBackup(backup(), QStringLiteral("1"), &refusal), !unfolding);
                EXPECT_EQ(model.backups().contains(backup()), !unfolding);
                EXPECT_EQ(refusal, unfolding
                                       ? QString::fromLatin1(name) +
                                             QStringLiteral(": its property list repeats its own parts, "
                                                            "unfolding far past its own size")
                                       : QString());
            }
        }
    }
}

// Cases traced: "16" gives 16.0 and "16.4.1" gives 16.4; an empty or missing version fails with
// 0.0; ".3" succeeds as 0.3; "9.x" still succeeds, with minor 0.
TEST(iOSVersion, ParsesMajorAndMinor) {
    struct Case {
        QVariant version;
        bool ok;
        qint64 major, minor;
    };
    const Case cases[] = {
        {QStringLiteral("16"), true, 16, 0}, {QStringLiteral("16.4.1"), true, 16, 4},
        {QStringLiteral(""), false, 0, 0},   {QVariant(), false, 0, 0},
        {QStringLiteral(".3"), true, 0, 3},  {QStringLiteral("9.x"), true, 9, 0},
    };
    for (const Case& c : cases) {
        // Both start at 99, so every case shows they are written, failures included, where both
        // become 0.
        qint64 major = 99, minor = 99;
        QVariantMap info;
        if (c.version.isValid()) info.insert(QStringLiteral("ProductVersion"), c.version);
        EXPECT_EQ(historyModeliTunes::GetiOSVersion(info, &major, &minor), c.ok);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
}

// States traced: nothing at the path, or a plain file, gives 2. A link to an existing folder gives
// 0. The same link after its target is removed gives 3, and settings then hold the target and the
// status. A real folder gives 1 and keeps the stored target.
TEST(FolderState, FourStatesAndTheStoredLinkTarget) {
    historyModeliTunes model;
    // A model that has not checked yet reports 2.
    EXPECT_EQ(model.iTunesBackupSymLinkStatus(), 2u);
    const QString path = historyModeliTunes::deviceBackupFolder();
    ASSERT_TRUE(path.startsWith(DataFolder::path()));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    QDir(path).removeRecursively();
    auto& settings = commonController::sharedInstance();
    const QString targetKey = QStringLiteral("CONST_iTunesBackupSymLinkTargetDir");

    // Works on the real folder under DataFolder::path() and on the shared settings, after removing
    // whatever was at the path.
    model.checkiTunesBackupPathSymLinkStatus();
    EXPECT_EQ(model.iTunesBackupSymLinkStatus(), 2u);
    touch(path);  // a plain file counts as nothing
    model.checkiTunesBackupPathSymLinkStatus();
    EXPECT_EQ(model.iTunesBackupSymLinkStatus(), 2u);
    QFile::remove(path);

    // The link's target lies outside the data folder, so removing it leaves the link dangling.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + QStringLiteral("/gone");
    QDir().mkpath(target);
    ASSERT_TRUE(QFile::link(target, path));
    model.checkiTunesBackupPathSymLinkStatus();
    EXPECT_EQ(model.iTunesBackupSymLinkStatus(), 0u);
    QDir(target).removeRecursively();
    model.checkiTunesBackupPathSymLinkStatus();
    EXPECT_EQ(model.iTunesBackupSymLinkStatus(), 3u);
    EXPECT_EQ(settings.getVar(targetKey).toString(), target);
    EXPECT_EQ(settings.getVar(QStringLiteral("CONST_iTunesBackupSymLinkStatus")).toULongLong(), 3u);

    // The link is replaced by a real folder at the same path.
    QFile::remove(path);
    QDir().mkpath(path);
    model.checkiTunesBackupPathSymLinkStatus();
    EXPECT_EQ(model.iTunesBackupSymLinkStatus(), 1u);
    EXPECT_EQ(settings.getVar(targetKey).toString(), target);  // kept from before
    QDir(path).removeRecursively();

    bool flag = false;
    // With no folder at the path, the read still succeeds, sets the flag and finds no backups.
    EXPECT_TRUE(model.readiTunesBackups(&flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(model.backups().isEmpty());
}

}  // namespace
