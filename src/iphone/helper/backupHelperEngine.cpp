#include "backupHelperEngine.h"

#include "iphone/fastBackupEngineProtocol.h"

std::unique_ptr<fastBackupEngineProtocol> makeBackupHelperEngine(std::function<void(double)> /*progress*/) {
    // The fast backup engine joins here once it is part of the application.
    return nullptr;
}
