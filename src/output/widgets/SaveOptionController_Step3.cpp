// Step 3 of the save panel: the days and messages of each chosen conversation, stamped into
// the records (SaveSelectionStamps).
#include "output/widgets/SaveOptionController.h"

#include "controls/SelectTableView.h"
#include "output/SaveSelectionStamps.h"
#include "output/widgets/SaveListSelectionModel.h"
#include "output/widgets/Step3ContactsModel.h"
#include "output/widgets/Step3DaysModel.h"
#include "output/widgets/Step3MessagesModel.h"
#include "output/widgets/saveOptionHost.h"
#include "output/widgets/saveOptionView.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

// Keeps three linked lists and their count labels in step: the conversations, the days of the
// conversation in use, and the messages of the chosen days. The conversation in use is the first
// selected row of the conversation table; with no row selected there is none. A conversation click
// reads that conversation if needed, reloads its days, then rebuilds its messages. A day change
// drops the conversation's message choice before rebuilding, and a message click only recounts.
// The message count is stored back into the conversation record.
TMessageIndexRecordPtr SaveOptionController::getStep3ContactSelectMessageIndexRecord() const {
    const QList<int> rows = selectionOf(view_->Step3Contacts())->selectedRowNumbers();
    if (rows.isEmpty()) return nullptr;
    return myStep3ContactsModel_->recordAtRow(rows.first());
}

void SaveOptionController::readCurrentConversationIfNeeded() {
    // iOS Messages read conversation by conversation: one not read yet is read when it
    // becomes current, before its days are listed (never from inside a row count, which
    // the list asks while it paints).
    const TMessageIndexRecordPtr conversation = getStep3ContactSelectMessageIndexRecord();
    // Returns unless a conversation is in use and the database type, message source and the
    // conversation's read status all have the values this reading path handles.
    if (!conversation || host_->CurrentDBTypeMainCopy() != 0 || conversation->ReadMessageStatus() != 1 ||
        host_->CurrentMessageSourceCopy() != 0)
        return;
    const std::shared_ptr<MessageManager> reader = host_->reader(0);
    if (!reader) return;
    // Clicks are blocked and the loader shown around the read, and both are released once the read
    // call returns.
    host_->setDontClick(true);
    ShowBoxLoader(true, true);
    reader->readSMSDB_mrmv2_Message(conversation, 1, 100, 4);
    ShowBoxLoader(false, true);
    host_->setDontClick(false);
}

// Maps the rows selected in the days table to day records and hands their messages to the messages
// model; with no record list for the current source and type, the model gets an empty list and the
// message list empties.
void SaveOptionController::PrepareMessages() {
    std::vector<TMessageRecordPtr> messages;
    const TMessageRecordDictionary* records =
        host_->GetMessageRecordList(host_->CurrentMessageSourceCopy(), host_->CurrentDBTypeMainCopy());
    if (records) {
        std::vector<TMessageIndexDaysRecordPtr> days;
        const auto& listed = myStep3DaysModel_->DaysArray();
        for (int row : selectionOf(view_->Step3Days())->selectedRowNumbers())
            if (row < int(listed.size())) days.push_back(listed[size_t(row)]);
        messages = SaveSelectionStamps::messagesOfDays(days, *records, CurrentSaveFileType_ == kAttachments);
    }
    myStep3MessagesModel_->setMessageRecords(std::move(messages));
}

void SaveOptionController::Step3ContactsClick() {
    const qint64 before = myStep3ContactsModel_->preSelectedRowID();
    // The row selected before this click is reloaded so it is redrawn in its new state; -1 means
    // there was none.
    if (before >= 0) myStep3ContactsModel_->reloadRow(int(before));
    myStep3DaysModel_->setClearSelectBeforeSync(false);
    myStep3MessagesModel_->setClearSelectBeforeSync(false);
    // Reading comes before the days reload, so a conversation read now lists its days at once.
    readCurrentConversationIfNeeded();
    myStep3DaysModel_->reload();
    myStep3DaysModel_->syncSelectVersionToSelection();
    UpdateStep3Days();
    // Sync from the selection into the select version is held off while the message list is
    // rebuilt, then run once afterwards.
    myStep3MessagesModel_->setSkipSyncSelectionToSelectVersion(true);
    PrepareMessages();
    myStep3MessagesModel_->setSkipSyncSelectionToSelectVersion(false);
    myStep3MessagesModel_->syncSelectVersionToSelection(false);
    UpdateStep3Messages();
    const QList<int> rows = selectionOf(view_->Step3Contacts())->selectedRowNumbers();
    // Remembered so the next click can reload this row; -1 when no conversation is selected.
    myStep3ContactsModel_->setPreSelectedRowID(rows.isEmpty() ? -1 : rows.first());
}

