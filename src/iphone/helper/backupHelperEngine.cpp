#include "backupHelperEngine.h"

#include "iphone/fastBackupEngine.h"
#include "iphone/iDeviceBackupSessionReal.h"

std::unique_ptr<fastBackupEngineProtocol> makeBackupHelperEngine(std::function<void(double)> progress) {
    // The helper has no window: the engine's percentages become the helper's progress replies.
    fastBackupEngine::Window window;
    window.setFastBackupProgress = [progress = std::move(progress)](int percent) {
        if (progress) progress(double(percent));
    };
    return std::make_unique<fastBackupEngine>(
        [](const QByteArray& udid) -> std::unique_ptr<iDeviceBackupSession> {
            return iDeviceBackupSessionReal::open(udid);
        },
        window);
}
