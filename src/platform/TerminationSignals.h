#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a desktop logout, `kill`, Ctrl+C in the terminal, the
// terminal closing) into a call on the main thread, so that they end the program the way its
// Quit command does instead of killing it where it stands. The handler only writes a byte to
// a socket pair, the one thing a signal handler may safely do; the main thread's event loop
// reads it and runs `onSignal` with the signal's number. A signal that arrives before the event
// loop runs waits in the socket until it does. One live instance at a time; the handlers that
// stood before are put back when it goes. Main thread.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the socket pair or a handler could not be set up (the signals then keep
    // their former handling).
    bool installed() const { return installed_; }

private:
    void readSignals();

    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};
