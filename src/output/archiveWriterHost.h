#pragma once

#include "iphone/iTunesBackupInfo.h"

#include <QString>
#include <QtGlobal>

class historyModeliTunesProtocol;

// What the archive writer takes from the main window: the history row it packs, the data and
// working folders, the save panel's ignore-attachments box, the device description and the
// iPhone backup's files. The application's controller answers it, and so do the save tool and
// the tests. The first four are asked on the main thread (through Dispatch::mainSync); the
// rest run on the writer's worker while the user-interface lock keeps other tasks away.
class archiveWriterHost {
public:
    virtual ~archiveWriterHost() = default;

    // The selected history row's cell type: 6 connected iPhone, 7 iPhone backup, 8 opened
    // archive, 9 Android phone, 10 Messenger download.
    virtual quint64 getCurrentSource() const = 0;
    // The data folder and the selected row's working folder, both ending in "/".
    virtual QString dataStorePath() const = 0;
    virtual QString getDeviceTypeDataDir() const = 0;
    // The save panel's ignore-attachments box (1: ticked).
    virtual qint64 ignoreMMSButtonState() const = 0;

    // Writes the device description "device.pkrv.info" of the row's kind into its working
    // folder (iPhone: from the selected backup; Android: the phone's facts and its message
    // source; Messenger: source 3).
    virtual void writeDeviceDescription(quint64 cellType) = 0;
    // The iPhone backup model and the selected row's backup; none when there is none.
    virtual historyModeliTunesProtocol* backupModel() const = 0;
    virtual iTunesBackupInfoPtr selectedBackup() const = 0;
};
