#include "iphone/backupHelperSession.h"

#include "iphone/fastBackupEngine.h"
#include "iphone/fullBackupExchange.h"
#include "iphone/iDeviceBackupSession.h"
#include "platform/SafePath.h"

#include <QDir>
#include <QVariantMap>

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

backupHelperSession::backupHelperSession(int requestFd, int replyFd, QString backupFolder,
                                         EngineFactory factory)
    : requestFd_(requestFd),
      replyFd_(replyFd),
      backupFolder_(std::move(backupFolder)),
      factory_(std::move(factory)),
      onAbandoned_([] { ::_exit(3); }) {}

backupHelperSession::~backupHelperSession() {
    for (int& fd : stopPipe_)
        if (fd >= 0) ::close(fd);
}

std::unique_ptr<fastBackupEngineProtocol> backupHelperSession::fullBackupEngine(
    std::function<std::unique_ptr<iDeviceBackupSession>(const QByteArray& udid)> open,
    std::function<void(double)> progress) {
    // The helper has no window: the engine's percentages become the helper's progress replies.
    fastBackupEngine::Window window;
    window.setFastBackupProgress = [progress = std::move(progress)](int percent) {
        if (progress) progress(double(percent));
    };
    auto engine = std::make_unique<fastBackupEngine>(std::move(open), window);
    // A full backup is asked for to have everything, the photos included.
    engine->setKeepEverything(true);
    return engine;
}

int backupHelperSession::replyCode(int engineCode) {
    if (engineCode == 997) return 105;
    if (engineCode == 996) return 256;
    return engineCode;
}

bool backupHelperSession::readExactly(char* into, qsizetype length) {
    qsizetype done = 0;
    while (done < length) {
        const ssize_t n = ::read(requestFd_, into + done, size_t(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

bool backupHelperSession::writeReply(const char* hexCode, const QVariantMap& body) {
    const QByteArray bytes = fullBackupExchange::reply(hexCode, body);
    // One write per reply keeps a reply whole for the program's reading (the pipe may still
    // split a long one; the program's framing takes that).
    std::lock_guard lock(writeMutex_);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(replyFd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

int backupHelperSession::fail(int code) {
    writeReply(fullBackupExchange::kFailed, {{QStringLiteral("errorCode"), code}});
    return 1;
}

void backupHelperSession::watchRequestPipe() {
    // Nothing more comes on the request pipe: any data or its end means the program is done
    // with this helper.
    pollfd watched[2] = {{requestFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    for (;;) {
        const int n = ::poll(watched, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        if (watched[1].revents) return;  // the run ended by itself
        if (watched[0].revents) {
            onAbandoned_();
            return;
        }
    }
}

int backupHelperSession::run() {
    // The program may go away while a reply is written: the write then fails instead of
    // ending the helper before its watcher does.
    std::signal(SIGPIPE, SIG_IGN);

    unsigned char prefix[4];
    if (!readExactly(reinterpret_cast<char*>(prefix), 4)) return fail(kBadRequest);
    const quint32 length =
        quint32(prefix[0]) | quint32(prefix[1]) << 8 | quint32(prefix[2]) << 16 | quint32(prefix[3]) << 24;
    if (length == 0 || length > fullBackupExchange::kMaxRequestLength) return fail(kBadRequest);
    QByteArray text(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(text.data(), text.size())) return fail(kBadRequest);
    const std::optional<QString> udid = fullBackupExchange::targetOfRequest(text);
    if (!udid) return fail(kBadRequest);

    const QString folder = QDir::cleanPath(backupFolder_);
    if (!QDir::isAbsolutePath(folder) || !QDir().mkpath(folder) || !SafePath::resolveInside(folder, *udid))
        return fail(998);

    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) return fail(kNoEngine);
    std::thread watcher([this] { watchRequestPipe(); });
    const auto stopWatcher = [this, &watcher] {
        const char byte = 0;
        while (::write(stopPipe_[1], &byte, 1) < 0 && errno == EINTR) {
        }
        watcher.join();
    };

    std::unique_ptr<fastBackupEngineProtocol> engine;
    if (factory_)
        engine = factory_([this](double percent) {
            writeReply(fullBackupExchange::kProgress, {{QStringLiteral("AMSBackupPercentageKey"), percent}});
        });
    if (!engine) {
        stopWatcher();
        return fail(kNoEngine);
    }
    engine->fastBackupRun(udid->toUtf8(), (folder + QLatin1Char('/')).toUtf8(), false);
    const fastBackupEngineProtocol::Status status = engine->fastBackupGetStatus();
    engine.reset();
    stopWatcher();
    if (status.success == 1) return writeReply(fullBackupExchange::kFinished, {}) ? 0 : 1;
    return fail(replyCode(status.errorCode));
}
