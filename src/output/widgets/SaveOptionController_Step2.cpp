// Step 2 of the save panel: the conversations of the chosen source, read in the background
// when the source is not loaded yet, and the deleted scan.
#include "output/widgets/SaveOptionController.h"

#include "iphone/historyModeliTunesProtocol.h"
#include "iphone/iOSWhatsAppReadingProtocol.h"
#include "controls/SelectTableView.h"
#include "model/ProgressRouter.h"
#include "model/commonController.h"
#include "model/getSqliteRecords.h"
#include "output/SaveSelectionStamps.h"
#include "output/widgets/ButtonMatrix.h"
#include "output/widgets/SaveListSelectionModel.h"
#include "output/widgets/Step2ContactDeletedModel.h"
#include "output/widgets/Step2ContactNormalModel.h"
#include "output/widgets/StepSegmentedControl.h"
#include "output/widgets/saveOptionHost.h"
#include "output/widgets/saveOptionView.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
// Notify types as barFor reads them: 2 selects the step-2 bar and 3 selects the deleted-scan bar.
constexpr quint64 kStep2Bar = 2;
constexpr quint64 kDeletedBar = 3;

// Tries the names in order under the folder and returns the first path that exists, so earlier
// names win. It returns an empty string when none exists, and callers test for that.
QString firstExisting(const QString& folder, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        if (QFileInfo::exists(path)) return path;
    }
    return {};
}

// The background read of an iPhone WhatsApp source that is not loaded yet: extraction from
// the backup when the row is an iPhone or a backup, then contacts and the chat database.
struct Step2Read {
    quint64 source = 0;
    quint64 cellType = 0;
    std::shared_ptr<MessageManager> reader;
    QString folder;  // the row's working folder, ending in "/"
    historyModeliTunesProtocol* backupModel = nullptr;
    iTunesBackupInfoPtr backup;
    bool dontLoadMMS = false;

    // Plans the bar as shares of 100. For cell types 6 and 7 it uses extraction 30, contacts 20
    // and chats 50. For cell type 8 there is no extraction, so contacts get 20 and chats 80.
    // Anything else marks sections 1 to 3 finished at once.
    void run() const {
        ProgressRouter& progress = ProgressRouter::sharedInstance();
        // Only sources 1 and 2 are read here, and only when their reader exists and its normal
        // messages are not loaded yet.
        const bool iPhoneWhatsApp =
            (source == 1 || source == 2) && reader && !reader->DataLoadedNormalMessage();
        quint64 contactShare = 0, chatShare = 0;
        bool fromBackup = false;
        if (iPhoneWhatsApp && (cellType == 6 || cellType == 7)) {
            contactShare = 20;
            chatShare = 50;
            fromBackup = true;
            progress.setupProgressSection(1, 30, 100, kStep2Bar);
        } else if (iPhoneWhatsApp && cellType == 8) {
            contactShare = 20;
            chatShare = 80;
            progress.setupFinishedProgressSection(1, 0, kStep2Bar);
        } else {
            for (quint64 section : {1, 2, 3}) progress.setupFinishedProgressSection(section, 0, kStep2Bar);
        }
        // Any other source returns once sections 1 to 3 have been marked finished, so the bar
        // still ends full and the finish step still runs.
        if (!iPhoneWhatsApp) return;
        if (fromBackup && backupModel && backup) {
            if (source == 1)
                backupModel->extractFileWhatsapp(backup, 1, 30, kStep2Bar, dontLoadMMS);
            else
                backupModel->extractFileWABusiness(backup, 1, 30, kStep2Bar, dontLoadMMS);
        }
        // The reader is marked unloaded and cleared before reading. If no chat database is found,
        // it therefore stays unloaded and empty.
        reader->setDataLoadedNormalMessage(false);
        reader->clear();
        auto* whatsApp = dynamic_cast<iOSWhatsAppReadingProtocol*>(reader.get());
        // The app's files sit in a subfolder of the working folder: "whatsapp/" for source 1 and
        // "wabusiness/" for source 2.
        const QString app =
            folder + (source == 1 ? QStringLiteral("whatsapp/") : QStringLiteral("wabusiness/"));
        // The V2 contacts database is used only through the iOS WhatsApp interface. The older
        // database goes through the generic reader. If neither exists, section 2 is marked
        // finished with its share so the total still reaches 100.
        if (const QString v2 = firstExisting(app, {"ContactsV2.sqlite"}); !v2.isEmpty() && whatsApp) {
            reader->setFAddressBookDBPath(v2);
            whatsApp->readAddressBookV2(2, contactShare, kStep2Bar);
        } else if (const QString v1 = firstExisting(app, {"Contacts.sqlite", "Documents/Contacts.sqlite"});
                   !v1.isEmpty()) {
            reader->setFAddressBookDBPath(v1);
            reader->readAddressBook(2, contactShare, kStep2Bar);
        } else {
            progress.setupFinishedProgressSection(2, contactShare, kStep2Bar);
        }
        if (whatsApp) whatsApp->readSettingsiDevice(app);
        const QString chats = firstExisting(app, {"ChatStorage.sqlite", "Documents/ChatStorage.sqlite"});
        // Without a chat database or the iOS interface, section 3 is completed empty and the
        // loaded flag stays false from the clear above.
        if (chats.isEmpty() || !whatsApp) {
            progress.setupFinishedProgressSection(3, chatShare, kStep2Bar);
            return;
        }
        reader->setFMessageDBPath(chats);
        // The loaded flag follows the result of the chat read, so a failed read is read again on
        // the next opening of step 2.
        reader->setDataLoadedNormalMessage(whatsApp->readSMSDBiOS(3, chatShare, kStep2Bar, fromBackup));
    }
};
}  // namespace

