/*
 * Checks how historyModeliTunes turns a backup folder into its manifest index, for both layouts
 * BackupGenerator writes. The parameterized fixture writes a generated backup into a temporary
 * folder, lists it in the model and reads its manifest. Each TEST_P therefore checks the same
 * index through either the Manifest.db path or the MBDB path. Lower-level tests do three more
 * things: they feed the MBDB reader hand-built bytes, feed the database reader broken or hostile
 * databases and interrupted reads, and check the big-endian integer helper.
 */
#include "BackupGenerator.h"

#include "iphone/historyModeliTunes.h"
#include "model/DatabaseReadGuard.h"
#include "platform/Dispatch.h"
#include "support/HostileView.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The index key form, domain and relative path joined by a slash, which the tests pass to
// index->value and GetAtomFileName.
const QString kSmsKey = QStringLiteral("HomeDomain/Library/SMS/sms.db");
// The identifier the first test expects fileIdentifier to give for kSmsKey's domain and path; the
// stored file's name in the backup folder is built from it.
const QString kSmsID = QStringLiteral("3d0d7e5fb2ce288813306e4d4636395e047a3d28");

class Manifest : public ::testing::TestWithParam<BackupGenerator::Layout> {
protected:
    QTemporaryDir dir;
    // The model keeps its own data under dir/data, apart from the backup written to dir/backup/.
    historyModeliTunes model{dir.path() + QStringLiteral("/data")};
    // The trailing slash matters: the same string is the model's key for the backup and the prefix
    // that GetAtomFileName results are compared against, as in backup() + "3d/" + kSmsID.
    QString backup() const { return dir.path() + QStringLiteral("/backup/"); }
    bool isDB() const { return GetParam() == BackupGenerator::Layout::ManifestDB; }

    // A failed write is only an EXPECT, so the read still runs; the manifest is read only when the
    // model lists the backup under exactly backup(), else null is returned and callers ASSERT on
    // it.
    iTunesBackupInfoPtr load(BackupGenerator& generator) {
        EXPECT_TRUE(generator.write(backup()));
        model.readiTunesBackup(backup(), QStringLiteral("1"));
        iTunesBackupInfoPtr info = model.backups().value(backup());
        if (info) model.readiTunesBackupManifestFile(info);
        return info;
    }
};

// Calls a static function alone, so no parameter or generated backup is involved.
TEST_F(Manifest, FileIdentifierIsTheSha1OfDomainAndPath) {
    EXPECT_EQ(historyModeliTunes::fileIdentifier(QStringLiteral("HomeDomain"),
                                                 QStringLiteral("Library/SMS/sms.db")),
              kSmsID);
}

TEST_P(Manifest, IndexLinksAndCountsAndMapsToStoredFiles) {
    BackupGenerator generator(GetParam(), BackupGenerator::Derivation::None);
    generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "messages");
    generator.addFile(QStringLiteral("MediaDomain"), QStringLiteral("Library/SMS/Attachments/aa/1.jpg"),
                      "one");
    generator.addFile(QStringLiteral("MediaDomain"), QStringLiteral("Library/SMS/Attachments/bb/2.jpg"),
                      "two");
    generator.addFile(QStringLiteral("CameraRollDomain"), QStringLiteral("Media/DCIM/x.jpg"), "foreign");
    // An entry added with no content and kind 4; the MBDB index reports that kind back as
    // backupfiletype 4 below.
    BackupGenerator::Entry link;
    link.domain = QStringLiteral("HomeDomain");
    link.relativePath = QStringLiteral("Library/SMS/link");
    link.kind = 4;
    generator.addEntry(link);
    const iTunesBackupInfoPtr info = load(generator);
    ASSERT_TRUE(info);
    const auto index = info->index();
    ASSERT_TRUE(index);
    // Exactly one of db() and mbdb() is set, chosen by the layout.
    EXPECT_EQ(bool(info->db()), isDB());
    EXPECT_EQ(bool(info->mbdb()), !isDB());

    // Manifest.db keeps only the message domains; the older index keeps every domain.
    EXPECT_EQ(index->contains(QStringLiteral("CameraRollDomain/Media/DCIM/x.jpg")), !isDB());
    // The entry named link is in the index but not among the SMS folder's children; the one child
    // left is sms.db, the other HomeDomain entry under Library/SMS.
    const auto linkAtom = index->value(QStringLiteral("HomeDomain/Library/SMS/link"));
    ASSERT_TRUE(linkAtom);
    const auto sms = index->value(QStringLiteral("HomeDomain/Library/SMS"));
    ASSERT_TRUE(sms);
    EXPECT_FALSE(sms->childatoms.contains(linkAtom.get()));
    EXPECT_EQ(sms->childatoms.size(), 1);

    // Counting reaches below direct children: the MediaDomain SMS folder counts 2 for the
    // attachments in its aa and bb subfolders, while the HomeDomain root and its Library count 1
    // each, sms.db without the link entry.
    const bool iOS10 = info->isiOS10();
    EXPECT_EQ(historyModeliTunes::getFileAtomsCount(index->value(QStringLiteral("HomeDomain/")).get(), iOS10),
              1u);
    EXPECT_EQ(historyModeliTunes::getFileAtomsCount(index->value(QStringLiteral("HomeDomain/Library")).get(),
                                                    iOS10),
              1u);
    EXPECT_EQ(historyModeliTunes::getFileAtomsCount(
                  index->value(QStringLiteral("MediaDomain/Library/SMS")).get(), iOS10),
              2u);
    EXPECT_EQ(historyModeliTunes::getFileAtomsCount(nullptr, iOS10), 0u);

    // Manifest.db places the file in a subfolder named by the identifier's first two characters;
    // MBDB places it directly in the backup folder.
    EXPECT_EQ(model.GetAtomFileName(info, kSmsKey),
              backup() + (isDB() ? QStringLiteral("3d/") + kSmsID : kSmsID));
    EXPECT_TRUE(model.GetAtomFileName(info, QStringLiteral("HomeDomain/none")).isEmpty());

    // Per-file fields are checked for the older index alone; filelen 8 is the length of the
    // content "messages", and the SMS folder atom has type 2 with no fileID.
    if (!isDB()) {
        const auto file = index->value(kSmsKey);
        EXPECT_EQ(file->backupfiletype, 3);
        EXPECT_EQ(file->fileID, kSmsID);
        EXPECT_EQ(file->filelen, 8u);
        ASSERT_EQ(file->properties.size(), 1);
        EXPECT_EQ(sms->backupfiletype, 2);
        EXPECT_TRUE(sms->fileID.isEmpty());
        EXPECT_EQ(linkAtom->backupfiletype, 4);
    }
}

