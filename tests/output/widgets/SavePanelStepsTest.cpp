/*
 * Drives SaveOptionController through its three steps over the fake host and checks what the view
 * shows and what is handed to the dispatch recorder. The output type decides step 1's options,
 * whether a step 3 exists, the button titles and the final hand-over. Step 2 preselects
 * conversations from the host's view type and selected row. Step 3 links three lists, for
 * conversations, days and messages, whose choices are stamped on the reader's records. A few cases
 * swap in a reader that reads conversations on demand, or inspect rendered pixels.
 */
#include "SavePanelFixture.h"

#include "controls/SelectTableView.h"
#include "controls/SelectTableViewCell2.h"
#include "output/widgets/ButtonMatrix.h"
#include "output/widgets/SaveListSelectionModel.h"
#include "output/widgets/SelectTextCellDelegate.h"
#include "output/widgets/Step2ContactNormalModel.h"
#include "output/widgets/Step3ContactsModel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {
QList<int> selectedRows(SelectTableView* table) {
    // The cast assumes that every list of the panel uses a SaveListSelectionModel.
    return static_cast<SaveListSelectionModel*>(table->selectionModel())->selectedRowNumbers();
}
}  // namespace

// Step 1 shows each output type's options; Next walks the steps and hands over at the end.
TEST_F(SavePanel, OptionsAndNextFollowTheOutputType) {
    addThreeConversations();
    // Per output type, the cases give the expected step-1 widgets, the Next titles on steps 2 and
    // 3, and the dispatch call that ends the run. Type 0 has no step 3 and saves from step 2.
    const struct {
        qint64 type;
        bool ignoreMMS, pageOptions, split;
        QString logo;
        QString step2Next, step3Next;
        QString handOver;
    } cases[] = {
        {0, true, false, false, "", "Save", "", "copyMessageToFile: 0"},
        {1, false, false, false, "", "Next", "Save", "copyMessageToFile: 1"},
        {2, true, true, true, "(Display Pavrondel logo on PDF file)", "Next", "Save", "copyMessageToFile: 2"},
        {3, false, false, false, "", "Next", "Save", "copyMessageToFile: 3"},
        {4, true, true, false, "(Display Pavrondel logo)", "Next", "Start Print",
         "copyMessageToPrinter_ThreadStart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        panel.setCurrentSaveFileType(c.type);
        view.mySegmentedControl()->setSelectedSegment(0);
        panel.ShowBoxStep1();
        EXPECT_TRUE(view.BoxStep1()->isVisibleTo(&view));
        // In step 1, segment 2 is disabled for every type.
        EXPECT_FALSE(view.mySegmentedControl()->isEnabledForSegment(2));
        render(QStringLiteral("step1-type%1.png").arg(c.type));
        EXPECT_EQ(view.ButtonIgnoreMMS()->isVisibleTo(&view), c.ignoreMMS);
        EXPECT_EQ(view.TextIgnoreMMS()->isVisibleTo(&view), c.ignoreMMS);
        for (QWidget* w :
             {static_cast<QWidget*>(view.sliderPDFFintSize()), static_cast<QWidget*>(view.ButtonMorvaxLogo()),
              static_cast<QWidget*>(view.textPDFFontSize4())})
            EXPECT_EQ(w->isVisibleTo(&view), c.pageOptions);
        EXPECT_EQ(view.RadioBoxSaveToFile()->isVisibleTo(&view), c.split);
        if (!c.logo.isEmpty()) {
            EXPECT_EQ(view.TextMorvaxLogo()->text(), c.logo);
        }
        // Step 2's box has the same unflipped origin whatever type is chosen.
        EXPECT_EQ(saveOptionView::originUnflipped(view.BoxStep2()), QPointF(9, 41));

        // Recording the count first lets each case look only at the calls it caused, since the
        // recorder keeps calls from earlier cases.
        const qsizetype before = dispatch.calls().size();
        panel.NextButtonClick();
        ASSERT_TRUE(settle());
        EXPECT_EQ(view.mySegmentedControl()->selectedSegment(), 1);
        EXPECT_EQ(view.NextButton()->text(), c.step2Next);
        EXPECT_TRUE(view.NextButton()->isEnabled());
        // Step 3 becomes reachable only for types other than 0.
        EXPECT_EQ(view.mySegmentedControl()->isEnabledForSegment(2), c.type != 0);
        panel.NextButtonClick();
        if (c.type == 0) {
            EXPECT_EQ(dispatch.calls().value(before), c.handOver);
            EXPECT_EQ(view.mySegmentedControl()->selectedSegment(), 1);  // no step 3
            // Step 3 is never Next's business for an archive.
            view.mySegmentedControl()->setSelectedSegment(2);
            panel.NextButtonClick();
            EXPECT_EQ(dispatch.calls().size(), before + 1);
            continue;
        }
        EXPECT_EQ(view.mySegmentedControl()->selectedSegment(), 2);
        render(QStringLiteral("step3-type%1.png").arg(c.type));
        EXPECT_TRUE(view.BoxStep3()->isVisibleTo(&view));
        EXPECT_FALSE(view.BoxLoader()->isVisibleTo(&view));
        EXPECT_EQ(view.NextButton()->text(), c.step3Next);
        // Reaching step 3 hands nothing over. Only the Next pressed on step 3 does.
        EXPECT_EQ(dispatch.calls().size(), before);
        panel.NextButtonClick();
        EXPECT_EQ(dispatch.calls().value(before), c.handOver);
    }
}

TEST_F(SavePanel, TheFileTypeGroupSetsTheTypeAndGivesPrintingWhenHidden) {
    view.RadioBoxFiletype()->selectCellAtRow(2);
    panel.RadioBoxFileTypeClick();
    EXPECT_EQ(panel.CurrentSaveFileType(), 2);
    view.RadioBoxFiletype()->selectCellAtRow(0);
    panel.RadioBoxFileTypeClick();
    EXPECT_EQ(panel.CurrentSaveFileType(), 0);
    view.RadioBoxFiletype()->selectCellAtRow(3);
    view.RadioBoxFiletype()->hide();
    // While the group is hidden, the click yields type 4 whichever row is selected (3 here).
    panel.RadioBoxFileTypeClick();
    EXPECT_EQ(panel.CurrentSaveFileType(), 4);
}

TEST_F(SavePanel, SourceButtonsFollowTheSelectedRow) {
    using Flags = std::array<bool, 7>;
    const Flags none{};
    const Flags android{false, false, false, true, true, true, false};
    const Flags androidMessages{false, false, false, true, false, false, false};
    const Flags androidWhatsApp{false, false, false, false, true, false, false};
    const Flags messenger{false, false, false, false, false, false, true};
    // Each case sets cell type, offered sources and current source. The button whose tag equals
    // the current source is the checked one, and an empty list means no buttons at all.
    const struct {
        const char* name;
        quint64 cellType;
        Flags offered;
        quint64 source;
        QStringList buttons;  // "title:tag", the one on marked with "*"
    } cases[] = {
        {"iPhone", 6, none, 1, {"Messages:0", "*WhatsApp:1", "WABusiness:2"}},
        {"iPhone backup", 7, none, 0, {"*Messages:0", "WhatsApp:1", "WABusiness:2"}},
        {"archive of a phone", 8, android, 6, {"Messages:4", "WhatsApp:5", "*WABusiness:6"}},
        {"archive of one Android source", 8, androidMessages, 4, {}},
        {"archive of Messenger", 8, messenger, 3, {"*Messenger:3"}},
        {"phone on messages", 9, androidMessages, 4, {"*Messages:4"}},
        {"phone on WhatsApp", 9, androidWhatsApp, 5, {"*WhatsApp:5"}},
        {"phone on another source", 9, none, 4, {}},
        {"Messenger download", 10, messenger, 3, {"*Messenger:3"}},
        {"nothing selected", 0, none, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.cellType = c.cellType;
        host.offered = c.offered;
        host.source = c.source;
        panel.setCurrentSaveFileType(1);
        panel.setupRadioBoxMessageSource();
        ButtonMatrix* group = view.RadioBoxMessageSource();
        QStringList buttons;
        for (int row = 0; row < group->numberOfRows(); ++row) {
            QAbstractButton* cell = group->cellAtRow(row);
            // Builds e.g. "*WhatsApp:1" for a checked button titled WhatsApp with tag 1, matching
            // the expected strings.
            buttons << QStringLiteral("%1%2:%3")
                           .arg(cell->isChecked() ? "*" : "", cell->text())
                           .arg(group->tagOfRow(row));
            EXPECT_TRUE(cell->isEnabled());
        }
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(group->kind(), ButtonMatrix::Kind::Radio);
        EXPECT_EQ(view.NextButton()->text(), "Next");
    }
    // An archive: check boxes, all on, and the click goes to the main controller.
    host.cellType = 6;
    panel.setCurrentSaveFileType(0);
    panel.setupRadioBoxMessageSource();
    ButtonMatrix* group = view.RadioBoxMessageSource();
    EXPECT_EQ(group->kind(), ButtonMatrix::Kind::CheckBox);
    // All three boxes start checked.
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(group->cellAtRow(row)->isChecked());
    EXPECT_EQ(view.NextButton()->text(), "Save");
    // The box's tag, 2, goes to the host's copyMessageSourceClick instead of being handled by the
    // panel.
    group->cellAtRow(2)->click();
    EXPECT_EQ(host.sourceClicks, (QList<qint64>{2}));
}

TEST_F(SavePanel, Step2PreselectsByTypeAndTheMainWindowsView) {
    addThreeConversations();
    // View type 1 (the list) preselects every conversation; view type 2 (bubbles) preselects only
    // the main window's row. Printing (type 4) allows a single row only, and with no selected row
    // it falls back to row 0.
    const struct {
        const char* name;
        qint64 type;
        qint64 rightView;
        qint64 selectedRow;
        QList<int> selected;
        bool multiple;
        QString note;  // empty: hidden
        bool selectAllShown;
        QString countLine;
    } cases[] = {
        {"archive", 0, 2, 1, {0, 1, 2}, true, "Copy All Messages", false, "3 Contacts Selected"},
        {"text, list shown",
         1,
         1,
         1,
         {0, 1, 2},
         true,
         "Ctrl + Click for Multi Select",
         true,
         "3 Contacts Selected"},
        {"text, bubbles shown", 1, 2, 1, {1}, true, "Ctrl + Click for Multi Select", true, "1 Contact Selected"},
        {"PDF, bubbles shown", 2, 2, 2, {2}, true, "Ctrl + Click for Multi Select", true, "1 Contact Selected"},
        {"print, bubbles shown", 4, 2, 2, {2}, false, "", false, "1 Contact Selected"},
        {"print, nothing selected", 4, 1, -1, {0}, false, "", false, "1 Contact Selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.rightViewType = c.rightView;
        host.selectedRow = c.selectedRow;
        // Rows run newest first, so row r holds key 3 − r: row 1 is "2" (Bob) and row 2 is "1"
        // (Anna).
        host.selectedKey = c.selectedRow >= 0 ? QString::number(3 - c.selectedRow) : QString();
        openStep2(c.type);
        render(
            QStringLiteral("step2-%1.png").arg(QString::fromLatin1(c.name).replace(u' ', u'-').remove(u',')));
        SelectTableView* list = view.Step2ContactNormal();
        EXPECT_EQ(list->model()->rowCount(), 3);
        EXPECT_EQ(list->model()->index(0, 1).data().toString(), "Carol");
        EXPECT_EQ(selectedRows(list), c.selected);
        EXPECT_EQ(list->selectionMode() != QAbstractItemView::SingleSelection, c.multiple);
        EXPECT_EQ(view.Step2NoteNormal()->isVisibleTo(&view), !c.note.isEmpty());
        if (!c.note.isEmpty()) {
            EXPECT_EQ(view.Step2NoteNormal()->text(), c.note);
        }
        EXPECT_EQ(view.ButtonStep2ContactNormalSelectAll()->isVisibleTo(&view), c.selectAllShown);
        EXPECT_EQ(view.Step2Text()->text(), c.countLine);
        // Only the archive's list ignores selection changes.
        EXPECT_EQ(list->ignoreSelect(), c.type == 0);
        EXPECT_TRUE(view.NextButton()->isEnabled());
        EXPECT_TRUE(view.mySegmentedControl()->isEnabled());
        EXPECT_FALSE(view.Step2BoxLoaderNormal()->isVisibleTo(&view));
    }
    // An archive's list refuses every change, so every conversation is saved.
    static_cast<SaveListSelectionModel*>(view.Step2ContactNormal()->selectionModel())->clearSelection();
    openStep2(0);
    // Trying to narrow the archive to row 1 still leaves all three rows selected.
    static_cast<SaveListSelectionModel*>(view.Step2ContactNormal()->selectionModel())->selectRows({1});
    EXPECT_EQ(selectedRows(view.Step2ContactNormal()), (QList<int>{0, 1, 2}));
}

TEST_F(SavePanel, AttachmentCopiesListOnlyConversationsWithAttachments) {
    addThreeConversations();
    FixtureReader& reader = host.fixture(4);
    // Not read yet: only the table's count of attachments tells.
    auto unread = reader.addConversation("4", "Dora", {{1700300000, "not read"}});
    // Dora is marked unread with a table count of 2 attachments, so she is listed although none of
    // her messages holds an attachment.
    unread->setReadMessageStatus(1);
    unread->setMMSCountInTable(2);
    // Emil's message has an attachment, but he is unread with no table count, so he is left out.
    auto unreadPlain = reader.addConversation("5", "Emil", {{1700400000, "not read", true}});
    unreadPlain->setReadMessageStatus(1);
    host.rightViewType = 2;
    host.selectedKey = "3";
    host.selectedRow = 2;
    openStep2(3);
    SelectTableView* list = view.Step2ContactNormal();
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        names << list->model()->index(row, 1).data().toString();
    // Of the read conversations, only Carol has an attachment, so Anna and Bob are left out.
    EXPECT_EQ(names, (QStringList{"Dora", "Carol"}));
    EXPECT_EQ(unread->CellRowID2(), 0);
    EXPECT_EQ(reader.GetMessageIndexList(0).value("3")->CellRowID2(), 1);
    // A left-out conversation still holds a CellRowID2 (here 1), so that value alone does not tell
    // whether it is listed.
    EXPECT_EQ(reader.GetMessageIndexList(0).value("1")->CellRowID2(), 1);  // left out: the row before
    // The main window's conversation is found by its row in the filtered list.
    EXPECT_EQ(selectedRows(list), (QList<int>{1}));
    EXPECT_EQ(view.Step2Text()->text(), "1 Contact Selected");
}

TEST_F(SavePanel, ASourceWithoutConversationsShowsNoMessageFound) {
    openStep2(1);
    render(QStringLiteral("step2-no-message.png"));
    // With no conversations, step 2 shows the loader's text without its bar, and blocks both Next
    // and step 3.
    EXPECT_TRUE(view.Step2BoxLoaderNormal()->isVisibleTo(&view));
    EXPECT_EQ(view.Step2LoadTextNormal()->text(), "No Message Found");
    EXPECT_FALSE(view.Step2ProgressIndicatorNormal()->isVisibleTo(&view));
    EXPECT_FALSE(view.Step2ContactNormal()->isVisibleTo(&view));
    EXPECT_FALSE(view.ButtonStep2ContactNormalSelectAll()->isVisibleTo(&view));
    EXPECT_EQ(view.Step2Text()->text(), "No Contact Selected!");
    EXPECT_FALSE(view.NextButton()->isEnabled());
    EXPECT_FALSE(view.mySegmentedControl()->isEnabledForSegment(2));
}

TEST_F(SavePanel, SelectAllTogglesTheListAndTheCountLine) {
    addThreeConversations();
    openStep2(1);
    QPushButton* button = view.ButtonStep2ContactNormalSelectAll();
    // Opened with the default list view, every row is selected, so the button offers the opposite.
    EXPECT_EQ(button->text(), "Deselect All");
    button->click();
    EXPECT_EQ(button->text(), "Select All");
    EXPECT_EQ(view.Step2Text()->text(), "No Contact Selected!");
    EXPECT_FALSE(view.NextButton()->isEnabled());
    button->click();
    EXPECT_EQ(view.Step2Text()->text(), "3 Contacts Selected");
    EXPECT_TRUE(view.BoxStep2()->isVisibleTo(&view));
    EXPECT_FALSE(view.BoxLoader()->isVisibleTo(&view));
}

// Step 3 through the panel: the lists, their count lines and the stamps they leave.
TEST_F(SavePanel, Step3ListsDaysAndMessagesAndStampsTheChoice) {
    addThreeConversations();
    openStep2(1);
    // Carol is row 0 and starts selected. Her two messages are 86400 seconds apart, which gives
    // two day rows, both chosen.
    panel.NextButtonClick();  // step 3 with the three conversations
    SelectTableView* contacts = view.Step3Contacts();
    SelectTableView* days = view.Step3Days();
    SelectTableView* messages = view.Step3Messages();
    EXPECT_EQ(view.Step3Text3()->text(), "3 Contacts");
    EXPECT_EQ(selectedRows(contacts), (QList<int>{0}));
    // Carol: two days, two messages, all chosen.
    EXPECT_EQ(days->model()->rowCount(), 2);
    EXPECT_EQ(selectedRows(days), (QList<int>{0, 1}));
    EXPECT_EQ(view.Step3Text1()->text(), "2 Days Selected");
    EXPECT_EQ(view.Step3Text2()->text(), "2 Messages Selected");
    EXPECT_EQ(messages->model()->index(0, 2).data().toString(), "photo");

    // A day click lists that day's messages only, all chosen.
    auto* daySelection = static_cast<SaveListSelectionModel*>(days->selectionModel());
    // Choosing only day row 1 keeps just Carol's later message.
    daySelection->selectRows({1});
    panel.Step3DaysClick();
    render(QStringLiteral("step3-day-click.png"));
    EXPECT_EQ(view.Step3Text1()->text(), "1 Day Selected");
    EXPECT_EQ(view.Step3Text2()->text(), "1 Message Selected");
    // The conversation's count column drops to 1, in step with the SelectMessageCount stored on
    // Carol's record.
    EXPECT_EQ(contacts->model()->index(0, 1).data().toString(), "1");
    const TMessageIndexRecordPtr carol = host.fixture(4).GetMessageIndexList(0).value("3");
    EXPECT_EQ(carol->SelectMessageCount(), 1u);

    // Another conversation and back: Carol's choice is restored.
    auto* contactSelection = static_cast<SaveListSelectionModel*>(contacts->selectionModel());
    // Anna's row is 2. Both of her messages are chosen, since nothing of hers was narrowed.
    contactSelection->selectRows({2});
    panel.Step3ContactsClick();
    EXPECT_EQ(view.Step3Text2()->text(), "2 Messages Selected");  // Anna
    contactSelection->selectRows({0});
    panel.Step3ContactsClick();
    // Back on Carol, her narrowed choice comes back from the records: day row 1 and its single
    // message.
    EXPECT_EQ(selectedRows(days), (QList<int>{1}));
    EXPECT_EQ(selectedRows(messages), (QList<int>{0}));

    // "Deselect All" on the days leaves no message of Carol chosen, as the panel shows.
    view.Step3DaysSelectAll()->click();
    EXPECT_EQ(view.Step3DaysSelectAll()->text(), "Select All");
    EXPECT_EQ(view.Step3Text1()->text(), "0 Day Selected!");
    EXPECT_EQ(view.Step3Text2()->text(), "No Message Selected!");
    for (const auto& [key, message] : host.fixture(4).GetMessageRecordList(0).asKeyValueRange())
        if (message->MessageIndexRecordKey() == "3") {
            // Deselection shows as each of Carol's messages having a SelectVersion below her
            // SelectVersionMin_Message.
            EXPECT_LT(message->SelectVersion(), carol->SelectVersionMin_Message());
        }
    // Selecting all days again restores both messages.
    view.Step3DaysSelectAll()->click();
    EXPECT_EQ(view.Step3Text2()->text(), "2 Messages Selected");
}

TEST_F(SavePanel, TheBackgroundSwallowsMouseEvents) {
    QWidget parent;
    view.setParent(&parent);
    // The points are local (5,6), window (37,38) and global (90,90). The panel records the second
    // of them as the drag location.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), QPointF(37, 38), QPointF(90, 90),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(view.lastDragLocation(), QPointF(37, 38));
    QMouseEvent drag(QEvent::MouseMove, QPointF(9, 9), QPointF(41, 41), QPointF(94, 94), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    // The move is accepted too, but it leaves the recorded location at the press point.
    QCoreApplication::sendEvent(&view, &drag);
    EXPECT_TRUE(drag.isAccepted());
    EXPECT_EQ(view.lastDragLocation(), QPointF(37, 38));
    // Detaching before parent is destroyed stops its destructor from deleting view, which the
    // fixture owns as a member.
    view.setParent(nullptr);
}

namespace {
// iOS Messages read conversation by conversation: reading one fills it with a message.
class ConversationFirstReader : public FixtureReader {
public:
    // Records the key, the three numbers and the host's lock state at the moment of the call. Then
    // it adds one message keyed "<key>-read", links it to the conversation and sets read status 2.
    bool readSMSDB_mrmv2_Message(const TMessageIndexRecordPtr& conversation, quint64 s, quint64 p,
                                 quint64 n) override {
        calls << QStringLiteral("%1(%2,%3,%4) locked=%5")
                     .arg(conversation->Key())
                     .arg(s)
                     .arg(p)
                     .arg(n)
                     .arg(*locked);
        auto record = std::make_shared<TMessageRecord>();
        record->setKey(conversation->Key() + "-read");
        record->setUnixTime(1700000000, 2.0e9);
        record->setMSG("read now");
        GetMessageRecordList(0).insert(record->Key(), record);
        conversation->LinkMessageRecord(GetMessageRecordList(0), record, true);
        // With status 2 set, a later visit finds the conversation read and does not call again.
        conversation->setReadMessageStatus(2);
        return true;
    }
    QStringList calls;
    const bool* locked = nullptr;
};
}  // namespace

// A conversation whose messages are not read yet is read when it becomes current, under the
// window's lock, before its days are listed.
TEST_F(SavePanel, AConversationNotReadYetIsReadWhenItBecomesCurrent) {
    // Slot 0 gets the on-demand reader, and the host points to it with source 0 and cell type 6,
    // the first of three offered sources.
    auto reader = std::make_shared<ConversationFirstReader>();
    reader->locked = &host.locked;
    host.readers[0] = reader;
    host.source = 0;
    host.cellType = 6;
    host.offered = {true, true, true, false, false, false, false};
    reader->addConversation("a", "Ann", {{1700100000, "seen"}});
    // Ben has no messages and is older than Ann, so he sits at row 1 with status 1, meaning not
    // read.
    auto unread = reader->addConversation("b", "Ben", {});
    unread->setUnixTime(1700000000);
    unread->setReadMessageStatus(1);
    openStep2(1);
    panel.NextButtonClick();
    EXPECT_TRUE(reader->calls.isEmpty());  // Ann is read already
    auto* contacts = static_cast<SaveListSelectionModel*>(view.Step3Contacts()->selectionModel());
    contacts->selectRows({1});
    panel.Step3ContactsClick();
    // Selecting Ben triggers one read with (1, 100, 4) while the host's lock is set, and the lock
    // is released afterwards.
    EXPECT_EQ(reader->calls, (QStringList{"b(1,100,4) locked=1"}));
    EXPECT_FALSE(host.locked);
    // The message added by the read gives Ben one day and one chosen message.
    EXPECT_EQ(view.Step3Days()->model()->rowCount(), 1);
    EXPECT_EQ(view.Step3Text2()->text(), "1 Message Selected");
    contacts->selectRows({0});
    panel.Step3ContactsClick();
    contacts->selectRows({1});
    panel.Step3ContactsClick();
    // Leaving Ben and coming back does not read him again.
    EXPECT_EQ(reader->calls.size(), 1);  // read once
}

// Select All does what its title says at the first click, whatever an earlier opening or a
// hand-made choice left: the title follows the list.
TEST_F(SavePanel, SelectAllActsAtTheFirstClick) {
    addThreeConversations();
    QPushButton* button = view.ButtonStep2ContactNormalSelectAll();
    SelectTableView* list = view.Step2ContactNormal();
    auto* selection = static_cast<SaveListSelectionModel*>(list->selectionModel());

    // Opened from the conversation list: all chosen, the button offers the opposite.
    openStep2(1);
    EXPECT_EQ(button->text(), "Deselect All");
    // Opened again over the bubbles: the shown conversation alone; the first click selects all.
    host.rightViewType = 2;
    host.selectedRow = 1;
    host.selectedKey = "2";
    // Over the bubbles with Bob (row 1, key "2"), only his row is chosen, so the title reads
    // Select All.
    openStep2(2);
    ASSERT_EQ(selectedRows(list), QList<int>{1});
    EXPECT_EQ(button->text(), "Select All");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(selectedRows(list), (QList<int>{0, 1, 2}));
    EXPECT_EQ(button->text(), "Deselect All");
    EXPECT_EQ(view.Step2Text()->text(), "3 Contacts Selected");

    // One row taken out by hand: the button offers Select All again and acts at once.
    selection->select(list->model()->index(0, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    panel.Step2ContactNormalClick();
    EXPECT_EQ(button->text(), "Select All");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(selectedRows(list), (QList<int>{0, 1, 2}));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(selectedRows(list).isEmpty());
    EXPECT_EQ(view.Step2Text()->text(), "No Contact Selected!");
}

// Step 3's conversation list draws its cells as the selectable text cells, and its two counts
// get the room their numbers need: seven digits show whole.
TEST_F(SavePanel, Step3CountsShowWholeInTheSelectableTextCells) {
    addThreeConversations();
    openStep2(1);
    panel.NextButtonClick();
    ASSERT_TRUE(settle());
    SelectTableView* contacts = view.Step3Contacts();
    ASSERT_TRUE(qobject_cast<SelectTextCellDelegate*>(contacts->itemDelegate()));
    const TMessageIndexRecordPtr carol = host.fixture(4).GetMessageIndexList(0).value("3");
    // The same count shows in columns 1 and 2. reloadRow makes the model reread Carol's record.
    carol->setSelectMessageCount(1234567);
    panel.myStep3ContactsModel()->reloadRow(0);
    // Showing the view at a usable size lets the header lay its columns out before they are
    // measured.
    view.resize(view.sizeHint().expandedTo(QSize(720, 520)));
    view.show();
    QCoreApplication::processEvents();
    render(QStringLiteral("step3-seven-digits.png"));
    const QFontMetrics metrics(SelectTableViewCell2::font());
    QHeaderView* header = contacts->horizontalHeader();
    for (const int column : {1, 2}) {
        EXPECT_EQ(contacts->model()->index(0, column).data().toString(), "1234567") << column;
        // Each count column is at least as wide as the seven digits drawn in the cell font.
        EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(QStringLiteral("1234567"))) << column;
    }
    // The name keeps a column of its own, inside the list.
    EXPECT_GT(header->sectionSize(0), 20);
    // The three columns together fit inside the viewport, so nothing is cut off at the right edge.
    EXPECT_LE(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2),
              contacts->viewport()->width());

    // The selected row's text is white on the selection colour, another row's is grey.
    const QImage image = contacts->viewport()->grab().toImage();
    const QRect selectedName = contacts->visualRect(contacts->model()->index(0, 0));
    const QRect otherName = contacts->visualRect(contacts->model()->index(1, 0));
    // Counts matching pixels in a rectangle given in logical coordinates. The coordinates are
    // scaled by the device pixel ratio to address the grabbed image's physical pixels.
    auto count = [&](const QRect& rect, const std::function<bool(QColor)>& match) {
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (match(image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio()))) ++n;
        return n;
    };
    const auto white = [](QColor c) { return c.red() > 245 && c.green() > 245 && c.blue() > 245; };
    const auto saturated = [](QColor c) { return c.saturation() > 80; };
    // More than half of the selected name cell must be strongly coloured (the selection
    // background) with a few near-white text pixels. The unselected row must have no strongly
    // coloured pixel at all.
    EXPECT_GT(count(selectedName, saturated), selectedName.width() * selectedName.height() / 2);
    EXPECT_GT(count(selectedName, white), 3);
    EXPECT_EQ(count(otherName, saturated), 0);
}
