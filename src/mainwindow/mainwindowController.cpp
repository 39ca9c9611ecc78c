/*
 * Controls the main window: it prepares the data folders, one message reader per source (indices 0
 * to 6), the history models and the window, and connects the window's buttons and menus to its
 * handlers. A click on a history row goes to historyIndexClickByCell, which picks a reading task
 * by the row's cell type and source and starts it through tasks_. While a task runs, the atomic
 * dontClick_ lock disables the source controls and makes most clicks return at once. Starters take
 * the lock (commonStart, or takeDontClickIfFree when two clicks may race), and the task's finish
 * step releases it with setDontClick(false), which then opens the next file queued by openFile.
 * Showing one conversation and scanning for deleted rows follow the same pattern: checks and
 * loader on the main thread, the work on Dispatch::global, and a *_ThreadFinish step posted back
 * to the main thread.
 */
#include "mainwindow/mainwindowController.h"

#include "output/widgets/SaveOptionController.h"

#include "android/TransferStaging.h"
#include "iphone/historyModeliTunes.h"
#include "iphone/iDeviceBackupFlow.h"
#include "iphone/iDeviceLayerReal.h"
#include "iphone/method1Controller.h"
#include "mainwindow/MainWindowStyle.h"
#include "mainwindow/SourceFolders.h"
#include "conversation/attachments/AttachmentLoaders.h"
#include "mainwindow/androidLinkProtocol.h"
#include "controls/NSCustomSegmentedControl.h"
#include "controls/iDeviceButton1View.h"
#include "mainwindow/conversationAreaStandIn.h"
#include "conversation/conversationPagers.h"
#include "mainwindow/historyIndexList.h"
#include "mainwindow/iDeviceFlowAdapter.h"
#include "mainwindow/listPanelsProtocol.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightPanelView.h"
#include "mainwindow/rightView.h"
#include "panels/widgets/searchListProtocol.h"
#include "mainwindow/sourceReadingTasks.h"
#include "model/ProgressRouter.h"
#include "model/commonController.h"
#include "model/getSqliteRecords.h"
#include "output/PkrvArchiveReader.h"
#include "panels/historyModelMorvax.h"
#include "panels/registerManager.h"
#include "platform/UserDefaults.h"
#include "platform/AppFont.h"
#include "platform/DataFolder.h"
#include "platform/FileReveal.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QMenuBar>
#include <QButtonGroup>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <bit>
#include <stdexcept>

