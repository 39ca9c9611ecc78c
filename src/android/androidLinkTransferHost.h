#pragma once

#include "android/androidTransferHost.h"

class androidController;

// The link controller's half of the transfer host: the phone record's status and texts, the
// identity of the phone in session, the running transfer's message source and last written file
// are androidController's fields; the phone's row is named through its views, and the reminder
// to restore the default SMS app is its alert. The application derives from it and adds the
// main controller's services. The controller must outlive the host.
class androidLinkTransferHost : public androidTransferHost {
public:
    explicit androidLinkTransferHost(androidController& controller) : controller_(controller) {}

    void setFConnectionStatus(quint64 status) override;
    QString phoneIdentity() override;
    QMap<QString, QString> phoneFacts() override;
    void setPhoneFacts(const QMap<QString, QString>& facts) override;
    void namePhoneRow(const QString& name) override;
    quint64 FMessageSource() override;
    void setFMessageSource(quint64 source) override;
    void setFCurrentFileName(const QString& path) override;
    void alertRestoreDefaultSMSApp() override;

protected:
    androidController& controller() { return controller_; }

private:
    androidController& controller_;
};
