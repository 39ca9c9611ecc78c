// A connected iPhone backed up by the fast backup engine in the launched window: the scripted
// device layer and its backup session behind the application's own wiring.
#include "BackupGenerator.h"
#include "RecordingReadingTasks.h"
#include "iDeviceTestDoubles.h"

#include "iphone/historyModeliTunes.h"
#include "iphone/iDeviceLayerFake.h"
#include "iphone/method1Controller.h"
#include "mainwindow/PellomarixAppDelegate.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "model/PropertyList.h"
#include "model/commonController.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace {

using Fake = iDeviceBackupSessionFake;

const QByteArray kUdid = "00008101-00AA11BB22CC33DD";

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The device's side of a small backup: its snapshot folders, its files, the moves into place
// and its status, then the end of the exchange.
void scriptBackup(Fake::Script& script, const QString& deviceFolder) {
    const QString u = QString::fromLatin1(kUdid);
    auto message = [&script](const QVariantList& items) {
        Fake::Step step;
        step.message = items;
        script.steps.push_back(step);
    };
    message({"DLMessageCreateDirectory", QString(u + "/Snapshot")});
    Fake::Step upload;
    QVariantMap moves;
    quint64 total = 0;
    QDirIterator it(deviceFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(deviceFolder).relativeFilePath(it.next());
        if (relative == "Info.plist" || relative == "Status.plist") continue;
        const QString top = relative.section('/', 0, 0);
        if (relative.contains('/')) message({"DLMessageCreateDirectory", QString(u + "/Snapshot/" + top)});
        const QByteArray content = readAll(it.filePath());
        upload.raw += Fake::uploadFile("var/mobile/Library/" + relative.toUtf8(),
                                       kUdid + "/Snapshot/" + relative.toUtf8(), content);
        total += quint64(content.size());
        moves.insert(u + "/Snapshot/" + top, QString(u + "/" + top));
    }
    upload.raw += Fake::be32(0);
    upload.message = {"DLMessageUploadFiles", QVariantMap(), 60.0, QVariant::fromValue<quint64>(total)};
    script.steps.push_back(upload);
    message({"DLMessageMoveItems", moves, QVariant(), 90.0});
    Fake::Step status;
    status.raw =
        Fake::uploadFile("Status.plist", kUdid + "/Status.plist", readAll(deviceFolder + "/Status.plist")) +
        Fake::be32(0);
    status.message = {"DLMessageUploadFiles", QVariantMap(), 100.0, QVariant::fromValue<quint64>(1)};
    script.steps.push_back(status);
    message({"DLMessageProcessMessage", QVariantMap{{"ErrorCode", qint64(0)}}});
}

class FastBackupInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(device.isValid());
        commonController::sharedInstance().setVar(QStringLiteral("CONST_BACKUPMODE"), QStringLiteral("1"));
        // The start takes the fast-backup folder from the user defaults.
        UserDefaults::standard().setValue(QStringLiteral("CONST_FastBackupDir"), folder.path());
        UserDefaults::standard().remove(QStringLiteral("SettingsInRegistry"));
        delegate.setInstaller([this](mainwindowController& c) {
            wiring.install(c);
            c.setReadingTasks(std::make_unique<RecordingReadingTasks>(&c));
        });
        delegate.launch({});
        ASSERT_TRUE(pumpUntil([this] { return delegate.launched(); }));
        auto fake = std::make_unique<iDeviceLayerFake>();
        layer = fake.get();
        controller().setDeviceLayer(std::move(fake), &clock);
    }
    void TearDown() override {
        UserDefaults::standard().remove(QStringLiteral("CONST_FastBackupDir"));
        ASSERT_TRUE(pumpUntil([this] { return layer->isIdle() && !controller().dontClick(); }));
    }
    mainwindowController& controller() { return *delegate.myMainwindowController(); }
    QString iPhoneRow() {
        const historyIndexCellPtr cell = controller().myHistoryIndexController()->getCellByKey("1-idevice");
        return cell ? cell->indexAlias() : QString();
    }

    QTemporaryDir folder;
    QTemporaryDir device;
    PellomarixAppWiring wiring;
    PellomarixAppDelegate delegate;
    iDeviceLayerFake* layer = nullptr;
    FakeClock clock;
};

}  // namespace

TEST_F(FastBackupInWindow, AConnectedPhoneIsBackedUpAndItsBackupRead) {
    BackupGenerator generator(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::None);
    generator.addFile("HomeDomain", "Library/SMS/sms.db", BackupGenerator::randomBytes(5000));
    generator.statusPlist().insert("SnapshotState", "finished");
    ASSERT_TRUE(generator.write(device.path()));

    auto script = std::make_shared<Fake::Script>();
    script->values = {
        {"DeviceName", "Ann's iPhone"}, {"ProductVersion", "15.7"}, {"ProductType", "iPhone12,1"}};
    scriptBackup(*script, device.path());
    layer->setBackupScript(kUdid, script);
    layer->setDevice(
        kUdid,
        {{0}, QVariantMap{{"DeviceName", "Ann's iPhone"}, {"ProductVersion", "15.7"}}, true, -1, false});
    controller().myMothod1Controller()->startMethod1();
    layer->postEvent(iDeviceEvent::Added, kUdid);

    auto* tasks = dynamic_cast<RecordingReadingTasks*>(controller().readingTasks());
    ASSERT_TRUE(tasks);
    ASSERT_TRUE(pumpUntil([&] { return !tasks->calls().isEmpty(); }));
    const QString backup = folder.path() + "/" + QString::fromLatin1(kUdid) + "/";
    EXPECT_EQ(tasks->calls().last(),
              QStringLiteral("DisplayIndex_iOS_SMSFromBackup_ThreadStart:%1,6,YES,2,40").arg(backup));
    EXPECT_EQ(iPhoneRow(), QStringLiteral("Ann's iPhone"));
    EXPECT_EQ(script->remainingSteps(), 0);
    // The backup the engine made is what the model now describes.
    const iTunesBackupInfoPtr info = controller().myHistoryModeliTunes()->backups().value(backup);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value("alias").toString(), "Ann's iPhone");
    EXPECT_TRUE(QFile::exists(backup + "BackupFilesInfo.plist"));
    EXPECT_TRUE(QFile::exists(backup + "Manifest.db"));
}
