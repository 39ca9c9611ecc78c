/*
 * Builds and arranges the main window: the history column on the left, the right-hand area, the
 * band of buttons along the bottom, and six full-height panels that can cover the right side. Each
 * show method follows the same sequence: setTypes records the new right-view type, showRightView
 * reveals the area, the band buttons are hidden or shown, hideSubViews clears what the new type
 * does not use, and rightView shows its part. layoutParts positions everything from the window
 * size and the current type, and runs again whenever visibility changes. Search mode lives in the
 * shared CONST_inSearchMode variable rather than in this class. Main-loader progress calls are
 * forwarded to a SectionedProgress table that drives the loader's bar.
 */
#include "mainwindow/mainwindowView.h"

#include "output/widgets/SaveOptionController.h"

#include "mainwindow/MainWindowStyle.h"
#include "controls/DisplayedSource.h"
#include "controls/iDeviceButton1View.h"
#include "controls/iDeviceButton2View.h"
#include "controls/iDeviceButton3View.h"
#include "controls/iDeviceButton4View.h"
#include "controls/smsPanelView.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "mainwindow/historyIndexControllerProtocol.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/placeholderPanelView.h"
#include "mainwindow/rightView.h"
#include "model/ProgressBarTarget.h"
#include "model/ProgressRouter.h"
#include "model/SectionedProgress.h"
#include "model/commonController.h"
#include "panels/ContactListGridModel.h"
#include "panels/SearchListController.h"
#include "panels/SearchListGridModel.h"
#include "panels/widgets/ContactListController.h"
#include "panels/widgets/ContactListView.h"
#include "conversation/widgets/SSMessageTableView.h"
#include "panels/widgets/SearchListView.h"
#include "platform/AppFont.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>

namespace S = MainWindowStyle;

namespace {

// std::lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3; scroll values
// and centred positions go through this.
int nearest(double value) { return int(std::lround(value)); }

// A themed button of the band: its captions are the class's own unless the view sets them.
template <class Button>
Button* makeThemedButton(const QString& name, QWidget* parent) {
    // The parent widget owns the button; its height is the class's slice height, and each view may
    // widen it later, as the delete button is.
    auto* button = new Button(parent);
    button->setObjectName(name);
    button->resize(80, iDeviceButtonView::kSliceHeight);
    return button;
}

QPushButton* makeBandButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFont(AppFont::font(12));
    // Every band button is exactly 28 px high and at least 72 px wide, even when its text is
    // shorter; layoutParts centres the band's buttons on that 28 px height.
    button->resize(std::max(72, button->sizeHint().width()), 28);
    return button;
}

// Entry i is the title of panels_[i], and panelOf and setPanel index panels_ with the type minus
// kNeedBackupPassword, so this order has to follow the type values.
const char* const kPanelTitles[6] = {"Backup Password",  "Options",         "Trust This Computer",
                                     "Full Disk Access", "Connect Android", "Messenger Import"};

}  // namespace

// The main loader's bar as the section table drives it.
struct mainwindowView::MainProgress : ProgressBarTarget {
    // The table is built with this object as its bar, so every section update ends in setProgress
    // or initProgress below, which forward to the loader of the right-hand area.
    explicit MainProgress(mainwindowView* view) : view(view), table(this) {}
    bool setProgress(double value) override { return view->myLoaderView()->setProgress(value); }
    void initProgress() override { view->myLoaderView()->initProgress(); }

    mainwindowView* view;
    SectionedProgress table;
};