void SaveOptionController::rebuildMessagesAfterDayChange() {
    // No message stays chosen but those of the days now chosen, which are stamped afresh.
    if (const TMessageIndexRecordPtr conversation = getStep3ContactSelectMessageIndexRecord())
        SaveSelectionStamps::dropMessageChoice(*conversation);
    // The day label is updated first, then the messages are rebuilt from the days now chosen, then
    // their label is updated.
    UpdateStep3Days();
    PrepareMessages();
    myStep3MessagesModel_->syncSelectVersionToSelection(true);
    UpdateStep3Messages();
}

void SaveOptionController::Step3DaysClick() { rebuildMessagesAfterDayChange(); }

void SaveOptionController::Step3MessagesClick() { UpdateStep3Messages(); }

void SaveOptionController::Step3DaysSelectAllClick() {
    saveOptionView* v = view_;
    v->BoxStep3()->hide();
    ShowBoxLoader(true, false);
    v->repaint();
    QPushButton* button = v->Step3DaysSelectAll();
    SaveListSelectionModel* days = selectionOf(v->Step3Days());
    // The caption holds the toggle state: exactly "Select All" selects every day and flips the
    // caption, and any other caption clears the day selection.
    if (button->text() == QLatin1String("Select All")) {
        button->setText(QStringLiteral("Deselect All"));
        days->selectAllRows();
    } else {
        button->setText(QStringLiteral("Select All"));
        days->clearSelection();
    }
    // As a day click does: with no day left, no message of the conversation is chosen.
    rebuildMessagesAfterDayChange();
    ShowBoxLoader(false, true);
    v->BoxStep3()->show();
}

void SaveOptionController::Step3MessagesSelectAllClick() {
    saveOptionView* v = view_;
    v->BoxStep3()->hide();
    ShowBoxLoader(true, false);
    v->repaint();
    QPushButton* button = v->Step3MessagesSelectAll();
    SaveListSelectionModel* messages = selectionOf(v->Step3Messages());
    // Same caption toggle as the days button, but only the message labels change; the day choice
    // is untouched.
    if (button->text() == QLatin1String("Select All")) {
        messages->selectAllRows();
        button->setText(QStringLiteral("Deselect All"));
    } else {
        button->setText(QStringLiteral("Select All"));
        messages->clearSelection();
    }
    UpdateStep3Messages();
    ShowBoxLoader(false, true);
    v->BoxStep3()->show();
}

void SaveOptionController::UpdateStep3Days() {
    QLabel* text = view_->Step3Text1();
    // With no conversation selected, the day label is hidden and left as it was.
    if (selectionOf(view_->Step3Contacts())->selectedRowNumbers().isEmpty()) {
        text->hide();
        return;
    }
    text->show();
    const qsizetype n = selectionOf(view_->Step3Days())->selectedRowNumbers().size();
    // Example: 3 selected days read "3 Days Selected"; no selected day reads "0 Day Selected!".
    if (n == 0)
        text->setText(QStringLiteral("0 Day Selected!"));
    else if (n == 1)
        text->setText(QStringLiteral("1 Day Selected"));
    else
        text->setText(QStringLiteral("%1 Days Selected").arg(n));
}

void SaveOptionController::UpdateStep3Messages() {
    // Counts every listed conversation, not only the selected ones, and is set even when none is
    // selected.
    const int contacts = myStep3ContactsModel_->rowCount();
    QLabel* contactsText = view_->Step3Text3();
    if (contacts == 0)
        contactsText->setText(QStringLiteral("No Contact!"));
    else if (contacts == 1)
        contactsText->setText(QStringLiteral("1 Contact"));
    else
        contactsText->setText(QStringLiteral("%1 Contacts").arg(contacts));

    QLabel* text = view_->Step3Text2();
    const QList<int> selectedContacts = selectionOf(view_->Step3Contacts())->selectedRowNumbers();
    if (selectedContacts.isEmpty()) {
        text->hide();
        return;
    }
    text->show();
    const qsizetype n = selectionOf(view_->Step3Messages())->selectedRowNumbers().size();
    if (n == 0)
        text->setText(QStringLiteral("No Message Selected!"));
    else if (n == 1)
        text->setText(QStringLiteral("1 Message Selected"));
    else
        text->setText(QStringLiteral("%1 Messages Selected").arg(n));
    // The count is stored on the conversation, and its row is reloaded so the conversation list
    // can show it.
    if (const TMessageIndexRecordPtr conversation = getStep3ContactSelectMessageIndexRecord())
        conversation->setSelectMessageCount(quint64(n));
    myStep3ContactsModel_->reloadRow(selectedContacts.first());
}
