/*
 * Builds the helper's full-backup engine through backupHelperSession, with a factory that opens a
 * real device session for each UDID, plus the caller's progress callback.
 */
#include "backupHelperEngine.h"

#include "iphone/backupHelperSession.h"
#include "iphone/fastBackupEngineProtocol.h"
#include "iphone/iDeviceBackupSessionReal.h"

std::unique_ptr<fastBackupEngineProtocol> makeBackupHelperEngine(std::function<void(double)> progress) {
    return backupHelperSession::fullBackupEngine(
        [](const QByteArray& udid) -> std::unique_ptr<iDeviceBackupSession> {
            return iDeviceBackupSessionReal::open(udid);
        },
        std::move(progress));
}
