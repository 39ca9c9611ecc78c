#pragma once

#include "controls/NSCustomSegmentedCell.h"

#include <QIcon>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

// A segmented control whose labels use one set of text attributes for the selected segment
// and another for the others (the theme operations set both). Segments share the width
// equally; a click selects the segment under the pointer and sends the action on release.
// Main thread only.
class NSCustomSegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit NSCustomSegmentedControl(QWidget* parent = nullptr);

    void setLabels(const QStringList& labels);
    // Segments without labels (image segments); labels already set are kept.
    void setSegmentCount(int count);
    // An image drawn centred in the segment (with its label, if any).
    void setImage(int segment, const QIcon& image);
    QIcon imageForSegment(int segment) const { return images_.value(segment); }
    void setToolTipForSegment(int segment, const QString& tip);
    int segmentCount() const { return static_cast<int>(labels_.size()); }
    QString labelForSegment(int segment) const { return labels_.value(segment); }
    // -1 for none.
    int selectedSegment() const { return selectedSegment_; }
    void setSelectedSegment(int segment);

    SegmentTextAttributes attributesSelected() const { return attributesSelected_; }
    void setAttributesSelected(const SegmentTextAttributes& attributes);
    SegmentTextAttributes attributesNormal() const { return attributesNormal_; }
    void setAttributesNormal(const SegmentTextAttributes& attributes);

    void setAction(std::function<void()> action) { action_ = std::move(action); }

    NSCustomSegmentedCell& cell() { return cell_; }
    QRectF segmentFrame(int segment) const;

    QSize sizeHint() const override;

signals:
    void actionSent();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int segmentAt(const QPointF& point) const;

    QStringList labels_;
    QList<QIcon> images_;
    QStringList toolTips_;
    int selectedSegment_ = -1;
    int pressedSegment_ = -1;
    SegmentTextAttributes attributesSelected_;
    SegmentTextAttributes attributesNormal_;
    NSCustomSegmentedCell cell_;
    std::function<void()> action_;
};
