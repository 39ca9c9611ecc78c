#include "iphone/iDeviceBackupFlow.h"

#include "iphone/fastBackupEngineProtocol.h"
#include "iphone/fileRelayProtocol.h"
#include "iphone/fullBackupProtocol.h"
#include "iphone/iDeviceBackupReaderProtocol.h"
#include "iphone/iDeviceFlowHost.h"
#include "iphone/iDeviceInfoSource.h"
#include "iphone/logindIdleInhibitor.h"
#include "iphone/method1Controller.h"
#include "model/PropertyList.h"
#include "model/commonController.h"
#include "platform/DataFolder.h"
#include "platform/Deadline.h"
#include "platform/Dispatch.h"
#include "platform/SafePath.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <tuple>
#include <utility>

namespace {

const QString kFastMode = QStringLiteral("1");
const QString kPleaseWait = QStringLiteral("iDevice Connected, Please Wait...");
const QString kEnterPasscode = QStringLiteral("Enter passcode on your iPhone");
const QString kFullMode = QStringLiteral("0");
const QString kWarningImage = QStringLiteral("exclamation-triangle-fill");
// The history cell type of the connected iPhone's row.
constexpr quint64 kiDeviceRow = 6;

QString setting(const char* key, const char* defaultValue) {
    return commonController::sharedInstance()
        .getVar(QString::fromLatin1(key), QString::fromLatin1(defaultValue))
        .toString();
}

logindIdleInhibitor& idleInhibitor() {
    static logindIdleInhibitor inhibitor;
    return inhibitor;
}

}  // namespace

iDeviceBackupFlow::iDeviceBackupFlow(const Parts& parts)
    : parts_(parts), sleepAssertion_([](bool on) {
          if (on)
              idleInhibitor().take(QStringLiteral("USB Dont Sleep"));
          else
              idleInhibitor().release();
      }) {}

iDeviceBackupFlow::~iDeviceBackupFlow() {
    alive_.reset();
    if (!fastBackupThread_.joinable()) return;
    // While the program quits the engine takes the quit as an abort already; otherwise it is
    // asked to stop. Its calls onto the main thread, which waits here, return at once.
    if (!fastBackupThread_.done() && parts_.fastBackup) parts_.fastBackup->fastBackupAbort();
    const Dispatch::ReleasedWorker released(fastBackupThread_.id());
    fastBackupThread_.join();
}

// ---- the window's lock --------------------------------------------------------------------

bool iDeviceBackupFlow::takeLock() {
    if (holdsLock_) return true;
    holdsLock_ = parts_.host && parts_.host->takeDontClickIfFree();
    return holdsLock_;
}

void iDeviceBackupFlow::releaseLock() {
    // Only the flow's own lock: another task's (a transfer, a reading, a save) stays with it.
    if (!std::exchange(holdsLock_, false)) return;
    if (parts_.host) parts_.host->setDontClick(false);
}

void iDeviceBackupFlow::waitForLock(PendingStart start) {
    if (start != PendingStart::None) pendingStart_ = start;
    if (waitingForLock_) return;
    waitingForLock_ = true;
    if (!lockTimer_) {
        lockTimer_ = std::make_unique<QTimer>();
        lockTimer_->setInterval(kLockPollMs);
        QObject::connect(lockTimer_.get(), &QTimer::timeout, [this] { lockMayBeFree(); });
    }
    lockTimer_->start();
}

void iDeviceBackupFlow::stopWaitingForLock() {
    waitingForLock_ = false;
    pendingStart_ = PendingStart::None;
    if (lockTimer_) lockTimer_->stop();
}

void iDeviceBackupFlow::lockMayBeFree() {
    if (!waitingForLock_ || !takeLock()) return;
    const PendingStart start = pendingStart_;
    stopWaitingForLock();
    // What the task that held the window left on screen (a transfer's new messages, say) stays
    // there: the device goes on under its own row, unless the user went to that row meanwhile.
    connectedSteps(underItsRow());
    if (start == PendingStart::Backup)
        startIDeviceBackup();
    else if (start == PendingStart::FileRelay)
        startIDeviceFileRelay();
}

// ---- the watcher's reports --------------------------------------------------------------

void iDeviceBackupFlow::method1IDeviceConnectError(const QString& title, const QString& message) {
    report(title, message, Report::Arrival);
}

void iDeviceBackupFlow::method1IDeviceRemoved(const QString& title, const QString& message) {
    report(title, message, Report::Removal);
}

