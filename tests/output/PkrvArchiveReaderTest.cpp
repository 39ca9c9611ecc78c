/*
 * Drives PkrvArchiveReader::decompressPKRV against real zips and older property-list archives
 * built in a temporary folder, and checks that only permitted entry names (its "places") ever land
 * in the data folder. The fixture gives each test a data folder ending in a slash plus an archive
 * path, and routes MainLoader progress to a RecordingBar so the reported positions can be checked.
 * Helpers build keyed archives with libplist, fill the data folder with files whose content names
 * themselves, and snapshot it, so a refused archive can be shown to change nothing. Later tests
 * cover the limits from UnpackBudget, links and files standing in an entry's path, and the
 * `.unpacking-*` staging folders of StagedUnpack, including one left behind by a killed child
 * process.
 */
#include "ZipFixture.h"

#include "model/ProgressRouter.h"
#include "model/PropertyList.h"
#include "output/PkrvArchiveCheck.h"
#include "output/PkrvArchiveReader.h"
#include "output/StagedUnpack.h"
#include "platform/UnpackBudget.h"
#include "support/CrowdedPropertyList.h"
#include "support/LongPropertyList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class PkrvArchiveReaderTest : public ::testing::Test {
protected:
    // data keeps its trailing slash, so the tests build paths by plain concatenation such as data
    // + "attachment".
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        data = temp.filePath(QStringLiteral("data/"));
        QDir().mkpath(data);
        archivePath = temp.filePath(QStringLiteral("in.pkra"));
        // The router is a process-wide singleton holding a raw pointer to bar, so TearDown must
        // clear it before the fixture and its bar are destroyed.
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &bar);
    }
    void TearDown() override {
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
    }
    void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir temp;
    QString data;
    QString archivePath;
    // Records each progress position the reader reports, in order; tests inspect its positions
    // vector.
    RecordingBar bar;
};

// The binary property list of `root`, which it frees.
QByteArray binaryPlist(plist_t root) {
    // plist_to_bin allocates the output buffer and fills in its length; the bytes are copied into
    // the QByteArray before that buffer is freed.
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    QByteArray result(bytes, qsizetype(length));
    free(bytes);
    // The caller's tree is freed here, so callers hand over ownership of root and must not touch
    // it afterwards.
    plist_free(root);
    return result;
}

// A keyed archive of the other platform's object archiver: a mutable dictionary of two
// paths to bytes, and one value that is a text (dropped).
QByteArray keyedArchive() {
    // The archiver's object table is indexed by uid: 0 is "$null", 1 is the dictionary, 2 to 4 are
    // the key texts, 5 to 7 are the values and 8 is the class record. These indices must match the
    // uids written below.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root, "$top", top);
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t dict = plist_new_dict();
    plist_t keys = plist_new_array();
    plist_t values = plist_new_array();
    // The keys map pairwise to values: fbmt.db to "rows", attachment/facebook/a.jpg to "jpeg", and
    // attachment/note to the text object 7. Because that value is not data, the note entry is
    // expected to be dropped.
    for (uint64_t uid : {2, 3, 4}) plist_array_append_item(keys, plist_new_uid(uid));
    for (uint64_t uid : {5, 6, 7}) plist_array_append_item(values, plist_new_uid(uid));
    plist_dict_set_item(dict, "NS.keys", keys);
    plist_dict_set_item(dict, "NS.objects", values);
    plist_dict_set_item(dict, "$class", plist_new_uid(8));
    plist_array_append_item(objects, dict);
    plist_array_append_item(objects, plist_new_string("fbmt.db"));
    plist_array_append_item(objects, plist_new_string("attachment/facebook/a.jpg"));
    plist_array_append_item(objects, plist_new_string("attachment/note"));
    plist_array_append_item(objects, plist_new_data("rows", 4));
    plist_array_append_item(objects, plist_new_data("jpeg", 4));
    plist_array_append_item(objects, plist_new_string("not bytes"));
    plist_t klass = plist_new_dict();
    plist_dict_set_item(klass, "$classname", plist_new_string("NSMutableDictionary"));
    plist_array_append_item(objects, klass);
    plist_dict_set_item(root, "$objects", objects);
    return binaryPlist(root);
}

}  // namespace