// The children are created in the initializer list with this view as parent, which owns and
// deletes them. The themed buttons keep their class captions until initViews or the methods below
// set others.
mainwindowView::mainwindowView(mainwindowController* controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      myRightView_(new rightView(this)),
      printAndCopyButton_(new QWidget(this)),
      registerAndOptionButton_(new QToolButton(this)),
      bubbleEditCancelButton_(makeThemedButton<iDeviceButton1View>(QStringLiteral("bubbleEditCancelButton"), this)),
      bubbleClearAllButton_(makeThemedButton<iDeviceButton4View>(QStringLiteral("bubbleClearAllButton"), this)),
      bubbleMessagesButton_(makeThemedButton<iDeviceButton3View>(QStringLiteral("bubbleMessagesButton"), this)),
      bubbleDeleteButton_(makeThemedButton<iDeviceButton2View>(QStringLiteral("bubbleDeleteButton"), this)),
      indexEditDoneButton_(makeThemedButton<iDeviceButton1View>(QStringLiteral("indexEditDoneButton"), this)),
      smsPrintButton_(makeThemedButton<iDeviceButton4View>(QStringLiteral("smsPrintButton"), this)),
      reloadiDeviceButton_(makeBandButton(QStringLiteral("reloadiDeviceButton"), QStringLiteral("Reload"), this)),
      debugButton_(makeBandButton(QStringLiteral("debugButton"), QStringLiteral("Debug"), this)),
      backupProgressIndicator_(new QProgressBar(this)),
      mainProgress_(std::make_unique<MainProgress>(this)) {
    setObjectName(QStringLiteral("mainwindowView"));
    myRightView_->hide();
    segmentControlBackPanel_ = new smsPanelView(this);
    segmentControlBackPanel_->setObjectName(QStringLiteral("segmentControlBackPanel"));
    // Lowering the band's back panel keeps the option button, the progress indicator and the band
    // buttons painted above it.
    segmentControlBackPanel_->lower();

    // The edit state of the bubble area lives in this button, flipped by each click.
    bubbleEditCancelButton_->setText1(QStringLiteral("Cancel"));
    // The delete button is wider than the others so that its caption still fits with a count, as
    // in "Delete (12)".
    bubbleDeleteButton_->resize(100, iDeviceButtonView::kSliceHeight);
    // The themed controls choose their look by the source on screen.
    DisplayedSource::setProvider([controller] { return controller->CurrentMessageSourceDisplay(); });

    // Two 36 px segments with no spacing and no margins make the control 72 px wide after
    // adjustSize, and layoutParts uses that width to right-align it.
    printAndCopyButton_->setObjectName(QStringLiteral("printAndCopyButton"));
    auto* printLayout = new QHBoxLayout(printAndCopyButton_);
    printLayout->setContentsMargins(0, 0, 0, 0);
    printLayout->setSpacing(0);
    // Index 0 is the printer segment and index 1 the save segment, giving the object names
    // printAndCopySegment0 and printAndCopySegment1.
    const QString names[2] = {QStringLiteral("toolbar_printer"), QStringLiteral("toolbar_save")};
    const QString tips[2] = {QStringLiteral("Print"), QStringLiteral("Save")};
    for (int segment = 0; segment < 2; ++segment) {
        auto* button = new QToolButton(printAndCopyButton_);
        button->setObjectName(QStringLiteral("printAndCopySegment%1").arg(segment));
        button->setIcon(S::svgIcon(names[segment]));
        button->setToolTip(tips[segment]);
        button->setFixedSize(36, 26);
        printLayout->addWidget(button);
    }
    printAndCopyButton_->adjustSize();

    registerAndOptionButton_->setObjectName(QStringLiteral("registerAndOptionButton"));
    registerAndOptionButton_->setIcon(S::svgIcon(QStringLiteral("toolbar_gear")));
    registerAndOptionButton_->setToolTip(QStringLiteral("Options"));
    registerAndOptionButton_->setAutoRaise(true);
    registerAndOptionButton_->setFixedSize(30, 26);

    backupProgressIndicator_->setObjectName(QStringLiteral("backupProgressIndicator"));
    // A 0..0 range puts QProgressBar into its busy mode, so it animates without a value; the
    // indicator stays hidden until something shows it.
    backupProgressIndicator_->setRange(0, 0);
    backupProgressIndicator_->setTextVisible(false);
    backupProgressIndicator_->resize(60, 6);
    backupProgressIndicator_->hide();

    // These start hidden; showBubbleView brings back the messages button, showIndexView and
    // showBubbleView the print and save control, and the edit toggle brings back clear-all and
    // delete.
    for (QWidget* button : {static_cast<QWidget*>(bubbleEditCancelButton_), static_cast<QWidget*>(bubbleClearAllButton_),
                            static_cast<QWidget*>(bubbleMessagesButton_), static_cast<QWidget*>(bubbleDeleteButton_),
                            static_cast<QWidget*>(indexEditDoneButton_), static_cast<QWidget*>(reloadiDeviceButton_),
                            printAndCopyButton_})
        button->hide();

    // These placeholders stand in until setPanel replaces them, so panelOf never returns null for
    // a type in range.
    for (int i = 0; i < 6; ++i) {
        panels_[i] = new placeholderPanelView(QString::fromLatin1(kPanelTitles[i]), this);
        panels_[i]->hide();
    }
    makeSearchAndContactPanels();
    resize(S::kDefaultWidth, S::kDefaultHeight);
}

// Both grids get providers instead of data: each call reads the controller's current source, so a
// switch of source shows up the next time the grid reloads.
void mainwindowView::makeSearchAndContactPanels() {
    mySearchListController_ = new SearchListController(this);
    SearchListGridModel* results = mySearchListController_->mySearchListGridModel();
    // The grids read the records and conversations of the source on screen.
    results->setSourceProvider([this] {
        const quint64 source = controller_->CurrentMessageSourceDisplay();
        SearchCellTexts::Source cells;
        cells.records = controller_->GetMessageRecordList(source, 0);
        cells.conversations = controller_->GetMessageIndexList(source, 0);
        // Conversations are listed first only for source 0, and only when the SMS manager reports
        // a non-zero read-mode version.
        cells.conversationFirst =
            source == 0 && controller_->mySMSiOSMessageManager()->MessageReadModeVersion() != 0;
        return cells;
    });
    mySearchListView_ = new SearchListView;
    mySearchListView_->setGridModel(results);
    myRightView_->setMySearchListView(mySearchListView_);
    myRightView_->setMySearchList(mySearchListView_);

    myContactListController_ = new ContactListController(this);
    // The conversation comes from the index list of the current database type under the area's
    // selected key; an empty key, no area or no list leaves the selection's conversation at its
    // default.
    myContactListController_->myContactListGridModel()->setSelectionProvider([this] {
        ContactListGridModel::Selection selection;
        selection.source = controller_->CurrentMessageSourceDisplay();
        const TMessageIndexRecordDictionary* conversations =
            controller_->GetMessageIndexList(selection.source, controller_->CurrentDBTypeMainDisplay());
        const QString key = conversation_ ? conversation_->selectedIndexKey() : QString();
        if (conversations && !key.isEmpty()) selection.conversation = conversations->value(key);
        // Only source 3 fills in the owner's ID.
        if (selection.source == 3) selection.ownerID = controller_->myMessengerMessageManager()->GetMyID(0);
        return selection;
    });
    setMyContactListView(myContactListController_->myContactListView());
}

// The provider and the progress receiver are global and point back at this view and its
// controller, so both are cleared before the view is gone.
mainwindowView::~mainwindowView() {
    DisplayedSource::setProvider({});
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
}

loaderView* mainwindowView::myLoaderView() const { return myRightView_->myLoaderView(); }

// Defaults to false when the variable has never been set.
bool mainwindowView::inSearchMode() const {
    return commonController::sharedInstance().getVar(QStringLiteral("CONST_inSearchMode"), false).toBool();
}

// Must run once the controller has its history controller and conversation area. Until then
// conversation_ is null and every method that needs it does nothing.
void mainwindowView::initViews() {
    if (auto* history = controller_->myHistoryIndexController()) {
        myHistoryIndexView_ = history->myHistoryIndexView();
        myHistoryIndexView_->setParent(this);
        myHistoryIndexView_->show();
    }
    conversation_ = controller_->conversationArea();
    if (conversation_) {
        // The conversation list goes into the index scroll area and the bubble table into the
        // message scroll area.
        myRightView_->smsIndexScrollView()->setWidget(conversation_->MessageIndexView());
        myRightView_->MessageScrollView()->setWidget(conversation_->MessageTableView());
        // The bubble table scrolls itself: its area only gives it its size.
        myRightView_->MessageScrollView()->setWidgetResizable(true);
        // A conversation list laid out anew: the cells take the list's width.
        myRightView_->setConversationListSizer([this](QSize size) {
            if (!conversation_) return;
            conversation_->setCellSize(QSize(size.width(), S::kConversationCellHeight));
            conversation_->sizeToCells();
        });
    }
    bubbleClearAllButton_->setText(QStringLiteral("Clear All"));
    smsPrintButton_->setText(QStringLiteral("Print"));
    // The buttons' first look; the window's theme operations restyle them later.
    bubbleEditCancelButton_->updateTheme(false);
    bubbleClearAllButton_->updateTheme(false);
    bubbleMessagesButton_->updateTheme();
    bubbleDeleteButton_->updateTheme();
    indexEditDoneButton_->updateTheme(false);
    smsPrintButton_->updateTheme(false);
    smsPrintButton_->hide();
    debugButton_->hide();
    bubbleClearAllButton_->hide();
    bubbleDeleteButton_->hide();
    // Progress for the main loader is routed here only from now on, and the destructor removes
    // this receiver again.
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, this);
    layoutParts();
}

