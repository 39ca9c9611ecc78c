#include "iphone/iDeviceFullBackup.h"

#include "iphone/fullBackupExchange.h"
#include "iphone/fullBackupReplyReader.h"
#include "iphone/iDeviceBackupPartsHost.h"
#include "iphone/iDeviceBackupTimer.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes all bytes; a reader that has gone away answers EPIPE instead of killing the program
// with SIGPIPE (blocked for this thread during the write, a pending one taken back).
bool writeAll(int fd, const QByteArray& bytes) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    qsizetype done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
    }
    if (!ok && errno == EPIPE) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// One helper run. The process id is guarded: the main thread stops the helper by it and the
// reading thread reaps it, and a reaped id could belong to another process, so the id is
// cleared under the same lock as the reaping.
struct iDeviceFullBackup::Run {
    std::mutex mutex;
    pid_t pid = -1;
    int requestFd = -1;  // the program's end of the request pipe; main thread
    int replyFd = -1;    // the program's end of the reply pipe; the reading thread's
    int wakeFd = -1;     // written by the main thread when it ends the run
    std::atomic<bool> ended{false};
    // How the reading ended: the reading thread's, read on the main thread once it has ended.
    Ending ending = Ending::FailedSilently;  // the pipe ended without a final reply
    int errorCode = 0;
    bool sleepHeld = false;  // main thread
    bool handled = false;    // main thread: the reading's end has been handled

    ~Run() {
        closeFd(requestFd);
        closeFd(replyFd);
        closeFd(wakeFd);
    }
    void stopHelper() {
        std::lock_guard lock(mutex);
        if (pid > 0) ::kill(pid, SIGKILL);
    }
    void stopAndReapHelper() {
        std::lock_guard lock(mutex);
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
    }
    // Ends the reading thread's wait even when something else still holds the reply pipe open
    // (a process the helper started).
    void wakeReader() const {
        const uint64_t one = 1;
        if (wakeFd >= 0) (void)!::write(wakeFd, &one, sizeof one);
    }
};

iDeviceFullBackup::iDeviceFullBackup(iDeviceBackupPartsHost* host)
    : host_(host), helperProgram_(defaultHelperProgram()), timer_(std::make_unique<iDeviceBackupTimer>()) {}

iDeviceFullBackup::~iDeviceFullBackup() {
    alive_.reset();
    endIDeviceFullBackup();
    reader_.join();
}

QString iDeviceFullBackup::defaultHelperProgram() {
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return QDir(folder).filePath(QStringLiteral("pavrondel-backup-helper"));
}

void iDeviceFullBackup::setTimer(std::unique_ptr<iDeviceBackupTimer> timer) {
    if (timer_) timer_->stop();
    timer_ = std::move(timer);
}

qint64 iDeviceFullBackup::helperProcessId() const {
    if (!run_) return 0;
    std::lock_guard lock(run_->mutex);
    return run_->pid > 0 ? run_->pid : 0;
}

bool iDeviceFullBackup::readingEnded() const {
    // The quit's wait joins the thread without handling its end.
    return !run_ || run_->handled || (reader_.done() && !reader_.joinable());
}

// ---- start and end ------------------------------------------------------------------------

