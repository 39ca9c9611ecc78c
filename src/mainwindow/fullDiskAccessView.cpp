#include "mainwindow/fullDiskAccessView.h"

#include "controls/NSCustomSegmentedControl.h"
#include "mainwindow/rightPanelView.h"
#include "model/commonController.h"
#include "platform/AppFont.h"
#include "platform/SystemSettingsPane.h"
#include "platform/VersionString.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <array>
#include <cmath>

const QString fullDiskAccessView::kSettingsAddress =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");

namespace {

// Metrics of the guide, top-down inside its own frame.
struct Style {
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 450;
    static constexpr int kRightMargin = 10;   // from the main window view's right edge
    static constexpr int kBottomMargin = 70;  // from its bottom edge
    static constexpr int kStepTop = 8;
    static constexpr int kStepPitch = 36;
    static constexpr int kStepHeight = 30;
    static constexpr int kNumberWidth = 26;
    static constexpr int kElementLeft = 30;
    static constexpr int kSelectorTop = 160;
    static constexpr int kSelectorHeight = 24;
    static constexpr int kFigureTop = 196;
    static constexpr int kFigureWidth = 360;
    static constexpr int kFigureHeight = 240;
    static constexpr double kFontSize = 13;
};

// The platform's light gray: two thirds white.
const QColor kHoverBackground(170, 170, 170);

struct Wording {
    const char* step1;
    const char* step2;
    const char* step3;
    const char* step4;
    std::array<const char*, 6> figures;  // by segment; null past the last figure
    int segments;
    // Segment of each hovered step 1 to 4.
    std::array<int, 4> hoverSegment;
};

const Wording kBefore13 = {
    "Open Preferences > Security & Privacy > Privacy > Full Disk Access",
    "Click the lock icon, enter your system password (Fig 2 & 3)",
    "Click the '+' button, select 'Applications', select and open 'Pavrondel' (Fig 4 & 5)",
    "Quit and restart 'Pavrondel' (Fig 6)",
    {"trustmorvax3", "trustmorvax3.2", "trustmorvax4", "trustmorvax4.2", "trustmorvax5", "trustmorvax6"},
    6,
    // Step 3's text names figures 4 and 5, so it shows the fourth (segment 3).
    {0, 1, 3, 5},
};

const Wording kFrom13 = {
    "Open Settings > Privacy & Security > Full Disk Access",
    "Turn on Full Disk Access for 'Pavrondel' (Fig 2)",
    "Enter your password (Fig 3)",
    "Quit & Reopen 'Pavrondel' (Fig 4)",
    {"trustmorvax.13.1", "trustmorvax.13.2", "trustmorvax.13.3", "trustmorvax.13.4", nullptr, nullptr},
    4,
    {0, 1, 2, 3},
};

const Wording& wordingForRunningSystem() { return readMacOSVersion().major < 13 ? kBefore13 : kFrom13; }

const char* figureOf(const Wording& wording, int segment) {
    return segment >= 0 && segment < int(wording.figures.size()) ? wording.figures[segment] : nullptr;
}

int roundAway(double value) { return int(std::lround(value)); }

}  // namespace

fullDiskAccessView::fullDiskAccessView(QWidget* parent)
    : QWidget(parent),
      buttonStep1_(new QPushButton(this)),
      textFileStep2_(new QLabel(this)),
      textFileStep3_(new QLabel(this)),
      textFileStep4_(new QLabel(this)),
      stepsSegmentedControl_(new NSCustomSegmentedControl(this)),
      stepsImage_(new QLabel(this)) {
    setObjectName(QStringLiteral("fullDiskAccessView"));
    resize(Style::kWidth, Style::kHeight);
    const QFont font = AppFont::font(Style::kFontSize);
    const int elementWidth = Style::kWidth - Style::kElementLeft;

    buttonStep1_->setObjectName(QStringLiteral("buttonStep1"));
    buttonStep1_->setFont(font);
    connect(buttonStep1_, &QPushButton::clicked, this, [this] { openPreferenceClick(); });
    const std::array<QLabel*, 3> texts = {textFileStep2_, textFileStep3_, textFileStep4_};
    for (int i = 0; i < 3; ++i) {
        texts[i]->setObjectName(QStringLiteral("textFileStep%1").arg(i + 2));
        texts[i]->setFont(font);
        texts[i]->setWordWrap(true);
        texts[i]->setIndent(6);
        texts[i]->setAutoFillBackground(false);
        texts[i]->setGeometry(Style::kElementLeft, Style::kStepTop + (i + 1) * Style::kStepPitch,
                              elementWidth, Style::kStepHeight);
    }
    for (int step = 1; step <= 4; ++step) {
        auto* number = new QLabel(QStringLiteral("%1.").arg(step), this);
        number->setFont(AppFont::font(Style::kFontSize, true));
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        number->setGeometry(0, Style::kStepTop + (step - 1) * Style::kStepPitch, Style::kNumberWidth,
                            Style::kStepHeight);
        // One hover area per step, for the whole element, installed once.
        QWidget* element = stepElement(step);
        element->setProperty("userData", QString::number(step));
        element->setAttribute(Qt::WA_Hover);
        element->installEventFilter(this);
    }
    buttonStep1_->move(Style::kElementLeft, Style::kStepTop);

    stepsSegmentedControl_->setObjectName(QStringLiteral("stepsSegmentedControl"));
    stepsSegmentedControl_->move(0, Style::kSelectorTop);
    connect(stepsSegmentedControl_, &NSCustomSegmentedControl::actionSent, this,
            [this] { stepsSegmentedControlClick(); });

    stepsImage_->setObjectName(QStringLiteral("stepsImage"));
    stepsImage_->setAlignment(Qt::AlignCenter);
    stepsImage_->setGeometry((Style::kWidth - Style::kFigureWidth) / 2, Style::kFigureTop,
                             Style::kFigureWidth, Style::kFigureHeight);
}

