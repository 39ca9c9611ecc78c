/*
 * Keeps the archive history in memory and mirrors every change to its property-list file, and
 * writes or reads the device description in the selected source's working folder. readHistory,
 * addToHistory and delFromHistory each end in writeHistory, so the file follows each change. The
 * three description writers build a key/value list for their source kind and pass it through
 * writeDeviceInfo. workingFolder fetches the folder from the host on the main thread and yields an
 * empty string when that fails, which every writer and readDeviceInfo treat as nothing to do.
 * readDeviceInfo stores its result under a mutex so currentDeviceInfo and GetiOSVersion can read
 * it from any thread.
 */
#include "panels/historyModelMorvax.h"

#include "panels/HistoryListHost.h"
#include "model/PropertyList.h"
#include "platform/DataFolder.h"
#include "platform/Dispatch.h"
#include "platform/VersionString.h"

#include <QFileInfo>

#include <bit>

namespace {

const QString kProductNumber = QStringLiteral("17");
const QString kPlistVersion = QStringLiteral("3");
const QString kMessageSource = QStringLiteral("messagesource");

// Sources 3 to 6 are the only numbers sourceBit accepts; each one maps to the bit 1 << source.
constexpr quint64 kFirstKnownSource = 3;  // Messenger
constexpr quint64 kLastKnownSource = 6;   // Android WhatsApp Business
// The three Android sources as one mask, 0x70; offeredSources returns it when a description names
// no source at all.
constexpr quint32 kAndroidSources = (1u << 4) | (1u << 5) | (1u << 6);

// The source a description's text names, one bit; 0 for a text naming none this program reads.
quint32 sourceBit(const QString& text) {
    // The whole text must equal the decimal number: "4" gives 1 << 4 = 16, while "04", " 4" or "7"
    // give 0.
    for (quint64 source = kFirstKnownSource; source <= kLastKnownSource; ++source)
        if (text == QString::number(source)) return 1u << source;
    return 0;
}

}  // namespace

// The trailing slash lets file names be appended directly, as historyFilePath does.
historyModelMorvax::historyModelMorvax(const QString& dataStorePath)
    : dataStorePath_(dataStorePath.isEmpty() ? DataFolder::path() : dataStorePath) {
    if (!dataStorePath_.endsWith(QLatin1Char('/'))) dataStorePath_ += QLatin1Char('/');
}

QString historyModelMorvax::historyFilePath() const {
    return dataStorePath_ + QString::fromLatin1(kHistoryFileName);
}

bool historyModelMorvax::readHistory() {
    const std::optional<QVariant> root = PropertyList::readFile(historyFilePath());
    // A missing or unreadable file, or one whose root is not a dictionary, gives an empty history.
    history_ = root && root->typeId() == QMetaType::QVariantMap ? root->toMap() : QVariantMap();
    // A copy of the keys is walked because delFromHistory removes from history_ inside the loop;
    // each removal rewrites the file, so three vanished paths mean three writes.
    const QStringList paths = history_.keys();
    for (const QString& path : paths)
        if (!QFileInfo::exists(path)) delFromHistory(path);
    return true;
}

bool historyModelMorvax::addToHistory(const QString& path, const QString& alias, const QDateTime& date) {
    // A duplicate path leaves its entry and the file untouched.
    if (history_.contains(path)) return false;
    QVariantMap entry;
    entry.insert(QStringLiteral("filepath"), path);
    entry.insert(QStringLiteral("alias"), alias);
    entry.insert(QStringLiteral("createdate"), date);
    entry.insert(QStringLiteral("modifydate"), date);
    history_.insert(path, entry);
    // The write's result is not checked; the new entry stays in memory even when the file could
    // not be replaced.
    writeHistory();
    return true;
}

// The file is rewritten even when the path had no entry.
void historyModelMorvax::delFromHistory(const QString& path) {
    history_.remove(path);
    writeHistory();
}

bool historyModelMorvax::writeHistory() {
    return PropertyList::writeFileAtomically(historyFilePath(), history_);
}

