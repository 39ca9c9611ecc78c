// The iOS Messages row builder: notices, date rows, group events and the tails of quick runs.
#include "cells/SSMessageCellInfo.h"
#include "cells/SSMessageCellSMS.h"
#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageViewController.h"
#include "model/MessageCodes.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

namespace {

// Unix seconds; every record time below is this plus an offset in seconds.
constexpr double kStart = 1718960400;  // 2024-06-21 09:00 UTC

// A reader that knows two owner numbers.
class OwnerReader : public MessageManager {
public:
    OwnerReader() {
        AddMyID(QStringLiteral("+15550109999"));
        AddMyID(QStringLiteral("owner@example.com"));
    }
};

// Builds a chain of text records in a reader that the host serves for the iOS Messages source, and
// replays the pager's record-by-record walk over that chain.
class iOSConversation {
public:
    iOSConversation() {
        reader = std::make_shared<OwnerReader>();
        index.setKey(QStringLiteral("c1"));
        // The controller finds the reader through this host, so each controller under test is
        // built with &c.host.
        host.setReader(MessageSourceCode::iOSMessages, reader);
    }

    // Keys run m0, m1 and so on in call order, and each new record becomes the previous record's
    // next; only received records get a sender key, sent ones get an empty one.
    TMessageRecordPtr add(double time, quint64 direction = DirectionCode::Received, bool iMessage = true,
                          const QString& sender = QStringLiteral("p1")) {
        auto record = std::make_shared<TMessageRecord>();
        record->setKey(QStringLiteral("m%1").arg(records.size()));
        record->setUnixTime(time, time + 1);
        record->setMessageType(MessageTypeCode::Text);
        record->setDirection(direction);
        record->setDataBool1(iMessage);
        record->setMessageAccountRecordKey(direction == DirectionCode::Received ? sender : QString());
        record->setMSG(QStringLiteral("text %1").arg(records.size()));
        reader->AddMessageRecord(record);
        if (!records.empty()) records.back()->setNextMessageRecordKey(record->Key());
        records.push_back(record);
        return record;
    }

    // The pager's walk from the record at `from` (its previous record passed along).
    void build(SSMessageViewController& controller, size_t from = 0, quint64 target = 0) {
        // Clearing first lets one controller be built again, as the hidden-attachment test does
        // after changing a setting.
        controller.clear();
        // Starting past 0 still hands the controller the earlier record as previous, although no
        // row is built for it.
        TMessageRecordPtr previous = from > 0 ? records[from - 1] : nullptr;
        TMessageRecordPtr current = from < records.size() ? records[from] : nullptr;
        while (current) {
            TMessageRecordPtr next;
            const bool more =
                controller.GenerateMessagePaneliOSSMS(index, previous, current, next, target, nullptr, 0, 0);
            // The walk ends when the controller returns false or gives back no next record.
            if (!more) break;
            previous = current;
            current = next;
        }
    }

    std::shared_ptr<OwnerReader> reader;
    TMessageIndexRecord index;
    ReaderViewHost host;
    std::vector<TMessageRecordPtr> records;
};

// The rows as short words: "date", a notice's text, or "bubble <key> tail|notail".
std::vector<QString> rowsOf(const SSMessageViewController& controller) {
    std::vector<QString> rows;
    for (const SSMessageCellPtr& cell : controller.rows()) {
        if (const auto* bubble = dynamic_cast<const SSMessageCellSMS*>(cell.get())) {
            rows.push_back(QStringLiteral("bubble %1 %2")
                               .arg(bubble->MessageRecordKey(), bubble->withTail() ? "tail" : "notail"));
        } else if (const auto* info = dynamic_cast<const SSMessageCellInfo*>(cell.get())) {
            // An info cell without attributed text is taken to be a date row; cells of any other
            // class add nothing.
            rows.push_back(info->AttributedStringInfo() ? info->AttributedStringInfo()->text
                                                        : QStringLiteral("date"));
        }
    }
    return rows;
}

class iOSRowBuilderTest : public ::testing::Test {
protected:
    // Each test starts on theme "2", which the quick-run cases call the newer look, with MMS
    // panels shown; TearDown sets both back to an empty QVariant because the settings live in a
    // shared singleton.
    void SetUp() override {
        common().setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("2"));
        common().setVar(QStringLiteral("CONST_HideMMSPanel"), QStringLiteral("0"));
    }
    void TearDown() override {
        common().setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QVariant());
        common().setVar(QStringLiteral("CONST_HideMMSPanel"), QVariant());
    }
    static commonController& common() { return commonController::sharedInstance(); }
};

