/*
 * Runs one device backup from start to end. runSteps checks the target folder, opens a device
 * session through the opener, reads usage figures over lockdown, starts the notification proxy,
 * AFC and backup services, negotiates the protocol version, takes the sync lock, writes Info.plist
 * and requests a forced full backup. messageLoop then hands each device message to
 * fastBackupMessageHandlers, and endOfBackup turns the result into the status. Per-run figures
 * live in state_, which fastBackupRun resets and fastBackupGetStatus reads under statusMutex_.
 * Abort requests from signals, device notifications, program quit or receive errors all add to
 * state_.abortCount. Run records what was opened, so cleanup undoes just that.
 */
#include "iphone/fastBackupEngine.h"

#include "iphone/fastBackupPathGuard.h"
#include "iphone/iDeviceBackupSession.h"
#include "model/PropertyList.h"
#include "platform/Dispatch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// Client label given to every lockdownOpen, in runSteps and again in makeInfoPlist.
const QString kLabel = QStringLiteral("idevicebackup");
// The one device notification that counts as an abort request; it is observed in runSteps and
// matched in fastBackupOnNotification.
const QString kCancelRequest = QStringLiteral("com.apple.itunes-client.syncCancelRequest");
// Observed so the device sends it, then ignored without a log line.
const QString kDomainChanged = QStringLiteral("com.apple.mobile.backup.domain_changed");

// Latin-1 conversion for the plain key literals in the tables below (usage counters, optional
// identifiers, iTunes file names).
QString str(const char* text) { return QString::fromLatin1(text); }

}  // namespace

// What one run holds open, for the cleanup.
struct fastBackupEngine::Run {
    // Owns the device session; cleanup resets it last, after the services and the lock are
    // released.
    std::unique_ptr<iDeviceBackupSession> session;
    QByteArray udid;
    QByteArray targetFolder;
    QString backupFolder;
    // Set just before the first service starts, so cleanup closes all three services even when a
    // later startService fails.
    bool servicesOpened = false;
    bool lockOpen = false;
    // AFC handle of the sync-lock file; it is meaningful only while lockOpen is true.
    quint64 lockHandle = 0;
    // Set only once the message loop starts; cleanup posts syncDidFinish only then, so a run that
    // stopped during setup does not announce a finished sync.
    bool loopRan = false;
};

fastBackupEngine::fastBackupEngine(SessionOpener opener, Window window)
    : opener_(std::move(opener)), window_(std::move(window)) {}