TEST_F(PkrvArchiveReaderTest, ZipFillsOnlyTheArchivePlaces) {
    QDir().mkpath(data + QStringLiteral("attachment"));
    // This file already exists in the data folder and the archive also holds an entry of the same
    // name; it must keep its original content because amessage.db is not a place the archive may
    // fill.
    writeFile(data + QStringLiteral("amessage.db"), "phone's own");
    // The entries cover a parent climb, an absolute path, names outside the permitted places and a
    // symbolic link entry; only the first two names are expected to be written.
    writeZip(archivePath, {{"amessaget.db", "archive rows"},
                           {"attachment/device.pkrv.info", "description"},
                           {"amessage.db", "replaced?"},
                           {"history.bwsh", "history"},
                           {"device/x", "x"},
                           {"../x", "out"},
                           {"/abs", "abs"},
                           {"attachment/link", "/etc/passwd", AE_IFLNK}});
    EXPECT_TRUE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50));
    EXPECT_EQ(readAll(data + QStringLiteral("amessaget.db")), QByteArray("archive rows"));
    EXPECT_EQ(readAll(data + QStringLiteral("attachment/device.pkrv.info")), QByteArray("description"));
    EXPECT_EQ(readAll(data + QStringLiteral("amessage.db")), QByteArray("phone's own"));
    for (const char* absent : {"history.bwsh", "device/x", "attachment/link"})
        EXPECT_FALSE(QFileInfo::exists(data + QLatin1String(absent))) << absent;
    // "../x" resolved against data would land at temp/x, so its absence shows the climb was
    // refused.
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("x"))));
    ASSERT_FALSE(bar.positions.empty());
    // The last progress position reported must be 100.
    EXPECT_EQ(bar.positions.back(), 100);
}

TEST_F(PkrvArchiveReaderTest, FourZipBytesOrJunkOrNoFileFail) {
    // Just the four-byte local-header signature looks like a zip but holds nothing, so it must
    // fail in the same way as plain junk and a missing file.
    writeFile(archivePath, QByteArray("PK\x03\x04", 4));
    EXPECT_FALSE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50));
    writeFile(archivePath, "not an archive at all");
    EXPECT_FALSE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50));
    EXPECT_FALSE(PkrvArchiveReader::decompressPKRV(temp.filePath(QStringLiteral("none")), data, 1, 50));
    // None of the three failures may create anything in the data folder.
    EXPECT_TRUE(QDir(data).isEmpty());
}

TEST_F(PkrvArchiveReaderTest, OlderPropertyListFormWritesItsEntriesWithItsPositions) {
    ASSERT_TRUE(PropertyList::writeFileAtomically(
        archivePath,
        QVariantMap{{QStringLiteral("acontactt.db"), QByteArray("contacts")},
                    {QStringLiteral("attachment/WhatsApp/Databases/msgstore.db"), QByteArray("wa")}}));
    EXPECT_TRUE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50));
    EXPECT_EQ(readAll(data + QStringLiteral("acontactt.db")), QByteArray("contacts"));
    EXPECT_EQ(readAll(data + QStringLiteral("attachment/WhatsApp/Databases/msgstore.db")), QByteArray("wa"));
    // Two entries are expected to report exactly three positions, ending at 100.
    EXPECT_EQ(bar.positions, (std::vector<double>{60, 80, 100}));

    // Keys that climb out or name other places change nothing, and an archive of nothing else
    // holds nothing to open.
    ASSERT_TRUE(PropertyList::writeFileAtomically(
        archivePath, QVariantMap{{QStringLiteral("../x"), QByteArray("out")},
                                 {QStringLiteral("history.bwsh"), QByteArray("h")},
                                 {QStringLiteral("attachment/../../y"), QByteArray("y")}}));
    // All three keys either climb out of the folder or name a place that is not permitted, so
    // nothing is written and the call reports failure rather than an empty success.
    EXPECT_FALSE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("y"))));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("history.bwsh")));
}

