/*
 * Tests how mainwindowController opens a conversation. The first fixture uses an iOS reader on
 * source 0 that logs every on-demand message read, plus a progress receiver that logs bar
 * sections. The second fixture uses the window as the program wires it, with an Android reader on
 * source 4 holding 40 conversations, and drives it by keyboard. Each fixture installs a reader
 * factory before it builds the controller, and removes it in TearDown after the controller is
 * gone. Tests treat dontClick() turning false as the sign that a display finished and the window
 * is unlocked.
 */
#include "MainWindowFixture.h"

#include "conversation/widgets/SSMessageIndexView.h"
#include "conversation/widgets/SSMessageTableView.h"
#include "conversation/widgets/copyView.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "model/MessageManager.h"
#include "model/ProgressReceiver.h"
#include "model/ProgressRouter.h"
#include "panels/widgets/searchListProtocol.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// An iOS Messages reader holding one conversation whose messages are read on demand.
class OnDemandReader : public MessageManager {
public:
    // Read status 1 marks the conversation as not read yet. The first open therefore reads it, and
    // the override below sets the status to 0.
    OnDemandReader() {
        conversation = std::make_shared<TMessageIndexRecord>();
        conversation->setKey(QStringLiteral("NONECONTACT1"));
        conversation->setReadMessageStatus(1);
        GetMessageIndexList(0).insert(conversation->Key(), conversation);
    }
    // Logs each call as "key(s,p,n)", adding " main" when it runs on the main thread. The first
    // test expects exactly "NONECONTACT1(1,50,1) main".
    bool readSMSDB_mrmv2_Message(const TMessageIndexRecordPtr& c, quint64 s, quint64 p, quint64 n) override {
        calls.append(QStringLiteral("%1(%2,%3,%4)%5")
                         .arg(c->Key())
                         .arg(s)
                         .arg(p)
                         .arg(n)
                         .arg(Dispatch::isMainThread() ? QStringLiteral(" main") : QString()));
        // Clearing the status is what makes a second open skip the read. Without it, the second
        // open in the first test would log a second call.
        c->setReadMessageStatus(0);
        return true;
    }

    TMessageIndexRecordPtr conversation;
    QStringList calls;
};

// Only the section and percent of each setupProgressSection call are kept.
class RecordingBar : public ProgressReceiver {
public:
    // For example, a call with section 2 and percent 50 is stored as "2:50".
    void setupProgressSection(quint64 section, quint64 percent, double, quint64, quint64) override {
        sections.append(QStringLiteral("%1:%2").arg(section).arg(percent));
    }
    void setProgressPos(quint64, double, quint64) override {}
    void setProgressInc(quint64, double, quint64) override {}
    QStringList sections;
};

class RecordingSearchList : public searchListProtocol {
public:
    explicit RecordingSearchList(mainwindowController& c) : controller(c) {}
    void searchListGridClick_Start() override { calls.append(QStringLiteral("start")); }
    // Records whether the controller is still locked at finish. "finish" means dontClick() was
    // still true, so finish runs before the window unlocks.
    void searchListGridClick_Finish() override {
        calls.append(controller.dontClick() ? QStringLiteral("finish") : QStringLiteral("finish unlocked"));
    }
    mainwindowController& controller;
    QStringList calls;
};

class ConversationDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // Only source 0 gets a reader; any other source gets nullptr. The reader is also kept in
        // the fixture so tests can read its call log.
        mainwindowController::setReaderFactory([this](quint64 source) -> mainwindowController::ReaderPtr {
            if (source != 0) return nullptr;
            reader = std::make_shared<OnDemandReader>();
            return reader;
        });
        controller = std::make_unique<mainwindowController>();
        controller->initAfterLaunching();
        controller->setCurrentMessageSourceDisplay(0);
        controller->setCurrentDBTypeMainDisplay(0);
        // TearDown clears this receiver before the controller is reset. After that, the router
        // holds no pointer to the fixture's bar.
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &bar);
    }
    void TearDown() override {
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
        controller.reset();
        // The factory is cleared only after the controller is destroyed, because its lambda writes
        // into this fixture.
        mainwindowController::setReaderFactory({});
    }

    std::shared_ptr<OnDemandReader> reader;
    std::unique_ptr<mainwindowController> controller;
    RecordingBar bar;
};

}  // namespace

