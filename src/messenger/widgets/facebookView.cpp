/*
 * Builds the Messenger import view's widgets, lays them out from the view's width, and drives both
 * pages. The constructor creates three boxes: page 1, page 2 and the guide box. The build methods
 * fill them, and showFacebookView sizes the view to its parent before layoutParts places every
 * widget, hidden ones included. On page 1, a tab bar picks one of the two guides, and a segmented
 * control or the wrapping arrows pick a step, whose picture and text come from facebookGuide. Page
 * 2 shows one row per download kind, and startReadFacebookMessages locks those rows while a task
 * runs. The view's own bar is fed through Bar and a proportional-only SectionedProgress, with the
 * view registered as the router's Messenger-import receiver.
 */
#include "messenger/widgets/facebookView.h"

#include "controls/NSCustomSegmentedControl.h"
#include "controls/NSTextField2.h"
#include "messenger/MessengerMessageManager.h"
#include "messenger/widgets/facebookGuide.h"
#include "messenger/widgets/facebookViewHost.h"
#include "model/ProgressBarTarget.h"
#include "model/ProgressRouter.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>

#include <cmath>
#include <tuple>

namespace {

// Metrics and colours of the view, in one place (Qt's top-left coordinates).
struct Style {
    static constexpr int kTopOffset = 10;  // the view sits 10 points below its parent's top
    static constexpr int kPageMargin = 30;
    // Both pages start at the view's top. Page 1 is 196 high, and the guide box hangs below it.
    // Page 2 is 300 high and is shown instead of page 1.
    static constexpr int kPage1Height = 196;
    static constexpr int kPage2Height = 300;
    static constexpr int kInset = 20;
    static constexpr int kIconSize = 18;
    static constexpr int kQuestionIconSize = 26;
    // The key column includes the 8-point gap after the icon, so the value column starts at 20 +
    // 18 + 8 + 250 = 296 on both pages.
    static constexpr int kKeyWidth = 250;
    static constexpr int kGoWidth = 110;
    static constexpr int kGoHeight = 30;
    static constexpr int kTabGap = 30;     // page 1's bottom to the tab's bottom
    static constexpr int kTabOverlap = 4;  // the tab stands on the guide box's edge
    // The guide's column is centred on this width. The step title and step text share it above the
    // picture.
    static constexpr int kPictureWidth = 440;
    static constexpr int kPictureHeight = 260;
    static constexpr int kArrowSize = 32;
    static constexpr int kStepTextHeight = 54;  // three lines of the longest step text
    static constexpr int kRowHeight = 26;
    static constexpr int kBarWidth = 260;
    static constexpr int kBarHeight = 8;
    static constexpr double kTitleFont = 16;
    static constexpr double kTextFont = 13;
    // This is makeLabel's default colour. The descriptive lines use kSecondary instead.
    static inline const QColor kText{32, 52, 79};
    static inline const QColor kSecondary{0x6e, 0x73, 0x7a};
    // The clickable labels: normal and pressed.
    static inline const QColor kLinkNormal{22, 110, 250};
    // These link colours are applied in showFacebookViewStep2, each time page 2 is shown.
    static inline const QColor kLinkDown{36, 100, 202};
};

// The font comes from AppFont and the colour from the palette's WindowText role. Callers that need
// top alignment change it afterwards.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, double size, bool bold = false,
                  const QColor& colour = Style::kText) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(AppFont::font(size, bold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// The label is sized to its text at creation. layoutParts re-fits the choice links before reading
// their widths.
NSTextField2* makeLink(QWidget* parent, const char* name, const QString& text) {
    auto* label = new NSTextField2(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(AppFont::font(Style::kTextFont));
    label->setCursor(Qt::PointingHandCursor);
    label->adjustSize();
    return label;
}

// The selector names this frame's object name because QLabel derives from QFrame. A plain QFrame
// selector would also draw the border and background on every label inside the box.
QFrame* makeBox(QWidget* parent, const char* name) {
    auto* box = new QFrame(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: #ffffff; border: 1px solid #d9dde3; "
                                      "border-radius: 6px; }")
                           .arg(QString::fromLatin1(name)));
    return box;
}

// This is an empty square label. Its pixmap is set later, when a page is shown.
QLabel* makeImage(QWidget* parent, const char* name, int size) {
    auto* image = new QLabel(parent);
    image->setObjectName(QString::fromLatin1(name));
    image->resize(size, size);
    return image;
}

// The SVG resource is rendered square at the given size.
QPixmap svgPixmap(const QString& name, int size) {
    return QPixmap::fromImage(
        commonController::sharedInstance().getResourceByName(name, size, size, QStringLiteral("svg")));
}

// Half away from zero, as the platform rounds a centred origin.
int centred(int outer, int inner) { return int(std::lround((outer - inner) / 2.0)); }

}  // namespace

// step2Progress as the section table drives it: it only rises between two resets.
class facebookView::Bar : public ProgressBarTarget {
public:
    explicit Bar(QProgressBar* bar) : bar_(bar) {}
    // The value is rounded to a whole percent, and the bar only moves up. For example, 41.6 shows
    // 42; a later 41.7 also rounds to 42, so the call returns false and leaves the bar as it is.
    // The call returns true only when the shown value changes.
    bool setProgress(double value) override {
        const int shown = int(std::lround(value));
        if (shown <= bar_->value()) return false;
        bar_->setValue(shown);
        return true;
    }
    // This runs when a new bar starts, which is section 1 of the table, and puts the bar back to 0
    // of 100.
    void initProgress() override {
        bar_->setRange(0, 100);
        bar_->setValue(0);
    }

private:
    // The QProgressBar belongs to page 2 as its Qt child. This wrapper only points at it.
    QProgressBar* bar_;
};

// Members are initialised in their declaration order, which this chain needs. The progress bar's
// parent is page 2, bar_ wraps the progress bar, and progress_ takes bar_. Reordering the header's
// declarations would pass null or unbuilt pointers along. Without a parent, the dialogs get no
// window.
facebookView::facebookView(QWidget* parent)
    : QWidget(parent),
      dialogs_(facebookViewDialogs::platform(parent ? parent->window() : nullptr)),
      PanelFacebookStep1_(makeBox(this, "PanelFacebookStep1")),
      PanelFacebookStep2_(makeBox(this, "PanelFacebookStep2")),
      step2Progress_(new QProgressBar(PanelFacebookStep2_)),
      PanelFacebookStep1Guide_(makeBox(this, "PanelFacebookStep1Guide")),
      bar_(std::make_unique<Bar>(step2Progress_)),
      progress_(bar_.get(), SectionedProgress::Kinds::ProportionalOnly) {
    setObjectName(QStringLiteral("facebookView"));
    buildPage1();
    buildPage2();
    buildGuide();
    step2Progress_->setObjectName(QStringLiteral("step2Progress"));
    step2Progress_->setTextVisible(false);
    // The range is set here and again by Bar::initProgress at each new bar.
    step2Progress_->setRange(0, 100);
    // The bar stays hidden until startReadFacebookMessages places it on a row.
    step2Progress_->hide();
    // The router sends the Messenger-import bar's progress to this view. A view registered later
    // takes its place.
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MessengerImport, this);
}

