/*
 * Shared doubles for the iDevice flow tests: clocks, hosts, device info and the backup engines.
 * Each records what it was asked, so a test can assert on calls instead of effects. pumpUntil
 * spins the Qt event loop, so work queued from worker threads reaches the recording hosts on the
 * main thread. FakeClock returns from every wait at once, while GateClock blocks the worker's
 * waits until the test releases them. The doubles reached from worker threads guard their state
 * with a mutex. RecordingWatcherHost, FakeFullBackup, FakeFileRelay and FakeBackupReader hold
 * none.
 */
#pragma once

#include "iphone/fastBackupEngineProtocol.h"
#include "iphone/fileRelayProtocol.h"
#include "iphone/fullBackupProtocol.h"
#include "iphone/iDeviceBackupReaderProtocol.h"
#include "iphone/iDeviceClock.h"
#include "iphone/iDeviceFlowHost.h"
#include "iphone/iDeviceInfoSource.h"
#include "iphone/method1ControllerHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

// Runs the event loop until the condition holds or the time (a minute, room for a loaded machine)
// has passed.
inline bool pumpUntil(const std::function<bool()>& condition, qint64 limitMs = 60000) {
    // Events are processed in slices of at most 5 ms, so the condition is polled often while the
    // limit runs.
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The condition is checked once more after the loop, so a condition that became true during
    // the last slice still passes.
    return condition();
}

// A clock that never waits and remembers what it was asked to wait.
class FakeClock : public iDeviceClock {
public:
    // Records the requested wait in seconds and returns at once, so code that paces itself by
    // sleeping runs at full speed. The mutex covers sleeps made on worker threads.
    void sleepSeconds(double seconds) override {
        std::lock_guard lock(mutex_);
        sleeps_ << seconds;
    }
    QList<double> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    QList<double> sleeps_;
};

// A clock whose waits between the device's handshakes last until the test lets them go: one
// wait for each pass(), or all of them once open().
class GateClock : public iDeviceClock {
public:
    // Counts the wait before blocking, so waits() includes a worker parked here. The wait ends
    // when the gate is open or a pass is banked. A pass is used up only while the gate is closed.
    // Passes given before a wait let it through at once: after pass(); pass(), three waits let the
    // first two return and block the third.
    void sleepSeconds(double) override {
        std::unique_lock lock(mutex_);
        ++waits_;
        opened_.wait(lock, [this] { return open_ || passes_ > 0; });
        if (!open_) --passes_;
    }
    void pass() {
        std::lock_guard lock(mutex_);
        ++passes_;
        // notify_all wakes every blocked worker. Each one rechecks the predicate, so only as many
        // get through as there are banked passes.
        opened_.notify_all();
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    // The waits begun so far (the device's reports before them have reached the window).
    int waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int passes_ = 0;
    int waits_ = 0;
};

// The watcher's receiver as a log: "report: <title> | <message>", "connected", "backup",
// "file relay", "hide reload".
class RecordingWatcherHost : public method1ControllerHost {
public:
    // A connect error logs a report and also clears attached.
    void method1IDeviceConnectError(const QString& title, const QString& message) override {
        log << QStringLiteral("report: %1 | %2").arg(title, message);
        attached = false;
    }
    void method1IDeviceConnected() override { log << QStringLiteral("connected"); }
    void startIDeviceBackup() override { log << QStringLiteral("backup"); }
    void startIDeviceFileRelay() override { log << QStringLiteral("file relay"); }
    bool isIDeviceAttached() const override { return attached; }
    void setIsIDeviceAttached(bool value) override { attached = value; }
    // Hiding the reload button is only counted, not logged, so it adds no line to the log.
    void hideReloadiDeviceButton() override { ++hides; }

