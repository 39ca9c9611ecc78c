/*
 * Plays a shared Script as a device: most calls take the script's mutex, answer from its scripted
 * results and append what the engine sent to its records. receiveMessage pops the next Step, runs
 * its hook and relays its notifications outside the lock, then makes that step's bytes the pending
 * stream that receiveRaw hands out in pieces. Lockdown state, AFC handles with their read offsets
 * and the pending stream belong to each session, while results and records are shared. uploadFile,
 * block and be32 build raw streams with big-endian length prefixes.
 */
#include "iphone/iDeviceBackupSessionFake.h"

#include <cstring>

iDeviceBackupSessionFake::iDeviceBackupSessionFake(std::shared_ptr<Script> script)
    : script_(std::move(script)) {}

// Logs "device close" so that a test can check, in the log's order, that the session was destroyed
// after its services and lockdown were closed.
iDeviceBackupSessionFake::~iDeviceBackupSessionFake() {
    std::lock_guard lock(script_->mutex);
    script_->log << QStringLiteral("device close");
}

int iDeviceBackupSessionFake::lockdownOpen(const QString& label) {
    std::lock_guard lock(script_->mutex);
    // Every open counts, failed ones too: with lockdownResults {-17, 0} the first open fails with
    // -17, the second succeeds, and the third and later ones take lockdownResult.
    const int index = script_->lockdownOpens++;
    script_->log << QStringLiteral("lockdown open ") + label;
    const int result = index < script_->lockdownResults.size() ? script_->lockdownResults.at(index)
                                                               : script_->lockdownResult;
    // Only a zero result opens the session; after a failed open, lockdownGetValue and startService
    // fail with -1.
    lockdownOpen_ = result == 0;
    return result;
}

void iDeviceBackupSessionFake::lockdownClose() {
    // Closing a session that is not open logs nothing, so the log holds at most one close for each
    // successful open.
    if (!lockdownOpen_) return;
    lockdownOpen_ = false;
    std::lock_guard lock(script_->mutex);
    script_->log << QStringLiteral("lockdown close");
}

int iDeviceBackupSessionFake::lockdownGetValue(const QString& domain, const QString& key, QVariant* value) {
    if (!lockdownOpen_) return -1;
    std::lock_guard lock(script_->mutex);
    // Domain D and key K give values[D][K], an empty domain with key K gives values[K], and both
    // empty give the whole dictionary.
    QVariant answer = script_->values;
    if (!domain.isEmpty()) answer = answer.toMap().value(domain);
    if (!key.isEmpty()) answer = answer.toMap().value(key);
    // A domain or key that is absent yields an invalid variant; *value is then left as it was.
    if (!answer.isValid()) return -21;  // the library's "missing key"
    if (value) *value = answer;
    return 0;
}

int iDeviceBackupSessionFake::startService(Service service, quint16* port, QString* errorText) {
    std::lock_guard lock(script_->mutex);
    script_->log << QStringLiteral("start %1").arg(int(service));
    // A service missing from serviceResults starts with 0; with no open lockdown every start fails
    // with -1.
    const int result = lockdownOpen_ ? script_->serviceResults.value(int(service), 0) : -1;
    // The port is 49152 plus the enum value, so Backup (2) gets 49154; a failed start reports port
    // 0.
    if (port) *port = result == 0 ? quint16(49152 + int(service)) : 0;
    if (result != 0 && errorText) *errorText = QStringLiteral("Service start failed");
    return result;
}

void iDeviceBackupSessionFake::closeService(Service service) {
    std::lock_guard lock(script_->mutex);
    script_->log << QStringLiteral("close %1").arg(int(service));
}

void iDeviceBackupSessionFake::observeNotifications(const QStringList& names,
                                                    std::function<void(const QString&)> callback) {
    // The callback is kept without the mutex; receiveMessage calls it on the caller's thread.
    callback_ = std::move(callback);
    std::lock_guard lock(script_->mutex);
    // Names from every call accumulate in the record.
    script_->observed << names;
}

bool iDeviceBackupSessionFake::postNotification(const QString& name) {
    std::lock_guard lock(script_->mutex);
    script_->posted << name;
    return true;
}

