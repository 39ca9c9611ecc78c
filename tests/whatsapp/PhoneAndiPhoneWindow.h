#pragma once

#include "PhoneWindowRig.h"
#include "iDeviceTestDoubles.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

class iDeviceBackupReaderProtocol;
class iDeviceLayerFake;

// The launched window with the phone link and the simulated phone (PhoneWindowRig), and beside
// them the scripted iPhone of the device layer ("Ann's iPhone", iOS 17.0) with doubles of the
// backup parts. Fast backups go into a folder of the test's own, and the privacy note has been
// seen. The iPhone's waits between its handshakes last until the test lets them go (gate).
class PhoneAndiPhoneWindow : public ::testing::Test, public PhoneWindowRig {
protected:
    static const QByteArray kUdid;

    // Launches the window with the scripted device layer.
    void launchWithiPhone();
    // The iPhone's backups are read by `reader`; the window begins to watch for iPhones.
    void watchForiPhones(iDeviceBackupReaderProtocol* reader);
    // Lets the iPhone's waits go, waits until the device layer and the window are free, and
    // closes the message boxes and the window.
    void closeWithiPhone();

    // The iPhone is plugged in; it asks to be trusted as `handshakes` say (0 trusted).
    void plugiPhone(QList<int> handshakes);
    QString iPhoneRow() const;

    QTemporaryDir backups;
    iDeviceLayerFake* layer = nullptr;
    GateClock gate;
    FakeFastBackup fast;
    FakeFullBackup full;
    FakeFileRelay relay;
};
