// The save panel's three loaders and the one section table behind their bars.
#include "output/widgets/SaveOptionController.h"

#include "output/widgets/SaveProgressBar.h"
#include "output/widgets/saveOptionView.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

// Maps the notify types of the save bars to their slots: 2 to bars_[0], 3 to bars_[1], 4 to
// bars_[2]. Any other type gets null, so the shared table then has no bar to draw on.
SaveProgressBar* SaveOptionController::barFor(quint64 notifyType) const {
    if (notifyType < 2 || notifyType > 4) return nullptr;
    return bars_[notifyType - 2].get();
}

void SaveOptionController::setupProgressSection(quint64 section, quint64 percent, double max,
                                                quint64 /*type*/, quint64 notifyType) {
    // Section 0 is never set up here; the sections that the callers report start at 1.
    if (section == 0) return;
    // One table for the three bars: any section 1 starts a new run for all of them. The
    // section kind is not the panel's: every section here is proportional.
    progress_.setBar(barFor(notifyType));
    progress_.setupProgressSection(section, percent, max, 0, notifyType);
    // Only the step-2 bar (2) and the deleted-scan bar (3) are made visible at the start of a run.
    // Bar 4 is left as it is, and types outside 2..4 never reach the dereference.
    if (section == 1 && (notifyType == 2 || notifyType == 3)) barFor(notifyType)->bar()->show();
}

void SaveOptionController::setProgressPos(quint64 section, double pos, quint64 notifyType) {
    // The table is shared by the three bars, so each call first points it at the bar of this
    // notify type. Without that, a report for bar 3 could move whichever bar was set last.
    progress_.setBar(barFor(notifyType));
    progress_.setProgressPos(section, pos, notifyType);
}

void SaveOptionController::setProgressInc(quint64 section, double inc, quint64 notifyType) {
    progress_.setBar(barFor(notifyType));
    progress_.setProgressInc(section, inc, notifyType);
}

namespace {
QString percentCaption(const QString& caption, double value) {
    return caption + QStringLiteral(" %1%").arg(qint64(std::floor(value)));
}
}  // namespace

void SaveOptionController::ShowBoxLoader(bool showBox, bool showProgress) {
    QFrame* box = view_->BoxLoader();
    if (!showBox) {
        box->hide();
        return;
    }
    box->show();
    box->raise();
    // The percent updates overwrite the label, so showing the box again puts back the last plain
    // caption. That is whichever caption any of the three loaders stored in loadTextBackup_.
    view_->LoadText()->setText(loadTextBackup_);
    view_->ProgressIndicator()->setVisible(showProgress);
    // Drawn at once: the caller goes on working on the main thread.
    box->repaint();
}

void SaveOptionController::ShowBoxLoader(const QString& caption) {
    // loadTextBackup_ is one field for all three loaders, so a later caption on any loader changes
    // the base that every percent caption appends to.
    loadTextBackup_ = caption;
    view_->LoadText()->setText(caption);
    view_->LoadText()->repaint();
}

void SaveOptionController::ShowBoxLoaderPercent(double value) {
    view_->LoadText()->setText(percentCaption(loadTextBackup_, value));
    // A writer reports from inside a synchronous call while the main thread works: paint now.
    view_->BoxLoader()->repaint();
}

void SaveOptionController::ShowStep2BoxLoaderNormal(bool showBox, bool showProgress) {
    QFrame* box = view_->Step2BoxLoaderNormal();
    box->setVisible(showBox);
    if (showBox) {
        box->raise();
        view_->Step2ProgressIndicatorNormal()->setVisible(showProgress);
    }
}

void SaveOptionController::ShowStep2BoxLoaderNormal(const QString& caption) {
    // Stored for ShowStep2BoxLoaderNormalPercent, which rebuilds the label from this base on each
    // report.
    loadTextBackup_ = caption;
    view_->Step2LoadTextNormal()->setText(caption);
    view_->Step2LoadTextNormal()->repaint();
}

void SaveOptionController::ShowStep2BoxLoaderNormalPercent(double value) {
    view_->Step2LoadTextNormal()->setText(percentCaption(loadTextBackup_, value));
    view_->Step2LoadTextNormal()->repaint();
}

void SaveOptionController::ShowStep2BoxLoaderDeleted(bool showBox, bool showText, bool showProgress) {
    QFrame* box = view_->Step2BoxLoaderDeleted();
    box->setVisible(showBox);
    if (!showBox) return;
    box->raise();
    view_->Step2LoadTextDeleted()->setVisible(showText);
    view_->Step2ProgressIndicatorDeleted()->setVisible(showProgress);
    // The action button is shown whenever the box is; only the four-argument overload hides it
    // again afterwards.
    view_->Step2ActionDeleted()->show();
}

void SaveOptionController::ShowStep2BoxLoaderDeleted(bool showBox, bool showText, bool showProgress,
                                                     bool showActionButton) {
    ShowStep2BoxLoaderDeleted(showBox, showText, showProgress);
    if (!showActionButton) view_->Step2ActionDeleted()->hide();
}

void SaveOptionController::ShowStep2BoxLoaderDeleted(const QString& caption) {
    loadTextBackup_ = caption;
    view_->Step2LoadTextDeleted()->setText(caption);
    view_->Step2LoadTextDeleted()->repaint();
}

void SaveOptionController::ShowStep2BoxLoaderDeletedPercent(double value) {
    view_->Step2LoadTextDeleted()->setText(percentCaption(loadTextBackup_, value));
    view_->Step2LoadTextDeleted()->repaint();
}
