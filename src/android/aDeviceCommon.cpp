/*
 * Maps the phone's handshake Info keys onto the record's twelve text fields through one table of
 * member pointers, so that updateFromInfo and info use the same keys for the same fields. Both
 * walk that table under the record's lock, and each incoming text passes through saneText before
 * it is stored.
 */
#include "android/aDeviceCommon.h"

const std::array<aDeviceCommon::InfoField, 12>& aDeviceCommon::infoFields() {
    static const std::array<InfoField, 12> keys{{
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
    }};
    return keys;
}

void aDeviceCommon::updateFromInfo(const QMap<QString, QString>& info) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, field] : infoFields()) {
        const auto found = info.constFind(QLatin1String(key));
        // Only keys found exactly are written, so a map without "MODEL" leaves the model as it
        // was.
        if (found != info.constEnd()) this->*field = saneText(*found);
    }
}

QMap<QString, QString> aDeviceCommon::info() const {
    QMap<QString, QString> entries;
    std::lock_guard lock(mutex_);
    // The fields are read directly because get() would take the same non-recursive lock a second
    // time; holding the lock once makes the map one consistent snapshot of all twelve.
    for (const auto& [key, field] : infoFields()) entries.insert(QLatin1String(key), this->*field);
    return entries;
}

QString aDeviceCommon::saneText(const QString& text) {
    // The phone's words go into labels and names: no line breaks or other controls, and no
    // more than any real brand, model or name needs.
    QString sane = text.left(kMaxFieldLength);
    // A cut through a surrogate pair would leave a lone high surrogate as the last character; it
    // is dropped, leaving 127 characters.
    if (sane.size() == kMaxFieldLength && sane.back().isHighSurrogate()) sane.chop(1);
    for (QChar& c : sane) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = u' ';
        }
    }
    return sane;
}

QString aDeviceCommon::GetDefaultSMSAppType() const {
    const QString app = fDefaultSMSApp();
    // The package name decides first, so a Samsung phone whose default app is Google's counts as
    // "google"; the brand tests are case sensitive substring matches.
    if (app == QLatin1String("com.google.android.apps.messaging")) return QStringLiteral("google");
    if (app == QLatin1String("com.samsung.android.messaging")) return QStringLiteral("samsung");
    const QString brand = fBuildBrand();
    if (brand.contains(QLatin1String("google"))) return QStringLiteral("google");
    if (brand.contains(QLatin1String("samsung"))) return QStringLiteral("samsung");
    return QString();
}
