// The WhatsApp row builders: day pills, notices, and the tail and sender-line flags.
#include "cells/SSMessageCellInfo.h"
#include "cells/SSMessageCellWhatsApp.h"
#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageViewController.h"
#include "model/MessageCodes.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

namespace {

// Adding kDay moves a message onto another calendar day, which the builders mark with a new pill;
// offsets of seconds keep it on the same day.
constexpr double kStart = 1718960400;  // 2024-06-21 09:00 UTC
constexpr double kDay = 86400;

// A reader whose sender names are the records' account keys.
class NamedReader : public MessageManager {
public:
    QString GetContactNames(const TMessageRecord& record, quint64, quint64) override {
        // The sender's name is the record's account key, so sender comparisons in the group case
        // come down to the Message::sender strings.
        return record.MessageAccountRecordKey();
    }
};

// One message of a walk: time, side, type bits, the reader's own type code and the sender.
struct Message {
    double time = kStart;
    quint64 direction = DirectionCode::Received;
    quint64 type = MessageTypeCode::Text;
    // Negative code and groupEvent values keep those entries off the record entirely.
    qint64 code = -1;  // -1: no "MessageType" entry
    QString sender = QStringLiteral("Bea");
    qint64 groupEvent = -1;
};

class WhatsAppConversation {
public:
    WhatsAppConversation(quint64 source, bool group) : source(source) {
        reader = std::make_shared<NamedReader>();
        reader->setMessageSource(source);
        index.setKey(QStringLiteral("c1"));
        // Index type 2 makes a group conversation and 1 a one-to-one one, which decides whether
        // sender lines can appear.
        index.setIndexType(group ? 2 : 1);
        host.setReader(source, reader);
    }

    void add(const Message& message) {
        auto record = std::make_shared<TMessageRecord>();
        record->setKey(QStringLiteral("m%1").arg(records.size()));
        record->setUnixTime(message.time, message.time + kDay * 30);
        record->setDirection(message.direction);
        record->setMessageType(message.type);
        // Sent messages carry no account key, so they have no sender name.
        record->setMessageAccountRecordKey(message.direction == DirectionCode::Received ? message.sender
                                                                                        : QString());
        record->setMSG(QStringLiteral("text %1").arg(records.size()));
        // Every record starts with cell key 777, so a test can see which records the builder
        // rekeyed.
        record->setCellKey(777);
        if (message.code >= 0) record->SetAdditionalInfo(QStringLiteral("MessageType"), message.code);
        if (message.groupEvent >= 0)
            record->SetAdditionalInfo(QStringLiteral("GroupEventType"), message.groupEvent);
        reader->AddMessageRecord(record);
        // Each record is linked to the one added after it, giving the walk its order.
        if (!records.empty()) records.back()->setNextMessageRecordKey(record->Key());
        records.push_back(record);
    }

    // The pager's walk from the first record; the day slot starts empty.
    void build(SSMessageViewController& controller, quint64 target = 0) {
        // Clearing first means each build starts from an empty row list.
        controller.clear();
        QString day;
        TMessageRecordPtr previous;
        TMessageRecordPtr current = records.empty() ? nullptr : records.front();
        while (current) {
            TMessageRecordPtr next;
            // Sources 1 and 2 go to the iPhone builder; any other source goes to the Android
            // builder.
            const bool iPhone = source == 1 || source == 2;
            const bool more = iPhone
                                  ? controller.GenerateMessagePaneliOSWhatsAppWABusiness(
                                        source, index, previous, current, next, target, nullptr, day, 0, 0)
                                  : controller.GenerateMessagePanelAndroidWhatsAppWABusiness(
                                        source, index, previous, current, next, target, nullptr, day, 0, 0);
            // The walk stops when the builder returns false. Otherwise each call receives the
            // record before it, and the same day string is passed on every call.
            if (!more) break;
            previous = current;
            current = next;
        }
    }

