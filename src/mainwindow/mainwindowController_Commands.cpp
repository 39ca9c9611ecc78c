// The window's commands: the menus, the buttons of the band and of the right-hand area, the
// closing of the options panel, the About panel, printing, and the flicker of a search hit.
#include "mainwindow/mainwindowController.h"

#include "controls/iDeviceButton1View.h"
#include "controls/iDeviceButton3View.h"
#include "conversation/widgets/SSMessageScrollView.h"
#include "conversation/widgets/SSMessageTableView.h"
#include "mainwindow/conversationAreaAdapter.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "mainwindow/listPanelsProtocol.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightPanelView.h"
#include "mainwindow/rightView.h"
#include "mainwindow/saveOptionPanelProtocol.h"
#include "mainwindow/windowListPanels.h"
#include "model/commonController.h"
#include "panels/registerManager.h"
#include "panels/widgets/ContactListController.h"
#include "panels/widgets/ContactListView.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#ifndef PAVRONDEL_BUILD_NUMBER
// The build number falls back to "1" when the build does not define it; it must expand to a string
// literal for QStringLiteral in bundleVersion.
#define PAVRONDEL_BUILD_NUMBER "1"
#endif

namespace {

// Keys in the shared commonController store. The object key holds a map describing the hit to
// flicker, and the count key holds the tick count.
const QString kFlickerObjectKey = QStringLiteral("NSDictionary_SCROLL_TIMER_FLICKEROBJECT");
const QString kFlickerCountKey = QStringLiteral("NSNumber_SCROLL_TIMER_COUNT");
// Traced through scrollTimerOnTime: ticks with counts 1 to 4 toggle the highlight and the fifth
// tick ends it, so a flicker lasts about 5 × 200 = 1000 ms.
constexpr int kFlickerIntervalMs = 200;
constexpr qint64 kFlickerTicks = 5;
// The list's rows are found at this x, inside every row.
constexpr double kFlickerProbeX = 20;

}  // namespace

// ---- menus and connections ------------------------------------------------------------------

void mainwindowController::makeMenus() {
    QMenuBar* bar = window_->menuBar();
    // Titled by the start, as the application menu is.
    menuMain_ = bar->addMenu(QString());
    menuMain_->setObjectName(QStringLiteral("menuMain"));
    menuItemAbout_ = menuMain_->addAction(QString());
    connect(menuItemAbout_, &QAction::triggered, this, [this] { menuAboutClick(); });
    menuMain_->addSeparator();
    QAction* options = menuMain_->addAction(QStringLiteral("Options..."));
    options->setShortcut(QKeySequence::Preferences);
    connect(options, &QAction::triggered, this, [this] { menuOptionsClick(); });
    menuItemUpdate_ = menuMain_->addAction(QStringLiteral("Check for Updates..."));
    connect(menuItemUpdate_, &QAction::triggered, this, [this] { softwareUpdate(); });
    menuMain_->addSeparator();
    menuItemHide_ = menuMain_->addAction(QString());
    menuItemHide_->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    // Hide minimizes the window rather than hiding the application.
    connect(menuItemHide_, &QAction::triggered, window_, &QWidget::showMinimized);
    menuItemQuit_ = menuMain_->addAction(QString());
    menuItemQuit_->setShortcut(QKeySequence::Quit);
    connect(menuItemQuit_, &QAction::triggered, window_, &QWidget::close);

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    openAction_ = file->addAction(QStringLiteral("Open..."));
    openAction_->setShortcut(QKeySequence::Open);
    connect(openAction_, &QAction::triggered, this, [this] { openDocument(); });
    file->addSeparator();
    printPageAction_ = file->addAction(QStringLiteral("Print Page..."));
    printPageAction_->setShortcut(QKeySequence::Print);
    connect(printPageAction_, &QAction::triggered, this, [this] { printPageClick(); });
    printAllAction_ = file->addAction(QStringLiteral("Print All..."));
    connect(printAllAction_, &QAction::triggered, this, [this] { printAllClick(); });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    menuItemWeb_ = help->addAction(QStringLiteral("Pavrondel Website"));
    connect(menuItemWeb_, &QAction::triggered, this, [this] { this->web(); });
    QAction* privacy = help->addAction(QStringLiteral("Privacy Note"));
    connect(privacy, &QAction::triggered, this, [this] { privacyPolicyClick(); });
    // The service can be configured in the settings while the program runs.
    connect(menuMain_, &QMenu::aboutToShow, this, [this] { updateServiceMenuItems(); });
    connect(help, &QMenu::aboutToShow, this, [this] { updateServiceMenuItems(); });
    // Sets the enabled state now so the items are right even before a menu is first opened.
    updateServiceMenuItems();
}

