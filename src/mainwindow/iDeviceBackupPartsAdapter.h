/*
 * Declares the adapter that owns the full backup and file-relay parts and answers their host calls
 * from the main window controller. The controller is held by reference and must outlive the
 * adapter. The parts receive the adapter as host and are destroyed with it.
 */
#pragma once

#include "iphone/iDeviceBackupPartsHost.h"

#include <memory>

class iDeviceFileRelay;
class iDeviceFullBackup;
class mainwindowController;

// The main window controller as the full backup and the file-relay dump see it, and the
// owner of those two parts, which it hands to the controller's connection flow. Main thread,
// except as iDeviceBackupPartsHost says.
class iDeviceBackupPartsAdapter : public iDeviceBackupPartsHost {
public:
    explicit iDeviceBackupPartsAdapter(mainwindowController& controller);
    ~iDeviceBackupPartsAdapter() override;

    // Non-owning pointers, valid as long as the adapter lives.
    iDeviceFullBackup* fullBackup() const { return fullBackup_.get(); }
    iDeviceFileRelay* fileRelay() const { return fileRelay_.get(); }

    QString getDeviceInfo(const QString& key) const override;
    void setMacOSSleep(bool on) override;
    void setDontClick(bool lock) override;
    void startIDeviceBackup() override;
    void finishIDeviceBackup(const QString& udid, bool isSuccess) override;
    void method1IDeviceDisconnected(const QString& title, const QString& message) override;
    void iDeviceContentGot(const QString& name, const QString& indexPath) override;
    QString fullBackupFolder() const override;
    bool iDeviceRowSelected() const override;
    qint64 currentRightViewType() const override;
    void showStartBackup(bool startTimer) override;
    SectionedProgress::SectionTable mainProgressDictionary() const override;
    void setProgressPosVariable(quint64 section, quint64 percent) override;
    void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                              quint64 notifyType) override;
    void setProgressPos(quint64 section, double pos, quint64 notifyType) override;
    QString dataStorePath() const override;
    QString getDeviceTypeDataDir() const override;
    void setCurrentMessageSources(quint64 source) override;
    void ResetDataLoaded() override;
    void DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) override;
    void DisplayIndex_iOS_SMSFromFileReplay() override;

private:
    // Not owned; every host call reaches the controller through it.
    mainwindowController& controller_;
    // fileRelay_ is declared last, so it is destroyed before fullBackup_.
    std::unique_ptr<iDeviceFullBackup> fullBackup_;
    std::unique_ptr<iDeviceFileRelay> fileRelay_;
};
