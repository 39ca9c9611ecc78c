/*
 * Tests the controller that turns a linked chain of message records into table rows, and the
 * layout that stacks those rows for painting and paging. Conversation keeps records chained by
 * next keys in a reader registered on a host. Its build walks that chain the way a pager would:
 * each returned next record becomes the current one until the builder answers false. kinds reads
 * the built rows back as a string of date rows and bubbles for comparison. Later tests cover
 * clearing, the print font offset, prefix sums of row heights, building on a worker while the main
 * thread paints, and hit tests on centred pills.
 */
#include "cells/SSMessageCell.h"
#include "cells/SSMessageCellInfo.h"
#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "model/MessageCodes.h"
#include "model/commonController.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// kMidnight minus kDay1 is 54000 seconds, so kMidnight - 1 still falls on the first day while
// kMidnight + 1 falls on the next.
constexpr double kDay1 = 1718960400;   // 2024-06-21 09:00 UTC
constexpr double kMidnight = 1719014400;  // 2024-06-22 00:00 UTC

// One conversation of a source, linked in the order of adding.
class Conversation {
public:
    // The reader is registered on the host under the source code, so a controller built on this
    // host can look records up through it; the index is what every builder call receives as the
    // conversation.
    explicit Conversation(quint64 source) : source_(source) {
        reader = std::make_shared<MessageManager>();
        index.setKey(QStringLiteral("c1"));
        host.setReader(source, reader);
    }

    // Keys run m0, m1, and so on by position, and each record spans one second from time. Linking
    // the previous last record to this one keeps the chain in the order of adding, which build
    // then follows.
    TMessageRecordPtr add(double time, quint64 type = MessageTypeCode::Text, quint64 direction = DirectionCode::Received) {
        auto record = std::make_shared<TMessageRecord>();
        record->setKey(QStringLiteral("m%1").arg(records.size()));
        record->setUnixTime(time, time + 1);
        record->setMessageType(type);
        record->setDirection(direction);
        record->setMSG(QStringLiteral("text %1").arg(records.size()));
        reader->AddMessageRecord(record);
        if (!records.empty())
            records.back()->setNextMessageRecordKey(record->Key());
        records.push_back(record);
        return record;
    }

    // The pager's walk; answers every builder result.
    std::vector<bool> build(SSMessageViewController& controller, quint64 target = 0, quint64 min = 0, quint64 max = 0) {
        // Clearing first lets one controller be rebuilt with other bounds or targets, as several
        // tests do.
        controller.clear();
        std::vector<bool> results;
        TMessageRecordPtr previous;
        // An empty conversation makes no builder call and returns an empty vector.
        TMessageRecordPtr current = records.empty() ? nullptr : records.front();
        while (current) {
            TMessageRecordPtr next;
            const bool more =
                source_ == MessageSourceCode::Messenger
                    ? controller.GenerateMessagePanelMessenger(index, previous, current, next, target, nullptr, min, max)
                    : controller.GenerateMessagePanelAndroidSMS(index, previous, current, next, target, nullptr, min, max);
            results.push_back(more);
            // The builder's answer must agree with whether it filled next; a true with a null next
            // would otherwise end the walk silently.
            EXPECT_EQ(more, next != nullptr);
            if (!more)
                break;
            // previous goes into the next call, so the builder always sees the record before the
            // current one.
            previous = current;
            current = next;
        }
        return results;
    }

    std::shared_ptr<MessageManager> reader;
    TMessageIndexRecord index;
    ReaderViewHost host;
    std::vector<TMessageRecordPtr> records;

private:
    quint64 source_;
};

// The kinds of the rows: "d" a date row, "b" a bubble.
QString kinds(const SSMessageViewController& controller) {
    QString out;
    for (qint64 row = 0; row < controller.numberOfRows(); ++row) {
        const SSMessageCellPtr cell = controller.cellAtRow(row);
        // Each cell's key must equal its row index, so rows are numbered densely from 0.
        EXPECT_EQ(cell->Key(), quint64(row));
        // Cells that cast to SSMessageCellInfo count as date rows, and every other cell counts as
        // a bubble.
        out += dynamic_cast<SSMessageCellInfo*>(cell.get()) ? QLatin1Char('d') : QLatin1Char('b');
    }
    return out;
}

class RowBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both display switches are reset to 2 before each RowBuilder test, so every builder sees
        // the same sender and date settings.
        commonController::sharedInstance().setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), 2);
        commonController::sharedInstance().setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), 2);
    }
};

