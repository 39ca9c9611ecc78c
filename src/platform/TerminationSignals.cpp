/*
 * Uses a non-blocking socket pair as a self-pipe. The handler writes each signal's number as one
 * byte, and a QSocketNotifier on the read end calls readSignals on the main thread, which hands
 * each byte to onSignal_. The ends and former handlers live in globals, so while one instance is
 * installed a further one installs nothing.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

// The write end is read by the handler, so it lives outside the object; -1 while none stands.
volatile sig_atomic_t g_writeEnd = -1;
int g_readEnd = -1;
struct sigaction g_former[kSignals.size()];

void handleSignal(int signal) {
    // errno is saved and put back so the interrupted code does not see a value changed by the
    // handler's write.
    const int saved = errno;
    const int end = g_writeEnd;
    if (end >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full socket means the main thread has signals to read already: one more adds nothing.
        [[maybe_unused]] const ssize_t written = ::write(end, &number, 1);
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    // A second instance while the first stands leaves installed_ false and touches no handler.
    if (g_writeEnd >= 0) return;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return;
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = handleSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kSignals[i], &action, &g_former[i]);
    }
    notifier_ = std::make_unique<QSocketNotifier>(g_readEnd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
    installed_ = true;
}

TerminationSignals::~TerminationSignals() {
    if (!installed_) return;
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &g_former[i], nullptr);
    notifier_.reset();
    // The global end is set to -1 before it is closed, so a late signal finds -1 and writes
    // nothing.
    const int writeEnd = g_writeEnd;
    g_writeEnd = -1;
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
}

void TerminationSignals::readSignals() {
    unsigned char numbers[16];
    const ssize_t count = ::read(g_readEnd, numbers, sizeof numbers);
    for (ssize_t i = 0; i < count; ++i)
        if (onSignal_) onSignal_(numbers[i]);
}
