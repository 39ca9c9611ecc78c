#include "MainWindowFixture.h"

#include "controls/SelectTableView.h"
#include "mainwindow/conversationAreaStandIn.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "model/commonController.h"
#include "panels/ContactListGridModel.h"
#include "panels/SearchListController.h"
#include "panels/SearchListGridModel.h"
#include "panels/widgets/ContactListController.h"
#include "panels/widgets/ContactListView.h"
#include "panels/widgets/SearchListView.h"
#include "platform/Dispatch.h"
#include "support/TempEnvironment.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <memory>

namespace {

// Where a drawing for a look goes: $PAVRONDEL_RENDER_DIR, else the test process's own
// temporary folder, never a fixed name in the shared one that another run may hold.
QString drawnInto(const QString& name) {
    QString folder = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
    if (folder.isEmpty()) folder = TempEnvironment::root();
    QDir().mkpath(folder);
    return folder + u'/' + name;
}

const QString kFlicker = QStringLiteral("NSDictionary_SCROLL_TIMER_FLICKEROBJECT");
const QString kNoMessage =
    QStringLiteral("No results were found in 'Message'.\r\nYou can try research in 'Contact'");
const QString kNoContact =
    QStringLiteral("No results were found in 'Contact'.\r\nYou can try research in 'Message'");

// A reader with two conversations whose message search adds one hit per record whose text
// contains the search text (as given), and which can be held inside its search.
class SearchingReader : public MessageManager {
public:
    SearchingReader() {
        addConversation("c1", "Ann Lee", 61 * 40);
        addConversation("c2", "Bob", 61 * 80);
        addRecord("r1", "c1", "red car at noon", 5);
        addRecord("r2", "c2", "a blue car", 0);
    }
    void addConversation(const QString& key, const QString& name, double y) {
        auto c = std::make_shared<TMessageIndexRecord>();
        c->setKey(key);
        c->setDisplayName(name);
        c->setCellYPos(y);
        c->setUnixTime(1700000000);
        c->IncMessageCount(2);
        GetMessageIndexList(0).insert(key, c);
    }
    void addRecord(const QString& key, const QString& conversation, const QString& text, quint64 cellKey) {
        auto r = std::make_shared<TMessageRecord>();
        r->setKey(key);
        r->setMSG(text);
        r->setMessageIndexRecordKey(conversation);
        r->setCellKey(cellKey);
        GetMessageRecordList(0).insert(key, r);
    }
    bool searchSMSDB(const QString& text) override {
        searched.append(text);
        if (hold) hold->acquire();
        if (failing) return false;
        TSearchResultDictionary* results = nullptr;
        Dispatch::mainSync([&] { results = table(); });
        results->clear();
        for (const TMessageRecordPtr& r : GetMessageRecordList(0))
            if (r->MSG().contains(text))
                results->insert(QString::number(results->size()),
                                {{"messagerecordkey", r->Key()}, {"unixtime", 1700000000.0}});
        return true;
    }
    bool readSMSDB_mrmv2_Message(const TMessageIndexRecordPtr& c, quint64, quint64, quint64) override {
        opened.append(c->Key());
        c->setReadMessageStatus(0);
        return true;
    }

    std::function<TSearchResultDictionary*()> table;
    QStringList searched;
    QStringList opened;
    QSemaphore* hold = nullptr;
    std::atomic<bool> failing{false};
};

// The conversation area's stand-in that reports the shown conversation and records the
// bubble scrolls.
class RecordingArea : public conversationAreaStandIn {
public:
    QString CurrentMessageRecordIndex() const override { return shown; }
    void setCurrentMessageRecordIndex(const QString& key) override { shown = key; }
    void scrollMessageTableToRow(quint64 row) override { scrolls.append(QString::number(row)); }
    void scrollMessageTableToEnd() override { scrolls.append(QStringLiteral("end")); }
    QString selectedIndexKey() const override { return selected; }