    QStringList log;
    bool attached = false;
    int hides = 0;
};

// Device values a test sets.
class FixedDeviceInfo : public iDeviceInfoSource {
public:
    QString getDeviceInfo(const QString& key) const override {
        std::lock_guard lock(mutex);
        return values.value(key);
    }
    // An insert replaces an earlier value for the same key. A key never set reads back as an empty
    // QString.
    void set(const QString& key, const QString& value) {
        std::lock_guard lock(mutex);
        values.insert(key, value);
    }
    mutable std::mutex mutex;
    QHash<QString, QString> values;
};

// The fast backup engine's double: a status, an optional step while it "runs" (on the
// fast-backup thread), and a count of runs.
class FakeFastBackup : public fastBackupEngineProtocol {
public:
    // Counts the run and raises active under the lock before calling during. The lock is released
    // around during, so the step may call abort or status without deadlock. Every run returns 0.
    int fastBackupRun(const QByteArray& udid, const QByteArray& folder, bool ignoreMMS) override {
        {
            std::lock_guard lock(mutex);
            ++runs;
            // Two overlapping runs push active, and so maxActive, to 2. Runs one after another
            // leave maxActive at 1.
            maxActive = std::max(maxActive, ++active);
            lastUdid = udid;
            lastFolder = folder;
            lastIgnore = ignoreMMS;
        }
        if (during) during();
        std::lock_guard lock(mutex);
        --active;
        return 0;
    }
    void fastBackupAbort() override {
        std::lock_guard lock(mutex);
        ++aborts;
    }
    // The most runs that were under way at once.
    int mostAtOnce() const {
        std::lock_guard lock(mutex);
        return maxActive;
    }
    int abortCount() const {
        std::lock_guard lock(mutex);
        return aborts;
    }
    Status fastBackupGetStatus() const override {
        std::lock_guard lock(mutex);
        return status;
    }
    int runCount() const {
        std::lock_guard lock(mutex);
        return runs;
    }

    mutable std::mutex mutex;
    // Returned unchanged by fastBackupGetStatus. A test may replace it before the run.
    Status status{1, 0, 0};
    std::function<void()> during;
    int runs = 0;
    int active = 0;
    int maxActive = 0;
    int aborts = 0;
    QByteArray lastUdid;
    QByteArray lastFolder;
    bool lastIgnore = false;
};

class FakeFullBackup : public fullBackupProtocol {
public:
    void startIDeviceFullBackup() override { log << QStringLiteral("full start"); }
    void endIDeviceFullBackup() override { log << QStringLiteral("full end"); }
    // Logs the interval, so a test can check the seconds the flow asked for.
    void startiDeviceBackupProgressTimer(double seconds) override {
        log << QStringLiteral("timer %1").arg(seconds);
    }
    void stopiDeviceBackupProgressTimer() override { log << QStringLiteral("timer stop"); }
    QStringList log;
};

class FakeFileRelay : public fileRelayProtocol {
public:
    void startIDeviceFileRelay() override { ++starts; }
    int starts = 0;
};

class FakeBackupReader : public iDeviceBackupReaderProtocol {
public:
    // Records the path and the mode joined by " mode " and reads nothing.
    void readiTunesBackup(const QString& path, const QString& mode) override {
        reads << path + QStringLiteral(" mode ") + mode;
    }
    // Returns the map a test stored for that path, or an empty map for any other path.
    QVariantMap backupDescription(const QString& path) const override { return descriptions.value(path); }
    QStringList reads;
    QHash<QString, QVariantMap> descriptions;
};

// The main window as a log of what the flow asked of it, with a real section table.
class RecordingFlowHost : public iDeviceFlowHost {
public:
    RecordingFlowHost() : progress(nullptr) {}

