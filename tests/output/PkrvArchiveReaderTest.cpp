#include "ZipFixture.h"

#include "model/ProgressRouter.h"
#include "model/PropertyList.h"
#include "output/PkrvArchiveReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <plist/plist.h>

#include <cstdlib>

namespace {

class PkrvArchiveReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        data = temp.filePath(QStringLiteral("data/"));
        QDir().mkpath(data);
        archivePath = temp.filePath(QStringLiteral("in.pkra"));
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
    RecordingBar bar;
};

// A keyed archive of the other platform's object archiver: a mutable dictionary of two
// paths to bytes, and one value that is a text (dropped).
QByteArray keyedArchive() {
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
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    QByteArray result(bytes, qsizetype(length));
    free(bytes);
    plist_free(root);
    return result;
}

}  // namespace

TEST_F(PkrvArchiveReaderTest, ZipFillsOnlyTheArchivePlaces) {
    QDir().mkpath(data + QStringLiteral("attachment"));
    writeFile(data + QStringLiteral("amessage.db"), "phone's own");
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
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("x"))));
    ASSERT_FALSE(bar.positions.empty());
    EXPECT_EQ(bar.positions.back(), 100);
}

TEST_F(PkrvArchiveReaderTest, FourZipBytesOrJunkOrNoFileFail) {
    writeFile(archivePath, QByteArray("PK\x03\x04", 4));
    EXPECT_FALSE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50));
    writeFile(archivePath, "not an archive at all");
    EXPECT_FALSE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50));
    EXPECT_FALSE(PkrvArchiveReader::decompressPKRV(temp.filePath(QStringLiteral("none")), data, 1, 50));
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
    EXPECT_EQ(bar.positions, (std::vector<double>{60, 80, 100}));

    // Keys that climb out or name other places change nothing.
    ASSERT_TRUE(PropertyList::writeFileAtomically(
        archivePath, QVariantMap{{QStringLiteral("../x"), QByteArray("out")},
                                 {QStringLiteral("history.bwsh"), QByteArray("h")},
                                 {QStringLiteral("attachment/../../y"), QByteArray("y")}}));
    EXPECT_TRUE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("y"))));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("history.bwsh")));
}

TEST_F(PkrvArchiveReaderTest, OlderKeyedArchiveFormDecodes) {
    writeFile(archivePath, keyedArchive());
    const std::optional<QVariantMap> entries =
        PkrvArchiveReader::decompressPKRV_u1dot2(archivePath, readAll(archivePath));
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->keys(),
              (QStringList{QStringLiteral("attachment/facebook/a.jpg"), QStringLiteral("fbmt.db")}));
    EXPECT_TRUE(PkrvArchiveReader::decompressPKRV(archivePath, data, 1, 50));
    EXPECT_EQ(readAll(data + QStringLiteral("fbmt.db")), QByteArray("rows"));
    EXPECT_EQ(readAll(data + QStringLiteral("attachment/facebook/a.jpg")), QByteArray("jpeg"));
}
