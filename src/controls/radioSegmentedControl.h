#pragma once

#include <QImage>
#include <QStringList>
#include <QVector>
#include <QWidget>

// A segmented control whose segments each show an optional picture before their label:
// the option panel's radio-style choices (a dot per segment) and its tab control (a symbol
// per segment). A click selects the segment under the pointer and sends the action.
// Main thread only.
class radioSegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit radioSegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

    int segmentCount() const { return int(labels_.size()); }
    QString labelForSegment(int segment) const { return labels_.value(segment); }
    void setLabel(const QString& label, int segment);
    // -1 for none.
    int selectedSegment() const { return selected_; }
    void setSelectedSegment(int segment);
    QImage imageForSegment(int segment) const { return images_.value(segment); }
    void setImage(const QImage& image, int segment);
    // The picture's side in points.
    void setImageSize(int size);

    QSize sizeHint() const override;

    // As a click on the segment does: selects it and sends the action.
    void click(int segment);

signals:
    void actionSent();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList labels_;
    QVector<QImage> images_;
    int selected_ = -1;
    int imageSize_ = 10;
};
