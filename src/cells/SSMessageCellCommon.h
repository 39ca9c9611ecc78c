#pragma once

#include "platform/TextLayer.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <cmath>

class QPainter;
class SSMessageCellServices;
class TMessageRecord;

// The rules every message cell shares: the row margin, the sender column left of the
// bubbles and the time column right of them, the drawing resolution and the rounding of
// the layout. Main thread, like the cells.
namespace SSMessageCellCommon {

// Metrics of the side columns and the row, in points.
struct Metrics {
    static constexpr double screenMargin = 12;
    static constexpr double outputMargin = 18;
    static constexpr double senderDetailWidth = 100;
    static constexpr double senderSimpleWidth = 90;
    static constexpr double senderGap = 8;
    static constexpr double timeLongWidth = 80;
    static constexpr double timeShortWidth = 60;
    static constexpr double timeGap = 12;
    static constexpr double rowGap = 6;  // above and below a bubble
};

// Rounds to the nearest whole point, halves away from zero.
inline double nearest(double value) { return std::round(value); }

// The drawing resolution of "CURRENT_RESOLUTION" ("{300, 300}", "300x300", "300 x 300" or
// a size value); 72 x 72 when missing, empty or unreadable.
QSizeF currentResolution();
// "NSNumber_SHOWINFO_SENDER" and "NSNumber_SHOWINFO_DATE": 0 none, 1 short, 2 long; default 2.
qint64 showInfoSender();
qint64 showInfoDate();

// 12 on the screen, 18 on paper or PDF.
inline double rowMargin(quint64 paintTarget) { return paintTarget == 0 ? Metrics::screenMargin : Metrics::outputMargin; }

// How far the side columns move a bubble's left edge: right for a received one (sender
// column), left for a sent one (time column).
double sideColumnShift(quint64 direction, qint64 senderSetting, qint64 dateSetting);

// The left edge of a bubble for the hit test, from the control view's width.
double hitTestLeftEdge(double boundsWidth, double bubbleWidth, quint64 direction, quint64 paintTarget);

// The side-column font: the system font of max(7, offset + 9).
QFont sideColumnFont(double printFontOffset);
QColor sideColumnColor();

// The sender-column text: "From:\n" or "Sent To:\n" and the names in the format (11
// detailed, 10 simple).
QString senderText(const SSMessageCellServices& services, quint64 source, const TMessageRecord& record,
                   quint64 format);
// Measures both variants within 100 and 90 points, each rounded up to whole points.
void calcSizeDateAndSenderInfo(const SSMessageCellServices& services, quint64 source, const TMessageRecord& record,
                               QSizeF& detailSize, QSizeF& simpleSize);
// The row height for a bubble block: base + 6 + 6, or the sender text's height + 12 when
// that text is higher than the base. Measures the sender column first when needed.
double rowHeight(const SSMessageCellServices& services, quint64 source, const TMessageRecord& record,
                 double bubbleBlockHeight, QSizeF& detailSize, QSizeF& simpleSize);
// Paints the sender column and the time column into the adjusted row rectangle.
void paintSenderLeftAndTimeRight(QPainter& painter, const SSMessageCellServices& services, quint64 source,
                                 const TMessageRecord& record, const QRectF& row, QSizeF detailSize,
                                 QSizeF simpleSize);

// The record of a cell, through the services; null when the reader or record is gone.
const TMessageRecord* findRecord(const SSMessageCellServices* services, quint64 source, quint64 dbTypeMain,
                                 const QString& key);
TMessageRecord* findRecordForUpdate(const SSMessageCellServices* services, quint64 source, quint64 dbTypeMain,
                                    const QString& key);

}  // namespace SSMessageCellCommon
