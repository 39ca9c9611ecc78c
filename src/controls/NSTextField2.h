#pragma once

#include <QColor>
#include <QLabel>

#include <functional>

// A label that works as a link: its own text colours while pressed, normally and when
// shown disabled, and an action sent on every release. Main thread only.
//
// setEnabled only changes the colour and hides the widget's own: a label shown disabled
// still sends its action, as the import guide's step lines rely on.
class NSTextField2 : public QLabel {
    Q_OBJECT
public:
    explicit NSTextField2(QWidget* parent = nullptr);
    explicit NSTextField2(const QString& text, QWidget* parent = nullptr);

    void setEnabled(bool enabled);

    // An invalid colour is an empty one: showing it brings back the default text colour.
    QColor TextColorMouseNormal() const { return textColorMouseNormal_; }
    void setTextColorMouseNormal(const QColor& color) { textColorMouseNormal_ = color; }
    QColor TextColorMouseDown() const { return textColorMouseDown_; }
    void setTextColorMouseDown(const QColor& color) { textColorMouseDown_ = color; }
    QColor TextColorDisable() const { return textColorDisable_; }
    void setTextColorDisable(const QColor& color) { textColorDisable_ = color; }

    void setAction(std::function<void()> action) { defaultSelector_ = std::move(action); }

    // The colour the text is shown in now.
    QColor shownTextColor() const;

signals:
    void actionSent();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showTextColor(const QColor& color);

    QColor textColorMouseNormal_;
    QColor textColorMouseDown_;
    QColor textColorDisable_;
    std::function<void()> defaultSelector_;
};