    quint64 source;
    std::shared_ptr<NamedReader> reader;
    TMessageIndexRecord index;
    ReaderViewHost host;
    std::vector<TMessageRecordPtr> records;
};

// The rows as words: "pill", "notice", or "<key> tail|- sender|-".
QStringList rowsOf(const SSMessageViewController& controller, const WhatsAppConversation& conversation) {
    QStringList rows;
    for (const SSMessageCellPtr& cell : controller.rows()) {
        if (const auto* bubble = dynamic_cast<const SSMessageCellWhatsApp*>(cell.get())) {
            const TMessageRecordPtr record =
                conversation.reader->GetMessageRecordList(0).value(bubble->MessageRecordKey());
            rows << QStringLiteral("%1 %2 %3")
                        .arg(bubble->MessageRecordKey(), record->DataBool1() ? "tail" : "-",
                             record->DataBool2() ? "sender" : "-");
        } else if (const auto* info = dynamic_cast<const SSMessageCellInfo*>(cell.get())) {
            // Info rows whose text starts with the month are counted as day pills; any other info
            // row counts as a notice.
            rows << (info->AttributedStringInfo() &&
                             info->AttributedStringInfo()->text.startsWith(QStringLiteral("Jun"))
                         ? QStringLiteral("pill")
                         : QStringLiteral("notice"));
        }
    }
    return rows;
}

struct Case {
    const char* name;
    quint64 source;
    bool group;
    std::vector<Message> messages;
    QStringList rows;
};

TEST(WhatsAppRowBuilderTest, RowsAndFlags) {
    const quint64 R = DirectionCode::Received, S = DirectionCode::Sent;
    const quint64 text = MessageTypeCode::Text, image = MessageTypeCode::Image, file = MessageTypeCode::File;
    const quint64 event = MessageTypeCode::Event;
    // Each bubble reads as key, tail flag, sender flag. The group case shows sender lines on the
    // first message, on a sender change, on images and after a file, but never on sent messages.
    const Case cases[] = {
        {"day pills",
         5,
         false,
         {{kStart}, {kStart + 60}, {kStart + kDay}},
         {"pill", "m0 - -", "m1 tail -", "pill", "m2 tail -"}},
        {"iPhone notices",
         1,
         false,
         {{kStart, R, event, 6}, {kStart + 1, R, event, 10, "Bea", 26}, {kStart + 2, R, text, 10, "Bea", 5}},
         {"pill", "notice", "notice", "m2 tail -"}},
        {"Android notice",
         5,
         false,
         {{kStart, R, event, 7}, {kStart + 1, R, event, 6}},
         {"pill", "notice", "m1 tail -"}},
        {"one-to-one never names",
         5,
         false,
         {{kStart, R, image}, {kStart + 1, R, text, -1, "Cy"}},
         {"pill", "m0 - -", "m1 tail -"}},
        {"group names",
         6,
         true,
         {{kStart, R, text},                 // first: named
          {kStart + 1, R, text},             // same sender after a text: not named
          {kStart + 2, R, image},            // a photo always is
          {kStart + 3, R, text, -1, "Cy"},   // another sender
          {kStart + 4, S, text},             // sent: never
          {kStart + 5, R, text, -1, "Cy"},   // after a sent message
          {kStart + 6, R, file, -1, "Cy"},   // a file is not always named, nor a run starter
          {kStart + 7, R, text, -1, "Cy"}},  // after a file: named
         {"pill", "m0 - sender", "m1 - -", "m2 - sender", "m3 tail sender", "m4 tail -", "m5 - sender",
          "m6 - -", "m7 tail sender"}},
        {"tails",
         5,
         false,
         {{kStart, S},
          {kStart + 1, S},
          {kStart + 2, R},
          {kStart + 3, R},
          {kStart + 4, R, event, 42},
          {kStart + kDay, R},
          {kStart + kDay + 1, R}},
         {"pill", "m0 - -", "m1 tail -", "m2 - -", "m3 tail -", "m4 tail -", "pill", "m5 - -", "m6 tail -"}},
        {"iPhone exception",
         1,
         false,
         {{kStart, S, text, 54}, {kStart + 1, R, text, 20}},
         {"pill", "m0 - -", "m1 tail -"}},
        {"Android exceptions",
         5,
         false,
         {{kStart, S, text, 20},
          {kStart + 1, R, text, 13},
          {kStart + 2, S, text, 81},
          {kStart + 3, R, text, 54}},
         {"pill", "m0 - -", "m1 - -", "m2 - -", "m3 tail -"}},
    };
    // Each case gets a fresh conversation, reader and controller, so no rows or day state carry
    // over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhatsAppConversation conversation(c.source, c.group);
        for (const Message& message : c.messages) conversation.add(message);
        SSMessageViewController controller(&conversation.host);
        conversation.build(controller);
        EXPECT_EQ(rowsOf(controller, conversation), c.rows);
    }
}

TEST(WhatsAppRowBuilderTest, NoticesKeepTheirRecordsUnkeyed) {
    WhatsAppConversation conversation(1, true);
    conversation.add({kStart, DirectionCode::Received, MessageTypeCode::Event, 6});
    conversation.add({kStart + 1});
    SSMessageViewController controller(&conversation.host);
    conversation.build(controller);
    // One pill, one notice and one bubble make three rows.
    ASSERT_EQ(controller.numberOfRows(), 3);
    // The notice's record keeps its starting 777, while the bubble's record takes 2, the row it
    // landed in, matching the cell key checked next.
    EXPECT_EQ(conversation.records[0]->CellKey(), 777u);
    EXPECT_EQ(conversation.records[1]->CellKey(), 2u);
    EXPECT_EQ(controller.cellAtRow(2)->Key(), 2u);
}

TEST(WhatsAppRowBuilderTest, FilteredRecordLeavesTheDayAlone) {
    // Printing a selection: the day-2 record left out brings no pill, and the next day-2
    // record still gets one.
    WhatsAppConversation conversation(5, false);
    conversation.add({kStart});
    conversation.add({kStart + kDay});
    conversation.add({kStart + kDay + 60});
    // Select version 0, together with target 1 passed to the builder, leaves this record out of
    // the walk's rows.
    conversation.records[1]->setSelectVersion(0);
    SSMessageViewController controller(&conversation.host);
    conversation.build(controller, 1);
    // m1 adds neither a pill nor a row, yet m2 still opens its day with a pill.
    EXPECT_EQ(rowsOf(controller, conversation), QStringList({"pill", "m0 tail -", "pill", "m2 tail -"}));
}

}  // namespace
