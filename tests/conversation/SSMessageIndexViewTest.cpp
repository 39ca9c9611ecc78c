#include "IndexListFixture.h"
#include "support/TempEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

// The list inside a scroll area 300 points high, as the right-hand area holds it.
class IndexViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        setIosTheme("2");
        host.view = view;
        view->setHost(&host);
        area.resize(400, 300);
        area.setWidget(view);
        area.setWidgetResizable(false);
        std::vector<TMessageIndexRecordPtr> records;
        for (int i = 0; i < 20; ++i)
            records.push_back(makeConversation(4, QStringLiteral("k%1").arg(i),
                                               QStringLiteral("Name %1").arg(i), QStringLiteral("text"),
                                               1700000000 - i));
        host.source = 4;
        list = fileConversations(host, 4, records);
        view->setCellSize(QSizeF(380, 61));
        view->addIndexAndroidSMS(&list);
        area.show();
        area.verticalScrollBar()->setValue(100);
    }

    // Sends a mouse event at a point of the list; positions are in the list's coordinates.
    void send(QEvent::Type type, const QPointF& listPos, Qt::MouseButton button = Qt::LeftButton) {
        const QPointF scene = view->mapTo(view->window(), listPos);
        const QPointF global = view->mapToGlobal(listPos);
        QMouseEvent event(type, listPos, scene, global, type == QEvent::MouseMove ? Qt::NoButton : button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    FakeIndexHost host;
    QScrollArea area;
    SSMessageIndexView* view = new SSMessageIndexView(QRect(0, 0, 400, 300));
    MessageManager::IndexSortList list;
};

}  // namespace

TEST_F(IndexViewTest, FillWritesRowPositionsIntoTheRecords) {
    EXPECT_EQ(view->numberOfRows(), 20);
    EXPECT_EQ(view->size(), QSize(380, 61 * 20));
    for (int k = 0; k < 20; ++k) {
        const auto& record = list[k].MessageIndexRecord;
        EXPECT_EQ(record->CellRowID1(), k);
        EXPECT_DOUBLE_EQ(record->CellYPos(), 61.0 * k);
        EXPECT_EQ(view->cellAtRow(k)->tag(), k);
        EXPECT_EQ(view->cellAtRow(k)->MessageIndexRecordKey(), list[k].MessageIndexRecordKey);
        EXPECT_EQ(view->cellAtRow(k)->MessageSource(), 4u);
    }

    // A null list changes nothing; an entry without a record writes nothing back.
    view->addIndexMessenger(nullptr);
    EXPECT_EQ(view->numberOfRows(), 20);
    MessageManager::IndexSortList partial = {list[3], {0, QStringLiteral("gone"), nullptr}};
    view->addIndexWhatsappWABusiness(5, &partial);
    ASSERT_EQ(view->numberOfRows(), 2);
    EXPECT_EQ(view->cellAtRow(1)->MessageSource(), 5u);
    EXPECT_EQ(view->cellAtRow(1)->MessageIndexRecordKey(), QStringLiteral("gone"));
    EXPECT_EQ(list[3].MessageIndexRecord->CellRowID1(), 0);

    const MessageManager::IndexSortList empty;
    view->addIndexiOSSMS(&empty);
    EXPECT_EQ(view->numberOfRows(), 0);
    EXPECT_EQ(view->height(), 0);
    view->addIndexiOSSMS(&list);
    view->clear();
    EXPECT_EQ(view->numberOfRows(), 0);
    EXPECT_EQ(view->height(), 0);
}

TEST_F(IndexViewTest, AClickOpensThePressedRow) {
    send(QEvent::MouseButtonPress, QPointF(100, 61 * 3 + 30));
    EXPECT_EQ(view->MessageIndexCellPress(), view->cellAtRow(3));
    send(QEvent::MouseButtonRelease, QPointF(100, 61 * 3 + 30));
    EXPECT_EQ(host.clicks, 1);
    ASSERT_EQ(host.clickedKeys.size(), 1u);
    EXPECT_EQ(host.clickedKeys[0], QStringLiteral("k3"));
    EXPECT_EQ(view->MessageIndexCellPress(), nullptr);

    // A release without a pressed row, or a press in edit mode, opens nothing.
    send(QEvent::MouseButtonRelease, QPointF(100, 30));
    view->setEditDone(true);
    send(QEvent::MouseButtonPress, QPointF(100, 30));
    send(QEvent::MouseButtonRelease, QPointF(100, 30));
    EXPECT_EQ(host.clicks, 1);
}