// The receiver is cleared only if it is still this view, so a newer view's registration survives
// this one's destruction.
facebookView::~facebookView() {
    if (ProgressRouter::sharedInstance().receiver(ProgressRouter::Bar::MessengerImport) == this)
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MessengerImport, nullptr);
}

// Only the widgets and their texts are made here. Every geometry is left to layoutParts.
void facebookView::buildPage1() {
    QFrame* page = PanelFacebookStep1_;
    step1Line1_ =
        makeLabel(page, "step1Line1", QStringLiteral("Read your Messenger conversations on this computer"),
                  Style::kTitleFont, true);
    step1Image1_ = makeImage(page, "step1Image1", Style::kIconSize);
    step1Line2Key_ =
        makeLabel(page, "step1Line2Key", QStringLiteral("Facebook Messages"), Style::kTextFont, true);
    step1Line2Value_ =
        makeLabel(page, "step1Line2Value",
                  QStringLiteral("Your information download in JSON format: the chats that are "
                                 "not end-to-end encrypted."),
                  Style::kTextFont, false, Style::kSecondary);
    step1Image2_ = makeImage(page, "step1Image2", Style::kIconSize);
    step1Line3Key_ = makeLabel(page, "step1Line3Key", QStringLiteral("Facebook Encrypted Messages"),
                               Style::kTextFont, true);
    step1Line3Value_ = makeLabel(page, "step1Line3Value",
                                 QStringLiteral("The download of your end-to-end encrypted chats from "
                                                "Messenger's secure storage."),
                                 Style::kTextFont, false, Style::kSecondary);
    step1Line4_ =
        makeLabel(page, "step1Line4",
                  QStringLiteral("Get one or both from Facebook as the guide below shows, then click "
                                 "Next to choose them."),
                  Style::kTextFont);
    // These three labels wrap because layoutParts gives them two-line heights of 36 and 38.
    for (QLabel* text : {step1Line2Value_, step1Line3Value_, step1Line4_}) text->setWordWrap(true);
    step1Go_ = new QPushButton(QStringLiteral("Next"), page);
    step1Go_->setObjectName(QStringLiteral("step1Go"));
    step1Go_->setFont(AppFont::font(Style::kTextFont));
    step1Go_->setDefault(true);
    // Clicks go through the public action method, so a caller can trigger the same step directly.
    connect(step1Go_, &QPushButton::clicked, this, [this] { step1GoClick(); });
}