TEST_F(RowBuilderTest, AndroidDateRowsAndKeys) {
    Conversation c(MessageSourceCode::AndroidMessages);
    c.add(kDay1);
    c.add(kDay1 + 60);
    c.add(kMidnight - 1);
    c.add(kMidnight + 1);  // seconds later, but the next day
    SSMessageViewController controller(&c.host);
    const auto results = c.build(controller);
    // Four records give three trues and then a false, because the last record has no next key.
    EXPECT_EQ(results, (std::vector<bool>{true, true, true, false}));
    // The rows are a date row, three bubbles for the first day, then a second date row before the
    // record one second after midnight. That makes six rows, so record 0 sits in row 1 and record
    // 3 in row 5, as the CellKey checks below show.
    EXPECT_EQ(kinds(controller), QStringLiteral("dbbbdb"));
    EXPECT_EQ(controller.objectValueOfRow(0), QStringLiteral("Jun 21, 2024"));
    EXPECT_EQ(controller.objectValueOfRow(4), QStringLiteral("Jun 22, 2024"));
    EXPECT_EQ(c.records[0]->CellKey(), 1u);
    EXPECT_EQ(c.records[3]->CellKey(), 5u);
    EXPECT_EQ(controller.cellAtRow(1)->MessageRecordKey(), c.records[0]->Key());
}

TEST_F(RowBuilderTest, NextRecordSlot) {
    Conversation c(MessageSourceCode::AndroidMessages);
    c.add(kDay1);
    // A next key that the reader cannot resolve ends the walk with false.
    c.records[0]->setNextMessageRecordKey(QStringLiteral("no such record"));
    SSMessageViewController controller(&c.host);
    EXPECT_EQ(c.build(controller), std::vector<bool>{false});
    EXPECT_EQ(kinds(controller), QStringLiteral("db"));  // rows are built all the same
}

TEST_F(RowBuilderTest, TimeWindowIsHalfOpen) {
    Conversation c(MessageSourceCode::Messenger);
    c.add(999);
    c.add(1000);
    c.add(1999);
    c.add(2000);
    SSMessageViewController controller(&c.host);
    // With min 1000 and max 2000, the record at 999 falls before the window and the one at 2000
    // falls on its excluded upper end. Only the records at 1000 and 1999 become rows.
    c.build(controller, 0, 1000, 2000);
    ASSERT_EQ(controller.numberOfRows(), 2);
    EXPECT_EQ(controller.cellAtRow(0)->MessageRecordKey(), c.records[1]->Key());
    EXPECT_EQ(controller.cellAtRow(1)->MessageRecordKey(), c.records[2]->Key());
    c.build(controller, 0, 1000, 0);  // one bound 0: no window
    EXPECT_EQ(controller.numberOfRows(), 4);
    EXPECT_EQ(kinds(controller), QStringLiteral("bbbb"));  // Messenger: no date rows
}