namespace {

// A function-local static, so setReaderFactory can install a factory before any controller exists.
// The constructor calls it once per source; when no factory is set, or it returns null for a
// source, that source gets a plain MessageManager.
mainwindowController::ReaderFactory& readerFactory() {
    static mainwindowController::ReaderFactory factory;
    return factory;
}

// Process-wide and atomic, so every controller and every thread reads the same link. It stays null
// until setAndroidLink stores one, and each reader of it checks for null first.
std::atomic<androidLinkProtocol*> g_androidLink{nullptr};

// Qt reports every step of a live resize; the end is taken as the moment the size has
// stayed put for a short while.
class ResizeEndFilter : public QObject {
public:
    // Each Resize event restarts the single-shot timer, so onEnd runs once, 150 ms after the last
    // step. Example: resizes at 0, 100 and 200 ms restart the timer three times, and the callback
    // fires at about 350 ms.
    ResizeEndFilter(QObject* parent, std::function<void()> onEnd) : QObject(parent), onEnd_(std::move(onEnd)) {
        timer_.setSingleShot(true);
        timer_.setInterval(150);
        connect(&timer_, &QTimer::timeout, this, [this] { onEnd_(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) timer_.start();
        // The base filter returns false, so the Resize still reaches the window; the filter only
        // watches.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onEnd_;
    QTimer timer_;
};

// The four sources whose readers may be handed out by getCurrentWhatsAppManager and asked for a
// contact colour.
bool isWhatsAppSource(quint64 source) { return source == 1 || source == 2 || source == 5 || source == 6; }

// The colour GetContactColor returns for any other source, and for a WhatsApp contact when the
// reader has no colour for it.
const QColor kGrey(128, 128, 128);  // the platform's grey: half white

}  // namespace

// ---- set-up ------------------------------------------------------------------------------

mainwindowController::mainwindowController(QObject* parent) : QObject(parent) {
    // The data folder and its sub-folders; failures are left to the readers, which then find
    // no files and say so.
    dataStorePath_ = DataFolder::path();
    QDir().mkpath(dataStorePath_);
    // A phone's transfer that the end of an earlier run cut while it was being put in place is
    // put in place now; one cut before it had finished goes (the earlier one stayed whole).
    TransferStaging(dataStorePath_).settle();
    // Made after settle() so that moving a transfer into place finds the folder layout as the
    // earlier run left it; folders that already exist are left alone.
    for (const char* sub : {"device/", "idevice/", "attachment/", "backup/", "facebook/"}) {
        const QString folder = dataStorePath_ + QLatin1String(sub);
        if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
    }
    // The callback reads the selected row when the folder is asked for, not now. It needs
    // history_, which exists from setHistoryIndexController below onward.
    sourceFolders_ = std::make_unique<SourceFolders>(dataStorePath_, [this] { return getCurrentSource(); });
    makeAttachmentLoaders();
    myRegisterManager_ = new registerManager(this);

    // Every index from 0 to 6 ends up with a reader. The accessors below check only that source is
    // at most 6 and then dereference readers_[source] with no null check.
    for (quint64 source = 0; source < 7; ++source) {
        readers_[source] = readerFactory() ? readerFactory()(source) : nullptr;
        if (!readers_[source]) readers_[source] = std::make_shared<MessageManager>();
    }

    historyMorvax_ = std::make_unique<historyModelMorvax>(dataStorePath_);
    historyMorvax_->setHost(this);
    historyiTunes_ = std::make_unique<historyModeliTunes>(dataStorePath_);
    // The iTunes model asks for the current data folder and the selected row's type through these
    // two callbacks whenever it needs them, so it always follows the current selection.
    historyiTunes_->setHost({[this] { return getDeviceTypeDataDir(false); }, [this] { return getCurrentSource(); }});
    conversation_ = std::make_unique<conversationAreaStandIn>();
    // The tasks of every source, unconnected (no archive unpacker, no backup model) until the
    // application installs its wired ones.
    tasks_ = std::make_unique<sourceReadingTasks>(this);
    // Installing it through the setter also wires the row and button callbacks; a replacement
    // installed later is wired the same way.
    setHistoryIndexController(std::make_unique<historyIndexList>(this));

    // Made before setDeviceLayer, because rebuildiDeviceFlow passes iDeviceHost_ to the flow it
    // builds.
    iDeviceHost_ = std::make_unique<iDeviceFlowAdapter>(*this);
    setDeviceLayer(std::make_unique<iDeviceLayerReal>());

    // Made without a parent; the destructor deletes it.
    window_ = new QMainWindow;
    window_->setObjectName(QStringLiteral("mainWindow"));
    window_->setWindowIcon(QIcon(QStringLiteral(":/images/appicon.svg")));
    window_->setMinimumSize(MainWindowStyle::kMinimumWidth, MainWindowStyle::kMinimumHeight);
    window_->resize(MainWindowStyle::kDefaultWidth, MainWindowStyle::kDefaultHeight);
    myMainwindowView_ = new mainwindowView(this);
    window_->setCentralWidget(myMainwindowView_);
    // The filter is the window's child, so it is deleted with the window; its callback fires only
    // after a live resize has settled.
    window_->installEventFilter(new ResizeEndFilter(window_, [this] { windowDidEndResize(); }));

    makeMenus();

    // Actions of the window's own buttons.
    QPushButton* startStop = myMainwindowView_->myLoaderView()->startStopReadDeletedMessage();
    // The tag is read at click time: 1 starts a scan, and any other value stops the one running.
    connect(startStop, &QPushButton::clicked, this,
            [this, startStop] { startStopReadDeletedMessageClick(startStop->property("tag").toLongLong()); });
    rightView* right = myMainwindowView_->myRightView();
    // Each source button passes its own index as the tag, which messageSourceClick takes as the
    // source to show.
    for (quint64 source = 0; source < 7; ++source)
        connect(right->sourceButton(source), &QPushButton::clicked, this, [this, source] { messageSourceClick(qint64(source)); });
    connect(right->segmentControlDBTypeMain(), &NSCustomSegmentedControl::actionSent, this,
            [this, right] { dbTypeMainClick(right->segmentControlDBTypeMain()->selectedSegment()); });
    connectWindowCommands();
    connectSearchActions();

    // The router reads this flag while it reports progress; the destructor clears the pointer
    // before the flag goes.
    ProgressRouter::sharedInstance().setCancelFlag(&stopReadDeletedMessageFlag_);
}

mainwindowController::~mainwindowController() {
    // Dropped first, while the device layer it was built on and the flow it reports to still
    // exist.
    myMothod1Controller_.reset();
    // The shared router must keep no pointer into this object once it is destroyed.
    ProgressRouter::sharedInstance().setCancelFlag(nullptr);
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
    // A window that is already gone leaves a null pointer here, and deleting null does nothing.
    delete window_.data();
}

// The old controller was built on the old layer, so it goes before the layer is replaced. The new
// controller is built on the new layer, and the flow is rebuilt so it refers to the new
// controller.
void mainwindowController::setDeviceLayer(std::unique_ptr<iDeviceLayer> layer, iDeviceClock* clock) {
    myMothod1Controller_.reset();
    deviceLayer_ = std::move(layer);
    myMothod1Controller_ = std::make_unique<method1Controller>(*deviceLayer_, clock);
    rebuildiDeviceFlow();
}

// The four parts are stored as given and not owned here; any of them may be null, and the flow is
// rebuilt to use them.
void mainwindowController::setiDeviceBackupParts(fastBackupEngineProtocol* fastBackup, fullBackupProtocol* fullBackup,
                                                 fileRelayProtocol* fileRelay,
                                                 iDeviceBackupReaderProtocol* backupReader) {
    iDeviceParts_ = {fastBackup, fullBackup, fileRelay, backupReader};
    rebuildiDeviceFlow();
}

// Detaching the controller first keeps it from reporting to the old flow while that flow is being
// replaced.
void mainwindowController::rebuildiDeviceFlow() {
    if (myMothod1Controller_) myMothod1Controller_->setHost(nullptr);
    iDeviceFlow_ = std::make_unique<iDeviceBackupFlow>(
        iDeviceBackupFlow::Parts{iDeviceHost_.get(), myMothod1Controller_.get(), iDeviceParts_.fastBackup,
                                 iDeviceParts_.fullBackup, iDeviceParts_.fileRelay, iDeviceParts_.backupReader});
    // Attached only after the new flow exists; a controller missing at this point leaves the flow
    // without one.
    if (myMothod1Controller_) myMothod1Controller_->setHost(iDeviceFlow_.get());
}

void mainwindowController::startiDeviceBackupProgressTimer(double seconds) {
    // Without a flow the request is dropped.
    if (iDeviceFlow_) iDeviceFlow_->startiDeviceBackupProgressTimer(seconds);
}

// Only controllers constructed after this call use the new factory; existing readers stay as they
// are.
void mainwindowController::setReaderFactory(ReaderFactory factory) { readerFactory() = std::move(factory); }

void mainwindowController::setAndroidLink(androidLinkProtocol* link) { g_androidLink.store(link); }

androidLinkProtocol* mainwindowController::androidLink() { return g_androidLink.load(); }

// history must not be null: it is dereferenced at once. Each replacement gets the same row, button
// and edit callbacks.
void mainwindowController::setHistoryIndexController(std::unique_ptr<historyIndexControllerProtocol> history) {
    history_ = std::move(history);
    history_->setRowClickCallback([this](qint64 row) { HistoryIndexCellClick(row); });
    history_->setButtonActions([this](qint64 row) { openHistoryButtonClick(row); }, [this] { openDocument(); },
                               [this] { historyIndexEditDoneClick(); });
}

void mainwindowController::setConversationArea(std::unique_ptr<conversationAreaProtocol> area) {
    conversation_ = std::move(area);
}

void mainwindowController::setReadingTasks(std::unique_ptr<readingTasksProtocol> tasks) { tasks_ = std::move(tasks); }

// While a task holds the lock, the path is queued once and true is returned; openWaitingFile opens
// it after the release. Otherwise the archive is listed, remembered in newlyListedArchive_ only
// when this call added it (so archiveOpenFailed can take it out again), and its row is clicked.
bool mainwindowController::openFile(const QString& path) {
    if (dontClick()) {
        // Selecting its row now would leave the list of the task running on screen under
        // another row's selection; the release of the lock opens it.
        if (!waitingFiles_.contains(path)) waitingFiles_ << path;
        return true;
    }
    const bool added = historyMorvax_->addToHistory(path, QFileInfo(path).fileName(), QDateTime::currentDateTime());
    newlyListedArchive_ = added ? path : QString();
    showHistoryIndexMorvax(false);
    showHistoryIndex();
    // The second argument is not used by historyIndexClickByPath.
    historyIndexClickByPath(path, !added);
    return true;
}

// Opens only the first queued file. Opening it takes the lock through commonStart, so the next
// file waits for the next release.
void mainwindowController::openWaitingFile() {
    if (waitingFiles_.isEmpty() || dontClick()) return;
    openFile(waitingFiles_.takeFirst());
}

void mainwindowController::openDocument() {
    // The button is reset before the lock check, so it also comes back when the click is ignored.
    history_->setOpenPKRVButtonState(1);
    if (dontClick()) return;
    // An installed openPanel_ replaces the file dialog, for example to supply paths without the
    // dialog.
    const QStringList paths =
        openPanel_ ? openPanel_()
                   : QFileDialog::getOpenFileNames(window_, QStringLiteral("Open"), QString(),
                                                   QStringLiteral("Pavrondel Archive (*.pkra)"));
    if (paths.isEmpty()) return;  // Cancel
    QString lastPath;
    bool lastAdded = false;
    // Every chosen path is listed, but only the last one is opened, and only its result decides
    // newlyListedArchive_. Example: A is new and B was already listed, so both are in the list, B
    // is opened, and newlyListedArchive_ is empty.
    for (const QString& path : paths) {
        lastAdded = historyMorvax_->addToHistory(path, QFileInfo(path).fileName(), QDateTime::currentDateTime());
        lastPath = path;
    }
    newlyListedArchive_ = lastAdded ? lastPath : QString();
    showHistoryIndexMorvax(false);
    showHistoryIndex();
    historyIndexClickByPath(lastPath, !lastAdded);
}

// The page shows the problem with no source buttons, the lock is released, and an alert tells the
// user.
void mainwindowController::archiveOpenFailed(const QString& path, const QString& problem) {
    const QString title = QStringLiteral("Archive Cannot Be Opened");
    rightView* right = myMainwindowView_->myRightView();
    right->hideMessageSourceButtons();
    myMainwindowView_->showLoaderView(false, false, title, problem, false,
                                      QStringLiteral("exclamation-triangle-fill-yellow"));
    // Only the archive listed by this open is removed again; an archive that was already in the
    // history stays listed.
    if (!newlyListedArchive_.isEmpty() && newlyListedArchive_ == path) {
        // Listed only for this open: the history is left as it was before.
        historyMorvax_->delFromHistory(path);
        showHistoryIndexMorvax(false);
        showHistoryIndex();
        history_->selectRow(-1);
    }
    newlyListedArchive_.clear();
    setDontClick(false);
    // An installed archiveAlert_ replaces the message box.
    if (archiveAlert_) {
        archiveAlert_(title, problem);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Pavrondel"), title, QMessageBox::Ok, window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(problem + QStringLiteral("\n\n") + QDir::toNativeSeparators(path));
    const QImage icon = commonController::sharedInstance().getResourceByName(QStringLiteral("warning2x"),
                                                                             QStringLiteral("png"));
    // Without the resource image the box keeps its standard warning icon.
    if (!icon.isNull())
        box->setIconPixmap(QPixmap::fromImage(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Not waited for: the alert is a sheet of the window.
    box->setWindowModality(Qt::WindowModal);
    // open() returns at once, so this handler ends while the alert stays on screen;
    // WA_DeleteOnClose frees the box when it closes.
    box->open();
}

// Called once a live resize has settled, not at every step. Only the conversation list page and
// the bubble page lay anything out again.
void mainwindowController::windowDidEndResize() {
    switch (myMainwindowView_->currentRightViewType()) {
        case mainwindowView::kIndex:
            if (conversation_) {
                QWidget* list = conversation_->MessageIndexView();
                // Without a list view the cells get width 0; their height is always the style's
                // fixed one.
                conversation_->setCellSize(QSize(list ? list->width() : 0, MainWindowStyle::kConversationCellHeight));
                conversation_->sizeToCells();
            }
            myMainwindowView_->myRightView()->updateMessageSourceButtonsOrigin();
            break;
        case mainwindowView::kBubble:
            myMainwindowView_->myRightView()->updateMessageSourceButtonsOrigin();
            break;
        default: break;
    }
}

SaveOptionController* mainwindowController::mySaveOptionController() const {
    // Null when nothing is stored, when the stored object is gone, or when it is not a
    // SaveOptionController.
    return qobject_cast<SaveOptionController*>(saveOptionController_.data());
}

void mainwindowController::setSaveOptionController(SaveOptionController* panel) { saveOptionController_ = panel; }

void mainwindowController::closeSaveOptionWindow() {
    if (saveOptionWindow_) saveOptionWindow_->close();
}

// ---- UI lock -----------------------------------------------------------------------------

QList<QWidget*> mainwindowController::lockedControls() const {
    // The nine controls that dontClick_ disables and enables together.
    const rightView* right = myMainwindowView_->myRightView();
    return {right->segmentControlDBTypeMain(), right->buttonSearch(),         right->buttoniOSSMS(),
            right->buttoniOSWhatsApp(),        right->buttoniOSWABusiness(),  right->buttonAndroidSMS(),
            right->buttonAndroidWhatsApp(),    right->buttonAndroidWABusiness(), right->buttonMessenger()};
}

// The controls change on the main thread and the call waits for that before the flag is stored.
// Taking the lock here always succeeds; callers that may race use takeDontClickIfFree instead.
void mainwindowController::setDontClick(bool lock) {
    Dispatch::mainSync([this, lock] {
        for (QWidget* control : lockedControls()) control->setEnabled(!lock);
    });
    dontClick_.store(lock);
    if (lock) return;
    // Posted after the release is stored: a file waiting for it then finds the lock free
    // (or, taken again meanwhile, waits for the next release).
    QPointer<mainwindowController> self = this;
    // The QPointer lets the posted call do nothing when the controller is gone before it runs.
    Dispatch::mainAsync([self] {
        if (self) self->openWaitingFile();
    });
}

// Atomic test-and-set: when two callers race, only one sees false and takes the lock; the other
// returns false and must start nothing. The controls are disabled only by the winner.
bool mainwindowController::takeDontClickIfFree() {
    bool expected = false;
    if (!dontClick_.compare_exchange_strong(expected, true)) return false;
    Dispatch::mainSync([this] {
        for (QWidget* control : lockedControls()) control->setEnabled(false);
    });
    return true;
}

// ---- history list ------------------------------------------------------------------------

void mainwindowController::showHistoryIndexiDevice(bool addGroup) {
    // Shows the placeholder row for a phone that is not yet connected; the group row is added only
    // when asked.
    if (addGroup) history_->addHistoryIndexParent(HistoryCellType::iDeviceParent);
    history_->updateHistoryIndexiDevice(QStringLiteral("No iDevice"), QString(), false);
}

void mainwindowController::showHistoryIndexaDevice(bool addGroup) {
    if (addGroup) history_->addHistoryIndexParent(HistoryCellType::aDeviceParent);
    history_->updateHistoryIndexaDevice(QStringLiteral("No Android Device"), QString(), false);
}

void mainwindowController::showHistoryIndexFacebook(bool addGroup) {
    if (addGroup) history_->addHistoryIndexParent(HistoryCellType::FacebookParent);
    history_->updateHistoryIndexFacebook(QStringLiteral("Read Messenger Messages"), false);
}

// The archive rows are rebuilt from the history model's current list; callers then call
// showHistoryIndex to reload the table.
void mainwindowController::showHistoryIndexMorvax(bool addGroup) {
    if (addGroup) history_->addHistoryIndexParent(HistoryCellType::MorvaxParent);
    history_->delHistoryIndexParent(HistoryCellType::MorvaxParent);
    history_->addHistoryIndexMorvax(historyMorvax_->history());
}

// Reloads the table, then places the Open and Edit buttons against the archive group row, whose
// key is "0-morvaxparent". Example: with that row at x 0, width 300, y 40, Open goes to (197, 46)
// and Edit goes 44 points to its right, at (241, 46). Open stays hidden while delete mode is on.
void mainwindowController::showHistoryIndex() {
    history_->reloadData();
    history_->setMouseEnterRowCallback([this](qint64 row) { HistoryIndexViewRowEntered(row); });
    const qint64 row = history_->historyCellsSort().indexOf(QStringLiteral("0-morvaxparent"));
    const QRect rect = history_->rectOfRow(row);
    const QPoint point(rect.x() + rect.width() - 103, rect.y() + 6);
    history_->showOpenPKRVButton(!history_->showdeletebubble(), point);
    history_->showEditPKRVButton(true, point + QPoint(44, 0));
}

// Archive rows use the key "3-" followed by the path; when no such row exists, nothing happens.
// Otherwise the row is scrolled to, selected and handled as if it were clicked.
void mainwindowController::historyIndexClickByPath(const QString& path, bool) {
    const QString key = QStringLiteral("3-") + path;
    historyIndexCellPtr cell = history_->getCellByKey(key);
    if (!cell) return;
    const qint64 row = history_->historyCellsSort().indexOf(key);
    history_->scrollPoint(QPoint(0, history_->rectOfRow(row).y()));
    history_->selectRow(row);
    historyIndexClickByCell(cell);
}

// A row the user clicks was not listed by the current open, so a failure to open it must not
// remove it from the history.
void mainwindowController::HistoryIndexCellClick(qint64 row) {
    if (dontClick()) return;
    newlyListedArchive_.clear();
    historyIndexClickByCell(history_->getCellByRowID(row));
}

// The open button appears only on rows that carry a path and only outside delete mode, 168 by 25
// points from the row's top-left corner; every other case hides it.
void mainwindowController::HistoryIndexViewRowEntered(qint64 row) {
    const historyIndexCellPtr cell = history_->getCellByRowID(row);
    if (!cell || cell->indexPath().isEmpty() || history_->showdeletebubble()) {
        history_->showOpenHistoryButton(false, QPoint(), row);
        return;
    }
    history_->showOpenHistoryButton(true, history_->rectOfRow(row).topLeft() + QPoint(168, 25), row);
}

// removedSelected is true only when the selected row is the one whose delete button was pressed.
// The check for row 0 or above keeps "no selection" (-1) from matching a delete row of -1.
void mainwindowController::deleteHistoryByFilePath(const QString& path) {
    const historyIndexCellPtr selected = history_->getCellSelected();
    const qint64 selectedRow = history_->getRowIdOfCell(selected);
    const bool removedSelected = selectedRow >= 0 && selectedRow == history_->deleteButtonRowID();
    historyMorvax_->delFromHistory(path);
    showHistoryIndexMorvax(false);
    showHistoryIndex();
    if (removedSelected) {
        // The buttons were the removed archive's: the page has no list to switch.
        myMainwindowView_->myRightView()->hideMessageSourceButtons();
        myMainwindowView_->showLoaderView(false, false, QStringLiteral("PKRA File Removed"), QString(), false,
                                          QString());
        history_->selectRow(-1);
    } else {
        // The rows were made anew: the previous selection is found again by its key.
        history_->selectRow(history_->getRowIdOfCell(selected));
    }
}

// Toggles delete mode. Leaving or entering it clears the row whose delete button was armed, the
// Open button is shown only outside delete mode, and so is the Open menu action.
void mainwindowController::historyIndexEditDoneClick() {
    // The button shows itself on whatever happens next.
    history_->setEditPKRVButtonState(1);
    if (dontClick()) return;
    const bool deleteMode = !history_->showdeletebubble();
    history_->setShowdeletebubble(deleteMode);
    history_->setEditPKRVButtonTitle(deleteMode ? QStringLiteral(" Done  ") : QStringLiteral(" Edit  "));
    history_->setDeleteButtonRowID(-1);
    history_->showOpenPKRVButton(!deleteMode, QPoint(0, 0));
    if (deleteMode) history_->showOpenHistoryButton(false, QPoint(), -1);
    history_->redraw();
    if (openAction_) openAction_->setVisible(!deleteMode);
}

// A path that no longer exists does nothing. An installed fileViewer_ gets the path and true for a
// file or false for a folder.
void mainwindowController::openHistoryButtonClick(qint64 row) {
    history_->setOpenHistoryButtonState(1);
    const historyIndexCellPtr cell = history_->getCellByRowID(row);
    if (!cell) return;
    const QFileInfo info(cell->indexPath());
    if (!info.exists()) return;
    // A folder opens in the file manager; a file is shown selected in its folder.
    const QString path = info.absoluteFilePath();
    if (fileViewer_) {
        fileViewer_(path, !info.isDir());
    } else if (info.isDir()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    } else {
        FileReveal::revealInFileManager(path);
    }
}

// Readers are emptied and the common display is started before the lock is taken. The lock is set
// outright here, not tested first; callers check dontClick() before calling this.
void mainwindowController::commonStart() {
    ResetDataLoaded();
    tasks_->DisplayIndex_StartCommon(0, true);
    setDontClick(true);
}

// The copy source and the display source start out equal; copyMessageSourceClick can later change
// the copy source alone.
void mainwindowController::setCurrentSources(quint64 source) {
    CurrentMessageSourceCopy_ = source;
    CurrentMessageSourceDisplay_ = source;
}

// A row the backup model does not know starts the file-relay read only when it is the connected
// iPhone's "filerelay" row. A row without a path is ignored; any other unknown row on the iPhone
// path reads an empty backup.
void mainwindowController::dispatchiPhone(const historyIndexCellPtr& cell, bool fileRelayAllowed) {
    iTunesBackupInfoPtr backup = historyiTunes_->backups().value(cell->indexPath());
    if (!backup) {
        if (fileRelayAllowed && cell->indexPath() == QLatin1String("filerelay")) {
            setCurrentSources(0);
            commonStart();
            tasks_->DisplayIndex_iOS_SMSFromFileReplay();
            return;
        }
        // The connected iPhone's new backup, made while the user was on another row, that the
        // backup model could not list: its reading ends as it would have under its row then,
        // with nothing to show, rather than leaving the page of the row before.
        if (!fileRelayAllowed || cell->indexPath().isEmpty()) return;
        backup = std::make_shared<iTunesBackupInfo>();
    }
    if (backup->isEncrypted() == 2) {
        // The password comes first; no task starts and the lock stays free.
        myMainwindowView_->reloadiDeviceButton()->hide();
        myMainwindowView_->backupProgressIndicator()->hide();
        myMainwindowView_->showNeedBackupPasswordView();
        return;
    }
    setCurrentSources(0);
    commonStart();
    tasks_->DisplayIndex_iOS_SMSFromBackup_ThreadStart(backup, getCurrentSource(), true, 0, 0);
}

// Nothing happens with no cell, while the lock is held, or in delete mode. Each row type either
// starts a reading task, which takes the lock through commonStart, or shows a page and leaves the
// lock free.
void mainwindowController::historyIndexClickByCell(const historyIndexCellPtr& cell) {
    if (!cell || dontClick() || history_->showdeletebubble()) return;
    switch (cell->indexCellType()) {
        case HistoryCellType::iDevice:
            // While the disk-access page is showing, the click on the iPhone row is ignored.
            if (!myMainwindowView_->myFullDiskAccessView()->isHidden()) return;
            if (!isIDeviceAttached_) {
                // A device that is plugged in and asks for the user shows what it asks; with
                // none, the guide to connecting one.
                if (!iDeviceFlow_ || !iDeviceFlow_->showArrivalPage())
                    myMainwindowView_->showTrustIDeviceView(1);
                return;
            }
            dispatchiPhone(cell, true);
            break;
        case HistoryCellType::iTunesBackup:
            dispatchiPhone(cell, false);
            break;
        case HistoryCellType::MorvaxFile:
            commonStart();
            tasks_->DisplayIndex_Auto_FromPKRV_ThreadStart(cell->indexPath(), true, true);
            break;
        // Example: status 4, FMessageSource 5 and transferredSources 16 (only bit 4 set). Bit 5 is
        // clear, so source becomes countr_zero(16) = 4 and the SMS task starts. With
        // transferredSources 0 the source becomes 0, nothing starts, and the info page is shown.
        case HistoryCellType::aDevice: {
            androidLinkProtocol* link = androidLink();
            const qint64 status = link ? link->fConnectionStatus() : 0;
            // A transfer that failed and gave the window back (status 4, the lock free), or a
            // phone gone since (status 1), left what the phone's earlier transfers brought: the
            // last one's source when its store is still there, else another one it brought.
            quint64 source = link ? link->FMessageSource() : 0;
            const bool idle = status == 4 || status == 1;
            if (idle) {
                const quint32 brought = link ? link->transferredSources() : 0u;
                // The check for source above 6 comes first, so the shift only tests bits of real
                // sources.
                if (source > 6 || !(brought & (1u << source))) source = brought ? std::countr_zero(brought) : 0;
            }
            if (status == 5 || (idle && source)) {
                setCurrentSources(source);
                commonStart();
                if (source == 4)
                    tasks_->DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(getCurrentSource(), true);
                else
                    tasks_->DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(source, getCurrentSource(),
                                                                                          true);
            } else {
                // Status 2 shows info page mode 3; every other status that starts no task shows
                // mode 2.
                const qint64 mode = status == 2 ? 3 : 2;
                Dispatch::mainSync([this, mode] { myMainwindowView_->showADeviceInfoView(mode); });
            }
            break;
        }
        case HistoryCellType::Facebook:
            // Only a non-empty path from the installed messengerBackupPath_ hook reads a backup;
            // without it, the Facebook page is shown instead.
            if (messengerBackupPath_ && !messengerBackupPath_().isEmpty()) {
                setCurrentSources(3);
                commonStart();
                tasks_->DisplayIndex_MessengerFromFacebookBackup_ThreadStart(false);
            } else {
                myMainwindowView_->showFacebookView();
            }
            break;
        default: break;  // group rows
    }
}

// ---- current source ----------------------------------------------------------------------

quint64 mainwindowController::getCurrentSource() const {
    // This is the selected row's cell type, not a message source; it is 0 when no row is selected.
    const historyIndexCellPtr cell = history_->getCellSelected();
    return cell ? cell->indexCellType() : 0;
}

// Only 1, 2, 5 and 6 are accepted; any other value throws std::invalid_argument.
mainwindowController::ReaderPtr mainwindowController::getCurrentWhatsAppManager(quint64 source) const {
    // Callers pass only the WhatsApp sources; anything else is a programming error.
    if (!isWhatsAppSource(source)) throw std::invalid_argument("getCurrentWhatsAppManager");
    return readers_[source];
}

const MessageManager::IndexSortList* mainwindowController::GetMessageIndexListSort(quint64 source,
                                                                                   quint64 dbTypeMain) const {
    // Null for sources above 6; otherwise the reader's list for that database type.
    return source > 6 ? nullptr : readers_[source]->GetMessageIndexListSort(dbTypeMain);
}

TMessageIndexRecordDictionary* mainwindowController::GetMessageIndexList(quint64 source, quint64 dbTypeMain) const {
    return source > 6 ? nullptr : &readers_[source]->GetMessageIndexList(dbTypeMain);
}

TMessageRecordDictionary* mainwindowController::GetMessageRecordList(quint64 source, quint64 dbTypeMain) const {
    return source > 6 ? nullptr : &readers_[source]->GetMessageRecordList(dbTypeMain);
}

QString mainwindowController::GetContactNames(quint64 source, const TMessageRecord& record, quint64 formats,
                                              quint64 lengthLimit) const {
    return source > 6 ? QString() : readers_[source]->GetContactNames(record, formats, lengthLimit);
}

QColor mainwindowController::GetContactColor(quint64 source, bool inReply, const TMessageRecord& record) const {
    // Any source outside 1, 2, 5 and 6 gets grey without the reader being asked.
    if (!isWhatsAppSource(source)) return kGrey;
    return readers_[source]->GetContactColor(inReply, record).value_or(kGrey);
}

// Empty fields for any row that is not the phone or an archive. For the phone, an empty brand
// falls back to the manufacturer. For an archive, the presence of the brand key decides:
// fBuildBrand "" gives an empty Brand even when fBuildManufacturer is set.
mainwindowController::AndroidInfo mainwindowController::GetCurrentAndroidInfo() const {
    AndroidInfo info;
    const quint64 cellType = getCurrentSource();
    if (cellType == HistoryCellType::aDevice) {
        androidLinkProtocol* link = androidLink();
        if (!link) return info;
        const androidLinkProtocol::DeviceFacts facts = link->myADeviceCommon();
        info.DefaultSMSApp = facts.fDefaultSMSApp.toLower();
        info.DefaultSMSAppVersion = facts.fDefaultSMSAppVersion;
        if (!facts.fBuildBrand.isEmpty()) info.Brand = facts.fBuildBrand.toLower();
        else if (!facts.fBuildManufacturer.isEmpty()) info.Brand = facts.fBuildManufacturer.toLower();
        // A version that is not a number gives 0.
        info.BuildVersion = facts.fBuildVersionINT.toULongLong();
    } else if (cellType == HistoryCellType::MorvaxFile) {
        QVariantMap d;
        // The archive model is read on the main thread, so this method can also be called from a
        // worker.
        Dispatch::mainSync([&] { d = historyMorvax_->currentDeviceInfo(); });
        auto has = [&](const char* key) { return d.contains(QLatin1String(key)); };
        auto text = [&](const char* key) { return d.value(QLatin1String(key)).toString(); };
        if (has("fDefaultSMSApp")) info.DefaultSMSApp = text("fDefaultSMSApp").toLower();
        if (has("fDefaultSMSAppVersion")) info.DefaultSMSAppVersion = text("fDefaultSMSAppVersion");
        // A description's brand key, even empty, wins over the manufacturer.
        if (has("fBuildBrand")) info.Brand = text("fBuildBrand").toLower();
        else if (has("fBuildManufacturer")) info.Brand = text("fBuildManufacturer").toLower();
        if (has("fBuildVersionINT")) info.BuildVersion = text("fBuildVersionINT").toULongLong();
    }
    return info;
}

QString mainwindowController::getDeviceTypeDataDir(bool relativeOnly) const {
    return sourceFolders_->getDeviceTypeDataDir(relativeOnly);
}

// The data store path followed by the folder that SourceFolders gives archive rows.
QString mainwindowController::archiveDataDir() const {
    return dataStorePath_ + SourceFolders::folderForCellType(HistoryCellType::MorvaxFile);
}

// The Cleanup methods pass straight through to SourceFolders, which decides what each one removes.
void mainwindowController::CleanupBeforeReadiOSSMSDB(quint64 cellType) const {
    sourceFolders_->CleanupBeforeReadiOSSMSDB(cellType);
}

void mainwindowController::CleanupBeforeReadAndroidSMSDB(quint64 cellType) const {
    sourceFolders_->CleanupBeforeReadAndroidSMSDB(cellType);
}

void mainwindowController::CleanupBeforeAnotherPhone(quint64 keptSource) const {
    sourceFolders_->CleanupBeforeAnotherPhone(keptSource);
}

void mainwindowController::CleanupBeforeReadiOSWhatsappWABusinessDB(quint64 messageSource,
                                                                   quint64 CurrentSource) const {
    sourceFolders_->CleanupBeforeReadiOSWhatsappWABusinessDB(messageSource, CurrentSource);
}

void mainwindowController::CleanupBeforeReadAndroidWhatsappWABusinessDB(quint64 messageSource,
                                                                       quint64 CurrentSource) const {
    sourceFolders_->CleanupBeforeReadAndroidWhatsappWABusinessDB(messageSource, CurrentSource);
}

void mainwindowController::CleanupBeforeReadMessengerDB(quint64 cellType) const {
    sourceFolders_->CleanupBeforeReadMessengerDB(cellType);
}

// Access to the archive is opened on the main thread before unpacking and closed afterwards,
// whether the unpack succeeded or not. Error text, when given, comes from PkrvArchiveReader.
bool mainwindowController::decompressPKRV(const QString& path, quint64 sectionIndex, quint64 sectionPercent,
                                          QString* error) const {
    historyModelMorvax* history = historyMorvax_.get();
    Dispatch::mainSync([history, path] { history->startAccessBookmarkFile(QUrl::fromLocalFile(path)); });
    const bool unpacked =
        PkrvArchiveReader::decompressPKRV(path, dataStorePath_, sectionIndex, sectionPercent, error);
    Dispatch::mainSync([history] { history->stopAccessBookmarkFile(); });
    return unpacked;
}

void mainwindowController::ResetDataLoaded() {
    // Source 3 is not in this list, so its reader keeps its loaded state and its data.
    for (quint64 source : {0, 1, 2, 4, 5, 6}) {
        readers_[source]->setDataLoadedNormalMessage(false);
        readers_[source]->setDataLoadedDeletedMessage(false);
        readers_[source]->clear();
    }
}

// Bit n stands for source n. Example: transferredSources 16 (source 4) with status 5 and
// FMessageSource 6 gives 16 | 64 = 80. A last source outside 4 to 6, or any status other than 5,
// adds no bit.
quint32 mainwindowController::androidPhoneSources() const {
    // Every source the phone's transfers brought, the last one's when it finished. (Not a
    // transfer that failed, nor one given up when its phone went: its source is offered only
    // when an earlier one of it is still there.)
    const androidLinkProtocol* link = androidLink();
    const quint64 last = link && link->fConnectionStatus() == 5 ? link->FMessageSource() : 0;
    return (link ? link->transferredSources() : 0u) | (last >= 4 && last <= 6 ? 1u << last : 0u);
}

// Layout of the flags: indices 0 to 2 are sources 0 to 2 (iPhone), 3 to 5 are sources 4 to 6
// (Android), and 6 is source 3. No row selected, or a group row, leaves all seven false.
std::array<bool, 7> mainwindowController::setupiPhoneStyleCheckBoxSource() const {
    std::array<bool, 7> flags{};
    const auto offerAndroid = [&flags](quint32 sources) {
        // Example: sources 48 (bits 4 and 5) set flags[3] and flags[4] and leave flags[5] false.
        for (quint64 source = 4; source <= 6; ++source) flags[source - 1] = sources & (1u << source);
    };
    switch (getCurrentSource()) {
        case HistoryCellType::iDevice:
        case HistoryCellType::iTunesBackup: flags[0] = flags[1] = flags[2] = true; break;
        case HistoryCellType::MorvaxFile: {
            // An archive of the phone offers every source its row offered when it was saved.
            const quint32 offered = historyModelMorvax::offeredSources(historyMorvax_->currentDeviceInfo());
            offerAndroid(offered);
            flags[6] = offered & (1u << 3);
            break;
        }
        case HistoryCellType::aDevice: offerAndroid(androidPhoneSources()); break;
        case HistoryCellType::Facebook: flags[6] = true; break;
        default: break;
    }
    return flags;
}

// On failure, an error text replaces the page and the lock is released; an empty error leaves the
// page as it was. On success, the phone's transfer is either kept under its row or shown now, and
// the lock passes to the reading task that is posted.
void mainwindowController::finishADeviceThrift(bool success, const QString& error) {
    if (!success) {
        if (!error.isEmpty()) {
            // An error page has no list: the buttons of what was shown before go with it.
            myMainwindowView_->myRightView()->hideMessageSourceButtons();
            myMainwindowView_->showLoaderView(false, false, error, QString(), false,
                                              QStringLiteral("exclamation-triangle-fill"));
        }
        setDontClick(false);
        return;
    }
    androidLinkProtocol* link = androidLink();
    const quint64 source = link ? link->FMessageSource() : 0;
    const quint64 selected = getCurrentSource();
    // 0 means no row is selected; in that case the phone's content is still shown.
    if (selected != 0 && selected != HistoryCellType::aDevice) {
        // The user is on another row (a backup's key came late, after the window was given
        // back): what the phone brought waits under its row, which takes the phone's name, and
        // what the user chose stays on screen. A click on the phone's row shows it.
        const QString name = link ? link->myADeviceCommon().fDeviceName : QString();
        history_->updateHistoryIndexaDevice(name.isEmpty() ? QStringLiteral("Android Device") : name, QString(),
                                            false);
        history_->reloadData();
        setDontClick(false);
        return;
    }
    // Settings, readers and the display are reset before the reading task is posted, because that
    // task reads the current source.
    setCurrentSources(source);
    if (conversation_) conversation_->applySourceSettings(5);
    ResetDataLoaded();
    tasks_->DisplayIndex_StartCommon(0, true);
    aDeviceContentGot(link ? link->myADeviceCommon().fDeviceName : QString(), QString());
    // Queued: the server thread waiting for this call answers the phone first.
    QPointer<mainwindowController> self = this;
    Dispatch::mainAsync([self, source] {
        if (!self) return;
        switch (source) {
            case 4: self->tasks_->DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(self->getCurrentSource(), true); break;
            case 5:
            case 6:
                self->tasks_->DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(source,
                                                                                           self->getCurrentSource(), true);
                break;
            // Sources other than 4 to 6 start no reading, so the lock is released here.
            default: self->setDontClick(false); break;  // no task to hand the lock on to
        }
    });
}

// An empty name shows as "Android Device". The row gets the given index path and is reloaded.
void mainwindowController::aDeviceContentGot(const QString& name, const QString& indexPath) {
    const QString shown = name.isEmpty() ? QStringLiteral("Android Device") : name;
    myMainwindowView_->backupProgressIndicator()->hide();
    history_->updateHistoryIndexaDevice(shown, indexPath, true);
    history_->reloadData();
    myMainwindowView_->reloadiDeviceButton()->show();
}

// ---- conversation display ------------------------------------------------------------------

namespace {
// Every message type bit from text (2) to event (512).
constexpr quint64 kAnyMessageMask = 1022;
}  // namespace

// Nothing happens when there is no conversation area or no row is pressed. The search mode comes
// from the shared variables, false when unset.
void mainwindowController::messageIndexPanelClick() {
    if (!conversation_) return;
    const QString key = conversation_->pressedIndexKey();
    if (key.isEmpty()) return;
    const bool inSearchMode =
        commonController::sharedInstance().getVar(QStringLiteral("CONST_inSearchMode"), false).toBool();
    displayMessage_ThreadStart(key, inSearchMode);
}

// Source and database type are read here, on the main thread, and passed on, so later changes to
// them do not reach this read. A missing list or key returns before the lock is taken.
void mainwindowController::displayMessage_ThreadStart(const QString& key, bool inSearchMode) {
    if (dontClick_.load()) return;
    const quint64 source = CurrentMessageSourceDisplay_;
    const quint64 dbType = CurrentDBTypeMainDisplay_;
    const TMessageIndexRecordDictionary* conversations = GetMessageIndexList(source, dbType);
    const TMessageIndexRecordPtr conversation = conversations ? conversations->value(key) : nullptr;
    if (!conversation) return;
    // Taken at once, so that a second click arriving while the loader paints is ignored.
    if (!takeDontClickIfFree()) return;

    if (conversation_) conversation_->selectIndexRow(conversation->CellRowID1());
    myMainwindowView_->showLoaderView(true, QStringLiteral("Reading Messages..."), QString(), inSearchMode, QString());
    // An iOS Messages conversation read conversations-first gets its messages now, in the
    // first half of the bar; the bubbles take the rest (or the whole bar).
    quint64 section = 1;
    quint64 share = 100;
    if (source == 0 && conversation->ReadMessageStatus() == 1) {
        // Arguments 1 and 50 are this section and its share of the bar, as setupProgressSection
        // uses them below.
        readers_[0]->readSMSDB_mrmv2_Message(conversation, 1, 50, 1);
        section = 2;
        share = 50;
    }
    // The bar's section is sized by the conversation's message count over every type bit. Example:
    // 200 messages with share 50 in section 2.
    ProgressRouter::sharedInstance().setupProgressSection(
        section, share, double(conversation->GetMessageCounts(kAnyMessageMask)), 1);
    myMainwindowView_->hidePrintOrSaveOptionView(3);
    myMainwindowView_->setMessageIndexYPos(false);
    myMainwindowView_->fitBubbleTable();
    searchListProtocol* searchList = myMainwindowView_->myRightView()->mySearchList();
    if (inSearchMode && searchList) searchList->searchListGridClick_Start();

    // The builder is taken as it is now. Without one, the background step builds nothing but still
    // posts the finish step, so the lock is released.
    messagePanelBuilderProtocol* builder = conversation_ ? conversation_->builder() : nullptr;
    QPointer<mainwindowController> self = this;
    Dispatch::global([self, key, inSearchMode, source, dbType, section, builder] {
        if (self && builder) {
            mainwindowController* controller = self.data();
            conversationPagers pagers(
                [controller](quint64 s, quint64 t) { return controller->GetMessageIndexList(s, t); },
                [controller](quint64 s, quint64 t) { return controller->GetMessageRecordList(s, t); }, builder);
            conversationPagers::Walk walk;
            walk.CurrentMessageRecordGenerated = false;
            pagers.displayOrSaveMessage(source, key, dbType, 0, section, walk, 0);
        }
        // Posted even when the controller is gone or there is no builder; the QPointer then skips
        // the finish.
        Dispatch::mainAsync([self, key, inSearchMode] {
            if (self) self->displayMessage_ThreadFinish(key, inSearchMode);
        });
    });
}

// Only source 0 reads the theme; the default "2" gives a grey title, and any other stored value
// gives a white one. A key that is no longer in the list leaves the title as it was. The lock is
// released last.
void mainwindowController::displayMessage_ThreadFinish(const QString& key, bool inSearchMode) {
    const quint64 source = CurrentMessageSourceDisplay_;
    bool white = false;
    if (source == 0)
        white = commonController::sharedInstance().getVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("2"))
                    .toString() != QLatin1String("2");
    const TMessageIndexRecordDictionary* conversations = GetMessageIndexList(source, CurrentDBTypeMainDisplay_);
    if (const TMessageIndexRecordPtr conversation = conversations ? conversations->value(key) : nullptr) {
        QPushButton* title = myMainwindowView_->myRightView()->contactName();
        title->setFont(AppFont::font(14));
        title->setStyleSheet(white ? QStringLiteral("color: white;") : QStringLiteral("color: grey;"));
        title->setText(conversation->GetDisplayName());
    }
    myMainwindowView_->showLoaderView(false, QString(), QString(), inSearchMode, QString());
    myMainwindowView_->showBubbleView(inSearchMode);
    myMainwindowView_->scrollBubbleView(inSearchMode);
    if (conversation_) conversation_->setCurrentMessageRecordIndex(key);
    searchListProtocol* searchList = myMainwindowView_->myRightView()->mySearchList();
    if (inSearchMode && searchList) searchList->searchListGridClick_Finish();
    setDontClick(false);
}

// ---- source switching and deleted messages -----------------------------------------------

void mainwindowController::messageSourceClick(qint64 tag) {
    // Tags outside 0 to 6 leave the source unchanged and only show the list again.
    if (dontClick_.load()) return;
    if (tag >= 0 && tag <= 6) setCurrentSources(quint64(tag));
    DisplayIndex(false, 0);
}

// Example: tag 5 on cell type 6 gives 1, on 8 gives 5 and on 9 gives 5. On any other cell type the
// current value is kept, as it is for an unknown tag.
quint64 mainwindowController::copyMessageSourceFor(qint64 tag, quint64 cellType, quint64 current) {
    switch (tag) {
        case 0:
        case 4:
        case 3:
            return quint64(tag);
        case 1:
        case 5:  // WhatsApp: the iPhone's on iPhone rows, the Android one on a phone row
            if (cellType == 6 || cellType == 7) return 1;
            if (cellType == 8) return quint64(tag);
            if (cellType == 9) return 5;
            return current;
        case 2:
        case 6:  // WhatsApp Business likewise
            if (cellType == 6 || cellType == 7) return 2;
            if (cellType == 8 || cellType == 9) return 6;
            return current;
        default:
            return current;
    }
}

void mainwindowController::copyMessageSourceClick(qint64 tag) {
    if (dontClick_.load()) return;
    // Only the copy source changes; the installed callback lets the save options follow.
    CurrentMessageSourceCopy_ = copyMessageSourceFor(tag, getCurrentSource(), CurrentMessageSourceCopy_);
    if (saveOptionSourceChanged_) saveOptionSourceChanged_();
}

// A fresh load hides the source buttons, the segment control and Search until a task shows them
// again. Any non-zero database type selects segment 1.
void mainwindowController::DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) {
    myMainwindowView_->setMessageIndexYPos(true);
    myMainwindowView_->hideSearchListView();
    rightView* right = myMainwindowView_->myRightView();
    if (freshLoad) {
        right->hideMessageSourceButtons();
        right->segmentControlDBTypeMain()->hide();
        right->buttonSearch()->hide();
    }
    CurrentDBTypeMainCopy_ = dbTypeMain;
    CurrentDBTypeMainDisplay_ = dbTypeMain;
    right->segmentControlDBTypeMain()->setSelectedSegment(dbTypeMain != 0 ? 1 : 0);
    right->contactName()->setText(QString());
}

// Shows the selected row's list for the current display source. Combinations with no task (an
// iPhone row with source above 2, a phone row with source 0 to 3, other rows) return without
// taking the lock.
void mainwindowController::DisplayIndex(bool forceReadDB, quint64 dbTypeMain) {
    if (dontClick_.load()) return;
    DisplayIndex_StartCommon(dbTypeMain, false);
    const quint64 source = CurrentMessageSourceDisplay_;
    const quint64 cellType = getCurrentSource();
    const historyIndexCellPtr cell = history_->getCellSelected();
    const QString path = cell ? cell->indexPath() : QString();
    // Each branch takes the lock only once it knows that a task will start.
    switch (cellType) {
        case HistoryCellType::iDevice:
        case HistoryCellType::iTunesBackup: {
            const iTunesBackupInfoPtr backup = historyiTunes_->backups().value(path);
            if (!backup || source > 2) return;
            if (!takeDontClickIfFree()) return;
            if (source == 0) {
                tasks_->DisplayIndex_iOS_SMSFromBackup_ThreadStart(backup, cellType, forceReadDB, 0, 0);
            } else if (!tasks_->DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart(
                           source, backup, cellType, forceReadDB)) {
                // A backup that still needs its password starts nothing: the lock is free again.
                setDontClick(false);
            }
            return;
        }
        case HistoryCellType::aDevice:
            if (source == 4) {
                if (!takeDontClickIfFree()) return;
                tasks_->DisplayIndex_Android_SMSFromTHRIFT_ThreadStart(cellType, forceReadDB);
            } else if (source == 5 || source == 6) {
                if (!takeDontClickIfFree()) return;
                tasks_->DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(source, cellType, forceReadDB);
            }
            return;
        case HistoryCellType::Facebook:
            if (!takeDontClickIfFree()) return;
            tasks_->DisplayIndex_MessengerFromFacebookBackup_ThreadStart(false);
            return;
        case HistoryCellType::MorvaxFile:
            if (source > 6) return;
            if (!takeDontClickIfFree()) return;
            switch (source) {
                case 0:
                    tasks_->DisplayIndex_iOS_SMSFromPKRV_ThreadStart(path, true, forceReadDB);
                    break;
                case 1:
                case 2:
                    tasks_->DisplayIndex_iOS_WhatsappWABusinessFromPKRV_ThreadStart(source, path, true,
                                                                                    forceReadDB);
                    break;
                case 3:
                    tasks_->DisplayIndex_MessengerFromPKRV_ThreadStart(path, true, forceReadDB);
                    break;
                case 4:
                    tasks_->DisplayIndex_Android_SMSFromPKRV_ThreadStart(path, true, forceReadDB);
                    break;
                default:
                    tasks_->DisplayIndex_Android_WhatsappWABusinessFromPKRV_ThreadStart(source, path, true,
                                                                                        forceReadDB);
                    break;
            }
            return;
        default: return;
    }
}

// Segment 0 shows the normal list with Search. Segment 1 hides Search and starts the deleted-row
// scan under the lock.
void mainwindowController::dbTypeMainClick(qint64 segment) {
    rightView* right = myMainwindowView_->myRightView();
    if (segment == 0) {
        right->buttonSearch()->show();
        DisplayIndex(false, 0);
    } else if (segment == 1) {
        right->buttonSearch()->hide();
        if (dontClick_.load()) return;
        // Messages read in mode version 1 are not scanned here: only the note is shown and nothing
        // starts. The Start handler reads them again in version 0 and then scans.
        if (CurrentMessageSourceDisplay_ == 0 && readers_[0]->MessageReadModeVersion() == 1) {
            myMainwindowView_->showLoaderView(false, QString(),
                                              QStringLiteral("Note: The retrieval process may take a little while."),
                                              false, 1, QString());
            return;
        }
        if (!takeDontClickIfFree()) return;
        DisplayDeletedIndex_ThreadStart();
    }
}

QString mainwindowController::deletedScanDatabase(quint64 source, quint64 cellType) const {
    // The first working copy, the messages database, in the data store folder.
    if (source == 0) return QDir(dataStorePath_).filePath(iOSMessagesWorkingCopies(cellType).constFirst());
    if (source == 1 || source == 2) {
        const QString folder = getDeviceTypeDataDir(false);
        const QString app = source == 1 ? QStringLiteral("whatsapp") : QStringLiteral("wabusiness");
        // The first of the two ChatStorage paths that exists wins; when neither exists, or for any
        // other source, the result is empty and no scan runs.
        for (const QString& relative : QStringList{app + QStringLiteral("/ChatStorage.sqlite"),
                                                   app + QStringLiteral("/Documents/ChatStorage.sqlite")}) {
            const QString path = QDir(folder).filePath(relative);
            if (QFileInfo::exists(path)) return path;
        }
    }
    return {};
}

// The caller holds the lock, and the finish step releases it. The stop flag is cleared first, so
// an earlier Stop does not end this scan. Only sources 0 to 2 get a reader; any other source goes
// straight to the finish step.
void mainwindowController::DisplayDeletedIndex_ThreadStart() {
    stopReadDeletedMessageFlag_.store(0);
    const quint64 source = CurrentMessageSourceDisplay_;
    const ReaderPtr reader = source <= 2 ? readers_[source] : nullptr;
    const QString database = reader ? deletedScanDatabase(source, getCurrentSource()) : QString();
    QPointer<mainwindowController> self = this;
    Dispatch::global([self, source, reader, database] {
        // A reader whose deleted rows are already loaded is not scanned again until
        // ResetDataLoaded clears it.
        if (reader && !reader->DataLoadedDeletedMessage() && !database.isEmpty() && QFileInfo::exists(database)) {
            static const char* const texts[] = {"Reading Deleted Messages...", "Reading Deleted WhatsApp Messages...",
                                                "Reading Deleted WhatsApp Business Messages..."};
            Dispatch::mainSync([self, source] {
                if (self)
                    self->myMainwindowView_->showLoaderView(true, QString::fromLatin1(texts[source]), QString(), false,
                                                            2, QString());
            });
            // The rows go to the reader the scan was started for, whatever is on screen when
            // they arrive; the observer lives for this scan only.
            NotificationCenter& center = NotificationCenter::defaultCenter();
            const auto observer = center.addObserver(QString::fromLatin1(kDeletedSqliteRecordsNotification),
                                                     [reader](const QVariant& row) {
                                                         reader->DealWithSqliteJson(row.toString());
                                                     });
            getSqliteRecords(database.toUtf8().constData(), 1, 100, 1);
            // The observer is removed as soon as the call returns, so rows posted later reach no
            // reader.
            center.removeObserver(observer);
            // The rows are processed and the reader is marked loaded even when the stop flag ended
            // the scan early.
            reader->ProcessDeletedMessageRecords();
            reader->setDataLoadedDeletedMessage(true);
        }
        Dispatch::mainAsync([self] {
            if (self) self->DisplayDeletedIndex_ThreadFinish();
        });
    });
}

// The button is set back to Start. The lock must be released before DisplayIndex, which returns at
// once while the lock is held; DisplayIndex then takes it again for the deleted list.
void mainwindowController::DisplayDeletedIndex_ThreadFinish() {
    myMainwindowView_->myLoaderView()->startStopReadDeletedMessage()->setProperty("tag", 1);
    setDontClick(false);
    DisplayIndex(false, 1);
}

// Stop only raises the flag and sets the button back to Start; the running scan releases the lock
// itself. Start takes the lock, and the re-read and the scan that follows both run under it.
void mainwindowController::startStopReadDeletedMessageClick(qint64 tag) {
    QPushButton* button = myMainwindowView_->myLoaderView()->startStopReadDeletedMessage();
    if (tag != 1) {
        // Stop: the scan sees the flag at its next progress report and ends there.
        stopReadDeletedMessageFlag_.store(1);
        button->setProperty("tag", 1);
        return;
    }
    // Start: the iOS Messages source is read again whole, deleted rows included, then
    // scanned; the scan's finish step releases the lock.
    if (!takeDontClickIfFree()) return;
    // Set before the re-read so that it sees the shared variable as true.
    commonController::sharedInstance().setVar(QStringLiteral("NSNumber_READ_DELETEDMESSAGE"), true);
    button->setProperty("tag", 2);
    const quint64 cellType = getCurrentSource();
    myMainwindowView_->showLoaderView(true, QStringLiteral("Reading Messages..."), QString(), false, QString());
    // The three names are used in this order below: messages, address book, images.
    const QStringList names = iOSMessagesWorkingCopies(cellType);
    const QDir folder(dataStorePath_);
    const ReaderPtr reader = readers_[0];
    QPointer<mainwindowController> self = this;
    Dispatch::global([self, reader, names, folder] {
        reader->clear();
        reader->readSettingsiDevice();
        reader->setFMessageDBPath(folder.filePath(names[0]));
        reader->setFAddressBookDBPath(folder.filePath(names[1]));
        reader->setFAddressBookImagesDBPath(folder.filePath(names[2]));
        // Sections 1, 2 and 3 with shares 20, 10 and 70 fill the bar to 100.
        reader->readAddressBook(1, 20, 1);
        reader->readAddressBookImages(2, 10, 1);
        // Version 0 is the whole read done here, not the conversations-first mode that
        // dbTypeMainClick turns away.
        reader->setMessageReadModeVersion(0);
        reader->setDataLoadedNormalMessage(reader->readSMSDB_mrmv1(3, 70, 1));
        // The scan starts on the main thread with the lock still held, and its finish step
        // releases it.
        Dispatch::mainAsync([self] {
            if (self) self->DisplayDeletedIndex_ThreadStart();
        });
    });
}

// The working-copy names of the messages, address book and image databases. iPhone rows and backup
// rows have their own; every other cell type gets the third set.
QStringList mainwindowController::iOSMessagesWorkingCopies(quint64 cellType) {
    if (cellType == HistoryCellType::iDevice)
        return {QStringLiteral("sms.db"), QStringLiteral("AddressBook.sqlitedb"),
                QStringLiteral("AddressBookImages.sqlitedb")};
    if (cellType == HistoryCellType::iTunesBackup)
        return {QStringLiteral("su.bws"), QStringLiteral("au.bws"), QStringLiteral("iu.bws")};
    return {QStringLiteral("sh.bws"), QStringLiteral("ah.bws"), QStringLiteral("ih.bws")};
}

void mainwindowController::softwareUpdate() {
    // Without a service no check runs: its panel would wait for ever.
    if (!registerManager::isConfigured()) return;
    // The registration view is opened in its mode for an update check.
    myMainwindowView_->showRegView(3);
}

void mainwindowController::privacyPolicyClick() {
    // Ignored while a task holds the lock; the same view mode is used for the first-start note.
    if (dontClick()) return;
    myMainwindowView_->showRegView(5);
}

void mainwindowController::registerAndOptionClick() {
    if (dontClick()) return;
    myMainwindowView_->showRegView(4);
}

// Shows the note only while the stored version is missing or below 1, then stores 1 and syncs, so
// each later start returns false. Returns true when the note was shown.
bool mainwindowController::showPrivacyNoteOnFirstStart() {
    const QString key = QStringLiteral("CONST_PrivacyNoteVersion");
    if (UserDefaults::standard().contains(key) && UserDefaults::standard().value(key).toLongLong() >= 1) return false;
    myMainwindowView_->showRegView(5);
    UserDefaults::standard().setValue(key, 1);
    UserDefaults::standard().sync();
    return true;
}