void iDeviceBackupFlow::method1IDeviceDisconnected(const QString& title, const QString& message) {
    report(title, message, Report::Failure);
}

bool iDeviceBackupFlow::underItsRow() const {
    return parts_.host && parts_.host->getCurrentSource() == kiDeviceRow;
}

void iDeviceBackupFlow::report(const QString& title, const QString& message, Report kind) {
    iDeviceFlowHost* host = parts_.host;
    if (!host) return;
    stopWaitingForLock();
    host->setReloadiDeviceButtonShown(false);
    releaseLock();
    host->setIsIDeviceAttached(false);
    // The highlighted row names what the right-hand area shows: the device's page goes there
    // only under the device's row.
    const bool underItsRow = this->underItsRow();
    const bool takeWindow = !underItsRow && kind == Report::Arrival && !arrivalShown_ && !host->isDontClick();
    host->updateHistoryIndexiDevice(title, QString(), takeWindow);
    host->setBackupProgressIndicatorRunning(false);
    if (kind == Report::Arrival) {
        arrivalPage_ = std::make_pair(title, message);
        arrivalShown_ = arrivalShown_ || underItsRow || takeWindow;
    } else {
        arrivalPage_.reset();
        arrivalShown_ = false;
    }
    if (underItsRow || takeWindow) host->showLoaderView(false, false, title, message, false, kWarningImage);
}

bool iDeviceBackupFlow::showArrivalPage() {
    iDeviceFlowHost* host = parts_.host;
    if (!host || !arrivalPage_) return false;
    arrivalShown_ = true;
    host->showLoaderView(false, false, arrivalPage_->first, arrivalPage_->second, false, kWarningImage);
    return true;
}

void iDeviceBackupFlow::method1IDeviceConnected() {
    iDeviceFlowHost* host = parts_.host;
    if (!host) return;
    // Connected: the device is no longer arriving. Its backup takes the window as it starts,
    // unless the user went on to another row after its page was shown: then, as its requests
    // did, its steps only rename its row.
    const bool userLeftItsRow = arrivalShown_ && !underItsRow();
    arrivalPage_.reset();
    arrivalShown_ = false;
    host->setReloadiDeviceButtonShown(false);
    if (!takeLock()) {
        // Another task owns the window: the device is listed, unselected, and its backup
        // starts when that task has ended.
        host->updateHistoryIndexiDevice(kPleaseWait, QString(), false);
        host->setBackupProgressIndicatorRunning(true);
        waitForLock(PendingStart::None);
        return;
    }
    connectedSteps(!userLeftItsRow);
}

void iDeviceBackupFlow::connectedSteps(bool selectRow) {
    iDeviceFlowHost* host = parts_.host;
    if (!host) return;
    host->CleanupBeforeReadiOSSMSDB(6);
    host->updateHistoryIndexiDevice(kPleaseWait, QString(), selectRow);
    host->setBackupProgressIndicatorRunning(true);
}

bool iDeviceBackupFlow::isIDeviceAttached() const { return parts_.host && parts_.host->isIDeviceAttached(); }

void iDeviceBackupFlow::setIsIDeviceAttached(bool attached) {
    if (parts_.host) parts_.host->setIsIDeviceAttached(attached);
}

void iDeviceBackupFlow::hideReloadiDeviceButton() {
    if (parts_.host) parts_.host->setReloadiDeviceButtonShown(false);
}

void iDeviceBackupFlow::startIDeviceFileRelay() {
    if (waitingForLock_) {
        pendingStart_ = PendingStart::FileRelay;
        return;
    }
    if (parts_.fileRelay) parts_.fileRelay->startIDeviceFileRelay();
}

// ---- choosing and starting the backup ---------------------------------------------------

QString iDeviceBackupFlow::chooseBackupMode(const QString& storedMode, const QString& deviceVersion) const {
    // The program's web service can name the highest iOS version the fast backup is known to
    // work with; newer devices then get the full backup.
    const UserDefaults& defaults = UserDefaults::standard();
    if (!defaults.contains(QStringLiteral("SettingsInRegistry"))) return storedMode;
    const QJsonDocument json =
        QJsonDocument::fromJson(defaults.value(QStringLiteral("SettingsInRegistry")).toString().toUtf8());
    if (!json.isObject()) return storedMode;
    const QJsonValue remote = json.object().value(QStringLiteral("fastbackupiosversion"));
    if (!remote.isString() || remote.toString().isEmpty()) return storedMode;
    const auto r = method1Controller::method1ParseVersionString(remote.toString());
    const auto d = method1Controller::method1ParseVersionString(deviceVersion);
    if (std::tie(r.major, r.minor, r.patch) < std::tie(d.major, d.minor, d.patch)) return kFullMode;
    return storedMode;
}

