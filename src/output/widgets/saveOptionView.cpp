/*
 * Builds the save panel's widget tree in code. It holds a step selector, a Next button and three
 * same-sized step boxes inside one bordered frame, of which only step 1 starts visible, plus
 * loader overlays for the two step-2 lists and for the whole step area. Every position is
 * absolute, taken from Metrics or written in place, with no Qt layouts. The step area is given as
 * a bottom-left origin and flipped into Qt's top-down coordinates, and the originUnflipped helpers
 * convert either way for callers.
 */
#include "output/widgets/saveOptionView.h"

#include "controls/SelectTableView.h"
#include "output/widgets/ButtonMatrix.h"
#include "output/widgets/StepSegmentedControl.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

namespace {
// The panel's layout in one place (Qt coordinates, y downwards, unless said otherwise).
struct Metrics {
    static constexpr int stepBoxWidth = 702;
    static constexpr int stepBoxHeight = 470;
    // Measured from the panel's bottom edge with y upwards; the constructor turns it into a top
    // edge.
    static constexpr QPoint stepBoxOriginUnflipped{9, 41};
    static constexpr QRect segments{210, 10, 300, 26};
    static constexpr QRect next{596, 526, 114, 28};
    static constexpr int optionX = 40;
    static constexpr int optionLabelX = 64;
    static constexpr QRect normalList{16, 40, 333, 382};
    static constexpr QRect deletedList{352, 40, 333, 382};
    static constexpr int step2ListRowHeight = 18;
    static constexpr int step3ListTop = 24;
    static constexpr int step3ListHeight = 370;
};

// Every label is centred vertically, whatever horizontal alignment is asked for.
QLabel* label(const QString& text, QWidget* parent, const QRect& frame,
              Qt::Alignment alignment = Qt::AlignLeft) {
    auto* field = new QLabel(text, parent);
    field->setGeometry(frame);
    field->setAlignment(alignment | Qt::AlignVCenter);
    return field;
}

QFrame* box(QWidget* parent, const QRect& frame, bool border) {
    auto* frameBox = new QFrame(parent);
    frameBox->setGeometry(frame);
    if (border) frameBox->setFrameShape(QFrame::StyledPanel);
    return frameBox;
}

// Shared setup for all five lists: whole-row selection, no editing, no focus and no row header.
// The fixed section mode makes rowHeight exact, and the last column takes the spare width.
SelectTableView* list(QWidget* parent, const QRect& frame, int rowHeight) {
    auto* table = new SelectTableView(parent);
    table->setGeometry(frame);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setFocusPolicy(Qt::NoFocus);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setHighlightSections(false);
    return table;
}

QProgressBar* bar(QWidget* parent, const QRect& frame) {
    auto* progress = new QProgressBar(parent);
    progress->setGeometry(frame);
    // A 0 to 100 range with no text, starting empty.
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    return progress;
}
}  // namespace

saveOptionView::saveOptionView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("saveOptionView"));
    resize(kWidth, kHeight);
    move(32, 32);

    mySegmentedControl_ = new StepSegmentedControl(
        {QStringLiteral("1. Options"), QStringLiteral("2. Contacts"), QStringLiteral("3. Messages")}, this);
    mySegmentedControl_->setGeometry(Metrics::segments);
    NextButton_ = new QPushButton(QStringLiteral("Next"), this);
    NextButton_->setGeometry(Metrics::next);
    NextButton_->setDefault(true);

    // Flips the bottom-left origin, so the step boxes' bottom edge sits 41 above the panel's
    // bottom whatever kHeight is.
    const int boxTop = kHeight - Metrics::stepBoxOriginUnflipped.y() - Metrics::stepBoxHeight;
    BoxSteps_ =
        box(this, QRect(4, boxTop - 5, Metrics::stepBoxWidth + 10, Metrics::stepBoxHeight + 10), true);
    // The frame is 5 larger on every side than the step boxes (712 by 480), and lower() places it
    // beneath its siblings so it frames them without covering them.
    BoxSteps_->lower();
    const QRect stepFrame(Metrics::stepBoxOriginUnflipped.x(), boxTop, Metrics::stepBoxWidth,
                          Metrics::stepBoxHeight);
    // The three step boxes overlap exactly; the constructor leaves only step 1 shown.
    BoxStep1_ = box(this, stepFrame, false);
    BoxStep2_ = box(this, stepFrame, false);
    BoxStep3_ = box(this, stepFrame, false);
    buildStep1();
    buildStep2();
    buildStep3();
    // buildLoader copies BoxStep1_'s geometry, so it has to run after the step boxes are placed.
    buildLoader();
    BoxStep2_->hide();
    BoxStep3_->hide();
}

