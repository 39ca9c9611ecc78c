#include "iosmessages/SMSMessageManager.h"

bool SMSMessageManager::readSMSDB_mrmv2_Index(quint64, quint64, quint64) { return false; }
bool SMSMessageManager::readSMSDB_mrmv2_Message(const TMessageIndexRecordPtr&, quint64, quint64, quint64) { return false; }