// Reads the edit state the click has already flipped: in edit mode Clear All and Delete appear and
// Messages goes away, and the reverse outside it. The bubbles are deselected and the table is
// reloaded so it redraws in the new mode, and the band is laid out again because its visible
// buttons have changed.
void mainwindowView::toggleSMSBubbleEditCancel() {
    const bool edit = bubbleEditCancelButton_->edit();
    bubbleClearAllButton_->setVisible(edit);
    bubbleDeleteButton_->setVisible(edit);
    bubbleMessagesButton_->setVisible(!edit);
    if (conversation_) {
        conversation_->setEdit(edit);
        conversation_->deselectAllBubbles();
        conversation_->reloadMessageTable();
    }
    layoutParts();
}

void mainwindowView::toggleSMSIndexEditDone() {
    // Edit-done is set to the opposite of whether delete bubbles are currently shown, so each call
    // flips that state.
    if (conversation_) conversation_->setEditDone(!conversation_->showdeletebubble());
}

// ---- right-hand area -------------------------------------------------------------------

void mainwindowView::setTypes(qint64 type) {
    // The type being left is kept, because showRegView decides from it whether its panel can close
    // back to something.
    previousRightViewType_ = currentRightViewType_;
    currentRightViewType_ = type;
    emit rightViewTypeChanged(type);
}

rightPanelView* mainwindowView::panelOf(qint64 type) const {
    // Types outside kNeedBackupPassword..kFacebook have no panel here and give null.
    return type >= kNeedBackupPassword && type <= kFacebook ? panels_[type - kNeedBackupPassword] : nullptr;
}

// The old panel is deleted and the new one takes its place and its visibility. A null panel or a
// type outside the six slots is ignored; for example, kNeedBackupPassword + 2 replaces panels_[2].
void mainwindowView::setPanel(qint64 type, rightPanelView* panel) {
    const qint64 index = type - kNeedBackupPassword;
    if (index < 0 || index >= 6 || !panel) return;
    const bool shown = !panels_[index]->isHidden();
    delete panels_[index];
    panels_[index] = panel;
    panel->setParent(this);
    panel->setVisible(shown);
    layoutParts();
}