TEST_F(PkrvArchiveReaderTest, OlderKeyedArchiveFormDecodes) {
    writeFile(archivePath, keyedArchive());
    // The decoded map's keys come back sorted, and attachment/note is absent because its value is
    // text rather than bytes.
    const std::optional<QVariantMap> entries =
        PkrvArchiveReader::decompressPKRV_u1dot2(archivePath, readAll(archivePath));
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->keys(),
              (QStringList{QStringLiteral("attachment/facebook/a.jpg"), QStringLiteral("fbmt.db")}));
    EXPECT_TRUE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50));
    EXPECT_EQ(readAll(data + QStringLiteral("fbmt.db")), QByteArray("rows"));
    EXPECT_EQ(readAll(data + QStringLiteral("attachment/facebook/a.jpg")), QByteArray("jpeg"));
}

// Older archives are read in a straight line however many entries they hold or however long a
// list they carry, through the check and the unpacking that the window and pavrondel_save
// --unpack use: a keyed archive of 80,000 entries (its dictionary's 160,000 references pointing
// into an objects table of 160,000 more; 10,000 files, the other entries naming the phone's own
// folder, which an archive does not fill), and a property-list archive whose files sit beside a
// list of a million items. libplist builds the arrays of both without an index. Each opens whole.
TEST_F(PkrvArchiveReaderTest, OlderArchivesOfManyEntriesOrALongListOpenWhole) {
    const QByteArray description =
        PropertyList::toBinary(QVariantMap{{QStringLiteral("messagesource"), "3"}});
    constexpr quint64 kEntries = 80000;
    constexpr quint64 kFiles = 10000;
    {
        LongPropertyList::Writer w;
        QList<QByteArray> names{"attachment/device.pkrv.info", "fbmt.db"};
        // Indices 0 and 1 are fixed names; from i = 2, names below kFiles go under
        // attachment/files and the rest under device. That makes 9,998 files in attachment/files
        // and 70,000 device entries, none of which may be written.
        for (quint64 i = names.size(); i < kEntries; ++i)
            names << (i < kFiles ? "attachment/files/f" : "device/f") + QByteArray::number(i);
        // "$objects": "$null", the dictionary, its class record, the names (from object 3 on),
        // their contents.
        std::vector<quint64> objects = w.keyedDictionaryHead(3, kEntries, "NSMutableDictionary");
        for (const QByteArray& name : names) objects.push_back(w.text(name));
        // The first name, the description, gets the description bytes; every later name i gets
        // "file i". That is why fbmt.db, at index 1, reads "file 1".
        objects.push_back(w.data(description));
        for (quint64 i = 1; i < kEntries; ++i) objects.push_back(w.data("file " + QByteArray::number(i)));
        // "$top" maps "root" to uid 1, the dictionary that keyedDictionaryHead placed right after
        // "$null".
        const quint64 top = w.dictionary({{"root", w.uid(1)}});
        writeFile(archivePath, w.finish(w.dictionary({{"$archiver", w.text("NSKeyedArchiver")},
                                                      {"$top", top},
                                                      {"$objects", w.array(objects)}})));
        EXPECT_EQ(PkrvArchiveCheck::check(archivePath), PkrvArchiveCheck::Problem::None);
        QString error;
        ASSERT_TRUE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50, &error))
            << error.toStdString();
        EXPECT_EQ(readAll(data + QStringLiteral("attachment/device.pkrv.info")), description);
        EXPECT_EQ(readAll(data + QStringLiteral("fbmt.db")), QByteArray("file 1"));
        EXPECT_EQ(readAll(data + QStringLiteral("attachment/files/f%1").arg(kFiles - 1)),
                  "file " + QByteArray::number(kFiles - 1));
        // attachment/files/f2 to f9999 gives kFiles − 2 = 9,998 files.
        EXPECT_EQ(quint64(QDir(data + QStringLiteral("attachment/files")).entryList(QDir::Files).size()),
                  kFiles - 2);
        EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("device")));
    }
    {
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        LongPropertyList::Writer w;
        // One boolean object is shared by all million array slots, so the list costs about a byte
        // per reference; the size assertion below confirms the whole archive stays under 1.1 MB.
        const quint64 item = w.boolean(true);
        writeFile(archivePath,
                  w.finish(w.dictionary({{"attachment/device.pkrv.info", w.data(description)},
                                         {"sh.bws", w.data("rows")},
                                         {"items", w.array(std::vector<quint64>(1000000, item))}})));
        EXPECT_LT(QFileInfo(archivePath).size(), 1100000);
        EXPECT_EQ(PkrvArchiveCheck::check(archivePath), PkrvArchiveCheck::Problem::None);
        QString error;
        ASSERT_TRUE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50, &error))
            << error.toStdString();
        // The million-item list is not a file entry and is skipped, while the two real entries are
        // written.
        EXPECT_EQ(readAll(data + QStringLiteral("sh.bws")), QByteArray("rows"));
        EXPECT_EQ(readAll(data + QStringLiteral("attachment/device.pkrv.info")), description);
    }
}

