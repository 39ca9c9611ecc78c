// The window's iOS Messages steps over the real reader and a database made here: Start on the
// loader reads the source again whole before scanning it, and a conversation read
// conversations-first gets its messages when it is opened.

#include "SmsDbFixture.h"
#include "iosmessages/SMSMessageManager.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The event loop runs until the condition holds, a minute at most (a loaded machine's time).
bool waitFor(const std::function<bool()>& condition) {
    // Runs the event loop in 20 ms slices and checks the condition once more at the end, so
    // reaching the deadline returns false unless the condition has just come true.
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

constexpr qint64 kNoon = 1700000000;  // 2023-11-14

// The factory makes the controller build a fresh SMSMessageManager for source 0 and keeps it in
// reader; other sources get none. The test database is written into the controller's data store,
// under the first working-copy name of the current source.
class ControllerReading : public ::testing::Test {
protected:
    void SetUp() override {
        mainwindowController::setReaderFactory([this](quint64 source) -> mainwindowController::ReaderPtr {
            if (source != 0) return nullptr;
            reader = std::make_shared<SMSMessageManager>();
            return reader;
        });
        controller = std::make_unique<mainwindowController>();
        // The controller must finish its launch steps before source 0 is selected and its store
        // path is asked for.
        controller->initAfterLaunching();
        controller->setCurrentMessageSourceDisplay(0);
        const QString name = mainwindowController::iOSMessagesWorkingCopies(controller->getCurrentSource()).first();
        path = QDir(controller->dataStorePath()).filePath(name);
        // Any copy left from an earlier run is removed first, so the fixture starts from an empty
        // file.
        QFile::remove(path);
        {
            // The inner block ends the fixture's life before any test opens the file.
            SmsDbFixture db(controller->dataStorePath(), SmsDbFixture::Layout::Handles, name);
            const qint64 friendHandle = db.addHandle(QStringLiteral("+1 555 0100"));
            const qint64 chat = db.addChat(QStringLiteral("+15550100"), {friendHandle});
            db.addMessage(chat, {{"text", "hello there"},
                                 {"date", SmsDbFixture::appleNanoseconds(kNoon)},
                                 {"is_from_me", 0},
                                 {"handle_id", friendHandle}});
            db.addMessage(chat, {{"text", "hello back"},
                                 {"date", SmsDbFixture::appleNanoseconds(kNoon + 60)},
                                 {"is_from_me", 1},
                                 {"handle_id", friendHandle}});
        }
    }
    // The controller is destroyed before the factory is cleared, and the cleared factory leaves
    // later tests with the default readers.
    void TearDown() override {
        controller.reset();
        mainwindowController::setReaderFactory({});
        QFile::remove(path);
    }

    std::shared_ptr<SMSMessageManager> reader;
    std::unique_ptr<mainwindowController> controller;
    QString path;
};

}  // namespace

// Read mode 1 is set and view 1 is selected. The Start button's "tag" must read 1 before the
// click. The wait ends once deleted data is loaded and the controller accepts clicks again.
// Afterwards read mode is 0, the normal messages are loaded too, and both rows, their one
// conversation and the working-copy path are in place.
TEST_F(ControllerReading, StartReadsTheWholeDatabaseThenScansIt) {
    reader->setMessageReadModeVersion(1);
    controller->dbTypeMainClick(1);
    QPushButton* button = controller->myMainwindowView()->myLoaderView()->startStopReadDeletedMessage();
    ASSERT_EQ(button->property("tag").toLongLong(), 1);
    button->click();
    ASSERT_TRUE(waitFor([this] { return reader->DataLoadedDeletedMessage() && !controller->dontClick(); }));
    EXPECT_EQ(reader->MessageReadModeVersion(), 0u);
    EXPECT_TRUE(reader->DataLoadedNormalMessage());
    EXPECT_EQ(reader->GetMessageRecordList(0).size(), 2);
    EXPECT_EQ(reader->GetMessageIndexList(0).size(), 1);
    EXPECT_EQ(reader->FMessageDBPath(), path);
}

// readSMSDB_mrmv2_Index loads conversations only, leaving ReadMessageStatus at 1 and the message
// list empty. Opening the conversation reads its two messages and sets the status to 0.
TEST_F(ControllerReading, AConversationReadConversationsFirstGetsItsMessagesWhenOpened) {
    reader->setFMessageDBPath(path);
    reader->setMessageReadModeVersion(1);
    ASSERT_TRUE(reader->readSMSDB_mrmv2_Index(1, 100, 1));
    reader->setDataLoadedNormalMessage(true);
    ASSERT_EQ(reader->GetMessageIndexList(0).size(), 1);
    const TMessageIndexRecordPtr conversation = reader->GetMessageIndexList(0).begin().value();
    ASSERT_EQ(conversation->ReadMessageStatus(), 1u);
    EXPECT_TRUE(reader->GetMessageRecordList(0).isEmpty());

    controller->displayMessage_ThreadStart(conversation->Key(), false);
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    EXPECT_EQ(conversation->ReadMessageStatus(), 0u);
    EXPECT_EQ(reader->GetMessageRecordList(0).size(), 2);
    QStringList texts;
    for (const auto& record : reader->GetMessageRecordList(0)) texts.append(record->MSG());
    // Sorted because the list is ordered by record key, not by time.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"hello back", "hello there"}));
}
