#pragma once

#include "model/MessageManager.h"
#include "model/ProgressReceiver.h"
#include "model/SectionedProgress.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ContactListController;
class QButtonGroup;
class SearchListController;
class SearchListView;
class QProgressBar;
class QPushButton;
class QToolButton;
class conversationAreaProtocol;
class historyIndexControllerProtocol;
class iDeviceButton1View;
class iDeviceButton2View;
class iDeviceButton3View;
class iDeviceButton4View;
class loaderView;
class mainwindowController;
class rightPanelView;
class rightView;
class smsPanelView;

// The content of the main window: the history list on the left, the right-hand area beside
// it, the panels that take the area's place (password request, options, trust guide, Full
// Disk Access guide, Android connection guide, Messenger import guide) and the buttons of
// the band below. Every switch of the right-hand area goes through one of its show
// operations, which remember the type shown before in previousRightViewType.
//
// It is also the receiver of the main loader's sectioned progress (notifyType 1).
//
// Main thread only, except the loader entry showLoaderView(bar, text, note, search, svg),
// which a worker may call (it runs synchronously on the main thread).
class mainwindowView : public QWidget, public ProgressReceiver {
    Q_OBJECT
public:
    // Right-area view types.
    enum : qint64 {
        kNone = -1,
        kLoader = 0,
        kIndex = 1,
        kBubble = 2,
        kNeedBackupPassword = 3,
        kReg = 4,
        kTrustiDevice = 5,
        kFullDiskAccess = 6,
        kADeviceInfo = 7,
        kFacebook = 8,
    };

    explicit mainwindowView(mainwindowController* controller, QWidget* parent = nullptr);
    ~mainwindowView() override;

    // Once, at start: wires the history list and the conversation area, titles and hides
    // the buttons of the band.
    void initViews();
    void toggleSMSBubbleEditCancel();
    void toggleSMSIndexEditDone();
    void setSMSIndexEditDone(bool) {}

    // Panel switches.
    void showLoaderView(bool showBar, bool showSpinner, const QString& loaderText, const QString& textNote,
                        bool inSearchMode, const QString& imageSVG);
    // Any thread: runs the above on the main thread with the spinner on.
    void showLoaderView(bool showBar, const QString& loaderText, const QString& textNote, bool inSearchMode,
                        const QString& imageSVG);
    void showLoaderView(const QString& loaderText, const QString& textNote, const QString& imageSVG);
    // The loader with the Start/Stop button of the deleted-message scan: state 0 hides it,
    // 1 "Start Reading Deleted Message", 2 "Stop Reading Deleted Message".
    void showLoaderView(bool showBarAndSpinner, const QString& loaderText, const QString& textNote,
                        bool inSearchMode, qint64 showStartStopReadDeletedMessage, const QString& imageSVG);
    // The loader of a device backup: bar and spinner, the waiting section 1 of the main bar
    // (fixed share, 0 points); with startTimer the backup progress timer fills it slowly.
    void showStartBackup(bool startTimer);
    void showIndexView();
    // The conversation list of a source, filled from the controller's sorted conversations of
    // the database type on screen, then shown; each answers the number of conversations.
    qint64 ShowIndexPanel_iOS_SMS();
    qint64 ShowIndexPanel_Android_SMS();
    qint64 ShowIndexPanel_Messenger();
    qint64 ShowIndexPanel_iOS_WhatsappWABusiness(quint64 source);
    qint64 ShowIndexPanel_Android_whatsappWABusiness(quint64 source);
    void showBubbleView();
    void showBubbleView(bool inSearchMode);
    void showNeedBackupPasswordView();
    void showRegView(quint64 page);
    // Back from the options panel to the conversation it covered: its bubbles with the title and
    // the scroll they had when the panel opened.
    void showCoveredBubbleView();
    void showTrustIDeviceView(qint64 mode);
    void showFullDiskAccessView();
    void showADeviceInfoView(qint64 mode);
    void showFacebookView();
    void hideSubViews();
    void showRightView();
    void showLeftView() {}
    void hideCopyView();

    // Helpers.
    void setMessageIndexYPos(bool forget);
    // false: the bubble table scrolled to the end of the conversation. true: to the search
    // hit named by the blink request, which then blinks (a hit without a bubble row scrolls
    // to the end; no request, another kind or an unknown record: nothing).
    void scrollBubbleView(bool toFoundMessage);
    // Gives the bubble table the size of the right-hand content before its rows are made:
    // the rows are measured for the table's width.
    void fitBubbleTable();
    void updateBubbleDeleteButtonText(quint64 count);
    void hideContactListView();
    // The participant panel: shown on top with its rows built for the selected
    // conversation, or removed when it is already shown.
    void showContactListView();
    // The search page: opened on page 1 with the source's title in search mode, or closed.
    void showSearchListView();
    void hideSearchListView();
    // The conversation list scrolled so that y is at its top.
    void scrollIndexViewTo(double y);
    void hidePrintOrSaveOptionView(int);
    // Opens the save panel at step 1: for printing (the print group in place of the file
    // types, output type 4) or for saving (type 0, the file types from their first row).
    void showSaveOptionView(bool print);

