/*
 * Checks historyModelMorvax's two files: the archive history, a property list named history.bwsh
 * in the store folder given to the constructor, and the device description, device.pkrv.info, in
 * the working folder the host reports. SetUp creates both folders under a temporary directory, and
 * archive() makes a small file so that an entry points at something that exists. onDisk and
 * deviceFile read the files back, as an empty map when they cannot be read. The history tests
 * cover round trips, duplicates, entries whose file is gone, unreadable files and a write cut off
 * midway. The description tests cover the exact keys written for each kind of device, the list of
 * offered sources, the iOS version read back, and which thread asks the host for the folder.
 */
#include "PanelsTestSupport.h"
#include "model/PropertyList.h"
#include "panels/historyModelMorvax.h"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

// Seconds are set too, so a round trip that dropped them would not compare equal.
QDateTime at(int hour) { return QDateTime(QDate(2024, 3, 5), QTime(hour, 0, 7), Qt::UTC); }

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two bytes, so the file is not empty.
    file.write("PK");
}

QSet<QString> keySet(const QVariantMap& map) {
    const QStringList keys = map.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

class HistoryModelMorvaxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The store and the working folder are separate, so a description written into the wrong
        // one can be told apart.
        store = dir.path() + QStringLiteral("/store/");
        QDir().mkpath(store);
        host.folder = dir.path() + QStringLiteral("/work/");
        QDir().mkpath(host.folder);
    }
    QString archive(const QString& name) {
        const QString path = dir.path() + QLatin1Char('/') + name;
        touch(path);
        return path;
    }
    QVariantMap onDisk() const {
        const auto root = PropertyList::readFile(store + QStringLiteral("history.bwsh"));
        // An unreadable or missing file reads as an empty map.
        return root ? root->toMap() : QVariantMap();
    }
    QVariantMap deviceFile() const {
        const auto root = PropertyList::readFile(host.folder + QStringLiteral("device.pkrv.info"));
        return root ? root->toMap() : QVariantMap();
    }

    QTemporaryDir dir;
    QString store;
    FakeHost host;
};

TEST_F(HistoryModelMorvaxTest, HistoryRoundTripsAndRefusesDuplicates) {
    const QString a = archive(QStringLiteral("a.pkra"));
    const QString b = archive(QStringLiteral("b.pkra"));
    historyModelMorvax model(store);
    ASSERT_TRUE(model.readHistory());
    EXPECT_TRUE(model.history().isEmpty());
    // addToHistory returns true for a new path.
    EXPECT_TRUE(model.addToHistory(a, QStringLiteral("a.pkra"), at(10)));
    EXPECT_TRUE(model.addToHistory(b, QStringLiteral("b.pkra"), at(11)));
    // A path already in the history is refused, whatever its alias and date.
    EXPECT_FALSE(model.addToHistory(a, QStringLiteral("other"), at(12)));

    // A second model reading the same store sees what the first wrote, so each add is written out
    // at once.
    historyModelMorvax again(store);
    again.readHistory();
    ASSERT_EQ(again.history().size(), 2);
    const QVariantMap e = again.history().value(a).toMap();
    EXPECT_EQ(e.value(QStringLiteral("filepath")).toString(), a);
    EXPECT_EQ(e.value(QStringLiteral("alias")).toString(), QStringLiteral("a.pkra"));
    EXPECT_EQ(e.value(QStringLiteral("createdate")).toDateTime(), at(10));
    // A new entry gets the same time as both its creation and modification date.
    EXPECT_EQ(e.value(QStringLiteral("modifydate")).toDateTime(), at(10));
    // The map in memory equals the file exactly.
    EXPECT_EQ(again.history(), onDisk());

    model.delFromHistory(a);
    // Deleting also writes at once; only b is left on disk.
    EXPECT_EQ(keySet(onDisk()), QSet<QString>{b});
}

TEST_F(HistoryModelMorvaxTest, ReadingDropsArchivesThatAreGone) {
    historyModelMorvax model(store);
    model.readHistory();
    const QString gone = archive(QStringLiteral("gone.pkra"));
    const QString kept = archive(QStringLiteral("kept.pkra"));
    const QString folder = dir.path() + QStringLiteral("/folder");
    QDir().mkpath(folder);
    model.addToHistory(gone, QStringLiteral("gone.pkra"), at(1));
    model.addToHistory(kept, QStringLiteral("kept.pkra"), at(2));
    // A folder is kept as an entry, like a file, as long as it exists.
    model.addToHistory(folder, QStringLiteral("folder"), at(3));
    // The file is removed after being added, so only the reread can drop it.
    QFile::remove(gone);

    historyModelMorvax reread(store);
    reread.readHistory();
    EXPECT_EQ(keySet(reread.history()), (QSet<QString>{kept, folder}));
    // Reading drops the missing archive and writes the shorter history back.
    EXPECT_EQ(keySet(onDisk()), (QSet<QString>{kept, folder}));
}

