#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <array>

// A bar background that follows the theme: its bitmap is cut into a left cap, a one-point
// centre column stretched to the width and a right cap, laid along the bottom edge.
// Main thread only.
class smsPanelView : public QWidget {
    Q_OBJECT
public:
    explicit smsPanelView(QWidget* parent = nullptr);

    // 1 a bar at the top, any other value a bar at the bottom; only stored.
    quint64 panelType() const { return panelType_; }
    void setPanelType(quint64 type) { panelType_ = type; }

    // Loads the bitmap of the panel type and the theme, then redraws.
    void updateTheme();

    QImage panelBack() const { return panelBack_; }
    QRect panelBackRectS() const { return panelBackRectS_; }

    // One piece of the bitmap and where it goes, in widget coordinates.
    struct Slice {
        QRect source;
        QRectF target;
    };
    // Left cap, centre, right cap for the current bitmap and width (empty without one).
    std::array<Slice, 3> slices() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint64 panelType_ = 0;
    QImage panelBack_;
    QRect panelBackRectS_;
};