int iDeviceBackupSessionFake::afcFileInfo(const QString& path, QMap<QString, QString>* info) {
    std::lock_guard lock(script_->mutex);
    const auto found = script_->afcFiles.constFind(path);
    if (found == script_->afcFiles.constEnd()) return kAfcObjectNotFound;
    // st_size is the scripted content's byte count, and every scripted path is reported as a
    // regular file.
    if (info)
        *info = {{QStringLiteral("st_size"), QString::number(found->size())},
                 {QStringLiteral("st_ifmt"), QStringLiteral("S_IFREG")}};
    return 0;
}

int iDeviceBackupSessionFake::afcOpen(const QString& path, int mode, quint64* handle) {
    std::lock_guard lock(script_->mutex);
    script_->log << QStringLiteral("afc open %1 %2").arg(path).arg(mode);
    if (!script_->afcFiles.contains(path)) return kAfcObjectNotFound;
    // Handles start at 1 and are never reused within one session.
    const quint64 h = nextHandle_++;
    afcHandles_.insert(h, {path, 0});
    if (handle) *handle = h;
    return 0;
}

int iDeviceBackupSessionFake::afcRead(quint64 handle, char* data, quint32 length, quint32* bytesRead) {
    std::lock_guard lock(script_->mutex);
    auto found = afcHandles_.find(handle);
    // An unknown or already closed handle fails with 7.
    if (found == afcHandles_.end()) return 7;
    const QByteArray content = script_->afcFiles.value(found->first);
    // The count is the smaller of length and the bytes left: a 10-byte file at offset 8 read with
    // length 4 gives 2 bytes, and the next read gives 0 bytes and still succeeds. The qMax guards
    // keep the offset and the count from going negative if the file shrank in the script.
    const qsizetype count = qMin<qsizetype>(length, content.size() - found->second);
    if (count > 0) std::memcpy(data, content.constData() + found->second, size_t(count));
    found->second += qMax<qsizetype>(count, 0);
    if (bytesRead) *bytesRead = quint32(qMax<qsizetype>(count, 0));
    return 0;
}

int iDeviceBackupSessionFake::afcLock(quint64 handle, int operation) {
    std::lock_guard lock(script_->mutex);
    script_->log << QStringLiteral("afc lock %1").arg(operation);
    if (!afcHandles_.contains(handle)) return 7;
    // Only exclusive attempts use lockResults: with {19, 19} the first two report kAfcWouldBlock
    // and the third succeeds, while unlocks always succeed.
    if (operation != kAfcLockExclusive) return 0;
    const int attempt = lockAttempts_++;
    return attempt < script_->lockResults.size() ? script_->lockResults.at(attempt) : 0;
}

int iDeviceBackupSessionFake::afcClose(quint64 handle) {
    std::lock_guard lock(script_->mutex);
    script_->log << QStringLiteral("afc close");
    // Once removed, the handle fails later reads and closes with 7.
    return afcHandles_.remove(handle) ? 0 : 7;
}

int iDeviceBackupSessionFake::versionExchange(const QList<double>& localVersions, double* remoteVersion) {
    std::lock_guard lock(script_->mutex);
    script_->log << QStringLiteral("version exchange %1").arg(localVersions.size());
    // A failing exchange leaves *remoteVersion unset.
    if (script_->versionResult != 0) return script_->versionResult;
    if (remoteVersion) *remoteVersion = script_->remoteVersion;
    return 0;
}

int iDeviceBackupSessionFake::sendRequest(const QString& request, const QString& targetIdentifier,
                                          const QString& sourceIdentifier, const QVariantMap& options) {
    std::lock_guard lock(script_->mutex);
    // Every request is recorded, but only the latest request's options are kept.
    script_->requests << QStringLiteral("%1 %2 %3").arg(request, targetIdentifier, sourceIdentifier);
    script_->requestOptions = options;
    return script_->requestResult;
}