void mainwindowView::setMyCopyView(QWidget* view) { myCopyView_ = view; }

void mainwindowView::setMyContactListView(QWidget* view) {
    myContactListView_ = view;
    if (view) {
        view->setParent(this);
        view->hide();
    }
}

void mainwindowView::addPanel(rightPanelView* panel) {
    // A panel covers everything to the right of the history column at full window height and is
    // raised above the right-hand area.
    panel->setGeometry(S::kHistoryWidth, 0, width() - S::kHistoryWidth, height());
    panel->show();
    panel->raise();
}

void mainwindowView::hideCopyView() {
    if (myCopyView_) myCopyView_->hide();
}

void mainwindowView::hideContactListView() {
    if (myContactListView_) myContactListView_->hide();
}

// Works as a toggle: a visible list is hidden, otherwise its rows are reloaded from the selection
// provider before it is shown on top.
void mainwindowView::showContactListView() {
    if (!myContactListView_) return;
    if (!myContactListView_->isHidden()) {
        myContactListView_->hide();
        return;
    }
    myContactListController_->myContactListGridModel()->reloadRows();
    myContactListView_->show();
    myContactListView_->raise();
}

void mainwindowView::showSearchListView() {
    commonController::sharedInstance().setVar(QStringLiteral("CONST_inSearchMode"), true);
    // The titles are indexed by source; entries 4 to 6 repeat the wording of 0 to 2. A source of 7
    // or more keeps whatever title the page already had.
    static const char* const titles[7] = {
        "Search in SMS", "Search in WhatsApp", "Search in WA Business", "Search in Messenger",
        "Search in SMS", "Search in WhatsApp", "Search in WA Business"};
    const quint64 source = controller_->CurrentMessageSourceDisplay();
    if (source < 7) mySearchListView_->showPage1Start(QString::fromLatin1(titles[source]));
    myRightView_->showRightView(currentRightViewType_, true);
    // Only the width follows the right-hand area; the page keeps its height.
    mySearchListView_->resize(myRightView_->width(), mySearchListView_->height());
    mySearchListView_->showPage1();
    myRightView_->segmentControlDBTypeMain()->hide();
    myRightView_->buttonSearch()->hide();
}

void mainwindowView::hideSearchListView() {
    commonController::sharedInstance().setVar(QStringLiteral("CONST_inSearchMode"), false);
    // The right-hand area is shown again only if the search page was actually open.
    if (!mySearchListView_->isHidden()) {
        mySearchListView_->hide();
        myRightView_->showRightView(currentRightViewType_, false);
    }
    if (currentRightViewType_ == kIndex) {
        myRightView_->segmentControlDBTypeMain()->hide();
        // The search button stays hidden while database type 1 is displayed.
        myRightView_->buttonSearch()->setVisible(controller_->CurrentDBTypeMainDisplay() != 1);
        // The keys go back to the list the page lay over.
        if (QWidget* list = myRightView_->smsIndexScrollView()->widget(); list && list->isVisible())
            list->setFocus(Qt::OtherFocusReason);
    }
}

void mainwindowView::scrollIndexViewTo(double y) {
    myRightView_->smsIndexScrollView()->verticalScrollBar()->setValue(nearest(y));
}

void mainwindowView::hidePrintOrSaveOptionView(int) { controller_->closeSaveOptionWindow(); }

void mainwindowView::showSaveOptionView(bool print) {
    SaveOptionController* panel = controller_->mySaveOptionController();
    QWidget* window = controller_->saveOptionWindow();
    if (!panel || !window) return;
    panel->openAtStep1(print);
    // The title is set each time the window opens, not once.
    window->setWindowTitle(QStringLiteral("Pavrondel"));
    window->show();
    window->raise();
    window->activateWindow();
}

void mainwindowView::hideSubViews() {
    rightView* right = myRightView_;
    // Hiding the list while it has the keys would hand them on, and its scroll area would
    // first scroll to show the next control: the position kept for the way back would be off.
    if (QWidget* focus = QApplication::focusWidget();
        focus && right->smsIndexScrollView()->isAncestorOf(focus))
        focus->clearFocus();
    // Every show method calls setTypes before this, so the switch runs on the view being shown:
    // kLoader hides both scroll areas, kIndex hides the message area and the loader, kBubble hides
    // the index area and the loader.
    switch (currentRightViewType_) {
        case kLoader:
            right->MessageScrollView()->hide();
            right->smsIndexScrollView()->hide();
            break;
        case kIndex:
            right->MessageScrollView()->hide();
            right->myLoaderView()->hide();
            controller_->closeSaveOptionWindow();
            break;
        case kBubble:
            right->smsIndexScrollView()->hide();
            // The bubble view hides the loader through hideLoaderView rather than a plain hide.
            right->myLoaderView()->hideLoaderView();
            break;
        default:
            if (currentRightViewType_ >= kNeedBackupPassword && currentRightViewType_ <= kFacebook) {
                // A guide stands for a row that shows no list: the buttons of the source shown
                // before would come back with the area. The options panel returns to that list.
                if (currentRightViewType_ != kReg) right->hideMessageSourceButtons();
                // A guide panel covers the right side, so the whole right-hand area and all its
                // parts are hidden.
                right->hide();
                right->MessageScrollView()->hide();
                right->smsIndexScrollView()->hide();
                right->myLoaderView()->hide();
                controller_->closeSaveOptionWindow();
            }
            break;
    }
    // Every guide panel is hidden whatever the type, and the calling show method raises only its
    // own again through addPanel.
    for (qint64 type : {kNeedBackupPassword, kReg, kFullDiskAccess, kADeviceInfo, kFacebook}) panelOf(type)->hide();
    myTrustiDeviceView()->hidePanel();
    hideContactListView();
}

