#include "iosmessages/SMSMessageManager.h"

bool SMSMessageManager::readAddressBook(quint64, quint64, quint64) { return false; }
bool SMSMessageManager::readAddressBookImages(quint64, quint64, quint64) { return false; }
void SMSMessageManager::AddToABPhoneLastFour(const QString&, const QString&) {}
void SMSMessageManager::AddToABMultiValue(const QString&, const QString&, const QString&, quint64) {}
void SMSMessageManager::AddToABPerson(const QString&, const TMessagePersonRecordPtr&) {}