    QString shown;
    QString selected;
    QStringList scrolls;
};

class SearchPage : public ::testing::Test {
protected:
    void SetUp() override {
        commonController::sharedInstance().setVar(QStringLiteral("CONST_inSearchMode"), QVariant());
        commonController::sharedInstance().setVar(kFlicker, QVariant());
        mainwindowController::setReaderFactory([this](quint64 source) -> mainwindowController::ReaderPtr {
            if (source != 0) return nullptr;
            reader = std::make_shared<SearchingReader>();
            return reader;
        });
        controller = std::make_unique<mainwindowController>();
        reader->table = [this] { return controller->SearchResultDictionary(); };
        auto area = std::make_unique<RecordingArea>();
        this->area = area.get();
        controller->setConversationArea(std::move(area));
        controller->initAfterLaunching();
        controller->setCurrentMessageSourceDisplay(0);
        controller->setCurrentDBTypeMainDisplay(0);
        controller->setSearchAlert([this](const QString& text) { alerts.append(text); });
        view = controller->myMainwindowView();
        page = view->mySearchListView();
        results = view->mySearchListController()->mySearchListGridModel();
        view->showIndexView();  // the list the magnifier searches
    }
    void TearDown() override {
        controller.reset();
        mainwindowController::setReaderFactory({});
        commonController::sharedInstance().setVar(QStringLiteral("CONST_inSearchMode"), QVariant());
        commonController::sharedInstance().setVar(kFlicker, QVariant());
    }

    // Types the text, chooses the mode and presses Search, then waits for the finish step.
    void search(const QString& text, bool messages, bool words = true) {
        page->searchEdit()->setText(text);
        page->setSearchInTag(messages ? 1 : 2);
        page->setSearchTypeTag(words ? 1 : 2);
        page->searchStart()->click();
        ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    }
    // Hits the test puts in the table, shown as after a message search.
    void showHits(const QList<QVariantHash>& hits, bool messages = true) {
        TSearchResultDictionary* table = controller->SearchResultDictionary();
        table->clear();
        for (const QVariantHash& hit : hits) table->insert(QString::number(table->size()), hit);
        controller->Search_ThreadFinish(messages);
    }
    void selectAndClick(SelectTableView* grid, int row) {
        grid->selectRow(row);
        if (grid == page->searchMessageGrid())
            controller->SearchMessageGridClick();
        else
            controller->SearchContactGridClick();
    }
    QString cell(SelectTableView* grid, int row, int column) {
        return grid->model()->index(row, column).data().toString();
    }
    QVariantMap flicker() { return commonController::sharedInstance().getVar(kFlicker).toMap(); }

    std::shared_ptr<SearchingReader> reader;
    std::unique_ptr<mainwindowController> controller;
    RecordingArea* area = nullptr;
    mainwindowView* view = nullptr;
    SearchListView* page = nullptr;
    SearchListGridModel* results = nullptr;
    QStringList alerts;
};

}  // namespace

// Opening: page 1 with the source's title in search mode, the grids' hover callbacks set.
TEST_F(SearchPage, OpeningShowsPage1WithTheSourcesTitle) {
    view->showIndexView();
    controller->searchClick();
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(page->searchTitle()->text(), "Search in SMS");
    EXPECT_TRUE(commonController::sharedInstance().getVar("CONST_inSearchMode").toBool());
    EXPECT_TRUE(page->searchMessageGrid()->hasMouseEnterRowCallback());
    EXPECT_TRUE(page->searchContactGrid()->hasMouseEnterRowCallback());
    EXPECT_TRUE(view->myRightView()->buttonSearch()->isHidden());
    EXPECT_EQ(page->width(), view->myRightView()->width());
    for (QWidget* control : page->page1Controls()) EXPECT_FALSE(control->isHidden());

    view->hideSearchListView();
    EXPECT_TRUE(page->isHidden());
    EXPECT_FALSE(commonController::sharedInstance().getVar("CONST_inSearchMode").toBool());
    EXPECT_FALSE(view->myRightView()->buttonSearch()->isHidden());
    controller->setCurrentDBTypeMainDisplay(1);
    controller->searchClick();
    view->hideSearchListView();
    EXPECT_TRUE(view->myRightView()->buttonSearch()->isHidden());  // deleted messages: no search
}

