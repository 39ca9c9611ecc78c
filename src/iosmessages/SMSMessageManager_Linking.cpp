#include "iosmessages/SMSMessageManager.h"

bool SMSMessageManager::AddMessageRecord_mrmv1(const TMessageRecordPtr&, const TMessageAccountRecordPtr&) { return false; }
bool SMSMessageManager::AddMessageRecord_mrmv2(const TMessageRecordPtr&, const TMessageAccountRecordPtr&) { return false; }