TEST_F(IndexViewTest, DragThresholdTurnsAPressIntoScrolling) {
    struct Case {
        std::vector<double> moves;  // pointer y offsets from the press, downwards
        bool opens;
        int scrolledTo;  // top of the visible area after the last move
    };
    const Case cases[] = {
        {{-10}, true, 110},     // exactly 10 points still clicks
        {{-10.5}, false, 111},  // 110.5, halves away from zero         // 10.5 cancels the press and the
                                // selection
        {{10.5}, false, 90},    {{-4}, true, 104},  // small drags scroll and still click
        {{-30, 0}, false, 100},                     // away and back: the press stays cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moves.back());
        area.verticalScrollBar()->setValue(100);
        host.clicks = 0;
        const QPointF start(100, 100 + 61 * 2 + 30);
        send(QEvent::MouseButtonPress, start);
        ASSERT_EQ(view->MessageIndexCellPress(), view->cellAtRow(4));
        view->setMessageIndexCellSelect(view->cellAtRow(4));
        EXPECT_EQ(view->preScrollerPos(), QPointF(0, 100));
        // The list moves under the pointer while it scrolls: place the pointer in window
        // coordinates, which stay still.
        const QPointF windowStart = view->mapTo(view->window(), start);
        for (double dy : c.moves) {
            const QPointF windowPoint = windowStart + QPointF(0, dy);
            const QPointF listPoint = view->mapFrom(view->window(), windowPoint);
            send(QEvent::MouseMove, listPoint);
        }
        EXPECT_EQ(area.verticalScrollBar()->value(), c.scrolledTo);
        EXPECT_EQ(view->MessageIndexCellSelect() != nullptr, c.opens);
        send(QEvent::MouseButtonRelease, start);
        EXPECT_EQ(host.clicks, c.opens ? 1 : 0);
    }
}

TEST_F(IndexViewTest, WheelScrollsAndClosesTheSavePanel) {
    QWheelEvent wheel(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_EQ(host.closes, 1);
    EXPECT_GT(area.verticalScrollBar()->value(), 100);
}

TEST_F(IndexViewTest, ThemeColoursAndRowImagesByLook) {
    struct Case {
        quint64 source;
        const char* theme;
        QColor date, clicked;
        const char* suffix;
    };
    const QColor blue = QColor::fromRgbF(0.17647f, 0.46274f, 0.85098f);
    const QColor gray(128, 128, 128);
    const Case cases[] = {
        {0, "2", gray, Qt::black, "_ios7"},
        {0, "1", blue, Qt::white, ""},
        {4, "2", blue, Qt::white, ""},
    };
    auto& store = commonController::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << c.theme);
        host.source = c.source;
        setIosTheme(c.theme);
        view->updateTheme();
        EXPECT_EQ(store.getVar(QStringLiteral("NSColor_SMSINDEXADDRESS_NORMAL")).value<QColor>(),
                  QColor(Qt::black));
        EXPECT_EQ(store.getVar(QStringLiteral("NSColor_SMSINDEXDATE_NORMAL")).value<QColor>(), c.date);
        EXPECT_EQ(store.getVar(QStringLiteral("NSColor_SMSINDEXTEXT_NORMAL")).value<QColor>(), gray);
        for (const char* key : {"NSColor_SMSINDEXADDRESS_CLICKED", "NSColor_SMSINDEXDATE_CLICKED",
                                "NSColor_SMSINDEXTEXT_CLICKED"})
            EXPECT_EQ(store.getVar(QString::fromLatin1(key)).value<QColor>(), c.clicked);
        const QString suffix = QString::fromLatin1(c.suffix);
        EXPECT_EQ(view->indexBack1(),
                  store.getResourceByName(QStringLiteral("indexback1") + suffix, QStringLiteral("bmp")));
        EXPECT_EQ(view->indexArrow2(),
                  store.getResourceByName(QStringLiteral("indexarrow2") + suffix, QStringLiteral("bmp")));
        EXPECT_EQ(
            view->indexDeleteBubble2(),
            store.getResourceByName(QStringLiteral("indexdeletebubble2") + suffix, QStringLiteral("bmp")));
        EXPECT_FALSE(view->indexBack2().isNull());
    }
}