// The flow: the word-mode text reaches the reader, hits show on page 2, Back returns to page
// 1, and two searches in a row never mix.
TEST_F(SearchPage, MessageSearchShowsItsOwnHitsOnly) {
    controller->searchClick();
    search("red  car", true);
    EXPECT_EQ(reader->searched, QStringList{"red%%car"});
    EXPECT_EQ(alerts, QStringList{kNoMessage});  // the fake reader has no LIKE
    EXPECT_TRUE(page->searchEdit()->isEnabled());

    search("car", true);
    EXPECT_TRUE(alerts.size() == 1);
    EXPECT_FALSE(page->searchMessageGridBox()->isHidden());
    EXPECT_TRUE(page->searchContactGridBox()->isHidden());
    EXPECT_FALSE(page->searchBack()->isHidden());
    for (QWidget* control : page->page1Controls()) EXPECT_TRUE(control->isHidden());
    EXPECT_EQ(page->searchMessageGrid()->model()->rowCount(), 2);

    // Back keeps the title and the text searched for.
    controller->SearchBackClick();
    EXPECT_TRUE(page->searchMessageGridBox()->isHidden());
    EXPECT_TRUE(page->searchBack()->isHidden());
    EXPECT_EQ(page->searchTitle()->text(), "Search in SMS");
    EXPECT_EQ(page->searchEdit()->text(), "car");
    for (QWidget* control : page->page1Controls()) EXPECT_FALSE(control->isHidden());

    search("noon", true);
    ASSERT_EQ(page->searchMessageGrid()->model()->rowCount(), 1);
    EXPECT_EQ(cell(page->searchMessageGrid(), 0, 0), "Ann Lee");
    EXPECT_EQ(cell(page->searchMessageGrid(), 0, 1), "red car at noon");
}

// A reader that cannot open its database leaves the table empty: the earlier search's hits
// are never shown as this one's.
TEST_F(SearchPage, AFailingReaderEndsInTheAlertNotInTheLastHits) {
    controller->searchClick();
    search("car", true);
    ASSERT_EQ(results->SearchResultDictionary()->size(), 2);
    controller->SearchBackClick();
    reader->failing = true;
    search("noon", true);
    EXPECT_EQ(alerts, QStringList{kNoMessage});
    EXPECT_TRUE(page->searchMessageGridBox()->isHidden());
}

// The contact search: its hits on the contact grid, its own alert text, and both ends
// releasing the lock; a source without a reader finds nothing.
TEST_F(SearchPage, ContactSearchAndItsAlert) {
    controller->searchClick();
    search("bob  zed", false);
    EXPECT_FALSE(page->searchContactGridBox()->isHidden());
    ASSERT_EQ(page->searchContactGrid()->model()->rowCount(), 1);
    EXPECT_EQ(cell(page->searchContactGrid(), 0, 0), "Bob");
    EXPECT_TRUE(alerts.isEmpty());

    controller->SearchBackClick();
    search("zed", false);
    EXPECT_EQ(alerts, QStringList{kNoContact});

    controller->setCurrentMessageSourceDisplay(4);  // a base reader
    search("car", true);
    EXPECT_EQ(alerts, (QStringList{kNoContact, kNoMessage}));

    // A source outside 0-6 starts nothing; the lock is free at once.
    controller->setCurrentMessageSourceDisplay(9);
    page->searchEdit()->setText("car");
    page->searchStart()->click();
    EXPECT_FALSE(controller->dontClick());
    EXPECT_FALSE(page->searchStart()->isEnabled());

    // An empty text changes nothing.
    controller->setCurrentMessageSourceDisplay(0);
    controller->searchClick();
    page->searchEdit()->clear();
    page->searchStart()->click();
    EXPECT_TRUE(page->searchStart()->isEnabled());
    EXPECT_FALSE(controller->dontClick());
}

