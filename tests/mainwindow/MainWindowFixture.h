#pragma once

#include "mainwindow/PellomarixAppDelegate.h"
#include "mainwindow/androidLinkProtocol.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "panels/historyModelMorvax.h"
#include "mainwindow/mainwindowController.h"
#include "platform/UserDefaults.h"
#include "support/BackgroundWork.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <functional>

// Runs the event loop until the condition holds or a minute has passed: the bound only ends a
// wait for what does not come, and leaves a loaded machine its time.
inline bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// A phone link that reports what a test sets.
class FakeAndroidLink : public androidLinkProtocol {
public:
    void startListenDevice() override { ++starts; }
    void sendToAdevice(bool online) override { lastDatagramOnline = online; ++datagrams; }
    qint64 fConnectionStatus() const override { return status; }
    quint64 FMessageSource() const override { return source; }
    DeviceFacts myADeviceCommon() const override { return facts; }

    int starts = 0;
    int datagrams = 0;
    bool lastDatagramOnline = true;
    qint64 status = 0;
    quint64 source = 4;
    DeviceFacts facts;
};

// A launched program: delegate, controller, window, with the end of launching done.
class LaunchedApp : public ::testing::Test {
protected:
    // A start after the first: the privacy note was seen already.
    void launch(const QStringList& arguments = {}) {
        UserDefaults::standard().setValue(QStringLiteral("CONST_PrivacyNoteVersion"), 1);
        delegate.launch(arguments);
        ASSERT_TRUE(waitFor([this] { return delegate.launched(); }));
    }
    void TearDown() override {
        // Readings started at launch report to the window: they end before it goes.
        EXPECT_TRUE(BackgroundWork::finish());
        mainwindowController::setAndroidLink(nullptr);
    }

    mainwindowController& controller() { return *delegate.myMainwindowController(); }

    PellomarixAppDelegate delegate;
};