void iDeviceBackupFlow::startIDeviceBackup() {
    // The watcher sends this on the main thread; from anywhere else the whole start runs
    // there, the caller waiting.
    Dispatch::mainSync([this] {
        iDeviceFlowHost* host = parts_.host;
        if (!host) return;
        // The window is another task's: the backup starts when that task has ended.
        if (waitingForLock_ || !takeLock()) {
            waitForLock(PendingStart::Backup);
            return;
        }
        const QString storedMode = setting("CONST_BACKUPMODE", "1");
        const QString version =
            parts_.device ? parts_.device->getDeviceInfo(QStringLiteral("ProductVersion")) : QString();
        const auto parsed = method1Controller::method1ParseVersionString(version);

        host->setReloadiDeviceButtonShown(false);
        // From iOS 16 on the device asks for its passcode before it backs up. Under another row
        // (the user went there, or it showed what a task left) the page stays and the device's
        // row alone says what it asks; the small indicator tells that the backup runs.
        if (underItsRow()) {
            if (parsed.major < 16)
                host->showStartBackup(storedMode == kFastMode);
            else
                host->showTrustIDeviceView(2);
            host->selectHistoryRow(QStringLiteral("1-idevice"));
        } else if (parsed.major >= 16) {
            host->updateHistoryIndexiDevice(kEnterPasscode, QString(), false);
        }

        const QString mode = chooseBackupMode(storedMode, version);
        // From here on the end of an older run no longer counts.
        ++backupRun_;
        backupFinishLock_ = false;
        // The end of the backup goes by the mode that actually runs, not by the stored one,
        // which the remote override may have turned from fast to full.
        modeOfRun_ = mode;
        if (mode == kFastMode)
            startIDeviceFastBackup();
        else if (parts_.fullBackup)
            parts_.fullBackup->startIDeviceFullBackup();
    });
}

void iDeviceBackupFlow::startIDeviceFastBackup() {
    const FastBackupRequest request{
        parts_.device ? parts_.device->getDeviceInfo(QStringLiteral("UDID")) : QString(),
        setting("CONST_FastBackupDir", ""), ++backupRun_};
    if (fastBackupThread_.joinable() && !fastBackupThread_.done()) {
        // Two runs on one engine would share its state; the former one (of an unplugged
        // device) is asked to stop, and this one starts when its thread has ended.
        pendingFastBackup_ = request;
        if (parts_.fastBackup) parts_.fastBackup->fastBackupAbort();
        return;
    }
    runFastBackupThread(request);
}

void iDeviceBackupFlow::runFastBackupThread(FastBackupRequest request) {
    pendingFastBackup_.reset();
    // The thread holds its own copies of what it uses, and reaches the flow only on the main
    // thread after checking that the flow still lives. A former thread has ended (its work has
    // returned): the start waits for it.
    const std::weak_ptr<int> alive(alive_);
    fastBackupThread_.start(
        [this, request, run = request.run, alive, engine = parts_.fastBackup, sleep = sleepAssertion_] {
            if (sleep) sleep(true);
            const bool ignoreMMS = setting("CONST_IgnoreMMS", "0") == QLatin1String("1");
            fastBackupEngineProtocol::Status status;
            if (engine) {
                engine->fastBackupRun(request.udid.toUtf8(), request.folder.toUtf8(), ignoreMMS);
                status = engine->fastBackupGetStatus();
            }
            Dispatch::mainSync([this, alive, status, run] {
                // A run that a newer start replaced ends nothing: the newer run owns the window.
                if (alive.lock() && run == backupRun_)
                    fastbackup_ThreadFinish(status.success, status.errorCode);
            });
            if (sleep) sleep(false);
        },
        [this, alive] {
            Dispatch::mainAsync([this, alive] {
                if (alive.lock()) fastBackupThreadEnded();
            });
        });
}

void iDeviceBackupFlow::fastBackupThreadEnded() {
    if (!pendingFastBackup_ || !fastBackupThread_.done()) return;
    FastBackupRequest request = *std::exchange(pendingFastBackup_, std::nullopt);
    // A later start of another kind (the full backup) has taken the window meanwhile.
    if (request.run == backupRun_ && !Dispatch::isQuitting()) runFastBackupThread(std::move(request));
}