// A conversation not read yet is read on the main thread in the first half of the bar; the
// bubbles take the second half. Opened again, it is not read a second time.
TEST_F(ConversationDisplay, AConversationNotReadYetIsReadFirstInHalfTheBar) {
    controller->displayMessage_ThreadStart(QStringLiteral("NONECONTACT1"), false);
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    // The first open performs one read on the main thread, and the bubbles then get section 2 at
    // 50 percent.
    EXPECT_EQ(reader->calls, QStringList{QStringLiteral("NONECONTACT1(1,50,1) main")});
    EXPECT_EQ(bar.sections, QStringList{QStringLiteral("2:50")});

    bar.sections.clear();
    controller->displayMessage_ThreadStart(QStringLiteral("NONECONTACT1"), false);
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    // The status is already 0, so no new read happens and a single section takes the whole bar.
    EXPECT_EQ(reader->calls.size(), 1);
    EXPECT_EQ(bar.sections, QStringList{QStringLiteral("1:100")});
}

// A hit opened from the search page runs between the page's start and finish calls and
// leaves the window unlocked; a key that is not a conversation does nothing.
TEST_F(ConversationDisplay, ASearchHitRunsBetweenTheSearchPagesStartAndFinish) {
    RecordingSearchList searchList(*controller);
    controller->myMainwindowView()->myRightView()->setMySearchList(&searchList);
    // An unknown key neither takes the lock nor calls the search page.
    controller->displayMessage_ThreadStart(QStringLiteral("unknown"), true);
    EXPECT_FALSE(controller->dontClick());
    EXPECT_TRUE(searchList.calls.isEmpty());

    controller->displayMessage_ThreadStart(QStringLiteral("NONECONTACT1"), true);
    // start is logged before the display completes, which shows it runs at the beginning of the
    // display.
    EXPECT_EQ(searchList.calls, QStringList{QStringLiteral("start")});
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    EXPECT_EQ(searchList.calls, (QStringList{QStringLiteral("start"), QStringLiteral("finish")}));
    // The search list is a local object, so it is detached before it is destroyed.
    controller->myMainwindowView()->myRightView()->setMySearchList(nullptr);
}

namespace {

// The window as the program wires it, with an Android reader of 40 conversations.
class WindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // Unix times fall by one per index, so when the list sorts newest first, row i holds c<i>.
        // This is how row 38 maps to c38 below.
        mainwindowController::setReaderFactory([this](quint64 source) -> mainwindowController::ReaderPtr {
            if (source != 4) return nullptr;
            reader = std::make_shared<MessageManager>();
            for (int i = 0; i < 40; ++i) {
                auto c = std::make_shared<TMessageIndexRecord>();
                c->setKey(QStringLiteral("c%1").arg(i));
                c->setDisplayName(QStringLiteral("Contact %1").arg(i));
                c->setMessageSource(4);
                c->setUnixTime(1700000000 - i);  // newest first: row i is c<i>
                reader->GetMessageIndexList(0).insert(c->Key(), c);
            }
            reader->setDataLoadedNormalMessage(true);
            return reader;
        });
        controller = std::make_unique<mainwindowController>();
        // The wiring is installed before initAfterLaunching, matching how the program starts.
        wiring.install(*controller);
        controller->initAfterLaunching();
        controller->setCurrentMessageSourceDisplay(4);
        controller->setCurrentDBTypeMainDisplay(0);
        QMainWindow* window = controller->window();
        window->resize(1100, 720);
        window->show();
        window->activateWindow();
        // QTest key clicks go to the focus widget, so the window must be active before any key
        // test runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TearDown() override {
        controller.reset();
        mainwindowController::setReaderFactory({});
    }
    // Returns the index view held inside the right view's scroll area, or null if the widget there
    // is another type.
    SSMessageIndexView* list() const {
        return qobject_cast<SSMessageIndexView*>(
            controller->myMainwindowView()->myRightView()->smsIndexScrollView()->widget());
    }

    PellomarixAppWiring wiring;
    std::shared_ptr<MessageManager> reader;
    std::unique_ptr<mainwindowController> controller;
};

}  // namespace

