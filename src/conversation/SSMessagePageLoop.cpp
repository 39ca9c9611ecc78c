#include "conversation/SSMessagePageLoop.h"

#include "conversation/SSMessageRowLayout.h"
#include "conversation/SSMessageViewController.h"
#include "model/commonController.h"
#include "platform/AppFont.h"
#include "platform/TextLayer.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// The header's texts share one style: the system font at 13 points plus the print offset, gray.
const QColor kBorderTextColor = QColor::fromRgbF(0.5, 0.5, 0.5);
constexpr double kBaseFontSize = 13;
// The name is measured for lines of at most this width.
constexpr double kNameBoxWidth = 360;

// Measured and drawn in the same font: the header's name is kept as text in the file, letters
// as written (no ligatures), and a box measured for the ligature glyphs would cut it short.
QFont borderFont(double offset) {
    return TextLayer::lettersAsWritten(AppFont::font(std::max(1.0, kBaseFontSize + offset)));
}

QSizeF measure(const QFont& font, const QString& text, QSizeF box) {
    return QFontMetricsF(font).boundingRect(QRectF(QPointF(0, 0), box), Qt::TextWordWrap, text).size();
}

QImage logoImage() {
    return commonController::sharedInstance().getResourceByName(QStringLiteral("logo.x6"),
                                                                QStringLiteral("png"));
}
QImage ruleImage() {
    return commonController::sharedInstance().getResourceByName(QStringLiteral("gray"),
                                                                QStringLiteral("png"));
}

std::vector<std::optional<double>> rowHeights(const SSMessageViewController& controller,
                                              const SSMessageRowLayout& layout) {
    std::vector<std::optional<double>> heights;
    const qint64 rows = std::min(controller.numberOfRows(), layout.rowCount());
    heights.reserve(size_t(rows));
    for (qint64 row = 0; row < rows; ++row) {
        if (controller.cellAtRow(row))
            heights.emplace_back(layout.rowHeight(row));
        else
            heights.emplace_back(std::nullopt);
    }
    return heights;
}

}  // namespace

QString SSMessagePageLoop::webAddress() { return QStringLiteral("www.pavrondel.org"); }

SSMessagePageLoop::BorderGeometry SSMessagePageLoop::borderGeometry(QSizeF pageSize,
                                                                    const Decoration& decoration,
                                                                    std::optional<qint64> pageNumber,
                                                                    QSizeF logoSize, bool hasRule) {
    // The layout is defined upwards from the page's bottom edge; converted here, once.
    const double W = pageSize.width();
    const double H = pageSize.height();
    auto topDown = [H](double x, double y, double w, double h) { return QRectF(x, H - y - h, w, h); };
    const QFont font = borderFont(decoration.fontSizeOffset);
    const double L = logoSize.width() > 0 ? 60.0 * logoSize.height() / logoSize.width() : 0.0;

    BorderGeometry g;
    if (decoration.logo && L > 0) g.logo = topDown(10, H - L - 18, 60, L);
    const QSizeF name = measure(font, decoration.printName, {kNameBoxWidth, 60});
    g.name = topDown(std::round((W - name.width()) / 2), H - name.height() - 18, name.width(), name.height());
    if (decoration.logo) {
        const QSizeF web = measure(font, webAddress(), {200, 60});
        g.web = topDown(W - web.width() - 20, H - web.height() - 18, web.width(), web.height());
    }
    if (hasRule) g.rule = topDown(80, H - L - 22, W - 100, 1);
    if (pageNumber) {
        const QSizeF number =
            measure(font, QString::asprintf("- %lld -", static_cast<long long>(*pageNumber)), {200, 60});
        g.pageNumber = topDown(std::round((W - number.width()) / 2), 20, number.width(), number.height());
    }
    return g;
}

void SSMessagePageLoop::drawPageBorderWithSize(QPainter& painter, QSizeF pageSize,
                                               const Decoration& decoration,
                                               std::optional<qint64> pageNumber) {
    const QImage logo = logoImage();
    const QImage rule = ruleImage();
    const BorderGeometry g = borderGeometry(pageSize, decoration, pageNumber, logo.size(), !rule.isNull());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // Whole images only: Qt's PDF writer embeds an image drawn from a source rectangle again
    // at every use, but the same whole image once per document.
    if (!g.logo.isEmpty() && !logo.isNull()) painter.drawImage(g.logo, logo);
    if (!g.rule.isEmpty()) painter.drawImage(g.rule, rule);
    const QFont font = borderFont(decoration.fontSizeOffset);
    painter.setFont(font);
    painter.setPen(kBorderTextColor);
    // The name goes through the text layer, which puts emoji on paper as pictures: contact
    // names carry them often. Laid out at the width it was measured for, so its lines break
    // where the measure broke them.
    const QRectF nameBox(g.name.topLeft(), QSizeF(std::max(kNameBoxWidth, g.name.width()), g.name.height()));
    TextLayer::draw(painter, nameBox, AttributedText{decoration.printName, font, kBorderTextColor});
    if (!g.web.isEmpty()) painter.drawText(g.web, Qt::TextWordWrap, webAddress());
    if (pageNumber)
        painter.drawText(g.pageNumber, Qt::TextWordWrap,
                         QString::asprintf("- %lld -", static_cast<long long>(*pageNumber)));
    painter.restore();
}