void iDeviceFullBackup::startIDeviceFullBackup() {
    // The former run ends first, its thread with it: one run at a time.
    endIDeviceFullBackup();
    reader_.join();
    if (run_) releaseSleep(*run_);
    if (!host_) return;
    const QString udid = host_->getDeviceInfo(QStringLiteral("UDID"));
    const QString folder = host_->fullBackupFolder();

    int request[2] = {-1, -1};
    int reply[2] = {-1, -1};
    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0 || ::pipe2(request, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0) {
        closeFd(wake);
        closeFd(request[0]);
        closeFd(request[1]);
        host_->finishIDeviceBackup(udid, false);
        return;
    }

    // Everything the child needs is made before the fork: after it only async-signal-safe
    // calls are allowed.
    const QByteArray program = QFile::encodeName(helperProgram_);
    const QByteArray folderArg = QFile::encodeName(folder);
    const char* argv[] = {program.constData(), "--pipe", "3", "4", folderArg.constData(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The helper must not outlive the program, and gets only its two pipe ends (as 3 and
        // 4), standard input from /dev/null, and the program's output and error streams.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int requestEnd = ::fcntl(request[0], F_DUPFD, 10);
        const int replyEnd = ::fcntl(reply[1], F_DUPFD, 10);
        if (requestEnd < 0 || replyEnd < 0 || ::dup2(requestEnd, 3) < 0 || ::dup2(replyEnd, 4) < 0)
            ::_exit(127);
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing >= 0) ::dup2(nothing, 0);
        ::close_range(5, ~0U, 0);
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    closeFd(request[0]);
    closeFd(reply[1]);
    if (pid < 0) {
        closeFd(wake);
        closeFd(request[1]);
        closeFd(reply[0]);
        host_->finishIDeviceBackup(udid, false);
        return;
    }

    auto run = std::make_shared<Run>();
    run->pid = pid;
    run->requestFd = request[1];
    run->replyFd = reply[0];
    run->wakeFd = wake;
    run_ = run;
    host_->setMacOSSleep(true);
    run->sleepHeld = true;
    // The request is far below the pipe's buffer, so this write does not wait for the helper.
    // A helper that died at once makes it fail; its reply pipe then ends the run as failed.
    writeAll(run->requestFd, fullBackupExchange::request(udid));
    const std::weak_ptr<int> alive(alive_);
    reader_.start([run, alive, this] { readReplies(run, alive, this); },
                  // The thread's last step: what the main thread does with the end may wait for
                  // the thread.
                  [run, alive, this] {
                      Dispatch::mainAsync([run, alive, this] {
                          if (alive.lock()) readingStopped(run);
                      });
                  });
}

void iDeviceFullBackup::endIDeviceFullBackup() {
    if (!run_) return;
    run_->ended = true;
    // The closed request pipe tells the helper to stop; the kill makes sure it does, and the
    // wake ends the reading thread's wait.
    closeFd(run_->requestFd);
    run_->stopHelper();
    run_->wakeReader();
}

bool iDeviceFullBackup::waitForReadingThread(std::chrono::milliseconds bound) {
    endIDeviceFullBackup();
    if (!reader_.joinable()) return true;
    if (!reader_.joinWithin(bound)) return false;
    // The quit: the queued end of the reading is not handled any more.
    releaseSleep(*run_);
    return true;
}

void iDeviceFullBackup::releaseSleep(Run& run) {
    if (!std::exchange(run.sleepHeld, false)) return;
    if (host_) host_->setMacOSSleep(false);
}

// ---- the reading thread ------------------------------------------------------------------

void iDeviceFullBackup::readReplies(std::shared_ptr<Run> run, std::weak_ptr<int> alive,
                                    iDeviceFullBackup* self) {
    fullBackupReplyReader reader;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    pollfd watched[2] = {{run->replyFd, POLLIN, 0}, {run->wakeFd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || watched[1].revents) break;  // the program ended the run
        const ssize_t n = ::read(run->replyFd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const fullBackupReplyReader::Step step = reader.feed(QByteArray(buffer.constData(), n));
        if (step.action == fullBackupReplyReader::Action::Progress && !run->ended) {
            const int percent = step.percent;
            Dispatch::mainAsync([alive, self, run, percent] {
                if (alive.lock() && !run->ended) self->showFullBackupProgress(percent);
            });
        }
        if (step.readOn) continue;
        if (step.action == fullBackupReplyReader::Action::Finished)
            run->ending = Ending::Finished;
        else if (step.action == fullBackupReplyReader::Action::Failed)
            run->ending = Ending::Failed;
        run->errorCode = step.errorCode;
        break;
    }
    // Nothing more is read: the helper has no further part in this run.
    run->stopAndReapHelper();
    closeFd(run->replyFd);
}

void iDeviceFullBackup::readingStopped(const std::shared_ptr<Run>& run) {
    // A run that a newer start replaced had its thread waited for by that start.
    if (run == run_) reader_.join();
    // A newer start or the end of the backup may have come first.
    if (!run->ended) finishFromReply(run->ending, run->errorCode);
    releaseSleep(*run);
    run->handled = true;
}

void iDeviceFullBackup::finishFromReply(Ending ending, int errorCode) {
    if (!host_) return;
    const QString udid = host_->getDeviceInfo(QStringLiteral("UDID"));
    host_->finishIDeviceBackup(udid, ending == Ending::Finished);
    if (ending == Ending::Failed) finishIDeviceFullBackupError(errorCode);
}

// ---- progress ----------------------------------------------------------------------------

void iDeviceFullBackup::showFullBackupProgress(int percent) {
    // The backup page is shown under the device's row only; elsewhere its row tells.
    if (!host_ || !host_->iDeviceRowSelected()) return;
    if (host_->currentRightViewType() != 0) {
        host_->showStartBackup(false);
        host_->setProgressPosVariable(1, 1);
        host_->setupProgressSection(2, 39, 100, 0, 1);
    } else if (!host_->mainProgressDictionary().contains(2)) {
        // The loader was already up (a device below iOS 16 starts with it): the percentages
        // get their section after the waiting one, which stops growing, so the two make 40 %.
        stopiDeviceBackupProgressTimer();
        const auto table = host_->mainProgressDictionary();
        const quint64 waiting = table.contains(1) ? table.value(1).percent : 0;
        host_->setupProgressSection(2, waiting < 40 ? 40 - waiting : 0, 100, 0, 1);
    }
    host_->setProgressPos(2, percent, 1);
}

std::pair<QString, QString> iDeviceFullBackup::fullBackupErrorText(int code) {
    const QString unplug = QStringLiteral("Please unplug iDevice and reconnect it again.");
    switch (code) {
        case 0:
            return {};
        case -2:
        case -10:
            return {
                QStringLiteral("Error: iDevice Backup Failed"),
                QStringLiteral("Please restart Pavrondel and replug your iPhone to the computer, click Trust on "
                               "your iPhone")};
        case 105:
        case -36:
            return {QStringLiteral("Target Disk Full Error"),
                    QStringLiteral(
                        "Please change 'Fast Backup Location' in 'Options' to a disk with sufficient free "
                        "space.")};
        case 208:
            return {QStringLiteral("Error: iDevice is Locked"), unplug};
        case 256:
            return {QStringLiteral("Error: Backup is Interrupted"), unplug};
        case 1001:
            return {QStringLiteral("Error: iDevice Backup Failed"), unplug};
        default: {
            const QString numbered = QStringLiteral("iDevice Error: %1").arg(code);
            return {numbered, numbered};
        }
    }
}

void iDeviceFullBackup::finishIDeviceFullBackupError(int code) {
    if (code == 0 || !host_) return;
    const auto [title, text] = fullBackupErrorText(code);
    host_->method1IDeviceDisconnected(title, text);
}

// ---- the backup progress timer -----------------------------------------------------------

void iDeviceFullBackup::startiDeviceBackupProgressTimer(double seconds) {
    if (!timer_) return;
    timer_->stop();
    timer_->start(seconds, [this] { iDeviceBackupProgressTimerOnTime(); });
}

void iDeviceFullBackup::stopiDeviceBackupProgressTimer() {
    if (timer_ && timer_->isActive()) timer_->stop();
}

void iDeviceFullBackup::iDeviceBackupProgressTimerOnTime() {
    if (!host_) return;
    const auto table = host_->mainProgressDictionary();
    const auto waiting = table.constFind(1);
    if (waiting == table.constEnd()) return;
    if (waiting->percent > 7) {
        stopiDeviceBackupProgressTimer();
        return;
    }
    host_->setProgressPosVariable(1, waiting->percent + 1);
    startiDeviceBackupProgressTimer(60);
}
