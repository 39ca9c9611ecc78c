/*
 * Provides a saveWriterHost whose conversations and messages are built by hand, so the writers can
 * be run without a reader. add creates a conversation with one account per participant, links its
 * messages into one shared dictionary and appends the conversation to table. The overridden
 * queries answer from that state: rows come from table, every record lookup returns records, names
 * come from the matching conversation and loader notes collect in notes. contents reads back a
 * written file for comparison.
 */
#pragma once

#include "model/MessageCodes.h"
#include "model/TMessageAccountRecord.h"
#include "model/TMessagePersonRecord.h"
#include "output/saveWriterHost.h"

#include <QFile>

#include <vector>

// Conversations with participants and messages built by hand, and the writers' host over them.
namespace saveWriterFixture {

constexpr double kJune13 = 1718236800;  // 2024-06-13 00:00 UTC (the tests run in UTC)

// One message to add. chosen false stamps SelectVersion 1, below the conversation's minimum of 2,
// so the writer leaves the message out.
struct Line {
    double time;
    quint64 direction;
    QString text;
    QString subject = {};
    quint64 type = MessageTypeCode::Text;
    bool chosen = true;
};

// Conversations and messages built by hand, answered as the controller would.
class WriterHost : public saveWriterHost {
public:
    std::vector<TMessageIndexRecordPtr> table;
    TMessageRecordDictionary records;
    // Returned by senderInfoSetting; tests set 2 to get names with addresses and 0 to get names
    // only.
    quint64 sender = 2;
    QStringList notes;

    TMessageIndexRecordPtr add(const QString& key, const QString& name, const QStringList& people,
                               const std::vector<Line>& lines) {
        auto conversation = std::make_shared<TMessageIndexRecord>();
        conversation->setKey(key);
        conversation->setDisplayName(name);
        // The same source value that CurrentMessageSourceCopy reports.
        conversation->setMessageSource(4);
        conversation->setSelectVersionMin_Message(2);
        for (const QString& who : people) {
            auto person = std::make_shared<TMessagePersonRecord>();
            person->setFullName(who);
            auto account = std::make_shared<TMessageAccountRecord>();
            account->setKey(key + who);
            // The address is "+1555" plus the length of the name: Anna gets +15554 and Bob gets
            // +15553.
            account->setAddresses({QStringLiteral("+1555") + QString::number(who.size())});
            account->setABPersonRecord(person);
            conversation->AddAccountRecord(account);
        }
        int n = 0;
        for (const Line& l : lines) {
            auto record = std::make_shared<TMessageRecord>();
            record->setKey(QStringLiteral("%1-%2").arg(key).arg(++n));
            record->setUnixTime(l.time, 2.0e9);
            record->setMSG(l.text);
            record->setSubject(l.subject);
            record->setDirection(l.direction);
            record->setMessageType(l.type);
            record->setSelectVersion(l.chosen ? 2 : 1);
            // Every message is linked to the first participant's account, so a received message is
            // always named after that person.
            record->setMessageAccountRecordKey(key + people.first());
            record->setMessageIndexRecordKey(key);
            records.insert(record->Key(), record);
            conversation->LinkMessageRecord(records, record, true);
        }
        table.push_back(conversation);
        return conversation;
    }

    int step3ContactCount() const override { return int(table.size()); }
    TMessageIndexRecordPtr step3ContactAtRow(int row) const override { return table.at(size_t(row)); }
    quint64 CurrentMessageSourceCopy() const override { return 4; }
    quint64 CurrentDBTypeMainCopy() const override { return 0; }
    // Both arguments are ignored; the keys "<conversation>-<n>" stay distinct as long as the
    // conversation keys differ.
    const TMessageRecordDictionary* GetMessageRecordList(quint64, quint64) const override { return &records; }
    // The sender of an incoming message, the participants of an outgoing one.
    QString GetContactNames(quint64, const TMessageRecord& record, quint64 formats, quint64) const override {
        // Looks up the message's conversation in table; only bit 0 of formats is passed on, and a
        // conversation that is not found yields an empty string.
        for (const auto& c : table)
            if (c->Key() == record.MessageIndexRecordKey())
                return record.Direction() == DirectionCode::Received
                           ? c->GetContactName(record.MessageAccountRecordKey(), formats & 1, 0)
                           : c->GetContactNames(formats & 1, 0);
        return {};
    }
    quint64 senderInfoSetting() const override { return sender; }
    // Does nothing, because add has already linked every message into records.
    void readConversationMessages(const TMessageIndexRecordPtr&, quint64, quint64) override {}
    void showLoaderNote(const QString& note) override { notes << note; }
};

inline QByteArray contents(const QString& path) {
    QFile f(path);
    // An unreadable file gives "<missing>" rather than an empty array, so an expected empty file
    // cannot match it by accident.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace saveWriterFixture
