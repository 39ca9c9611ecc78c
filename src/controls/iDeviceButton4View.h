#pragma once

#include "controls/iDeviceButtonView.h"

// The plain button of the bars ("Clear All", "Print"): the caption centred, the widget's
// own enabled state choosing the disabled set.
class iDeviceButton4View : public iDeviceButtonView {
    Q_OBJECT
public:
    explicit iDeviceButton4View(QWidget* parent = nullptr);

    void updateTheme(bool forceIOSTheme);

    QString text() const { return text_; }
    void setText(const QString& text) { text_ = text; }

    State drawState() const override;

protected:
    bool takesClicks() const override { return QWidget::isEnabled(); }
    void drawCaption(QPainter& painter) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_ = QStringLiteral("Default");
};
