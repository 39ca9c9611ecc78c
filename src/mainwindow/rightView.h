#pragma once

#include "conversation/widgets/SSMessageScrollView.h"
#include "controls/NSCustomSegmentedControl.h"

#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>

class QPushButton;
class QScrollArea;
class loaderView;
class searchListProtocol;
class smsPanelView;

// The right-hand part of the main window: a strip of message-source buttons (or the search
// list), a top panel with the normal/deleted switch, the contact name and the search button,
// the content (loader, conversation list or bubbles) and a bottom panel. It decides nothing:
// the main window view chooses the content and calls showRightView.
//
// Its layout is defined with y upwards (frames by their lower-left corner, as the window's
// other views describe theirs); frameBottomUp and setFrameBottomUp convert, and nothing else
// here flips coordinates. Main thread only.
class rightView : public QWidget {
    Q_OBJECT
public:
    explicit rightView(QWidget* parent = nullptr);

    // Lays the area out beside the history list for content type t (0 loader, 1 conversation
    // list, 2 bubbles; any other value leaves the content as it is) and the search mode.
    void showRightView(qint64 type, bool inSearchMode);

    // The four Android and Messenger buttons whose flags are set are shown; the iPhone flags
    // have no effect and nothing is hidden here.
    void showMessageSourceButtons(bool existSMSiOS, bool existWhatsAppiOS, bool existWABusinessiOS,
                                  bool existSMSAndroid, bool existWhatsAppAndroid, bool existWABusinessAndroid,
                                  bool existMessenger);
    void hideMessageSourceButtons();
    // The buttons of the source's family: the source's one large, the others small.
    void updateMessageSourceButtonsSize(quint64 source);
    // Places the visible Android and Messenger buttons: one centred, two meeting at the
    // strip's centre, of three the middle one centred, four as a centred row.
    void updateMessageSourceButtonsOrigin();
    qint64 currentMessageSourceButtonsCombination() const { return currentMessageSourceButtonsCombination_; }
    // The Android messages button's picture, a bundle image ("googlemessages", "samsungmessages").
    void setAndroidSMSButtonImage(const QString& name);
    QString androidSMSButtonImage() const { return androidSMSButtonImage_; }

    QWidget* messageSourceBox() const { return messageSourceBox_; }
    QPushButton* contactName() const { return contactName_; }
    // Segment 0 normal messages, 1 deleted ones; both keep the light look on any desktop theme.
    NSCustomSegmentedControl* segmentControlDBTypeMain() const { return segmentControlDBTypeMain_; }
    NSCustomSegmentedControl* buttonSearch() const { return buttonSearch_; }
    QPushButton* buttoniOSSMS() const { return sourceButtons_[0]; }
    QPushButton* buttoniOSWhatsApp() const { return sourceButtons_[1]; }
    QPushButton* buttoniOSWABusiness() const { return sourceButtons_[2]; }
    QPushButton* buttonMessenger() const { return sourceButtons_[3]; }
    QPushButton* buttonAndroidSMS() const { return sourceButtons_[4]; }
    QPushButton* buttonAndroidWhatsApp() const { return sourceButtons_[5]; }
    QPushButton* buttonAndroidWABusiness() const { return sourceButtons_[6]; }
    // The button of a message source 0-6.
    QPushButton* sourceButton(quint64 source) const { return source < 7 ? sourceButtons_[source] : nullptr; }
    smsPanelView* bubbleTopPanel() const { return bubbleTopPanel_; }
    smsPanelView* bubbleBottomPanel() const { return bubbleBottomPanel_; }
    QScrollArea* smsIndexScrollView() const { return smsIndexScrollView_; }
    SSMessageScrollView* MessageScrollView() const { return MessageScrollView_; }
    loaderView* myLoaderView() const { return myLoaderView_; }
    QWidget* mySearchListView() const { return mySearchListView_; }
    void setMySearchListView(QWidget* view);
    // The search results page's controls, when the page exists.
    searchListProtocol* mySearchList() const { return mySearchList_; }
    void setMySearchList(searchListProtocol* list) { mySearchList_ = list; }
    // Sizes the conversation list for a layout with the list's content: given the scroll
    // view's size, it sets the cells to (width, 61) and fits the list to them.
    void setConversationListSizer(std::function<void(QSize)> sizer) {
        conversationListSizer_ = std::move(sizer);
    }

    // The content rectangle of the last layout (widget coordinates).
    QRect contentRect() const { return content_; }

    // A child's frame in its parent's coordinates with y upwards, and the reverse.
    static QRectF frameBottomUp(const QWidget* widget);
    static void setFrameBottomUp(QWidget* widget, const QRectF& frame);

private:
    // One-time set-up of the panels, the list, the scroll view and the two controls.
    void awakeFromNib();
    void placeTopPanelControls();

    QWidget* messageSourceBox_;
    QPushButton* contactName_ = nullptr;
    NSCustomSegmentedControl* segmentControlDBTypeMain_ = nullptr;
    NSCustomSegmentedControl* buttonSearch_ = nullptr;
    std::array<QPushButton*, 7> sourceButtons_{};
    smsPanelView* bubbleTopPanel_;
    smsPanelView* bubbleBottomPanel_;
    QScrollArea* smsIndexScrollView_;
    SSMessageScrollView* MessageScrollView_;
    loaderView* myLoaderView_;
    QWidget* mySearchListView_ = nullptr;
    searchListProtocol* mySearchList_ = nullptr;
    std::function<void(QSize)> conversationListSizer_;
    QRect content_;
    QString androidSMSButtonImage_;
    qint64 currentMessageSourceButtonsCombination_ = -1;
};
