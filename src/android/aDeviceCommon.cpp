#include "android/aDeviceCommon.h"

void aDeviceCommon::updateFromInfo(const QMap<QString, QString>& info) {
    const std::pair<const char*, QString aDeviceCommon::*> keys[] = {
        {"DEVICENAME", &aDeviceCommon::fDeviceName_},
        {"BRAND", &aDeviceCommon::fBuildBrand_},
        {"MODEL", &aDeviceCommon::fBuildModel_},
        {"RELEASE", &aDeviceCommon::fBuildVersionRelease_},
        {"SDK_INT", &aDeviceCommon::fBuildVersionINT_},
        {"SERIAL", &aDeviceCommon::fBuildSerial_},
        {"PROCESS_ID", &aDeviceCommon::fProcessID_},
        {"IP", &aDeviceCommon::fIP_},
        {"MANUFACTURER", &aDeviceCommon::fBuildManufacturer_},
        {"DEFAULTSMSAPP", &aDeviceCommon::fDefaultSMSApp_},
        {"DEFAULTSMSAPPVERSION", &aDeviceCommon::fDefaultSMSAppVersion_},
        {"BUILDTYPE", &aDeviceCommon::fBuildType_},
    };
    std::lock_guard lock(mutex_);
    for (const auto& [key, field] : keys) {
        const auto found = info.constFind(QLatin1String(key));
        if (found != info.constEnd()) this->*field = *found;
    }
}

QString aDeviceCommon::GetDefaultSMSAppType() const {
    const QString app = fDefaultSMSApp();
    if (app == QLatin1String("com.google.android.apps.messaging")) return QStringLiteral("google");
    if (app == QLatin1String("com.samsung.android.messaging")) return QStringLiteral("samsung");
    const QString brand = fBuildBrand();
    if (brand.contains(QLatin1String("google"))) return QStringLiteral("google");
    if (brand.contains(QLatin1String("samsung"))) return QStringLiteral("samsung");
    return QString();
}
