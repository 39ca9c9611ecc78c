#include "iosmessages/SMSMessageManager.h"

bool SMSMessageManager::readSMSDB_mrmv1(quint64, quint64, quint64) { return false; }