// The search holds the UI lock: a conversation click while it runs does not reach the
// reader, and one after it does; a search does not start while a task holds the lock.
TEST_F(SearchPage, ASearchKeepsOtherWorkAwayUntilItsFinish) {
    QSemaphore hold;
    reader->hold = &hold;
    reader->GetMessageIndexList(0).value("c2")->setReadMessageStatus(1);
    controller->searchClick();
    page->searchEdit()->setText("car");
    page->searchStart()->click();
    EXPECT_TRUE(controller->dontClick());
    EXPECT_FALSE(page->searchEdit()->isEnabled());
    controller->displayMessage_ThreadStart("c2", false);
    EXPECT_TRUE(reader->opened.isEmpty());
    hold.release();
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    EXPECT_TRUE(reader->opened.isEmpty());
    controller->displayMessage_ThreadStart("c2", false);
    EXPECT_EQ(reader->opened, QStringList{"c2"});
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));

    controller->setDontClick(true);
    controller->SearchBackClick();
    page->searchEdit()->setText("car");
    page->searchStart()->click();
    EXPECT_EQ(reader->searched.size(), 1);
    EXPECT_TRUE(page->searchEdit()->isEnabled());
    controller->setDontClick(false);
}

// A message hit whose record is not loaded shows three empty cells and a click on it does
// nothing; one of the conversation on screen scrolls and blinks without reading it again.
TEST_F(SearchPage, ClickingAMessageHit) {
    controller->searchClick();
    showHits({{{"messagerecordkey", "missing"}, {"unixtime", 1700000000.0}},
              {{"messagerecordkey", "r1"}, {"unixtime", 1700000000.0}},
              {{"messagerecordkey", "r2"}, {"unixtime", 1700000000.0}}});
    SelectTableView* grid = page->searchMessageGrid();
    EXPECT_EQ(cell(grid, 0, 0) + cell(grid, 0, 1) + cell(grid, 0, 2), "");
    selectAndClick(grid, 0);
    EXPECT_FALSE(controller->dontClick());
    EXPECT_TRUE(flicker().isEmpty());

    view->showBubbleView(true);
    area->shown = "c1";
    selectAndClick(grid, 1);
    EXPECT_EQ(flicker(), (QVariantMap{{"type", "message"}, {"messagerecordkey", "r1"}}));
    EXPECT_EQ(area->scrolls, QStringList{"5"});
    EXPECT_FALSE(controller->dontClick());
    EXPECT_TRUE(reader->opened.isEmpty());

    // Row 0 counts as not laid out: the end of the conversation, no blink.
    area->scrolls.clear();
    reader->GetMessageRecordList(0).value("r1")->setCellKey(0);
    selectAndClick(grid, 1);
    EXPECT_EQ(area->scrolls, QStringList{"end"});

    // Another conversation opens in search mode; Back, Close and the grids wait for it.
    selectAndClick(grid, 2);
    EXPECT_TRUE(controller->dontClick());
    for (QWidget* control :
         {static_cast<QWidget*>(page->searchBack()), static_cast<QWidget*>(page->searchClose()),
          static_cast<QWidget*>(page->searchMessageGrid()), static_cast<QWidget*>(page->searchContactGrid())})
        EXPECT_FALSE(control->isEnabled());
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    EXPECT_TRUE(page->searchBack()->isEnabled());
    EXPECT_TRUE(page->searchClose()->isEnabled());
    EXPECT_TRUE(page->searchMessageGrid()->isEnabled());
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kBubble);
    EXPECT_EQ(area->shown, "c2");
}

// A contact hit of the conversation on screen changes nothing; one of another conversation
// opens it with no blink request.
TEST_F(SearchPage, ClickingAContactHit) {
    controller->searchClick();
    showHits({QVariantHash{{"messageindexrecordkey", "c1"}}, QVariantHash{{"messageindexrecordkey", "c2"}},
              QVariantHash{{"messageindexrecordkey", "gone"}}},
             false);
    view->showBubbleView(true);
    area->shown = "c1";
    commonController::sharedInstance().setVar(kFlicker,
                                              QVariantMap{{"type", "message"}, {"messagerecordkey", "r1"}});
    SelectTableView* grid = page->searchContactGrid();
    selectAndClick(grid, 0);
    EXPECT_TRUE(area->scrolls.isEmpty());
    EXPECT_TRUE(flicker().isEmpty());
    EXPECT_FALSE(controller->dontClick());

    selectAndClick(grid, 2);
    EXPECT_FALSE(controller->dontClick());
    selectAndClick(grid, 1);
    EXPECT_TRUE(controller->dontClick());
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    EXPECT_EQ(area->shown, "c2");
}