TEST_F(RowBuilderTest, OutputFiltersApplyToPrintAndPDFOnly) {
    Conversation c(MessageSourceCode::AndroidMessages);
    auto picture = c.add(kDay1, MessageTypeCode::Audio);
    picture->setAttachmentFullKey(QStringLiteral("att"));
    c.add(kDay1 + 10);
    auto unselected = c.add(kDay1 + 20);
    // This record's select version of 0 is below the index minimum of 1 set next, and the host's
    // ignore MMS state is switched on. The first record is audio and carries an attachment key.
    unselected->setSelectVersion(0);
    c.index.setSelectVersionMin_Message(1);
    c.host.setIgnoreMMSButtonState(1);
    SSMessageViewController controller(&c.host);

    // With target 0 neither filter applies, so all three records appear under one date row.
    EXPECT_EQ(c.build(controller, 0), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(kinds(controller), QStringLiteral("dbbb"));

    // Both nonzero targets drop the attachment record and the unselected one, leaving record 1 in
    // row 1. Its cell keeps the target it was built for.
    for (quint64 target : {1u, 2u}) {
        const auto results = c.build(controller, target);
        EXPECT_EQ(results, (std::vector<bool>{true, true, false}));
        // The left-out first message of the day does not take the day's date row with it.
        EXPECT_EQ(kinds(controller), QStringLiteral("db"));
        EXPECT_EQ(controller.cellAtRow(1)->MessageRecordKey(), c.records[1]->Key());
        EXPECT_EQ(controller.cellAtRow(1)->PaintTarget(), target);
    }
}

TEST_F(RowBuilderTest, BubbleStylesOfTheLooks) {
    Conversation c(MessageSourceCode::AndroidMessages);
    c.add(kDay1);
    auto chat = c.add(kDay1 + 5);
    // The flag on this second record is what gives it the s2 style under the Samsung look below.
    chat->setDataBool1(true);
    SSMessageViewController controller(&c.host);
    auto styles = [&] {
        c.build(controller);
        QStringList out;
        for (qint64 row = 1; row < controller.numberOfRows(); ++row)
            out << static_cast<SSMessageCell*>(controller.cellAtRow(row).get())->bubbleStyle();
        return out;
    };
    SSMessageViewHost::AndroidInfo samsung;
    // An unrecognised default SMS app together with a samsung brand selects the Samsung look.
    samsung.DefaultSMSApp = QStringLiteral("com.other.sms");
    samsung.Brand = QStringLiteral("samsung");
    c.host.setAndroidInfo(samsung);
    // The look is re-read from the host by calling ApplySettings_AndroidSMS after each change of
    // info.
    controller.ApplySettings_AndroidSMS();
    EXPECT_TRUE(controller.isSamsung());
    EXPECT_EQ(styles(), (QStringList{QStringLiteral("s1"), QStringLiteral("s2")}));

    SSMessageViewHost::AndroidInfo other;
    // With no default app and another brand the look falls back to Google, where both bubbles use
    // s1 whatever the flag.
    other.Brand = QStringLiteral("fairphone");
    c.host.setAndroidInfo(other);
    controller.ApplySettings_AndroidSMS();
    EXPECT_TRUE(controller.isGoogle());
    EXPECT_EQ(styles(), (QStringList{QStringLiteral("s1"), QStringLiteral("s1")}));
    EXPECT_TRUE(controller.getBubbleColorFrom(QStringLiteral("s1"), QStringLiteral("bc.i.n")).isValid());
}

TEST(SSMessageViewControllerTest, DataSourceAndClear) {
    Conversation c(MessageSourceCode::Messenger);
    SSMessageViewController controller(&c.host);
    // With no rows, out-of-range lookups give null, a height of 1, an empty value and no selection
    // rather than failing.
    EXPECT_EQ(controller.numberOfRows(), 0);
    EXPECT_EQ(controller.cellAtRow(0), nullptr);
    EXPECT_DOUBLE_EQ(controller.heightOfRow(3), 1.0);
    EXPECT_TRUE(controller.objectValueOfRow(3).isEmpty());
    EXPECT_FALSE(controller.shouldSelectRow(0));

    c.add(kDay1);
    c.build(controller);
    ASSERT_EQ(controller.numberOfRows(), 1);
    EXPECT_DOUBLE_EQ(controller.heightOfRow(0), controller.cellAtRow(0)->getHeight());
    // clear drops the rows and the pressed cell but leaves the edit mode as it was.
    controller.setPressedCellKey(0);
    controller.setEdit(true);
    controller.clear();
    EXPECT_EQ(controller.numberOfRows(), 0);
    EXPECT_FALSE(controller.pressedCellKey().has_value());
    EXPECT_TRUE(controller.edit());
}

TEST(SSMessageViewControllerTest, PrintFontOffsetFollowsTheSliderWhilePrinting) {
    ReaderViewHost host;
    SSMessageViewController controller(&host);
    // Slider positions 0 to 3 step the offset by 2 from -4, and position 4 gives 0 again; while
    // not printing, the offset is 0 at every tested position.
    const double expected[] = {-4, -2, 0, 2, 0};
    for (int position = 0; position < 5; ++position) {
        host.setPdfFontSizeSliderPosition(position);
        host.setPrinting(true);
        EXPECT_DOUBLE_EQ(controller.printFontSizeOffset(), expected[position]) << position;
        host.setPrinting(false);
        EXPECT_DOUBLE_EQ(controller.printFontSizeOffset(), 0);
    }
}

TEST(SSMessageRowLayoutTest, PrefixSumsFindRowsAndCutPages) {
    Conversation c(MessageSourceCode::Messenger);
    for (int n = 0; n < 50; ++n)
        c.add(kDay1 + n, n % 5 == 0 ? MessageTypeCode::Audio : MessageTypeCode::Text);
    SSMessageViewController controller(&c.host);
    c.build(controller);
    // rebuild collects the heights of the controller's current rows; rowTop of a row is the sum of
    // the heights above it.
    SSMessageRowLayout layout;
    layout.rebuild(controller);
    ASSERT_EQ(layout.rowCount(), 50);
    double top = 0;
    for (qint64 row = 0; row < 50; ++row) {
        EXPECT_DOUBLE_EQ(layout.rowTop(row), top);
        EXPECT_EQ(layout.rowAt(top), row);
        // rowAt treats each row as covering its top up to, but not including, the next top, so
        // half a point before that still lands in the row. The total height itself and negative
        // positions give -1.
        EXPECT_EQ(layout.rowAt(top + controller.heightOfRow(row) - 0.5), row);
        top += controller.heightOfRow(row);
    }
    EXPECT_DOUBLE_EQ(layout.totalHeight(), top);
    EXPECT_EQ(layout.rowAt(top), -1);
    EXPECT_EQ(layout.rowAt(-1), -1);
    // The range starts one point into row 10 and ends exactly at the top of row 13, yet returns
    // rows 10 through 12, so the end position is exclusive.
    const auto [first, last] = layout.rowsIn(layout.rowTop(10) + 1, layout.rowTop(13));
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 12);

    const double pageHeight = 300;
    // pages splits the rows into consecutive inclusive ranges, each holding as many whole rows as
    // fit in 300 points, and together they cover all 50 rows.
    const auto pages = layout.pages(pageHeight);
    qint64 expectedFirst = 0;
    for (const auto& [from, to] : pages) {
        EXPECT_EQ(from, expectedFirst);
        EXPECT_LE(layout.rowTop(to + 1) - layout.rowTop(from), pageHeight);
        if (to + 1 < 50) {  // the next row would not have fitted
            EXPECT_GT(layout.rowTop(to + 2) - layout.rowTop(from), pageHeight);
        }
        expectedFirst = to + 1;
    }
    EXPECT_EQ(expectedFirst, 50);

    // Rows added later extend the sums.
    c.add(kDay1 + 100);
    TMessageRecordPtr next;
    // Building one more record, with the old last record as previous, appends row 50. extend then
    // adds just its height to the existing sums.
    controller.GenerateMessagePanelMessenger(c.index, c.records[49], c.records[50], next, 0, nullptr, 0, 0);
    layout.extend(controller);
    EXPECT_EQ(layout.rowCount(), 51);
    EXPECT_DOUBLE_EQ(layout.totalHeight(), top + controller.heightOfRow(50));
}