SSMessagePageLoop::Result SSMessagePageLoop::pageMetrics(const QPagedPaintDevice& device, double tableWidth) {
    Result result;
    const QPageLayout page = device.pageLayout();
    const QRectF paint = page.paintRect(QPageLayout::Point);
    result.tableWidth = tableWidth;
    result.scale = tableWidth > paint.width() && tableWidth > 0 ? paint.width() / tableWidth : 1.0;
    const QMarginsF margins = page.margins(QPageLayout::Point);
    result.pageHeight = SSMessagePageRange::calculatePrintHeight(
        page.fullRect(QPageLayout::Point).height(), margins.top(), margins.bottom(), result.scale);
    return result;
}

SSMessagePageLoop::Result SSMessagePageLoop::layoutPages(const QPagedPaintDevice& device,
                                                         const SSMessageViewController& controller,
                                                         const SSMessageRowLayout& layout,
                                                         double tableWidth) {
    Result result = pageMetrics(device, tableWidth);
    result.pages = SSMessagePageRange::pages(rowHeights(controller, layout), result.pageHeight);
    return result;
}

SSMessagePageLoop::Result SSMessagePageLoop::print(QPagedPaintDevice& device,
                                                   const SSMessageViewController& controller,
                                                   const SSMessageRowLayout& layout, double tableWidth,
                                                   const Decoration& decoration) {
    Result result = layoutPages(device, controller, layout, tableWidth);
    paintPages(device, controller, layout, decoration, result);
    return result;
}

SSMessagePageLoop::Result SSMessagePageLoop::printPart(QPagedPaintDevice& device,
                                                       const SSMessageViewController& controller,
                                                       const SSMessageRowLayout& layout, double tableWidth,
                                                       double top, double height,
                                                       const Decoration& decoration) {
    Result result = pageMetrics(device, tableWidth);
    // The rows the screen shows, also those it shows only in part, each whole: a page then
    // starts at a row's edge below the header, as the pages of the whole conversation do.
    const auto [first, last] = layout.rowsIn(top, top + std::max(0.0, height));
    const qint64 rows = std::min(controller.numberOfRows(), layout.rowCount());
    std::vector<std::optional<double>> shown;
    for (qint64 row = first; row <= last && row < rows; ++row)
        shown.push_back(controller.cellAtRow(row) ? std::optional<double>(layout.rowHeight(row))
                                                  : std::nullopt);
    // No row in view: one page holds the header alone.
    const double offset = shown.empty() ? top : layout.rowTop(first);
    result.pages = SSMessagePageRange::pages(shown, result.pageHeight);
    for (SSMessagePageRange::Page& page : result.pages) page.top += offset;
    paintPages(device, controller, layout, decoration, result);
    return result;
}

void SSMessagePageLoop::paintPages(QPagedPaintDevice& device, const SSMessageViewController& controller,
                                   const SSMessageRowLayout& layout, const Decoration& decoration,
                                   Result& result) {
    const QPageLayout page = device.pageLayout();
    const QRectF paint = page.paintRect(QPageLayout::Point);
    const QSizeF paper = page.fullRect(QPageLayout::Point).size();
    const double tableWidth = result.tableWidth;
    QPainter painter;
    if (!painter.begin(&device)) return;
    const double toDevice = double(device.logicalDpiY()) / 72.0;
    const auto stopped = [&decoration] { return decoration.stop && decoration.stop(); };
    for (size_t index = 0; index < result.pages.size(); ++index) {
        if (stopped()) {
            painter.end();
            return;
        }
        if (index > 0 && !device.newPage()) {
            painter.end();
            return;
        }
        const SSMessagePageRange::Page& slice = result.pages[index];
        painter.save();
        painter.scale(toDevice, toDevice);  // points from here on, origin at the printable area
        painter.save();
        painter.scale(result.scale, result.scale);
        painter.setClipRect(QRectF(0, 0, tableWidth, slice.height));
        painter.translate(0, -slice.top);
        const auto [first, last] = layout.rowsIn(slice.top, slice.top + slice.height);
        if (first <= last) layout.paintRows(painter, controller, first, last, tableWidth, 0);
        painter.restore();
        painter.translate(-paint.left(), -paint.top());
        drawPageBorderWithSize(
            painter, paper, decoration,
            decoration.pageNumbers ? std::optional<qint64>(qint64(index) + 1) : std::nullopt);
        painter.restore();
        if (decoration.pagePainted) decoration.pagePainted(index, result.pages.size());
    }
    // A cut while the last page was drawn leaves that page unsure too.
    result.ok = painter.end() && !stopped();
}
