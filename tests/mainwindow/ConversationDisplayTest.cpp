#include "MainWindowFixture.h"

#include "mainwindow/rightView.h"
#include "mainwindow/mainwindowView.h"
#include "panels/widgets/searchListProtocol.h"
#include "model/MessageManager.h"
#include "model/ProgressReceiver.h"
#include "model/ProgressRouter.h"
#include "platform/Dispatch.h"

#include <QPushButton>
#include <QStringList>

#include <memory>

namespace {

// An iOS Messages reader holding one conversation whose messages are read on demand.
class OnDemandReader : public MessageManager {
public:
    OnDemandReader() {
        conversation = std::make_shared<TMessageIndexRecord>();
        conversation->setKey(QStringLiteral("NONECONTACT1"));
        conversation->setReadMessageStatus(1);
        GetMessageIndexList(0).insert(conversation->Key(), conversation);
    }
    bool readSMSDB_mrmv2_Message(const TMessageIndexRecordPtr& c, quint64 s, quint64 p, quint64 n) override {
        calls.append(QStringLiteral("%1(%2,%3,%4)%5")
                         .arg(c->Key())
                         .arg(s)
                         .arg(p)
                         .arg(n)
                         .arg(Dispatch::isMainThread() ? QStringLiteral(" main") : QString()));
        c->setReadMessageStatus(0);
        return true;
    }

    TMessageIndexRecordPtr conversation;
    QStringList calls;
};

class RecordingBar : public ProgressReceiver {
public:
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
    void searchListGridClick_Finish() override {
        calls.append(controller.dontClick() ? QStringLiteral("finish") : QStringLiteral("finish unlocked"));
    }
    mainwindowController& controller;
    QStringList calls;
};

class ConversationDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        mainwindowController::setReaderFactory([this](quint64 source) -> mainwindowController::ReaderPtr {
            if (source != 0) return nullptr;
            reader = std::make_shared<OnDemandReader>();
            return reader;
        });
        controller = std::make_unique<mainwindowController>();
        controller->initAfterLaunching();
        controller->setCurrentMessageSourceDisplay(0);
        controller->setCurrentDBTypeMainDisplay(0);
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &bar);
    }
    void TearDown() override {
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
        controller.reset();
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
    EXPECT_EQ(reader->calls, QStringList{QStringLiteral("NONECONTACT1(1,50,1) main")});
    EXPECT_EQ(bar.sections, QStringList{QStringLiteral("2:50")});

    bar.sections.clear();
    controller->displayMessage_ThreadStart(QStringLiteral("NONECONTACT1"), false);
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    EXPECT_EQ(reader->calls.size(), 1);
    EXPECT_EQ(bar.sections, QStringList{QStringLiteral("1:100")});
}

// A hit opened from the search page runs between the page's start and finish calls and
// leaves the window unlocked; a key that is not a conversation does nothing.
TEST_F(ConversationDisplay, ASearchHitRunsBetweenTheSearchPagesStartAndFinish) {
    RecordingSearchList searchList(*controller);
    controller->myMainwindowView()->myRightView()->setMySearchList(&searchList);
    controller->displayMessage_ThreadStart(QStringLiteral("unknown"), true);
    EXPECT_FALSE(controller->dontClick());
    EXPECT_TRUE(searchList.calls.isEmpty());

    controller->displayMessage_ThreadStart(QStringLiteral("NONECONTACT1"), true);
    EXPECT_EQ(searchList.calls, QStringList{QStringLiteral("start")});
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    EXPECT_EQ(searchList.calls, (QStringList{QStringLiteral("start"), QStringLiteral("finish")}));
    controller->myMainwindowView()->myRightView()->setMySearchList(nullptr);
}
