#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>
#include <QtGlobal>

// What pressing a bubble uses of the window: the bubble table's rows, the frames that place
// the copy pop-up, and the pop-up itself. The main window answers it; tests record. Main thread.
//
// Frames are in the main window view's coordinates with y upwards (origin at its bottom
// left); the clip view's bounds and the rows are in the bubble table's own coordinates (y down).
class SSMessagePressView {
public:
    virtual ~SSMessagePressView() = default;

    // Marks the table's rectangle of a row as needing display.
    virtual void redrawRow(quint64 row) = 0;
    virtual QRectF rectOfRow(quint64 row) const = 0;
    virtual QRectF rightViewFrame() const = 0;
    virtual QRectF messageScrollViewFrame() const = 0;
    // The visible part of the table: y the first visible line, height the viewport's.
    virtual QRectF messageClipViewBounds() const = 0;
    virtual void showCopyView(QPointF point, const QList<QVariantMap>& copyArray) = 0;
    virtual void hideCopyView() = 0;
};
