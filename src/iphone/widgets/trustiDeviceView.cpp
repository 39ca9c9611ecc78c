/*
 * Runs an animated guide: picture sequences under a title, a description and a note, paced by a
 * repeating trustGuideTimer. showTrustIDeviceView resets the step and image counters, fills the
 * texts for mode 2 (one step and a busy bar) or any other mode (three steps with arrows), lays the
 * parts out top-down and starts a 2-second timer. Each tick runs timerOnTime, which shows the
 * current picture through runImages, re-timing the timer to that picture's stay, and then advances
 * the counters. A step chosen by the user is shown at once and then repeated until the next show.
 */
#include "iphone/widgets/trustiDeviceView.h"

#include "iphone/widgets/trustGuideTimer.h"
#include "controls/NSCustomSegmentedControl.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

namespace {

// Metrics and colours of the guide, in one place.
struct Style {
    static constexpr int kTopOffset = 10;  // the guide sits 10 points below its parent's top
    static constexpr int kIconSize = 64;
    static constexpr int kIconTop = 36;
    static constexpr int kTitleHeight = 30;
    static constexpr int kDescMargin = 60;
    static constexpr int kNoteHeight = 24;
    // The pictures are 360 x 240; their column is wider so that the longest note fits above.
    static constexpr int kPictureWidth = 440;
    static constexpr int kPictureHeight = 240;
    static constexpr int kGap = 10;
    static constexpr int kBusyBarHeight = 6;
    static constexpr int kButtonSize = 28;
    static constexpr double kTitleFont = 20;
    static constexpr double kDescFont = 13;
    static constexpr double kNoteFont = 14;
    static inline const QColor kBackground{248, 249, 251};
    static inline const QColor kText{32, 52, 79};
    static inline const QColor kNote{59, 91, 134};
};

// The notes above the pictures of each mode-1 step and of the single mode-2 step.
const char* const kStep1 = "Step 1: Plug iDevice to MAC using USB cable";
const char* const kStep2 = "Step 2: Unlock Your iDevice";
const char* const kStep3 = "Step 3: Click 'Trust' on your iDevice";
const char* const kPasscode = "Enter passcode on your iDevice to start Backup";

// The colour goes through the palette's WindowText role, which QLabel draws its text in. The
// centred alignment is changed afterwards for the description and the note.
QLabel* makeLabel(QWidget* parent, const char* name, double size, bool bold, const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(AppFont::font(size, bold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// Sized once here, because layoutParts only moves the arrows and never resizes them.
QPushButton* makeArrow(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(AppFont::font(14, true));
    button->setFlat(true);
    button->resize(Style::kButtonSize, Style::kButtonSize);
    return button;
}

// Half away from zero, as the platform rounds a centred origin.
int centred(int outer, int inner) { return int(std::lround((outer - inner) / 2.0)); }

}  // namespace

trustiDeviceView::trustiDeviceView(QWidget* parent)
    : QWidget(parent),
      icon_(new QLabel(this)),
      textFieldTitle_(makeLabel(this, "textFieldTitle", Style::kTitleFont, true, Style::kText)),
      textFieldDesc_(makeLabel(this, "textFieldDesc", Style::kDescFont, false, Style::kText)),
      textFieldNote_(makeLabel(this, "textFieldNote", Style::kNoteFont, true, Style::kNote)),
      stepsImage_(new QLabel(this)),
      stepsSegmentedControl_(new NSCustomSegmentedControl(this)),
      guideForward_(makeArrow(this, "guideForward", QStringLiteral(">"))),
      guideBackward_(makeArrow(this, "guideBackward", QStringLiteral("<"))),
      backupPreparing_(new QProgressBar(this)),
      timer_(std::make_unique<trustGuideTimer>()) {
    setObjectName(QStringLiteral("trustiDeviceView"));
    icon_->setObjectName(QStringLiteral("icon"));
    icon_->setScaledContents(true);
    textFieldDesc_->setWordWrap(true);
    textFieldDesc_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    textFieldNote_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    stepsImage_->setObjectName(QStringLiteral("stepsImage"));
    // Sized once; layoutParts only moves it, and its pixmaps are centred in it, not scaled.
    stepsImage_->resize(Style::kPictureWidth, Style::kPictureHeight);
    stepsImage_->setAlignment(Qt::AlignCenter);
    stepsSegmentedControl_->setObjectName(QStringLiteral("stepsSegmentedControl"));
    backupPreparing_->setObjectName(QStringLiteral("backupPreparing"));
    backupPreparing_->setTextVisible(false);
    backupPreparing_->hide();

    // Segment choices end in stepsSegmentedControlClick, as the arrow clicks do.
    stepsSegmentedControl_->setAction([this] { stepsSegmentedControlClick(); });
    connect(guideForward_, &QPushButton::clicked, this, [this] { guideForwardClick(); });
    connect(guideBackward_, &QPushButton::clicked, this, [this] { guideBackwardClick(); });
}

trustiDeviceView::~trustiDeviceView() = default;

void trustiDeviceView::setTimer(std::unique_ptr<trustGuideTimer> timer) {
    // A null timer is accepted; createTimer then does nothing, isTimerRunning gives false and
    // timerInterval gives 0.
    if (timer_) timer_->stop();
    timer_ = std::move(timer);
}

bool trustiDeviceView::isTimerRunning() const { return timer_ && timer_->isActive(); }

double trustiDeviceView::timerInterval() const { return timer_ ? timer_->interval() : 0; }

void trustiDeviceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Style::kBackground);
}

void trustiDeviceView::showTrustIDeviceView(qint64 mode) {
    // With a parent, the guide fills it right of leftInset_, 10 points down: a 1100 x 720 parent
    // with the default 280 inset gives (280, 10, 820, 720).
    if (QWidget* parent = parentWidget())
        setGeometry(leftInset_, Style::kTopOffset, parent->width() - leftInset_, parent->height());
    // A fresh show cycles through the steps again, even if a click had pinned one.
    onlyLoopInCurrentStep_ = false;
    mode_ = mode;
    currentStep_ = 1;
    currentImage_ = 1;
    guideBackward_->setVisible(mode != 2);
    guideForward_->setVisible(mode != 2);
    backupPreparing_->setVisible(mode == 2);

    commonController& common = commonController::sharedInstance();
    if (mode == 2) {
        // Mode 2 has one step: the chooser gets a single label and is hidden, but its selection is
        // still set to segment 0, matching step 1.
        stepsSegmentedControl_->setLabels({QStringLiteral("1")});
        stepsSegmentedControl_->resize(stepsSegmentedControl_->sizeHint());
        stepsSegmentedControl_->hide();
        icon_->setPixmap(
            QPixmap::fromImage(common.getResourceByName(QStringLiteral("warning2x"), QStringLiteral("png"))));
        textFieldTitle_->setText(QStringLiteral("Action Required"));
        textFieldDesc_->setText(QStringList{
            QStringLiteral(
                "Please enter the passcode to trust this computer in order to start the backup on your iPhone."),
            QString(), QStringLiteral("Note:"),
            QStringLiteral(
                "1. If the 'trust' prompt doesn't appear, please reconnect your iPhone to the computer."),
            QStringLiteral(
                "2. If 'trust' has already been granted, please wait for the process to move on to loading "
                "messages (expect a longer time if the iPhone contains a large amount of data).")}
                                    .join(QLatin1Char('\n')));
        setNote(QString::fromLatin1(kPasscode));
        backupPreparing_->setRange(0, 0);  // indeterminate: a busy bar that moves on its own
    } else {
        stepsSegmentedControl_->setLabels({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        stepsSegmentedControl_->resize(stepsSegmentedControl_->sizeHint());
        stepsSegmentedControl_->show();
        icon_->setPixmap(
            QPixmap::fromImage(common.getResourceByName(QStringLiteral("pkrv"), QStringLiteral("icns"))));
        textFieldTitle_->setText(QStringLiteral("iDevice Not Detected?"));
        textFieldDesc_->setText(
            QStringLiteral("Please connect your iDevice to MAC with USB cable. If your iDevice not "
                           "detected, please follow steps below:"));
        setNote(QString::fromLatin1(kStep1));
    }
    stepsSegmentedControl_->setSelectedSegment(0);
    // Laid out after the texts are set, since the description's height is measured from its text.
    layoutParts();
    show();
    // The first picture comes with the first tick, 2 seconds on; until then the picture label
    // keeps whatever it showed before.
    createTimer(2.0);
}

void trustiDeviceView::layoutParts() {
    const int w = width();
    // centred rounds half away from zero: at width 801 the icon sits at lround(368.5) = 369, where
    // integer division would give 368.
    icon_->setGeometry(centred(w, Style::kIconSize), Style::kIconTop, Style::kIconSize, Style::kIconSize);
    int y = Style::kIconTop + Style::kIconSize + Style::kGap;
    textFieldTitle_->setGeometry(0, y, w, Style::kTitleHeight);
    y += Style::kTitleHeight + Style::kGap;

    const int descWidth = std::max(0, w - 2 * Style::kDescMargin);
    // The word-wrapped label reports the height its text needs at this width; the max with 0 keeps
    // a -1 result, which Qt returns for widgets without height-for-width, from moving y up.
    const int descHeight = textFieldDesc_->heightForWidth(descWidth);
    textFieldDesc_->setGeometry(Style::kDescMargin, y, descWidth, std::max(descHeight, 0));
    y += std::max(descHeight, 0) + Style::kGap;

    // The note spans the picture's column, so the picture can sit right under it.
    const int column = centred(w, Style::kPictureWidth);
    textFieldNote_->setGeometry(column, y, Style::kPictureWidth, Style::kNoteHeight);
    y += Style::kNoteHeight;
    // Mode 2 puts the busy bar between the note and the picture: with the note at y, the bar sits
    // at y + 29, 6 high, and the picture at y + 43.
    if (mode_ == 2) {
        backupPreparing_->setGeometry(column, y + Style::kGap / 2, Style::kPictureWidth,
                                      Style::kBusyBarHeight);
        y = backupPreparing_->geometry().bottom() + 1 + 8;
    }
    stepsImage_->move(column, y);
    y += Style::kPictureHeight + Style::kGap;

    // The chooser keeps the size taken from its sizeHint when shown. Each arrow sits 10 points off
    // one side, centred on its height: a 24-high chooser puts the 28-point arrows 2 above its top.
    const QSize chooser = stepsSegmentedControl_->size();
    const int chooserX = centred(w, chooser.width());
    stepsSegmentedControl_->move(chooserX, y);
    const int arrowY = y + (chooser.height() - Style::kButtonSize) / 2;
    guideBackward_->move(chooserX - Style::kButtonSize - Style::kGap, arrowY);
    guideForward_->move(chooserX + chooser.width() + Style::kGap, arrowY);
}

void trustiDeviceView::hideTrustIDeviceView() {
    if (timer_ && timer_->isActive()) timer_->stop();
    hide();
}

void trustiDeviceView::createTimer(double seconds) {
    // start replaces a running timer, so each call re-times the animation.
    if (timer_) timer_->start(seconds, [this] { timerOnTime(); });
}

void trustiDeviceView::setNote(const QString& note) { textFieldNote_->setText(note); }

void trustiDeviceView::showPicture(const QString& name, double stay) {
    currentPictureName_ = name;
    stepsImage_->setPixmap(QPixmap::fromImage(
        commonController::sharedInstance().getResourceByName(name, QStringLiteral("png"))));
    // The next tick, and with it the next picture, comes after this picture's stay.
    createTimer(stay);
}

void trustiDeviceView::runImages() {
    // Keeps the chooser on the step the ticks have moved to; segments count from 0, steps from 1.
    if (stepsSegmentedControl_->selectedSegment() + 1 != currentStep_)
        stepsSegmentedControl_->setSelectedSegment(int(currentStep_ - 1));
    const qint64 image = currentImage_;
    if (mode_ == 2) {
        // Mode 2 only shows step 1: six pictures, the first five for 0.5 seconds and the sixth for
        // 5. An image out of range shows nothing and leaves the timer repeating at its last
        // interval.
        if (currentStep_ != 1) return;
        setNote(QString::fromLatin1(kPasscode));
        if (image >= 1 && image <= 6)
            showPicture(QStringLiteral("iDeviceWaitingTrustBackup%1").arg(image), image <= 5 ? 0.5 : 5.0);
        return;
    }
    switch (currentStep_) {
        case 1:
            setNote(QString::fromLatin1(kStep1));
            if (image >= 1 && image <= 2)
                showPicture(QStringLiteral("iDeviceWaiting%1").arg(image), image == 1 ? 2.0 : 3.0);
            break;
        case 2:
            setNote(QString::fromLatin1(kStep2));
            if (image >= 1 && image <= 6) showPicture(QStringLiteral("iDeviceWaiting%1").arg(image + 2), 0.5);
            break;
        case 3:
            setNote(QString::fromLatin1(kStep3));
            // Images 1 to 8 of step 3 are pictures 9 to 16; the first stays 2 seconds, the last 5,
            // the rest 0.5.
            if (image >= 1 && image <= 8)
                showPicture(QStringLiteral("iDeviceWaiting%1").arg(image + 8),
                            image == 1 ? 2.0 : (image == 8 ? 5.0 : 0.5));
            break;
        default:
            break;
    }
}

void trustiDeviceView::timerOnTime() {
    runImages();
    const qint64 shown = currentImage_++;
    if (mode_ == 1) {
        // The number of pictures in steps 1, 2 and 3. After a step's last picture the image wraps
        // to 1 and, unless the step is pinned, the step moves on 1, 2, 3, 1: step 3 after picture
        // 8 gives 3 % 3 + 1 = 1.
        static constexpr qint64 kLast[] = {2, 6, 8};
        if (currentStep_ < 1 || currentStep_ > 3 || shown != kLast[currentStep_ - 1]) return;
        currentImage_ = 1;
        if (!onlyLoopInCurrentStep_) currentStep_ = currentStep_ % 3 + 1;
    } else if (mode_ == 2) {
        // After the sixth picture, or when the step is not 1, the image starts again at 1 and the
        // step returns to 1 unless pinned.
        if (shown < 6 && currentStep_ == 1) return;
        currentImage_ = 1;
        if (!onlyLoopInCurrentStep_) currentStep_ = 1;
    }
}

void trustiDeviceView::stepsSegmentedControlClick() {
    // The chosen step's first picture shows at once and re-times the timer; the flag then keeps
    // timerOnTime inside this step.
    currentStep_ = stepsSegmentedControl_->selectedSegment() + 1;
    currentImage_ = 1;
    runImages();
    onlyLoopInCurrentStep_ = true;
}

void trustiDeviceView::guideForwardClick() {
    int segment = stepsSegmentedControl_->selectedSegment();
    // Mode 1 wraps forward through segments 0, 1, 2, 0; mode 2 always goes to segment 0; other
    // modes keep the selection.
    if (mode_ == 1)
        segment = segment >= 2 ? 0 : segment + 1;
    else if (mode_ == 2)
        segment = 0;
    stepsSegmentedControl_->setSelectedSegment(segment);
    stepsSegmentedControlClick();
}

void trustiDeviceView::guideBackwardClick() {
    int segment = stepsSegmentedControl_->selectedSegment();
    // Mode 1 wraps backward through segments 2, 1, 0, 2; mode 2 stops at 0.
    if (mode_ == 1)
        segment = segment <= 0 ? 2 : segment - 1;
    else if (mode_ == 2)
        segment = std::max(segment - 1, 0);
    stepsSegmentedControl_->setSelectedSegment(segment);
    stepsSegmentedControlClick();
}
