/*
 * Lays out a loading panel by hand: a title, an optional bar, a spinner, an icon, a note and a
 * button, all placed relative to the title. showLoaderView(bar, spinner, text, note, icon) starts
 * a loading phase and stores the title. setProgress then accepts only rising values and rebuilds
 * the title with the percent appended. The placement helpers run in a fixed order because the side
 * parts and the note are positioned from the title's and the bar's current geometry. resizeEvent
 * reruns them at the stored title width.
 */
#include "mainwindow/loaderView.h"

#include "mainwindow/MainWindowStyle.h"
#include "mainwindow/loaderSpinner.h"
#include "platform/AppFont.h"

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSvgRenderer>

#include <cmath>

namespace S = MainWindowStyle;

namespace {

// lround rounds half away from zero, so 2.5 becomes 3.
int nearest(double value) { return int(std::lround(value)); }

}  // namespace

loaderView::loaderView(QWidget* parent)
    : QWidget(parent),
      mainLoader_(new loaderSpinner(this)),
      mainProgress_(new QProgressBar(this)),
      mainLoaderText_(new QLabel(this)),
      noteLoaderText_(new QLabel(this)),
      startStopReadDeletedMessage_(new QPushButton(this)),
      mainImageView_(new QLabel(this)) {
    setObjectName(QStringLiteral("loaderView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, S::kPanelBackground);
    setPalette(pal);

    mainLoaderText_->setObjectName(QStringLiteral("mainLoaderText"));
    mainLoaderText_->setFont(AppFont::font(S::kLoaderTextFontSize));
    QPalette textPal = mainLoaderText_->palette();
    textPal.setColor(QPalette::WindowText, S::kSecondaryLabel);
    mainLoaderText_->setPalette(textPal);
    mainLoaderText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mainLoaderText_->resize(0, S::kLoaderTextHeight);

    noteLoaderText_->setObjectName(QStringLiteral("noteLoaderText"));
    noteLoaderText_->setFont(AppFont::font(S::kLoaderNoteFontSize));
    noteLoaderText_->setPalette(textPal);
    noteLoaderText_->setWordWrap(true);
    noteLoaderText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    noteLoaderText_->hide();

    mainProgress_->setObjectName(QStringLiteral("mainProgress"));
    mainProgress_->setRange(0, 100);
    mainProgress_->setValue(0);
    mainProgress_->setTextVisible(false);
    mainProgress_->setStyleSheet(QStringLiteral(
        "QProgressBar { border: none; border-radius: 4px; background: %1; }"
        "QProgressBar::chunk { border-radius: 4px; background: %2; }")
                                     .arg(S::kBarTrack.name(), S::kAccent.name()));
    mainProgress_->resize(S::kLoaderBarWidth, S::kLoaderBarHeight);
    mainProgress_->hide();

    mainLoader_->setObjectName(QStringLiteral("mainLoader"));
    mainLoader_->hide();

    mainImageView_->setObjectName(QStringLiteral("mainImageView"));
    mainImageView_->resize(S::kLoaderIconSize, S::kLoaderIconSize);
    mainImageView_->hide();

    startStopReadDeletedMessage_->setObjectName(QStringLiteral("startStopReadDeletedMessage"));
    startStopReadDeletedMessage_->setFont(AppFont::font(12));
    startStopReadDeletedMessage_->setProperty("tag", 0);
    startStopReadDeletedMessage_->resize(S::kLoaderButtonWidth, S::kLoaderButtonHeight);
    startStopReadDeletedMessage_->hide();
}

// Example: a panel 500 high puts the title's top at 190.
int loaderView::mainTextTop() const { return nearest(height() * 0.38); }

void loaderView::setMainText(const QString& text) { mainLoaderText_->setText(text); }

int loaderView::naturalTextWidth(const QString& text) const {
    // Two pixels are added as a margin over the measured advance.
    return QFontMetrics(mainLoaderText_->font()).horizontalAdvance(text) + 2;
}

void loaderView::placeMainText(int width) {
    // The width is stored so that resizeEvent can centre the title again without measuring it.
    // Example: a 400-wide panel and a 120-wide title give x 140.
    textWidth_ = width;
    mainLoaderText_->setGeometry(nearest((this->width() - width) / 2.0), mainTextTop(), width,
                                 S::kLoaderTextHeight);
}

void loaderView::placeSideParts() {
    // The spinner sits 4 left of the text with their bottoms aligned; the icon 4 left of the
    // text, reaching 4 below the text's bottom.
    const QRect text = mainLoaderText_->geometry();
    const QSize spin = mainLoader_->size();
    // bottom()+1 is the first row below the title, so the spinner's bottom lines up with the
    // title's bottom.
    mainLoader_->move(text.x() - spin.width() - S::kLoaderIconGap, text.bottom() + 1 - spin.height());
    if (!mainImageView_->isHidden()) {
        const QSize icon = mainImageView_->size();
        // The icon goes left of the spinner when the spinner is shown, and left of the title
        // otherwise.
        const int left = mainLoader_->isHidden() ? text.x() : mainLoader_->x();
        mainImageView_->move(left - icon.width() - S::kLoaderIconGap, text.bottom() + 1 + 4 - icon.height());
    }
}

void loaderView::placeBar() {
    const QRect text = mainLoaderText_->geometry();
    mainProgress_->move(nearest((width() - mainProgress_->width()) / 2.0), text.bottom() + 1 + S::kLoaderBarGap);
}

void loaderView::placeNote() {
    // The note hangs under the bar when the bar is shown, and under the title otherwise.
    const QRect anchor = mainProgress_->isHidden() ? mainLoaderText_->geometry() : mainProgress_->geometry();
    noteLoaderText_->move(nearest((width() - noteLoaderText_->width()) / 2.0),
                          anchor.bottom() + 1 + S::kLoaderNoteGap);
}

void loaderView::renderIcon(const QString& name) {
    const QString path = QStringLiteral(":/images/") + name + QStringLiteral(".svg");
    if (!QFile::exists(path)) return;  // a missing picture keeps whatever was shown before
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return;
    // The pixmap is rendered at device pixels and then tagged with the ratio, so at ratio 2 a
    // 32-point icon is drawn from 64 pixels.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(mainImageView_->size() * ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(ratio);
    mainImageView_->setPixmap(pixmap);
}

void loaderView::repaintNow() {
    // A repaint, not an event-loop pass: see the class comment.
    if (isVisible()) repaint();
}

void loaderView::showLoaderView(bool showBar, bool showSpinner, const QString& loaderText, const QString& textNote,
                                const QString& imageSVG) {
    // Stored so that the percent updates can rebuild the title from it.
    mainLoaderTextBackup_ = loaderText;
    setMainText(loaderText);

    if (textNote.isEmpty()) {
        noteLoaderText_->hide();
    } else {
        noteLoaderText_->show();
        noteLoaderText_->setText(textNote);
        const QRect bounds(0, 0, S::kLoaderNoteMaxWidth, S::kLoaderNoteMaxHeight);
        const QRect needed = QFontMetrics(noteLoaderText_->font())
                                 .boundingRect(bounds, Qt::TextWordWrap | Qt::AlignHCenter, textNote);
        // The note is measured within its maximum box plus a 2-pixel margin, then clamped to that
        // box.
        noteLoaderText_->resize(std::min(needed.width() + 2, bounds.width()),
                                std::min(needed.height() + 2, bounds.height()));
    }

    mainLoaderText_->show();
    // Resetting to 0 lets the first setProgress above zero be accepted.
    progressValue_ = 0.0;
    mainProgress_->setValue(0);
    mainProgress_->setVisible(showBar);

    // The title is placed before the bar and the note, which take their position from it. The side
    // parts wait until the spinner and icon visibility is known.
    placeMainText(naturalTextWidth(loaderText));
    placeBar();
    placeNote();
    startStopReadDeletedMessage_->hide();

    mainLoader_->setVisible(showSpinner);
    if (showSpinner) mainLoader_->startAnimation();
    else mainLoader_->stopAnimation();

    // A null or empty name both hide the icon.
    if (imageSVG.isNull()) {
        mainImageView_->hide();
    } else if (imageSVG.isEmpty()) {
        mainImageView_->hide();
    } else {
        mainImageView_->show();
        renderIcon(imageSVG);
    }
    placeSideParts();
    repaintNow();
}

void loaderView::showLoaderView(double percent) {
    // If no title was stored yet, the percent goes after an empty title.
    if (!mainLoaderTextBackup_) mainLoaderTextBackup_ = QString();
    // The percent is floored: 42.7 shows as "Reading Messages... 42%".
    const QString text = *mainLoaderTextBackup_ + QStringLiteral(" %1%").arg(qint64(std::floor(percent)));
    setMainText(text);
    // Widened to the next multiple of 20 strictly above the natural width, so the title,
    // spinner and icon do not shift at every percent.
    const int natural = naturalTextWidth(text);
    // Example: a natural width of 87 gives (4+1)*20=100, and a natural width of exactly 100 gives
    // 120.
    placeMainText((natural / 20 + 1) * 20);
    placeSideParts();
    placeNote();
    repaintNow();
}

bool loaderView::setProgress(double value) {
    // Only a value strictly above the last one is taken; equal values, lower values and NaN return
    // false with nothing changed.
    if (!(value > progressValue_)) return false;
    progressValue_ = value;
    // The bar stops at 100 but the title does not, so 105 shows a full bar and "105%".
    mainProgress_->setValue(int(std::floor(std::min(value, 100.0))));
    showLoaderView(value);
    return true;
}

// Resets the bar and the accepted value but leaves the title as it is.
void loaderView::initProgress() {
    progressValue_ = 0.0;
    mainProgress_->setRange(0, 100);
    mainProgress_->setValue(0);
    repaintNow();
}

void loaderView::showLoaderViewNote(const QString& note, const QSize& destSize) {
    if (note.isEmpty()) {
        noteLoaderText_->hide();
        return;
    }
    noteLoaderText_->show();
    // The caller gives the size; unlike showLoaderView, nothing is measured here.
    noteLoaderText_->resize(destSize);
    noteLoaderText_->setText(note);
}

void loaderView::hideLoaderView() {
    hide();
    mainLoader_->hide();
    mainLoaderText_->hide();
    mainProgress_->hide();
    // Stopping the timer ends the spinner's redraws while the panel is hidden.
    mainLoader_->stopAnimation();
}

void loaderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The parts stay centred as the area grows or shrinks.
    placeMainText(textWidth_);
    placeBar();
    placeNote();
    placeSideParts();
}