void facebookView::buildPage2() {
    QFrame* page = PanelFacebookStep2_;
    step2Line0_ = makeLink(page, "step2Line0", QStringLiteral("< Back to the guide"));
    step2Line1_ = makeLabel(page, "step2Line1", QStringLiteral("Choose the downloads you got from Facebook"),
                            Style::kTitleFont, true);
    step2Image1_ = makeImage(page, "step2Image1", Style::kIconSize);
    step2Image2_ = makeImage(page, "step2Image2", Style::kIconSize);
    step2Row1Title_ =
        makeLabel(page, "step2Row1Title", QStringLiteral("Facebook Messages:"), Style::kTextFont, true);
    step2Row2Title_ = makeLabel(page, "step2Row2Title", QStringLiteral("Facebook Encrypted Messages:"),
                                Style::kTextFont, true);
    step2Line2Directory_ = makeLink(page, "step2Line2Directory", QStringLiteral("Select Folder"));
    step2Line2Or_ =
        makeLabel(page, "step2Line2Or", QStringLiteral("or"), Style::kTextFont, false, Style::kSecondary);
    step2Line2_ = makeLink(page, "step2Line2", QStringLiteral("Select Zip File"));
    step2Line3Directory_ = makeLink(page, "step2Line3Directory", QStringLiteral("Select Folder"));
    step2Line3Or_ =
        makeLabel(page, "step2Line3Or", QStringLiteral("or"), Style::kTextFont, false, Style::kSecondary);
    step2Line3_ = makeLink(page, "step2Line3", QStringLiteral("Select Zip File"));
    step2Line4_ =
        makeLabel(page, "step2Line4",
                  QStringLiteral("Each download is copied into Pavrondel's working folder; a download "
                                 "split into several zip files can be chosen part by part. Click Go "
                                 "when the downloads you have are chosen."),
                  Style::kTextFont, false, Style::kSecondary);
    step2Line4_->setWordWrap(true);
    // The two "or" labels never change text, so they are sized once. layoutParts reads their
    // widths to place the zip link after them.
    for (QLabel* label : {step2Line2Or_, step2Line3Or_}) label->adjustSize();
    step2Go_ = new QPushButton(QStringLiteral("Go"), page);
    step2Go_->setObjectName(QStringLiteral("step2Go"));
    step2Go_->setFont(AppFont::font(Style::kTextFont, true));
    step2Go_->setDefault(true);
    // Only the back link gets its action here. The four choice links get theirs in
    // showFacebookViewStep2.
    step2Line0_->setAction([this] { step2Line0Click(); });
    connect(step2Go_, &QPushButton::clicked, this, [this] { step2GoClick(); });
}

