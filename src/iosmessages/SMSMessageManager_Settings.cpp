#include "iosmessages/SMSMessageManager.h"

#include "TelephonyUtilities.pb.h"
#include "model/PropertyList.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Preference files are small; anything larger is not one.
constexpr qint64 kMaxPreferenceFileSize = 16 * 1024 * 1024;

// The dictionary of a preference file in either format; empty when the file is missing,
// too large, unreadable or holds no dictionary.
QVariantMap loadDictionary(const QString& path) {
    if (QFileInfo(path).size() > kMaxPreferenceFileSize) return {};
    return PropertyList::readFile(path).value_or(QVariant()).toMap();
}

// The integer value of a number, a boolean or a text holding a number; 0 otherwise.
qint64 integerValue(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) return value.toString().trimmed().toLongLong();
    return value.toLongLong();
}

std::optional<QString> utf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

bool SMSMessageManager::readSettingsiDevice() {
    QString folder;
    if (ReaderControllerInterface* controller = controller_) {
        Dispatch::mainSync([&] { folder = controller->getDeviceTypeDataDir(false); });
    }
    // Without a working folder there are no device files to read.
    if (folder.isEmpty()) return true;

    const QVariantMap preferences = loadDictionary(folder + QStringLiteral(".GlobalPreferences.plist"));
    // Set, never reset: once a family-name-first device was read it stays so for the run.
    if (integerValue(preferences.value(QStringLiteral("NSPersonNameDefaultDisplayNameOrder"))) == 2)
        commonController::sharedInstance().setVar(QStringLiteral("DisplayNameOrderReverseIniDeviceSettings"), true);

    const QVariantMap telephony = loadDictionary(folder + QStringLiteral("com.apple.TelephonyUtilities.plist"));
    for (const QVariant& item : telephony.value(QStringLiteral("registeredProviders")).toList()) {
        if (item.typeId() != QMetaType::QByteArray) continue;
        const QByteArray data = item.toByteArray();
        TelephonyUtilitiesRegisteredProvider provider;
        if (!provider.ParseFromArray(data.constData(), static_cast<int>(data.size()))) continue;
        if (!provider.has_providername() || provider.providername() != "com.apple.coretelephony") continue;
        // Every line (SIM) of the phone's own provider is one of the owner's numbers.
        for (const TelephonyUtilitiesRegisteredProviderAccount& account : provider.accounts()) {
            if (!account.has_u2() || account.u2().phonenumber1().empty()) continue;
            const std::optional<QString> number = utf8(account.u2().phonenumber1());
            if (number) AddMyID(addressClean(*number));
        }
    }
    return true;
}
