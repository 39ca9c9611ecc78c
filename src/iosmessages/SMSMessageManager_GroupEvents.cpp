#include "iosmessages/SMSMessageManager.h"

bool SMSMessageManager::ParseMessageRecord_item_type(const TMessageRecordPtr&, qint64, qint64) { return false; }
bool SMSMessageManager::ParseMessageRecord_item_type_content(const TMessageRecordPtr&, qint64, qint64, qint64, qint64,
                                                             qint64, const QString&, const QString&, const QString&) {
    return false;
}
bool SMSMessageManager::ParseMessageRecord_AssociatedMessage(const QString&, const QStringList&, qint64, qint64, qint64,
                                                             qint64, qint64, const QString&, const QString&, quint64,
                                                             const QStringList*, const QString*) {
    return false;
}