TEST_P(Manifest, IndexIsReadOnceAndAMissingManifestGivesAnEmptyOne) {
    BackupGenerator generator(GetParam(), BackupGenerator::Derivation::None);
    generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "messages");
    const iTunesBackupInfoPtr info = load(generator);
    const auto first = info->index();
    // Removes whichever manifest file this layout reads, so a second read would find nothing.
    QFile::remove(backup() + (isDB() ? QStringLiteral("Manifest.db") : QStringLiteral("Manifest.mbdb")));
    model.readiTunesBackupManifestFile(info);
    // The same index pointer comes back, so the manifest was not read again.
    EXPECT_EQ(info->index(), first);

    // Listing the backup again gives an info whose index is unread; with the manifest gone the
    // read yields a non-null but empty index, and lookups give empty names.
    model.readiTunesBackup(backup(), QStringLiteral("1"));
    const iTunesBackupInfoPtr fresh = model.backups().value(backup());
    model.readiTunesBackupManifestFile(fresh);
    ASSERT_TRUE(fresh->index());
    EXPECT_TRUE(fresh->index()->isEmpty());
    EXPECT_TRUE(model.GetAtomFileName(fresh, kSmsKey).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, Manifest,
                         ::testing::Values(BackupGenerator::Layout::ManifestDB,
                                           BackupGenerator::Layout::MBDB));

// Two bytes, high first: be16(0x0500) gives 05 00; field adds that length prefix, so "Library"
// becomes 00 07 followed by its seven bytes.
QByteArray be16(int v) { return QByteArray(1, char(v >> 8)) + char(v & 0xFF); }
QByteArray field(const QByteArray& s) { return be16(int(s.size())) + s; }

QByteArray mbdbRecord(const QByteArray& domain, const QByteArray& path, const QByteArray& linkField,
                      quint16 mode) {
    // Domain, path and link field, then two more FF FF pairs and the mode, then 35 zero bytes and
    // 5, 3, 0; the test reads filelen 5 and flag 3 back, so seven zeros and the 5 form an
    // eight-byte length.
    return field(domain) + field(path) + linkField + QByteArray(2, char(0xFF)) + QByteArray(2, char(0xFF)) +
           be16(mode) + QByteArray(28, '\0') + QByteArray(7, '\0') + char(5) + char(3) + char(0);
}

// The temporary folder goes away on return, after the reader has finished; the size passed is the
// byte count written.
std::optional<BackupManifestIndex> readBytes(const QByteArray& bytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Manifest.mbdb"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    return historyModeliTunes::readiTunesBackupManifestMBDB(path, bytes.size());
}

