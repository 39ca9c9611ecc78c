#pragma once

#include "controls/iDeviceButtonView.h"

// The back-shaped "Message" button of the bubble view: a 15-point left cap.
class iDeviceButton3View : public iDeviceButtonView {
    Q_OBJECT
public:
    static constexpr int kLeftCapWidth = 15;

    explicit iDeviceButton3View(QWidget* parent = nullptr);

    void updateTheme();

    QString text() const { return text_; }
    void setText(const QString& text) { text_ = text; }

    State drawState() const override { return pressed() ? Pressed : Normal; }

protected:
    void drawCaption(QPainter& painter) override;

private:
    QString text_ = QStringLiteral("Message");
};
