/*
 * Declares the host that turns each call of the iPhone connection and backup flow into a call on
 * the main window controller, its history list or its view. It holds only a reference to the
 * controller, which must outlive it, and keeps no state of its own. The click lock, the attached
 * flag and the current source it reports all live in the controller.
 */
#pragma once

#include "iphone/iDeviceFlowHost.h"

class mainwindowController;

// The main window as the iPhone connection and backup flow sees it: the controller's state
// and tasks, the history list, the right-hand area and the main progress bar. Main thread,
// except setDontClick.
class iDeviceFlowAdapter : public iDeviceFlowHost {
public:
    // Only stores the reference; nothing is called on the controller until the flow uses the
    // adapter.
    explicit iDeviceFlowAdapter(mainwindowController& controller) : controller_(controller) {}

    void setDontClick(bool lock) override;
    bool takeDontClickIfFree() override;
    bool isDontClick() const override;
    bool isIDeviceAttached() const override;
    void setIsIDeviceAttached(bool attached) override;
    void setReloadiDeviceButtonShown(bool shown) override;
    void setBackupProgressIndicatorRunning(bool running) override;
    void CleanupBeforeReadiOSSMSDB(quint64 cellType) override;
    void updateHistoryIndexiDevice(const QString& name, const QString& path, bool isSelected) override;
    void selectHistoryRow(const QString& key) override;
    void showHistoryIndex() override;
    quint64 getCurrentSource() const override;
    void setCurrentMessageSources(quint64 source) override;
    void showStartBackup(bool startTimer) override;
    void showTrustIDeviceView(qint64 mode) override;
    void showNeedBackupPasswordView() override;
    void showLoaderView(bool showBar, bool showSpinner, const QString& loaderText, const QString& textNote,
                        bool inSearchMode, const QString& imageSVG) override;
    void showLoaderViewNote(const QString& note, const QSize& destSize) override;
    SectionedProgress::SectionTable mainProgressDictionary() const override;
    void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                              quint64 notifyType) override;
    void setProgressPos(quint64 section, double pos, quint64 notifyType) override;
    void ResetDataLoaded() override;
    void DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) override;
    void DisplayIndex_iOS_SMSFromBackup_ThreadStart(const QVariantMap& backupInfo, quint64 panelType,
                                                    bool forceReadDB, quint64 sectionIndexFinished,
                                                    quint64 sectionPercentFinished) override;

private:
    // Not owned; the adapter is only valid while the controller exists.
    mainwindowController& controller_;
};
