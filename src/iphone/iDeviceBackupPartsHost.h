#pragma once

#include "model/SectionedProgress.h"

#include <QString>

// What the full backup and the file-relay dump ask of the main window controller: the
// device's values, the connection flow's end of a backup and its error display, the UI lock,
// the right-hand area and its progress bar, and the reading task of a file-relay copy.
// Main thread only, except getDeviceInfo, setMacOSSleep, dataStorePath and
// getDeviceTypeDataDir (any thread).
class iDeviceBackupPartsHost {
public:
    virtual ~iDeviceBackupPartsHost() = default;

    virtual QString getDeviceInfo(const QString& key) const = 0;
    virtual void setMacOSSleep(bool on) = 0;
    virtual void setDontClick(bool lock) = 0;

    // ---- the connection flow ----
    virtual void startIDeviceBackup() = 0;
    virtual void finishIDeviceBackup(const QString& udid, bool isSuccess) = 0;
    virtual void method1IDeviceDisconnected(const QString& title, const QString& message) = 0;
    virtual void iDeviceContentGot(const QString& name, const QString& indexPath) = 0;
    // The folder of full backups, without a final "/".
    virtual QString fullBackupFolder() const = 0;

    // ---- the right-hand area and the main bar ----
    // The iPhone's row is the selected one. The right-hand area is the device's only then: under
    // another row the parts neither show their progress nor read what they got.
    virtual bool iDeviceRowSelected() const = 0;
    virtual qint64 currentRightViewType() const = 0;
    virtual void showStartBackup(bool startTimer) = 0;
    virtual SectionedProgress::SectionTable mainProgressDictionary() const = 0;
    virtual void setProgressPosVariable(quint64 section, quint64 percent) = 0;
    virtual void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                                      quint64 notifyType) = 0;
    virtual void setProgressPos(quint64 section, double pos, quint64 notifyType) = 0;

    // ---- the file-relay copy ----
    // The data folder, ending in "/".
    virtual QString dataStorePath() const = 0;
    // The iPhone's working folder (whichever row is selected), ending in "/".
    virtual QString getDeviceTypeDataDir() const = 0;
    virtual void setCurrentMessageSources(quint64 source) = 0;
    virtual void ResetDataLoaded() = 0;
    virtual void DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) = 0;
    virtual void DisplayIndex_iOS_SMSFromFileReplay() = 0;
};
