#pragma once

#include <QMap>
#include <QString>

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

// The record of the connected phone: what its app reported at the handshake and the connection
// status every part of the link consults. Written on the server threads, read on the main thread
// (connection guide, history list): the status is atomic and the texts are read and written
// under the record's own lock.
class aDeviceCommon {
public:
    // Connection status values.
    static constexpr quint64 kReady = 1;             // the next SendADeviceInfo is accepted
    static constexpr quint64 kConnected = 2;         // handshake accepted
    static constexpr quint64 kTransferRunning = 4;   // BackupStart, BackupStartWhatsapp
    static constexpr quint64 kTransferFinished = 5;  // BackupFinish, BackupFinishWhatsapp

    quint64 fConnectionStatus() const { return connectionStatus_.load(); }
    void setFConnectionStatus(quint64 value) { connectionStatus_.store(value); }
    quint64 ClientAppVersion() const { return clientAppVersion_.load(); }
    void setClientAppVersion(quint64 value) { clientAppVersion_.store(value); }

    QString fDeviceName() const { return get(fDeviceName_); }
    void setFDeviceName(const QString& value) { set(fDeviceName_, value); }
    QString fBuildBrand() const { return get(fBuildBrand_); }
    void setFBuildBrand(const QString& value) { set(fBuildBrand_, value); }
    QString fBuildModel() const { return get(fBuildModel_); }
    void setFBuildModel(const QString& value) { set(fBuildModel_, value); }
    QString fBuildVersionRelease() const { return get(fBuildVersionRelease_); }
    void setFBuildVersionRelease(const QString& value) { set(fBuildVersionRelease_, value); }
    QString fBuildVersionINT() const { return get(fBuildVersionINT_); }
    void setFBuildVersionINT(const QString& value) { set(fBuildVersionINT_, value); }
    QString fBuildSerial() const { return get(fBuildSerial_); }
    void setFBuildSerial(const QString& value) { set(fBuildSerial_, value); }
    QString fBuildManufacturer() const { return get(fBuildManufacturer_); }
    void setFBuildManufacturer(const QString& value) { set(fBuildManufacturer_, value); }
    QString fDefaultSMSApp() const { return get(fDefaultSMSApp_); }
    void setFDefaultSMSApp(const QString& value) { set(fDefaultSMSApp_, value); }
    QString fDefaultSMSAppVersion() const { return get(fDefaultSMSAppVersion_); }
    void setFDefaultSMSAppVersion(const QString& value) { set(fDefaultSMSAppVersion_, value); }
    QString fProcessID() const { return get(fProcessID_); }
    void setFProcessID(const QString& value) { set(fProcessID_, value); }
    QString fIP() const { return get(fIP_); }
    void setFIP(const QString& value) { set(fIP_, value); }
    QString fBuildType() const { return get(fBuildType_); }
    void setFBuildType(const QString& value) { set(fBuildType_, value); }

    // Stores the entries of a SendADeviceInfo Info map under their fields ("DEVICENAME",
    // "BRAND", ...; exact keys). Other keys, "Version" and "CLIENTVERSION" among them, are not
    // kept; fields whose key is absent keep their value.
    // Takes the known entries, each cut to kMaxFieldLength characters with controls blanked.
    void updateFromInfo(const QMap<QString, QString>& info);
    // The texts under their Info keys, all twelve (empty ones too): updateFromInfo of them gives
    // the same texts back.
    QMap<QString, QString> info() const;
    static constexpr qsizetype kMaxFieldLength = 128;
    static QString saneText(const QString& text);

    // "google" or "samsung" from the default SMS app, else from the brand; empty otherwise.
    QString GetDefaultSMSAppType() const;
    QString GetAndroidVersionFromAPILevel() const { return QString(); }

private:
    // The Info key of each text.
    using InfoField = std::pair<const char*, QString aDeviceCommon::*>;
    static const std::array<InfoField, 12>& infoFields();

    QString get(const QString& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }
    void set(QString& field, const QString& value) {
        std::lock_guard lock(mutex_);
        field = value;
    }

    std::atomic<quint64> connectionStatus_{kReady};
    std::atomic<quint64> clientAppVersion_{0};
    mutable std::mutex mutex_;
    QString fDeviceName_;
    QString fBuildBrand_;
    QString fBuildModel_;
    QString fBuildVersionRelease_;
    QString fBuildVersionINT_;
    QString fBuildSerial_;
    QString fBuildManufacturer_;
    QString fDefaultSMSApp_;
    QString fDefaultSMSAppVersion_;
    QString fProcessID_;
    QString fIP_;
    QString fBuildType_;
};