// Hovering does nothing over the bubbles; over the list it scrolls to the hit's
// conversation and asks that row to blink. The leave notice does nothing.
TEST_F(SearchPage, HoveringScrollsTheListToTheHitsConversation) {
    controller->window()->show();
    area->setCellSize(QSize(400, 61));
    area->rowCount = 200;
    controller->searchClick();
    showHits({QVariantHash{{"messagerecordkey", "r2"}}, QVariantHash{{"messagerecordkey", "missing"}}});
    view->showBubbleView(true);
    controller->SearchMessageGridRowEntered(0);
    EXPECT_TRUE(flicker().isEmpty());

    view->showIndexView();
    QScrollBar* bar = view->myRightView()->smsIndexScrollView()->verticalScrollBar();
    bar->setValue(0);
    controller->SearchMessageGridRowEntered(-1);
    controller->SearchMessageGridRowEntered(1);
    EXPECT_TRUE(flicker().isEmpty());
    controller->SearchMessageGridRowEntered(0);
    EXPECT_EQ(bar->value(), 61 * 80);
    EXPECT_EQ(flicker().value("type").toString(), "messageindex");
    EXPECT_EQ(flicker().value("CellYPos").toFloat(), 61.0f * 80);

    showHits({QVariantHash{{"messageindexrecordkey", "c1"}}}, false);
    controller->SearchContactGridRowEntered(0);
    EXPECT_EQ(bar->value(), 61 * 40);
}

// Page 2 with hits, drawn offscreen for a look.
TEST_F(SearchPage, Page2WithHitsIsDrawn) {
    controller->window()->resize(1100, 720);
    controller->window()->show();
    view->showIndexView();
    controller->searchClick();
    search("car", true);
    page->searchMessageGrid()->setMouseEnterRow(1);
    const QImage image = controller->window()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString out = drawnInto(QStringLiteral("pavrondel_search_page2.png"));
    EXPECT_TRUE(image.save(out));
    // The grid box sits the Close button's height and 8 more below the page's top.
    EXPECT_EQ(page->searchMessageGridBox()->y(), page->searchClose()->height() + 8);
    EXPECT_EQ(page->searchMessageGridBox()->x(), (page->width() - page->searchMessageGridBox()->width()) / 2);
    EXPECT_EQ(page->searchMessageGrid()->rowHeight(0), 18);
}

// The participant panel: at (336, 220), toggled by showContactListView, rows of the
// selected conversation, moved by the mouse's movement while dragged.
TEST_F(SearchPage, ParticipantPanel) {
    auto* panel = view->myContactListController()->myContactListView();
    EXPECT_EQ(panel->pos(), QPoint(336, 220));
    EXPECT_EQ(view->myContactListView(), panel);
    auto c1 = reader->GetMessageIndexList(0).value("c1");
    auto p = std::make_shared<TMessageAccountRecord>();
    p->setKey("p1");
    p->setAddresses({"+1555"});
    c1->AddAccountRecord(p);
    area->selected = "c1";
    view->showContactListView();
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->contactListGrid()->model()->rowCount(), 1);
    EXPECT_EQ(panel->contactListGrid()->model()->index(0, 1).data().toString(), "+1555");
    view->showContactListView();
    EXPECT_TRUE(panel->isHidden());
    view->showContactListView();
    view->showIndexView();  // every switch of the right-hand area removes it
    EXPECT_TRUE(panel->isHidden());

    auto mouse = [&](QEvent::Type type, QPointF window, Qt::MouseButtons buttons) {
        const QPointF local = window - QPointF(panel->pos());
        QMouseEvent event(type, local, window, window, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &event);
    };
    view->showContactListView();
    mouse(QEvent::MouseButtonPress, {350, 230}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {360, 215}, Qt::LeftButton);
    EXPECT_EQ(panel->pos(), QPoint(346, 205));
    mouse(QEvent::MouseMove, {300, 215}, Qt::LeftButton);
    EXPECT_EQ(panel->pos(), QPoint(286, 205));
    EXPECT_EQ(panel->lastDragLocation(), QPointF(300, 215));
}

