#pragma once

#include "panels/AndroidDeviceFacts.h"

#include <QString>
#include <QtGlobal>

#include <chrono>

// The Android phone link as the main window reaches it: its start, its goodbye datagram and
// the facts of the phone. The link subsystem installs its implementation with
// mainwindowController::setAndroidLink; without one the window runs without a phone link.
class androidLinkProtocol {
public:
    // The phone's record as its handshake reported it: its name, the facts the Android bubble
    // styles depend on, and the rest that an archive's device description carries.
    using DeviceFacts = AndroidDeviceFacts;

    virtual ~androidLinkProtocol() = default;

    // Main thread: starts the link's servers, sends the server-online broadcast and attaches
    // the discovery listener to the main event loop. Returns at once.
    virtual void startListenDevice() = 0;
    // The server-online (true) or server-offline (false) datagram.
    virtual void sendToAdevice(bool online) = 0;
    // The program's end, after its event loop: the link takes nothing more from the phone and
    // its threads end, within `bound`; false when one still runs then (it may still write into
    // the message databases, which must then not be closed).
    virtual bool stopLink(std::chrono::milliseconds) { return true; }
    // 2 a phone is connected, 5 a phone backup has finished.
    virtual qint64 fConnectionStatus() const = 0;
    // 4, 5 or 6: the message source of the transfer in progress or last made.
    virtual quint64 FMessageSource() const = 0;
    // The message sources (4, 5, 6) that the phone's successful transfers brought and its
    // working files still hold, one bit each (1 << source); 0 when the link keeps no record.
    virtual quint32 transferredSources() const { return 0; }
    virtual DeviceFacts myADeviceCommon() const = 0;
};