void saveOptionView::buildStep1() {
    QWidget* p = BoxStep1_;
    RadioBoxFiletype_ = new ButtonMatrix(p);
    RadioBoxFiletype_->setRows({{QStringLiteral("Save to PKRA (.pkra)"), 0},
                                {QStringLiteral("Save to Text File (.txt)"), 1},
                                {QStringLiteral("Save to PDF File (.pdf)"), 2},
                                {QStringLiteral("Copy Attachments to Folder"), 3}},
                               ButtonMatrix::Kind::Radio);
    RadioBoxFiletype_->move(Metrics::optionX, 24);
    RadioBoxPrint_ = new ButtonMatrix(p);
    RadioBoxPrint_->setRows({{QStringLiteral("Print Messages"), 0}}, ButtonMatrix::Kind::Radio);
    // The print choice sits exactly over the file-type choice and starts hidden.
    RadioBoxPrint_->move(Metrics::optionX, 24);
    RadioBoxPrint_->hide();

    // The options below are stacked by hand, with y stepping through 140, 184, 248 and 292.
    int y = 140;
    ButtonIgnoreMMS_ = new QCheckBox(p);
    ButtonIgnoreMMS_->setGeometry(Metrics::optionX, y, 20, 20);
    TextIgnoreMMS_ = label(QStringLiteral("Leave attachments out (MMS, pictures, videos)"), p,
                           QRect(Metrics::optionLabelX, y, 560, 20));
    y += 44;
    textPDFFontSize_[0] = label(QStringLiteral("Font Size:"), p, QRect(Metrics::optionX, y, 100, 20));
    sliderPDFFintSize_ = new QSlider(Qt::Horizontal, p);
    // Four sizes, indexes 0 to 3, starting at 2; a page step of 1 makes each click on the groove
    // move one size.
    sliderPDFFintSize_->setRange(0, 3);
    sliderPDFFintSize_->setValue(2);
    sliderPDFFintSize_->setTickPosition(QSlider::TicksBelow);
    sliderPDFFintSize_->setTickInterval(1);
    sliderPDFFintSize_->setPageStep(1);
    sliderPDFFintSize_->setGeometry(150, y, 300, 22);
    static const char* const sizes[] = {"Smaller", "Small", "Normal", "Large"};
    // Labels step 94 apart from x 126: for i = 2, 150 + 188 − 24 = 314, so the label spans 314 to
    // 384.
    for (int i = 0; i < 4; ++i)
        textPDFFontSize_[i + 1] = label(QString::fromLatin1(sizes[i]), p,
                                        QRect(150 + i * 94 - 24, y + 24, 70, 18), Qt::AlignHCenter);
    y += 64;
    ButtonMorvaxLogo_ = new QCheckBox(p);
    ButtonMorvaxLogo_->setGeometry(Metrics::optionX, y, 20, 20);
    ButtonMorvaxLogo_->setChecked(true);
    TextMorvaxLogo_ = label(QStringLiteral("(Display Pavrondel logo on PDF file)"), p,
                            QRect(Metrics::optionLabelX, y, 560, 20));
    y += 44;
    textSaveToFile_ = label(QStringLiteral("Save PDF as:"), p, QRect(Metrics::optionX, y, 100, 20));
    RadioBoxSaveToFile_ = new ButtonMatrix(p);
    RadioBoxSaveToFile_->setRows({{QStringLiteral("One file per conversation"), 0},
                                  {QStringLiteral("One file per conversation and year"), 1},
                                  {QStringLiteral("One file per conversation and month"), 2}},
                                 ButtonMatrix::Kind::Radio);
    RadioBoxSaveToFile_->move(150, y);
}