    void setDontClick(bool lock) override {
        std::lock_guard guard(mutex);
        dontClick = lock;
    }
    // Tests and sets under one lock. Of two callers racing for a free lock, only one gets true. A
    // held lock returns false and stays held.
    bool takeDontClickIfFree() override {
        std::lock_guard guard(mutex);
        if (dontClick) return false;
        dontClick = true;
        return true;
    }
    bool isDontClick() const override {
        std::lock_guard guard(mutex);
        return dontClick;
    }
    bool isIDeviceAttached() const override { return attached; }
    void setIsIDeviceAttached(bool value) override { attached = value; }
    void setReloadiDeviceButtonShown(bool shown) override { reloadShown = shown; }
    void setBackupProgressIndicatorRunning(bool running) override { indicatorRunning = running; }
    void CleanupBeforeReadiOSSMSDB(quint64 cellType) override {
        log << QStringLiteral("cleanup %1").arg(cellType);
    }
    void updateHistoryIndexiDevice(const QString& name, const QString& path, bool isSelected) override {
        rowName = name;
        rowPath = path;
        rowSelected = isSelected;
    }
    void selectHistoryRow(const QString& key) override { log << QStringLiteral("select ") + key; }
    void showHistoryIndex() override { log << QStringLiteral("history"); }
    // Always reports source 6, whatever setCurrentMessageSources logged.
    quint64 getCurrentSource() const override { return 6; }
    void setCurrentMessageSources(quint64 source) override {
        log << QStringLiteral("sources %1").arg(source);
    }
    // Like the parts host, it resets the right view to 0 and opens section 1 at 0 of 100, so later
    // pos calls for section 1 land in a real section.
    void showStartBackup(bool startTimer) override {
        rightView = 0;
        log << QStringLiteral("start backup %1").arg(startTimer ? "timer" : "no timer");
        progress.setupProgressSection(1, 0, 100, 1, 1);
    }
    // rightView records the last page shown: 5 after the trust view, 3 after the password view, 0
    // after a start or loader view.
    void showTrustIDeviceView(qint64 mode) override {
        rightView = 5;
        log << QStringLiteral("trust %1").arg(mode);
    }
    void showNeedBackupPasswordView() override {
        rightView = 3;
        log << QStringLiteral("password");
    }
    // The three unnamed bools are ignored. Only the text, note and image are kept, and each call
    // replaces the last.
    void showLoaderView(bool, bool, const QString& text, const QString& note, bool,
                        const QString& image) override {
        rightView = 0;
        loaderText = text;
        loaderNote = note;
        loaderImage = image;
    }
    void showLoaderViewNote(const QString& note, const QSize& size) override {
        log << QStringLiteral("note %1 %2x%3").arg(note).arg(size.width()).arg(size.height());
    }
    SectionedProgress::SectionTable mainProgressDictionary() const override {
        return progress.mainProgressDictionary();
    }
    void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                              quint64 notifyType) override {
        log << QStringLiteral("section %1 %2").arg(section).arg(percent);
        progress.setupProgressSection(section, percent, max, type, notifyType);
    }
    void setProgressPos(quint64 section, double pos, quint64 notifyType) override {
        log << QStringLiteral("pos %1 %2").arg(section).arg(pos);
        progress.setProgressPos(section, pos, notifyType);
    }
    void ResetDataLoaded() override { log << QStringLiteral("reset"); }
    void DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) override {
        log << QStringLiteral("start common %1 %2").arg(dbTypeMain).arg(freshLoad);
    }
    void DisplayIndex_iOS_SMSFromBackup_ThreadStart(const QVariantMap& info, quint64 panelType,
                                                    bool forceReadDB, quint64 section,
                                                    quint64 percent) override {
        // Logs only the "path" entry of info. A map without that entry logs an empty path.
        log << QStringLiteral("read backup %1 %2 %3 %4 %5")
                   .arg(info.value(QStringLiteral("path")).toString())
                   .arg(panelType)
                   .arg(forceReadDB)
                   .arg(section)
                   .arg(percent);
    }

    // The same read as isDontClick, offered to tests outside the host interface.
    bool locked() const {
        std::lock_guard guard(mutex);
        return dontClick;
    }

    mutable std::mutex mutex;
    SectionedProgress progress;
    QStringList log;
    bool dontClick = false;
    bool attached = false;
    // Starts shown, so a test can see the flow hide the reload button.
    bool reloadShown = true;
    bool indicatorRunning = false;
    QString rowName;
    QString rowPath;
    bool rowSelected = false;
    // Stays -1 until a show call sets it, so a test can tell that no page was shown.
    qint64 rightView = -1;
    QString loaderText;
    QString loaderNote;
    QString loaderImage;
};
