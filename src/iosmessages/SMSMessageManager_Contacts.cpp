#include "iosmessages/SMSMessageManager.h"

TMessagePersonRecordPtr SMSMessageManager::GetABPersonObjectFromAddress(const QString&, const QString&, bool,
                                                                         QString& multiValueKey) {
    multiValueKey.clear();
    return nullptr;
}
qint32 SMSMessageManager::sameSuffixCount(const QString&, const QString&) { return 0; }
QString SMSMessageManager::address4Digits(const QString& address) { return address.right(4); }
QString SMSMessageManager::GenerateMessageIndexRecordKey(const TMessagePersonRecordPtr&, const QString&) { return {}; }
QString SMSMessageManager::GenerateMessageIndexRecordKey(const QString&) { return {}; }
QString SMSMessageManager::GetGroupMessageIdentifier(const QString& identifier) { return identifier; }
QString SMSMessageManager::AddMessageAccountRecordToMessageIndexRecord(const TMessageIndexRecordPtr&,
                                                                       const TMessageRecordPtr&, bool, const QString&,
                                                                       const TMessageAccountRecordPtr&) {
    return {};
}
quint64 SMSMessageManager::CheckMessageDirection(bool isFromMe, bool, qint32) { return isFromMe ? 1 : 2; }
quint64 SMSMessageManager::CheckMessageDirection(bool isFromMe, const TMessageRecord& record, qint32 data) {
    return CheckMessageDirection(isFromMe, record.DataBool1(), data);
}
void SMSMessageManager::GetMessageIndexIcon(TMessageIndexRecord&, const TMessageRecord&) {}
bool SMSMessageManager::AddTheObject(const TMessageIndexRecordPtr&, const TMessageRecordPtr&) { return true; }
QString SMSMessageManager::GetContactNameFromHandleID(const TMessageRecord&, const QString&) { return {}; }