// m1 follows m0 by exactly 1260 seconds and gets no date row, while m2 follows m1 by 1261 and
// does, so only a gap over 21 minutes adds one; the first record opens with the service name and a
// date.
TEST_F(iOSRowBuilderTest, FirstRecordOpensWithServiceDateAndBubbleAndGapsOver21MinutesAddDates) {
    iOSConversation c;
    c.add(kStart);
    c.add(kStart + 1260, DirectionCode::Sent);
    c.add(kStart + 1260 + 1261, DirectionCode::Sent);
    SSMessageViewController controller(&c.host);
    c.build(controller);
    const std::vector<QString> expected = {"iMessage",       "date", "bubble m0 tail",
                                           "bubble m1 tail", "date", "bubble m2 tail"};
    EXPECT_EQ(rowsOf(controller), expected);
    // The record learns the index of its bubble row: 0 service, 1 date, 2 m0, 3 m1.
    EXPECT_EQ(c.records[1]->CellKey(), 3u);

    // The info rows have the builder's margins: left, right, top, bottom.
    const auto* service = dynamic_cast<const SSMessageCellInfo*>(controller.cellAtRow(0).get());
    ASSERT_TRUE(service);
    EXPECT_EQ(service->marginTop(), 6);
    EXPECT_EQ(service->marginBottom(), 4);
    const auto* date = dynamic_cast<const SSMessageCellInfo*>(controller.cellAtRow(1).get());
    ASSERT_TRUE(date);
    EXPECT_EQ(date->marginInBubbleBottom(), 6);
}

// Notices follow each change between neighbours: m1 switches from iMessage to SMS, m2 moves from
// owner index 0 to 1, m3's -1 and the return from -1 to 0 at m4 give none, and m5 switches back
// with index 42, which has no owner ID, so its notice text ends empty; both of m5's notices come
// before the date row its 8880-second gap adds.
TEST_F(iOSRowBuilderTest, ServiceSwitchAndNumberChangeNoticesComeBeforeTheDate) {
    iOSConversation c;
    c.add(kStart)->setMyIDIndex(0);
    c.add(kStart + 30, DirectionCode::Sent, false)->setMyIDIndex(0);   // to SMS within a minute
    c.add(kStart + 60, DirectionCode::Sent, false)->setMyIDIndex(1);   // the owner's number changed
    c.add(kStart + 90, DirectionCode::Sent, false)->setMyIDIndex(-1);  // unknown: no notice
    c.add(kStart + 120, DirectionCode::Sent, false)->setMyIDIndex(0);
    c.add(kStart + 9000, DirectionCode::Received, true)->setMyIDIndex(42);  // unknown index: empty text
    SSMessageViewController controller(&c.host);
    c.build(controller);
    const std::vector<QString> expected = {"iMessage",           "date",
                                           "bubble m0 tail",     "Text Message",
                                           "bubble m1 notail",   "Number changed to owner@example.com",
                                           "bubble m2 notail",   "bubble m3 notail",
                                           "bubble m4 tail",     "iMessage",
                                           "Number changed to ", "date",
                                           "bubble m5 tail"};
    EXPECT_EQ(rowsOf(controller), expected);
}

