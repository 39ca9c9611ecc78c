#include "iosmessages/SMSMessageManager.h"

bool SMSMessageManager::searchSMSDB(const QString& searchText) {
    return MessageReadModeVersion() == 0 ? searchSMSDB_mrmv1(searchText) : searchSMSDB_mrmv2(searchText);
}
bool SMSMessageManager::searchSMSDB_mrmv1(const QString&) { return false; }
bool SMSMessageManager::searchSMSDB_mrmv2(const QString&) { return false; }
