/*
 * Forwards each transfer-host call to the link controller. The phone record's status and facts go
 * through myADeviceCommon, and the session identity, message source, current file name, row naming
 * and SMS-app reminder go to the controller itself. Nothing is kept here, and every call reaches
 * the controller held by reference.
 */
#include "android/androidLinkTransferHost.h"

#include "android/androidController.h"

void androidLinkTransferHost::setFConnectionStatus(quint64 status) {
    controller_.myADeviceCommon()->setFConnectionStatus(status);
}

QString androidLinkTransferHost::phoneIdentity() { return controller_.sessionIdentity(); }

QMap<QString, QString> androidLinkTransferHost::phoneFacts() { return controller_.myADeviceCommon()->info(); }

void androidLinkTransferHost::setPhoneFacts(const QMap<QString, QString>& facts) {
    controller_.myADeviceCommon()->updateFromInfo(facts);
}

void androidLinkTransferHost::namePhoneRow(const QString& name) { controller_.namePhoneRow(name); }

quint64 androidLinkTransferHost::FMessageSource() { return controller_.FMessageSource(); }

void androidLinkTransferHost::setFMessageSource(quint64 source) { controller_.setFMessageSource(source); }

void androidLinkTransferHost::setFCurrentFileName(const QString& path) {
    controller_.setFCurrentFileName(path);
}

void androidLinkTransferHost::alertRestoreDefaultSMSApp() { controller_.alertRestoreDefaultSMSApp(); }