TEST_F(HistoryModelMorvaxTest, UnreadableOrBinaryHistoryFiles) {
    const QString a = archive(QStringLiteral("a.pkra"));
    const QString file = store + QStringLiteral("history.bwsh");
    const struct {
        const char* name;
        QByteArray bytes;
        int entries;
    } cases[] = {
        {"garbage", QByteArray("not a property list"), 0},
        {"array root", PropertyList::toXml(QVariantList{1, 2}), 0},
        {"binary",
         PropertyList::toBinary(
             QVariantMap{{a, QVariantMap{{QStringLiteral("alias"), QStringLiteral("a.pkra")},
                                         {QStringLiteral("createdate"), at(4)}}}}),
         1},
        {"truncated xml", PropertyList::toXml(QVariantMap{{a, QVariantMap{}}}).left(60), 0},
    };
    // Each case overwrites the file; readHistory returns true for all, reads a binary list like
    // XML, and gives no entries for anything it cannot read as a map.
    for (const auto& c : cases) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        historyModelMorvax model(store);
        EXPECT_TRUE(model.readHistory()) << c.name;
        EXPECT_EQ(model.history().size(), c.entries) << c.name;
    }
    // With no file at all the read still succeeds and the history is empty.
    QFile::remove(file);
    historyModelMorvax none(store);
    EXPECT_TRUE(none.readHistory());
    EXPECT_TRUE(none.history().isEmpty());
}