void mainwindowController::updateServiceMenuItems() {
    // Checking for updates needs a fully configured service, not just a base URL.
    const bool configured = registerManager::isConfigured();
    if (menuItemUpdate_) menuItemUpdate_->setEnabled(configured);
    // The home page needs the service's address only.
    if (menuItemWeb_) menuItemWeb_->setEnabled(!registerManager::baseURL().isEmpty());
}

void mainwindowController::connectWindowCommands() {
    // Serves as the fallback list panels whenever listPanels_ is not set; see ContactNameClick.
    windowListPanels_ = std::make_unique<windowListPanels>(*this);
    mainwindowView* view = myMainwindowView_;
    connect(view->bubbleEditCancelButton(), &iDeviceButtonView::actionSent, this,
            [this] { bubbleEditCancelClick(); });
    connect(view->indexEditDoneButton(), &iDeviceButtonView::actionSent, this,
            [this] { smsIndexEditDoneClick(); });
    connect(view->bubbleMessagesButton(), &iDeviceButtonView::actionSent, this,
            [this] { bubbleMessagesClick(); });
    connect(view->registerAndOptionButton(), &QToolButton::clicked, this,
            [this] { registerAndOptionClick(); });
    connect(view->reloadiDeviceButton(), &QPushButton::clicked, this, [this] { reloadiDevice(); });
    connect(view->debugButton(), &QPushButton::clicked, this, [this] { debugButtonClick(); });
    connect(view->myRightView()->contactName(), &QPushButton::clicked, this, [this] { ContactNameClick(); });
    // The print commands follow the right-hand area: only a conversation on screen prints.
    connect(view, &mainwindowView::rightViewTypeChanged, this, [this] { updatePrintCommands(); });
    updatePrintCommands();
    // Without a contact list controller the close button is simply not wired.
    if (ContactListController* contacts = view->myContactListController())
        connect(contacts->myContactListView()->contactListClose(), &QPushButton::clicked, this,
                [this] { ContactListCloseClick(); });
    // The two segments are found by object name, printAndCopySegment0 and printAndCopySegment1. A
    // segment that is missing is skipped silently.
    for (int segment = 0; segment < 2; ++segment) {
        auto* button = view->printAndCopyButton()->findChild<QToolButton*>(
            QStringLiteral("printAndCopySegment%1").arg(segment));
        if (button)
            connect(button, &QToolButton::clicked, this, [this, segment] { printAndCopyClick(segment); });
    }
}

// ---- simple commands --------------------------------------------------------------------------

void mainwindowController::web() {
    // Without a configured service there is no home page to open.
    if (registerManager::baseURL().isEmpty()) return;
    // A urlOpener_ hook, when set, takes the place of the desktop's default browser.
    const QUrl url(myRegisterManager_->getHomeURL());
    if (urlOpener_)
        urlOpener_(url);
    else
        QDesktopServices::openUrl(url);
}

void mainwindowController::bubbleEditCancelClick() {
    // The copy view is closed before edit mode is toggled off.
    myMainwindowView_->hideCopyView();
    myMainwindowView_->toggleSMSBubbleEditCancel();
}

void mainwindowController::smsIndexEditDoneClick() { myMainwindowView_->toggleSMSIndexEditDone(); }

void mainwindowController::bubbleMessagesClick() {
    // Guarded by dontClick. The title is cleared because the index view shows no single contact.
    if (dontClick()) return;
    myMainwindowView_->myRightView()->contactName()->setText(QString());
    myMainwindowView_->showIndexView();
}

void mainwindowController::menuOptionsClick() { myMainwindowView_->showRegView(4); }

void mainwindowController::registerAndOptionCloseClick() {
    mainwindowView* view = myMainwindowView_;
    // Only a previous view from kLoader through kFacebook, other than kReg itself, is restored. In
    // any other case this returns before hidePanel, so the options panel stays open. This relies
    // on the order of those enum values.
    const qint64 previous = view->previousRightViewType();
    if (previous < mainwindowView::kLoader || previous > mainwindowView::kFacebook ||
        previous == mainwindowView::kReg)
        return;
    view->myRegView()->hidePanel();
    switch (previous) {
        case mainwindowView::kLoader:
            view->showRightView();
            // The loader area is shown again with false as its second argument.
            view->myRightView()->showRightView(mainwindowView::kLoader, false);
            break;
        case mainwindowView::kIndex:
            view->showIndexView();
            break;
        case mainwindowView::kBubble:
            // The conversation stays as the user left it: its title, and where it was scrolled.
            view->showCoveredBubbleView();
            break;
        case mainwindowView::kNeedBackupPassword:
            view->showNeedBackupPasswordView();
            break;
        case mainwindowView::kTrustiDevice:
            // The trust view reopens in the mode it had when the options panel covered it.
            view->showTrustIDeviceView(view->myTrustiDeviceView()->mode());
            break;
        case mainwindowView::kFullDiskAccess:
            view->showFullDiskAccessView();
            break;
        case mainwindowView::kADeviceInfo:
            view->showADeviceInfoView(view->myADeviceInfoView()->mode());
            break;
        case mainwindowView::kFacebook:
            view->showFacebookView();
            break;
        // Types in the range that are not listed only hide the panel, leaving the right area as it
        // was.
        default:
            break;
    }
}

