/*
 * Drives the real main window end to end against a simulated phone on free loopback ports.
 * launchWindow builds the link, its wiring and the app delegate in that order, and closeWindow
 * tears them down in reverse, so launchWindow must run before any other member. The phone's
 * blocking work runs on a worker thread while the test thread waits with LinkTest::waitUntil; the
 * two share only atomics and locals captured by reference. The link's clock reads the real clock
 * plus `ahead`, which phoneHangsUpFor advances to age a session without sleeping.
 */
#include "PhoneWindowRig.h"

#include "android/aDeviceConnectionCode.h"
#include "android/widgets/aDeviceInfoView.h"
#include "mainwindow/aDeviceInfoPanel.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <atomic>
#include <thread>

void PhoneWindowRig::launchWindow() {
    ports = LinkTest::freeLoopbackPorts();
    ports.broadcastAddress.clear();
    commonController::sharedInstance().setVar(QStringLiteral("ISDISPLAYALERTNEWCONNECTION"), 1);
    // Both sides use the fixed kNow: connectAndTransfer builds the typed code with
    // SimulatedPhone::connectionCode for the same kNow, so the code matches whatever the wall
    // clock says.
    aDeviceConnectionCode::setClock([] { return kNow; });
    link = std::make_unique<androidController>(ports);
    // Each reading loads `ahead` afresh, so phoneHangsUpFor can move this clock after launch
    // without rebuilding the link; with ahead at 5000 it reads now plus 5 s.
    link->setClock(
        [this] { return LinkPhoneSession::Clock::now() + std::chrono::milliseconds(ahead.load()); });
    wiring = std::make_unique<PellomarixAppWiring>(*link);
    // The factory is static; closeWindow clears it with setReaderFactory({}) so it does not carry
    // into the next test.
    PellomarixAppWiring::installReaderFactory();
    delegate = std::make_unique<PellomarixAppDelegate>();
    // The installer dereferences `wiring`, which stays alive until after closeWindow has reset the
    // delegate.
    delegate->setInstaller([this](mainwindowController& c) { wiring->install(c); });
    delegate->launch({});
    // ASSERT_TRUE returns from this void function on timeout, leaving controller and guide null.
    ASSERT_TRUE(LinkTest::waitUntil([&] { return delegate->launched(); }));
    controller = delegate->myMainwindowController();
    controller->window()->resize(1100, 700);
    // The cast takes the info view to be an aDeviceInfoPanel; `guide` points into the window and
    // is valid only until the delegate is reset.
    guide = static_cast<aDeviceInfoPanel*>(controller->myMainwindowView()->myADeviceInfoView())->guide();
    guide->setAlertHandler([](const QString&, const QString&) {});
}

// Servers stop first, then the delegate, the wiring bound to *link, and the link; the static
// reader factory and code clock are reset last.
void PhoneWindowRig::closeWindow() {
    link->stopServers();
    delegate.reset();
    wiring.reset();
    link.reset();
    mainwindowController::setReaderFactory({});
    aDeviceConnectionCode::setClock({});
}

// The ports cross over: the program's UDP listen port is where the phone sends, its send port is
// where the phone listens. Each call builds a fresh phone.
SimulatedPhone PhoneWindowRig::phone() const {
    SimulatedPhone::Ports phonePorts;
    phonePorts.tcpBase = ports.tcpBase;
    phonePorts.programUdpPort = ports.udpListenPort;
    phonePorts.phoneUdpPort = ports.udpSendPort;
    return SimulatedPhone(phonePorts);
}

QString PhoneWindowRig::connectAndTransfer(const QJsonObject& description) {
    SimulatedPhone phone = this->phone();
    std::atomic<bool> listening{false};
    std::atomic<bool> done{false};
    QString error;
    // The thread captures the phone, error and flags by reference, so it is joined before they
    // leave scope; if the wait times out, join still blocks until the phone's own 30000 ms wait
    // ends.
    std::thread thread([&] {
        // The callback fires once the phone listens, and only then does the test thread type and
        // press Connect; a negative result means no datagram arrived.
        const int addon = phone.waitForServerOnline(30000, [&] { listening = true; });
        // Written on the worker thread; read it only after join.
        portAddon = addon;
        error = addon < 0 ? QStringLiteral("no server-online datagram") : phone.transfer(addon, description);
        done = true;
    });
    EXPECT_TRUE(LinkTest::waitUntil([&] { return listening.load(); }));
    const QStringList groups = SimulatedPhone::connectionCode(QStringLiteral("127.0.0.1"), kNow).split(u' ');
    // Groups are indexed from 0 while guide fields are numbered 1 to 4.
    for (int field = 1; field <= 4; ++field) {
        QLineEdit* edit = guide->textFieldConnectCode(field);
        for (const QChar digit : groups[field - 1]) {
            // Each digit is appended and the guide notified separately, as keystrokes would
            // arrive, rather than setting the whole group at once.
            edit->setText(edit->text() + digit);
            guide->controlTextDidChange(field);
        }
    }
    guide->buttonConnect()->click();
    EXPECT_TRUE(LinkTest::waitUntil([&] { return done.load(); }));
    thread.join();
    return error;
}