void facebookView::buildGuide() {
    QFrame* guide = PanelFacebookStep1Guide_;
    // The tab bar's parent is the view, not the guide box, so it can straddle the box's top edge.
    step1GuideMainTab_ = new QTabBar(this);
    step1GuideMainTab_->setObjectName(QStringLiteral("step1GuideMainTab"));
    step1GuideMainTab_->setFont(AppFont::font(Style::kTextFont));
    step1GuideMainTab_->setExpanding(false);
    step1GuideMainTab_->setDrawBase(false);
    step1GuideMainTab_->setIconSize(QSize(Style::kIconSize, Style::kIconSize));
    step1GuideMainTab_->addTab(QStringLiteral("Facebook Messages"));
    step1GuideMainTab_->addTab(QStringLiteral("Facebook Encrypted Messages"));
    // The index is -1 when a click misses every tab. The current index is set before the handler
    // runs, so step1GuideMainTabClick reads the tab that was just clicked.
    connect(step1GuideMainTab_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index < 0) return;
        step1GuideMainTab_->setCurrentIndex(index);
        step1GuideMainTabClick();
    });

    // Its step labels are set for each guide in showFacebookViewStepGuide.
    step1GuideSteps_ = new NSCustomSegmentedControl(guide);
    step1GuideSteps_->setObjectName(QStringLiteral("step1GuideSteps"));
    step1GuideSteps_->setAction([this] { step1GuideStepsClick(); });
    step1GuideTitle_ =
        makeLabel(guide, "step1GuideTitle", QStringLiteral("Step 1: "), Style::kTextFont, true);
    step1GuideTitle_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text starts empty and is filled with the current step's text. A click opens that step's
    // page, if it has one.
    step1GuideContent_ = makeLink(guide, "step1GuideContent", QString());
    step1GuideContent_->setWordWrap(true);
    step1GuideContent_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    step1GuideContent_->setAction([this] { step1GuideContentClick(); });
    step1GuideImage_ = new QLabel(guide);
    step1GuideImage_->setObjectName(QStringLiteral("step1GuideImage"));
    step1GuideImage_->setAlignment(Qt::AlignCenter);
    step1GuideImage_->resize(Style::kPictureWidth, Style::kPictureHeight);
    step1GuideBackward_ = new QPushButton(QStringLiteral("<"), guide);
    step1GuideBackward_->setObjectName(QStringLiteral("step1GuideBackward"));
    step1GuideForward_ = new QPushButton(QStringLiteral(">"), guide);
    step1GuideForward_->setObjectName(QStringLiteral("step1GuideForward"));
    for (QPushButton* arrow : {step1GuideBackward_, step1GuideForward_}) {
        arrow->setFont(AppFont::font(16, true));
        arrow->setFlat(true);
        arrow->resize(Style::kArrowSize, Style::kArrowSize);
    }
    connect(step1GuideForward_, &QPushButton::clicked, this, [this] { step1GuideForwardClick(); });
    connect(step1GuideBackward_, &QPushButton::clicked, this, [this] { step1GuideBackwardClick(); });
}

// ---- layout -------------------------------------------------------------------------------

void facebookView::showFacebookView() {
    // The view fills its parent below the 10-point offset. For example, an 800×600 parent gives
    // (0, 10, 800, 590). Without a parent, the geometry is left as it is.
    if (QWidget* parent = parentWidget())
        setGeometry(0, Style::kTopOffset, parent->width(), parent->height() - Style::kTopOffset);
    step1GuideMainTab_->setTabIcon(0, QIcon(svgPixmap(QStringLiteral("facebookselect"), Style::kIconSize)));
    step1GuideMainTab_->setTabIcon(1, QIcon(svgPixmap(QStringLiteral("messengerselect"), Style::kIconSize)));
    layoutParts();
}

