#pragma once

#include <QString>

// What the history list and the archive history need from the main window controller.
// The controller implements it and outlives both; every call is made on the main thread.
class HistoryListHost {
public:
    virtual ~HistoryListHost() = default;

    // The UI lock: true while a long task runs; the list refuses selection then.
    virtual bool dontClick() const = 0;
    // The working folder of the selected history row's source, ending in "/"; with
    // `relative` only the part after the data folder.
    virtual QString getDeviceTypeDataDir(bool relative) const = 0;
    // The state of the save panel's ignore-MMS checkbox.
    virtual bool ignoreMMSChecked() const = 0;
    // Removes an archive from the history and rebuilds the list (the file is kept).
    virtual void deleteHistoryByFilePath(const QString& path) = 0;
};
