/*
 * Tests how SSMessageViewController presses and selects rows and fills the copy pop-up. The
 * fixture pairs a reader whose contact names echo the format and length asked for with stub cells
 * and a press view that records redraws, shown pop-ups and hides. SetUp sets shared display
 * options, registers the reader for sources 4 and 0, and links the host and the view to the
 * controller. message() adds a record and its cell to a local list, and install() must run
 * afterwards to hand the cells to the controller under keys equal to their index.
 */
#include "cells/SSMessageCellSMS.h"
#include "conversation/ReaderViewHost.h"
#include "conversation/SSMessagePressView.h"
#include "conversation/SSMessageViewController.h"
#include "model/MessageCodes.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr double kNoon = 1718971200;  // 2024-06-21 12:00:00 UTC

// A reader whose names show the format value asked for.
class NamingReader : public MessageManager {
public:
    // The expected copy texts thus show the formats value the controller asked for; for example,
    // Ann(3,0) means format 3 with length limit 0.
    QString GetContactNames(const TMessageRecord&, quint64 formats, quint64 lengthLimit) override {
        return QStringLiteral("Ann(%1,%2)").arg(formats).arg(lengthLimit);
    }
};

// A row cell of a message bubble or an information row.
class TestCell : public SSMessageCellProtocol {
public:
    // bubble false makes an information row; the height 40 matches the row rectangles the press
    // view reports.
    explicit TestCell(bool bubble) : bubble_(bubble) {}
    bool mouseInBubble(QPointF) const override { return false; }
    double getHeight() const override { return 40; }
    void CalcPanelSize() override {}
    void drawWithFrame(QPainter&, const QRectF&) override {}
    bool isMessageBubble() const override { return bubble_; }

private:
    bool bubble_;
};

class RecordingPressView : public SSMessagePressView {
public:
    void redrawRow(quint64 row) override { redrawn << row; }
    QRectF rectOfRow(quint64 row) const override { return {0, 40.0 * row, 600, 40}; }
    QRectF rightViewFrame() const override { return {250.7, 30, 600, 500}; }
    QRectF messageScrollViewFrame() const override { return {250, 94, 600, 400}; }
    // The y of the clip bounds is the scroll offset, set through scrolled, which these tests leave
    // at 0.
    QRectF messageClipViewBounds() const override { return {0, scrolled, 600, 400}; }
    void showCopyView(QPointF point, const QList<QVariantMap>& copyArray) override {
        shownAt << point;
        shown << copyArray;
    }
    void hideCopyView() override { ++hidden; }

    double scrolled = 0;
    QList<quint64> redrawn;
    QList<QPointF> shownAt;
    QList<QList<QVariantMap>> shown;
    int hidden = 0;
};

class BubblePressTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sender and date option 2 are what a press uses, so the pop-up text gets a From line and
        // a full date line.
        commonController::sharedInstance().setVar(QStringLiteral("NSNumber_SHOWINFO_SENDER"), 2);
        commonController::sharedInstance().setVar(QStringLiteral("NSNumber_SHOWINFO_DATE"), 2);
        reader = std::make_shared<NamingReader>();
        // Sources 4 and 0 get the reader; source 5, used later, gets none.
        host.setReader(4, reader);
        host.setReader(0, reader);
        host.setCurrentMessageSourceDisplay(4);
        controller.setHost(&host);
        controller.setPressView(&view);
    }

    TMessageRecordPtr message(const QString& key, quint64 direction, const QString& text,
                              quint64 source = 4) {
        auto record = std::make_shared<TMessageRecord>();
        record->setKey(key);
        record->setDirection(direction);
        record->setMSG(text);
        record->setUnixTime(kNoon, kNoon + 1);
        record->setMessageType(MessageTypeCode::Text);
        // The record always goes into list 0 of the reader, whatever source the cell names.
        reader->GetMessageRecordList(0).insert(key, record);
        auto cell = std::make_shared<TestCell>(true);
        cell->setMessageSource(source);
        cell->setMessageRecordKey(key);
        cell->setMainBubbleSize(QSizeF(200, 40));
        rows.push_back(cell);
        return record;
    }
    // The controller's rows are added by its builders; the tests put theirs in the same place.
    void install() {
        // rows() is const, so the cast is needed to replace the controller's dictionary. Keys are
        // set to row indexes first, so pressCellWithKey(n) reaches rows[n].
        auto& dictionary = const_cast<SSMessageViewController::MessageCellsDictionary&>(controller.rows());
        for (size_t i = 0; i < rows.size(); ++i) rows[i]->setKey(i);
        dictionary = rows;
    }

    std::shared_ptr<NamingReader> reader;
    ReaderViewHost host;
    SSMessageViewController controller;
    RecordingPressView view;
    std::vector<SSMessageCellPtr> rows;
};

