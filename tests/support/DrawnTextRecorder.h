#pragma once

#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPointF>
#include <QString>

#include <memory>

class QPaintEngine;

// A paint device that keeps the texts painted on it instead of their pixels: each run of
// text with its baseline position (in device coordinates) and font. Tests read back what a
// painter really set, for example that a cut name is drawn whole on one line.
class DrawnTextRecorder : public QPaintDevice {
public:
    struct Item {
        QString text;
        QPointF position;
        QFont font;
    };

    explicit DrawnTextRecorder(int width = 2000, int height = 4000);
    ~DrawnTextRecorder() override;

    QPaintEngine* paintEngine() const override;

    const QList<Item>& items() const;
    void clear();

    // The texts by line: runs on one baseline joined left to right, lines from the top.
    QStringList lines() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    int width_;
    int height_;
    std::unique_ptr<Engine> engine_;
};