// ---- hostile archives leave the data folder as it was ----

namespace {

// A keyed archive whose dictionary maps each key to one of the data objects (by index): many
// keys may name one object, as the archiver writes a shared object once.
QByteArray keyedArchiveOf(const std::vector<std::pair<QByteArray, int>>& keys,
                          const std::vector<QByteArray>& blobs) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root, "$top", top);
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    const uint64_t firstKey = 2;
    const uint64_t firstBlob = firstKey + keys.size();
    const uint64_t klassIndex = firstBlob + blobs.size();
    plist_t dict = plist_new_dict();
    plist_t keyUids = plist_new_array();
    plist_t valueUids = plist_new_array();
    for (size_t i = 0; i < keys.size(); ++i) {
        plist_array_append_item(keyUids, plist_new_uid(firstKey + i));
        plist_array_append_item(valueUids, plist_new_uid(firstBlob + uint64_t(keys[i].second)));
    }
    plist_dict_set_item(dict, "NS.keys", keyUids);
    plist_dict_set_item(dict, "NS.objects", valueUids);
    plist_dict_set_item(dict, "$class", plist_new_uid(klassIndex));
    plist_array_append_item(objects, dict);
    for (const auto& key : keys) plist_array_append_item(objects, plist_new_string(key.first.constData()));
    for (const QByteArray& blob : blobs)
        plist_array_append_item(objects, plist_new_data(blob.constData(), uint64_t(blob.size())));
    plist_t klass = plist_new_dict();
    plist_dict_set_item(klass, "$classname", plist_new_string("NSMutableDictionary"));
    plist_array_append_item(objects, klass);
    plist_dict_set_item(root, "$objects", objects);
    return binaryPlist(root);
}

// What a data folder holds when an archive is opened: the phone's working databases, its
// device folder and a previous archive's copies.
void fillDataFolder(const QString& data) {
    // Each file's content is "before: " followed by its own name, so any overwrite, even by
    // another same-size file, shows up in a snapshot comparison.
    QDir().mkpath(data + QStringLiteral("device"));
    QDir().mkpath(data + QStringLiteral("attachment"));
    for (const char* name : {"amessage.db", "acontact.db", "fbm.db", "device/photo.jpg", "amessaget.db",
                             "attachment/device.pkrv.info"}) {
        QFile file(data + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("before: ") + name);
    }
}

}  // namespace

// An older archive in XML whose keys cost libplist's XML parser the most: 150,000 distinct keys in
// one bucket of its hash, and a key repeated 100,000 times behind a quoted '>' (<key q=">7">).
// libplist would take many minutes; it is checked and unpacked at once, read once.
TEST_F(PkrvArchiveReaderTest, AnOlderArchiveWhoseKeysCrowdTheParserOpensWhole) {
    const QByteArray description = PropertyList::toXml(QVariantMap{{QStringLiteral("messagesource"), "3"}});
    using CrowdedPropertyList::Kind;
    // The description is carried base64-encoded inside data. sh.bws is expected to read back as
    // "rows", and the crowded entries sit after both real ones, so the parser must get past all of
    // them to finish the dictionary.
    writeFile(archivePath,
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
              "<key>attachment/device.pkrv.info</key><data>" +
                  description.toBase64() + "</data><key>sh.bws</key><data>cm93cw==</data>" +
                  CrowdedPropertyList::entries(Kind::OneBucket, 150000) +
                  CrowdedPropertyList::entries(Kind::QuotedRepeats, 200000) + "</dict></plist>");
    EXPECT_EQ(PkrvArchiveCheck::check(archivePath), PkrvArchiveCheck::Problem::None);
    QString error;
    ASSERT_TRUE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50, &error)) << error.toStdString();
    EXPECT_EQ(readAll(data + QStringLiteral("attachment/device.pkrv.info")), description);
    EXPECT_EQ(readAll(data + QStringLiteral("sh.bws")), QByteArray("rows"));
}

