/*
 * Rebuilds the per-message reaction dictionary from the ZWAMESSAGEINFO table. Each row's protobuf
 * receipt blob is decoded, and any reactions it carries are added under the message key written as
 * a decimal string.
 */
#include "whatsapp/WhatsappMessageManager.h"

#include "WhatsappReceiptInfo.pb.h"
#include "iosmessages/SMSQueryRows.h"

void WhatsappMessageManager::readSMSDBiOS_MessageInfo(quint64 section, quint64 notifyType) {
    // Cleared or created on every call, so a second read never keeps reactions from the first; the
    // dictionary exists even when a column is missing and the read stops early.
    if (MessageReactionsTDictionary_)
        MessageReactionsTDictionary_->clear();
    else
        MessageReactionsTDictionary_.emplace();
    SMSQueryRows rows(databaseMessage_, QStringLiteral("SELECT * FROM ZWAMESSAGEINFO"));
    const int message = rows.column("ZMESSAGE");
    const int receipt = rows.column("ZRECEIPTINFO");
    if (message < 0 || receipt < 0) return;
    while (rows.next()) {
        // Progress advances for every row, including the rows skipped below.
        IncProgressPosValue(section, notifyType);
        const qint64 messageKey = rows.int64(message);
        if (messageKey < 1) continue;
        const QByteArray blob = rows.blob(receipt);
        // Shorter blobs hold receipts only.
        if (blob.size() < 33) continue;
        // Property-list blobs are not protobuf, so they are skipped.
        if (blob.startsWith("bplist")) continue;
        ZWAMESSAGEINFOZRECEIPTINFO info;
        if (!info.ParseFromArray(blob.constData(), int(blob.size()))) continue;
        if (!info.has_u7()) continue;
        const QString key = QString::number(messageKey);
        const ZWAMESSAGEINFOZRECEIPTINFOU7& reactions = info.u7();
        // A single reaction in u2.u2 takes precedence. Only when it is absent is the u1 list read,
        // adding each entry that has u3.
        if (reactions.has_u2() && reactions.u2().has_u2()) {
            AddReaction(key, QByteArray::fromStdString(reactions.u2().u2()));
            continue;
        }
        for (const ZWAMESSAGEINFOZRECEIPTINFOU7U1& one : reactions.u1())
            if (one.has_u3()) AddReaction(key, QByteArray::fromStdString(one.u3()));
    }
}
