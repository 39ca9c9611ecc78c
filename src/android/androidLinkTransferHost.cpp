#include "android/androidLinkTransferHost.h"

#include "android/androidController.h"

void androidLinkTransferHost::setFConnectionStatus(quint64 status) {
    controller_.myADeviceCommon()->setFConnectionStatus(status);
}

QString androidLinkTransferHost::phoneIdentity() { return controller_.sessionIdentity(); }

quint64 androidLinkTransferHost::FMessageSource() { return controller_.FMessageSource(); }

void androidLinkTransferHost::setFMessageSource(quint64 source) { controller_.setFMessageSource(source); }

void androidLinkTransferHost::setFCurrentFileName(const QString& path) {
    controller_.setFCurrentFileName(path);
}

void androidLinkTransferHost::alertRestoreDefaultSMSApp() { controller_.alertRestoreDefaultSMSApp(); }