void mainwindowView::showRightView() {
    // When the area is already visible nothing changes, and in particular the title is left as it
    // is.
    if (!myRightView_->isHidden()) return;
    myRightView_->show();
    myRightView_->contactName()->setText(QString());
    layoutParts();
}

// The full form; the other overloads all end here.
void mainwindowView::showLoaderView(bool showBar, bool showSpinner, const QString& loaderText,
                                    const QString& textNote, bool inSearchMode, const QString& imageSVG) {
    setTypes(kLoader);
    showRightView();
    bubbleEditCancelButton_->hide();
    bubbleMessagesButton_->hide();
    indexEditDoneButton_->hide();
    hideSubViews();
    // The loader has no list to search: no magnifier, and a search page stays only while a
    // hit's conversation is read (otherwise it would come back over the next source's list).
    if (!inSearchMode) commonController::sharedInstance().setVar(QStringLiteral("CONST_inSearchMode"), false);
    myRightView_->buttonSearch()->hide();
    myRightView_->showRightView(kLoader, inSearchMode);
    myLoaderView()->showLoaderView(showBar, showSpinner, loaderText, textNote, imageSVG);
    controller_->closeSaveOptionWindow();
    printAndCopyButton_->hide();
    hideCopyView();
}

void mainwindowView::showLoaderView(bool showBar, const QString& loaderText, const QString& textNote,
                                    bool inSearchMode, const QString& imageSVG) {
    // mainSync runs the call on the main thread and waits, so capturing the arguments by reference
    // is enough. This form always shows the spinner.
    Dispatch::mainSync([&] { showLoaderView(showBar, true, loaderText, textNote, inSearchMode, imageSVG); });
}

void mainwindowView::showLoaderView(const QString& loaderText, const QString& textNote, const QString& imageSVG) {
    // Neither bar nor spinner, and search mode is cleared.
    showLoaderView(false, loaderText, textNote, false, imageSVG);
}

// state 0 hides the start/stop button, 1 labels it Start and any other value labels it Stop. The
// state is stored in the button's tag property.
void mainwindowView::showLoaderView(bool showBarAndSpinner, const QString& loaderText, const QString& textNote,
                                    bool inSearchMode, qint64 state, const QString& imageSVG) {
    showLoaderView(showBarAndSpinner, showBarAndSpinner, loaderText, textNote, inSearchMode, imageSVG);
    loaderView* loader = myLoaderView();
    QPushButton* button = loader->startStopReadDeletedMessage();
    button->setProperty("tag", state);
    if (state == 0) {
        button->hide();
        return;
    }
    // Centred under the bar (or the title when there is no bar), the note below the button.
    const QRect anchor = loader->mainProgress()->isHidden() ? loader->mainLoaderText()->geometry()
                                                            : loader->mainProgress()->geometry();
    button->setText(state == 1 ? QStringLiteral("Start Reading Deleted Message")
                               : QStringLiteral("Stop Reading Deleted Message"));
    // With a 600 px loader and a 200 px button, x is 200. QRect::bottom is the last row inside the
    // rectangle, so +1 is the first row below it and the button sits 16 px under the anchor.
    button->move(nearest((loader->width() - button->width()) * 0.5), anchor.bottom() + 1 + 16);
    button->show();
    if (!textNote.isEmpty()) {
        QWidget* note = loader->noteLoaderText();
        // The note is moved only when there is note text, and it lands 6 px below the button.
        note->move(nearest((loader->width() - note->width()) * 0.5), button->geometry().bottom() + 1 + 6);
    }
}

// Acts only when the area is in edit mode: the button is reset to not-edit first, so the toggle
// reads false and hides Clear All and Delete.
void mainwindowView::endBubbleEditMode() {
    if (conversation_ && conversation_->edit()) {
        bubbleEditCancelButton_->setEdit(false);
        bubbleEditCancelButton_->update();
        toggleSMSBubbleEditCancel();
    }
}