QString historyModelMorvax::workingFolder(bool* ignoreMMS) const {
    QString folder = dataStorePath_;
    bool ignore = false;
    // Runs on the main thread; without a host the folder stays the data folder and the checkbox
    // counts as off.
    auto fetch = [&] {
        if (!host_) return;
        folder = host_->getDeviceTypeDataDir(false);
        if (ignoreMMS) ignore = host_->ignoreMMSChecked();
    };
    // Asked from a worker and let go by the end, the folder is unknown: none, rather than the
    // data folder, so that no description lands where it does not belong.
    if (!Dispatch::mainSync(fetch)) return {};
    // Written only after the fetch succeeded, so a caller's flag is left alone when the folder is
    // unknown.
    if (ignoreMMS) *ignoreMMS = ignore;
    // The host's folder may lack the slash; an empty folder stays empty so callers can test for
    // it.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

void historyModelMorvax::readDeviceInfo() {
    const QString folder = workingFolder();
    // No folder reads as no description (not as a file of the current directory).
    const QString path = folder.isEmpty() ? QString() : folder + QString::fromLatin1(kDeviceInfoFileName);
    // Three outcomes: an empty map when there is no folder or no file, the parsed map, or nullopt
    // when the file exists but is not a dictionary; currentDeviceInfo reports the last as empty
    // too.
    std::optional<QVariantMap> info = QVariantMap();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        const std::optional<QVariant> root = PropertyList::readFile(path);
        if (root && root->typeId() == QMetaType::QVariantMap)
            info = root->toMap();
        else
            info.reset();
    }
    // Only the assignment is locked; the file is read beforehand, so readers never wait on the
    // disk.
    std::lock_guard lock(deviceInfoMutex_);
    currentDeviceInfo_ = std::move(info);
}

QVariantMap historyModelMorvax::currentDeviceInfo() const {
    std::lock_guard lock(deviceInfoMutex_);
    return currentDeviceInfo_.value_or(QVariantMap());
}

void historyModelMorvax::writeDeviceInfo(const QList<QPair<QString, QVariant>>& ordered) {
    // Inserted in order, so a later key replaces an earlier one of the same name.
    QVariantMap info;
    // QVariantMap keeps its keys sorted, so the list's order decides only which duplicate wins,
    // not the order written.
    for (const auto& [key, value] : ordered) info.insert(key, value);
    const QString folder = workingFolder();
    // Without a folder the description is silently not written.
    if (!folder.isEmpty())
        PropertyList::writeFileAtomically(folder + QString::fromLatin1(kDeviceInfoFileName), info);
}

void historyModelMorvax::writeiDeviceInfo(const QVariantMap& backupDescription) {
    bool ignoreMMS = false;
    // The folder and the checkbox come from one trip to the main thread.
    const QString folder = workingFolder(&ignoreMMS);
    static const QStringList kLeftOut = {QStringLiteral("db"), QStringLiteral("mbdb"),
                                         QStringLiteral("isiOS10"), QStringLiteral("keybag"),
                                         QStringLiteral("plist")};
    QVariantMap info;
    // Inserted before the copy, so a backup description carrying "morvaxproduct" replaces it; the
    // three keys inserted after the copy always win.
    info.insert(QStringLiteral("morvaxproduct"), kProductNumber);
    for (auto it = backupDescription.constBegin(); it != backupDescription.constEnd(); ++it)
        if (!kLeftOut.contains(it.key())) info.insert(it.key(), it.value());
    info.insert(QStringLiteral("appversion"), QStringLiteral(PAVRONDEL_VERSION));
    info.insert(QStringLiteral("plistversion"), kPlistVersion);
    info.insert(QStringLiteral("mms"), ignoreMMS ? QStringLiteral("NOMMS") : QStringLiteral("MMS"));
    if (!folder.isEmpty())
        PropertyList::writeFileAtomically(folder + QString::fromLatin1(kDeviceInfoFileName), info);
}

