#include "iosmessages/SMSMessageManager.h"

bool SMSMessageManager::readSettingsiDevice() { return true; }