// Everything is positioned from width() alone, including widgets on the hidden page, so switching
// pages needs no new layout.
void facebookView::layoutParts() {
    const int w = width();
    // For a width of 800, the page is 740 wide at x = 30. The width never goes below 0.
    const int pageWidth = std::max(0, w - 2 * Style::kPageMargin);
    const int x = Style::kPageMargin;
    const int in = Style::kInset;

    // Page 1: the title, the two kinds with their icons, the closing line and Next.
    PanelFacebookStep1_->setGeometry(x, 0, pageWidth, Style::kPage1Height);
    step1Line1_->setGeometry(in, 16, pageWidth - 2 * in, 26);
    const int valueX = in + Style::kIconSize + 8 + Style::kKeyWidth;
    // With a 740-wide page, the value column is 740 − 296 − 20 = 424 wide.
    const int valueWidth = std::max(0, pageWidth - valueX - in);
    // The two kind rows sit at y = 56 and y = 100, each with its icon 1 point lower.
    int y = 56;
    for (auto [image, key, value] : {std::tuple{step1Image1_, step1Line2Key_, step1Line2Value_},
                                     std::tuple{step1Image2_, step1Line3Key_, step1Line3Value_}}) {
        image->move(in, y + 1);
        key->setGeometry(in + Style::kIconSize + 8, y, Style::kKeyWidth - 8, 20);
        value->setGeometry(valueX, y, valueWidth, 36);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        y += 44;
    }
    // Next's top is at 196 − 16 − 30 = 150, 16 points above page 1's bottom.
    const int goY = Style::kPage1Height - 16 - Style::kGoHeight;
    step1Go_->setGeometry(pageWidth - in - Style::kGoWidth, goY, Style::kGoWidth, Style::kGoHeight);
    // The closing line sits left of Next, starting 4 points higher. Its width is 740 − 60 − 110 =
    // 570 on a 740-wide page.
    step1Line4_->setGeometry(in, goY - 4, std::max(0, pageWidth - 3 * in - Style::kGoWidth), 38);

    // The tab stands on the guide box, which hangs from page 1.
    const QSize tab = step1GuideMainTab_->sizeHint();
    step1GuideMainTab_->resize(tab);
    // The tab's bottom lands 30 points below page 1. With a 28-high tab, tabY is 198 and the guide
    // box starts at 198 + 28 − 4 = 222.
    const int tabY = Style::kPage1Height + Style::kTabGap - tab.height();
    step1GuideMainTab_->move(x + (pageWidth - tab.width()) / 2, tabY);
    const int guideY = tabY + tab.height() - Style::kTabOverlap;
    // The height is the sum of the stacked parts. It covers a 20-point top margin, a 24-point step
    // control, a 16-point gap, the 54-point text, a 4-point gap, the 260-point picture and a
    // 16-point bottom margin, which makes 394.
    const int guideHeight = 20 + 24 + 16 + Style::kStepTextHeight + 4 + Style::kPictureHeight + 16;
    PanelFacebookStep1Guide_->setGeometry(x, guideY, pageWidth, guideHeight);
    // The tab covers the box's top 4 points, so it must be drawn above the box.
    step1GuideMainTab_->raise();

    // The guide: the step control, the step's title and text, the picture between the arrows.
    step1GuideSteps_->resize(step1GuideSteps_->sizeHint());
    // The control is centred with rounding half away from zero. A 740-wide box and a 201-wide
    // control give (740 − 201) / 2 = 269.5, which becomes 270.
    step1GuideSteps_->move(centred(pageWidth, step1GuideSteps_->width()), 20);
    const int textY = 20 + 24 + 16;
    // The picture column starts at (740 − 440) / 2 = 150.
    const int column = centred(pageWidth, Style::kPictureWidth);
    // The title width is measured once on "Step 8: ". This keeps the text's left edge fixed from
    // step to step.
    const QSize title = step1GuideTitle_->fontMetrics().size(0, QStringLiteral("Step 8: ")) + QSize(4, 0);
    step1GuideTitle_->setGeometry(column, textY, title.width(), Style::kStepTextHeight);
    step1GuideContent_->setGeometry(column + title.width(), textY, Style::kPictureWidth - title.width(),
                                    Style::kStepTextHeight);
    const int pictureY = textY + Style::kStepTextHeight + 4;
    step1GuideImage_->move(column, pictureY);
    // The picture's top is at 60 + 54 + 4 = 118, so the arrows' top is at 118 + (260 − 32) / 2 =
    // 232.
    const int arrowY = pictureY + (Style::kPictureHeight - Style::kArrowSize) / 2;
    step1GuideBackward_->move(column - 16 - Style::kArrowSize, arrowY);
    step1GuideForward_->move(column + Style::kPictureWidth + 16, arrowY);

    // Page 2: back, the title, one row per kind, the note and Go.
    PanelFacebookStep2_->setGeometry(x, 0, pageWidth, Style::kPage2Height);
    step2Line0_->move(in, 14);
    step2Line1_->setGeometry(in, 40, pageWidth - 2 * in, 26);
    const int titleWidth = Style::kKeyWidth;
    // The choice links start at 296, in line with page 1's value column.
    const int choiceX = in + Style::kIconSize + 8 + titleWidth;
    // The rows sit at y = 88 and y = 132, each 26 high with an 18-point gap below it.
    y = 88;
    for (auto [image, title, directory, orWord, zip] :
         {std::tuple{step2Image1_, step2Row1Title_, step2Line2Directory_, step2Line2Or_, step2Line2_},
          std::tuple{step2Image2_, step2Row2Title_, step2Line3Directory_, step2Line3Or_, step2Line3_}}) {
        image->move(in, y + (Style::kRowHeight - Style::kIconSize) / 2);
        title->setGeometry(in + Style::kIconSize + 8, y, titleWidth - 8, Style::kRowHeight);
        // The link is re-fitted to its text before its height and width are read for placement.
        directory->adjustSize();
        directory->move(choiceX, y + (Style::kRowHeight - directory->height()) / 2);
        // The links run as directory, an 8-point gap, "or", another 8 points, then zip. Each is
        // centred vertically in the 26-high row.
        orWord->move(choiceX + directory->width() + 8, y + (Style::kRowHeight - orWord->height()) / 2);
        zip->adjustSize();
        zip->move(orWord->x() + orWord->width() + 8, y + (Style::kRowHeight - zip->height()) / 2);
        y += Style::kRowHeight + 18;
    }
    // After the two rows, y is 176, so the note starts at 184.
    step2Line4_->setGeometry(in, y + 8, pageWidth - 2 * in, 40);
    // Go's top is at 300 − 16 − 30 = 254, pinned to page 2's bottom right.
    step2Go_->setGeometry(pageWidth - in - Style::kGoWidth, Style::kPage2Height - 16 - Style::kGoHeight,
                          Style::kGoWidth, Style::kGoHeight);
}

