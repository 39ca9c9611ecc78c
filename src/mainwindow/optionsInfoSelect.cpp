/*
 * Answers the sender and date choices by reading the panel's segmented controls each time, and
 * returns 0 once the panel or that control is gone.
 */
#include "mainwindow/optionsInfoSelect.h"

#include "controls/radioSegmentedControl.h"
#include "mainwindow/regView.h"

optionsInfoSelect::optionsInfoSelect(regView* view) : QObject(view), view_(view) {}

int optionsInfoSelect::senderInfoSelect() const {
    return view_ && view_->senderInfoSelect() ? view_->senderInfoSelect()->selectedSegment() : 0;
}

int optionsInfoSelect::dateInfoSelect() const {
    return view_ && view_->dateInfoSelect() ? view_->dateInfoSelect()->selectedSegment() : 0;
}
