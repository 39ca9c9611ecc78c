#include "iosmessages/SMSMessageManager.h"

bool SMSMessageManager::ParseMessageRecord_attributedBody(const TMessageRecordPtr&, const QByteArray& data, qint64) {
    return !data.isEmpty();
}
bool SMSMessageManager::ParseMessageRecord_madrid_attributedBody(const TMessageRecordPtr&, const QByteArray&) { return false; }
bool SMSMessageManager::ParseMessageRecord_balloon(const TMessageRecordPtr&, const QString&, const QByteArray&,
                                                   const QStringList*, const TMessageAccountRecordPtr&) {
    return false;
}