TEST_F(PkrvArchiveReaderTest, HostileArchivesLeaveTheDataFolderAsItWas) {
    // Small limits keep the bomb cases light: 10 times the archive, nothing on top.
    UnpackBudget::Limits limits;
    // With ratio 10 and no allowance, an archive may unpack to at most ten times its own size; the
    // 4 MiB of zeros, compressed to a few KiB, is far past that.
    limits.ratio = 10;
    limits.allowance = 0;
    // Held in an optional so the limits can be dropped part way through the test by reset(), which
    // restores the usual ones for the final good archive.
    std::optional<ScopedUnpackLimits> scoped(std::in_place, limits);
    const QByteArray zeros(4 << 20, '\0');  // 4 MiB that deflate to a few KiB
    const QString good = temp.filePath(QStringLiteral("good.pkra"));
    writeZip(good, {{"amessaget.db", "archive rows"},
                    {"acontactt.db", "archive contacts"},
                    {"attachment/device.pkrv.info", "description"},
                    {"attachment/a/b.jpg", QByteArray(300000, 'j')}});
    // The bytes of a well-formed zip, which the truncation cases below cut into damaged copies.
    const QByteArray whole = readAll(good);

    struct Case {
        const char* name;
        std::function<void()> make;
        const char* errorHas;
    };
    const Case cases[] = {
        {"zip climbing back from attachment/",
         [&] {
             writeZip(archivePath, {{"attachment/../amessage.db", "replaced"},
                                    {"attachment/../acontact.db", "replaced"},
                                    {"attachment/./../fbm.db", "replaced"},
                                    {"attachment/../device/photo.jpg", "planted"},
                                    {"attachment//../amessaget.db", "replaced"}});
         },
         "nothing this program opens"},
        {"keyed archive climbing back from attachment/",
         [&] {
             writeFile(archivePath, keyedArchiveOf({{"attachment/../amessage.db", 0},
                                                    {"attachment/../device/x", 0},
                                                    {"history.bwsh", 0}},
                                                   {"replaced"}));
         },
         "nothing this program opens"},
        {"zip bomb after a good entry",
         [&] { writeZip(archivePath, {{"acontactt.db", "contacts"}, {"attachment/bomb.bin", zeros}}); },
         "refused as damaged or hostile"},
        {"keyed archive naming one blob many times",
         [&] {
             std::vector<std::pair<QByteArray, int>> keys;
             // Forty keys share one 100,000-byte blob, so the archive stores it once but would
             // unpack 40 × 100,000 = 4,000,000 bytes, well over ten times its size.
             for (int i = 0; i < 40; ++i) keys.push_back({"attachment/copy" + QByteArray::number(i), 0});
             writeFile(archivePath, keyedArchiveOf(keys, {QByteArray(100000, 'k')}));
         },
         "refused as damaged or hostile"},
        {"zip cut in the middle", [&] { writeFile(archivePath, whole.left(whole.size() / 2)); }, "cut short"},
        {"zip without its end record", [&] { writeFile(archivePath, whole.left(whole.size() - 22)); },
         "cut short"},
        {"zip of other places only", [&] { writeZip(archivePath, {{"history.bwsh", "h"}, {"device/x", "x"}}); },
         "nothing this program opens"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt and snapshotted before each case, so a case can only pass if the
        // whole failed unpacking left every file exactly as it was.
        QDir(data).removeRecursively();
        fillDataFolder(data);
        const auto before = folderSnapshot(data);
        // Removing the archive first means writeZip or writeFile always starts from a fresh file
        // rather than adding to the previous case's archive.
        QFile::remove(archivePath);
        c.make();
        QString error;
        EXPECT_FALSE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.errorHas))) << error.toStdString();
        EXPECT_EQ(folderSnapshot(data), before);
    }

    // Within the usual limits the whole archive opens, only into its places; nothing of the
    // unpacking stays.
    scoped.reset();
    QDir(data).removeRecursively();
    fillDataFolder(data);
    QString error;
    EXPECT_TRUE(PkrvArchiveReader::decompressPKRV(good, data, 1, 50, &error)) << error.toStdString();
    EXPECT_EQ(readAll(data + QStringLiteral("amessaget.db")), QByteArray("archive rows"));
    EXPECT_EQ(readAll(data + QStringLiteral("attachment/a/b.jpg")), QByteArray(300000, 'j'));
    // amessage.db is not in the archive's places, so it keeps its earlier content even though the
    // archive unpacked successfully.
    EXPECT_EQ(readAll(data + QStringLiteral("amessage.db")), QByteArray("before: amessage.db"));
    // The staging folders are named .unpacking-*, and none may survive a successful unpacking.
    EXPECT_TRUE(QDir(data).entryList(QStringList{QStringLiteral(".unpacking-*")},
                                     QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(PkrvArchiveReaderTest, ArchiveNamesAreNormalisedBeforeTheirPlaceIsChosen) {
    struct Case {
        const char* name;
        bool place;
    };
    // The raw name decides: "attachment/./x.jpg" and "attachment//x.jpg" are refused as places
    // even though they point to a permitted place once normalised.
    const Case cases[] = {{"amessaget.db", true},
                          {"attachment/x.jpg", true},
                          {"attachment/../amessage.db", false},
                          {"attachment/../amessaget.db", false},
                          {"attachment/./x.jpg", false},  // a place only once normalised
                          {"attachment//x.jpg", false},
                          {"attachment/", false},
                          {"amessage.db", false},
                          {"fbm.db", false},
                          {"device/x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(PkrvArchiveReader::isArchivePlace(QString::fromUtf8(c.name)), c.place) << c.name;
    // Normalising drops the "." step; a name that climbs through ".." or starts at "/" has no
    // normalised form at all.
    EXPECT_EQ(StagedUnpack::normalisedName(QStringLiteral("attachment/./x.jpg")),
              QStringLiteral("attachment/x.jpg"));
    EXPECT_EQ(StagedUnpack::normalisedName(QStringLiteral("attachment/../amessage.db")), std::nullopt);
    EXPECT_EQ(StagedUnpack::normalisedName(QStringLiteral("/amessaget.db")), std::nullopt);
}

namespace {

void makeLink(const QString& target, const QString& at) {
    // QFile::link makes a symbolic link on Unix.
    ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
}

}  // namespace

TEST_F(PkrvArchiveReaderTest, AnEntryWhosePlaceIsTakenFailsTheUnpackingBeforeAnythingMoves) {
    // The first entries' places are fine; the last one's folder is a link (to a file or a
    // folder, outside or inside, or leading nowhere) or a file. Passing over that entry would
    // drop it and still report success: the unpacking fails with the reason instead, in both
    // forms, and nothing of the archive lands.
    const QString outside = temp.filePath(QStringLiteral("outside/"));
    const QString zip = temp.filePath(QStringLiteral("in.zip.pkra"));
    const QString older = temp.filePath(QStringLiteral("in.older.pkra"));
    writeZip(zip, {{"amessaget.db", "archive rows"},
                   {"acontactt.db", "archive contacts"},
                   {"attachment/a/b.jpg", "jpeg"}});
    ASSERT_TRUE(PropertyList::writeFileAtomically(
        older, QVariantMap{{QStringLiteral("acontactt.db"), QByteArray("archive contacts")},
                           {QStringLiteral("attachment/a/b.jpg"), QByteArray("jpeg")}}));
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* says;
    };
    // The attachment folder that fillDataFolder made is swapped for a link, so each case tests one
    // kind of link standing where a real folder is expected.
    auto replaceAttachment = [&](const QString& target) {
        QDir(data + QStringLiteral("attachment")).removeRecursively();
        makeLink(target, data + QStringLiteral("attachment"));
    };
    const Case cases[] = {
        {"attachment/ a link to a file outside",
         [&] { replaceAttachment(outside + QStringLiteral("file.txt")); },
         "\"attachment\" is a link to a file"},
        {"attachment/ a link to a folder outside", [&] { replaceAttachment(outside); },
         "\"attachment\" is a link to a folder outside"},
        {"attachment/ a link to the data folder itself", [&] { replaceAttachment(data); },
         "\"attachment\" is a link to another folder"},
        {"attachment/ a dangling link", [&] { replaceAttachment(data + QStringLiteral("gone")); },
         "\"attachment\" is a link that leads nowhere"},
        {"attachment/a a dangling link",
         [&] { makeLink(data + QStringLiteral("gone"), data + QStringLiteral("attachment/a")); },
         "\"attachment/a\" is a link that leads nowhere"},
        {"attachment/a a link to a file",
         [&] { makeLink(data + QStringLiteral("amessage.db"), data + QStringLiteral("attachment/a")); },
         "\"attachment/a\" is a link to a file"},
        {"attachment/a a file", [&] { writeFile(data + QStringLiteral("attachment/a"), "mine"); },
         "A file stands where the folder of \"attachment/a/b.jpg\" would go"},
        {"attachment/a/b.jpg a folder", [&] { QDir().mkpath(data + QStringLiteral("attachment/a/b.jpg")); },
         "A folder stands where \"attachment/a/b.jpg\" would go"},
    };
    // Every case runs against both archive forms, and each form holds attachment/a/b.jpg as its
    // last entry, so earlier entries would already be staged when the blocked one is reached.
    for (const QString& archive : {zip, older}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (archive == zip ? " (zip)" : " (older form)"));
            QDir(data).removeRecursively();
            QDir(outside).removeRecursively();
            QDir().mkpath(outside);
            // The outside folder and its file are recreated every time, because a case that wrote
            // through a link would otherwise leave traces in the next case's snapshot.
            writeFile(outside + QStringLiteral("file.txt"), "outside");
            fillDataFolder(data);
            c.make();
            const auto before = folderSnapshot(data);
            const auto outsideBefore = folderSnapshot(outside);
            QString error;
            EXPECT_FALSE(PkrvArchiveReader::decompressPKRV(archive, data, 1, 50, &error));
            EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
            // The message must name the entry whose path is blocked and state that nothing was
            // unpacked, besides giving the specific reason.
            EXPECT_TRUE(error.contains(QLatin1String("attachment/a/b.jpg"))) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String("Nothing was unpacked."))) << error.toStdString();
            EXPECT_EQ(folderSnapshot(data), before);
            EXPECT_EQ(folderSnapshot(outside), outsideBefore);
        }
    }

    // A link or a file at the place itself is replaced by the file, never written through.
    QDir(data).removeRecursively();
    fillDataFolder(data);
    // acontactt.db is itself a link to a file outside. A successful unpacking must put a real file
    // in its place and leave the link's target unchanged.
    makeLink(outside + QStringLiteral("file.txt"), data + QStringLiteral("acontactt.db"));
    QString error;
    EXPECT_TRUE(PkrvArchiveReader::decompressPKRV(zip, data, 1, 50, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo(data + QStringLiteral("acontactt.db")).isSymLink());
    EXPECT_EQ(readAll(data + QStringLiteral("acontactt.db")), QByteArray("archive contacts"));
    EXPECT_EQ(readAll(outside + QStringLiteral("file.txt")), QByteArray("outside"));
    EXPECT_EQ(readAll(data + QStringLiteral("attachment/a/b.jpg")), QByteArray("jpeg"));
}

