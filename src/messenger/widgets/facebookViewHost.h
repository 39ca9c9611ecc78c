#pragma once

#include <QString>

// What the Messenger import view asks of the main window's controller: the UI lock, the
// working folders and their clean-up, the Messenger history row, and the reading task that
// Go starts. The window serves it; tests answer it with a double. Main thread only.
class facebookViewHost {
public:
    virtual ~facebookViewHost() = default;

    virtual bool dontClick() const = 0;
    virtual void setDontClick(bool lock) = 0;
    // The working folder of the selected history row, ending in "/".
    virtual QString getDeviceTypeDataDir(bool relativeOnly) const = 0;
    // Removes the previous Messenger working copies of a history cell type.
    virtual void CleanupBeforeReadMessengerDB(quint64 cellType) = 0;
    virtual void updateHistoryIndexFacebook(const QString& name, bool isSelected) = 0;
    virtual void DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) = 0;
    virtual void DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool forceReadDB) = 0;
    // A new download of either kind passed its check: the records the reader holds from an
    // earlier read no longer stand for the download, so the next read must not skip it.
    virtual void messengerDownloadChanged() = 0;
};
