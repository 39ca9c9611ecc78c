#include "iosmessages/SMSMessageManager.h"

void SMSMessageManager::ReadDBMessage_attachment(quint64, quint64) {}
void SMSMessageManager::ReadDBMessage_message_attachment_join_mrmv1(QHash<QString, QStringList>&) {}
void SMSMessageManager::ReadDBMessage_message_attachment_join_mrmv2(QHash<QString, qint64>&) {}
void SMSMessageManager::ReadDBMessage_madrid_attachment() {}
void SMSMessageManager::ReadDBMessage_msg_pieces() {}
bool SMSMessageManager::ParseMessageRecord_cache_has_attachment(const TMessageRecordPtr&, const QStringList& list,
                                                                const TMessageAccountRecordPtr&) {
    return !list.isEmpty();
}
bool SMSMessageManager::ParseMessageRecord_MSG_Pieces(const TMessageRecordPtr&, const QHash<QString, TMessagePiece>& pieces,
                                                      const TMessageAccountRecordPtr&) {
    return !pieces.isEmpty();
}
QString SMSMessageManager::getAttachmentFile(const QString&, const QString&) { return {}; }
QString SMSMessageManager::getAttachmentPreview(const QString&, const QString&) { return {}; }