namespace {

QStringList stagingFolders(const QString& folder) {
    // Sorted by name, so the final comparison in the staging test does not depend on directory
    // order.
    return QDir(folder).entryList(QStringList{QStringLiteral(".unpacking-*")},
                                  QDir::AllEntries | QDir::Hidden, QDir::Name);
}

// Leaves a staging folder in `data` as an unpacking killed half way does: a child process
// stages a file and ends at once, its lock going with it. The folder's name.
QString leaveKilledUnpacking(const QString& data) {
    const QStringList before = stagingFolders(data);
    // The child shares the data folder and holds a StagedUnpack of its own, which the parent never
    // constructs; its staged files therefore outlive it.
    const pid_t child = ::fork();
    if (child == 0) {
        StagedUnpack staged(data);
        const std::optional<QString> file = staged.stagePath(QStringLiteral("attachment/a/b.jpg"));
        QFile out(file.value_or(QString()));
        const bool written =
            file && out.open(QIODevice::WriteOnly) && out.write("staged") == 6 && out.flush();
        // std::_Exit ends the child without running destructors, so the StagedUnpack never cleans
        // up and its staging folder stays, as it would after a real kill.
        std::_Exit(written ? 0 : 1);
    }
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QStringList after = stagingFolders(data);
    // The new folder is the one not present before the fork; if none appeared, the failure is
    // recorded and an empty name is returned.
    for (const QString& name : after)
        if (!before.contains(name)) return name;
    ADD_FAILURE() << "no staging folder was left";
    return QString();
}

}  // namespace

