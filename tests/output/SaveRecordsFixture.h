#pragma once

#include "model/MessageManager.h"
#include "model/TMessageIndexRecord.h"

#include <QString>

#include <initializer_list>
#include <memory>

// Conversations built by hand into a reader's dictionaries, as a reader would leave them:
// messages linked in time order and filed under their local days.
struct FixtureMessage {
    double time;
    QString text;
    bool attachment = false;
};

class FixtureReader : public MessageManager {
public:
    // A conversation of normal (db 0) or deleted (db 1) messages; the messages are keyed
    // "<key>-<n>". Marks the reader loaded for that database type.
    TMessageIndexRecordPtr addConversation(const QString& key, const QString& name,
                                           std::initializer_list<FixtureMessage> messages, quint64 db = 0) {
        auto conversation = std::make_shared<TMessageIndexRecord>();
        conversation->setKey(key);
        conversation->setDisplayName(name);
        conversation->setDBTypeMain(db);
        TMessageRecordDictionary& records = GetMessageRecordList(db);
        int n = 0;
        double last = 0;
        for (const FixtureMessage& m : messages) {
            auto record = std::make_shared<TMessageRecord>();
            record->setKey(QStringLiteral("%1-%2").arg(key).arg(++n));
            record->setUnixTime(m.time, 2.0e9);
            record->setMSG(m.text);
            record->setMessageType(m.attachment ? MessageTypeCode::Image : MessageTypeCode::Text);
            if (m.attachment) record->setAttachmentFullKey(QStringLiteral("att-%1-%2").arg(key).arg(n));
            record->setMessageIndexRecordKey(key);
            if (db == 1) record->setDBTypeDetail(DBTypeDetailCode::FreeBlock);
            records.insert(record->Key(), record);
            conversation->LinkMessageRecord(records, record, true);
            last = std::max(last, m.time);
        }
        // Its own time, so sorting never looks the records up.
        conversation->setUnixTime(quint64(last));
        GetMessageIndexList(db).insert(key, conversation);
        if (db == 0)
            setDataLoadedNormalMessage(true);
        else
            setDataLoadedDeletedMessage(true);
        return conversation;
    }
};