// With a diagnostics_ callback the line goes there, flagged false as plain information; otherwise
// it goes to stdout.
void fastBackupEngine::say(const QString& line) {
    if (diagnostics_) {
        diagnostics_(false, line);
        return;
    }
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// Same routing as say, but flagged true and falling back to stderr.
void fastBackupEngine::warn(const QString& line) {
    if (diagnostics_) {
        diagnostics_(true, line);
        return;
    }
    std::fputs(line.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

// A quit adds one count, and only while none is recorded, so polling during a quit does not keep
// raising the count. The result is true once any abort is recorded.
bool fastBackupEngine::aborted() {
    // The program's quit counts as an abort request, in place of a termination signal.
    if (Dispatch::isQuitting() && state_.abortCount.load() == 0) state_.abortCount.fetch_add(1);
    return state_.abortCount.load() > 0;
}

// Only increments the atomic counter; the loop notices it at its next aborted() check.
void fastBackupEngine::fastBackupOnSignal(int) { state_.abortCount.fetch_add(1); }

// Empty names are dropped. The cancel request logs and aborts, domain_changed is ignored, and any
// other observed name (suspend, resume) is only logged.
void fastBackupEngine::fastBackupOnNotification(const QString& name) {
    if (name.isEmpty()) return;
    if (name == kCancelRequest) {
        say(QStringLiteral("User has cancelled the backup process on the device."));
        state_.abortCount.fetch_add(1);
    } else if (name != kDomainChanged) {
        say(QStringLiteral("Unhandled notification '%1' (TODO: implement)").arg(name));
    }
}

// Reports whole percents and only when they change: 41.2 and then 41.9 both truncate to 41, so the
// second call reports nothing. The callback is copied before the synchronous hop to the main
// thread.
void fastBackupEngine::fastBackupReportProgress(double percent) {
    const int whole = int(percent);
    if (whole == lastReportedPercent_) return;
    lastReportedPercent_ = whole;
    if (window_.setFastBackupProgress) {
        const auto report = window_.setFastBackupProgress;
        Dispatch::mainSync([report, whole] { report(whole); });
    }
}

// Snapshot under the same lock that fastBackupRun and endOfBackup write under: success as 1 or 0,
// then the abort count and the error code.
fastBackupEngineProtocol::Status fastBackupEngine::fastBackupGetStatus() const {
    std::lock_guard lock(statusMutex_);
    return {state_.success ? 1 : 0, state_.abortCount.load(), state_.errorCode};
}

// Reads a whole device file over AFC. Any failure gives an empty array: no file info, a size of
// zero or above 64 MiB, a failed open, or a short read.
QByteArray fastBackupEngine::readDeviceFile(iDeviceBackupSession& session, const QString& path) {
    QMap<QString, QString> info;
    if (session.afcFileInfo(path, &info) != 0) return {};
    // st_size comes as text; a missing or non-numeric value converts to 0 and is then refused
    // below.
    const quint64 size = info.value(QStringLiteral("st_size")).toULongLong();
    // Device files read whole are small; a huge size is refused rather than allocated.
    if (size == 0 || size > (64u << 20)) return {};
    quint64 handle = 0;
    if (session.afcOpen(path, iDeviceBackupSession::kAfcReadOnly, &handle) != 0) return {};
    QByteArray bytes(qsizetype(size), '\0');
    quint64 done = 0;
    // Reads in pieces of at most 64 KiB; a 150000-byte file takes 65536, 65536 and 18928. A read
    // error or a zero-byte read stops the loop.
    while (done < size) {
        quint32 got = 0;
        const quint32 piece = quint32(qMin<quint64>(65536, size - done));
        if (session.afcRead(handle, bytes.data() + done, piece, &got) != 0 || got == 0) break;
        done += got;
    }
    // The handle is closed whether or not every byte arrived; a partial read is then discarded.
    session.afcClose(handle);
    return done == size ? bytes : QByteArray();
}

// The reset is done under statusMutex_, so a status request during the reset waits for it to
// finish. keepEverything_ is copied into the run state here, so it must be set before the run
// starts.
int fastBackupEngine::fastBackupRun(const QByteArray& udid, const QByteArray& targetFolder, bool ignoreMMS) {
    {
        std::lock_guard lock(statusMutex_);
        state_.ignoreAttachments = ignoreMMS;
        state_.keepEverything = keepEverything_;
        state_.success = false;
        state_.errorCode = 0;
        state_.abortCount = 0;
        state_.lastProgress = 0;
        state_.currentProgress = 0;
        state_.firstMessageSeen = false;
        state_.index.clear();
        state_.filesReceived = 0;
        state_.diskFull = false;
        state_.statusWritten = false;
    }
    // A device that goes away mid-send must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    Run run;
    const int result = runSteps(run, udid, targetFolder);
    // Cleanup runs only when a session or services were opened; failures before the opener need
    // nothing undone.
    if (run.servicesOpened || run.session) cleanup(run);
    return result;
}

// Setup failures return -1, most of them with a distinct errorCode: 998 for the folder, 995 for no
// device, 994 for lockdown, 993 and 992 for the first two services, and 1000 minus the code for
// the version exchange. Once the message loop has run it returns 0, and the outcome is then in
// state_.
int fastBackupEngine::runSteps(Run& run, const QByteArray& udid, const QByteArray& targetFolder) {
    if (targetFolder.isEmpty()) {
        say(QStringLiteral("ERROR: No target backup directory specified."));
        state_.errorCode = 998;
        return -1;
    }
    // The target must already exist as a directory; only the per-device folder below it is created
    // later.
    if (!QFileInfo(QFile::decodeName(targetFolder)).isDir()) {
        say(QStringLiteral("ERROR: Backup directory \"%1\" does not exist!")
                .arg(QFile::decodeName(targetFolder)));
        state_.errorCode = 998;
        return -1;
    }
    // A missing opener is treated like a device that cannot be found.
    run.session = opener_ ? opener_(udid) : nullptr;
    if (!run.session) {
        say(QStringLiteral("No device found with udid %1.").arg(QString::fromUtf8(udid)));
        state_.errorCode = 995;
        return -1;
    }
    iDeviceBackupSession& session = *run.session;
    run.udid = udid;
    run.targetFolder = targetFolder;
    QByteArray target = targetFolder;
    while (target.size() > 1 && target.endsWith('/')) target.chop(1);
    // Trailing slashes are trimmed except for a lone "/": "/backups//" with udid "abc" gives
    // "/backups/abc", while "/" gives "//abc".
    run.backupFolder = QFile::decodeName(target) + QLatin1Char('/') + QString::fromUtf8(udid);
    const QString infoPath = run.backupFolder + QStringLiteral("/Info.plist");
    say(QStringLiteral("Backup directory is \"%1\"").arg(QFile::decodeName(target)));

    // This lockdown connection serves the usage and encryption queries and the service starts; it
    // is closed right after the backup service starts.
    int code = session.lockdownOpen(kLabel);
    if (code != 0) {
        say(QStringLiteral("ERROR: Could not connect to lockdownd, error code %1").arg(code));
        state_.errorCode = 994;
        return -1;
    }

    // The device's usage figures; the camera's is added to the free space reported to it.
    QVariant usage;
    // Only integer entries of a map reply are taken; a missing key or a value of any other type
    // leaves that counter at 0.
    if (session.lockdownGetValue(QStringLiteral("com.apple.disk_usage.factory"), QString(), &usage) == 0 &&
        usage.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = usage.toMap();
        const std::pair<const char*, quint64*> counters[] = {
            {"CameraUsage", &state_.cameraUsage},       {"MediaCacheUsage", &state_.mediaCacheUsage},
            {"PhotoUsage", &state_.photoUsage},         {"NotesUsage", &state_.notesUsage},
            {"VoicemailUsage", &state_.voicemailUsage}, {"WebAppCacheUsage", &state_.webAppCacheUsage},
            {"CalendarUsage", &state_.calendarUsage}};
        for (const auto& [key, counter] : counters) {
            *counter = 0;
            const QVariant value = map.value(str(key));
            if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::ULongLong)
                *counter = value.toULongLong();
        }
    } else {
        // Without a usable map every counter is zeroed, so no figure from a former run lingers.
        state_.cameraUsage = state_.mediaCacheUsage = state_.photoUsage = state_.notesUsage = 0;
        state_.voicemailUsage = state_.webAppCacheUsage = state_.calendarUsage = 0;
        say(QStringLiteral("Could not create dict iterator"));
    }
    say(QStringLiteral("NotesUsage %1; VoicemailUsage %2; WebAppCacheUsage %3; CalendarUsage:%4;")
            .arg(state_.notesUsage)
            .arg(state_.voicemailUsage)
            .arg(state_.webAppCacheUsage)
            .arg(state_.calendarUsage));

    QVariant willEncryptValue;
    session.lockdownGetValue(QStringLiteral("com.apple.mobile.backup"), QStringLiteral("WillEncrypt"),
                             &willEncryptValue);
    // The query's result is not checked; a missing value converts to false and the backup is
    // reported as unencrypted.
    const bool willEncrypt = willEncryptValue.toBool();

    // Set before the first start, so cleanup closes the services even if this one fails.
    run.servicesOpened = true;
    quint16 port = 0;
    QString errorText;
    code = session.startService(iDeviceBackupSession::NotificationProxy, &port, &errorText);
    // A port of 0 counts as a failure even when the call returned 0.
    if (code != 0 || port == 0) {
        say(QStringLiteral("ERROR: Could not start service 2 com.apple.mobile.notification_proxy: %1")
                .arg(errorText));
        state_.errorCode = 993;
        return -1;
    }
    // Suspend and resume requests are observed as well, but fastBackupOnNotification only logs
    // them.
    session.observeNotifications(
        {kCancelRequest, QStringLiteral("com.apple.itunes-client.syncSuspendRequest"),
         QStringLiteral("com.apple.itunes-client.syncResumeRequest"), kDomainChanged},
        [this](const QString& name) { fastBackupOnNotification(name); });

    code = session.startService(iDeviceBackupSession::Afc, &port, &errorText);
    if (code != 0 || port == 0) {
        say(QStringLiteral("ERROR: Could not start service 3 com.apple.afc: %1").arg(errorText));
        state_.errorCode = 992;
        return -1;
    }

    code = session.startService(iDeviceBackupSession::Backup, &port, &errorText);
    // Closed before the result is checked, so the failure path and the success path both leave
    // lockdown closed; makeInfoPlist opens it again.
    session.lockdownClose();
    if (code != 0 || port == 0) {
        say(QStringLiteral("ERROR: Could not start service 4 com.apple.mobilebackup2: %1").arg(errorText));
        return -1;
    }
    say(QStringLiteral("Started \"com.apple.mobilebackup2\" service on port %1.").arg(port));

    double remoteVersion = 0;
    // Offers versions 2.0 and 2.1. On failure the error code is 1000 minus the code: a code of -3
    // gives 1003.
    code = session.versionExchange({2.0, 2.1}, &remoteVersion);
    if (code != 0) {
        say(QStringLiteral("Could not perform backup protocol version exchange, error code %1").arg(code));
        state_.errorCode = 1000 - code;
        return -1;
    }
    say(QStringLiteral("Negotiated Protocol Version %1").arg(remoteVersion, 0, 'f', 1));

    // Checked before the sync lock is taken, so an abort during setup ends the run without locking
    // the device.
    if (aborted()) {
        say(QStringLiteral("Aborting as requested by user..."));
        return -1;
    }

    QString modeMessage = QStringLiteral("Full backup mode.");
    // A readable Info.plist only changes the message shown; the request below always forces a full
    // backup.
    if (QFileInfo::exists(infoPath)) {
        say(QStringLiteral("Reading Info.plist from backup."));
        if (PropertyList::readFile(infoPath))
            modeMessage = QStringLiteral("Incremental backup mode.");
        else
            say(QStringLiteral("Could not read Info.plist"));
    }

    // The sync lock.
    session.postNotification(QStringLiteral("com.apple.itunes-mobdev.syncWillStart"));
    // If the lock file cannot be opened, the backup goes on without a sync lock.
    if (session.afcOpen(QStringLiteral("/com.apple.itunes.lock_sync"), iDeviceBackupSession::kAfcReadWrite,
                        &run.lockHandle) == 0) {
        run.lockOpen = true;
        session.postNotification(QStringLiteral("com.apple.itunes-mobdev.syncLockRequest"));
        bool locked = false;
        bool lockError = false;
        // Up to 50 tries 200 ms apart, about ten seconds in all. The sleep_ hook replaces the real
        // wait when it is set.
        for (int attempt = 0; attempt < 50 && !locked && !lockError; ++attempt) {
            const int result = session.afcLock(run.lockHandle, iDeviceBackupSession::kAfcLockExclusive);
            if (result == 0) {
                locked = true;
            } else if (result == iDeviceBackupSession::kAfcWouldBlock) {
                if (sleep_)
                    sleep_(200);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
            } else {
                warn(QStringLiteral("ERROR: could not lock file! error code: %1").arg(result));
                lockError = true;
            }
        }
        // On a timeout or a lock error the handle is closed and lockOpen cleared, so cleanup does
        // not try to unlock it.
        if (!locked) {
            if (!lockError) warn(QStringLiteral("ERROR: timeout while locking for sync"));
            session.afcClose(run.lockHandle);
            run.lockOpen = false;
            return -1;
        }
        session.postNotification(QStringLiteral("com.apple.itunes-mobdev.syncDidStart"));
    }

    say(QStringLiteral("Starting backup..."));
    ::mkdir(QFile::encodeName(run.backupFolder).constData(), 0755);

    // The file index from the folder's former run is loaded before any message arrives;
    // endOfBackup writes it back.
    state_.index.load(run.backupFolder + QStringLiteral("/BackupFilesInfo.plist"));

    QVariantMap info;
    // A failure here does not stop the request: the backup is still requested, then the run
    // returns -1 before the message loop.
    const bool haveInfo = makeInfoPlist(run, udid, &info);
    if (!haveInfo) {
        warn(QStringLiteral("Failed to generate Info.plist - aborting"));
    } else {
        // The old file is removed first, then the new one is written atomically.
        QFile::remove(infoPath);
        PropertyList::writeFileAtomically(infoPath, info);
    }

    say(QStringLiteral("Enforcing full backup from device."));
    say(willEncrypt ? QStringLiteral("Backup will be encrypted.")
                    : QStringLiteral("Backup will be unencrypted."));
    say(QStringLiteral("Requesting backup from device..."));
    // The UDID goes as both target and source identifier, and ForceFullBackup is always true.
    code = session.sendRequest(QStringLiteral("Backup"), QString::fromUtf8(udid), QString::fromUtf8(udid),
                               QVariantMap{{QStringLiteral("ForceFullBackup"), true}});
    if (code != 0) {
        if (code == iDeviceBackupSession::kBackupReplyNotOk)
            say(QStringLiteral(
                "ERROR: Could not start backup process: device refused to start the backup process."));
        else if (code == iDeviceBackupSession::kBackupBadVersion)
            say(QStringLiteral("ERROR: Could not start backup process: backup protocol version mismatch!"));
        else
            say(QStringLiteral("ERROR: Could not start backup process: unspecified error occurred"));
        return -1;
    }
    say(modeMessage);
    // Reached only after the device accepted the request, so the device is asked to back up even
    // though the loop never runs.
    if (!haveInfo) return -1;

    // The loop's result goes only into endOfBackup; runSteps itself reports 0 from here on.
    run.loopRan = true;
    const int result = messageLoop(run);
    endOfBackup(run, result);
    return 0;
}

// Returns false only when lockdown cannot be opened. Missing values and unreadable files just
// leave their keys out or fall back to defaults.
bool fastBackupEngine::makeInfoPlist(Run& run, const QByteArray& udid, QVariantMap* info) {
    iDeviceBackupSession& session = *run.session;
    if (session.lockdownOpen(kLabel) != 0) return false;
    QVariant all;
    // Empty domain and key ask for the device's whole value dictionary; the keys below are taken
    // from it.
    session.lockdownGetValue(QString(), QString(), &all);
    QVariant itunesSettings;
    session.lockdownGetValue(QStringLiteral("com.apple.iTunes"), QString(), &itunesSettings);
    QVariant minVersion;
    session.lockdownGetValue(QStringLiteral("com.apple.mobile.iTunes"), QStringLiteral("MinITunesVersion"),
                             &minVersion);
    session.lockdownClose();
    const QVariantMap values = all.toMap();

    QVariantList apps;
    session.browseUserApps(&apps);
    // Without springboard the apps are still listed, only without placeholder icons.
    const bool springboard = session.startSpringboard();
    if (!springboard) say(QStringLiteral("Couldn't establish sbservices connection. Continuing anyway."));

    QVariantMap applications;
    QVariantList installed;
    for (const QVariant& item : apps) {
        const QVariantMap app = item.toMap();
        const QString bundle = app.value(QStringLiteral("CFBundleIdentifier")).toString();
        // An app without a bundle identifier is skipped entirely. One without SINF or iTunes
        // metadata is listed as installed but gets no Applications entry.
        if (bundle.isEmpty()) continue;
        installed << bundle;
        const QVariant sinf = app.value(QStringLiteral("ApplicationSINF"));
        const QVariant metadata = app.value(QStringLiteral("iTunesMetadata"));
        if (!sinf.isValid() || !metadata.isValid()) continue;
        QVariantMap entry{{QStringLiteral("ApplicationSINF"), sinf},
                          {QStringLiteral("iTunesMetadata"), metadata}};
        if (springboard) {
            const QByteArray icon = session.iconPngData(bundle);
            if (!icon.isEmpty()) entry.insert(QStringLiteral("PlaceholderIcon"), icon);
        }
        applications.insert(bundle, entry);
    }

    // A fresh 32-character GUID is made for each run, each character drawn at random from this
    // 16-character alphabet.
    static const char kHex[] = "ABCDEF0123456789";
    QString guid;
    for (int i = 0; i < 32; ++i) guid += QLatin1Char(kHex[QRandomGenerator::global()->bounded(16)]);

    QVariantMap plist;
    plist.insert(QStringLiteral("Applications"), applications);
    plist.insert(QStringLiteral("Build Version"), values.value(QStringLiteral("BuildVersion")));
    plist.insert(QStringLiteral("Device Name"), values.value(QStringLiteral("DeviceName")));
    plist.insert(QStringLiteral("Display Name"), values.value(QStringLiteral("DeviceName")));
    plist.insert(QStringLiteral("GUID"), guid);
    // These identifiers are copied only when the device reports them.
    const std::pair<const char*, const char*> optional[] = {{"ICCID", "IntegratedCircuitCardIdentity"},
                                                            {"IMEI", "InternationalMobileEquipmentIdentity"},
                                                            {"MEID", "MobileEquipmentIdentifier"}};
    for (const auto& [key, source] : optional)
        if (values.contains(str(source))) plist.insert(str(key), values.value(str(source)));
    plist.insert(QStringLiteral("Installed Applications"), installed);
    plist.insert(QStringLiteral("Last Backup Date"), QDateTime::currentDateTimeUtc());
    const QVariant phone = values.value(QStringLiteral("PhoneNumber"));
    // The phone number is kept only when it is a string.
    if (phone.typeId() == QMetaType::QString) plist.insert(QStringLiteral("Phone Number"), phone);
    plist.insert(QStringLiteral("Product Type"), values.value(QStringLiteral("ProductType")));
    plist.insert(QStringLiteral("Product Version"), values.value(QStringLiteral("ProductVersion")));
    plist.insert(QStringLiteral("Serial Number"), values.value(QStringLiteral("SerialNumber")));
    plist.insert(QStringLiteral("Target Identifier"), QString::fromUtf8(udid));
    plist.insert(QStringLiteral("Target Type"), QStringLiteral("Device"));
    plist.insert(QStringLiteral("Unique Identifier"), QString::fromUtf8(udid).toUpper());
    // Values the device did not give are left out: a plist has no null.
    for (auto it = plist.begin(); it != plist.end();) it = it->isValid() ? std::next(it) : plist.erase(it);

    // The iBooks data is embedded as raw bytes, and only when the whole file could be read.
    const QByteArray books = readDeviceFile(session, QStringLiteral("/Books/iBooksData2.plist"));
    if (!books.isEmpty()) plist.insert(QStringLiteral("iBooks Data 2"), books);
    QVariantMap itunesFiles;
    // Each of these iTunes_Control files becomes an entry only when it was read whole; the map
    // itself is always present, maybe empty.
    for (const char* name : {"ApertureAlbumPrefs", "IC-Info.sidb", "IC-Info.sidv", "PhotosFolderAlbums",
                             "PhotosFolderName", "PhotosFolderPrefs", "VoiceMemos.plist", "iPhotoAlbumPrefs",
                             "iTunesApplicationIDs", "iTunesPrefs", "iTunesPrefs.plist"}) {
        const QByteArray bytes =
            readDeviceFile(session, QStringLiteral("/iTunes_Control/iTunes/") + str(name));
        if (!bytes.isEmpty()) itunesFiles.insert(str(name), bytes);
    }
    plist.insert(QStringLiteral("iTunes Files"), itunesFiles);
    // Falls back to an empty map for the settings and to "10.0.1" for the version when the device
    // gives no value of the right type.
    plist.insert(QStringLiteral("iTunes Settings"),
                 itunesSettings.typeId() == QMetaType::QVariantMap ? itunesSettings : QVariantMap());
    plist.insert(QStringLiteral("iTunes Version"), minVersion.typeId() == QMetaType::QString
                                                       ? minVersion.toString()
                                                       : QStringLiteral("10.0.1"));
    *info = plist;
    return true;
}

// The path guard keeps handler paths within the target folder and the UDID. The hooks route
// aborts, progress and logging back to this engine, and write_ passes through unchanged. Returns
// -1 on a disconnect or an abort, or whatever the process-message handler returns.
int fastBackupEngine::messageLoop(Run& run) {
    iDeviceBackupSession& session = *run.session;
    fastBackupPathGuard guard(run.targetFolder, run.udid);
    fastBackupMessageHandlers::Hooks hooks;
    hooks.aborted = [this] { return aborted(); };
    hooks.reportProgress = [this](double percent) { fastBackupReportProgress(percent); };
    hooks.say = [this](const QString& line) { say(line); };
    hooks.warn = [this](const QString& line) { warn(line); };
    hooks.write = write_;
    fastBackupMessageHandlers handlers(session, state_, guard, hooks);
    QByteArray target = run.targetFolder;

    bool reached100 = false;
    for (;;) {
        QVariantList message;
        QString name;
        const int code = session.receiveMessage(&message, &name);
        // A receive timeout falls through to the abort check, so a silent device still lets a
        // signal, quit or cancel end the loop.
        if (code == iDeviceBackupSession::kBackupReceiveTimeout) {
            // nothing this time
        } else if (code != 0) {
            say(QStringLiteral("ERROR: Could not receive from mobilebackup2 (%1)").arg(code));
            // Any other receive error becomes the negated code as the error code, plus one abort.
            state_.errorCode = -code;
            state_.abortCount.fetch_add(1);
        } else {
            // Only on the first message: the start-backup view is shown again on the main thread
            // when the right area shows another view type; the window hooks are copied for that
            // hop.
            if (!state_.firstMessageSeen) {
                state_.firstMessageSeen = true;
                // The loader comes back when something else (the trust guide) fills the right area.
                if (window_.currentRightViewType && window_.showStartBackup) {
                    const auto window = window_;
                    Dispatch::mainSync([window] {
                        if (window.currentRightViewType() != 0) window.showStartBackup(true);
                    });
                }
            }
            if (name == QLatin1String("DLMessageDownloadFiles")) {
                handlers.handleDownloadFiles(message);
            } else if (name == QLatin1String("DLMessageUploadFiles")) {
                handlers.handleUploadFiles(message);
            } else if (name == QLatin1String("DLMessageGetFreeDiskSpace")) {
                // Free space is asked of the target folder, not of the per-device folder.
                handlers.handleGetFreeDiskSpace(target);
            } else if (name == QLatin1String("DLMessagePurgeDiskSpace")) {
                handlers.handlePurgeDiskSpace();
            } else if (name == QLatin1String("DLContentsOfDirectory")) {
                handlers.handleContentsOfDirectory(message);
            } else if (name == QLatin1String("DLMessageCreateDirectory")) {
                handlers.handleCreateDirectory(message);
            } else if (name == QLatin1String("DLMessageMoveFiles") ||
                       name == QLatin1String("DLMessageMoveItems")) {
                handlers.handleMoveItems(message);
            } else if (name == QLatin1String("DLMessageRemoveFiles") ||
                       name == QLatin1String("DLMessageRemoveItems")) {
                handlers.handleRemoveItems(message);
            } else if (name == QLatin1String("DLMessageCopyItem")) {
                handlers.handleCopyItem(message);
            } else if (name == QLatin1String("DLMessageDisconnect")) {
                return -1;
            } else if (name == QLatin1String("DLMessageProcessMessage")) {
                return handlers.handleProcessMessage(message);
            } else {
                say(QStringLiteral("unknown dlmsg %1:").arg(name));
            }
            // After each handled message, progress is reported while it is above 0 until it
            // reaches 100; after that no more reports are made. A progress of 37.5 is shown as 37.
            if (!reached100 && state_.currentProgress > 0) {
                reached100 = state_.currentProgress >= 100;
                fastBackupReportProgress(state_.currentProgress);
                state_.lastProgress = state_.currentProgress;
            }
        }
        // Checked after every pass, timeouts included.
        if (aborted()) return -1;
    }
}

// Decides the outcome: the device must have written a "finished" SnapshotState in this run. Then a
// loop result of 0 is success, -105 and -208 give errors 105 and 208, and any other result still
// counts as success with a notice. Unfinished runs give 997 for a full disk, 996 for an abort, or
// otherwise the negated result (-1 gives 1).
void fastBackupEngine::endOfBackup(Run& run, int result) {
    say(QStringLiteral("Received %1 files from device.").arg(state_.filesReceived));
    bool finished = false;
    const std::optional<QVariant> status =
        PropertyList::readFile(run.backupFolder + QStringLiteral("/Status.plist"));
    if (!status) {
        say(QStringLiteral("Could not read Status.plist!"));
    } else {
        const QVariant state = status->toMap().value(QStringLiteral("SnapshotState"));
        if (state.typeId() != QMetaType::QString)
            say(
                QStringLiteral("mb2_status_check_snapshot_state: ERROR could not get SnapshotState key from "
                               "Status.plist!"));
        // Only a status the device wrote in this run counts: the folder keeps a former run's.
        finished = state.toString() == QLatin1String("finished") && state_.statusWritten;
    }
    {
        std::lock_guard lock(statusMutex_);
        if (finished) {
            say(QStringLiteral("Backup Successful."));
            if (result == 0) {
                state_.success = true;
            } else if (result == -105) {
                state_.errorCode = 105;
            } else if (result == -208) {
                state_.errorCode = 208;
            } else {
                state_.success = true;
                say(QStringLiteral("Backup Failed Notified: (Error Code %1).").arg(-result));
            }
        } else if (state_.diskFull) {
            say(QStringLiteral("Backup Failed: the target disk is full."));
            state_.errorCode = 997;
        } else if (state_.abortCount.load() > 0) {
            say(QStringLiteral("Backup Aborted."));
            state_.errorCode = 996;
        } else {
            say(QStringLiteral("Backup Failed (Error Code %1).").arg(-result));
            state_.errorCode = -result;
        }
    }
    // The index is written whatever the outcome, so files received in a failed run stay recorded.
    if (!state_.index.write(run.backupFolder + QStringLiteral("/BackupFilesInfo.plist")))
        warn(QStringLiteral("Could not write BackupFilesInfo.plist"));
}

// The order matters: the sync lock is released and closed first, then lockdown is closed if setup
// left it open, then the three services, and the session last.
void fastBackupEngine::cleanup(Run& run) {
    if (!run.session) return;
    iDeviceBackupSession& session = *run.session;
    if (run.lockOpen) {
        session.afcLock(run.lockHandle, iDeviceBackupSession::kAfcUnlock);
        session.afcClose(run.lockHandle);
        run.lockOpen = false;
        // syncDidFinish is posted only when a sync lock had been taken and the message loop ran.
        if (run.loopRan) session.postNotification(QStringLiteral("com.apple.itunes-mobdev.syncDidFinish"));
    }
    if (session.lockdownIsOpen()) session.lockdownClose();
    if (run.servicesOpened) {
        session.closeService(iDeviceBackupSession::Backup);
        session.closeService(iDeviceBackupSession::Afc);
        session.closeService(iDeviceBackupSession::NotificationProxy);
    }
    run.session.reset();
}
