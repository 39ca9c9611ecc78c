/*
 * Builds the guide's widgets once, in a fixed layout: the title, the folder path, then a grid with
 * a number column and three steps, the first two each followed by a command label, and the copy
 * button under the last row. showFullDiskAccessView writes all the texts from the folder path,
 * which is the set path or, when none is set, the device-backup folder, and then places the
 * widget. placeInParent is called again on later geometry changes, and the copy button joins the
 * current texts of the two command labels.
 */
#include "mainwindow/fullDiskAccessView.h"

#include "iphone/historyModeliTunes.h"
#include "mainwindow/rightPanelView.h"
#include "platform/AppFont.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Metrics of the guide.
struct Style {
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 450;
    static constexpr int kRightMargin = 10;   // from the main window view's right edge
    static constexpr int kBottomMargin = 70;  // from its bottom edge
    static constexpr int kMargin = 12;
    static constexpr int kNumberWidth = 22;
    static constexpr double kFontSize = 13;
    static constexpr double kTitleSize = 15;
    static constexpr double kCommandSize = 12;
};

// Plain text makes a path containing markup characters show as written, and word wrap lets long
// text break within the fixed width.
QLabel* makeText(QWidget* parent, const QString& name, double size, bool bold = false) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(AppFont::font(size, bold));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A command to copy: fixed-width letters on a light ground, selectable with the mouse.
QLabel* makeCommand(QWidget* parent, const QString& name) {
    // The font set by makeText is replaced by the system's fixed-width font at a pixel size of 12.
    QLabel* label = makeText(parent, name, Style::kCommandSize);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(int(Style::kCommandSize));
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(
        QStringLiteral("QLabel { background: #eef1f5; border: 1px solid #d3d8df; padding: 4px; }"));
    return label;
}

}  // namespace

fullDiskAccessView::fullDiskAccessView(QWidget* parent)
    : QWidget(parent),
      textTitle_(makeText(this, QStringLiteral("textTitle"), Style::kTitleSize, true)),
      textFolder_(makeCommand(this, QStringLiteral("textFolder"))),
      textSteps_{},
      textCommands_{makeCommand(this, QStringLiteral("textCommand1")),
                    makeCommand(this, QStringLiteral("textCommand2"))},
      buttonCopy_(new QPushButton(QStringLiteral("Copy Commands"), this)) {
    setObjectName(QStringLiteral("fullDiskAccessView"));
    resize(Style::kWidth, Style::kHeight);
    textTitle_->setText(QStringLiteral("Pavrondel cannot read its backup folder"));
    buttonCopy_->setObjectName(QStringLiteral("buttonCopy"));
    buttonCopy_->setFont(AppFont::font(Style::kFontSize));
    connect(buttonCopy_, &QPushButton::clicked, this, [this] { copyCommandsClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Style::kMargin, Style::kMargin, Style::kMargin, Style::kMargin);
    layout->setSpacing(8);
    layout->addWidget(textTitle_);
    layout->addWidget(textFolder_);
    auto* steps = new QGridLayout;
    steps->setHorizontalSpacing(6);
    steps->setVerticalSpacing(6);
    steps->setColumnMinimumWidth(0, Style::kNumberWidth);
    steps->setColumnStretch(1, 1);
    int row = 0;
    // Step 1 goes on row 0 with its command on row 1, and step 2 on row 2 with its command on row
    // 3. Step 3 goes on row 4 with no command, so row ends at 5 and the copy button goes on row 5
    // in the text column.
    for (int step = 1; step <= 3; ++step) {
        auto* number = new QLabel(QStringLiteral("%1.").arg(step), this);
        number->setFont(AppFont::font(Style::kFontSize, true));
        number->setAlignment(Qt::AlignRight | Qt::AlignTop);
        textSteps_[step - 1] = makeText(this, QStringLiteral("textStep%1").arg(step), Style::kFontSize);
        steps->addWidget(number, row, 0);
        steps->addWidget(textSteps_[step - 1], row++, 1);
        if (step <= 2) steps->addWidget(textCommands_[step - 1], row++, 1);
    }
    steps->addWidget(buttonCopy_, row, 1, Qt::AlignLeft);
    layout->addLayout(steps);
    layout->addStretch(1);
}

QLabel* fullDiskAccessView::textStep(int step) const {
    // A step out of range gives null instead of reading past the arrays.
    return step >= 1 && step <= 3 ? textSteps_[step - 1] : nullptr;
}

QLabel* fullDiskAccessView::textCommand(int step) const {
    return step >= 1 && step <= 2 ? textCommands_[step - 1] : nullptr;
}

QString fullDiskAccessView::folderPath() const {
    return folderPath_.isEmpty() ? historyModeliTunes::deviceBackupFolder() : folderPath_;
}

QString fullDiskAccessView::quotedForShell(const QString& path) {
    // For example, /a/it's becomes '/a/it'\''s: the quote closes, an escaped quote follows, and a
    // new quoted part opens. A path without quotes is only wrapped.
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

void fullDiskAccessView::showFullDiskAccessView() {
    const QString folder = folderPath();
    const QString quoted = quotedForShell(folder);
    textFolder_->setText(folder);
    textSteps_[0]->setText(QStringLiteral("Check the folder's owner and permissions in a terminal:"));
    // Both commands use the quoted path, so a folder with spaces stays one argument. %1 appears
    // twice in the second command, and arg fills both places.
    textCommands_[0]->setText(QStringLiteral("ls -ld %1").arg(quoted));
    textSteps_[1]->setText(
        QStringLiteral("If your account does not own it or cannot read and open it, make it yours with "
                       "read and write access (sudo asks for your password):"));
    textCommands_[1]->setText(QStringLiteral("sudo chown -R \"$USER\": %1\nchmod -R u+rwX %1").arg(quoted));
    textSteps_[2]->setText(QStringLiteral("Quit and reopen Pavrondel."));
    placeInParent();
}

void fullDiskAccessView::placeInParent() {
    QWidget* holder = parentWidget();
    if (!holder) return;
    // The rule is the main window view's: a panel standing in the right-hand area is skipped.
    QWidget* reference = holder;
    // With a panel as the parent, the panel's parent gives the size. For 1000 by 800 and the
    // guide's 560 by 450, the top-left is (1000-560-10, 800-70-450) = (430, 280), which is then
    // mapped into the panel's coordinates.
    if (qobject_cast<rightPanelView*>(holder) && holder->parentWidget()) reference = holder->parentWidget();
    const QPoint topLeft(reference->width() - width() - Style::kRightMargin,
                         reference->height() - Style::kBottomMargin - height());
    move(reference == holder ? topLeft : holder->mapFrom(reference, topLeft));
}

QString fullDiskAccessView::commands() const {
    // This reads the labels, so before the first showing it gives a lone newline.
    return textCommands_[0]->text() + QLatin1Char('\n') + textCommands_[1]->text();
}

void fullDiskAccessView::copyCommandsClick() { QApplication::clipboard()->setText(commands()); }
