#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QToolButton;

// The save panel's step selector: equal segments side by side, one selected at a time, each
// of which can be disabled on its own. A click selects its segment and sends the action.
// Main thread only.
class StepSegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit StepSegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

    int segmentCount() const { return int(segments_.size()); }
    QString labelForSegment(int segment) const;
    // -1 for none.
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    bool isEnabledForSegment(int segment) const;
    void setEnabled(bool enabled, int segment);
    using QWidget::setEnabled;

    void setAction(std::function<void()> action) { action_ = std::move(action); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QToolButton*> segments_;
    QButtonGroup* group_;
    std::function<void()> action_;
};
