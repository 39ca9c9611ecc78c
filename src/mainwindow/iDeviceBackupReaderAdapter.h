#pragma once

#include "iphone/iDeviceBackupReaderProtocol.h"

class historyModeliTunes;

// The backup model as the end of a device backup reads the backup just made. Main thread;
// the model is not owned.
class iDeviceBackupReaderAdapter : public iDeviceBackupReaderProtocol {
public:
    explicit iDeviceBackupReaderAdapter(historyModeliTunes* model) : model_(model) {}

    void readiTunesBackup(const QString& backupPath, const QString& backupMode) override;
    QVariantMap backupDescription(const QString& backupPath) const override;

private:
    historyModeliTunes* model_;
};
