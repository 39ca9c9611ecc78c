#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

// The common part of the four themed push buttons of the button bars: each draws three
// bitmaps of its state (a left cap, a one-point middle stretched to the width, a right
// cap), 30 points high and anchored at the bottom edge, then its caption on top. The
// action is sent on release, only when the press was neither released elsewhere nor
// dragged out of the button. Main thread only.
class iDeviceButtonView : public QWidget {
    Q_OBJECT
public:
    enum State { Normal = 0, Pressed = 1, Selected = 2, Disabled = 3 };
    static constexpr int kSliceHeight = 30;
    static constexpr int kCapWidth = 6;

    // What a click sends (the target and selector of the original, in one).
    void setAction(std::function<void()> action) { defaultSelector_ = std::move(action); }

    bool pressed() const { return pressed_; }
    // The bitmap of a state: part 1 the left cap, 2 the middle, 3 the right cap.
    QImage pic(State state, int part) const { return pics_[state][part - 1]; }
    QImage pic1N() const { return pic(Normal, 1); }
    QImage pic2N() const { return pic(Normal, 2); }
    QImage pic3N() const { return pic(Normal, 3); }
    QImage pic1P() const { return pic(Pressed, 1); }
    QImage pic2P() const { return pic(Pressed, 2); }
    QImage pic3P() const { return pic(Pressed, 3); }
    QImage pic1S() const { return pic(Selected, 1); }
    QImage pic2S() const { return pic(Selected, 2); }
    QImage pic3S() const { return pic(Selected, 3); }
    QImage pic1D() const { return pic(Disabled, 1); }
    QImage pic2D() const { return pic(Disabled, 2); }
    QImage pic3D() const { return pic(Disabled, 3); }

    // The state drawn now, and where the three slices go in the widget.
    virtual State drawState() const = 0;
    std::array<QRectF, 3> sliceRects() const;
    // The settings-store key of the caption colour.
    QString colorKey() const { return colorKey_; }

    QSize sizeHint() const override { return {80, kSliceHeight}; }

signals:
    // Sent with the action on a completed click.
    void actionSent();

protected:
    iDeviceButtonView(QString colorKey, int leftCapWidth, QWidget* parent);

    // Stores the caption colour under the member's key and loads the bitmaps of every
    // state named by `names` (left, middle, right; empty names for a state it lacks).
    void applyTheme(bool iosStyle, const QColor& iosColor,
                    const std::array<std::array<const char*, 3>, 4>& names);
    // Whether the button takes clicks at all (members 2 and 4 only when enabled).
    virtual bool takesClicks() const { return true; }
    // Runs before the action on a completed click.
    virtual void clickCompleted() {}
    virtual void drawCaption(QPainter& painter) = 0;

    // The caption colour of the settings store, or the default text colour.
    QColor captionColor() const;
    // Draws `text` with its line box's lower-left corner at (x, y) in y-upwards points.
    void drawCaptionAt(QPainter& painter, const QString& text, double x, double y);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString colorKey_;
    int leftCapWidth_;
    bool pressed_ = false;
    std::array<std::array<QImage, 3>, 4> pics_;
    std::function<void()> defaultSelector_;
};

// The blue of the iOS look's captions.
QColor iDeviceButtonBlue();
// The caption font: the control font at 12 points.
QFont iDeviceButtonFont();
