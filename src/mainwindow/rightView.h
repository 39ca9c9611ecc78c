#pragma once

#include <QWidget>

#include <array>

class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QScrollArea;
class QToolButton;
class loaderView;
class smsPanelView;

// The right-hand part of the main window: a strip of message-source buttons (or the search
// list), a top panel with the normal/deleted switch, the contact name and the search button,
// the content (loader, conversation list or bubbles) and a bottom panel. It decides nothing:
// the main window view chooses the content and calls showRightView. Main thread only.
class searchListProtocol;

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
    void updateMessageSourceButtonsSize(quint64 source);
    void updateMessageSourceButtonsOrigin();

    QWidget* messageSourceBox() const { return messageSourceBox_; }
    QPushButton* contactName() const { return contactName_; }
    QWidget* segmentControlDBTypeMain() const { return segmentControlDBTypeMain_; }
    QButtonGroup* segmentControlDBTypeMainGroup() const { return dbTypeGroup_; }
    QToolButton* buttonSearch() const { return buttonSearch_; }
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
    QScrollArea* MessageScrollView() const { return MessageScrollView_; }
    loaderView* myLoaderView() const { return myLoaderView_; }
    QWidget* mySearchListView() const { return mySearchListView_; }
    void setMySearchListView(QWidget* view);
    // The search results page's controls, when the page exists.
    searchListProtocol* mySearchList() const { return mySearchList_; }
    void setMySearchList(searchListProtocol* list) { mySearchList_ = list; }

    // The content rectangle of the last layout.
    QRect contentRect() const { return content_; }

private:
    void placeTopPanelControls();

    QWidget* messageSourceBox_;
    QPushButton* contactName_;
    QWidget* segmentControlDBTypeMain_;
    QButtonGroup* dbTypeGroup_;
    QToolButton* buttonSearch_;
    std::array<QPushButton*, 7> sourceButtons_{};
    smsPanelView* bubbleTopPanel_;
    smsPanelView* bubbleBottomPanel_;
    QScrollArea* smsIndexScrollView_;
    QScrollArea* MessageScrollView_;
    loaderView* myLoaderView_;
    QWidget* mySearchListView_ = nullptr;
    searchListProtocol* mySearchList_ = nullptr;
    QRect content_;
    qint64 currentMessageSourceButtonsCombination_ = -1;
};