QString mainwindowController::bundleVersion() { return QStringLiteral(PAVRONDEL_BUILD_NUMBER); }

QString mainwindowController::aboutCredits() {
    // The processor the program was built for, as the system names it.
    return QStringLiteral("Built for %1").arg(QSysInfo::buildCpuArchitecture());
}

void mainwindowController::menuAboutClick() {
    const QString name = QStringLiteral("Pavrondel");
    const QString credits = aboutCredits();
    // An aboutPanel_ hook, when set, replaces the message box entirely.
    if (aboutPanel_) {
        aboutPanel_(name, credits);
        return;
    }
    // The platform's About box: the name, the version, and the credits centred in 10-point
    // text of the control text colour.
    QMessageBox box(window_);
    box.setWindowTitle(QStringLiteral("About %1").arg(name));
    box.setIconPixmap(QIcon(QStringLiteral(":/images/appicon.svg")).pixmap(64, 64));
    box.setTextFormat(Qt::RichText);
    // Rich text is used, so every inserted value is HTML-escaped first.
    box.setText(QStringLiteral("<p align=\"center\"><b>%1</b><br/>%2 (%3)</p>"
                               "<p align=\"center\" style=\"font-size:10px\">%4</p>")
                    .arg(name.toHtmlEscaped(), QCoreApplication::applicationVersion().toHtmlEscaped(),
                         bundleVersion().toHtmlEscaped(), credits.toHtmlEscaped()));
    // Runs modally, blocking until the box is dismissed.
    box.exec();
}

// ---- printing and the save panel --------------------------------------------------------------

TMessageIndexRecordPtr mainwindowController::conversationOnScreen() const {
    // Only the bubble view shows a conversation. The key from the conversation area is looked up
    // in the index list for the source and database type on display; an empty key or a missing
    // entry yields nullptr.
    if (!myMainwindowView_ || myMainwindowView_->currentRightViewType() != mainwindowView::kBubble) return nullptr;
    const conversationAreaProtocol* area = conversation_.get();
    const QString key = area ? area->CurrentMessageRecordIndex() : QString();
    if (key.isEmpty()) return nullptr;
    const TMessageIndexRecordDictionary* list = GetMessageIndexList(CurrentMessageSourceDisplay_,
                                                                    CurrentDBTypeMainDisplay_);
    return list ? list->value(key) : nullptr;
}

void mainwindowController::updatePrintCommands() {
    // Both print actions are enabled only while the bubble view is current.
    const bool bubbles =
        myMainwindowView_ && myMainwindowView_->currentRightViewType() == mainwindowView::kBubble;
    for (QAction* action : {printPageAction_, printAllAction_})
        if (action) action->setEnabled(bubbles);
}

void mainwindowController::printMessages(bool wholeTable) {
    // The bubble scroll view (as shown) or the bubble table (all of it) prints; tests give a
    // print command of their own.
    const TMessageIndexRecordPtr conversation = conversationOnScreen();
    // With no conversation on screen, nothing prints and the shared print name is left untouched.
    if (!conversation) return;
    // The header and the suggested file name are the shown conversation's, whatever a save
    // or printout through the save panel left in the setting.
    commonController::sharedInstance().setVar(QStringLiteral("CURRENT_PRINT_NAME"), conversation->GetDisplayName());
    // A printCommand_ hook, when set, receives the page-or-all choice instead of the views.
    if (printCommand_) {
        printCommand_(wholeTable);
        return;
    }
    if (wholeTable) {
        // Only a conversationAreaAdapter exposes the table view. With any other area type, or no
        // table, Print All does nothing.
        if (auto* area = dynamic_cast<conversationAreaAdapter*>(conversationArea()); area && area->tableView())
            area->tableView()->print();
    } else if (SSMessageScrollView* scroll = myMainwindowView_->myRightView()->MessageScrollView()) {
        scroll->print();
    }
}

void mainwindowController::printPageClick() {
    // The print or save option view is closed first so it is not left open over the conversation
    // being printed.
    myMainwindowView_->hidePrintOrSaveOptionView(1);
    printMessages(false);
}

void mainwindowController::printAllClick() {
    myMainwindowView_->hidePrintOrSaveOptionView(1);
    printMessages(true);
}