bool iDeviceBackupFlow::waitForFastBackupThread(std::chrono::milliseconds bound) {
    return fastBackupThread_.joinWithin(bound);
}

bool iDeviceBackupFlow::waitForDeviceThreads(std::chrono::milliseconds bound) {
    const Deadline deadline(bound);
    // The full backup's helper is stopped first: its thread then ends at once.
    bool ended = !parts_.fullBackup || parts_.fullBackup->waitForReadingThread(deadline.left());
    ended = (!parts_.fileRelay || parts_.fileRelay->waitForDumpThread(deadline.left())) && ended;
    return waitForFastBackupThread(deadline.left()) && ended;
}

void iDeviceBackupFlow::fastbackup_ThreadFinish(int success, int errorCode) {
    const QString current = parts_.device ? parts_.device->getDeviceInfo(QStringLiteral("UDID")) : QString();
    finishIDeviceBackup(current, success == 1);
    if (success != 1) finishIDeviceFastBackupError(errorCode);
}

void iDeviceBackupFlow::setMacOSSleep(bool on) {
    if (sleepAssertion_) sleepAssertion_(on);
}

// ---- progress and the end of the backup -------------------------------------------------

void iDeviceBackupFlow::startiDeviceBackupProgressTimer(double seconds) {
    if (parts_.fullBackup) parts_.fullBackup->startiDeviceBackupProgressTimer(seconds);
}

void iDeviceBackupFlow::stopiDeviceBackupProgressTimer() {
    if (parts_.fullBackup) parts_.fullBackup->stopiDeviceBackupProgressTimer();
}

void iDeviceBackupFlow::setFastBackupProgress(int percent) {
    iDeviceFlowHost* host = parts_.host;
    // The bar is the backup page's; under another row the page on screen is not the device's.
    if (!host || !underItsRow()) return;
    const SectionedProgress::SectionTable table = host->mainProgressDictionary();
    if (table.size() == 1) {
        // The first report after the waiting section: the backup's own section follows it.
        stopiDeviceBackupProgressTimer();
        const auto waiting = table.constFind(1);
        if (waiting == table.constEnd()) return;
        const quint64 share = waiting->percent < 40 ? 40 - waiting->percent : 0;
        host->setupProgressSection(2, share, 100, 0, 1);
    }
    if (percent == 100)
        host->showLoaderViewNote(
            QStringLiteral("Verifying the integrity of the iPhone backup, it may take a bit longer."),
            QSize(460, 190));
    host->setProgressPos(2, percent, 1);
}

QString iDeviceBackupFlow::backupFolder(const QString& mode) {
    if (mode == kFastMode) {
        QString folder = setting("CONST_FastBackupDir", "");
        if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
        return folder;
    }
    return DataFolder::path() + QStringLiteral("MobileSync/Backup");
}

void iDeviceBackupFlow::finishIDeviceBackup(const QString& udid, bool isSuccess) {
    if (backupFinishLock_) return;
    backupFinishLock_ = true;
    stopiDeviceBackupProgressTimer();
    iDeviceFlowHost* host = parts_.host;

    const QString mode = modeOfRun_.isEmpty() ? setting("CONST_BACKUPMODE", "1") : modeOfRun_;
    if (mode != kFastMode && parts_.fullBackup) parts_.fullBackup->endIDeviceFullBackup();
    const QString folder = backupFolder(mode);
    const QString backupPath = folder + QLatin1Char('/') + udid + QLatin1Char('/');
    const QVariantMap description{
        {QStringLiteral("isfastbackup"), mode == kFastMode ? QStringLiteral("yes") : QStringLiteral("no")},
        {QStringLiteral("udid"), udid}};
    // The UDID comes from the device: the description stays inside the backups' folder (an
    // empty UDID puts it into that folder itself), and nothing is written without a folder.
    if (!folder.isEmpty() && QDir::isAbsolutePath(folder) &&
        SafePath::isInside(folder, backupPath + QStringLiteral("backupinfo.plist")))
        PropertyList::writeFileAtomically(backupPath + QStringLiteral("backupinfo.plist"), description);

    if (!host) return;
    if (!isSuccess || udid.isEmpty()) {
        releaseLock();
        return;
    }
    QVariantMap backupInfo;
    if (parts_.backupReader) {
        parts_.backupReader->readiTunesBackup(backupPath, mode);
        backupInfo = parts_.backupReader->backupDescription(backupPath);
    }
    host->showHistoryIndex();
    const QString name =
        parts_.device ? parts_.device->getDeviceInfo(QStringLiteral("DeviceName")) : QString();
    if (!underItsRow()) {
        // The user is on another row: the device's row gets its name and its backup, and a
        // click on it reads the backup (or asks for its password). The page on screen, and the
        // source it reads, stay as they are.
        iDeviceContentGot(name, backupPath);
        releaseLock();
        return;
    }
    host->setCurrentMessageSources(0);
    const QVariantMap plist = backupInfo.value(QStringLiteral("plist")).toMap();
    if (plist.value(QStringLiteral("IsEncrypted")).toLongLong() == 2) {
        host->setReloadiDeviceButtonShown(false);
        host->setBackupProgressIndicatorRunning(false);
        host->showNeedBackupPasswordView();
        releaseLock();
        return;
    }
    host->ResetDataLoaded();
    host->DisplayIndex_StartCommon(0, true);
    iDeviceContentGot(name, backupPath);
    // The reading task keeps the lock until its own end.
    handOverLock();
    host->DisplayIndex_iOS_SMSFromBackup_ThreadStart(backupInfo, host->getCurrentSource(), true, 2, 40);
}

