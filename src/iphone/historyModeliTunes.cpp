/*
 * Reads the three description property lists of a device-backup folder into a shared description
 * and files it by folder path in backups(), guarded by mutex_. plistDictionary feeds infoValues,
 * manifestValues and statusValues, which keep only the listed keys. readiTunesBackup then renames
 * those keys into the description's own, and later sources override earlier ones. The file also
 * records the state of the device-backup folder in the settings store and parses iOS versions from
 * "ProductVersion". It answers the host's working folder and source type, with empty and 0 when
 * the host gives no function.
 */
#include "iphone/historyModeliTunes.h"

#include "model/PropertyList.h"
#include "model/commonController.h"
#include "platform/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace {

// The root dictionary of a description file (empty when the file is missing or damaged);
// `refusal` says why, when it was built to break its reader.
QVariantMap plistDictionary(const QString& path, QString* refusal = nullptr) {
    // The problem stays None unless readFile reports one. Only TooDeep and TooManyValues fill
    // `refusal`, so a merely damaged file comes back as an empty map and leaves `refusal`
    // untouched.
    PropertyListCheck::Problem problem = PropertyListCheck::Problem::None;
    const std::optional<QVariant> root = PropertyList::readFile(path, &problem);
    if (refusal && (problem == PropertyListCheck::Problem::TooDeep ||
                    problem == PropertyListCheck::Problem::TooManyValues))
        *refusal =
            QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), PropertyListCheck::describe(problem));
    // A root that is not a dictionary also gives an empty map, because QVariant::toMap returns an
    // empty map for other types.
    return root ? root->toMap() : QVariantMap();
}

// Copies only the listed keys that are present. An absent key stays absent instead of appearing as
// a null value, which is what the copyIfPresent checks depend on.
QVariantMap keep(const QVariantMap& map, std::initializer_list<const char*> keys) {
    QVariantMap result;
    for (const char* key : keys) {
        const QString name = QString::fromLatin1(key);
        const auto found = map.constFind(name);
        if (found != map.constEnd()) result.insert(name, *found);
    }
    return result;
}

// Copies whatever value is there, even an empty one, and overwrites anything already under toKey.
void copyIfPresent(const QVariantMap& from, const char* fromKey, QVariantMap& to, const char* toKey) {
    const auto found = from.constFind(QString::fromLatin1(fromKey));
    if (found != from.constEnd()) to.insert(QString::fromLatin1(toKey), *found);
}

// Converts the value to text and skips empty text, so an empty later source never wipes a value
// that an earlier one set.
void copyIfNotEmpty(const QVariantMap& from, const char* fromKey, QVariantMap& to, const char* toKey) {
    const QString text = from.value(QString::fromLatin1(fromKey)).toString();
    if (!text.isEmpty()) to.insert(QString::fromLatin1(toKey), text);
}

// The leading integer of a text, as the phone's own number parsing reads it ("16a" is 16).
qint64 leadingInteger(const QString& text) {
    // Example: " 16a " trims to "16a", the scan stops at 2, and "16" gives 16. For "abc" or "" the
    // scan stays at 0, and toLongLong of empty text gives 0.
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+'))) ++end;
    while (end < trimmed.size() && trimmed[end].isDigit() && end < 19) ++end;
    return trimmed.left(end).toLongLong();
}

}  // namespace

historyModeliTunes::historyModeliTunes(QString dataStorePath)
    : dataStorePath_(dataStorePath.isEmpty() ? DataFolder::path() : std::move(dataStorePath)) {
    // The trailing slash lets file names be appended by plain concatenation, as extractFileSMS
    // does.
    if (!dataStorePath_.endsWith(QLatin1Char('/'))) dataStorePath_ += QLatin1Char('/');
}

QMap<QString, iTunesBackupInfoPtr> historyModeliTunes::backups() const {
    // Returns a copy taken under the lock, so callers can walk it without holding mutex_. The
    // descriptions themselves are shared pointers and are not copied.
    std::lock_guard lock(mutex_);
    return backups_;
}

void historyModeliTunes::setBackups(const QMap<QString, iTunesBackupInfoPtr>& backups) {
    std::lock_guard lock(mutex_);
    backups_ = backups;
}

QString historyModeliTunes::deviceBackupFolder() {
    return DataFolder::path() + QStringLiteral("MobileSync/Backup");
}