// The list takes the keys as soon as it shows: Down moves the framed row, Return opens its
// conversation, whose table then has the keys; back on the list the keys go on from the row
// of the conversation that was open.
TEST_F(WindowKeys, TheListAndTheConversationByKeyboard) {
    mainwindowView* view = controller->myMainwindowView();
    view->ShowIndexPanel_Android_SMS();
    ASSERT_EQ(view->currentRightViewType(), mainwindowView::kIndex);
    SSMessageIndexView* index = list();
    ASSERT_TRUE(index);
    ASSERT_EQ(index->numberOfRows(), 40);
    EXPECT_TRUE(index->hasFocus());
    // Keys go where the window sends them: to its focus widget.
    auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    for (int i = 0; i < 3; ++i) press(Qt::Key_Down);
    // The framed row starts at 0, so three Down presses land on row 3.
    EXPECT_EQ(index->keyRow(), 3);
    press(Qt::Key_End);
    // End frames the last of the 40 rows and scrolls the list to the bottom.
    EXPECT_EQ(index->keyRow(), 39);
    QScrollBar* bar = view->myRightView()->smsIndexScrollView()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // Up moves the frame from 39 to 38, so Return opens c38.
    press(Qt::Key_Up);

    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kBubble);
    EXPECT_EQ(controller->conversationArea()->CurrentMessageRecordIndex(), QStringLiteral("c38"));
    EXPECT_TRUE(view->myRightView()->MessageScrollView()->table()->hasFocus());

    // The scroll position is saved here to show that returning to the list keeps it unchanged.
    const int before = bar->value();
    controller->bubbleMessagesClick();
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kIndex);
    EXPECT_TRUE(index->hasFocus());
    EXPECT_EQ(index->keyRow(), 38);
    EXPECT_EQ(bar->value(), before);
    EXPECT_EQ(view->myRightView()->smsIndexScrollView()->horizontalScrollBar()->value(), 0);
}

// A picture's save panel opens over the conversation: while it is up the bubbles stay on
// screen (no loader in their place), and so they are after it closes.
TEST_F(WindowKeys, TheSavePanelLeavesTheConversationDrawn) {
    mainwindowView* view = controller->myMainwindowView();
    view->ShowIndexPanel_Android_SMS();
    // The framed row starts at 0, so Return opens c0.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    ASSERT_EQ(view->currentRightViewType(), mainwindowView::kBubble);

    // The picture only needs to exist on disk. The temporary directory removes it when the test
    // ends.
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("holiday.jpg"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
    }
    auto* popup = qobject_cast<copyView*>(view->myCopyView());
    ASSERT_TRUE(popup);
    bool panelSeen = false;
    // These start at failing values, so the expectations fail if the queued check never runs.
    qint64 typeDuringPanel = -1;
    bool bubblesShown = false;
    bool loaderShown = true;
    // The check is queued before the popup is shown. It runs while the panel's modal loop is up,
    // records what is on screen, and rejects the panel so showCopyView returns.
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        panelSeen = panel != nullptr;
        typeDuringPanel = view->currentRightViewType();
        bubblesShown = view->myRightView()->MessageScrollView()->isVisible();
        loaderShown = view->myRightView()->myLoaderView()->isVisible();
        if (panel) panel->reject();
    });
    // The action map passes the picture's path as actionValue1.
    popup->showCopyView(QPointF(10, 10), {{{QStringLiteral("actionType"), QStringLiteral("3")},
                                           {QStringLiteral("actionValue1"), picture}}});
    EXPECT_TRUE(panelSeen);
    EXPECT_EQ(typeDuringPanel, mainwindowView::kBubble);
    EXPECT_TRUE(bubblesShown);
    EXPECT_FALSE(loaderShown);
    // After the panel closes, the bubbles are still the right view's content.
    EXPECT_EQ(view->currentRightViewType(), mainwindowView::kBubble);
    EXPECT_TRUE(view->myRightView()->MessageScrollView()->isVisible());
}
