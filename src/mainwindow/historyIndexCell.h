#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// One row of the history list of sources, as the controller sees it: its key ("3-" + path
// for an archive file, "4-adevice" for the Android phone, ...), its cell type (1-5 group
// rows; 6 iPhone, 7 iPhone backup, 8 archive file, 9 Android phone, 10 Messenger download)
// and its path (the archive file's path for type 8, the backup folder for 7).
struct historyIndexCell {
    QString key;
    quint64 indexCellType = 0;
    QString indexPath;
    QString alias;  // the text the row shows
};
using historyIndexCellPtr = std::shared_ptr<historyIndexCell>;

namespace HistoryCellType {
enum : quint64 {
    GroupiPhone = 1,
    GroupArchive = 3,
    GroupAndroid = 4,
    GroupMessenger = 5,
    iPhone = 6,
    iPhoneBackup = 7,
    Archive = 8,
    AndroidPhone = 9,
    MessengerDownload = 10,
};
}
