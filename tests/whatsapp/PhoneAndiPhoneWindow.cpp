/*
 * Runs the window beside a scripted iPhone. launchWithiPhone writes the backup settings, launches
 * the window and hands the fake device layer to the controller. watchForiPhones adds the backup
 * doubles and starts watching, plugiPhone scripts and announces the iPhone, and closeWithiPhone
 * opens the gate, waits until layer and window are free, then closes.
 */
#include "PhoneAndiPhoneWindow.h"

#include "iphone/iDeviceLayerFake.h"
#include "iphone/method1Controller.h"
#include "mainwindow/mainwindowController.h"
#include "model/commonController.h"
#include "platform/UserDefaults.h"

#include <QVariantMap>

#include <memory>

const QByteArray PhoneAndiPhoneWindow::kUdid = "00008101-0011223344556677";

void PhoneAndiPhoneWindow::launchWithiPhone() {
    ASSERT_TRUE(backups.isValid());
    commonController::sharedInstance().setVar(QStringLiteral("CONST_BACKUPMODE"), QStringLiteral("1"));
    UserDefaults::standard().setValue(QStringLiteral("CONST_FastBackupDir"), QString(backups.path() + "/"));
    UserDefaults::standard().remove(QStringLiteral("SettingsInRegistry"));
    UserDefaults::standard().setValue(QStringLiteral("CONST_PrivacyNoteVersion"), 1);
    ASSERT_NO_FATAL_FAILURE(launchWindow());
    auto fake = std::make_unique<iDeviceLayerFake>();
    // The controller takes ownership of the fake; `layer` keeps only a plain pointer to it, so
    // that tests can script the device afterwards.
    layer = fake.get();
    controller->setDeviceLayer(std::move(fake), &gate);
}

void PhoneAndiPhoneWindow::watchForiPhones(iDeviceBackupReaderProtocol* reader) {
    controller->setiDeviceBackupParts(&fast, &full, &relay, reader);
    controller->myMothod1Controller()->startMethod1();
}

void PhoneAndiPhoneWindow::closeWithiPhone() {
    // The gate is opened first, since waits held by the gate would otherwise keep the layer from
    // ever becoming idle.
    gate.open();
    EXPECT_TRUE(pumpUntil([this] { return layer->isIdle() && !controller->dontClick(); }, 20000));
    closeBoxes();
    closeWindow();
    UserDefaults::standard().remove(QStringLiteral("CONST_FastBackupDir"));
}

void PhoneAndiPhoneWindow::plugiPhone(QList<int> handshakes) {
    // The device is scripted before its Added event is posted.
    layer->setDevice(
        kUdid, {handshakes, QVariantMap{{"DeviceName", "Ann's iPhone"}, {"ProductVersion", "17.0"}}, true, -1,
                false});
    layer->postEvent(iDeviceEvent::Added, kUdid);
}

QString PhoneAndiPhoneWindow::iPhoneRow() const { return rowName(QStringLiteral("1-idevice")); }