int iDeviceBackupSessionFake::receiveMessage(QVariantList* message, QString* name) {
    Step step;
    {
        std::lock_guard lock(script_->mutex);
        // Once the steps run out, every receive returns endResult.
        if (script_->steps.empty()) return script_->endResult;
        step = std::move(script_->steps.front());
        // The step is popped under the lock and played outside it, so a before hook or callback
        // may lock the script itself (remainingSteps, the records) without a deadlock on the
        // non-recursive mutex.
        script_->steps.pop_front();
    }
    if (step.before) step.before();
    if (callback_)
        for (const QString& notification : step.notifications) callback_(notification);
    // A failing step is still used up, and the former step's unread bytes stay pending.
    if (step.receiveResult != 0) return step.receiveResult;
    // What the engine left unread of the former message is dropped, as a new exchange begins.
    pending_ = step.raw;
    // makeRaw's bytes follow the fixed raw bytes.
    if (step.makeRaw) pending_ += step.makeRaw();
    pendingOffset_ = 0;
    if (message) *message = step.message;
    // A message with no items gives an empty name.
    if (name) *name = step.message.value(0).toString();
    return 0;
}

int iDeviceBackupSessionFake::sendStatusResponse(int code, const QString& text, const QVariant& value) {
    std::lock_guard lock(script_->mutex);
    script_->responses.append({code, text, value});
    return 0;
}

int iDeviceBackupSessionFake::sendRaw(const char* data, quint32 length, quint32* bytesSent) {
    std::lock_guard lock(script_->mutex);
    // Each send takes all bytes at once.
    script_->sent.append(data, qsizetype(length));
    if (bytesSent) *bytesSent = length;
    return 0;
}

int iDeviceBackupSessionFake::receiveRaw(char* data, quint32 length, quint32* bytesReceived) {
    // A device that has sent everything it had is gone: a reader never waits forever here.
    if (length > 0 && pendingOffset_ >= pending_.size()) {
        if (bytesReceived) *bytesReceived = 0;
        return -3;
    }
    // With 10 bytes pending at offset 6 and length 8, 4 bytes come back; the next read with a
    // non-zero length fails with -3. A zero length always succeeds with 0 bytes.
    const qsizetype count = qMin<qsizetype>(length, pending_.size() - pendingOffset_);
    if (count > 0) std::memcpy(data, pending_.constData() + pendingOffset_, size_t(count));
    pendingOffset_ += qMax<qsizetype>(count, 0);
    if (bytesReceived) *bytesReceived = quint32(qMax<qsizetype>(count, 0));
    return 0;
}

int iDeviceBackupSessionFake::browseUserApps(QVariantList* apps) {
    std::lock_guard lock(script_->mutex);
    // Apps, the springboard's start result and icons come straight from the script; an unknown
    // bundle identifier gets an empty icon.
    if (apps) *apps = script_->apps;
    return 0;
}

bool iDeviceBackupSessionFake::startSpringboard() {
    std::lock_guard lock(script_->mutex);
    return script_->springboard;
}

QByteArray iDeviceBackupSessionFake::iconPngData(const QString& bundleIdentifier) {
    std::lock_guard lock(script_->mutex);
    return script_->icons.value(bundleIdentifier);
}

QByteArray iDeviceBackupSessionFake::be32(quint32 value) {
    QByteArray bytes(4, '\0');
    // The most significant byte comes first: 0x01020304 gives bytes 01 02 03 04.
    bytes[0] = char(value >> 24);
    bytes[1] = char(value >> 16);
    bytes[2] = char(value >> 8);
    bytes[3] = char(value);
    return bytes;
}

QByteArray iDeviceBackupSessionFake::block(char code, const QByteArray& payload) {
    // The length counts the code byte as well: a 3-byte payload gives be32(4), the code and the
    // payload, 8 bytes in all.
    return be32(quint32(payload.size() + 1)) + QByteArray(1, code) + payload;
}

QByteArray iDeviceBackupSessionFake::uploadFile(const QByteArray& devicePath, const QByteArray& backupName,
                                                const QByteArray& content, int blockSize) {
    QByteArray stream =
        be32(quint32(devicePath.size())) + devicePath + be32(quint32(backupName.size())) + backupName;
    // 70000 bytes with the default block size make blocks of 32768, 32768 and 4464 bytes, each
    // with code 12.
    for (qsizetype offset = 0; offset < content.size(); offset += blockSize)
        stream += block(12, content.mid(offset, blockSize));
    // The closing block has code 0 and no payload: be32(1) followed by a zero byte.
    stream += block(0, {});
    return stream;
}