void historyModeliTunes::checkiTunesBackupPathSymLinkStatus() {
    const QString path = deviceBackupFolder();
    const std::filesystem::path native = QFile::encodeName(path).toStdString();
    std::error_code error;
    quint64 status;
    // symlink_status does not follow the link. If it fails, it reports no link, and the folder
    // test in the else branch decides.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(native, error))) {
        // The link's content as stored, not resolved: the folder actions put it back as it was.
        const std::filesystem::path target = std::filesystem::read_symlink(native, error);
        // exists follows the link: 0 when the target is there, 3 when the link dangles.
        status = std::filesystem::exists(native, error) ? 0 : 3;
        commonController::sharedInstance().setVar(QStringLiteral("CONST_iTunesBackupSymLinkTargetDir"),
                                                  QFile::decodeName(target.c_str()));
    } else {
        // 1 for a real folder, 2 for nothing or a plain file.
        status = QFileInfo(path).isDir() ? 1 : 2;
    }
    iTunesBackupSymLinkStatus_ = status;
    commonController::sharedInstance().setVar(QStringLiteral("CONST_iTunesBackupSymLinkStatus"), status);
}

bool historyModeliTunes::readiTunesBackups(bool* flag) {
    if (flag) *flag = true;
    return true;
}

namespace {

QVariantMap infoValues(const QVariantMap& plist) {
    return keep(plist, {"Device Name", "Display Name", "Phone Number", "Product Name", "Product Type",
                        "Product Version", "Target Identifier", "Unique Identifier", "iTunes Version",
                        "Last Backup Date"});
}

QVariantMap manifestValues(const QVariantMap& plist) {
    QVariantMap result = keep(plist, {"SystemDomainsVersion", "Date", "Version", "IsEncrypted",
                                      "BackupKeyBag", "WasPasscodeSet", "Lockdown", "ManifestKey"});
    const auto encrypted = result.find(QStringLiteral("IsEncrypted"));
    // Recodes the flag as 2 for encrypted and 1 for plain. These are the state values the
    // extraction tests, where 2 is refused.
    if (encrypted != result.end()) *encrypted = encrypted->toBool() ? 2 : 1;
    return result;
}

QVariantMap statusValues(const QVariantMap& plist) { return keep(plist, {"Date", "Version"}); }

}  // namespace

// The static readers pass no refusal, so a refused file simply gives an empty map here.
QVariantMap historyModeliTunes::readiTunesBackupInfoPlist(const QString& path) {
    return infoValues(plistDictionary(path));
}

QVariantMap historyModeliTunes::readiTunesBackupManifestPlist(const QString& path) {
    return manifestValues(plistDictionary(path));
}

QVariantMap historyModeliTunes::readiTunesBackupStatusPlist(const QString& path) {
    return statusValues(plistDictionary(path));
}