// After the geometry come 200, an incoming flag, a further flag, and the sender and time options;
// each case changes some of them.
TEST(CopyViewOrigin, FollowsTheSideAndTheColumns) {
    SSMessageViewController::CopyViewGeometry geometry;
    geometry.rightViewFrame = QRectF(250.7, 0, 600, 500);
    geometry.messageScrollViewFrame = QRectF(250, 94, 600, 400);
    geometry.messageClipViewBounds = QRectF(0, 1000, 600, 400);
    geometry.rowRect = QRectF(0, 1300, 600, 40);
    // Incoming, sender column wide: 250 + 100 + 100 - 16.
    EXPECT_EQ(SSMessageViewController::copyViewOrigin(geometry, 200, true, false, 2, 2).x(), 434);
    // Outgoing, time column short: 250 + (600 - 100 - 6 - 90) - 16.
    EXPECT_EQ(SSMessageViewController::copyViewOrigin(geometry, 200, false, false, 2, 1).x(), 638);
    // Setting the further flag replaces the 100-point column with 42.
    EXPECT_EQ(SSMessageViewController::copyViewOrigin(geometry, 200, true, true, 2, 2).x(),
              250 + 100 + 42 - 16);
    // Sender option 1 gives a 90-point column where option 2 gave 100.
    EXPECT_EQ(SSMessageViewController::copyViewOrigin(geometry, 200, true, false, 1, 2).x(),
              250 + 100 + 90 - 16);
    EXPECT_EQ(SSMessageViewController::copyViewOrigin(geometry, 200, false, false, 0, 0).x(), 250 + 494 - 16);
    // y: from the row's top to the bottom of the visible part, plus the scroll view's bottom edge.
    EXPECT_EQ(SSMessageViewController::copyViewOrigin(geometry, 200, true, false, 2, 2).y(),
              1000 + 400 - 1300 + 94);
    // A row far below the visible part would put it above the scroll view: held at its top.
    geometry.rowRect = QRectF(0, 50, 600, 40);
    // Here the formula gives 1000 + 400 - 50 + 94 = 1444, and the result is held at 94 + 400 =
    // 494.
    EXPECT_EQ(SSMessageViewController::copyViewOrigin(geometry, 200, true, false, 2, 2).y(), 94 + 400);
}