QString PhoneWindowRig::send(const std::function<QString(const SimulatedPhone&)>& transfer,
                             std::chrono::milliseconds limit) {
    std::atomic<bool> done{false};
    QString error;
    std::thread thread([&] {
        error = transfer(phone());
        done = true;
    });
    // On timeout EXPECT_TRUE records a failure, but join still waits for the transfer to return.
    EXPECT_TRUE(LinkTest::waitUntil([&] { return done.load(); }, limit));
    thread.join();
    return error;
}

bool PhoneWindowRig::shown(quint64 source) const {
    // The reading ends by itself; the wait's bound (a minute) leaves a loaded machine room.
    return LinkTest::waitUntil([&] {
        return !controller->dontClick() && controller->CurrentMessageSourceDisplay() == source &&
               controller->myMainwindowView()->currentRightViewType() == mainwindowView::kIndex;
    });
}

QStringList PhoneWindowRig::offered() const {
    const rightView* right = controller->myMainwindowView()->myRightView();
    QStringList names;
    // Each button is checked on its own, so the list keeps this fixed order and is empty when all
    // are hidden.
    if (!right->buttonAndroidSMS()->isHidden()) names << QStringLiteral("messages");
    if (!right->buttonAndroidWhatsApp()->isHidden()) names << QStringLiteral("WhatsApp");
    if (!right->buttonAndroidWABusiness()->isHidden()) names << QStringLiteral("WhatsApp Business");
    return names;
}

QStringList PhoneWindowRig::boxesOnScreen() {
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) texts << box->text();
    return texts;
}

bool PhoneWindowRig::answer(const QString& boxText, const QString& button) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // A box with the right text but no such button is passed over and the search goes on; the
        // first match is clicked.
        if (!box || !box->isVisible() || box->text() != boxText) continue;
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == button) {
                candidate->click();
                return true;
            }
    }
    return false;
}

void PhoneWindowRig::closeBoxes() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget)) box->close();
}

void PhoneWindowRig::phoneHangsUpFor(std::chrono::milliseconds time) {
    // A connection stops counting as open only after its phone's session has seen it go.
    ASSERT_TRUE(LinkTest::waitUntil([&] {
        return link->androidThriftController().openConnections(AndroidThriftController::SocketBinary) == 0;
    }));
    // Calls accumulate: two of 3000 ms put the clock 6000 ms ahead.
    ahead += time.count();
    // The session is checked after the clock moves, so it reads the new time.
    link->checkSession();
}

historyIndexControllerProtocol* PhoneWindowRig::history() const {
    return controller->myHistoryIndexController();
}

QString PhoneWindowRig::selectedKey() const {
    const historyIndexCellPtr cell = history()->getCellSelected();
    // Cells are matched by pointer over the sorted keys; nothing selected, or a selected cell
    // outside the sort, gives an empty key.
    for (const QString& key : history()->historyCellsSort())
        if (cell && history()->getCellByKey(key) == cell) return key;
    return {};
}

QString PhoneWindowRig::rowName(const QString& key) const {
    const historyIndexCellPtr cell = history()->getCellByKey(key);
    // An unknown key gives an empty name.
    return cell ? cell->indexAlias() : QString();
}

void PhoneWindowRig::click(const QString& key) {
    const qint64 row = history()->historyCellsSort().indexOf(key);
    // indexOf gives -1 for an unknown key, and the assertion stops before selectRow.
    ASSERT_GE(row, 0) << key.toStdString();
    // Selection comes first, then the controller's click handler, as a user's click would run.
    history()->selectRow(row);
    controller->HistoryIndexCellClick(row);
}

void PhoneWindowRig::saveShot(const QString& name) const {
    const QString renders = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
    // Nothing is saved when the variable is unset or empty.
    if (renders.isEmpty()) return;
    QDir().mkpath(renders);
    // The image format follows the suffix of `name`.
    controller->window()->grab().save(renders + u'/' + name);
}