void mainwindowView::showIndexView() {
    // The bubbles are cleared first, so the previous conversation does not stay behind the list.
    if (conversation_) conversation_->clearMessageView();
    setTypes(kIndex);
    showRightView();
    bubbleEditCancelButton_->hide();
    bubbleMessagesButton_->hide();
    indexEditDoneButton_->hide();
    myRightView_->contactName()->setText(QString());
    hideSubViews();
    myRightView_->showRightView(kIndex, inSearchMode());
    printAndCopyButton_->show();
    if (conversation_) {
        conversation_->sizeToCells();
        // A position of -1 means none was kept (setMessageIndexYPos(true)), and the list then
        // keeps its current scroll.
        if (conversation_->currentYPos() > -1.0)
            myRightView_->smsIndexScrollView()->verticalScrollBar()->setValue(nearest(conversation_->currentYPos()));
    }
    endBubbleEditMode();
    hideCopyView();
    myRightView_->segmentControlDBTypeMain()->hide();
    // The search button is hidden for database type 1 and while the search page is open.
    const bool hideSearch = controller_->CurrentDBTypeMainDisplay() == 1 || inSearchMode();
    myRightView_->buttonSearch()->setVisible(!hideSearch);
    layoutParts();
    // The keys work the list at once (the search page keeps its field's focus).
    if (QWidget* list = myRightView_->smsIndexScrollView()->widget(); list && !inSearchMode())
        list->setFocus(Qt::OtherFocusReason);
}

// Clears the area's selection and rows, fetches the sorted list for the source and the current
// database type, lets add fill the area from it and then shows the index view. Returns the number
// of conversations, or 0 when there is no area or no list. add still receives a null list.
qint64 mainwindowView::showIndexPanel(
    quint64 source, const std::function<void(conversationAreaProtocol&, const MessageManager::IndexSortList*)>& add) {
    if (!conversation_) return 0;
    conversation_->clearIndexSelection();
    conversation_->clearIndex();
    const MessageManager::IndexSortList* list =
        controller_->GetMessageIndexListSort(source, controller_->CurrentDBTypeMainDisplay());
    add(*conversation_, list);
    showIndexView();
    return list ? qint64(list->size()) : 0;
}

qint64 mainwindowView::ShowIndexPanel_iOS_SMS() {
    return showIndexPanel(0, [](conversationAreaProtocol& area, auto list) { area.addIndexiOSSMS(list); });
}

qint64 mainwindowView::ShowIndexPanel_Android_SMS() {
    return showIndexPanel(4, [](conversationAreaProtocol& area, auto list) { area.addIndexAndroidSMS(list); });
}

qint64 mainwindowView::ShowIndexPanel_Messenger() {
    return showIndexPanel(3, [](conversationAreaProtocol& area, auto list) { area.addIndexMessenger(list); });
}

// Same body as the Android form below; only the source passed in differs.
qint64 mainwindowView::ShowIndexPanel_iOS_WhatsappWABusiness(quint64 source) {
    return showIndexPanel(source, [source](conversationAreaProtocol& area, auto list) {
        area.addIndexWhatsappWABusiness(source, list);
    });
}

qint64 mainwindowView::ShowIndexPanel_Android_whatsappWABusiness(quint64 source) {
    return showIndexPanel(source, [source](conversationAreaProtocol& area, auto list) {
        area.addIndexWhatsappWABusiness(source, list);
    });
}

void mainwindowView::showStartBackup(bool startTimer) {
    // The iPhone's backup page: no list, so no buttons of the source shown before.
    myRightView_->hideMessageSourceButtons();
    showLoaderView(true, true, QStringLiteral("Loading Messages ..."),
                   QStringLiteral("Note: Expect longer load time if your iDevice contains large amounts of data"), false,
                   QString());
    // Section 1 is set up to run to 100 and the bar starts at position 0.
    setupProgressSection(1, 0, 100, 1, 1);
    setProgressPos(0, 0, 1);
    if (startTimer) controller_->startiDeviceBackupProgressTimer(8.0);
}

// Takes search mode from the shared variable.
void mainwindowView::showBubbleView() { showBubbleView(inSearchMode()); }

void mainwindowView::showBubbleView(bool inSearchMode) {
    setTypes(kBubble);
    showRightView();
    bubbleEditCancelButton_->hide();
    bubbleMessagesButton_->show();
    indexEditDoneButton_->hide();
    printAndCopyButton_->show();
    hideSubViews();
    myRightView_->showRightView(kBubble, inSearchMode);
    myRightView_->segmentControlDBTypeMain()->hide();
    myRightView_->buttonSearch()->hide();
    layoutParts();
    // Home, End and the page keys scroll the conversation at once.
    if (QWidget* table = myRightView_->MessageScrollView()->table(); table && !inSearchMode)
        table->setFocus(Qt::OtherFocusReason);
}

void mainwindowView::showNeedBackupPasswordView() {
    setTypes(kNeedBackupPassword);
    bubbleEditCancelButton_->hide();
    bubbleMessagesButton_->hide();
    indexEditDoneButton_->hide();
    hideSubViews();
    addPanel(myNeedBackupPasswordView());
    printAndCopyButton_->hide();
    if (conversation_) conversation_->sizeToCells();
    endBubbleEditMode();
    myNeedBackupPasswordView()->prepareBackupPassword(
        QStringLiteral("Backup Password Required.\r\rPlease enter the password when you backup this iDevice"));
    myNeedBackupPasswordView()->showPanel(0);
    myNeedBackupPasswordView()->setFocus();
}