bool SaveOptionController::deletedMessagesOn() const {
    // Sources above 2 have no deleted scan. For the others the stored setting decides, and it
    // defaults to on when it is unset.
    if (host_->CurrentMessageSourceCopy() > 2) return false;
    return commonController::sharedInstance()
        .getVar(QStringLiteral("NSNumber_READ_DELETEDMESSAGE"), true)
        .toBool();
}

std::shared_ptr<MessageManager> SaveOptionController::deletedScanReader() const {
    const quint64 source = host_->CurrentMessageSourceProcessDeletedMessage();
    // The scan uses its own source, which can differ from the panel's current source. It gives
    // null above 2.
    return source <= 2 ? host_->reader(source) : nullptr;
}

void SaveOptionController::ShowBoxStep2Normal_ThreadStart() {
    saveOptionView* v = view_;
    const quint64 source = host_->CurrentMessageSourceCopy();
    v->RadioBoxMessageSource()->show();
    v->ButtonStep2ContactDeleteSelectAll()->hide();
    v->Step2NoteDeleted()->hide();
    v->Step2ContactDeletedScrollView()->hide();

    QWidget* normal = v->Step2ContactNormalScrollView();
    QWidget* deleted = v->Step2ContactDeletedScrollView();
    // The loader box is given the list's size and position so that it covers the list while the
    // read runs.
    normal->resize(669, 382);
    v->Step2BoxLoaderNormal()->resize(669, 382);
    v->Step2BoxLoaderNormal()->move(normal->pos());
    v->Step2BoxLoaderDeleted()->move(deleted->pos());
    QPushButton* selectAll = v->ButtonStep2ContactNormalSelectAll();
    selectAll->move(normal->x(), selectAll->y());
    // Each note is right-aligned to the end of its list, 24 points above the list's top.
    for (auto [note, list] : {std::pair<QLabel*, QWidget*>{v->Step2NoteNormal(), normal},
                              std::pair<QLabel*, QWidget*>{v->Step2NoteDeleted(), deleted}}) {
        const QPointF origin = saveOptionView::originUnflipped(list);
        // A note wider than the layout's 123 points (our font is larger) still ends at the list's edge.
        saveOptionView::setOriginUnflipped(
            note, {origin.x() + list->width() - std::max(123, note->width()), origin.y() - 24});
    }
    v->BoxStep1()->hide();
    v->BoxStep2()->show();
    ShowStep2BoxLoaderNormal(true, true);
    v->BoxStep3()->hide();
    v->repaint();
    ShowBoxStep2Common_ThreadStart();

    // Every host value is read here on the main thread. The task gets its own copy of read, so it
    // never calls the host.
    Step2Read read;
    read.source = source;
    read.cellType = host_->getCurrentSource();
    read.reader = host_->reader(source);
    read.folder = host_->getDeviceTypeDataDir();
    read.backupModel = host_->backupModel();
    if (read.backupModel) read.backup = read.backupModel->backups().value(host_->selectedHistoryPath());
    // The options panel's "Ignore MMS when loading messages", as its box stores it.
    read.dontLoadMMS = commonController::sharedInstance()
                           .getVar(QStringLiteral("CONST_IgnoreMMS"), QStringLiteral("0"))
                           .toString() == QLatin1String("1");
    ShowStep2BoxLoaderNormal(QStringLiteral("Reading Messages..."));
    // Each start is paired with one finishTask, which runs in the queued finish step; isBusy
    // reports true until then.
    ++runningTasks_;
    // If the controller is destroyed while the read runs, the read still completes, but the finish
    // step is skipped.
    QPointer<SaveOptionController> self = this;
    Dispatch::global([self, read] {
        read.run();
        Dispatch::mainAsync([self] {
            if (!self) return;
            self->ShowBoxStep2Normal_ThreadFinish();
            self->finishTask();
        });
    });
}

