#include "iosmessages/SMSMessageManager.h"

void SMSMessageManager::DealWithSqliteJson(const QString&) {}
void SMSMessageManager::ProcessDeletedMessageRecords() {}