void mainwindowView::showRegView(quint64 page) {
    // Page 3 does nothing while the options panel is already visible.
    if (page == 3 && !myRegView()->isHidden()) return;
    // Opened twice, the panel still closes back to what was under it the first time.
    if (currentRightViewType_ != kReg) {
        rememberCoveredView();
        setTypes(kReg);
    }
    // The close button shows whenever there is a view to go back to; at the first start that
    // is the connection guide, before any history row is selected.
    const qint64 previous = previousRightViewType_;
    // The test relies on the type values: only a previous type between kLoader and kFacebook that
    // is not kReg counts as something to return to.
    myRegView()->setCloseButtonShown(previous >= kLoader && previous <= kFacebook && previous != kReg);
    hideSubViews();
    addPanel(myRegView());
    printAndCopyButton_->hide();
    myRegView()->showPanel(qint64(page));
}

// Called before the options panel covers the right side. From the list only the scroll position is
// kept; from a conversation the title, the scroll value and whether it sat at the bottom.
void mainwindowView::rememberCoveredView() {
    if (currentRightViewType_ == kIndex) {
        // The list comes back where it is now, not where it was when a conversation was last
        // opened from it.
        setMessageIndexYPos(false);
    } else if (currentRightViewType_ == kBubble) {
        covered_.title = myRightView_->contactName()->text();
        if (const SSMessageTableView* table = myRightView_->MessageScrollView()->table()) {
            const QScrollBar* bar = table->verticalScrollBar();
            covered_.scroll = bar->value();
            covered_.atEnd = bar->value() >= bar->maximum();
        }
    }
}

void mainwindowView::showCoveredBubbleView() {
    // The area comes back without a title; the conversation's goes in before the bubbles are
    // laid out under it.
    showRightView();
    myRightView_->contactName()->setText(covered_.title);
    showBubbleView();
    // A conversation that was at its end is scrolled to the end again, so rows added meanwhile are
    // in view; otherwise the saved scroll value is restored.
    if (covered_.atEnd) {
        scrollBubbleView(false);
    } else if (SSMessageTableView* table = myRightView_->MessageScrollView()->table()) {
        table->verticalScrollBar()->setValue(covered_.scroll);
    }
}

void mainwindowView::showTrustIDeviceView(qint64 mode) {
    setTypes(kTrustiDevice);
    hideSubViews();
    printAndCopyButton_->hide();
    addPanel(myTrustiDeviceView());
    myTrustiDeviceView()->showPanel(mode);
}

void mainwindowView::showFullDiskAccessView() {
    setTypes(kFullDiskAccess);
    hideSubViews();
    addPanel(myFullDiskAccessView());
    myFullDiskAccessView()->showPanel(0);
}

void mainwindowView::showADeviceInfoView(qint64 mode) {
    setTypes(kADeviceInfo);
    hideSubViews();
    printAndCopyButton_->hide();
    addPanel(myADeviceInfoView());
    myADeviceInfoView()->showPanel(mode);
}

void mainwindowView::showFacebookView() {
    printAndCopyButton_->hide();
    setTypes(kFacebook);
    hideSubViews();
    addPanel(myFacebookView());
    myFacebookView()->showPanel(1);
}

// ---- helpers ---------------------------------------------------------------------------

void mainwindowView::setMessageIndexYPos(bool forget) {
    if (!conversation_) return;
    conversation_->setCurrentYPos(forget ? -1.0 : double(myRightView_->smsIndexScrollView()->verticalScrollBar()->value()));
}

// With toFoundMessage false, or a row of 0, this scrolls to the end. Otherwise the shared request
// must be of type "message" and name a record of the source on screen; if anything is missing
// nothing scrolls. After scrolling to the record's row the controller's scroll timer is started.
void mainwindowView::scrollBubbleView(bool toFoundMessage) {
    if (!conversation_) return;
    if (!toFoundMessage) {
        conversation_->scrollMessageTableToEnd();
        return;
    }
    const QVariantMap request = commonController::sharedInstance()
                                    .getVar(QStringLiteral("NSDictionary_SCROLL_TIMER_FLICKEROBJECT"))
                                    .toMap();
    if (request.value(QStringLiteral("type")).toString() != QLatin1String("message")) return;
    const TMessageRecordDictionary* records =
        controller_->GetMessageRecordList(controller_->CurrentMessageSourceDisplay(), 0);
    const TMessageRecordPtr record =
        records ? records->value(request.value(QStringLiteral("messagerecordkey")).toString()) : nullptr;
    if (!record) return;
    // Row 0 counts as not laid out: the conversation's end is shown instead, without a blink.
    if (record->CellKey() == 0) {
        conversation_->scrollMessageTableToEnd();
        return;
    }
    conversation_->scrollMessageTableToRow(record->CellKey());
    controller_->startScrollTimer();
}