// Page 1 and the participant panel, drawn offscreen for a look.
TEST_F(SearchPage, Page1AndParticipantPanelAreDrawn) {
    controller->window()->resize(1100, 720);
    controller->window()->show();
    view->showIndexView();
    controller->searchClick();
    page->searchEdit()->setText("red car");
    EXPECT_TRUE(
        controller->window()->grab().toImage().save(drawnInto(QStringLiteral("pavrondel_search_page1.png"))));

    auto c1 = reader->GetMessageIndexList(0).value("c1");
    c1->setIndexType(2);
    for (const auto& [key, address, removed] :
         {std::tuple{"p1", "+15550100001", false}, std::tuple{"p2", "ann@example.com", true}}) {
        auto p = std::make_shared<TMessageAccountRecord>();
        p->setKey(key);
        p->setAddresses({address});
        p->setAppAdd(removed);
        c1->AddAccountRecord(p);
    }
    area->selected = "c1";
    view->hideSearchListView();
    view->showBubbleView(false);
    view->showContactListView();
    EXPECT_TRUE(
        controller->window()->grab().toImage().save(drawnInto(QStringLiteral("pavrondel_participants.png"))));
    EXPECT_EQ(
        view->myContactListController()->myContactListView()->contactListGrid()->model()->index(1, 2).data(),
        QVariant(QStringLiteral("Removed")));
}

// Close on either page leaves search mode and shows the conversation list as it was, with
// its search button; Return and the keypad's Enter in the field search like the button.
TEST_F(SearchPage, CloseAndEnterWorkThroughTheirKeysAndButton) {
    controller->window()->resize(1100, 720);
    view->showIndexView();
    for (const bool afterSearch : {false, true}) {
        controller->searchClick();
        ASSERT_FALSE(page->isHidden());
        if (afterSearch) search("car", true);
        QTest::mouseClick(page->searchClose(), Qt::LeftButton);
        EXPECT_TRUE(page->isHidden()) << afterSearch;
        EXPECT_FALSE(commonController::sharedInstance().getVar("CONST_inSearchMode").toBool()) << afterSearch;
        EXPECT_EQ(view->currentRightViewType(), mainwindowView::kIndex) << afterSearch;
        EXPECT_FALSE(view->myRightView()->buttonSearch()->isHidden()) << afterSearch;
        EXPECT_FALSE(view->myRightView()->smsIndexScrollView()->isHidden()) << afterSearch;
    }

    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Key& key : {Key{Qt::Key_Return, Qt::NoModifier}, Key{Qt::Key_Enter, Qt::KeypadModifier}}) {
        controller->searchClick();
        reader->searched.clear();
        page->setSearchInTag(1);
        page->setSearchTypeTag(1);
        page->searchEdit()->setText("car");
        QTest::keyClick(page->searchEdit(), key.key, key.modifiers);
        ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
        EXPECT_EQ(reader->searched, QStringList{"car"}) << key.key;
        EXPECT_EQ(page->searchMessageGrid()->model()->rowCount(), 2) << key.key;
        EXPECT_FALSE(page->searchMessageGridBox()->isHidden()) << key.key;
        // On the hits' page the field is off: Enter there starts nothing.
        QTest::keyClick(page->searchEdit(), key.key, key.modifiers);
        EXPECT_EQ(reader->searched.size(), 1) << key.key;
        QTest::mouseClick(page->searchClose(), Qt::LeftButton);
        EXPECT_TRUE(page->isHidden());
    }
    // Escape closes the page on either page, as Close does.
    controller->window()->show();
    controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    for (const bool afterSearch : {false, true}) {
        controller->searchClick();
        if (afterSearch) search("car", true);
        ASSERT_TRUE(page->isVisible());
        QTest::keyClick(controller->window(), Qt::Key_Escape);
        EXPECT_TRUE(page->isHidden()) << afterSearch;
        EXPECT_FALSE(commonController::sharedInstance().getVar("CONST_inSearchMode").toBool()) << afterSearch;
        EXPECT_FALSE(view->myRightView()->buttonSearch()->isHidden()) << afterSearch;
    }
    if (const QString folder = qEnvironmentVariable("PAVRONDEL_RENDER_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        controller->searchClick();
        search("car", true);
        controller->window()->grab().save(folder + QStringLiteral("/search-page2.png"));
        QTest::mouseClick(page->searchClose(), Qt::LeftButton);
        controller->window()->grab().save(folder + QStringLiteral("/search-closed.png"));
    }
}