    qint64 currentRightViewType() const { return currentRightViewType_; }
    qint64 previousRightViewType() const { return previousRightViewType_; }

signals:
    // The right-hand area switched to another view type.
    void rightViewTypeChanged(qint64 type);

public:
    // Sectioned progress of the main loader's bar.
    void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                              quint64 notifyType) override;
    void setProgressPos(quint64 section, double pos, quint64 notifyType) override;
    void setProgressInc(quint64 section, double inc, quint64 notifyType) override;
    void setProgressPosVariable(quint64 section, quint64 percent) override;
    const SectionedProgress::SectionTable& mainProgressDictionary() const;

    // Sub-views and controls.
    rightView* myRightView() const { return myRightView_; }
    loaderView* myLoaderView() const;
    QWidget* myHistoryIndexView() const { return myHistoryIndexView_; }
    conversationAreaProtocol* conversationArea() const { return conversation_; }
    rightPanelView* myNeedBackupPasswordView() const { return panels_[0]; }
    rightPanelView* myRegView() const { return panels_[1]; }
    rightPanelView* myTrustiDeviceView() const { return panels_[2]; }
    rightPanelView* myFullDiskAccessView() const { return panels_[3]; }
    rightPanelView* myADeviceInfoView() const { return panels_[4]; }
    rightPanelView* myFacebookView() const { return panels_[5]; }
    // Replaces a panel (types 3 to 8) with a subsystem's own; the view takes ownership.
    void setPanel(qint64 type, rightPanelView* panel);
    void setMyCopyView(QWidget* view);
    QWidget* myCopyView() const { return myCopyView_; }
    void setMyContactListView(QWidget* view);
    QWidget* myContactListView() const { return myContactListView_; }
    SearchListController* mySearchListController() const { return mySearchListController_; }
    ContactListController* myContactListController() const { return myContactListController_; }
    SearchListView* mySearchListView() const { return mySearchListView_; }

    // The bar behind the band below the history list (panel type 1 from the start on).
    smsPanelView* segmentControlBackPanel() const { return segmentControlBackPanel_; }
    QWidget* printAndCopyButton() const { return printAndCopyButton_; }
    QToolButton* registerAndOptionButton() const { return registerAndOptionButton_; }
    iDeviceButton1View* bubbleEditCancelButton() const { return bubbleEditCancelButton_; }
    iDeviceButton4View* bubbleClearAllButton() const { return bubbleClearAllButton_; }
    iDeviceButton3View* bubbleMessagesButton() const { return bubbleMessagesButton_; }
    iDeviceButton2View* bubbleDeleteButton() const { return bubbleDeleteButton_; }
    iDeviceButton1View* indexEditDoneButton() const { return indexEditDoneButton_; }
    iDeviceButton4View* smsPrintButton() const { return smsPrintButton_; }
    QPushButton* reloadiDeviceButton() const { return reloadiDeviceButton_; }
    QPushButton* debugButton() const { return debugButton_; }
    QProgressBar* backupProgressIndicator() const { return backupProgressIndicator_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setTypes(qint64 type);
    void layoutParts();
    void endBubbleEditMode();
    void addPanel(rightPanelView* panel);
    void makeSearchAndContactPanels();
    rightPanelView* panelOf(qint64 type) const;
    bool inSearchMode() const;
    // The common steps of the list fills around the source's own list operation.
    qint64 showIndexPanel(quint64 source,
                          const std::function<void(conversationAreaProtocol&, const MessageManager::IndexSortList*)>& add);

    mainwindowController* controller_;
    rightView* myRightView_;
    QWidget* myHistoryIndexView_ = nullptr;
    conversationAreaProtocol* conversation_ = nullptr;
    rightPanelView* panels_[6] = {};
    QPointer<QWidget> myCopyView_;
    QPointer<QWidget> myContactListView_;
    SearchListController* mySearchListController_ = nullptr;
    ContactListController* myContactListController_ = nullptr;
    SearchListView* mySearchListView_ = nullptr;

    QWidget* printAndCopyButton_;
    QToolButton* registerAndOptionButton_;
    iDeviceButton1View* bubbleEditCancelButton_;
    iDeviceButton4View* bubbleClearAllButton_;
    iDeviceButton3View* bubbleMessagesButton_;
    iDeviceButton2View* bubbleDeleteButton_;
    iDeviceButton1View* indexEditDoneButton_;
    iDeviceButton4View* smsPrintButton_;
    QPushButton* reloadiDeviceButton_;
    QPushButton* debugButton_;
    QProgressBar* backupProgressIndicator_;
    smsPanelView* segmentControlBackPanel_ = nullptr;

    // What the options panel covers, kept when it opens: the conversation's title and where
    // its bubbles were scrolled (at the end, or at a position).
    struct CoveredConversation {
        QString title;
        int scroll = 0;
        bool atEnd = true;
    };
    void rememberCoveredView();
    CoveredConversation covered_;

    qint64 previousRightViewType_ = kNone;
    qint64 currentRightViewType_ = kNone;

    struct MainProgress;
    std::unique_ptr<MainProgress> mainProgress_;
};