// Same-direction records 10 seconds apart: in theme "2" only the last of a run keeps a tail, theme
// "1" tails every bubble, and received runs share a tail only when the sender keys match; an empty
// next sender or a change of direction ends the run.
TEST_F(iOSRowBuilderTest, QuickRunsShareOneTailInTheNewerLookOnly) {
    struct Case {
        const char* name;
        QString theme;
        std::vector<std::pair<quint64, QString>> messages;  // direction, participant key
        std::vector<bool> tails;
    };
    const quint64 in = DirectionCode::Received;
    const quint64 out = DirectionCode::Sent;
    const std::vector<Case> cases = {
        {"three sent, newer look", "2", {{out, ""}, {out, ""}, {out, ""}}, {false, false, true}},
        {"three sent, older look", "1", {{out, ""}, {out, ""}, {out, ""}}, {true, true, true}},
        {"group, different senders", "2", {{in, "p1"}, {in, "p2"}}, {true, true}},
        {"group, same sender", "2", {{in, "p1"}, {in, "p1"}}, {false, true}},
        {"next sender unknown", "2", {{in, "p1"}, {in, ""}}, {true, true}},
        {"sent then received", "2", {{out, ""}, {in, "p1"}}, {true, true}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The theme is set per case; TearDown resets it once after the loop.
        common().setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), test.theme);
        iOSConversation c;
        for (size_t i = 0; i < test.messages.size(); ++i)
            c.add(kStart + 10.0 * double(i), test.messages[i].first, true, test.messages[i].second);
        SSMessageViewController controller(&c.host);
        c.build(controller);
        std::vector<bool> tails;
        // Only bubble cells count here, so service and date rows do not shift the tail list.
        for (const SSMessageCellPtr& cell : controller.rows())
            if (const auto* bubble = dynamic_cast<const SSMessageCellSMS*>(cell.get()))
                tails.push_back(bubble->withTail());
        EXPECT_EQ(tails, test.tails);
    }
}

// m0 is a missing attachment and m1 an audio record, both hidden by CONST_HideMMSPanel "1"; m2 is
// only 10 seconds after m1 but still gets a date row as the first bubble shown.
TEST_F(iOSRowBuilderTest, MissingAttachmentHasNoTailAndAHiddenBubbleNoDateRow) {
    iOSConversation c;
    c.add(kStart)->setMessageType(MessageTypeCode::AttachmentMissing);
    c.add(kStart + 5000, DirectionCode::Sent, false)->setMessageType(MessageTypeCode::Audio);
    c.add(kStart + 5010, DirectionCode::Sent, false);
    common().setVar(QStringLiteral("CONST_HideMMSPanel"), QStringLiteral("1"));
    SSMessageViewController controller(&c.host);
    c.build(controller);
    // The missing attachment and the audio are hidden; the switch row before the audio stays,
    // its date row does not; the first bubble shown gets the date row.
    const std::vector<QString> hidden = {"iMessage", "Text Message", "date", "bubble m2 tail"};
    EXPECT_EQ(rowsOf(controller), hidden);

    // With panels shown again the rows are service, date, then m0's bubble at row 2.
    common().setVar(QStringLiteral("CONST_HideMMSPanel"), QStringLiteral("0"));
    c.build(controller);
    const auto* missing = dynamic_cast<const SSMessageCellSMS*>(controller.cellAtRow(2).get());
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->withTail());
    EXPECT_EQ(c.records[0]->MessageType(), MessageTypeCode::AttachmentMissing);
}

// ItemType 1 turns the record's MSG into a notice with its own date row even 5 seconds after m0,
// and no bubble; ItemType 0 leaves m2 an ordinary bubble with no date row. m0 shows no tail
// although the record after it is the event.
TEST_F(iOSRowBuilderTest, GroupEventIsADateRowAndANoticeWithoutBubble) {
    iOSConversation c;
    c.add(kStart);
    const TMessageRecordPtr event = c.add(kStart + 5);
    event->SetAdditionalInfo(QStringLiteral("ItemType"), 1);
    event->setMSG(QStringLiteral("Ben named the conversation \"Climbing\""));
    const TMessageRecordPtr notEvent = c.add(kStart + 10);
    notEvent->SetAdditionalInfo(QStringLiteral("ItemType"), 0);
    SSMessageViewController controller(&c.host);
    c.build(controller);
    const std::vector<QString> expected = {
        "iMessage",      "date", "bubble m0 notail", "date", "Ben named the conversation \"Climbing\"",
        "bubble m2 tail"};
    EXPECT_EQ(rowsOf(controller), expected);
}

TEST_F(iOSRowBuilderTest, FirstBubbleAfterAClearGetsItsDateWhateverThePreviousTime) {
    // A month's file whose first message follows the last one of the month before within
    // 21 minutes: 31 January 23:55, then 1 February 00:05.
    iOSConversation c;
    // 600 seconds apart, under the 1260-second gap that would add a date row.
    c.add(1706745300);
    c.add(1706745900);
    SSMessageViewController controller(&c.host);
    // Starts at m1 with m0 as previous; the rows hold a date row but no service row.
    c.build(controller, 1);
    const std::vector<QString> expected = {"date", "bubble m1 tail"};
    EXPECT_EQ(rowsOf(controller), expected);
}

}  // namespace
