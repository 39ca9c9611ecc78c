#pragma once

#include "model/SectionedProgress.h"

#include <QSize>
#include <QString>
#include <QVariantMap>

// What the device connection and backup flow asks of the main window: its controller's
// state and reading tasks, the history list, the right-hand area and the main progress bar.
// Main thread only, except setDontClick and takeDontClickIfFree (any thread, as the
// controller's own).
class iDeviceFlowHost {
public:
    virtual ~iDeviceFlowHost() = default;

    virtual void setDontClick(bool lock) = 0;
    // Takes the lock only when no other task holds it, in one step.
    virtual bool takeDontClickIfFree() = 0;
    // Whether a task holds the lock (the window is busy).
    virtual bool isDontClick() const = 0;
    virtual bool isIDeviceAttached() const = 0;
    virtual void setIsIDeviceAttached(bool attached) = 0;
    virtual void setReloadiDeviceButtonShown(bool shown) = 0;
    // The small backup progress indicator: shown and animated, or stopped and hidden.
    virtual void setBackupProgressIndicatorRunning(bool running) = 0;
    virtual void CleanupBeforeReadiOSSMSDB(quint64 cellType) = 0;

    // The iPhone row of the history list, then the list redrawn.
    virtual void updateHistoryIndexiDevice(const QString& name, const QString& path, bool isSelected) = 0;
    // Selects the row of a key alone (nothing when the key has no row).
    virtual void selectHistoryRow(const QString& key) = 0;
    virtual void showHistoryIndex() = 0;
    virtual quint64 getCurrentSource() const = 0;
    virtual void setCurrentMessageSources(quint64 source) = 0;

    virtual void showStartBackup(bool startTimer) = 0;
    virtual void showTrustIDeviceView(qint64 mode) = 0;
    virtual void showNeedBackupPasswordView() = 0;
    virtual void showLoaderView(bool showBar, bool showSpinner, const QString& loaderText,
                                const QString& textNote, bool inSearchMode, const QString& imageSVG) = 0;
    virtual void showLoaderViewNote(const QString& note, const QSize& destSize) = 0;

    virtual SectionedProgress::SectionTable mainProgressDictionary() const = 0;
    virtual void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                                      quint64 notifyType) = 0;
    virtual void setProgressPos(quint64 section, double pos, quint64 notifyType) = 0;

    virtual void ResetDataLoaded() = 0;
    virtual void DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) = 0;
    virtual void DisplayIndex_iOS_SMSFromBackup_ThreadStart(const QVariantMap& backupInfo, quint64 panelType,
                                                            bool forceReadDB, quint64 sectionIndexFinished,
                                                            quint64 sectionPercentFinished) = 0;
};
