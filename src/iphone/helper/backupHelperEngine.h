#pragma once

#include <functional>
#include <memory>

class fastBackupEngineProtocol;

// The engine the backup helper runs the full backup with: the program's backup engine over
// the real device layer, keeping every file, its percentages handed to `progress` (any thread).
std::unique_ptr<fastBackupEngineProtocol> makeBackupHelperEngine(std::function<void(double)> progress);