TEST_F(BubblePressTest, CopyTextFollowsTheOptions) {
    const TMessageRecordPtr in =
        message(QStringLiteral("in"), DirectionCode::Received, QStringLiteral("Hello"));
    const TMessageRecordPtr out = message(QStringLiteral("out"), DirectionCode::Sent, QStringLiteral("Hi"));
    struct Case {
        quint64 source;
        const TMessageRecord* record;
        qint64 sender;
        qint64 time;
        const char* text;
    };
    // Sender 0 leaves out the name line. Options 1 and 2 ask for formats 2 and 3 with source 4,
    // and 10 and 11 with source 0. Sent records say Sent To instead of From. Time 1 adds only the
    // time, and 2 adds the date and time.
    const Case cases[] = {
        {4, in.get(), 0, 0, "Hello"},
        {4, in.get(), 1, 0, "From: Ann(2,0)\nHello"},
        {4, in.get(), 2, 0, "From: Ann(3,0)\nHello"},
        {4, out.get(), 1, 0, "Sent To: Ann(2,0)\nHi"},
        {4, out.get(), 2, 1, "Sent To: Ann(3,0)\nAt: 12:00:00\nHi"},
        {4, in.get(), 0, 2, "At: Jun 21, 2024 12:00:00\nHello"},
        {0, in.get(), 1, 0, "From: Ann(10,0)\nHello"},
        {0, out.get(), 2, 0, "Sent To: Ann(11,0)\nHi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controller.copyTextFor(c.source, *c.record, c.sender, c.time), QString::fromUtf8(c.text))
            << c.text;
}

TEST_F(BubblePressTest, PressingMarksRedrawsAndOpensThePopUp) {
    // The rows become 0 incoming, 1 sent, 2 an information row, and 3 a bubble whose record key
    // gone is in no reader list.
    message(QStringLiteral("a"), DirectionCode::Received, QStringLiteral("first"));
    message(QStringLiteral("b"), DirectionCode::Sent, QStringLiteral("second"));
    auto info = std::make_shared<TestCell>(false);
    rows.push_back(info);
    auto orphan = std::make_shared<TestCell>(true);
    orphan->setMessageSource(4);
    orphan->setMessageRecordKey(QStringLiteral("gone"));
    rows.push_back(orphan);
    install();

    controller.pressCellWithKey(0, true);
    EXPECT_TRUE(rows[0]->pressed());
    EXPECT_EQ(view.redrawn, QList<quint64>{0});
    ASSERT_EQ(view.shown.size(), 1);
    // The x equals the 434 from the copyViewOrigin test, and y is clip top 0 + 400 - row top 0 +
    // 94 = 494.
    EXPECT_EQ(view.shownAt[0], QPointF(434, 0 + 400 - 0 + 94));
    EXPECT_EQ(view.shown[0],
              (QList<QVariantMap>{{{QStringLiteral("actionName"), QStringLiteral("Copy")},
                                   {QStringLiteral("actionType"), QStringLiteral("1")},
                                   {QStringLiteral("actionValue1"),
                                    QStringLiteral("From: Ann(3,0)\nAt: Jun 21, 2024 12:00:00\nfirst")}}}));

    // The pressed bubble again: released and pressed again, shown anew.
    controller.pressCellWithKey(0, true);
    // The second press redraws row 0 twice more: once to release it and once to press it.
    EXPECT_EQ(view.redrawn, (QList<quint64>{0, 0, 0}));
    EXPECT_EQ(view.shown.size(), 2);

    // Another bubble without the pop-up (the search blinking).
    controller.pressCellWithKey(1, false);
    EXPECT_FALSE(rows[0]->pressed());
    EXPECT_TRUE(rows[1]->pressed());
    EXPECT_EQ(view.shown.size(), 2);
    // Moving the press without the pop-up does not call hideCopyView.
    EXPECT_EQ(view.hidden, 0);

    // An information row and a bubble whose record is gone are only marked.
    view.redrawn.clear();
    controller.pressCellWithKey(2, true);
    EXPECT_TRUE(rows[2]->pressed());
    // Only row 1, released by this press, is redrawn; the information row itself is not.
    EXPECT_EQ(view.redrawn, QList<quint64>{1});
    controller.pressCellWithKey(3, true);
    EXPECT_TRUE(rows[3]->pressed());
    EXPECT_EQ(view.shown.size(), 2);

    // No key releases the bubble and closes the pop-up.
    controller.pressCellWithKey(std::nullopt, false);
    EXPECT_FALSE(rows[3]->pressed());
    EXPECT_EQ(view.hidden, 1);
    EXPECT_FALSE(controller.pressedCellKey());
}

// A real SSMessageCellSMS on source 0; settings are applied and the panel size computed before the
// cell is installed.
TEST_F(BubblePressTest, PressingAnIOSBubbleOpensThePopUp) {
    const TMessageRecordPtr record =
        message(QStringLiteral("ios"), DirectionCode::Received, QStringLiteral("from the phone"), 0);
    record->setDataBool1(true);
    host.setCurrentMessageSourceDisplay(0);
    controller.ApplySettings_iOSSMS();
    auto cell = std::make_shared<SSMessageCellSMS>(&controller);
    cell->setMessageSource(0);
    cell->setMessageRecordKey(QStringLiteral("ios"));
    cell->CalcPanelSize();
    rows = {cell};
    install();

    controller.pressCellWithKey(0, true);
    EXPECT_TRUE(cell->pressed());
    // The pressed SMS bubble is not editable, and its copy text asks for format 11, the source 0
    // form of sender option 2.
    EXPECT_FALSE(cell->canEdit());
    EXPECT_EQ(view.redrawn, QList<quint64>{0});
    ASSERT_EQ(view.shown.size(), 1);
    EXPECT_EQ(view.shown[0],
              (QList<QVariantMap>{
                  {{QStringLiteral("actionName"), QStringLiteral("Copy")},
                   {QStringLiteral("actionType"), QStringLiteral("1")},
                   {QStringLiteral("actionValue1"),
                    QStringLiteral("From: Ann(11,0)\nAt: Jun 21, 2024 12:00:00\nfrom the phone")}}}));
}

TEST_F(BubblePressTest, AnAttachmentOnDiskIsOfferedForSaving) {
    QTemporaryDir dir;
    // The attachment file is written under a name without extension, inside a temporary directory
    // removed with dir.
    const QString file = dir.filePath(QStringLiteral("part-7"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("jpeg");
    out.close();
    // The text is empty, and the record and the reader's attachment dictionary share the key att.
    const TMessageRecordPtr record = message(QStringLiteral("p"), DirectionCode::Received, QString());
    record->setAttachmentFullKey(QStringLiteral("att"));
    auto attachment = std::make_shared<TAttachmentRecord>();
    attachment->insert(QStringLiteral("attachmentpath"), file);
    attachment->insert(QStringLiteral("orifilename"), QStringLiteral("holiday"));
    attachment->insert(QStringLiteral("mimetype"), QStringLiteral("image/jpeg"));
    reader->AttachmentDictionary().insert(QStringLiteral("att"), attachment);
    install();

    controller.pressCellWithKey(0, true);
    ASSERT_EQ(view.shown.size(), 1);
    // Save is type 3, with the file path and holiday.jpg, whose .jpg appears in neither the path
    // nor orifilename; only the image/jpeg mimetype names that type.
    EXPECT_EQ(view.shown[0],
              (QList<QVariantMap>{{{QStringLiteral("actionName"), QStringLiteral("Save")},
                                   {QStringLiteral("actionType"), QStringLiteral("3")},
                                   {QStringLiteral("actionValue1"), file},
                                   {QStringLiteral("actionValue2"), QStringLiteral("holiday.jpg")}}}));

    // A source whose loader the host lacks offers the copy button.
    host.setCurrentMessageSourceDisplay(5);
    // Source 5 has no reader in the host, so the same press offers Copy, type 1.
    controller.pressCellWithKey(0, true);
    EXPECT_EQ(view.shown[1].value(0).value(QStringLiteral("actionType")).toString(), QStringLiteral("1"));
}

// Row 0 goes selected, then unselected, and each change redraws it once.
TEST_F(BubblePressTest, SelectionTogglesInEditMode) {
    message(QStringLiteral("a"), DirectionCode::Received, QStringLiteral("x"));
    install();
    controller.selectCellWithKey(false, 0);
    EXPECT_TRUE(rows[0]->selected());
    controller.selectCellWithKey(true, 0);
    EXPECT_FALSE(rows[0]->selected());
    EXPECT_EQ(view.redrawn, (QList<quint64>{0, 0}));
    controller.selectCellWithKey(false, std::nullopt);
    // No key, and key 9 with no such row, redraw nothing.
    controller.selectCellWithKey(false, 9);
    EXPECT_EQ(view.redrawn.size(), 2);
    // Switching edit mode keeps the marks: they live in the cells.
    controller.selectCellWithKey(false, 0);
    controller.deselectAllBubbles();
    EXPECT_TRUE(rows[0]->selected());
}

}  // namespace