bool historyModeliTunes::readiTunesBackup(const QString& path, const QVariant& backupMode, QString* refusal) {
    // A damaged description only leaves its values out; one built to break its reader (a
    // device or a folder from outside) makes the whole backup untrusted. Each is read once.
    QVariantMap plists[3];
    const char* const names[3] = {"Info.plist", "Manifest.plist", "Status.plist"};
    // Each file is read once. A refusal in any of them returns false before anything is filed, and
    // a missing file is skipped with its map left empty.
    for (int i = 0; i < 3; ++i) {
        const QString file = path + QString::fromLatin1(names[i]);
        if (!QFileInfo::exists(file)) continue;
        QString why;
        plists[i] = plistDictionary(file, &why);
        if (why.isEmpty()) continue;
        if (refusal) *refusal = why;
        return false;
    }
    QVariantMap info;
    info.insert(QStringLiteral("filepath"), path);

    if (QFileInfo::exists(path + QStringLiteral("Info.plist"))) {
        const QVariantMap plist = infoValues(plists[0]);
        // Info.plist goes first, so the Manifest's Lockdown values and the Status values below
        // override what it sets under the same keys.
        copyIfPresent(plist, "Device Name", info, "alias");
        copyIfPresent(plist, "Display Name", info, "alias2");
        copyIfPresent(plist, "Last Backup Date", info, "lastbackupdate");
        copyIfPresent(plist, "Product Type", info, "ProductType");
        copyIfPresent(plist, "Product Version", info, "ProductVersion");
        copyIfPresent(plist, "iTunes Version", info, "iTunesVersion");
        copyIfNotEmpty(plist, "Unique Identifier", info, "UniqueDeviceID");
        // A non-empty Target Identifier overrides the Unique Identifier set on the line before.
        copyIfNotEmpty(plist, "Target Identifier", info, "UniqueDeviceID");
    }
    if (QFileInfo::exists(path + QStringLiteral("Manifest.plist"))) {
        const QVariantMap plist = manifestValues(plists[1]);
        // The Manifest's Date sets createdate, and the Status Date, when present, replaces it
        // further down.
        copyIfPresent(plist, "Date", info, "createdate");
        const auto lockdown = plist.constFind(QStringLiteral("Lockdown"));
        // Lockdown's device name, type, version and UDID override the Info.plist values because
        // they are applied later.
        if (lockdown != plist.constEnd()) {
            const QVariantMap values = lockdown->toMap();
            copyIfPresent(values, "DeviceName", info, "alias");
            copyIfPresent(values, "ProductType", info, "ProductType");
            copyIfPresent(values, "ProductVersion", info, "ProductVersion");
            copyIfPresent(values, "UniqueDeviceID", info, "UniqueDeviceID");
        }
        // The whole kept manifest is stored under "plist", even when the file was damaged and the
        // map is empty.
        info.insert(QStringLiteral("plist"), plist);
    }
    if (QFileInfo::exists(path + QStringLiteral("Status.plist"))) {
        const QVariantMap plist = statusValues(plists[2]);
        copyIfPresent(plist, "Date", info, "createdate");
        copyIfNotEmpty(plist, "Version", info, "statusversion");
    }
    info.insert(QStringLiteral("backupmode"), backupMode);

    static const char* const kMarkers[] = {"3d0d7e5fb2ce288813306e4d4636395e047a3d28",
                                           "be7e71b773c6d7d4114a8acf0529f623f3884bfb",
                                           "681840b90e793135c38aafed9c9694011cfe95e0"};
    std::optional<bool> sharded;
    // The sharded layout is tried first: path + the name's first two characters + "/" + name, e.g.
    // "ab/ab…" for a name starting "ab".
    for (const char* marker : kMarkers) {
        const QString name = QString::fromLatin1(marker);
        if (QFileInfo::exists(path + name.left(2) + QLatin1Char('/') + name)) {
            sharded = true;
            break;
        }
    }
    // `!sharded` tests whether the optional holds a value, not its bool. The flat search runs only
    // when no sharded marker was found, and once it sets false the next check lets filing go on.
    if (!sharded) {
        for (const char* marker : kMarkers) {
            if (QFileInfo::exists(path + QString::fromLatin1(marker))) {
                sharded = false;
                break;
            }
        }
    }
    // When neither layout has a marker, nothing is filed but true is returned, so callers must
    // look up the entry to know.
    if (!sharded) return true;
    info.insert(QStringLiteral("isiOS10"), *sharded);
    std::lock_guard lock(mutex_);
    // insert replaces any earlier description of the same folder.
    backups_.insert(path, std::make_shared<iTunesBackupInfo>(std::move(info)));
    return true;
}

bool historyModeliTunes::GetiOSVersion(const QVariantMap& backupInfo, qint64* iOSVersionMajor,
                                       qint64* iOSVersionMinor) {
    if (iOSVersionMajor) *iOSVersionMajor = 0;
    if (iOSVersionMinor) *iOSVersionMinor = 0;
    // Examples: "16.4.1" gives 16 and 4, "17" gives 17 and 0, ".5" gives 0 and 5. Splitting
    // non-empty text always yields at least one piece, so pieces[0] exists.
    const QString version = backupInfo.value(QStringLiteral("ProductVersion")).toString();
    if (version.isEmpty()) return false;
    const QStringList pieces = version.split(QLatin1Char('.'));
    if (!pieces[0].isEmpty() && iOSVersionMajor) *iOSVersionMajor = leadingInteger(pieces[0]);
    if (pieces.size() > 1 && !pieces[1].isEmpty() && iOSVersionMinor)
        *iOSVersionMinor = leadingInteger(pieces[1]);
    return true;
}

bool historyModeliTunes::GetiOSVersion(const iTunesBackupInfoPtr& backupInfo, qint64* iOSVersionMajor,
                                       qint64* iOSVersionMinor) const {
    // A null description is read as an empty map, so the call returns false with both numbers 0.
    return GetiOSVersion(backupInfo ? backupInfo->values() : QVariantMap(), iOSVersionMajor, iOSVersionMinor);
}

QString historyModeliTunes::workingFolder() const {
    // Empty when the host has no workingFolder function or it returns empty text; otherwise it
    // always ends in "/".
    QString folder = host_.workingFolder ? host_.workingFolder() : QString();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// 0 when the host has no function. That matches neither history entry type, so the SMS extraction
// refuses.
quint64 historyModeliTunes::currentSource() const { return host_.currentSource ? host_.currentSource() : 0; }