void saveOptionView::buildStep2() {
    QWidget* p = BoxStep2_;
    RadioBoxMessageSource_ = new ButtonMatrix(p);
    // Built with no rows; its rows are not set here.
    RadioBoxMessageSource_->move(16, 6);
    Step2ContactNormal_ = list(p, Metrics::normalList, Metrics::step2ListRowHeight);
    Step2ContactDelete_ = list(p, Metrics::deletedList, Metrics::step2ListRowHeight);
    // QRect::bottom() is top + height − 1, so below = 40 + 382 − 1 + 8 = 429.
    const int below = Metrics::normalList.bottom() + 8;
    ButtonStep2ContactNormalSelectAll_ = new QPushButton(QStringLiteral("Select All"), p);
    ButtonStep2ContactNormalSelectAll_->setGeometry(Metrics::normalList.x(), below, 110, 24);
    ButtonStep2ContactDeleteSelectAll_ = new QPushButton(QStringLiteral("Select All"), p);
    ButtonStep2ContactDeleteSelectAll_->setGeometry(Metrics::deletedList.x(), below, 110, 24);
    Step2Text_ = label(QString(), p, QRect(Metrics::normalList.x(), below + 26, 300, 18));
    // As wide as the longest note, ending where the layout's 123 points would end it at most.
    const int noteWidth = std::max(
        123, QFontMetrics(font()).horizontalAdvance(QStringLiteral("Ctrl + Click for Multi Select")) + 6);
    // Both notes start at the box's origin with no text; neither their place nor their text is set
    // here.
    Step2NoteNormal_ = label(QString(), p, QRect(0, 0, noteWidth, 18), Qt::AlignRight);
    Step2NoteDeleted_ = label(QString(), p, QRect(0, 0, noteWidth, 18), Qt::AlignRight);

    // Each loader box covers its list's rectangle exactly and is created after the lists, so it
    // draws above them when shown.
    Step2BoxLoaderNormal_ = box(p, Metrics::normalList, true);
    Step2LoadTextNormal_ = label(QString(), Step2BoxLoaderNormal_, QRect(0, 150, 669, 22), Qt::AlignHCenter);
    Step2ProgressIndicatorNormal_ = bar(Step2BoxLoaderNormal_, QRect(134, 180, 400, 16));
    Step2BoxLoaderDeleted_ = box(p, Metrics::deletedList, true);
    Step2LoadTextDeleted_ =
        label(QString(), Step2BoxLoaderDeleted_, QRect(0, 150, 333, 22), Qt::AlignHCenter);
    Step2ProgressIndicatorDeleted_ = bar(Step2BoxLoaderDeleted_, QRect(16, 180, 300, 16));
    Step2ActionDeleted_ =
        new QPushButton(QStringLiteral("Start Reading Deleted Messages"), Step2BoxLoaderDeleted_);
    Step2ActionDeleted_->setGeometry(46, 210, 240, 26);
    // The button carries a tag property of 0 for its click handler to read.
    Step2ActionDeleted_->setProperty("tag", 0);
    Step2BoxLoaderNormal_->hide();
    Step2BoxLoaderDeleted_->hide();
}

void saveOptionView::buildStep3() {
    QWidget* p = BoxStep3_;
    const int top = Metrics::step3ListTop;
    const int h = Metrics::step3ListHeight;
    // Three lists side by side sharing one top and height, with 8-point gaps (16 to 206, 214 to
    // 364, 372 to 686) and row heights of 20, 18 and 24.
    Step3Contacts_ = list(p, QRect(16, top, 190, h), 20);
    Step3Days_ = list(p, QRect(214, top, 150, h), 18);
    Step3Messages_ = list(p, QRect(372, top, 314, h), 24);
    const int below = top + h + 8;
    Step3DaysSelectAll_ = new QPushButton(QStringLiteral("Deselect All"), p);
    Step3DaysSelectAll_->setGeometry(214, below, 110, 24);
    Step3MessagesSelectAll_ = new QPushButton(QStringLiteral("Deselect All"), p);
    Step3MessagesSelectAll_->setGeometry(372, below, 110, 24);
    // Under the contacts list is Step3Text3_, under the days Step3Text1_, and under the messages
    // Step3Text2_.
    Step3Text3_ = label(QString(), p, QRect(16, below + 30, 190, 18));
    Step3Text1_ = label(QString(), p, QRect(214, below + 30, 150, 18));
    Step3Text2_ = label(QString(), p, QRect(372, below + 30, 314, 18));
}

void saveOptionView::buildLoader() {
    // Covers the step area with a border and is created after the step boxes, so it draws above
    // them when shown.
    BoxLoader_ = box(this, BoxStep1_->geometry(), true);
    LoadText_ = label(QString(), BoxLoader_, QRect(0, 190, Metrics::stepBoxWidth, 22), Qt::AlignHCenter);
    // Centred in the 702-wide step area: (702 − 400) / 2 = 151.
    ProgressIndicator_ = bar(BoxLoader_, QRect(151, 220, 400, 16));
    BoxLoader_->hide();
}

// Returns the list table itself, typed as a plain widget.
QWidget* saveOptionView::Step2ContactNormalScrollView() const { return Step2ContactNormal_; }

QWidget* saveOptionView::Step2ContactDeletedScrollView() const { return Step2ContactDelete_; }

// Gives a child's bottom-left corner in its parent with y upwards: a child 20 high at y 30 in a
// parent 100 high has origin y 50. Without a parent the height counts as 0.
QPointF saveOptionView::originUnflipped(const QWidget* child) {
    const QWidget* parent = child->parentWidget();
    const double parentHeight = parent ? parent->height() : 0;
    return QPointF(child->x(), parentHeight - child->y() - child->height());
}

void saveOptionView::setOriginUnflipped(QWidget* child, const QPointF& origin) {
    const QWidget* parent = child->parentWidget();
    const double parentHeight = parent ? parent->height() : 0;
    // Inverse of originUnflipped. The result is rounded to whole pixels, so a fractional origin
    // does not come back exactly.
    child->move(qRound(origin.x()), qRound(parentHeight - origin.y() - child->height()));
}

void saveOptionView::mousePressEvent(QMouseEvent* event) {
    // Stores where the press happened in scene coordinates and accepts the event, so the press
    // does not go on to the parent.
    lastDragLocation_ = event->scenePosition();
    event->accept();
}

// Moves are accepted and nothing else is done with them, so they also stop at this panel.
void saveOptionView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