void historyModelMorvax::writeaDeviceInfo(const AndroidDeviceFacts& d, quint64 messageSource,
                                          quint32 offeredSources) {
    // Bits outside 4 to 6 are dropped: 1 << 3 | 1 << 5 = 0x28 keeps only 0x20.
    const quint32 offered = offeredSources & kAndroidSources;
    QVariantList listed;
    for (quint64 source = 4; source <= 6; ++source)
        if (offered & (1u << source)) listed << QString::number(source);
    // The one source an older reader offers is one the archive holds.
    if (offered && !(messageSource < 32 && (offered & (1u << messageSource))))
        messageSource = quint64(std::countr_zero(offered));
    QList<QPair<QString, QVariant>> ordered{
        {QStringLiteral("morvaxproduct"), kProductNumber},
        {QStringLiteral("fDeviceName"), d.fDeviceName},
        {QStringLiteral("fBuildBrand"), d.fBuildBrand},
        {QStringLiteral("fBuildModel"), d.fBuildModel},
        {QStringLiteral("fBuildVersionRelease"), d.fBuildVersionRelease},
        {QStringLiteral("fBuildVersionINT"), d.fBuildVersionINT},
        {QStringLiteral("fBuildSerial"), d.fBuildSerial},
        {QStringLiteral("fBuildManufacturer"), d.fBuildManufacturer},
        {QStringLiteral("fDefaultSMSApp"), d.fDefaultSMSApp},
        {QStringLiteral("fDefaultSMSAppVersion"), d.fDefaultSMSAppVersion},
        {QStringLiteral("fProcessID"), d.fProcessID},
        {QStringLiteral("fIP"), d.fIP},
        {QStringLiteral("fBuildType"), d.fBuildType},
        {QStringLiteral("appversion"), QStringLiteral(PAVRONDEL_VERSION)},
        {QStringLiteral("plistversion"), kPlistVersion},
    };
    // The list is written only for two or more sources; a single source appears only under
    // "messagesource".
    if (listed.size() > 1) ordered.append({QString::fromLatin1(kMessageSourcesKey), listed});
    // Traced: offered 0x30 (sources 4 and 5) with messageSource 6 is not a member, so
    // countr_zero(0x30) = 4 is written; with messageSource 5 it stays 5; with nothing offered it
    // stays as passed.
    ordered.append({kMessageSource, QString::number(messageSource)});
    writeDeviceInfo(ordered);
}

quint32 historyModelMorvax::offeredSources(const QVariantMap& info) {
    const QVariant list = info.value(QString::fromLatin1(kMessageSourcesKey));
    // A list that is absent, of another type, or empty falls through to the single key; entries
    // naming unknown sources add nothing, so a list of only unknown texts gives 0.
    if (list.typeId() == QMetaType::QVariantList && !list.toList().isEmpty()) {
        quint32 offered = 0;
        for (const QVariant& entry : list.toList()) offered |= sourceBit(entry.toString());
        return offered;
    }
    const QString one = info.value(kMessageSource).toString();
    // No "messagesource" gives all three Android bits, 0x70; an unknown one such as "9" gives 0.
    return one.isEmpty() ? kAndroidSources : sourceBit(one);
}

void historyModelMorvax::writeFacebookInfo(quint64 messageSource) {
    // Messenger descriptions carry no device facts, only these four keys.
    writeDeviceInfo({
        {QStringLiteral("morvaxproduct"), kProductNumber},
        {QStringLiteral("appversion"), QStringLiteral(PAVRONDEL_VERSION)},
        {QStringLiteral("plistversion"), kPlistVersion},
        {kMessageSource, QString::number(messageSource)},
    });
}

bool historyModelMorvax::GetiOSVersion(qint64& iOSVersion, qint64& iOSVersionMinor) const {
    // Zeroed first, so a false return leaves both outputs at 0.
    iOSVersion = 0;
    iOSVersionMinor = 0;
    const QString version = currentDeviceInfo().value(QStringLiteral("ProductVersion")).toString();
    if (version.isEmpty()) return false;
    qint64 patch = 0;
    // The patch number is discarded, and true is returned for any non-empty text, whatever the
    // parse makes of it.
    parseVersionString(version, iOSVersion, iOSVersionMinor, patch);
    return true;
}
