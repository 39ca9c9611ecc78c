#pragma once

#include "controls/iDeviceButtonView.h"

// The Edit/Done button (the list's and the bubble view's edit buttons): every completed
// click flips `edit` before the action is sent, so the handler reads the new mode.
class iDeviceButton1View : public iDeviceButtonView {
    Q_OBJECT
public:
    explicit iDeviceButton1View(QWidget* parent = nullptr);

    // With forceIOSTheme the iOS look whatever the setting says.
    void updateTheme(bool forceIOSTheme);

    bool edit() const { return edit_; }
    void setEdit(bool edit) { edit_ = edit; }
    QString text1() const { return text1_; }
    void setText1(const QString& text) { text1_ = text; }
    QString text2() const { return text2_; }
    void setText2(const QString& text) { text2_ = text; }

    State drawState() const override;

protected:
    void clickCompleted() override { edit_ = !edit_; }
    void drawCaption(QPainter& painter) override;

private:
    QString text1_ = QStringLiteral("Done");
    QString text2_ = QStringLiteral("Edit");
    bool edit_ = false;
};
