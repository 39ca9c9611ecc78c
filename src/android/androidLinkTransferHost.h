#pragma once

#include "android/androidTransferHost.h"

class androidController;

// The link controller's half of the transfer host: the phone record's status, the identity of
// the phone in session, the running transfer's message source and last written file are
// androidController's fields, and the reminder to restore the default SMS app is its alert.
// The application derives from it and adds the main controller's services. The controller must
// outlive the host.
class androidLinkTransferHost : public androidTransferHost {
public:
    explicit androidLinkTransferHost(androidController& controller) : controller_(controller) {}

    void setFConnectionStatus(quint64 status) override;
    QString phoneIdentity() override;
    quint64 FMessageSource() override;
    void setFMessageSource(quint64 source) override;
    void setFCurrentFileName(const QString& path) override;
    void alertRestoreDefaultSMSApp() override;

protected:
    androidController& controller() { return controller_; }

private:
    androidController& controller_;
};