// Renders a list of every look to PNG for a person to look at (into $PAVRONDEL_RENDER_DIR, else
// the test process's own temporary folder: a run leaves nothing behind, and no other run's
// file is in the way), and checks that each row drew its picture and name.
TEST(IndexListRender, EveryLookToPng) {
    const QString folder = qEnvironmentVariableIsSet("PAVRONDEL_RENDER_DIR")
                               ? qEnvironmentVariable("PAVRONDEL_RENDER_DIR")
                               : TempEnvironment::root();
    const QDateTime now(QDate(2025, 1, 15), QTime(12, 0), Qt::UTC);
    SSMessageIndexCell::setClock([now] { return now; });
    struct Look {
        quint64 source;
        const char* theme;
        const char* name;
    };
    const Look looks[] = {{0, "2", "ios"},
                          {0, "1", "ios_older"},
                          {4, "2", "android"},
                          {1, "2", "whatsapp"},
                          {3, "2", "messenger"}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        setIosTheme(look.theme);
        FakeIndexHost host;
        SSMessageIndexView view(QRect(0, 0, 448, 400));
        host.view = &view;
        host.source = look.source;
        view.setHost(&host);
        view.updateTheme();
        const qint64 t = now.toSecsSinceEpoch();
        auto one =
            makeConversation(look.source, QStringLiteral("a"), QStringLiteral("Ann Lee"),
                             QStringLiteral("See you at the station at six, and bring the tickets please. "
                                            "The train leaves on time."),
                             t - 3600);
        one->AddAccountRecord(
            makeParticipant(QStringLiteral("+1"), QStringLiteral("Ann"), QStringLiteral("Lee")));
        auto group = makeConversation(look.source, QStringLiteral("g"), QStringLiteral("Hiking club"),
                                      QStringLiteral("Photos are up"), t - 86400 * 9, 2);
        const QColor colors[] = {QColor(0xe0, 0x7a, 0x5f), QColor(0x3d, 0x85, 0xc6),
                                 QColor(0x81, 0xb2, 0x9a)};
        for (int i = 0; i < 3; ++i)
            group->AddAccountRecord(makeParticipant(
                QStringLiteral("+g%1").arg(i), QStringLiteral("G%1").arg(i), QStringLiteral("M"), colors[i]));
        group->AddAccountRecord(
            makeParticipant(QStringLiteral("+g3"), QStringLiteral("Bo"), QStringLiteral("Ek")));
        auto counted = makeConversation(look.source, QStringLiteral("c"), {}, QStringLiteral("Reminder"),
                                        t - 86400 * 400, 3);
        for (int i = 0; i < 3; ++i)
            counted->AddAccountRecord(
                makeParticipant(QStringLiteral("+c%1").arg(i), QStringLiteral("C"), {}));
        auto old = makeConversation(look.source, QStringLiteral("o"), QStringLiteral("+44 20 7946 0000"),
                                    QStringLiteral("Your code is 1234"), 0);
        const auto sorted = fileConversations(host, look.source, {one, group, counted, old});
        fillList(view, look.source, sorted);
        view.setMessageIndexCellPress(view.cellAtRow(1));

        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            for (int row = 0; row < view.numberOfRows(); ++row) view.drawRow(painter, row);
        }
        EXPECT_TRUE(image.save(folder + QStringLiteral("/index_list_%1.png").arg(QLatin1String(look.name))));
        for (int row = 0; row < view.numberOfRows(); ++row) {
            const SSMessageIndexCell* cell = view.cellAtRow(row);
            // A conversation shown by its number of recipients has no stand-by picture.
            if (row != 2 || look.source == 0) {
                EXPECT_FALSE(cell->IconImage().isNull()) << row;
            }
            EXPECT_FALSE(cell->addressFrame().isEmpty()) << row;
        }
    }
    SSMessageIndexCell::setClock({});
}

// The keyboard: Down and Up move the framed row (the list scrolls to keep it in view, at the
// top and at the foot of the list), Return opens it as a click does, and the frame shows
// only while the list has the focus. In edit mode Return opens nothing.
TEST_F(IndexViewTest, KeysMoveTheFramedRowAndReturnOpensIt) {
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    view->setFocus();
    ASSERT_TRUE(view->hasFocus());
    EXPECT_EQ(view->keyRow(), 0);  // no conversation open: the first row
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->keyRow(), 2);
    QScrollBar* bar = area.verticalScrollBar();
    EXPECT_LE(bar->value(), 61 * 2);  // scrolled up to show it

    // The frame in the list's blue along the row's edge; none on the other rows.
    auto frameAt = [&](int row) {
        const QImage image = area.grab().toImage();
        const QPoint edge = view->mapTo(&area, QPoint(200, 61 * row + 1)) * image.devicePixelRatio();
        return image.pixelColor(edge) == QColor::fromRgbF(0.17647f, 0.46274f, 0.85098f);
    };
    EXPECT_TRUE(frameAt(2));
    EXPECT_FALSE(frameAt(3));

    for (int i = 0; i < 30; ++i) QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->keyRow(), 19);  // stops at the last row
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(frameAt(19));
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->keyRow(), 18);
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->keyRow(), 0);
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->keyRow(), 0);
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(view->keyRow(), 19);

    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(host.clickedKeys.size(), 1u);
    EXPECT_EQ(host.clickedKeys[0], QStringLiteral("k19"));
    EXPECT_EQ(view->MessageIndexCellPress(), nullptr);
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(host.clickedKeys.size(), 2u);
    EXPECT_EQ(host.clickedKeys[1], QStringLiteral("k18"));

    // A press makes the pressed row the keyboard's.
    bar->setValue(0);
    send(QEvent::MouseButtonPress, QPointF(100, 61 * 1 + 30));
    send(QEvent::MouseButtonRelease, QPointF(100, 61 * 1 + 30));
    EXPECT_EQ(view->keyRow(), 1);

    view->setEditDone(true);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(host.clicks, 3);  // the two keys and the click; edit mode opened nothing

    view->clearFocus();
    EXPECT_FALSE(frameAt(1));
    // Coming back, the keyboard starts on the open conversation's row.
    view->clear();
    view->addIndexAndroidSMS(&list);
    view->setMessageIndexCellSelect(view->cellAtRow(7));
    view->setFocus();
    EXPECT_EQ(view->keyRow(), 7);
}
