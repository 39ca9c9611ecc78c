#pragma once

#include <QString>

// Points XDG_DATA_HOME and XDG_CONFIG_HOME at a temporary folder of this test process,
// removed when the process ends.
namespace TempEnvironment {

void installForProcess();

// The temporary root made by installForProcess().
QString root();

}  // namespace TempEnvironment
