/*
 * Test doubles for the full backup and file relay parts. RecordingPartsHost turns each host call
 * into a line of a log, and keeps a real SectionedProgress so that section and position calls
 * update a real table. The log, the device info reads and dontClick are guarded by one mutex, so a
 * backup's worker threads and the test can reach them at the same time. ManualBackupTimer replaces
 * the progress timer, so the test drives every tick itself. finishIDeviceBackup calls back into
 * fullBackupProtocol only after a test has set fullBackup.
 */
#pragma once

#include "iphone/fullBackupProtocol.h"
#include "iphone/iDeviceBackupPartsHost.h"
#include "iphone/iDeviceBackupTimer.h"

#include <QHash>
#include <QStringList>

#include <mutex>

// The main window controller as the full backup and the file relay see it, as a log, with a
// real section table. The end of a backup ends the full backup's run and, unless it
// succeeded, releases the UI lock, as the connection flow does.
class RecordingPartsHost : public iDeviceBackupPartsHost {
public:
    RecordingPartsHost() : progress(nullptr) {}

    QString getDeviceInfo(const QString& key) const override {
        std::lock_guard lock(mutex);
        return info.value(key);
    }
    void setMacOSSleep(bool on) override { add(QStringLiteral("sleep %1").arg(on)); }
    void setDontClick(bool lock) override {
        std::lock_guard guard(mutex);
        dontClick = lock;
    }
    void startIDeviceBackup() override { add(QStringLiteral("start backup")); }
    // Logs the end first. It then ends the full backup's run when fullBackup is set, and clears
    // dontClick only when isSuccess is false.
    void finishIDeviceBackup(const QString& udid, bool isSuccess) override {
        add(QStringLiteral("finish %1 %2").arg(udid).arg(isSuccess));
        if (fullBackup) fullBackup->endIDeviceFullBackup();
        if (!isSuccess) setDontClick(false);
    }
    void method1IDeviceDisconnected(const QString& title, const QString& message) override {
        add(QStringLiteral("error %1 | %2").arg(title, message));
    }
    void iDeviceContentGot(const QString& name, const QString& indexPath) override {
        add(QStringLiteral("content %1 %2").arg(name, indexPath));
    }
    QString fullBackupFolder() const override { return folder; }
    bool iDeviceRowSelected() const override { return rowSelected; }
    qint64 currentRightViewType() const override { return rightView; }
    // Sets the right view to 0 and opens section 1 at 0 percent with a maximum of 100, so later
    // share and pos calls for section 1 land in a section that exists.
    void showStartBackup(bool startTimer) override {
        rightView = 0;
        add(QStringLiteral("loader %1").arg(startTimer));
        progress.setupProgressSection(1, 0, 100, 1, 1);
    }
    SectionedProgress::SectionTable mainProgressDictionary() const override {
        return progress.mainProgressDictionary();
    }
    void setProgressPosVariable(quint64 section, quint64 percent) override {
        add(QStringLiteral("share %1 %2").arg(section).arg(percent));
        progress.setProgressPosVariable(section, percent);
    }
    void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                              quint64 notifyType) override {
        add(QStringLiteral("section %1 %2").arg(section).arg(percent));
        progress.setupProgressSection(section, percent, max, type, notifyType);
    }
    void setProgressPos(quint64 section, double pos, quint64 notifyType) override {
        add(QStringLiteral("pos %1 %2").arg(section).arg(pos));
        progress.setProgressPos(section, pos, notifyType);
    }
    QString dataStorePath() const override { return data; }
    QString getDeviceTypeDataDir() const override { return working; }
    void setCurrentMessageSources(quint64 source) override { add(QStringLiteral("sources %1").arg(source)); }
    void ResetDataLoaded() override { add(QStringLiteral("reset")); }
    void DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) override {
        add(QStringLiteral("start common %1 %2").arg(dbTypeMain).arg(freshLoad));
    }
    void DisplayIndex_iOS_SMSFromFileReplay() override { add(QStringLiteral("read file relay")); }

    // Every recording method appends here under the mutex, so appends from a worker thread and
    // reads by lines() do not race.
    void add(const QString& line) {
        std::lock_guard lock(mutex);
        log << line;
    }
    QStringList lines() const {
        std::lock_guard lock(mutex);
        return log;
    }
    bool locked() const {
        std::lock_guard lock(mutex);
        return dontClick;
    }

    mutable std::mutex mutex;
    QHash<QString, QString> info;
    QStringList log;
    // Starts locked, as while a backup runs. Only a failed finish or an explicit
    // setDontClick(false) clears it.
    bool dontClick = true;
    // Starts at 5, so a test can tell whether showStartBackup has reset it to 0.
    qint64 rightView = 5;
    bool rowSelected = true;  // the iPhone's row is the selected one
    QString folder;
    QString data;
    QString working;
    SectionedProgress progress;
    fullBackupProtocol* fullBackup = nullptr;
};

// A backup progress timer that never runs by itself: the test ticks it.
class ManualBackupTimer : public iDeviceBackupTimer {
public:
    // Each start records its interval in seconds and replaces the tick. A second start therefore
    // adds a second interval.
    void start(double seconds, std::function<void()> tick) override {
        intervals << seconds;
        tick_ = std::move(tick);
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    // Runs the tick only while the timer is active and a tick was given. After stop(), firing does
    // nothing.
    void fire() {
        if (active_ && tick_) tick_();
    }
    QList<double> intervals;

private:
    std::function<void()> tick_;
    bool active_ = false;
};
