/*
 * Builds and lays out the right-hand message area. The constructor creates the source buttons, the
 * two image controls, both scroll areas and the loader in a hidden state. It ends with
 * awakeFromNib, whose last step places the top-panel controls. showRightView is the layout pass:
 * it sizes the view from its parent and stacks the bottom panel, the content and the top panel
 * upward. It then places either the search list or the source strip and records the content
 * rectangle. All geometry passes through frameBottomUp and setFrameBottomUp, which round to whole
 * pixels, so frames read back after a set reflect that rounding.
 */
#include "mainwindow/rightView.h"

#include "conversation/widgets/SSMessageScrollView.h"
#include "mainwindow/MainWindowStyle.h"
#include "controls/NSCustomSegmentedControl.h"
#include "controls/smsPanelView.h"
#include "mainwindow/loaderView.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>

#include <cmath>

namespace S = MainWindowStyle;

namespace {

// Halves away from zero.
double nearest(double value) { return std::round(value); }

// A themed bar; its first look, until the window's theme operations restyle it.
smsPanelView* makeBar(const QString& name, quint64 panelType, QWidget* parent) {
    // The bar is parented at once, so Qt deletes it together with the view.
    auto* bar = new smsPanelView(parent);
    bar->setObjectName(name);
    bar->setPanelType(panelType);
    bar->updateTheme();
    return bar;
}

// A segmented control of image segments (the toolbar artwork) in the light look, whatever
// the desktop's theme.
NSCustomSegmentedControl* makeImageSegments(const QString& name, const QStringList& images,
                                            const QStringList& tips, QWidget* parent) {
    auto* control = new NSCustomSegmentedControl(parent);
    control->setObjectName(name);
    // The segment count comes from the image list, so images and segments always match one to one.
    control->setSegmentCount(int(images.size()));
    for (int segment = 0; segment < images.size(); ++segment) {
        control->setImage(segment, S::svgIcon(images[segment]));
        // QStringList::value returns a default-constructed string past the end, so a shorter tip
        // list cannot index out of range.
        control->setToolTipForSegment(segment, tips.value(segment));
    }
    QPalette light = control->palette();
    light.setColor(QPalette::Window, QColor(0xf6, 0xf6, 0xf6));
    light.setColor(QPalette::Button, QColor(0xff, 0xff, 0xff));
    light.setColor(QPalette::ButtonText, QColor(Qt::black));
    light.setColor(QPalette::WindowText, QColor(Qt::black));
    control->setPalette(light);
    // The width scales with the count. For example, two segments give 2 × kSegmentWidth, and the
    // single search segment gives one kSegmentWidth.
    control->setFixedSize(S::kSegmentWidth * int(images.size()), S::kSegmentHeight);
    return control;
}

// Texts of the source buttons by message source 0-6.
const char* const kSourceTitles[7] = {"iOS Messages", "WhatsApp",          "WA Business",
                                      "Messenger",    "Android Messages", "WhatsApp",
                                      "WA Business"};

}  // namespace

