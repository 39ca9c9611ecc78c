// pavrondel_idevice's full backup command, whole, with a scripted iPhone in place of the USB
// device library and a stand-in for the backup helper: the command's run and its end in a
// process of its own, as the tool has them.
//
// usage: scripted_full_backup <full-backup folder> <helper program>
// The iPhone's UDID comes from PAVRONDEL_FAKE_HELPER_UDID, the helper's script from its own
// environment (see FakeBackupHelper.cpp).
#include "IDeviceBackupCommands.h"
#include "iphone/iDeviceLayerFake.h"

#include <QCoreApplication>
#include <QVariantMap>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    iDeviceLayerFake layer;
    const QByteArray udid = qgetenv("PAVRONDEL_FAKE_HELPER_UDID");
    layer.setDevice(udid, {{},
                           QVariantMap{{QStringLiteral("DeviceName"), QStringLiteral("Ann's iPhone")},
                                       {QStringLiteral("ProductType"), QStringLiteral("iPhone14,2")},
                                       {QStringLiteral("ProductVersion"), QStringLiteral("17.0")}},
                           true,
                           -1,
                           false});
    layer.postEvent(iDeviceEvent::Added, udid);
    return runFullBackupCommand(QString::fromLocal8Bit(argv[1]), 30, layer, QString::fromLocal8Bit(argv[2]));
}