void SaveOptionController::finishTask() {
    // The count never drops below zero, and taskFinished is emitted even when the count is already
    // zero.
    if (runningTasks_ > 0) --runningTasks_;
    emit taskFinished();
}

void SaveOptionController::ShowBoxStep2Common_ThreadStart() {
    saveOptionView* v = view_;
    // Next stays disabled after the finish step re-enables the other controls; only
    // UpdateStep2Text turns it back on, and only when a row is chosen.
    v->mySegmentedControl()->setEnabled(false);
    v->NextButton()->setEnabled(false);
    setupRadioBoxMessageSource();
    v->RadioBoxMessageSource()->setEnabled(false);
    v->repaint();
    v->Step2ContactNormal()->setEnabled(false);
    v->Step2ContactDelete()->setEnabled(false);
    v->Step2ContactDelete()->hide();
    v->ButtonStep2ContactNormalSelectAll()->setEnabled(false);
    v->ButtonStep2ContactDeleteSelectAll()->setEnabled(false);
}

void SaveOptionController::ShowBoxStep2Common_ThreadFinish() {
    saveOptionView* v = view_;
    v->mySegmentedControl()->setEnabled(true);
    v->repaint();
    v->RadioBoxMessageSource()->setEnabled(true);
    v->Step2ContactNormal()->setEnabled(true);
    v->Step2ContactDelete()->setEnabled(true);
    v->ButtonStep2ContactNormalSelectAll()->setEnabled(true);
    v->ButtonStep2ContactDeleteSelectAll()->setEnabled(true);
}

// Gives 0 when the window has no conversation key or has a negative row. For the attachments list,
// the row comes from the record's CellRowID2, and it gives 0 when the conversation has no
// attachments.
int SaveOptionController::currentConversationRow(bool forAttachmentList) const {
    const QString key = host_->selectedConversationKey();
    const qint64 row = host_->selectedConversationRow();
    if (key.isEmpty() || row < 0) return 0;
    if (!forAttachmentList) return int(row);
    const TMessageIndexRecordDictionary* list =
        host_->GetMessageIndexList(host_->CurrentMessageSourceCopy(), host_->CurrentDBTypeMainCopy());
    const TMessageIndexRecordPtr record = list ? list->value(key) : nullptr;
    if (!record || record->GetMessageCounts(SaveSelectionStamps::kAttachmentMask) == 0) return 0;
    return int(record->CellRowID2());
}