void mainwindowController::printAndCopyClick(qint64 segment) {
    // A saveOptionPanel_ hook takes precedence over the view. Segment 0 passes true and segment 1
    // passes false.
    if (saveOptionPanel_)
        saveOptionPanel_->showSaveOptionView(segment == 0);
    else
        myMainwindowView_->showSaveOptionView(segment == 0);
}

// ---- contact and search lists -------------------------------------------------------------------

void mainwindowController::ContactNameClick() {
    // The contact list opens only from a conversation. A listPanels_ override is preferred over
    // the window's own panels.
    if (myMainwindowView_->currentRightViewType() != mainwindowView::kBubble) return;
    (listPanels_ ? listPanels_ : windowListPanels_.get())->showContactListView();
}

void mainwindowController::ContactListCloseClick() {
    (listPanels_ ? listPanels_ : windowListPanels_.get())->hideContactListView();
}

void mainwindowController::SearchListCloseClick() {
    (listPanels_ ? listPanels_ : windowListPanels_.get())->hideSearchListView();
}

// ---- flicker of a search hit ------------------------------------------------------------------

void mainwindowController::startScrollTimer() {
    // Stopping any earlier timer keeps only one flicker running. Clearing the count restarts the
    // flicker at 1, while the hit description under the object key must already be set by the
    // caller.
    stopScrollTimer();
    commonController::sharedInstance().setVar(kFlickerCountKey, QVariant());
    scrollTimer_ = new QTimer(this);
    scrollTimer_->setInterval(kFlickerIntervalMs);
    connect(scrollTimer_, &QTimer::timeout, this, [this] { scrollTimerOnTime(); });
    scrollTimer_->start();
}

void mainwindowController::stopScrollTimer() {
    if (!scrollTimer_) return;
    scrollTimer_->stop();
    // deleteLater is used because this runs from inside the timer's own timeout slot, through
    // end() in scrollTimerOnTime.
    scrollTimer_->deleteLater();
    scrollTimer_ = nullptr;
}

bool mainwindowController::scrollTimerRunning() const { return scrollTimer_ && scrollTimer_->isActive(); }

void mainwindowController::scrollTimerOnTime() {
    commonController& settings = commonController::sharedInstance();
    // Ending clears both keys, so a stale hit cannot be flickered by a later start.
    auto end = [&] {
        stopScrollTimer();
        settings.setVar(kFlickerCountKey, QVariant());
        settings.setVar(kFlickerObjectKey, QVariant());
    };
    const QVariant stored = settings.getVar(kFlickerCountKey);
    // An unset count counts as the first tick.
    const qint64 count = stored.isValid() ? stored.toLongLong() : 1;
    if (count >= kFlickerTicks) {
        end();
        return;
    }
    settings.setVar(kFlickerCountKey, count + 1);
    const QVariant object = settings.getVar(kFlickerObjectKey);
    // With no hit stored, the flicker ends on the first tick that finds it missing.
    if (!object.isValid()) {
        end();
        return;
    }
    conversationAreaProtocol* area = conversation_.get();
    // With no conversation area, the tick does nothing but the count has already advanced, so the
    // timer still ends on schedule.
    if (!area) return;
    const QVariantMap flicker = object.toMap();
    const QString type = flicker.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("messageindex")) {
        const double y = flicker.value(QStringLiteral("CellYPos")).toDouble();
        // The row is found by probing at a fixed x and the row's stored y position.
        const qint64 row = area->indexRowAtPoint(QPointF(kFlickerProbeX, y));
        // When no row lies at that point this tick is skipped; the count still advances.
        if (row < 0) return;
        // A pressed row is released, and an unpressed row is pressed only while count ≤ 3. Traced:
        // count 1 presses, 2 releases, 3 presses, 4 releases, so the row ends unpressed.
        if (area->pressedIndexRow() == row)
            area->setPressedIndexRow(-1);
        else if (count <= 3)
            area->setPressedIndexRow(row);
        // Redraws the row so the change in its pressed state shows.
        area->updateIndexRow(row);
    } else if (type == QLatin1String("message")) {
        const TMessageRecordDictionary* records = GetMessageRecordList(CurrentMessageSourceDisplay_, 0);
        const QString key = flicker.value(QStringLiteral("messagerecordkey")).toString();
        const TMessageRecordPtr record = records ? records->value(key) : nullptr;
        if (!record) return;
        // Maps the record's cell key to the bubble cell on display; nullopt means the message is
        // not among the shown cells, and the tick does nothing.
        const std::optional<quint64> cellKey = area->bubbleCellKey(qint64(record->CellKey()));
        if (!cellKey) return;
        // Bubbles toggle on every tick with no count limit. Starting unpressed, ticks 1 to 4
        // press, release, press and release.
        if (area->pressedCellKey() == cellKey)
            area->pressCellWithKey(std::nullopt, false);
        else
            area->pressCellWithKey(cellKey, false);
    }
}
