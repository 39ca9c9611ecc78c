/*
 * A paint device whose private engine records each text item a painter draws, with its position in
 * device coordinates and its font, and drops every image, path and polygon. The recorder owns the
 * engine and gives it to any painter through paintEngine(); items(), clear() and lines() read or
 * reset the engine's one list. metric() describes a 72 dpi, 32-bit device of the size given at
 * construction.
 */
#include "support/DrawnTextRecorder.h"

#include <QMap>
#include <QPaintEngine>
#include <QTextItem>
#include <QTransform>

#include <algorithm>
#include <cmath>

class DrawnTextRecorder::Engine : public QPaintEngine {
public:
    // Every feature claimed, so the painter hands text over as text rather than outlines.
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Only the transform is kept. Later text positions arrive in the painter's logical coordinates
    // and are mapped by the last transform set.
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
    }
    // Shapes and pictures leave no trace.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    // Recorded as text, mapped position and font, in drawing order.
    void drawTextItem(const QPointF& p, const QTextItem& textItem) override {
        items.append({textItem.text(), transform_.map(p), textItem.font()});
    }
    Type type() const override { return QPaintEngine::User; }

    QList<Item> items;

private:
    QTransform transform_;
};

DrawnTextRecorder::DrawnTextRecorder(int width, int height)
    : width_(width), height_(height), engine_(std::make_unique<Engine>()) {}

DrawnTextRecorder::~DrawnTextRecorder() = default;

QPaintEngine* DrawnTextRecorder::paintEngine() const { return engine_.get(); }

const QList<DrawnTextRecorder::Item>& DrawnTextRecorder::items() const { return engine_->items; }

void DrawnTextRecorder::clear() { engine_->items.clear(); }

QStringList DrawnTextRecorder::lines() const {
    // Baselines rounded to a tenth of a pixel: the runs of one line share theirs exactly.
    QMap<qint64, QList<Item>> byBaseline;
    for (const Item& item : engine_->items)
        byBaseline[qint64(std::llround(item.position.y() * 10))].append(item);
    QStringList out;
    for (QList<Item>& runs : byBaseline) {
        // std::sort is not stable, so runs that start at the same x join in no set order.
        std::sort(runs.begin(), runs.end(),
                  [](const Item& a, const Item& b) { return a.position.x() < b.position.x(); });
        QString line;
        for (const Item& run : runs) line += run.text;
        out.append(line);
    }
    return out;
}

int DrawnTextRecorder::metric(PaintDeviceMetric metric) const {
    switch (metric) {
        case PdmWidth:
            return width_;
        case PdmHeight:
            return height_;
        case PdmWidthMM:
            // Millimetres at 72 dots per inch, 25.4 mm to the inch. A width of 2000 gives 2000 *
            // 25.4 / 72 = 705.6, which rounds to 706.
            return int(std::lround(width_ * 25.4 / 72));
        case PdmHeightMM:
            return int(std::lround(height_ * 25.4 / 72));
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
    }
    // Any metric not listed reports 0.
    return 0;
}
