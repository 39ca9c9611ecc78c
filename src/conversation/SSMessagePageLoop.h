#pragma once

#include "conversation/SSMessagePageRange.h"

#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class SSMessageRowLayout;
class SSMessageViewController;

// The one page loop of the bubbles: it prints a message view controller's rows onto any paged
// device (a printer, a PDF writer), page after page, each with its header and page number.
// Layout is in points: the painter is scaled by the device's resolution / 72. A table wider
// than the printable area is scaled down to its width, and the page height in table points is
// divided by that scale. Printing, saving a PDF and the tools all go through here.
//
// Main thread (the cells paint with the theme images of the controller).
class SSMessagePageLoop {
public:
    // The page header and footer.
    struct Decoration {
        QString printName;          // "CURRENT_PRINT_NAME": centred in the header
        bool logo = false;          // the save panel's logo box: logo and web address
        double fontSizeOffset = 0;  // printFontSizeOffset of the controller
        bool pageNumbers = true;    // "- n -" at the foot (a print operation is running)
        // After each page is painted: its index from 0 and the number of pages.
        std::function<void(size_t page, size_t pages)> pagePainted;
        // Asked before each page and once after the last: true ends the run there, unfinished
        // (ok false), as when the work has been cut and its pages may lack their rows.
        std::function<bool()> stop;
    };

    struct Result {
        std::vector<SSMessagePageRange::Page> pages;  // in table points
        double scale = 1;                             // table points to page points
        double pageHeight = 0;                        // in table points
        double tableWidth = 0;
        bool ok = false;  // false when the device could not be painted on, or the run was stopped
    };

    // The web address of the header, shown with the logo.
    static QString webAddress();
    // The page margins of every printout and PDF file, in points: room above for the header
    // and below for the page number.
    static QMarginsF pageMargins() { return QMarginsF(20, 40, 20, 40); }

    // The rows of the table (laid out at tableWidth points) onto the device's pages.
    static Result print(QPagedPaintDevice& device, const SSMessageViewController& controller,
                        const SSMessageRowLayout& layout, double tableWidth, const Decoration& decoration);

    // The part of the table from `top` down, `height` points high (what the screen shows): the
    // rows it meets, each whole, cut into pages as print does, with the header and number.
    static Result printPart(QPagedPaintDevice& device, const SSMessageViewController& controller,
                            const SSMessageRowLayout& layout, double tableWidth, double top, double height,
                            const Decoration& decoration);

    // The pages the loop would print, without painting.
    static Result layoutPages(const QPagedPaintDevice& device, const SSMessageViewController& controller,
                              const SSMessageRowLayout& layout, double tableWidth);

    // Header and page number of one page of W x H points, the painter in page points with its
    // origin at the page's top left. Images are drawn whole, so a PDF embeds each once.
    static void drawPageBorderWithSize(QPainter& painter, QSizeF pageSize, const Decoration& decoration,
                                       std::optional<qint64> pageNumber);

    // Where the header's parts go on a page of W x H points (top-left coordinates); empty
    // rectangles for parts not shown.
    struct BorderGeometry {
        QRectF logo, name, web, rule, pageNumber;
    };
    static BorderGeometry borderGeometry(QSizeF pageSize, const Decoration& decoration,
                                         std::optional<qint64> pageNumber, QSizeF logoSize, bool hasRule);

private:
    // The scale and page height of the device for a table this wide, without pages.
    static Result pageMetrics(const QPagedPaintDevice& device, double tableWidth);
    // Paints the pages of `result` onto the device; sets result.ok.
    static void paintPages(QPagedPaintDevice& device, const SSMessageViewController& controller,
                           const SSMessageRowLayout& layout, const Decoration& decoration, Result& result);
};
