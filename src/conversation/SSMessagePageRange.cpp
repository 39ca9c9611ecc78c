#include "conversation/SSMessagePageRange.h"

#include <cmath>

namespace SSMessagePageRange {

namespace {

// A row taller than a page of which `cur` points are still open at `off`: k - 1 full slices
// and the last piece; answers the last piece's height.
double addSlices(std::vector<Page>& out, double off, double cur, double pageHeight, qint64 k) {
    const double last = cur - double(k - 1) * pageHeight;
    for (qint64 j = 0; j + 1 < k; ++j) out.push_back({off + double(j) * pageHeight, pageHeight});
    out.push_back({off + double(k - 1) * pageHeight, last});
    return last;
}

}  // namespace

std::vector<Page> pages(const std::vector<std::optional<double>>& rowHeights, double pageHeight) {
    std::vector<Page> out;
    if (!(pageHeight > 0)) {
        // No usable page: everything on one page rather than a loop without end.
        double total = 0;
        for (const auto& h : rowHeights) total += h.value_or(0);
        out.push_back({0, total});
        return out;
    }
    const double H = pageHeight;
    double off = 0;   // top of the open page
    double cur = 0;   // height used on the open page
    qint64 rows = 0;  // rows on the open page
    for (const auto& height : rowHeights) {
        // The remainder of a tall row that was moved to a new page (below) is cut first.
        if (cur > H) {
            const auto k = qint64(std::ceil(cur / H)) - 1;
            for (qint64 j = 0; j < k; ++j) out.push_back({off + double(j) * H, H});
            const double s = std::round(double(k) * H);
            off += s;
            cur -= s;
            rows = 1;
        }
        if (!height) continue;
        const double h = *height;
        rows += 1;
        cur += h;
        if (cur <= H) continue;
        if (rows > 1) {
            // Close the open page without this row; a tall row is cut on the next pass or at the end.
            out.push_back({off, cur - h});
            off += cur - h;
            cur = h;
            rows = 1;
        } else {
            // The row opens the page and is taller than it: its last piece keeps its page alone.
            addSlices(out, off, cur, H, qint64(std::ceil(cur / H)));
            off += h;
            cur = 0;
            rows = 0;
        }
    }
    if (cur > H)
        addSlices(out, off, cur, H, qint64(std::ceil(cur / H)));
    else
        out.push_back({off, cur});
    return out;
}

double calculatePrintHeight(double paperHeight, double topMargin, double bottomMargin, double scalingFactor) {
    const double scale = scalingFactor > 0 ? scalingFactor : 1.0;
    return (paperHeight - topMargin - bottomMargin) / scale;
}

qint64 scrollViewPageCount(double frameHeight, double pageHeight) {
    if (!(pageHeight > 0)) return 1;
    return qint64(std::floor(frameHeight / pageHeight + 1));
}

QRectF scrollViewRectForPage(const QRectF& frame, double pageHeight, qint64 page) {
    return QRectF(frame.x(), double(page - 1) * pageHeight, frame.width(), pageHeight);
}

}  // namespace SSMessagePageRange