TEST(ManifestMBDB, FieldsMagicAndTruncation) {
    const QByteArray header = QByteArray("mbdb") + be16(0x0500);
    // FF FF link target: empty, and the next field starts right after the two bytes.
    const QByteArray first =
        mbdbRecord("HomeDomain", "Library/SMS/sms.db", QByteArray(2, char(0xFF)), 0x81A4);
    // Unlike the first record, this one carries a non-empty link field "/somewhere", and it must
    // still parse.
    const QByteArray second = mbdbRecord("MediaDomain", "Library", field("/somewhere"), 0x41ED);
    auto index = readBytes(header + first + second);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->size(), 2);
    EXPECT_EQ(index->value(kSmsKey)->flag, 3u);
    EXPECT_EQ(index->value(kSmsKey)->filelen, 5u);
    // The directory record is typed 2, the same type the generated backup's SMS folder gets.
    EXPECT_EQ(index->value(QStringLiteral("MediaDomain/Library"))->backupfiletype, 2);

    // A last record cut off by the end of the file is dropped.
    index = readBytes(header + first + second.left(second.size() - 5));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->size(), 1);

    // A wrong magic gives no index at all, not an empty one.
    EXPECT_FALSE(readBytes(QByteArray("mbdx") + be16(0x0500) + first));
}

TEST(ManifestDB, NotADatabaseGivesNoIndex) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Manifest.db"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(BackupGenerator::randomBytes(4096));
    file.close();
    // 4096 random bytes are not a database, so no index is returned.
    EXPECT_FALSE(historyModeliTunes::readiTunesBackupManifestDB(path));
}

// "Files" must be a table: a view in its place (endless, or of 10^10 rows) gives no index, as a
// file that is no database does, at once where it held the reading for as long as it was left.
// So does a reading stopped half way, by the program's quit or by its budget.
TEST(ManifestDB, AViewInPlaceOfItsFilesOrAStoppedReadingGivesNoIndex) {
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.db"));
    // Builds a real database with 3000 Files rows; printf('%040x', x) pads the id to 40 hex
    // digits, e.g. x = 10 gives 39 zeros then "a".
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(whole).constData(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags "
                     "INTEGER, file BLOB); CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB); "
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) "
                     "INSERT INTO Files SELECT printf('%040x', x), 'HomeDomain', 'Library/SMS/' || x, 1, "
                     "NULL FROM c",
                     nullptr, nullptr, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    // The unchanged file reads all 3000 rows, so each failure below comes from that case's change
    // and not from the data.
    const auto read = historyModeliTunes::readiTunesBackupManifestDB(whole);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 3000);

    // change edits the copy on disk; begin and end bracket the read alone.
    struct Case {
        std::string name;
        std::function<void(const QString& path)> change;
        std::function<void()> begin = [] {};
        std::function<void()> end = [] {};
    };
    // Overwrites the copy with random bytes, matching the not-a-database test above.
    std::vector<Case> cases{{"no database", [](const QString& path) {
                                 QFile file(path);
                                 ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                                 file.write(BackupGenerator::randomBytes(4096));
                             }}};
    // One case per HostileView kind, each putting a view named Files with the five columns the
    // reader selects in place of the table.
    for (const HostileView::Kind kind : HostileView::kKinds)
        cases.push_back(
            {HostileView::name(kind), [kind](const QString& path) {
                 // An ASSERT inside the lambda returns from the lambda, not from the test, so the
                 // loop goes on.
                 ASSERT_TRUE(HostileView::replaceTable(
                     path, "Files", kind,
                     {QStringLiteral("fileID"), QStringLiteral("domain"), QStringLiteral("relativePath"),
                      QStringLiteral("flags"), QStringLiteral("file")}));
             }});
    // Quit is begun just before the read and reset right after, so later cases and tests run
    // without it.
    cases.push_back({"the quit", [](const QString&) {}, [] { Dispatch::beginQuit(); },
                     [] { Dispatch::resetQuitForTesting(); }});
    // The budget is set to 15000 for the read and back to 0 after it.
    cases.push_back({"the budget", [](const QString&) {},
                     [] { DatabaseReadGuard::setBudgetForTesting(15000); },
                     [] { DatabaseReadGuard::setBudgetForTesting(0); }});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy, case1.db, case2.db and so on, so one case's change
        // cannot reach the next.
        const QString path = dir.filePath(QStringLiteral("case%1.db").arg(++n));
        ASSERT_TRUE(QFile::copy(whole, path));
        c.change(path);
        c.begin();
        const auto index = historyModeliTunes::readiTunesBackupManifestDB(path);
        c.end();
        EXPECT_FALSE(index);
    }
}

TEST(ManifestIntegers, WidthsOneTwoFourAndEight) {
    // Bytes 01 02 read big-endian give 0x0102 = 258; a width of 3 gives 0.
    EXPECT_EQ(historyModeliTunes::getIntFromData(QByteArray("\x01\x02", 2), 2), 258u);
    EXPECT_EQ(historyModeliTunes::getIntFromData(QByteArray("\x01\x02\x03", 3), 3), 0u);
    EXPECT_EQ(historyModeliTunes::getIntFromData(QByteArray("\x01", 1), 2), 0u);  // shorter than its width
    // The top byte set still reads back in full, as an unsigned value.
    EXPECT_EQ(historyModeliTunes::getIntFromData(QByteArray("\xff\x00\x00\x00\x00\x00\x00\x01", 8), 8),
              0xFF00000000000001ull);
}

}  // namespace
