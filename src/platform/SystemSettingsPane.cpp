#include "platform/SystemSettingsPane.h"

namespace SystemSettingsPane {

bool open(const QString& /*address*/) { return false; }

}  // namespace SystemSettingsPane