// The table is resized only when the content rectangle is non-empty, so a hidden or unlaid area
// cannot shrink it to zero.
void mainwindowView::fitBubbleTable() {
    QWidget* table = conversation_ ? conversation_->MessageTableView() : nullptr;
    const QRect content = myRightView_->contentRect();
    if (table && !content.isEmpty()) table->resize(content.size());
}

// A count of 0 disables the button and shows plain "Delete"; a count of 3 shows "Delete (3)" and
// enables it.
void mainwindowView::updateBubbleDeleteButtonText(quint64 count) {
    if (count == 0) {
        bubbleDeleteButton_->setText(QStringLiteral("Delete"));
        bubbleDeleteButton_->setEnabled(false);
    } else {
        bubbleDeleteButton_->setText(QStringLiteral("Delete (%1)").arg(count));
        bubbleDeleteButton_->setEnabled(true);
    }
    bubbleDeleteButton_->update();
}

// ---- sectioned progress of the main loader ----------------------------------------------

void mainwindowView::setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                                          quint64 notifyType) {
    // The progress methods here only forward to the section table; it does the arithmetic and
    // reaches the loader's bar through MainProgress.
    mainProgress_->table.setupProgressSection(section, percent, max, type, notifyType);
}

void mainwindowView::setProgressPos(quint64 section, double pos, quint64 notifyType) {
    mainProgress_->table.setProgressPos(section, pos, notifyType);
}

void mainwindowView::setProgressInc(quint64 section, double inc, quint64 notifyType) {
    mainProgress_->table.setProgressInc(section, inc, notifyType);
}

void mainwindowView::setProgressPosVariable(quint64 section, quint64 percent) {
    mainProgress_->table.setProgressPosVariable(section, percent);
}

// The reference points into the table owned by mainProgress_, so it stays valid only while this
// view exists.
const SectionedProgress::SectionTable& mainwindowView::mainProgressDictionary() const {
    return mainProgress_->table.mainProgressDictionary();
}

// ---- layout and painting ----------------------------------------------------------------

void mainwindowView::layoutParts() {
    const int w = width();
    const int h = height();
    const int bandTop = h - S::kBottomBandHeight;
    // Centres the 28 px band buttons in the band: with a 40 px band they start 6 px below its top.
    const int buttonTop = bandTop + (S::kBottomBandHeight - 28) / 2;
    if (myHistoryIndexView_) myHistoryIndexView_->setGeometry(0, 0, S::kHistoryWidth, bandTop);
    segmentControlBackPanel_->setGeometry(0, bandTop, S::kHistoryWidth, S::kBottomBandHeight);
    registerAndOptionButton_->move(12, bandTop + (S::kBottomBandHeight - registerAndOptionButton_->height()) / 2);
    // The indicator is 6 px high, so -3 puts its middle on the band's centre line.
    backupProgressIndicator_->move(52, bandTop + S::kBottomBandHeight / 2 - 3);

    // Left cluster of the band: the buttons of the conversation area, side by side.
    int x = S::kRightAreaLeft;
    // Every button is moved, but only visible ones advance x by their width plus 8, so the visible
    // buttons form a gap-free row and a hidden one sits where the next visible one starts.
    for (QWidget* button : std::initializer_list<QWidget*>{bubbleMessagesButton_, indexEditDoneButton_,
                                                           bubbleEditCancelButton_, bubbleClearAllButton_,
                                                           bubbleDeleteButton_, smsPrintButton_, reloadiDeviceButton_}) {
        button->move(x, buttonTop);
        if (!button->isHidden()) x += button->width() + 8;
    }
    printAndCopyButton_->move(w - S::kRightAreaRightMargin - printAndCopyButton_->width(),
                              bandTop + (S::kBottomBandHeight - printAndCopyButton_->height()) / 2);

    // The area's parts follow the type only for kLoader through kBubble while it is visible; in
    // any other case -1 is passed.
    if (!myRightView_->isHidden() && currentRightViewType_ >= kLoader && currentRightViewType_ <= kBubble)
        myRightView_->showRightView(currentRightViewType_, inSearchMode());
    else
        myRightView_->showRightView(-1, inSearchMode());
    for (rightPanelView* panel : panels_)
        panel->setGeometry(S::kHistoryWidth, 0, w - S::kHistoryWidth, h);
    // The search page keeps the right-hand area's width.
    if (!mySearchListView_->isHidden())
        mySearchListView_->resize(myRightView_->width(), mySearchListView_->height());
}

void mainwindowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void mainwindowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), S::kWindowBackground);
    painter.fillRect(QRect(0, 0, S::kHistoryWidth, height()), S::kSidebarBackground);
    painter.setPen(S::kSidebarSeparator);
    // Half-pixel offsets put each 1 px line on a pixel centre, so it is drawn sharp rather than
    // spread over two pixels.
    painter.drawLine(QPointF(S::kHistoryWidth - 0.5, 0), QPointF(S::kHistoryWidth - 0.5, height()));
    painter.drawLine(QPointF(0, height() - S::kBottomBandHeight + 0.5),
                     QPointF(S::kHistoryWidth, height() - S::kBottomBandHeight + 0.5));
}
