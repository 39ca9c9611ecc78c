#pragma once

#include "iphone/iDeviceBackupReaderProtocol.h"

class historyModeliTunes;

// The end of a device backup reads the new backup through the program's backup model: its
// description is filed there, where the reading task looks it up. Main thread.
class iDeviceBackupReader : public iDeviceBackupReaderProtocol {
public:
    explicit iDeviceBackupReader(historyModeliTunes* model) : model_(model) {}

    void readiTunesBackup(const QString& backupPath, const QString& backupMode) override;
    QVariantMap backupDescription(const QString& backupPath) const override;

private:
    historyModeliTunes* model_;
};
