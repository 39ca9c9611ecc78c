#include "mainwindow/rightView.h"

#include "mainwindow/controls/smsPanelView.h"

#include "mainwindow/MainWindowStyle.h"
#include "mainwindow/loaderView.h"
#include "platform/AppFont.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>

namespace S = MainWindowStyle;

namespace {

int nearest(double value) { return int(std::lround(value)); }

// A themed bar; its first look, until the window's theme operations restyle it.
smsPanelView* makeBar(const QString& name, quint64 panelType, QWidget* parent) {
    auto* bar = new smsPanelView(parent);
    bar->setObjectName(name);
    bar->setPanelType(panelType);
    bar->updateTheme();
    return bar;
}

QToolButton* makeSegment(const QString& icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setIcon(S::svgIcon(icon));
    button->setToolTip(tip);
    button->setFixedSize(34, 24);
    return button;
}

// Texts of the source buttons by message source 0-6.
const char* const kSourceTitles[7] = {"iOS Messages", "WhatsApp",          "WA Business",
                                      "Messenger",    "Android Messages", "WhatsApp",
                                      "WA Business"};

}  // namespace

rightView::rightView(QWidget* parent)
    : QWidget(parent),
      messageSourceBox_(new QWidget(this)),
      contactName_(nullptr),
      segmentControlDBTypeMain_(nullptr),
      dbTypeGroup_(new QButtonGroup(this)),
      buttonSearch_(nullptr),
      bubbleTopPanel_(makeBar(QStringLiteral("bubbleTopPanel"), 1, this)),
      bubbleBottomPanel_(makeBar(QStringLiteral("bubbleBottomPanel"), 2, this)),
      smsIndexScrollView_(new QScrollArea(this)),
      MessageScrollView_(new QScrollArea(this)),
      myLoaderView_(new loaderView(this)) {
    setObjectName(QStringLiteral("rightView"));
    messageSourceBox_->setObjectName(QStringLiteral("messageSourceBox"));

    for (quint64 source = 0; source < 7; ++source) {
        auto* button = new QPushButton(QString::fromLatin1(kSourceTitles[source]), messageSourceBox_);
        button->setObjectName(QStringLiteral("sourceButton%1").arg(source));
        button->setProperty("tag", source);
        button->setFont(AppFont::font(12));
        button->resize(S::kSourceButtonWidth, S::kSourceButtonHeight);
        button->hide();
        sourceButtons_[source] = button;
    }

    segmentControlDBTypeMain_ = new QWidget(bubbleTopPanel_);
    segmentControlDBTypeMain_->setObjectName(QStringLiteral("segmentControlDBTypeMain"));
    auto* segments = new QHBoxLayout(segmentControlDBTypeMain_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* normal = makeSegment(QStringLiteral("toolbar_message_fill"), QStringLiteral("Messages"),
                               segmentControlDBTypeMain_);
    auto* deleted = makeSegment(QStringLiteral("toolbar_message"), QStringLiteral("Deleted Messages"),
                                segmentControlDBTypeMain_);
    normal->setChecked(true);
    dbTypeGroup_->addButton(normal, 0);
    dbTypeGroup_->addButton(deleted, 1);
    dbTypeGroup_->setExclusive(true);
    segments->addWidget(normal);
    segments->addWidget(deleted);
    segmentControlDBTypeMain_->adjustSize();
    segmentControlDBTypeMain_->hide();

    buttonSearch_ = new QToolButton(bubbleTopPanel_);
    buttonSearch_->setObjectName(QStringLiteral("buttonSearch"));
    buttonSearch_->setIcon(S::svgIcon(QStringLiteral("toolbar_search")));
    buttonSearch_->setToolTip(QStringLiteral("Search"));
    buttonSearch_->setFixedSize(34, 24);
    buttonSearch_->hide();

    contactName_ = new QPushButton(bubbleTopPanel_);
    contactName_->setObjectName(QStringLiteral("contactName"));
    contactName_->setFlat(true);
    contactName_->setFont(AppFont::font(13, true));

    for (QScrollArea* area : {smsIndexScrollView_, MessageScrollView_}) {
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setWidgetResizable(false);
        area->setBackgroundRole(QPalette::Base);
        area->hide();
    }
    smsIndexScrollView_->setObjectName(QStringLiteral("smsIndexScrollView"));
    MessageScrollView_->setObjectName(QStringLiteral("MessageScrollView"));
    myLoaderView_->hide();
}

void rightView::setMySearchListView(QWidget* view) {
    mySearchListView_ = view;
    if (view) {
        view->setParent(this);
        view->hide();
    }
}

void rightView::placeTopPanelControls() {
    const QSize panel = bubbleTopPanel_->size();
    const QSize seg = segmentControlDBTypeMain_->size();
    segmentControlDBTypeMain_->move(S::kSegmentEdge, (panel.height() - seg.height()) / 2);
    buttonSearch_->move(panel.width() - buttonSearch_->width() - S::kSegmentEdge,
                        (panel.height() - buttonSearch_->height()) / 2);
    const int nameLeft = S::kSegmentEdge * 2 + seg.width();
    contactName_->setGeometry(nameLeft, 4, std::max(0, panel.width() - 2 * nameLeft), panel.height() - 8);
}

void rightView::showRightView(qint64 type, bool inSearchMode) {
    QWidget* super = parentWidget();
    if (super) {
        setGeometry(S::kRightAreaLeft, 0,
                    std::max(0, super->width() - S::kHistoryWidth - 2 * S::kRightAreaRightMargin),
                    std::max(0, super->height() - S::kBottomBandHeight));
    }
    const int w = width();
    const int h = height();
    const int above = inSearchMode && mySearchListView_ ? mySearchListView_->height() : S::kSourceStripHeight;

    bubbleTopPanel_->setGeometry(0, above, w, S::kTopPanelHeight);
    bubbleBottomPanel_->setGeometry(0, h - S::kBottomPanelHeight, w, S::kBottomPanelHeight);
    placeTopPanelControls();
    // The top panel overlaps the content by 1, the content the bottom panel by 4.
    const int top = above + S::kTopPanelHeight - 1;
    content_ = QRect(0, top, w, std::max(0, h - S::kBottomPanelHeight + 4 - top));

    switch (type) {
        case 0:
            myLoaderView_->setGeometry(content_);
            myLoaderView_->show();
            myLoaderView_->stackUnder(bubbleBottomPanel_);
            break;
        case 1:
            smsIndexScrollView_->setGeometry(content_);
            myLoaderView_->setGeometry(content_);
            smsIndexScrollView_->show();
            smsIndexScrollView_->stackUnder(bubbleBottomPanel_);
            break;
        case 2:
            smsIndexScrollView_->setGeometry(content_);
            MessageScrollView_->setGeometry(content_);
            myLoaderView_->setGeometry(content_);
            MessageScrollView_->show();
            MessageScrollView_->stackUnder(bubbleBottomPanel_);
            break;
        default: break;
    }
    bubbleTopPanel_->raise();

    if (inSearchMode && mySearchListView_) {
        messageSourceBox_->hide();
        mySearchListView_->move(0, 0);
        mySearchListView_->show();
        mySearchListView_->raise();
    } else {
        if (mySearchListView_) mySearchListView_->hide();
        messageSourceBox_->setGeometry(0, 0, w, S::kSourceStripHeight);
        messageSourceBox_->show();
        messageSourceBox_->raise();
        updateMessageSourceButtonsOrigin();
    }
}

void rightView::showMessageSourceButtons(bool, bool, bool, bool existSMSAndroid, bool existWhatsAppAndroid,
                                         bool existWABusinessAndroid, bool existMessenger) {
    if (existSMSAndroid) buttonAndroidSMS()->show();
    if (existWhatsAppAndroid) buttonAndroidWhatsApp()->show();
    if (existWABusinessAndroid) buttonAndroidWABusiness()->show();
    if (existMessenger) buttonMessenger()->show();
}

void rightView::hideMessageSourceButtons() {
    for (auto* button : sourceButtons_) button->hide();
}

void rightView::updateMessageSourceButtonsSize(quint64 source) {
    currentMessageSourceButtonsCombination_ = qint64(source);
    auto sizeFamily = [&](quint64 first) {
        for (quint64 s = first; s < first + 3; ++s)
            sourceButtons_[s]->resize(S::kSourceButtonWidth,
                                      s == source ? S::kSourceButtonHeightSelected : S::kSourceButtonHeight);
    };
    if (source <= 2) sizeFamily(0);
    else if (source == 3) buttonMessenger()->resize(S::kSourceButtonWidth, S::kSourceButtonHeightSelected);
    else if (source <= 6) sizeFamily(4);
}

void rightView::updateMessageSourceButtonsOrigin() {
    const std::array<QPushButton*, 4> order{buttonAndroidSMS(), buttonAndroidWhatsApp(), buttonAndroidWABusiness(),
                                            buttonMessenger()};
    int n = 0;
    for (auto* button : order) n += button->isHidden() ? 0 : 1;
    const int stripWidth = messageSourceBox_->width();
    int x = 0;
    if (n == 1) x = nearest((stripWidth - S::kSourceButtonWidth) / 2.0);
    else if (n == 2) x = nearest(stripWidth / 2.0) - S::kSourceButtonWidth;
    else x = nearest((stripWidth - S::kSourceButtonWidth) / 2.0) - S::kSourceButtonWidth;
    for (auto* button : order) {
        if (button->isHidden()) continue;
        // Bottoms meet the top panel, 2 below the strip's edge, as in the original layout.
        button->move(x, S::kSourceStripHeight - button->height() + 2);
        x += S::kSourceButtonStep;
    }
}
