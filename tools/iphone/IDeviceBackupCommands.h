#pragma once

#include <QString>

class iDeviceLayer;

// The backup commands of pavrondel_idevice, each on the first iPhone that connects on USB
// through the program's own watcher:
// - the full backup through the program's side and the backup helper into `folder` (the
//   full-backup folder), printing "progress: N" and at the end "status: ok" or
//   "status: <title> | <text>" ("status: failed" when the failure has no message);
// - the file-relay dump and its unpacking with `folder` as data and working folder,
//   printing "status: N" (the dump status), "file: <path>" for each file written, and
//   "next: backup" where the window would fall back to the backup ("next: read" otherwise).
// Both give up after `seconds` without a device. Exit 0 only on success. `layer` is the device
// library (the real one in the tool), `helper` the backup helper program.
int runFullBackupCommand(const QString& folder, int seconds, iDeviceLayer& layer, const QString& helper);
int runFileRelayCommand(const QString& folder, int seconds, iDeviceLayer& layer);
// The backup helper beside the tool, else the one of the build.
QString fullBackupHelperProgram();
