#pragma once

#include "LinkControllerSupport.h"
#include "SimulatedPhone.h"

#include "android/androidController.h"
#include "mainwindow/PellomarixAppDelegate.h"
#include "mainwindow/PellomarixAppWiring.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class aDeviceInfoView;
class historyIndexControllerProtocol;
class mainwindowController;

// The launched window with the program's real link on free loopback ports, and the simulated
// phone the user connects by typing its code into the connection guide. Window tests take it in
// beside ::testing::Test, so their bodies reach the window's parts by name.
class PhoneWindowRig {
public:
    // The time the connection code is made for, on the program's side and the phone's.
    static constexpr qint64 kNow = 1'700'000'000;

    // Starts the link, its clock as far ahead as `ahead` says, and launches the window with it,
    // the guide's alerts going nowhere. A test sets what the launch should find (options, the
    // privacy note seen) before.
    void launchWindow();
    // Stops the link's servers and closes the window, leaving no factory or clock behind.
    void closeWindow();

    // The phone, on the link's ports.
    SimulatedPhone phone() const;
    // The user types the phone's code group by group into the guide and presses Connect while
    // the phone waits for the program's datagram; then the phone transfers `description`.
    // Returns the phone's error (empty on success).
    QString connectAndTransfer(const QJsonObject& description);
    // The connected phone sends something more on a thread of its own while the window serves
    // its events; returns the phone's error. The wait's bound (a minute by default) leaves a
    // loaded machine room.
    QString send(const std::function<QString(const SimulatedPhone&)>& transfer,
                 std::chrono::milliseconds limit = std::chrono::seconds(60));

    // Waits (a minute at most) until the window is free again and lists the conversations of
    // `source` (4 the phone's messages, 5 its WhatsApp).
    bool shown(quint64 source) const;
    // The phone's sources the window offers a button for, by name.
    QStringList offered() const;
    // The message boxes on screen, by their main text.
    static QStringList boxesOnScreen();
    // The user presses the button of this text in the box of this text on screen; false when
    // there is no such box or button.
    static bool answer(const QString& boxText, const QString& button);
    // Closes every message box, on screen or not.
    static void closeBoxes();

    // The phone has hung up (its connections closed) and `time` passes on the link's clock;
    // the link then looks at its phone.
    void phoneHangsUpFor(std::chrono::milliseconds time);

    // The window's history list: the key of its selected row, and a row's name.
    historyIndexControllerProtocol* history() const;
    QString selectedKey() const;
    QString rowName(const QString& key) const;
    // A click on a row: the list selects it, then the window acts on it.
    void click(const QString& key);

    // With PAVRONDEL_RENDER_DIR set, the window as it shows now, into that folder as `name`.
    void saveShot(const QString& name) const;

    LinkPorts ports;
    std::unique_ptr<androidController> link;
    std::unique_ptr<PellomarixAppWiring> wiring;
    std::unique_ptr<PellomarixAppDelegate> delegate;
    mainwindowController* controller = nullptr;
    aDeviceInfoView* guide = nullptr;
    int portAddon = -1;  // the servers' offset, once the phone heard of them
    std::atomic<qint64> ahead{0};  // milliseconds the link's clock is ahead
};
