/*
 * Scripts the device library for tests: devices are set by UDID with their values, handshake codes
 * and file-relay data, and posted events go to the subscriber from one thread of the fake's own.
 * The layer and every connection and lockdown session share one State under one mutex, and the
 * calls record their counts, labels and lookups there for tests to read. The event thread takes
 * one queued event at a time and calls the callback with the lock released; events wait while no
 * callback is set. A removal, posted or scripted after a handshake, marks the device unplugged, so
 * later opens, handshakes, dumps and backup sessions fail.
 */
#include "iphone/iDeviceLayerFake.h"

#include <QStringList>

#include <algorithm>
#include <chrono>

// Held by shared pointer by the layer and by every Connection and Lockdown, so a session that
// outlives the layer still finds its lock and counters.
struct iDeviceLayerFake::State {
    mutable std::mutex mutex;
    std::condition_variable wake;
    QHash<QByteArray, Device> devices;
    // Counts every open call, failed ones too; handshakes counts only those made while the device
    // was plugged in.
    QHash<QByteArray, int> opens;
    QHash<QByteArray, int> handshakes;
    QHash<QByteArray, bool> unplugged;
    QHash<QByteArray, std::shared_ptr<iDeviceBackupSessionFake::Script>> backupScripts;
    QStringList labels;
    QList<int> lookups;
    std::deque<iDeviceEvent> queue;
    EventCallback callback;
    // True while the callback runs outside the lock; unsubscribe waits for it to go false.
    bool delivering = false;
    bool stopping = false;
    int openConnections = 0;

    // Called with the lock held.
    bool reachable(const QByteArray& udid) const {
        const auto device = devices.constFind(udid);
        // Reachable only when the device is set, its opens flag is true and no removal has marked
        // it unplugged.
        return device != devices.constEnd() && device->opens && !unplugged.value(udid);
    }
};

class iDeviceLayerFake::Lockdown : public iDeviceLockdown {
public:
    Lockdown(std::shared_ptr<State> state, QByteArray udid)
        : state_(std::move(state)), udid_(std::move(udid)) {}

    int getValue(const QString& domain, const QString& key, QVariant* value) override {
        std::lock_guard lock(state_->mutex);
        const QVariant values = state_->devices.value(udid_).values;
        if (!values.isValid()) return iDeviceCode::Unknown;
        QVariant answer = values;
        // The domain and then the key narrow the map: both empty give the whole dictionary, and a
        // missing entry leaves an invalid value, answered as Unknown.
        if (!domain.isEmpty()) answer = answer.toMap().value(domain);
        if (!key.isEmpty()) answer = answer.toMap().value(key);
        if (!answer.isValid()) return iDeviceCode::Unknown;
        if (value) *value = answer;
        return iDeviceCode::Success;
    }

    int startService(const QString& identifier, iDeviceService* service) override {
        // Any identifier gets the same port, without SSL.
        if (service) *service = {49152, false, identifier};
        return iDeviceCode::Success;
    }

private:
    std::shared_ptr<State> state_;
    QByteArray udid_;
};

class iDeviceLayerFake::Connection : public iDeviceConnection {
public:
    Connection(std::shared_ptr<State> state, QByteArray udid)
        : state_(std::move(state)), udid_(std::move(udid)) {
        std::lock_guard lock(state_->mutex);
        ++state_->openConnections;
    }
    ~Connection() override {
        std::lock_guard lock(state_->mutex);
        --state_->openConnections;
    }

    QByteArray udid() const override { return udid_; }

    int lockdownHandshake(const QString& label, std::unique_ptr<iDeviceLockdown>* client) override {
        std::unique_lock lock(state_->mutex);
        state_->labels << label;
        if (state_->unplugged.value(udid_)) return iDeviceCode::MuxError;
        const Device device = state_->devices.value(udid_);
        // The zero-based number of earlier handshakes picks the code; past the list's end the last
        // code repeats, and an empty list means success. With codes {-19, 0}: -19, then 0, then 0
        // again.
        const int index = state_->handshakes[udid_]++;
        int code = iDeviceCode::Success;
        if (!device.handshakes.isEmpty()) code = device.handshakes.value(index, device.handshakes.last());
        // With unplugAfterHandshakes 2 the second handshake queues the removal; a negative value
        // never does. The handshake that triggers it still returns its own code.
        if (device.unplugAfterHandshakes >= 0 && index + 1 >= device.unplugAfterHandshakes) {
            // The removal waits behind the event being handled, as with the library.
            state_->unplugged[udid_] = true;
            state_->queue.push_back({iDeviceEvent::Removed, udid_, iDeviceEvent::Usbmuxd});
            state_->wake.notify_all();
        }
        lock.unlock();
        if (code == iDeviceCode::Success && client) *client = std::make_unique<Lockdown>(state_, udid_);
        return code;
    }

private:
    std::shared_ptr<State> state_;
    QByteArray udid_;
};

iDeviceLayerFake::iDeviceLayerFake() : state_(std::make_shared<State>()) {
    thread_ = std::thread([this] { run(); });
}

iDeviceLayerFake::~iDeviceLayerFake() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    thread_.join();
}