void SaveOptionController::ShowBoxStep2Normal_ThreadFinish() {
    saveOptionView* v = view_;
    const quint64 db = host_->CurrentDBTypeMainCopy();
    const quint64 source = host_->CurrentMessageSourceCopy();
    const bool deletedOn = deletedMessagesOn();
    ShowBoxStep2Common_ThreadFinish();
    SelectTableView* list = v->Step2ContactNormal();
    SelectTableView* other = v->Step2ContactDelete();
    QLabel* note = v->Step2NoteNormal();
    note->hide();
    // Archive lists allow many rows and all are chosen and locked. Print allows one row and picks
    // the window's conversation. The other types allow many rows and pick the current conversation
    // only when the right view type is 2; otherwise they select all.
    const qint64 t = CurrentSaveFileType_;
    bool multiple = true;
    bool current = false;
    if (t == kArchive) {
        note->show();
        note->setText(QStringLiteral("Copy All Messages"));
    } else if (t == kPrint) {
        multiple = false;
        current = true;
    } else {
        note->show();
        note->setText(QStringLiteral("Ctrl + Click for Multi Select"));
        current = host_->currentRightViewType() == 2;
    }
    list->setIgnoreSelect(false);
    list->setSelectionMode(multiple ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    step2NormalModel_->reload(host_->GetMessageIndexListSort(source, 0), t);
    SaveListSelectionModel* selection = selectionOf(list);
    const int rows = step2NormalModel_->rowCount();
    if (current) {
        const int row = currentConversationRow(t == kAttachments);
        if (db == 0) {
            if (deletedOn) selectionOf(other)->clearSelection();
            // The row is selected only when it lies inside the reloaded list.
            if (row < rows) selection->selectRows({row});
            list->scrollTo(step2NormalModel_->index(row, 0));
        }
    } else if (t != kArchive) {
        if (db == 0) {
            if (deletedOn) {
                selectionOf(other)->clearSelection();
                v->ButtonStep2ContactDeleteSelectAll()->setText(QStringLiteral("Select All"));
            }
            selection->selectAllRows();
            v->ButtonStep2ContactNormalSelectAll()->setText(QStringLiteral("Deselect All"));
            list->scrollToTop();
        } else if (db == 1) {
            const auto reader = deletedScanReader();
            if (!reader || !reader->DataLoadedDeletedMessage()) {
                selection->selectAllRows();
                v->ButtonStep2ContactNormalSelectAll()->setText(QStringLiteral("Deselect All"));
            }
        }
    } else {
        selection->selectAllRows();
        if (db == 0) list->scrollToTop();
    }
    // An archive holds every conversation: the list keeps them all chosen.
    if (t == kArchive) list->setIgnoreSelect(true);
    list->viewport()->update();
    // With no conversation, the list and its controls are hidden and the loader box stays up as a
    // message without progress.
    if (rows == 0) {
        v->ButtonStep2ContactNormalSelectAll()->hide();
        note->hide();
        list->hide();
        ShowStep2BoxLoaderNormal(true, false);
        ShowStep2BoxLoaderNormal(QStringLiteral("No Message Found"));
    } else {
        v->ButtonStep2ContactNormalSelectAll()->setVisible(multiple && t != kArchive);
        list->show();
        ShowStep2BoxLoaderNormal(false, true);
    }
    UpdateStep2Text();
    // A deleted scan loaded earlier is shown again at once, without scanning.
    if (deletedOn) {
        const auto reader = deletedScanReader();
        if (reader && reader->DataLoadedDeletedMessage()) ShowBoxStep2Deleted_ThreadFinish();
    }
}

void SaveOptionController::ShowBoxStep2Deleted_ThreadStart() {
    // Cleared before each scan; a stop click sets it to 1.
    host_->setStopReadDeletedMessageFlag(0);
    ShowBoxStep2Common_ThreadStart();
    const quint64 source = host_->CurrentMessageSourceProcessDeletedMessage();
    // The rows go to the reader of the scan's own source, whatever the panel or the window
    // shows while they arrive.
    const std::shared_ptr<MessageManager> reader = deletedScanReader();
    // The database is looked up only for a reader that has not scanned yet. An empty path makes
    // the task skip the scan and run only the finish step.
    const QString database =
        reader && !reader->DataLoadedDeletedMessage() ? host_->deletedScanDatabase(source) : QString();
    static const char* const captions[] = {"Reading Deleted Messages...",
                                           "Reading Deleted WhatsApp Messages...",
                                           "Reading Deleted WhatsApp Business Messages..."};
    // The caption is indexed by source 0 to 2, the same range deletedScanReader allows.
    const QString caption = source <= 2 ? QString::fromLatin1(captions[source]) : QString();
    ++runningTasks_;
    QPointer<SaveOptionController> self = this;
    Dispatch::global([self, reader, database, caption] {
        if (reader && !database.isEmpty() && QFileInfo::exists(database)) {
            Dispatch::mainAsync([self, caption] {
                if (self) self->ShowStep2BoxLoaderDeleted(caption);
            });
            NotificationCenter& center = NotificationCenter::defaultCenter();
            // Each record row that getSqliteRecords posts is handed to the reader while the scan
            // runs. The observer is removed once the call returns, and only then are the records
            // processed and the reader marked loaded.
            const auto observer = center.addObserver(
                QString::fromLatin1(kDeletedSqliteRecordsNotification),
                [reader](const QVariant& row) { reader->DealWithSqliteJson(row.toString()); });
            getSqliteRecords(database.toUtf8().constData(), 1, 100, kDeletedBar);
            center.removeObserver(observer);
            reader->ProcessDeletedMessageRecords();
            reader->setDataLoadedDeletedMessage(true);
        }
        Dispatch::mainAsync([self] {
            if (!self) return;
            self->ShowBoxStep2Deleted_ThreadFinish();
            self->finishTask();
        });
    });
}

void SaveOptionController::Step2ContactActionDeleteClick() {
    QPushButton* button = view_->Step2ActionDeleted();
    // A non-zero tag means a scan is running, so the click asks it to stop and resets the button.
    // A zero tag starts a new scan.
    if (button->property("tag").toInt() != 0) {
        button->setProperty("tag", 0);
        button->setText(QStringLiteral("Start Reading Deleted Messages"));
        host_->setStopReadDeletedMessageFlag(1);
        return;
    }
    button->setProperty("tag", 1);
    button->setText(QStringLiteral("Stop Reading Deleted Messages"));
    ShowBoxStep2Deleted_ThreadStart();
}

void SaveOptionController::ShowBoxStep2Deleted_ThreadFinish() {
    saveOptionView* v = view_;
    const quint64 db = host_->CurrentDBTypeMainCopy();
    const bool deletedOn = deletedMessagesOn();
    ShowBoxStep2Common_ThreadFinish();
    // The scan has ended (done or stopped): the button starts a new one.
    v->Step2ActionDeleted()->setProperty("tag", 0);
    v->Step2ActionDeleted()->setText(QStringLiteral("Start Reading Deleted Messages"));
    SelectTableView* list = v->Step2ContactDelete();
    SelectTableView* normal = v->Step2ContactNormal();
    const qint64 t = CurrentSaveFileType_;
    bool multiple = true;
    bool current = false;
    if (t == kArchive) {
        v->Step2NoteDeleted()->setText(QStringLiteral("Copy All Messages"));
    } else if (t == kPrint) {
        multiple = false;
        current = true;
    } else {
        v->Step2NoteDeleted()->setText(QStringLiteral("Ctrl + Click for Multi Select"));
        current = host_->currentRightViewType() == 2;
    }
    list->setIgnoreSelect(false);
    list->setSelectionMode(multiple ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    // Reloads from the deleted index (1) of the current source, with the output type deciding the
    // rows.
    step2DeletedModel_->reload(host_->GetMessageIndexListSort(host_->CurrentMessageSourceCopy(), 1), t);
    SaveListSelectionModel* selection = selectionOf(list);
    if (current) {
        const int row = currentConversationRow(false);
        // Preselection in the deleted list applies only while the deleted database is the one in
        // use.
        if (db == 1) {
            selectionOf(normal)->clearSelection();
            if (deletedOn) {
                selection->selectRows({row});
                list->scrollTo(step2DeletedModel_->index(row, 0));
            }
        }
    } else if (t != kArchive) {
        if (db == 1) {
            selectionOf(normal)->clearSelection();
            v->ButtonStep2ContactNormalSelectAll()->setText(QStringLiteral("Select All"));
            if (deletedOn) {
                selection->selectAllRows();
                v->ButtonStep2ContactDeleteSelectAll()->setText(QStringLiteral("Deselect All"));
            }
            list->scrollToTop();
        }
    } else {
        selection->selectAllRows();
        if (db == 1) list->scrollToTop();
    }
    if (t == kArchive) list->setIgnoreSelect(true);
    list->viewport()->update();
    UpdateStep2Text();
    v->ButtonStep2ContactDeleteSelectAll()->hide();
    v->Step2NoteDeleted()->hide();
    // An empty result keeps the box up with its text, but without progress or the start button.
    if (step2DeletedModel_->rowCount() == 0) {
        ShowStep2BoxLoaderDeleted(true, true, false, false);
        ShowStep2BoxLoaderDeleted(QStringLiteral("No Deleted Message Found"));
    } else {
        // The list is its own scroll view here, which step 2 keeps hidden.
        ShowStep2BoxLoaderDeleted(false, true, true);
    }
}

void SaveOptionController::Step2ContactNormalClick() {
    host_->setCurrentDBTypeMainCopy(0);
    SelectTableView* other = view_->Step2ContactDelete();
    // Only one list holds a choice at a time, except when the other list is locked for an archive.
    if (!other->ignoreSelect()) selectionOf(other)->clearSelection();
    UpdateStep2Text();
}

void SaveOptionController::Step2ContactDeleteClick() {
    const auto reader = deletedScanReader();
    // Clicks on the deleted list are ignored until its scan has loaded, so the database in use
    // stays normal.
    if (!reader || !reader->DataLoadedDeletedMessage()) return;
    host_->setCurrentDBTypeMainCopy(1);
    SelectTableView* other = view_->Step2ContactNormal();
    if (!other->ignoreSelect()) selectionOf(other)->clearSelection();
    UpdateStep2Text();
}

void SaveOptionController::Step2ContactNormalSelectAllClick() {
    saveOptionView* v = view_;
    host_->setCurrentDBTypeMainCopy(0);
    v->BoxStep2()->hide();
    // The main loader covers step 2 while all rows are selected or cleared, and step 2 is shown
    // again afterwards.
    ShowBoxLoader(true, false);
    v->repaint();
    QPushButton* button = v->ButtonStep2ContactNormalSelectAll();
    // The list's state decides, not a title an earlier opening may have left.
    if (!allRowsSelected(v->Step2ContactNormal())) {
        selectionOf(v->Step2ContactDelete())->clearSelection();
        v->ButtonStep2ContactDeleteSelectAll()->setText(QStringLiteral("Select All"));
        selectionOf(v->Step2ContactNormal())->selectAllRows();
        button->setText(QStringLiteral("Deselect All"));
    } else {
        button->setText(QStringLiteral("Select All"));
        selectionOf(v->Step2ContactNormal())->clearSelection();
    }
    UpdateStep2Text();
    ShowBoxLoader(false, true);
    v->BoxStep2()->show();
}

void SaveOptionController::Step2ContactDeleteSelectAllClick() {
    saveOptionView* v = view_;
    host_->setCurrentDBTypeMainCopy(1);
    v->BoxStep2()->hide();
    ShowBoxLoader(true, false);
    v->repaint();
    QPushButton* button = v->ButtonStep2ContactDeleteSelectAll();
    // The list's state decides, not a title an earlier opening may have left.
    if (!allRowsSelected(v->Step2ContactDelete())) {
        selectionOf(v->Step2ContactNormal())->clearSelection();
        v->ButtonStep2ContactNormalSelectAll()->setText(QStringLiteral("Select All"));
        selectionOf(v->Step2ContactDelete())->selectAllRows();
        button->setText(QStringLiteral("Deselect All"));
    } else {
        button->setText(QStringLiteral("Select All"));
        selectionOf(v->Step2ContactDelete())->clearSelection();
    }
    UpdateStep2Text();
    ShowBoxLoader(false, true);
    v->BoxStep2()->show();
}

void SaveOptionController::UpdateStep2Text() {
    saveOptionView* v = view_;
    const quint64 db = host_->CurrentDBTypeMainCopy();
    SelectTableView* list = step2ListInUse();
    // Counts only the list in use, so rows left chosen in the other list do not enable Next.
    const int n = list ? int(selectionOf(list)->selectedRowNumbers().size()) : 0;
    QLabel* text = v->Step2Text();
    if (n == 1) {
        text->setText(QStringLiteral("%1 Contact Selected").arg(n));
    } else if (n > 1) {
        text->setText(QStringLiteral("%1 Contacts Selected").arg(n));
    } else {
        text->setText(QStringLiteral("No Contact Selected!"));
    }
    v->NextButton()->setEnabled(n > 0);
    QPushButton* normalButton = v->ButtonStep2ContactNormalSelectAll();
    QPushButton* deletedButton = v->ButtonStep2ContactDeleteSelectAll();
    // Each title says what a click will do: a list left partly chosen (by hand, or with the
    // shown conversation alone) selects all at the first click.
    normalButton->setText(allRowsSelected(v->Step2ContactNormal()) ? QStringLiteral("Deselect All")
                                                                   : QStringLiteral("Select All"));
    deletedButton->setText(allRowsSelected(v->Step2ContactDelete()) ? QStringLiteral("Deselect All")
                                                                    : QStringLiteral("Select All"));
    // The text moves under the deleted button only while the deleted list is in use and visible.
    const bool deletedInUse = db == 1 && v->Step2ContactDelete()->isVisible();
    const QPointF normalOrigin = saveOptionView::originUnflipped(normalButton);
    const double x = deletedInUse ? saveOptionView::originUnflipped(deletedButton).x() : normalOrigin.x();
    // Under the select-all button while it shows; in its place otherwise.
    const double y = normalOrigin.y() - (normalButton->isVisibleTo(v->BoxStep2()) ? 18 : 0);
    saveOptionView::setOriginUnflipped(text, {x, y});
    // Segment 2 opens only with at least one row chosen and never for an archive, which keeps
    // every message.
    v->mySegmentedControl()->setEnabled(n >= 1 && CurrentSaveFileType_ != kArchive, 2);
}
