#include "iosmessages/SMSMessageManager.h"

bool SMSMessageManager::deleteSMSByRowIDs(const QString&, const QVariantList&) { return false; }
bool SMSMessageManager::deleteSMSByMsgPiecesRowIDs(const QString&, const QVariantList&) { return false; }
bool SMSMessageManager::deleteSMSByMadridAttachmentRowIDs(const QString&, const QVariantList&) { return false; }
bool SMSMessageManager::deleteSMS(qint32) { return false; }
bool SMSMessageManager::deleteSMSByMultiValueID(const QString&, const QString&) { return false; }