void iDeviceBackupFlow::iDeviceContentGot(const QString& name, const QString& indexPath) {
    iDeviceFlowHost* host = parts_.host;
    if (!host) return;
    host->setBackupProgressIndicatorRunning(false);
    // Selected when it is (the content is then shown under it); it never takes the selection.
    host->updateHistoryIndexiDevice(name.isEmpty() ? QStringLiteral("iDevice") : name, indexPath,
                                    underItsRow());
    host->setReloadiDeviceButtonShown(true);
}

std::pair<QString, QString> iDeviceBackupFlow::fastBackupErrorText(int code) {
    const QString unplug = QStringLiteral("Please unplug iDevice and reconnect it again");
    const QString numbered = QStringLiteral("iDevice Error: %1.").arg(code);
    switch (code) {
        case 0:
            return {};
        case -2:
        case -10:
            return {QStringLiteral("Error: iDevice Backup Failed."),
                    QStringLiteral("Please restart Pavrondel and replug your iPhone to the computer, click Trust "
                                   "on your iPhone")};
        case 105:
        case 997:
            return {QStringLiteral("Target Disk Full Error."),
                    QStringLiteral(
                        "Please change 'Fast Backup Location' in 'Options' to a disk with sufficient free "
                        "space.")};
        case 207:
            return {QStringLiteral("Error: Backup Password is Not Set."),
                    QStringLiteral("Set a backup password for your iPhone (idevicebackup2 encryption on), then try again")};
        case 208:
            return {QStringLiteral("Error: iDevice is Locked."), unplug + QLatin1Char('.')};
        case 993:
            return {QStringLiteral("Error: iDevice is Locked."), unplug};
        case 256:
        case 996:
            return {QStringLiteral("Error: Backup is Interrupted."), unplug + QLatin1Char('.')};
        case 990:
        case 992:
        case 994:
            return {numbered, unplug};
        case 998:
            return {QStringLiteral("Target Folder is Not Accessible."),
                    QStringLiteral("Please restart Pavrondel and try again")};
        case 1001:
            return {
                QStringLiteral("Error: iDevice Backup Failed."),
                QStringList{
                    QStringLiteral("Possible reasons: "), QString(),
                    QStringLiteral("1. Running apps may be causing interference with the backup process."),
                    QStringLiteral("Please close all running apps, restart Pavrondel, and reconnect your "
                                   "iPhone to the computer."),
                    QString(),
                    QStringLiteral("2. Faulty cables or ports may be preventing the computer from recognizing "
                                   "your iPhone. Try using a different USB cable or port. If the issue "
                                   "persists, restart both your iPhone and Pavrondel.")}
                    .join(QStringLiteral("\r\n"))};
        default:
            return {numbered, QStringLiteral("iDevice Error: %1").arg(code)};
    }
}

void iDeviceBackupFlow::finishIDeviceFastBackupError(int code) {
    if (code == 0) return;
    const auto [title, message] = fastBackupErrorText(code);
    method1IDeviceDisconnected(title, message);
}