// The initializer order follows the members' declaration order in the header. Children created
// later stack above earlier siblings until the layout pass calls stackUnder or raise.
rightView::rightView(QWidget* parent)
    : QWidget(parent),
      messageSourceBox_(new QWidget(this)),
      bubbleTopPanel_(makeBar(QStringLiteral("bubbleTopPanel"), 1, this)),
      bubbleBottomPanel_(makeBar(QStringLiteral("bubbleBottomPanel"), 2, this)),
      smsIndexScrollView_(new QScrollArea(this)),
      MessageScrollView_(new SSMessageScrollView(this)),
      myLoaderView_(new loaderView(this)) {
    setObjectName(QStringLiteral("rightView"));
    messageSourceBox_->setObjectName(QStringLiteral("messageSourceBox"));

    // Index 0-6 is the message source, the same index sourceButton() and the named button getters
    // use.
    for (quint64 source = 0; source < 7; ++source) {
        auto* button = new QPushButton(QString::fromLatin1(kSourceTitles[source]), messageSourceBox_);
        button->setObjectName(QStringLiteral("sourceButton%1").arg(source));
        // The "tag" property stores the source index on the button so it can be read back from the
        // widget.
        button->setProperty("tag", source);
        button->setFont(AppFont::font(12));
        button->resize(S::kSourceButtonWidth, S::kSourceButtonHeight);
        // Every source button starts hidden; only showMessageSourceButtons reveals the Android and
        // Messenger ones.
        button->hide();
        sourceButtons_[source] = button;
    }

    segmentControlDBTypeMain_ =
        makeImageSegments(QStringLiteral("segmentControlDBTypeMain"),
                          {QStringLiteral("toolbar_message_fill"), QStringLiteral("toolbar_message")},
                          {QStringLiteral("Messages"), QStringLiteral("Deleted Messages")}, bubbleTopPanel_);
    // Segment 0 starts selected, so the view opens on normal messages.
    segmentControlDBTypeMain_->setSelectedSegment(0);
    segmentControlDBTypeMain_->hide();
    buttonSearch_ = makeImageSegments(QStringLiteral("buttonSearch"), {QStringLiteral("toolbar_search")},
                                      {QStringLiteral("Search")}, bubbleTopPanel_);
    buttonSearch_->hide();

    contactName_ = new QPushButton(bubbleTopPanel_);
    contactName_->setObjectName(QStringLiteral("contactName"));
    contactName_->setFlat(true);
    contactName_->setFont(AppFont::font(13, true));

    smsIndexScrollView_->setObjectName(QStringLiteral("smsIndexScrollView"));
    MessageScrollView_->setObjectName(QStringLiteral("MessageScrollView"));
    // The static_cast gives the initializer list one element type; it compiles because
    // SSMessageScrollView derives from QScrollArea.
    for (QScrollArea* area : {smsIndexScrollView_, static_cast<QScrollArea*>(MessageScrollView_)}) {
        area->setFrameShape(QFrame::NoFrame);
        // With widgetResizable off, the scroll area does not resize its document, which is why
        // case 1 of showRightView can save and restore the document's frame.
        area->setWidgetResizable(false);
        area->hide();
    }
    myLoaderView_->hide();
    // Called last, because it lays out controls that must already exist.
    awakeFromNib();
}

void rightView::awakeFromNib() {
    bubbleTopPanel_->setPanelType(1);
    bubbleBottomPanel_->setPanelType(2);
    // The conversation list scrolls vertically only, its scroller shown while needed, on white.
    smsIndexScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    smsIndexScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette white = smsIndexScrollView_->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    smsIndexScrollView_->setPalette(white);
    smsIndexScrollView_->setBackgroundRole(QPalette::Base);
    smsIndexScrollView_->setAutoFillBackground(true);
    MessageScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MessageScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MessageScrollView_->setBackgroundRole(QPalette::Base);
    MessageScrollView_->initWithAPP();
    // Uses the top panel's size at this moment; showRightView calls this again after the panel's
    // width changes.
    placeTopPanelControls();
}

// A null widget gives an empty rect, and a parentless widget is measured against height 0. For
// example, with parent height 600 and geometry y 100, height 50, the result has y 600 − 100 − 50 =
// 450.
QRectF rightView::frameBottomUp(const QWidget* widget) {
    const QWidget* parent = widget ? widget->parentWidget() : nullptr;
    if (!widget) return {};
    const QRect g = widget->geometry();
    const double parentHeight = parent ? parent->height() : 0;
    return QRectF(g.x(), parentHeight - g.y() - g.height(), g.width(), g.height());
}

// This is the inverse of frameBottomUp, rounding each value and clamping negative sizes to 0. With
// parent height 600, a frame at y 450 and height 50 gets top 600 − 450 − 50 = 100.
void rightView::setFrameBottomUp(QWidget* widget, const QRectF& frame) {
    if (!widget) return;
    const QWidget* parent = widget->parentWidget();
    const double parentHeight = parent ? parent->height() : 0;
    widget->setGeometry(int(nearest(frame.x())), int(nearest(parentHeight - frame.y() - frame.height())),
                        int(nearest(std::max(0.0, frame.width()))),
                        int(nearest(std::max(0.0, frame.height()))));
}

// A null view just clears the pointer. A non-null one is reparented to this view and stays hidden
// until a search-mode layout shows it.
void rightView::setMySearchListView(QWidget* view) {
    mySearchListView_ = view;
    if (view) {
        view->setParent(this);
        view->hide();
    }
}

// Take a panel height of 40 and a control height of 25. Then nearest(15) / 2 gives y 7.5.
// setFrameBottomUp rounds the top to nearest(40 − 7.5 − 25) = 8, leaving 7 below.
void rightView::placeTopPanelControls() {
    // The two controls keep 8 from the panel's sides, centred vertically (the difference is
    // rounded first, then halved).
    const QSizeF panel = bubbleTopPanel_->size();
    const QSizeF seg = segmentControlDBTypeMain_->size();
    const QSizeF search = buttonSearch_->size();
    setFrameBottomUp(
        segmentControlDBTypeMain_,
        QRectF(S::kSegmentEdge, nearest(panel.height() - seg.height()) / 2, seg.width(), seg.height()));
    setFrameBottomUp(buttonSearch_,
                     QRectF(panel.width() - search.width() - S::kSegmentEdge,
                            nearest(panel.height() - search.height()) / 2, search.width(), search.height()));
    // The name starts one edge gap past the segmented control. It is inset by the same amount on
    // the right, so it stays centred in the panel, with 4 pixels above and below.
    const int nameLeft = S::kSegmentEdge * 2 + int(seg.width());
    contactName_->setGeometry(nameLeft, 4, std::max(0, int(panel.width()) - 2 * nameLeft),
                              std::max(0, int(panel.height()) - 8));
}

