#pragma once

#include "android/androidController.h"
#include "android/androidLinkAlerts.h"
#include "android/androidLinkViews.h"

#include <QCoreApplication>
#include <QList>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>

namespace LinkTest {

// Alerts recorded instead of shown; a test ends one with answer().
struct RecordingAlerts : androidLinkAlertPresenter {
    QList<LinkAlert> shown;
    QStringList subjects;
    QList<std::function<void(int)>> completions;
    void showAlert(LinkAlert alert, const QString& subject, std::function<void(int)> completion) override {
        shown << alert;
        subjects << subject;
        completions << std::move(completion);
    }
    void answer(int index, int button) {
        if (completions[index]) completions[index](button);
    }
};

struct RecordingViews : androidLinkViews {
    QStringList calls;
    void showADeviceInfoView(int mode) override { calls << QStringLiteral("guide %1").arg(mode); }
    void updateHistoryIndexaDevice(const QString& name, const QString& path, bool isSelected) override {
        calls << QStringLiteral("history %1|%2|%3").arg(name, path, isSelected ? "selected" : "-");
    }
};

// A transfer that records the calls that reach it and answers code 1 with the call's name.
struct RecordingTransfer : androidTransferInterface {
    std::mutex mutex;
    QStringList calls;
    QString note(const char* name, qint32& resultType) {
        std::lock_guard lock(mutex);
        calls << QString::fromLatin1(name);
        resultType = 1;
        return QString::fromLatin1(name);
    }
    QStringList recorded() {
        std::lock_guard lock(mutex);
        return calls;
    }
    QString backupStartResult(qint32, qint32& r) override { return note("backupStartResult", r); }
    QString backupStartWhatsappResult(qint32, qint32, const QString&, const QString&, qint32& r) override {
        return note("backupStartWhatsappResult", r);
    }
    QString SendTableStart2Result(qint32, bool, qint32& r) override {
        return note("SendTableStart2Result", r);
    }
    QString SendTableRowResult(const STableCellBridgeList&, qint32& r) override {
        return note("SendTableRowResult", r);
    }
    QString SendFileResult(const QString&, QByteArrayView, qint32& r) override {
        return note("SendFileResult", r);
    }
    QString SendFileChunkResult(const QString&, qint32, qint32, QByteArrayView, qint32& r) override {
        return note("SendFileChunkResult", r);
    }
    QString SendFileChunk2Result(const QString&, qint32, qint32, QByteArrayView, qint32& r) override {
        return note("SendFileChunk2Result", r);
    }
    QString BackupFinishResult(bool, qint32& r) override { return note("BackupFinishResult", r); }
    QString backupFinishWhatsappResult(bool, const QString&, qint32& r) override {
        return note("backupFinishWhatsappResult", r);
    }
};

// Who draws the link's offset from the ports freeLoopbackPorts gives.
enum class PortDraw {
    Fixed,   // the test keeps the offset it is given
    ByLink,  // the test lets the link draw one: every offset's ports are kept free
};

// Ports nobody on this machine uses right now (TCP base + N .. + 3 and two UDP ports, on
// 127.0.0.1), so that test processes can run side by side. Nothing leaves the loopback. They
// lie below the system's range for outgoing connections, and are reserved for this process
// until it ends: another test process, of this run or another checkout's, never draws them
// between this one's look and the link's listening.
LinkPorts freeLoopbackPorts(PortDraw draw = PortDraw::Fixed);

// The environment of a window tool a test starts: data and configuration folders of its own
// ("data" and "config" under `home`), offscreen, and the link on `ports` of the loopback only.
QProcessEnvironment windowToolEnvironment(const QString& home, const LinkPorts& ports);

// A plain TCP connection to the link on 127.0.0.1 from a loopback address of its own (127.0.0.N:
// each such address is another host to the link); -1 when it fails.
int connectFrom(const char* source, int port);

// The user accepted, some time before, the phone that introduces itself with these
// handshake entries (only the identity entries matter; see LinkPhoneAcceptance).
inline void acceptAhead(androidController& controller, const QMap<QString, QString>& entries = {}) {
    controller.phoneAcceptance().accept(LinkPhoneAcceptance::identityOf(entries));
}

// A current phone app's handshake entries, with these identity entries.
inline std::map<std::string, std::string> entriesOf(const QMap<QString, QString>& device) {
    std::map<std::string, std::string> info{{"Version", "2"}, {"CLIENTVERSION", "2500"}};
    for (auto it = device.begin(); it != device.end(); ++it)
        info[it.key().toStdString()] = it.value().toStdString();
    return info;
}

// Runs the main thread's events until the condition holds or the time is up (by default a
// minute: the bound only ends a wait for what does not come, and leaves a loaded machine room).
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(60));

// Runs a blocking phone call on a thread of its own while the main thread serves its event loop
// (the server threads hand their view updates to it). Fails the test on time-out.
template <class Call>
auto phoneCall(Call call) -> decltype(call()) {
    auto future = std::async(std::launch::async, std::move(call));
    waitUntil([&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
              std::chrono::seconds(60));
    return future.get();
}

}  // namespace LinkTest