// ---- page 1 and the guide ----------------------------------------------------------------

void facebookView::showFacebookViewStep1() {
    // Page 1 is shown and page 2 hidden. Setting the tab index here does not emit tabBarClicked,
    // so the guide's steps and picture are left for showFacebookViewStepGuide.
    PanelFacebookStep1_->show();
    step1GuideMainTab_->show();
    PanelFacebookStep1Guide_->show();
    PanelFacebookStep2_->hide();
    step1GuideMainTab_->setCurrentIndex(0);
    step1Go_->setDefault(true);
    step1Image1_->setPixmap(svgPixmap(QStringLiteral("facebookselect"), Style::kIconSize));
    step1Image2_->setPixmap(svgPixmap(QStringLiteral("messengerselect"), Style::kIconSize));
}

// The step control and the first step are rebuilt for the chosen guide.
void facebookView::showFacebookViewStepGuide(qint64 guide) {
    PanelFacebookStep1_->show();
    step1GuideMainTab_->show();
    PanelFacebookStep1Guide_->show();
    PanelFacebookStep2_->hide();
    const qint64 count = facebookGuide::stepCount(guide);
    QStringList labels;
    // With 8 steps, the labels are "1" to "8". A count of 0 or less gives no labels.
    for (qint64 i = 1; i <= count; ++i) labels << QString::number(i);
    step1GuideSteps_->setLabels(labels);
    step1GuideSteps_->resize(step1GuideSteps_->sizeHint());
    // The control is re-centred in the guide box for its new width. It keeps the height that
    // layoutParts gave it.
    step1GuideSteps_->move(centred(PanelFacebookStep1Guide_->width(), step1GuideSteps_->width()),
                           step1GuideSteps_->y());
    step1GuideSteps_->setSelectedSegment(0);
    // Another guide starts at its first step: a title left from the other guide would be wrong.
    setGuideTitle(0);
    facebookGuide::Step step;
    // For the step lookup, any value other than kEncrypted becomes 1, the plain guide. If no step
    // is found, the picture and text keep their earlier content.
    if (facebookGuide::step(guide == facebookGuide::kEncrypted ? guide : 1, 0, step)) {
        // The name is kept so guidePictureName reports the picture on show.
        guidePictureName_ = QString::fromLatin1(step.picture);
        step1GuideImage_->setPixmap(QPixmap::fromImage(
            commonController::sharedInstance().getResourceByName(guidePictureName_, QStringLiteral("png"))));
        step1GuideContent_->setText(step.text);
    }
}