// Step 1 runs only when the view has a parent. Both sizes are clamped at 0, so a parent narrower
// than the history column gives zero width rather than a negative one.
void rightView::showRightView(qint64 type, bool inSearchMode) {
    // 1. Own frame, beside the history list, above the button band.
    if (QWidget* super = parentWidget()) {
        const double width = std::max(0, super->width() - S::kHistoryWidth - 2 * S::kRightAreaRightMargin);
        const double height = std::max(0, super->height() - S::kBottomBandHeight);
        setFrameBottomUp(this, QRectF(S::kRightAreaLeft, S::kBottomBandHeight, width, height));
    }
    const double w = width();
    const double h = height();
    // The panels follow the area's width; the bottom one stays at the bottom edge.
    setFrameBottomUp(bubbleBottomPanel_, QRectF(0, 0, w, S::kBottomPanelHeight));
    // Read back after the set, so later arithmetic uses the rounded frame.
    const QRectF bottom = frameBottomUp(bubbleBottomPanel_);
    // The top panel keeps its current x and y here. Only types 0-2 move it, so any other type
    // leaves it at its old height.
    QRectF top = frameBottomUp(bubbleTopPanel_);
    top.setWidth(w);
    top.setHeight(S::kTopPanelHeight);

    // 2. The content rectangle: room above the top panel for the source buttons or the search list.
    const double room = inSearchMode && mySearchListView_ ? mySearchListView_->height() : S::kSourceRoomAbove;
    // Take h 600, top height 40, the bottom panel at y 0 with height 30, and room 50. The content
    // height is then 600 − 40 − 30 − 2 − 50 = 478, clamped at 0.
    const QRectF content(bottom.x(), bottom.y() + bottom.height() - S::kContentOverBottomPanel,
                         bottom.width(),
                         std::max(0.0, h - top.height() - bottom.y() - bottom.height() - 2 - room));

    // 3. The content of the type, inserted just below the bottom panel; the top panel on it.
    auto placeTopOn = [&](const QWidget* below) {
        const QRectF frame = frameBottomUp(below);
        top.moveTo(top.x(), frame.y() + frame.height() - S::kTopPanelOverContent);
    };
    switch (type) {
        case 0:
            setFrameBottomUp(myLoaderView_, content);
            placeTopOn(myLoaderView_);
            myLoaderView_->show();
            // Placed under the bottom panel so the bottom panel draws over the strip where the
            // content overlaps it.
            myLoaderView_->stackUnder(bubbleBottomPanel_);
            break;
        case 1: {
            // The list's document keeps its own frame through the scroll view's new one.
            QWidget* document = smsIndexScrollView_->widget();
            const QRect documentFrame = document ? document->geometry() : QRect();
            setFrameBottomUp(smsIndexScrollView_, content);
            if (document) document->setGeometry(documentFrame);
            // The loader receives the same frame, so it can cover the list exactly.
            setFrameBottomUp(myLoaderView_, content);
            // Called after the scroll view has its new frame, so the sizer sees the final size.
            if (conversationListSizer_) conversationListSizer_(smsIndexScrollView_->size());
            placeTopOn(myLoaderView_);
            smsIndexScrollView_->show();
            smsIndexScrollView_->stackUnder(bubbleBottomPanel_);
            break;
        }
        // All three content widgets share one frame, but only the bubbles are shown here.
        case 2:
            setFrameBottomUp(smsIndexScrollView_, content);
            setFrameBottomUp(MessageScrollView_, content);
            setFrameBottomUp(myLoaderView_, content);
            placeTopOn(MessageScrollView_);
            MessageScrollView_->show();
            MessageScrollView_->stackUnder(bubbleBottomPanel_);
            break;
        default: break;
    }
    // The top panel's frame is applied only after placeTopOn has moved it. Its controls are then
    // re-placed for the new width.
    setFrameBottomUp(bubbleTopPanel_, top);
    placeTopPanelControls();
    bubbleTopPanel_->raise();
    // Converts the bottom-up content frame to widget coordinates, truncating with int(). With h
    // 600, y 28 and height 478, the top is 600 − 28 − 478 = 94.
    content_ = QRect(int(content.x()), int(h - content.y() - content.height()), int(content.width()),
                     int(content.height()));

    if (inSearchMode && mySearchListView_) {
        // 4. The search list lies on the top panel, in place of the source buttons.
        messageSourceBox_->hide();
        // Placed on the content of this layout (the list's frame is stale under the loader).
        setFrameBottomUp(mySearchListView_, QRectF(top.x(), content.y() + content.height() + top.height() - 2,
                                                   mySearchListView_->width(), mySearchListView_->height()));
        mySearchListView_->show();
        mySearchListView_->raise();
    } else {
        // 5. The source-button strip on the top panel.
        if (mySearchListView_) mySearchListView_->hide();
        // The strip sits directly on the top panel's top edge and has the panel's width.
        setFrameBottomUp(messageSourceBox_,
                         QRectF(top.x(), top.y() + top.height(), top.width(), S::kSourceStripHeight));
        messageSourceBox_->show();
        messageSourceBox_->raise();
        // Must follow the strip's placement, because button positions are computed from the
        // strip's frame.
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

// Hides all seven buttons, including the iPhone ones that showMessageSourceButtons never shows.
void rightView::hideMessageSourceButtons() {
    for (auto* button : sourceButtons_) button->hide();
}

void rightView::updateMessageSourceButtonsSize(quint64 source) {
    // Recorded before any range check, so a source above 6 is stored but resizes nothing.
    currentMessageSourceButtonsCombination_ = qint64(source);
    auto sizeFamily = [&](quint64 first) {
        for (quint64 s = first; s < first + 3; ++s)
            sourceButtons_[s]->resize(S::kSourceButtonWidth,
                                      s == source ? S::kSourceButtonHeightSelected : S::kSourceButtonHeight);
    };
    // Sources 0-2 and 4-6 each form a family of three, sized together. For example, source 5 makes
    // button 5 tall and buttons 4 and 6 normal. Source 3 enlarges only Messenger and leaves the
    // others as they are.
    if (source <= 2) sizeFamily(0);
    else if (source == 3) buttonMessenger()->resize(S::kSourceButtonWidth, S::kSourceButtonHeightSelected);
    else if (source <= 6) sizeFamily(4);
}

void rightView::updateMessageSourceButtonsOrigin() {
    const std::array<QPushButton*, 4> order{buttonAndroidSMS(), buttonAndroidWhatsApp(), buttonAndroidWABusiness(),
                                            buttonMessenger()};
    int n = 0;
    for (auto* button : order) n += button->isHidden() ? 0 : 1;
    // With no visible button, nothing is moved.
    if (n == 0) return;
    const QRectF strip = frameBottomUp(messageSourceBox_);
    const double width = S::kSourceButtonWidth;
    double x = strip.x();
    switch (n) {
        case 1:
            // Take a strip width of 400 and a button width of 100. One button then starts at 150.
            // Two buttons start at 200 − 100 = 100. Three start at 150 − 100 = 50, so the second
            // button lands on the centre when the step equals the width.
            x += nearest((strip.width() - width) / 2);
            break;
        case 2:
            x += nearest(strip.width() / 2) - width;
            break;
        case 3:
            x += nearest((strip.width() - width) / 2) - width;
            break;
        default:
            // Never offered by the source rules; the row of four is centred.
            x += nearest((strip.width() - (width + 3 * S::kSourceButtonStep)) / 2);
            break;
    }
    for (auto* button : order) {
        if (button->isHidden()) continue;
        // Two points below the strip's bottom edge, on the top panel.
        setFrameBottomUp(button, QRectF(x, -2, button->width(), button->height()));
        // Hidden buttons are skipped without taking a step, so the visible ones stay contiguous.
        x += S::kSourceButtonStep;
    }
}

void rightView::setAndroidSMSButtonImage(const QString& name) {
    // The name is stored even when no image is found, so androidSMSButtonImage() returns what was
    // asked for.
    androidSMSButtonImage_ = name;
    const QImage image = commonController::sharedInstance().getResourceByName(name, QStringLiteral("png"));
    QPushButton* button = buttonAndroidSMS();
    // A missing resource clears the icon instead of keeping the previous one.
    if (image.isNull()) {
        button->setIcon(QIcon());
        return;
    }
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    // The picture is drawn at twice the size it shows at.
    button->setIconSize(QSize(image.width() / 2, image.height() / 2).boundedTo(QSize(24, 24)));
}
