/*
 * Holds the layout helpers that every message cell shares. It reads the drawing resolution and the
 * two side-column settings from the common controller, and turns them into a bubble's horizontal
 * shift and a row height. It also paints the sender and time columns and looks up a cell's record.
 * Settings are read fresh on each call, so a changed setting shows at the next measure or paint.
 * The sender-column sizes are passed by reference and filled lazily by rowHeight, so a cell
 * measures its side text once and reuses the sizes when it paints.
 */
#include "cells/SSMessageCellCommon.h"

#include "cells/SSMessageCellServices.h"
#include "model/MessageCodes.h"
#include "model/TMessageRecord.h"
#include "model/commonController.h"
#include "platform/AppFont.h"
#include "platform/Dispatch.h"

#include <QPainter>
#include <QRegularExpression>

namespace SSMessageCellCommon {

// A size value is taken as it is; otherwise the first two unsigned decimals are pulled out of the
// text. "{300, 300}" and "300x300" give 300 x 300, a lone "150" is used for both axes, and "0x300"
// or text without digits falls back to 72 x 72.
QSizeF currentResolution() {
    const QVariant value = commonController::sharedInstance().getVar(QStringLiteral("CURRENT_RESOLUTION"));
    const QSizeF fallback(72, 72);
    if (!value.isValid())
        return fallback;
    // A string can report itself as convertible to QSizeF, so strings are kept out of this branch
    // and go through the number scan below.
    if (value.canConvert<QSizeF>() && value.typeId() != QMetaType::QString) {
        const QSizeF size = value.toSizeF();
        return size.width() > 0 && size.height() > 0 ? size : fallback;
    }
    const QString text = value.toString().trimmed();
    static const QRegularExpression numbers(QStringLiteral("([0-9]+(?:\\.[0-9]+)?)"));
    QList<double> found;
    for (auto it = numbers.globalMatch(text); it.hasNext() && found.size() < 2;)
        found.append(it.next().captured(1).toDouble());
    if (found.size() == 1)
        found.append(found.first());
    if (found.size() < 2 || found[0] <= 0 || found[1] <= 0)
        return fallback;
    return {found[0], found[1]};
}

// Asks for the setting with 2 as its default, and also falls back to 2 when the stored value does
// not convert to an integer.
static qint64 showInfo(const QString& key) {
    bool ok = false;
    const qint64 value = commonController::sharedInstance().getVar(key, 2).toLongLong(&ok);
    return ok ? value : 2;
}

qint64 showInfoSender() { return showInfo(QStringLiteral("NSNumber_SHOWINFO_SENDER")); }
qint64 showInfoDate() { return showInfo(QStringLiteral("NSNumber_SHOWINFO_DATE")); }

// Only the direction's own setting counts: a received bubble ignores the date setting, and a sent
// one ignores the sender setting. For example, a sent bubble with the long date moves 80 + 12 = 92
// points left, and a received one with the simple sender moves 90 + 8 = 98 right. Any other
// direction, or a setting of 0, leaves it in place.
double sideColumnShift(quint64 direction, qint64 senderSetting, qint64 dateSetting) {
    if (direction == DirectionCode::Received) {
        if (senderSetting == 2)
            return Metrics::senderDetailWidth + Metrics::senderGap;
        if (senderSetting == 1)
            return Metrics::senderSimpleWidth + Metrics::senderGap;
    } else if (direction == DirectionCode::Sent) {
        if (dateSetting == 2)
            return -(Metrics::timeLongWidth + Metrics::timeGap);
        if (dateSetting == 1)
            return -(Metrics::timeShortWidth + Metrics::timeGap);
    }
    return 0;
}

double hitTestLeftEdge(double boundsWidth, double bubbleWidth, quint64 direction, quint64 paintTarget) {
    const double x0 = rowMargin(paintTarget);
    const double adjustedWidth = boundsWidth - x0;
    // The same place painting gives the bubble: a sent bubble ends at the adjusted width.
    // (Taking the margin off twice would miss the bubble's right end by a margin.)
    const double left = direction == DirectionCode::Sent ? adjustedWidth - bubbleWidth : x0;
    // Example: bounds 400, bubble 200, sent, on screen, long date: 388 - 200 = 188, rounded, then
    // shifted by -92, gives 96.
    return nearest(left) + sideColumnShift(direction, showInfoSender(), showInfoDate());
}

// The floor of 7 keeps side text readable with a negative print offset: an offset of -4 gives 7,
// not 5.
QFont sideColumnFont(double printFontOffset) { return AppFont::font(std::max(7.0, printFontOffset + 9)); }

QColor sideColumnColor() { return QColor(128, 128, 128); }

QString senderText(const SSMessageCellServices& services, quint64 source, const TMessageRecord& record,
                   quint64 format) {
    // Any direction other than Received gets the "Sent To:" prefix.
    const QString prefix =
        record.Direction() == DirectionCode::Received ? QStringLiteral("From:\n") : QStringLiteral("Sent To:\n");
    return prefix + services.GetContactNames(source, record, format, 0);
}

static QSizeF ceilSize(QSizeF size) { return {std::ceil(size.width()), std::ceil(size.height())}; }

void calcSizeDateAndSenderInfo(const SSMessageCellServices& services, quint64 source, const TMessageRecord& record,
                               QSizeF& detailSize, QSizeF& simpleSize) {
    const QFont font = sideColumnFont(services.printFontSizeOffset());
    // Both variants are measured together, so switching between the long and short sender setting
    // needs no new measure.
    detailSize = ceilSize(TextLayer::measure(senderText(services, source, record, 11), font, Metrics::senderDetailWidth));
    simpleSize = ceilSize(TextLayer::measure(senderText(services, source, record, 10), font, Metrics::senderSimpleWidth));
}

double rowHeight(const SSMessageCellServices& services, quint64 source, const TMessageRecord& record,
                 double bubbleBlockHeight, QSizeF& detailSize, QSizeF& simpleSize) {
    // Example: a bubble block of 30 gives 42; a long sender text 50 high exceeds 42, so the row
    // becomes 62.
    double height = bubbleBlockHeight + Metrics::rowGap + Metrics::rowGap;
    const qint64 sender = showInfoSender();
    if (sender == 2 || sender == 1) {
        // A zero width marks the cached sizes as not yet measured, and measuring fills both at
        // once.
        if (detailSize.width() == 0 || simpleSize.width() == 0)
            calcSizeDateAndSenderInfo(services, source, record, detailSize, simpleSize);
        const double textHeight = sender == 2 ? detailSize.height() : simpleSize.height();
        if (textHeight > height)
            height = textHeight + Metrics::rowGap + Metrics::rowGap;
    }
    return height;
}

void paintSenderLeftAndTimeRight(QPainter& painter, const SSMessageCellServices& services, quint64 source,
                                 const TMessageRecord& record, const QRectF& row, QSizeF detailSize,
                                 QSizeF simpleSize) {
    const qint64 sender = showInfoSender();
    const qint64 date = showInfoDate();
    AttributedText text;
    text.font = sideColumnFont(services.printFontSizeOffset());
    text.color = sideColumnColor();
    if (sender == 2 || sender == 1) {
        const QSizeF size = sender == 2 ? detailSize : simpleSize;
        text.text = senderText(services, source, record, sender == 2 ? 11 : 10);
        // The sender text is centred vertically when it is shorter than the row, else pinned to
        // the row's top.
        const double y = size.height() < row.height() ? row.y() + (row.height() - size.height()) / 2 : row.y();
        TextLayer::draw(painter, QRectF(row.x() + Metrics::senderGap, y, size.width(), size.height()), text);
    }
    if (date == 2 || date == 1) {
        const double width = date == 2 ? Metrics::timeLongWidth : Metrics::timeShortWidth;
        text.text = record.GetDateTimeString(date == 2 ? QStringLiteral("MMM d, yyyy HH:mm:ss")
                                                       : QStringLiteral("HH:mm:ss"));
        // The time column ends 12 points inside the row's right edge, and its top sits 8 points
        // above the row's middle, so one line of text lands about centred.
        TextLayer::draw(painter,
                        QRectF(row.x() + row.width() - width - Metrics::timeGap, row.y() + row.height() / 2 - 8,
                               width, row.height()),
                        text);
    }
}

TMessageRecord* findRecordForUpdate(const SSMessageCellServices* services, quint64 source, quint64 dbTypeMain,
                                    const QString& key) {
    if (!services)
        return nullptr;
    // The record dictionaries belong to the main thread (a reader fills them there); a PDF or
    // print job paints from its worker and finds its records there too.
    return Dispatch::resultOnMain([&]() -> TMessageRecord* {
        TMessageRecordDictionary* records = services->GetMessageRecordList(source, dbTypeMain);
        if (!records)
            return nullptr;
        const auto it = records->constFind(key);
        return it == records->constEnd() ? nullptr : it->get();
    });
}

const TMessageRecord* findRecord(const SSMessageCellServices* services, quint64 source, quint64 dbTypeMain,
                                 const QString& key) {
    // The same lookup, handed out read-only.
    return findRecordForUpdate(services, source, dbTypeMain, key);
}

}  // namespace SSMessageCellCommon