// Tab 1 gives kEncrypted. Tab 0, or no current tab (-1), gives the plain guide 1.
qint64 facebookView::selectedGuide() const {
    return step1GuideMainTab_->currentIndex() == 1 ? facebookGuide::kEncrypted : 1;
}

// The index is 0-based, so 0 shows "Step 1: ".
void facebookView::setGuideTitle(qint64 index) {
    step1GuideTitle_->setText(QStringLiteral("Step %1: ").arg(index + 1));
}

// The title is set before the lookup, so an index past the guide's end changes only the title.
void facebookView::showGuideStep(qint64 index) {
    setGuideTitle(index);
    facebookGuide::Step step;
    if (!facebookGuide::step(selectedGuide(), index, step)) return;
    guidePictureName_ = QString::fromLatin1(step.picture);
    step1GuideImage_->setPixmap(QPixmap::fromImage(
        commonController::sharedInstance().getResourceByName(guidePictureName_, QStringLiteral("png"))));
    step1GuideContent_->setText(step.text);
}

// The tab is mapped to a guide number the same way as in selectedGuide.
void facebookView::step1GuideMainTabClick() {
    showFacebookViewStepGuide(step1GuideMainTab_->currentIndex() == 1 ? facebookGuide::kEncrypted : 1);
}

void facebookView::step1GuideStepsClick() { showGuideStep(step1GuideSteps_->selectedSegment()); }

// Forward wraps around. With 8 steps, index 3 goes to 4 and index 7 goes back to 0.
void facebookView::step1GuideForwardClick() {
    const qint64 last = facebookGuide::stepCount(selectedGuide()) - 1;
    const qint64 index = step1GuideSteps_->selectedSegment();
    const qint64 next = index >= last ? 0 : index + 1;
    // The control is moved first so its selection and the shown step agree.
    step1GuideSteps_->setSelectedSegment(int(next));
    showGuideStep(next);
}

void facebookView::step1GuideBackwardClick() {
    const qint64 last = facebookGuide::stepCount(selectedGuide()) - 1;
    const qint64 index = step1GuideSteps_->selectedSegment();
    // Backward wraps too: index 0, or -1, goes to the last step, which is 7 for an 8-step guide.
    const qint64 previous = index <= 0 ? last : index - 1;
    step1GuideSteps_->setSelectedSegment(int(previous));
    showGuideStep(previous);
}

