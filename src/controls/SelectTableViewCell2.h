#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;

// A cell view with one line of text centred vertically: white when its row is selected,
// the secondary label colour otherwise.
class SelectTableViewCell2 : public QWidget {
    Q_OBJECT
public:
    explicit SelectTableViewCell2(QWidget* parent = nullptr);

    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected);
    QString stringValue() const { return stringValue_; }
    void setStringValue(const QString& value);

    // The colour the text is drawn in.
    QColor textColor() const;
    static QColor secondaryLabelColor();
    // The font of the line.
    static QFont font();

    // Draws the line into a rectangle of any painter: the view's own painting, and the lists
    // that draw their cells through a delegate.
    void drawRect(QPainter& painter, const QRectF& rect) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isSelected_ = false;
    QString stringValue_;
};
