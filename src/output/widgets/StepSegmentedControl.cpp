/*
 * Builds the step selector from checkable tool buttons in an exclusive QButtonGroup. Each button's
 * group ID is its index in segments_, so segment numbers and group IDs are the same. Clicks are
 * routed to a single stored action, and the segments are positioned by hand in resizeEvent.
 */
#include "output/widgets/StepSegmentedControl.h"

#include <QButtonGroup>
#include <QToolButton>

StepSegmentedControl::StepSegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    for (const QString& label : labels) {
        auto* segment = new QToolButton(this);
        segment->setText(label);
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        group_->addButton(segment, int(segments_.size()));
        segments_.append(segment);
    }
    // Only clicks reach the action. setSelectedSegment checks a button without clicking it, so it
    // does not call the action.
    connect(group_, &QButtonGroup::idClicked, this, [this](int) {
        if (action_) action_();
    });
}

QString StepSegmentedControl::labelForSegment(int segment) const {
    // QList::value gives null for an index out of range, so a bad segment number yields an empty
    // label here and false from isEnabledForSegment.
    QToolButton* button = segments_.value(segment);
    return button ? button->text() : QString();
}

int StepSegmentedControl::selectedSegment() const { return group_->checkedId(); }

void StepSegmentedControl::setSelectedSegment(int segment) {
    if (QToolButton* button = segments_.value(segment)) button->setChecked(true);
}

bool StepSegmentedControl::isEnabledForSegment(int segment) const {
    QToolButton* button = segments_.value(segment);
    return button && button->isEnabled();
}

void StepSegmentedControl::setEnabled(bool enabled, int segment) {
    if (QToolButton* button = segments_.value(segment)) button->setEnabled(enabled);
}

void StepSegmentedControl::resizeEvent(QResizeEvent*) {
    const int count = int(segments_.size());
    if (count == 0) return;
    const int w = width() / count;
    // The last segment takes the remainder of the integer division: a width of 301 over 3 segments
    // gives 100, 100 and 101.
    for (int i = 0; i < count; ++i)
        segments_[i]->setGeometry(i * w, 0, i == count - 1 ? width() - i * w : w, height());
}
