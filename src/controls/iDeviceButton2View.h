#pragma once

#include "controls/iDeviceButtonView.h"

// The red Delete button of the bubble view's edit mode. It keeps an enabled flag of its
// own (starting NO) that hides the widget's: setting it only stores it, the owner asks for
// the redraw; while it is NO the button draws its disabled set and ignores clicks.
class iDeviceButton2View : public iDeviceButtonView {
    Q_OBJECT
public:
    explicit iDeviceButton2View(QWidget* parent = nullptr);

    void updateTheme();

    QString text() const { return text_; }
    void setText(const QString& text) { text_ = text; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    State drawState() const override;
    // The caption's distance from the left edge by its length in characters.
    static int captionOffset(qsizetype length);

protected:
    bool takesClicks() const override { return enabled_; }
    void drawCaption(QPainter& painter) override;

private:
    QString text_ = QStringLiteral("Delete");
    bool enabled_ = false;
};