// The participant panel's close button takes it away.
TEST_F(SearchPage, ParticipantPanelClosesWithItsButton) {
    controller->window()->resize(1100, 720);
    auto* panel = view->myContactListController()->myContactListView();
    area->selected = "c1";
    view->showBubbleView(false);
    controller->ContactNameClick();
    ASSERT_FALSE(panel->isHidden());
    if (const QString folder = qEnvironmentVariable("PAVRONDEL_RENDER_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        controller->window()->grab().save(folder + QStringLiteral("/participants.png"));
    }
    QTest::mouseClick(panel->contactListClose(), Qt::LeftButton);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kBubble);
    controller->ContactNameClick();  // and it opens again
    EXPECT_FALSE(panel->isHidden());
}

// Pages without a list (a removed archive, an archive that cannot be opened) have no
// magnifier and close an open search page, which then does not come back, under another
// title, over the next source's list.
TEST_F(SearchPage, NoMagnifierWhereThereIsNoList) {
    controller->window()->resize(1100, 720);
    controller->window()->show();
    rightView* right = view->myRightView();
    const std::function<void()> pages[] = {
        [this] {
            view->showLoaderView(false, false, QStringLiteral("PKRA File Removed"), QString(), false,
                                 QString());
        },
        [this] {
            controller->archiveOpenFailed(QStringLiteral("/nowhere/x.pkra"), QStringLiteral("Broken"));
        },
    };
    for (const auto& showPage : pages) {
        view->showIndexView();
        ASSERT_TRUE(right->buttonSearch()->isVisible());
        controller->searchClick();
        page->searchEdit()->setText("car");
        showPage();
        EXPECT_TRUE(right->buttonSearch()->isHidden());
        EXPECT_TRUE(page->isHidden());
        EXPECT_FALSE(commonController::sharedInstance().getVar("CONST_inSearchMode").toBool());
        // The magnifier's action does nothing there either.
        controller->searchClick();
        EXPECT_TRUE(page->isHidden());

        // The next list is a Messenger one: no page over it, the magnifier back.
        controller->setCurrentMessageSourceDisplay(3);
        view->showIndexView();
        EXPECT_TRUE(page->isHidden());
        EXPECT_TRUE(right->buttonSearch()->isVisible());
        controller->searchClick();
        EXPECT_EQ(page->searchTitle()->text(), "Search in Messenger");
        // Title, field and Close lie inside the page, the page inside the right-hand area.
        for (QWidget* part :
             {static_cast<QWidget*>(page->searchTitle()), static_cast<QWidget*>(page->searchEdit()),
              static_cast<QWidget*>(page->searchClose())}) {
            EXPECT_TRUE(part->isVisible());
            EXPECT_TRUE(QRect(QPoint(0, 0), page->size()).contains(part->geometry()));
        }
        EXPECT_TRUE(QRect(QPoint(0, 0), right->size()).contains(page->geometry()));
        view->hideSearchListView();
        controller->setCurrentMessageSourceDisplay(0);
    }
}
