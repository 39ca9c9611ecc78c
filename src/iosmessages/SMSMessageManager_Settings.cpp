#include "iosmessages/SMSMessageManager.h"

#include "TelephonyUtilities.pb.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"

#include <QFile>
#include <QStringDecoder>

#include <plist/plist.h>

#include <climits>
#include <memory>

namespace {

// Preference files are small; anything larger is not one.
constexpr qint64 kMaxPreferenceFileSize = 16 * 1024 * 1024;

using PlistPtr = std::unique_ptr<void, decltype(&plist_free)>;

// The property list of a file in either format; null when the file is missing, unreadable
// or holds no dictionary, which reads like an empty one.
PlistPtr loadDictionary(const QString& path) {
    PlistPtr none(nullptr, &plist_free);
    QFile file(path);
    if (file.size() > kMaxPreferenceFileSize || !file.open(QIODevice::ReadOnly)) return none;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return none;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owned(root, &plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT) return none;
    return owned;
}

// The integer value of a number, a boolean or a text holding a number; 0 otherwise.
qint64 integerValue(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return static_cast<qint64>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return static_cast<qint64>(value);
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return text ? QByteArray(text, static_cast<qsizetype>(length)).trimmed().toLongLong() : 0;
    }
    default:
        return 0;
    }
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

    if (const PlistPtr preferences = loadDictionary(folder + QStringLiteral(".GlobalPreferences.plist"))) {
        plist_t order = plist_dict_get_item(preferences.get(), "NSPersonNameDefaultDisplayNameOrder");
        // Set, never reset: once a family-name-first device was read it stays so for the run.
        if (order && integerValue(order) == 2)
            commonController::sharedInstance().setVar(QStringLiteral("DisplayNameOrderReverseIniDeviceSettings"), true);
    }

    const PlistPtr telephony = loadDictionary(folder + QStringLiteral("com.apple.TelephonyUtilities.plist"));
    plist_t providers = telephony ? plist_dict_get_item(telephony.get(), "registeredProviders") : nullptr;
    if (!providers || plist_get_node_type(providers) != PLIST_ARRAY) return true;
    const uint32_t count = plist_array_get_size(providers);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t item = plist_array_get_item(providers, i);
        if (plist_get_node_type(item) != PLIST_DATA) continue;
        uint64_t length = 0;
        const char* data = plist_get_data_ptr(item, &length);
        TelephonyUtilitiesRegisteredProvider provider;
        if (!data || length > INT_MAX || !provider.ParseFromArray(data, static_cast<int>(length))) continue;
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