TEST_F(HistoryModelMorvaxTest, AWriteCutOffMidwayLeavesTheLastWholeFile) {
    const QString a = archive(QStringLiteral("a.pkra"));
    const QString b = archive(QStringLiteral("b.pkra"));
    historyModelMorvax model(store);
    model.readHistory();
    model.addToHistory(a, QStringLiteral("a.pkra"), at(1));
    const QByteArray before = [&] {
        QFile f(store + QStringLiteral("history.bwsh"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ASSERT_FALSE(before.isEmpty());

    // The next write stops after half the length of the current file.
    PropertyList::interruptNextWriteForTesting(before.size() / 2);
    model.addToHistory(b, QStringLiteral("b.pkra"), at(2));

    QFile f(store + QStringLiteral("history.bwsh"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file keeps its old bytes, so a reader still sees a alone.
    EXPECT_EQ(f.readAll(), before);
    historyModelMorvax reread(store);
    reread.readHistory();
    EXPECT_EQ(keySet(reread.history()), QSet<QString>{a});
    // The next write goes through whole.
    model.delFromHistory(QStringLiteral("/nothing"));
    EXPECT_EQ(keySet(onDisk()), (QSet<QString>{a, b}));
}

TEST_F(HistoryModelMorvaxTest, AndroidAndMessengerDescriptionsHoldExactlyTheirKeys) {
    historyModelMorvax model(store);
    model.setHost(&host);
    AndroidDeviceFacts phone;
    phone.fDeviceName = QStringLiteral("Pixel");
    phone.fBuildBrand = QStringLiteral("google");
    phone.fBuildVersionINT = QStringLiteral("34");
    phone.fDefaultSMSApp = QStringLiteral("com.google.android.apps.messaging");
    // 6 is the source of the transfer, written as messagesource "6".
    model.writeaDeviceInfo(phone, 6);
    const QVariantMap android = deviceFile();
    // Exactly these sixteen keys; facts left unset, such as fBuildModel, are written as empty
    // strings.
    EXPECT_EQ(keySet(android),
              (QSet<QString>{"morvaxproduct", "fDeviceName", "fBuildBrand", "fBuildModel",
                             "fBuildVersionRelease", "fBuildVersionINT", "fBuildSerial", "fBuildManufacturer",
                             "fDefaultSMSApp", "fDefaultSMSAppVersion", "fProcessID", "fIP", "fBuildType",
                             "appversion", "plistversion", "messagesource"}));
    EXPECT_EQ(android.value(QStringLiteral("messagesource")).toString(), QStringLiteral("6"));
    // morvaxproduct and plistversion are fixed values; appversion is only checked to be set.
    EXPECT_EQ(android.value(QStringLiteral("morvaxproduct")).toString(), QStringLiteral("17"));
    EXPECT_EQ(android.value(QStringLiteral("plistversion")).toString(), QStringLiteral("3"));
    EXPECT_EQ(android.value(QStringLiteral("fBuildVersionINT")).toString(), QStringLiteral("34"));
    EXPECT_EQ(android.value(QStringLiteral("fBuildModel")).toString(), QString());
    EXPECT_FALSE(android.value(QStringLiteral("appversion")).toString().isEmpty());

    // writeFacebookInfo replaces the whole file, keeping just four keys.
    model.writeFacebookInfo(3);
    EXPECT_EQ(keySet(deviceFile()),
              (QSet<QString>{"morvaxproduct", "appversion", "plistversion", "messagesource"}));
    EXPECT_EQ(deviceFile().value(QStringLiteral("messagesource")).toString(), QStringLiteral("3"));
    // readDeviceInfo loads the file just written into currentDeviceInfo.
    model.readDeviceInfo();
    EXPECT_EQ(model.currentDeviceInfo(), deviceFile());
}

// An archive of the phone names every source its row offered; one of several sources is
// still named alone for older readers, and an archive of one source is written as before.
TEST_F(HistoryModelMorvaxTest, AndroidDescriptionListsSeveralSourcesAndReadsThemBack) {
    historyModelMorvax model(store);
    model.setHost(&host);
    // Source n is bit n: 4, 5 and 6 are the phone's three sources.
    constexpr quint32 m = 1u << 4, w = 1u << 5, b = 1u << 6;
    const struct {
        quint32 offered;
        quint64 transfer;
        QStringList listed;  // empty: no list written
        const char* named;
        quint32 readBack;
    } cases[] = {
        {0, 6, {}, "6", b},
        {m, 4, {}, "4", m},
        {m | w, 5, {"4", "5"}, "5", m | w},
        {m | w | b, 6, {"4", "5", "6"}, "6", m | w | b},
        {w | b, 6, {"5", "6"}, "6", w | b},
        // The last transfer's source is not offered (a backup that failed): a held one is named.
        {m | b, 5, {"4", "6"}, "4", m | b},
        {m, 5, {}, "4", m},
        // Only the phone's sources belong to the phone's description.
        {m | (1u << 3) | (1u << 9), 4, {}, "4", m},
    };
    // With none offered, the transfer's own source is named; with one offered, no list is written;
    // with several, all are listed and the transfer's source is named, so m | w with 5 lists 4 and
    // 5 and names 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        // Each write replaces the description before it is read back.
        model.writeaDeviceInfo(AndroidDeviceFacts(), c.transfer, c.offered);
        const QVariantMap info = deviceFile();
        EXPECT_EQ(info.value(QStringLiteral("messagesource")).toString(), QString::fromLatin1(c.named));
        EXPECT_EQ(info.contains(QStringLiteral("messagesources")), !c.listed.isEmpty());
        EXPECT_EQ(info.value(QStringLiteral("messagesources")).toStringList(), c.listed);
        model.readDeviceInfo();
        // Read back, the bits are the offered ones among 4 to 6, or the transfer's own bit when
        // none was offered.
        EXPECT_EQ(historyModelMorvax::offeredSources(model.currentDeviceInfo()), c.readBack);
    }
    // The descriptions written before the list: one source, none (all three of the phone's),
    // Messenger, and one this program does not read.
    EXPECT_EQ(historyModelMorvax::offeredSources({{"messagesource", "5"}}), w);
    EXPECT_EQ(historyModelMorvax::offeredSources({}), m | w | b);
    EXPECT_EQ(historyModelMorvax::offeredSources({{"messagesource", "3"}}), 1u << 3);
    // An unknown source, 7, gives nothing.
    EXPECT_EQ(historyModelMorvax::offeredSources({{"messagesource", "7"}}), 0u);
    // A list wins over messagesource: an unknown entry in it gives 0, though "4" alone would give
    // bit 4.
    EXPECT_EQ(
        historyModelMorvax::offeredSources({{"messagesources", QVariantList{"7"}}, {"messagesource", "4"}}),
        0u);
}

TEST_F(HistoryModelMorvaxTest, iPhoneDescriptionCopiesTheBackupWithoutItsPrivateKeys) {
    historyModelMorvax model(store);
    model.setHost(&host);
    QVariantMap backup{
        {QStringLiteral("filepath"), QStringLiteral("/b/1")},
        {QStringLiteral("alias"), QStringLiteral("My iPhone")},
        {QStringLiteral("ProductVersion"), QStringLiteral("17.4.1")},
        {QStringLiteral("createdate"), at(5)},
        {QStringLiteral("statusversion"), 3},
        {QStringLiteral("db"), QStringLiteral("x")},
        {QStringLiteral("mbdb"), QStringLiteral("x")},
        {QStringLiteral("isiOS10"), true},
        {QStringLiteral("keybag"), QByteArray("k")},
        {QStringLiteral("plist"), QVariantMap{{"IsEncrypted", 1}}},
        {QStringLiteral("mms"), QStringLiteral("stale")},
        {QStringLiteral("morvaxproduct"), QStringLiteral("9")},
    };
    // Written once with each MMS setting of the host.
    for (const bool ignore : {false, true}) {
        host.ignoreMMS = ignore;
        model.writeiDeviceInfo(backup);
        const QVariantMap info = deviceFile();
        // The backup's keys are copied except db, mbdb, isiOS10, keybag and plist, and appversion
        // and plistversion are added.
        EXPECT_EQ(keySet(info),
                  (QSet<QString>{"filepath", "alias", "ProductVersion", "createdate", "statusversion", "mms",
                                 "morvaxproduct", "appversion", "plistversion"}));
        // mms comes from host.ignoreMMS, not from the backup's stale value.
        EXPECT_EQ(info.value(QStringLiteral("mms")).toString(), ignore ? "NOMMS" : "MMS");
        // A key of the backup replaces the product number written before it.
        EXPECT_EQ(info.value(QStringLiteral("morvaxproduct")).toString(), QStringLiteral("9"));
        // Dates and numbers keep their types through the file.
        EXPECT_EQ(info.value(QStringLiteral("createdate")).toDateTime(), at(5));
        EXPECT_EQ(info.value(QStringLiteral("statusversion")).toLongLong(), 3);
    }
}

TEST_F(HistoryModelMorvaxTest, ReadingDescriptionsAndTheiOSVersion) {
    historyModelMorvax model(store);
    model.setHost(&host);
    const QString file = host.folder + QStringLiteral("device.pkrv.info");
    qint64 major = -1, minor = -1;

    model.readDeviceInfo();  // no file
    EXPECT_TRUE(model.currentDeviceInfo().isEmpty());
    // Without a description there is no version.
    EXPECT_FALSE(model.GetiOSVersion(major, minor));

    const struct {
        const char* version;  // nullptr: key absent
        bool binary;
        qint64 major, minor;
        bool found;
    } cases[] = {
        {"17.4.1", false, 17, 4, true}, {"16", true, 16, 0, true}, {"", false, 0, 0, false},
        {nullptr, true, 0, 0, false},   {"9.", false, 9, 0, true}, {".3", true, 0, 3, true},
    };
    // ProductVersion gives major and minor from its first two dot-separated parts, a missing part
    // counting as 0: "17.4.1" is 17 and 4, "16" is 16 and 0, "9." is 9 and 0, ".3" is 0 and 3; an
    // empty or absent value reports false and sets both to 0.
    for (const auto& c : cases) {
        QVariantMap info{{QStringLiteral("messagesource"), QStringLiteral("0")}};
        if (c.version) info.insert(QStringLiteral("ProductVersion"), QString::fromLatin1(c.version));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // XML and binary files are read alike.
        out.write(c.binary ? PropertyList::toBinary(info) : PropertyList::toXml(info));
        out.close();
        model.readDeviceInfo();
        // The map read equals the one written, whatever the format.
        EXPECT_EQ(model.currentDeviceInfo(), info) << c.version;
        EXPECT_EQ(model.GetiOSVersion(major, minor), c.found) << (c.version ? c.version : "absent");
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }

    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A cut-off XML file clears what the previous read held.
    out.write("<plist><dict><key>x</");
    out.close();
    model.readDeviceInfo();
    EXPECT_TRUE(model.currentDeviceInfo().isEmpty());
}

TEST_F(HistoryModelMorvaxTest, WorkersFetchTheFolderOnTheMainThread) {
    historyModelMorvax model(store);
    model.setHost(&host);
    std::atomic<bool> onMain{true};
    // onMain stays true only if every folder request runs on the main thread.
    host.onGetFolder = [&] { onMain = onMain && Dispatch::isMainThread(); };
    std::atomic<bool> done{false};
    std::thread worker([&] {
        model.writeFacebookInfo(3);
        model.readDeviceInfo();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(onMain);
    // The worker's write and read both reached the working folder.
    EXPECT_EQ(model.currentDeviceInfo().value(QStringLiteral("messagesource")).toString(),
              QStringLiteral("3"));
}

}  // namespace

namespace {

// A worker whose question for the working folder the program's end lets go writes no
// description anywhere (not into the data folder, which it would take for the working one) and
// reads none.
TEST_F(HistoryModelMorvaxTest, AtTheEndAWorkerWritesNoDescriptionWhereItDoesNotBelong) {
    historyModelMorvax model(store);
    model.setHost(&host);
    // Quitting begins before the worker starts, and the main thread handles no events, so join
    // returns only once the worker's folder requests are let go.
    Dispatch::beginQuit();
    std::thread worker([&] {
        model.writeFacebookInfo(3);
        model.readDeviceInfo();
    });
    worker.join();
    // The quit state is reset so that later tests run with it off.
    Dispatch::resetQuitForTesting();
    // Neither folder gets a description, and nothing was read into currentDeviceInfo.
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("device.pkrv.info")));
    EXPECT_FALSE(QFileInfo::exists(host.folder + QStringLiteral("device.pkrv.info")));
    EXPECT_TRUE(model.currentDeviceInfo().isEmpty());
}

}  // namespace