QWidget* fullDiskAccessView::stepElement(int step) const {
    switch (step) {
        case 1:
            return buttonStep1_;
        case 2:
            return textFileStep2_;
        case 3:
            return textFileStep3_;
        case 4:
            return textFileStep4_;
        default:
            return nullptr;
    }
}

QLabel* fullDiskAccessView::stepText(int step) const {
    return step >= 2 && step <= 4 ? static_cast<QLabel*>(stepElement(step)) : nullptr;
}

bool fullDiskAccessView::stepBackgroundOn(int step) const {
    const QLabel* text = stepText(step);
    return text && text->autoFillBackground();
}

void fullDiskAccessView::showFullDiskAccessView() {
    const Wording& wording = wordingForRunningSystem();
    step1Title_ = QString::fromUtf8(wording.step1);
    buttonStep1_->setText(QString(step1Title_).replace(QLatin1Char('&'), QStringLiteral("&&")));
    buttonStep1_->resize(std::min(Style::kWidth - Style::kElementLeft, buttonStep1_->sizeHint().width()),
                         Style::kStepHeight);
    textFileStep2_->setText(QString::fromUtf8(wording.step2));
    textFileStep3_->setText(QString::fromUtf8(wording.step3));
    textFileStep4_->setText(QString::fromUtf8(wording.step4));

    QStringList labels;
    for (int segment = 0; segment < wording.segments; ++segment) labels << QString::number(segment + 1);
    stepsSegmentedControl_->setLabels(labels);
    stepsSegmentedControl_->resize(stepsSegmentedControl_->sizeHint().width(), Style::kSelectorHeight);
    stepsSegmentedControl_->move(roundAway((width() - stepsSegmentedControl_->width()) / 2.0),
                                 stepsSegmentedControl_->y());

    showFigure(QString::fromUtf8(wording.figures[0]));
    placeInParent();
}

void fullDiskAccessView::placeInParent() {
    QWidget* holder = parentWidget();
    if (!holder) return;
    // The rule is the main window view's: a panel standing in the right-hand area is skipped.
    QWidget* reference = holder;
    if (qobject_cast<rightPanelView*>(holder) && holder->parentWidget()) reference = holder->parentWidget();
    const QPoint topLeft(reference->width() - width() - Style::kRightMargin,
                         reference->height() - Style::kBottomMargin - height());
    move(reference == holder ? topLeft : holder->mapFrom(reference, topLeft));
}

void fullDiskAccessView::openPreferenceClick() {
    if (opener_)
        opener_(kSettingsAddress);
    else
        SystemSettingsPane::open(kSettingsAddress);
}

void fullDiskAccessView::stepsSegmentedControlClick() {
    const Wording& wording = wordingForRunningSystem();
    if (const char* figure = figureOf(wording, stepsSegmentedControl_->selectedSegment()))
        showFigure(QString::fromUtf8(figure));
}

void fullDiskAccessView::mouseEntered(const QString& userData) {
    if (userData.isEmpty()) return;
    const Wording& wording = wordingForRunningSystem();
    bool ok = false;
    const int step = userData.toInt(&ok);
    if (!ok || step < 1 || step > 4) return;
    if (QLabel* text = stepText(step)) setStepBackground(text, true);
    const int segment = wording.hoverSegment[step - 1];
    stepsSegmentedControl_->setSelectedSegment(segment);
    if (const char* figure = figureOf(wording, segment)) showFigure(QString::fromUtf8(figure));
}

void fullDiskAccessView::mouseExited(const QString& userData) {
    bool ok = false;
    const int step = userData.toInt(&ok);
    if (QLabel* text = ok ? stepText(step) : nullptr) setStepBackground(text, false);
}

void fullDiskAccessView::setStepBackground(QLabel* text, bool on) {
    if (on) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::Window, kHoverBackground);
        text->setPalette(palette);
    }
    text->setAutoFillBackground(on);
    text->update();
}

void fullDiskAccessView::showFigure(const QString& name) {
    figureName_ = name;
    const QImage image = commonController::sharedInstance().getResourceByName(name, QStringLiteral("png"));
    stepsImage_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

bool fullDiskAccessView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        const QString userData = watched->property("userData").toString();
        if (event->type() == QEvent::Enter)
            mouseEntered(userData);
        else
            mouseExited(userData);
    }
    return QWidget::eventFilter(watched, event);
}
