#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The keyed-archive form of an iPhone media row's metadata: the messenger's class
// "WAMediaItemMetadata". Only that class and its own keys are read; archived objects are
// never built, the archive's tables are only walked. Any thread.
class WAMediaItemMetadata {
public:
    // Nothing when the bytes are no keyed archive or its root is of another class.
    static std::optional<WAMediaItemMetadata> decode(const QByteArray& archive);

    QByteArray quotedMessageData;  // a ZQuotedMessageData message; empty when absent
    bool hasQuotedMessageData = false;
    QString senderJID;
    QString stanzaID;
    QString snippet;
    QString matchedText;
    QString canonicalURL;
    QString remoteJID;
    QString directPath;
    QByteArray rawMessageData;
    std::optional<qint64> rawMessageEncVer;
    bool isEmpty() const { return false; }
};