// A builder on a worker hands every row to the main thread, which keeps painting the
// rows meanwhile: no deadlock, and every paint sees whole rows only.
TEST(SSMessageViewControllerTest, BuilderOnAWorkerWhileTheTablePaints) {
    Dispatch::resetQuitForTesting();
    Conversation c(MessageSourceCode::AndroidMessages);
    // Records 600 seconds apart span several days, so date rows are mixed in. Every seventh record
    // is audio and directions alternate.
    for (int n = 0; n < 400; ++n)
        c.add(kDay1 + n * 600.0, n % 7 == 0 ? MessageTypeCode::Audio : MessageTypeCode::Text,
              n % 2 ? DirectionCode::Sent : DirectionCode::Received);
    SSMessageViewController controller(&c.host);
    SSMessageRowLayout layout;
    int rowsChangedCalls = 0;
    // The callback must run on the main thread once per builder call, 400 in all, even though the
    // builder itself runs on a worker.
    controller.setRowsChangedCallback([&] {
        EXPECT_TRUE(Dispatch::isMainThread());
        ++rowsChangedCalls;
    });

    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    // The whole walk runs on a global dispatch worker; calls counts the builder answers and done
    // lets the paint loop end.
    Dispatch::global([&] {
        calls = static_cast<int>(c.build(controller).size());
        done = true;
    });

    QImage page(600, 800, QImage::Format_ARGB32_Premultiplied);
    int paints = 0;
    QEventLoop loop;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] {
        // Each tick takes in the rows handed over since the last paint. It then draws the last 800
        // points of the table, shifted so that the first drawn row sits at the image's top.
        layout.extend(controller);
        page.fill(Qt::white);
        QPainter p(&page);
        const qint64 last = layout.rowCount() - 1;
        const auto [first, end] = layout.rowsIn(std::max(0.0, layout.totalHeight() - 800), layout.totalHeight());
        // end is capped at the last row the layout knows.
        layout.paintRows(p, controller, first, std::min(end, last), 600, -layout.rowTop(first));
        ++paints;
        if (done)
            loop.quit();
    });
    // The timer fires every millisecond. The 20-second single shot ends the loop if the worker
    // never finishes, and the done assertion then reports it.
    painter.start(1);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();

    ASSERT_TRUE(done.load());
    EXPECT_EQ(calls.load(), 400);
    EXPECT_GT(paints, 0);
    EXPECT_EQ(rowsChangedCalls, 400);
    // A final extend takes in rows handed over after the last paint, so the layout and the
    // controller agree.
    layout.extend(controller);
    EXPECT_EQ(layout.rowCount(), controller.numberOfRows());
    EXPECT_GT(controller.numberOfRows(), 400);  // bubbles and date rows
}

