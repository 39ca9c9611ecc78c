/*
 * Builds the pieces each SaveOptionController case needs. FakeSaveHost answers every host query
 * from public fields that a case sets beforehand, and holds one FixtureReader per source slot 0 to
 * 6. For as long as the host lives, it registers its stopFlag as the shared ProgressRouter's
 * cancel flag. SavePanel owns the host, the view, the controller and a dispatch recorder, and
 * wires them in declaration order. Its helpers drive the controller the way a click sequence
 * would: open step 1, press Next, then pump events until the background reading is finished.
 */
#pragma once

#include "SaveRecordsFixture.h"

#include "model/ProgressRouter.h"
#include "output/saveDispatchRecorder.h"
#include "output/widgets/SaveOptionController.h"
#include "output/widgets/StepSegmentedControl.h"
#include "output/widgets/saveOptionHost.h"
#include "output/widgets/saveOptionView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <atomic>
#include <functional>

// The main window as the panel sees it, answered from fields a test sets.
class FakeSaveHost : public saveOptionHost {
public:
    FakeSaveHost() {
        // Every slot gets its own reader up front, so fixture(s) and the index accessors can
        // dereference readers[s] without a null check.
        for (quint64 s = 0; s < 7; ++s) readers[s] = std::make_shared<FixtureReader>();
        // The router reads cancellation through this pointer. The destructor resets it to null so
        // the process-wide router never keeps the address of a destroyed atomic.
        ProgressRouter::sharedInstance().setCancelFlag(&stopFlag);
    }
    ~FakeSaveHost() override { ProgressRouter::sharedInstance().setCancelFlag(nullptr); }

    quint64 CurrentMessageSourceCopy() const override { return source; }
    quint64 CurrentDBTypeMainCopy() const override { return db; }
    void setCurrentDBTypeMainCopy(quint64 type) override { db = type; }
    quint64 CurrentMessageSourceProcessDeletedMessage() const override { return deletedSource; }
    void setStopReadDeletedMessageFlag(int flag) override { stopFlag.store(flag); }
    quint64 getCurrentSource() const override { return cellType; }
    QString getDeviceTypeDataDir() const override { return folder; }
    QString selectedHistoryPath() const override { return historyPath; }
    std::array<bool, 7> setupiPhoneStyleCheckBoxSource() const override { return offered; }
    QString deletedScanDatabase(quint64 s) const override {
        // Only the source named by deletedSource has a scan database; any other source gets an
        // empty string.
        return s == deletedSource ? deletedDatabase : QString();
    }
    // Source numbers from 7 upward fall outside the array and give null, and so do the three index
    // and record accessors below.
    std::shared_ptr<MessageManager> reader(quint64 s) const override { return s < 7 ? readers[s] : nullptr; }
    const MessageManager::IndexSortList* GetMessageIndexListSort(quint64 s, quint64 d) override {
        return s < 7 ? readers[s]->GetMessageIndexListSort(d) : nullptr;
    }
    TMessageIndexRecordDictionary* GetMessageIndexList(quint64 s, quint64 d) override {
        return s < 7 ? &readers[s]->GetMessageIndexList(d) : nullptr;
    }
    TMessageRecordDictionary* GetMessageRecordList(quint64 s, quint64 d) override {
        return s < 7 ? &readers[s]->GetMessageRecordList(d) : nullptr;
    }
    historyModeliTunesProtocol* backupModel() const override { return backups; }
    qint64 currentRightViewType() const override { return rightViewType; }
    QString selectedConversationKey() const override { return selectedKey; }
    qint64 selectedConversationRow() const override { return selectedRow; }
    void copyMessageSourceClick(qint64 tag) override { sourceClicks.append(tag); }
    bool dontClick() const override { return locked; }
    void setDontClick(bool lock) override { locked = lock; }

    // The static_cast relies on every slot holding a FixtureReader or a subclass of it, which
    // holds for the constructor's readers and for ConversationFirstReader.
    FixtureReader& fixture(quint64 s) { return static_cast<FixtureReader&>(*readers[s]); }

    // The defaults are current source 4, cell type 9 and only slot 3 offered. This is the "phone
    // on messages" situation, which yields the single checked button "Messages:4".
    quint64 source = 4;
    quint64 db = 0;
    quint64 deletedSource = 0;
    // setStopReadDeletedMessageFlag writes here, and the router reads the same atomic through the
    // pointer given in the constructor.
    std::atomic<int> stopFlag{0};
    quint64 cellType = 9;
    QString folder;
    std::array<bool, 7> offered{false, false, false, true, false, false, false};
    QString deletedDatabase;
    QString historyPath;
    historyModeliTunesProtocol* backups = nullptr;
    std::shared_ptr<MessageManager> readers[7];
    // With view type 1 and no selected row (-1), step 2 preselects every conversation. Cases set 2
    // together with a row to get a single preselection instead.
    qint64 rightViewType = 1;
    QString selectedKey;
    qint64 selectedRow = -1;
    QList<qint64> sourceClicks;
    bool locked = false;
};

// A panel over a fake host, with the writers' hand-over recorded.
class SavePanel : public ::testing::Test {
protected:
    // dispatch is declared after panel, but the constructor body runs only after every member
    // exists, so handing its address over here is valid.
    SavePanel() : panel(&view, &host) { panel.setDispatch(&dispatch); }

    // Runs the event loop until the panel's background work is done (a minute at most, room for
    // a loaded machine).
    bool settle() {
        QElapsedTimer timer;
        timer.start();
        // The loop pumps events in slices of at most 10 ms while the panel reports busy, and gives
        // up after 60000 ms.
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        } while (panel.isBusy() && timer.elapsed() < 60000);
        // One last pass delivers events that the finishing work posted after isBusy turned false.
        QCoreApplication::processEvents();
        // Returns false on timeout, so callers can ASSERT instead of checking a half-built step.
        return !panel.isBusy();
    }
    // The panel opened for a type and taken to step 2.
    void openStep2(qint64 type) {
        // The order matters: the type decides step 1's options, segment 0 makes ShowBoxStep1 draw
        // step 1, and Next then moves to step 2 and starts reading.
        panel.setCurrentSaveFileType(type);
        view.mySegmentedControl()->setSelectedSegment(0);
        panel.ShowBoxStep1();
        panel.NextButtonClick();
        ASSERT_TRUE(settle());
    }
    // Three Android conversations, newest first: "3" Carol (with an attachment), "2" Bob, "1" Anna.
    void addThreeConversations(quint64 s = 4) {
        // Times grow with the keys, so the newest-first list puts Carol ("3") at row 0, Bob at row
        // 1 and Anna at row 2. The third field true gives Carol's first message its attachment.
        host.fixture(s).addConversation("1", "Anna", {{1700000000, "hello"}, {1700000060, "again"}});
        host.fixture(s).addConversation("2", "Bob", {{1700100000, "hi"}});
        host.fixture(s).addConversation("3", "Carol", {{1700200000, "photo", true}, {1700286400, "later"}});
    }

    // With PAVRONDEL_RENDER_DIR set, the panel as it looks now, for a person to look at.
    void render(const QString& name) {
        const QString folder = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
        // Without the variable, nothing is written, so ordinary runs leave no files behind.
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        // grab() paints the view off screen, so this works even while the view is not shown.
        view.grab().save(folder + u'/' + name);
    }

    FakeSaveHost host;
    saveOptionView view;
    SaveOptionController panel;
    saveDispatchRecorder dispatch;
};
