#pragma once

#include "output/archiveWriterHost.h"

#include <QPointer>

class SaveOptionController;
class mainwindowController;

// The main window as the archive writer sees it: the selected history row and its folders, the
// save panel's ignore-attachments box, the archive history's device descriptions, and the
// iPhone backup model. Both the controller and the panel outlive it.
class saveArchiveHostAdapter : public archiveWriterHost {
public:
    saveArchiveHostAdapter(mainwindowController* controller, SaveOptionController* panel);

    quint64 getCurrentSource() const override;
    QString dataStorePath() const override;
    QString getDeviceTypeDataDir() const override;
    qint64 ignoreMMSButtonState() const override;
    void writeDeviceDescription(quint64 cellType) override;
    historyModeliTunesProtocol* backupModel() const override;
    iTunesBackupInfoPtr selectedBackup() const override;

private:
    QPointer<mainwindowController> controller_;
    QPointer<SaveOptionController> panel_;
};