void iDeviceLayerFake::run() {
    std::unique_lock lock(state_->mutex);
    for (;;) {
        state_->wake.wait(
            lock, [this] { return state_->stopping || (!state_->queue.empty() && state_->callback); });
        // Stopping wins over the queue: events still waiting are never delivered.
        if (state_->stopping) return;
        const iDeviceEvent event = state_->queue.front();
        state_->queue.pop_front();
        // A copy, so a subscribe during the call does not change the callback already being
        // delivered.
        const EventCallback callback = state_->callback;
        state_->delivering = true;
        lock.unlock();
        callback(event);
        lock.lock();
        state_->delivering = false;
        // Wakes an unsubscribe waiting for the delivery to end, and this loop for the next event.
        state_->wake.notify_all();
    }
}

void iDeviceLayerFake::setDevice(const QByteArray& udid, const Device& device) {
    std::lock_guard lock(state_->mutex);
    state_->devices.insert(udid, device);
    // Setting a device again plugs it back in; its open and handshake counts are kept.
    state_->unplugged.remove(udid);
}

void iDeviceLayerFake::postEvent(int event, const QByteArray& udid, int connectionType) {
    std::lock_guard lock(state_->mutex);
    // Marked at posting, before delivery, so opens fail at once.
    if (event == iDeviceEvent::Removed) state_->unplugged[udid] = true;
    state_->queue.push_back({event, udid, connectionType});
    state_->wake.notify_all();
}

bool iDeviceLayerFake::isIdle() const {
    std::lock_guard lock(state_->mutex);
    // Queued events with no subscriber count as idle, since none can be delivered.
    return !state_->delivering && (state_->queue.empty() || !state_->callback);
}

int iDeviceLayerFake::opens(const QByteArray& udid) const {
    std::lock_guard lock(state_->mutex);
    return state_->opens.value(udid);
}

int iDeviceLayerFake::handshakes(const QByteArray& udid) const {
    std::lock_guard lock(state_->mutex);
    return state_->handshakes.value(udid);
}

QStringList iDeviceLayerFake::labels() const {
    std::lock_guard lock(state_->mutex);
    return state_->labels;
}

QList<int> iDeviceLayerFake::lookups() const {
    std::lock_guard lock(state_->mutex);
    return state_->lookups;
}

int iDeviceLayerFake::openConnections() const {
    std::lock_guard lock(state_->mutex);
    return state_->openConnections;
}

bool iDeviceLayerFake::subscribe(EventCallback callback) {
    std::lock_guard lock(state_->mutex);
    state_->callback = std::move(callback);
    state_->wake.notify_all();
    return true;
}

void iDeviceLayerFake::unsubscribe() {
    // Like the library: waits until a callback that runs has returned.
    std::unique_lock lock(state_->mutex);
    state_->wake.wait(lock, [this] { return !state_->delivering; });
    state_->callback = nullptr;
}

std::shared_ptr<iDeviceConnection> iDeviceLayerFake::openDevice(const QByteArray& udid, int lookup) {
    std::unique_lock lock(state_->mutex);
    state_->lookups << lookup;
    ++state_->opens[udid];
    // The count is taken before the checks; a lookup without LookupUsbmux never opens.
    if (!state_->reachable(udid) || !(lookup & LookupUsbmux)) return nullptr;
    // A reopen after a mux error: the first open of an attempt succeeded already.
    const Device device = state_->devices.value(udid);
    if (device.reopenFails && state_->handshakes.value(udid) > 0) {
        const int handshakes = state_->handshakes.value(udid);
        const int index = handshakes - 1;
        const int last =
            device.handshakes.isEmpty() ? 0 : device.handshakes.value(index, device.handshakes.last());
        // With codes {-8, 0} and reopenFails: the first open succeeds, its handshake answers -8,
        // and the second open (2 opens against 1 handshake) gets none.
        if (last == iDeviceCode::MuxError && state_->opens.value(udid) > handshakes) return nullptr;
    }
    lock.unlock();
    return std::make_shared<Connection>(state_, udid);
}

int iDeviceLayerFake::fileRelayDump(const QByteArray& udid, const FileRelaySink& sink) {
    Device device;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->reachable(udid)) return -1;
        // A copy, so blocks are handed to the sink without the lock held.
        device = state_->devices.value(udid);
    }
    // Any status but 1 is returned without calling the sink.
    if (device.fileRelayStatus != 1) return device.fileRelayStatus;
    // 4096-byte blocks: 10000 bytes go as 4096, 4096 and 1808. A sink answering false stops the
    // stream, yet the status stays 1.
    for (qsizetype at = 0; at < device.fileRelayData.size(); at += 4096) {
        if (device.fileRelayBlockPauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(device.fileRelayBlockPauseMs));
        const qsizetype size = std::min<qsizetype>(4096, device.fileRelayData.size() - at);
        if (sink && !sink(device.fileRelayData.constData() + at, size)) break;
    }
    return 1;
}

void iDeviceLayerFake::setBackupScript(const QByteArray& udid,
                                       std::shared_ptr<iDeviceBackupSessionFake::Script> script) {
    std::lock_guard lock(state_->mutex);
    state_->backupScripts.insert(udid, std::move(script));
}

std::unique_ptr<iDeviceBackupSession> iDeviceLayerFake::openBackupSession(const QByteArray& udid) {
    std::lock_guard lock(state_->mutex);
    const auto script = state_->backupScripts.value(udid);
    // Needs both a script for the UDID and a reachable device; every session opened shares that
    // one script.
    if (!script || !state_->reachable(udid)) return nullptr;
    return std::make_unique<iDeviceBackupSessionFake>(script);
}