// The page opens only when the step exists, its page is not empty and an openUrl function is set.
void facebookView::step1GuideContentClick() {
    const qint64 index = step1GuideSteps_->selectedSegment();
    setGuideTitle(index);
    facebookGuide::Step step;
    if (facebookGuide::step(selectedGuide(), index, step) && !step.page.isEmpty() && dialogs_.openUrl)
        dialogs_.openUrl(step.page);
}

// ---- page 2 ---------------------------------------------------------------------------------

void facebookView::setRowIcon(int row, const QString& name) {
    // The name is recorded for the step2Image1Name and step2Image2Name accessors. Row 0 is the
    // plain download's row, and any other row is the encrypted export's.
    step2ImageNames_[row] = name;
    (row == 0 ? step2Image1_ : step2Image2_)->setPixmap(svgPixmap(name, Style::kIconSize));
}

// Each row's icon shows whether the reader has a folder for that kind. With no reader, both rows
// get the warning icon.
void facebookView::setRowIcons() {
    const bool plain = reader_ && !reader_->FMessageBackupFolder().isEmpty();
    const bool encrypted = reader_ && !reader_->FEncryptedMessageBackupFolder().isEmpty();
    setRowIcon(0, plain ? QStringLiteral("facebookselect") : QStringLiteral("exclamation-circle-fill"));
    setRowIcon(1, encrypted ? QStringLiteral("messengerselect") : QStringLiteral("exclamation-circle-fill"));
}

// Page 1's parts and the bar are hidden. The links' colours and enabled state are restored because
// startReadFacebookMessages disables the choices.
void facebookView::showFacebookViewStep2() {
    PanelFacebookStep1_->hide();
    step1GuideMainTab_->hide();
    PanelFacebookStep1Guide_->hide();
    step2Progress_->hide();
    PanelFacebookStep2_->show();
    setRowIcons();
    for (NSTextField2* link :
         {step2Line0_, step2Line2_, step2Line3_, step2Line2Directory_, step2Line3Directory_}) {
        link->setTextColorMouseNormal(Style::kLinkNormal);
        link->setTextColorMouseDown(Style::kLinkDown);
        link->setEnabled(true);
    }
    // The four choice links get their actions here, each time page 2 is shown.
    step2Line2_->setAction([this] { step2Line2Click(); });
    step2Line3_->setAction([this] { step2Line3Click(); });
    step2Line2Directory_->setAction([this] { step2Line2DirectoryClick(); });
    step2Line3Directory_->setAction([this] { step2Line3DirectoryClick(); });
}

// Marks a task as running and locks page 2's choices and Go until the task finishes.
void facebookView::startReadFacebookMessages(bool plain) {
    taskRunning_ = true;
    // The host is optional. When present, it is told to block clicks for the task's duration.
    if (host_) host_->setDontClick(true);
    for (NSTextField2* choice : {step2Line2_, step2Line3_, step2Line2Directory_, step2Line3Directory_})
        choice->setEnabled(false);
    step2Go_->setEnabled(false);
    step2Progress_->show();
    // For the plain row, its own links are hidden and the encrypted row's stay visible. The bar
    // takes the hidden links' place.
    for (QWidget* control : {static_cast<QWidget*>(step2Line2_), static_cast<QWidget*>(step2Line2Or_),
                             static_cast<QWidget*>(step2Line2Directory_)})
        control->setVisible(!plain);
    for (QWidget* control : {static_cast<QWidget*>(step2Line3_), static_cast<QWidget*>(step2Line3Or_),
                             static_cast<QWidget*>(step2Line3Directory_)})
        control->setVisible(plain);
    // The bar goes on the running kind's row, starting where the directory link stood.
    const QLabel* rowImage = plain ? step2Image1_ : step2Image2_;
    step2Progress_->resize(Style::kBarWidth, Style::kBarHeight);
    step2Progress_->move(step2Line2Directory_->x(),
                         rowImage->y() + (rowImage->height() - step2Progress_->height()) / 2);
    step2Progress_->raise();
}
