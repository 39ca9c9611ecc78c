#pragma once

#include <QColor>
#include <QWidget>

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isSelected_ = false;
    QString stringValue_;
};