// The table as the rows see it: 400 points wide.
struct Table : SSMessageControlView {
    // Only the bounds are overridden; the 400-point width is what the pills centre in, putting
    // their midpoint at x = 200.
    QRectF bounds() const override { return {0, 0, 400, 3000}; }
};

// A click on the middle of each date or notice pill lands on it, and one beside it does not:
// the pill is centred in the table's width.
TEST_F(RowBuilderTest, AClickOnTheDateAndNoticePillsOfEverySourceLandsOnThem) {
    Table table;
    struct Case {
        quint64 source;
        qint64 noticeCode;  // the reader's own code of a notice; -1 none
    };
    const std::vector<Case> cases = {{MessageSourceCode::AndroidMessages, -1},
                                     {MessageSourceCode::iOSMessages, -1},
                                     {MessageSourceCode::AndroidWhatsApp, 7},
                                     {MessageSourceCode::iOSWhatsApp, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Conversation conversation(c.source);
        // The reader is given the same source as the builder that is chosen below.
        conversation.reader->setMessageSource(c.source);
        conversation.add(kDay1);
        conversation.add(kMidnight + 60);
        if (c.noticeCode >= 0)
            conversation.add(kMidnight + 120)->SetAdditionalInfo(QStringLiteral("MessageType"), c.noticeCode);
        SSMessageViewController controller(&conversation.host);
        // Only the iOS case applies its source settings before building.
        if (c.source == MessageSourceCode::iOSMessages) controller.ApplySettings_iOSSMS();
        // One day string is passed to every WhatsApp builder call of the walk.
        QString day;
        TMessageRecordPtr previous;
        TMessageRecordPtr current = conversation.records.front();
        while (current) {
            TMessageRecordPtr next;
            bool more = false;
            if (c.source == MessageSourceCode::AndroidMessages)
                more = controller.GenerateMessagePanelAndroidSMS(conversation.index, previous, current, next, 0,
                                                                 &table, 0, 0);
            else if (c.source == MessageSourceCode::iOSMessages)
                more = controller.GenerateMessagePaneliOSSMS(conversation.index, previous, current, next, 0, &table,
                                                             0, 0);
            else if (c.source == MessageSourceCode::AndroidWhatsApp)
                more = controller.GenerateMessagePanelAndroidWhatsAppWABusiness(
                    c.source, conversation.index, previous, current, next, 0, &table, day, 0, 0);
            else
                more = controller.GenerateMessagePaneliOSWhatsAppWABusiness(
                    c.source, conversation.index, previous, current, next, 0, &table, day, 0, 0);
            if (!more) break;
            previous = current;
            current = next;
        }
        int pills = 0;
        for (qint64 row = 0; row < controller.numberOfRows(); ++row) {
            const auto* info = dynamic_cast<SSMessageCellInfo*>(controller.cellAtRow(row).get());
            if (!info) continue;
            SCOPED_TRACE(row);
            ++pills;
            const double width = info->MainBubbleSize().width();
            ASSERT_GT(width, 0);
            // A click at the centre x = 200 must hit, and one 3 points left of the pill's left
            // edge, at 200 - width / 2, must miss.
            EXPECT_TRUE(info->mouseInBubble(QPointF(200, 5)));
            EXPECT_FALSE(info->mouseInBubble(QPointF(200 - width / 2 - 3, 5)));
        }
        // Two days give at least two date pills, and a notice record adds one more.
        EXPECT_GE(pills, c.noticeCode >= 0 ? 3 : 2);  // iOS adds its service row
    }
}

} // namespace