TEST_F(PkrvArchiveReaderTest, OnlyOurOwnLeftStagingFoldersAreRemovedByTheNextUnpacking) {
    const QString outside = temp.filePath(QStringLiteral("outside/"));
    QDir().mkpath(outside);
    writeFile(outside + QStringLiteral("keep.db"), "outside");
    // A living unpacking into the same folder keeps its staging folder.
    std::optional<StagedUnpack> living(std::in_place, data);
    // The living unpacking stays open through the next unpacking and must keep its own folder and
    // file, because its process is still running.
    const std::optional<QString> livingFile = living->stagePath(QStringLiteral("fbmt.db"));
    ASSERT_TRUE(livingFile);
    writeFile(*livingFile, "living");
    // The first component of the staged file's path relative to data is this unpacking's staging
    // folder name.
    const QString livingFolder = QDir(data).relativeFilePath(*livingFile).section(QLatin1Char('/'), 0, 0);
    // Left by a killed unpacking: a staging folder this class made, with a link in it.
    const QString killed = leaveKilledUnpacking(data);
    ASSERT_FALSE(killed.isEmpty());
    // A link inside the leftover folder points at outside; removing the leftover must not follow
    // it, which is checked through keep.db below.
    makeLink(outside, data + killed + QStringLiteral("/files/attachment/out"));
    // The user's own folders of that form, with their files; a copy of a leftover of ours
    // (another folder, not the one its marker names); a link of that form: none of them ours.
    QDir().mkpath(data + QStringLiteral(".unpacking-abc123/notes"));
    writeFile(data + QStringLiteral(".unpacking-abc123/notes/mine.txt"), "mine");
    QDir().mkpath(data + QStringLiteral(".unpacking-mine-too"));
    const QString copy = data + QStringLiteral(".unpacking-Cp0000");
    // copy_symlinks copies the link itself rather than its target, so the copy is a faithful
    // replica of the leftover under a different name.
    std::filesystem::copy(
        QFile::encodeName(data + killed).toStdString(), QFile::encodeName(copy).toStdString(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    makeLink(outside, data + QStringLiteral(".unpacking-Zz99Yy"));

    writeZip(archivePath, {{"amessaget.db", "archive rows"}});
    QString error;
    EXPECT_TRUE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50, &error)) << error.toStdString();
    EXPECT_EQ(readAll(data + QStringLiteral("amessaget.db")), QByteArray("archive rows"));
    // Only the killed process's folder is removed. The user's folders, the copy and the link of
    // the same name form are all kept, and so is the living unpacking's file.
    EXPECT_FALSE(QFileInfo::exists(data + killed));
    EXPECT_EQ(readAll(outside + QStringLiteral("keep.db")), QByteArray("outside"));
    EXPECT_EQ(readAll(data + QStringLiteral(".unpacking-abc123/notes/mine.txt")), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral(".unpacking-mine-too")).isDir());
    EXPECT_EQ(readAll(copy + QStringLiteral("/files/attachment/a/b.jpg")), QByteArray("staged"));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral(".unpacking-Zz99Yy")).isSymLink());
    EXPECT_EQ(readAll(*livingFile), QByteArray("living"));
    // Once the living one is done too, no staging folder of ours stays.
    EXPECT_EQ(living->commit(), QString());
    living.reset();
    EXPECT_EQ(readAll(data + QStringLiteral("fbmt.db")), QByteArray("living"));
    EXPECT_FALSE(QFileInfo::exists(data + livingFolder));
    // Exactly the four foreign folders remain, and none of them was made by a StagedUnpack in this
    // test.
    EXPECT_EQ(stagingFolders(data),
              QStringList({QStringLiteral(".unpacking-Cp0000"), QStringLiteral(".unpacking-Zz99Yy"),
                           QStringLiteral(".unpacking-abc123"), QStringLiteral(".unpacking-mine-too")}));
}
