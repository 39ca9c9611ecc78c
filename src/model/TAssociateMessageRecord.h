#pragma once

#include "model/MessageCodes.h"

#include <QString>

// A message attached to another message, such as a reaction or a sticker. Plain data.
class TAssociateMessageRecord {
public:
    qint64 UnixTime() const { return unixTime_; }
    void setUnixTime(qint64 v) { unixTime_ = v; }
    // The source's own code for the kind of associated message, kept as read.
    qint64 MessageType() const { return messageType_; }
    void setMessageType(qint64 v) { messageType_ = v; }
    quint64 MessageDirection() const { return messageDirection_; }
    void setMessageDirection(quint64 v) { messageDirection_ = v; }
    const QString& MessageHandleID() const { return messageHandleID_; }
    void setMessageHandleID(const QString& v) { messageHandleID_ = v; }
    const QString& Content() const { return content_; }
    void setContent(const QString& v) { content_ = v; }

private:
    qint64 unixTime_ = 0;
    qint64 messageType_ = 0;
    quint64 messageDirection_ = DirectionCode::Received;
    QString messageHandleID_;
    QString content_;
};
