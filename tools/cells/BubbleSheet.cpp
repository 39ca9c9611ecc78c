// Draws a sheet of generated bubbles, masked and rounded previews and the theme artwork
// to a PNG, for a person to look at: bubble_sheet [out.png]
#include "cells/BubbleImages.h"
#include "conversation/BubbleColorSets.h"
#include "conversation/BubbleImageCache.h"
#include "model/TMessageRecord.h"
#include "platform/CommandLineCheck.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One case on the sheet. The border is a default QColor when no outline is wanted. tail and
// direction are passed to the cache as they stand, and direction is set on a throwaway record.
struct BubbleCase {
    const char* label;
    QColor fill;
    QColor border;
    quint64 tail;
    bool hideTail;
    quint64 direction;
};

// Looks up each case's colours by style set name and colour key from the two style tables; a
// lookup key that is missing there would give whatever the table returns for it.
std::vector<BubbleCase> bubbleCases() {
    const BubbleColorSets::Styles google = BubbleColorSets::googleStyles();
    const BubbleColorSets::Styles samsung = BubbleColorSets::samsungStyles();
    return {
        {"tail left", google["s1"]["bc.i.n"], {}, 4, false, 2},
        {"tail right", google["s1"]["bc.o.n"], {}, 16, false, 1},
        {"hidden tail", google["s1"]["bc.o.n"], {}, 16, true, 1},
        {"no tail", google["s1"]["bc.i.p"], {}, 0, false, 2},
        {"outlined left", google["s2"]["bc.i.n"], google["s2"]["border.n"], 4, false, 2},
        {"outlined right", google["s2"]["bc.o.n"], google["s2"]["border.p"], 16, false, 1},
        {"Samsung s2 out", samsung["s2"]["bc.o.n"], {}, 16, false, 1},
    };
}

// A picture with a clear top, left and right, to see previews keep their orientation.
QImage samplePhoto(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(90, 160, 230));
    sky.setColorAt(1, QColor(250, 220, 150));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 200, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(width * 0.75, height * 0.25), height * 0.12, height * 0.12);
    p.setBrush(QColor(40, 120, 60));
    p.drawRect(QRectF(0, height * 0.8, width, height * 0.2));
    p.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(height / 8);
    p.setFont(font);
    // Text is placed at the top, the left edge and the right edge, so a mirrored or rotated
    // preview shows which way it was turned.
    p.drawText(QRectF(0, 0, width, height / 4.0), Qt::AlignCenter, QStringLiteral("TOP"));
    p.drawText(QRectF(4, 0, width, height), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("L"));
    p.drawText(QRectF(0, 0, width - 4, height), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("R"));
    return image;
}

// Keeps the vertical cursor of the sheet. Headings move it by themselves, while callers draw their
// rows at y() and then call advance with the row height, so every section starts below the one
// before it.
class Sheet {
public:
    explicit Sheet(QPainter& painter) : p_(painter) {
        font_.setFamily(QStringLiteral("DejaVu Sans"));
        font_.setPixelSize(13);
    }
    // A heading takes 44 px in all: a 16 px gap, the bold text with its baseline 16 px lower, then
    // 28 px more.
    void heading(const QString& text) {
        y_ += 16;
        QFont bold = font_;
        bold.setBold(true);
        bold.setPixelSize(16);
        p_.setFont(bold);
        p_.setPen(Qt::black);
        p_.drawText(QPointF(20, y_ + 16), text);
        y_ += 28;
    }
    // The y passed here is a text baseline, not a top edge.
    void label(double x, double y, const QString& text) {
        p_.setFont(font_);
        p_.setPen(QColor(90, 90, 90));
        p_.drawText(QPointF(x, y), text);
    }
    double y() const { return y_; }
    void advance(double dy) { y_ += dy; }

private:
    QPainter& p_;
    QFont font_;
    double y_ = 0;
};

// Draws every case at one resolution. Sizes are given in points and scaled by dpi / 72. At 72 dpi
// a cell is 160 px wide and a row 162 px high. At 144 dpi a cell is 310 px wide, so five cells fit
// before x + cellWidth passes 1790 and the sixth wraps. At 300 dpi only two cells fit per row.
void drawGeneratedRow(QPainter& p, Sheet& sheet, BubbleImageCache& cache, double dpi) {
    const double scale = dpi / 72;
    sheet.heading(QStringLiteral("Generated bubbles at %1 dpi (template 44 x 40 pt, radius 15 pt), painted at "
                                 "140x40, 60x80 and 40x40 pt")
                      .arg(dpi));
    double x = 20;
    const double cellWidth = std::max(150.0, 150 * scale) + 10;
    const double rowHeight = 22 + 130 * scale + 10;
    for (const BubbleCase& c : bubbleCases()) {
        if (x + cellWidth > 1790) {
            x = 20;
            sheet.advance(rowHeight);
        }
        const double top = sheet.y();
        TMessageRecord record;
        record.setDirection(c.direction);
        const QSizeF resolution(dpi, dpi);
        // The key includes the resolution, so the one cache shared by the three calls keeps
        // separate entries per dpi. setupBubblesConfig runs only when the key is not present yet.
        const QString key = BubbleImageCache::getBubbleConfigKey(c.fill, c.border, BubbleImageCache::getWhiteColor(),
                                                                 c.tail, c.hideTail, &record, resolution, 15);
        if (!cache.bubbleConfig(key))
            cache.setupBubblesConfig(c.fill, c.border, BubbleImageCache::getWhiteColor(), c.tail, c.hideTail, &record,
                                     resolution, QSizeF(44, 40), 15);
        sheet.label(x, top + 14, QString::fromLatin1(c.label));
        // Cells paint in points; the painter carries the resolution, as a printer's would.
        p.save();
        p.translate(x, top + 22);
        p.scale(scale, scale);
        // The three sizes together span 110 x 128 points, which fits within the 130-point height
        // allowed for each row.
        cache.drawBubbleConfig(p, key, QRectF(0, 0, 140, 40));
        cache.drawBubbleConfig(p, key, QRectF(0, 48, 60, 80));
        cache.drawBubbleConfig(p, key, QRectF(70, 48, 40, 40));
        p.restore();
        x += cellWidth;
    }
    // Moves below the last, possibly partly filled, row.
    sheet.advance(rowHeight);
}

} // namespace

// Draws every section on a fixed 1800 x 6000 canvas, then saves only the height the sheet cursor
// reached. It returns 1 if the PNG cannot be written.
int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: bubble_sheet [out.png]\n"
        "  draws bubbles, previews and the theme artwork (default bubble-sheet.png)\n");
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bubble-sheet.png");

    QImage image(1800, 6000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Sheet sheet(p);
    BubbleImageCache cache;

    // 72 dpi keeps each case in one row; 144 and 300 wrap.
    drawGeneratedRow(p, sheet, cache, 72);
    // The same cache is reused, so these entries sit beside the 72 dpi ones instead of replacing
    // them.
    drawGeneratedRow(p, sheet, cache, 144);
    drawGeneratedRow(p, sheet, cache, 300);

    // The raw images the cache cuts, at 144 dpi.
    sheet.heading(QStringLiteral("Raw generated images at 144 dpi (88 x 80 px, radius 30 px): tails 4, 16, hidden, "
                                 "none; outlined 4"));
    {
        // Each raw image is 88 px wide and placed 110 px apart, so all seven cases fit in one
        // line. advance(95) leaves room for the 80 px height.
        double x = 20;
        for (const BubbleCase& c : bubbleCases()) {
            const QImage raw = makeGeneratedBubbleImage(c.fill, c.border, QColor(230, 230, 230), c.tail, c.hideTail,
                                                        88, 80, 30, 144, 144);
            p.drawImage(QPointF(x, sheet.y()), raw);
            x += 110;
        }
        sheet.advance(95);
    }

    // One 300 x 200 source picture serves both the masked and the rounded sections below.
    const QImage photo = samplePhoto(300, 200);
    sheet.heading(QStringLiteral("Bubble-masked previews (300 x 200 px, radius 28): tail 4, tail 16, no tail left, "
                                 "no tail right"));
    {
        double x = 20;
        struct MaskCase {
            quint64 tail;
            bool left;
        };
        for (const MaskCase& m : {MaskCase{4, false}, MaskCase{16, false}, MaskCase{0, true}, MaskCase{0, false}}) {
            const QImage masked = makeBubbleMaskedImage(photo, m.tail, true, true, m.left, Qt::white, 300, 200, 28);
            // The 300 x 200 masked result is drawn scaled down to 150 x 100.
            p.drawImage(QRectF(x, sheet.y(), 150, 100), masked);
            x += 170;
        }
        sheet.advance(115);
    }

    sheet.heading(QStringLiteral("Rounded corners (flags: 30, 10 top, 20 bottom, 24 right, 6 left, 2 TL, 8 TR, 4 BL, "
                                 "16 BR, 0; circle; crops)"));
    {
        double x = 20;
        // Each flag value gets a 120 x 80 result with its number printed 96 px below the top. Ten
        // of them at 135 px steps end near x = 1370, leaving room for the three extra images.
        for (quint64 flags : {30, 10, 20, 24, 6, 2, 8, 4, 16, 0}) {
            const QImage rounded = makeRoundedCornerImage(photo, flags, true, true, 120, 80, 24);
            p.drawImage(QPointF(x, sheet.y()), rounded);
            sheet.label(x, sheet.y() + 96, QString::number(flags));
            x += 135;
        }
        // The radius is half of the 80 px side, which is what the heading calls the circle.
        const QImage circle = makeRoundedCornerImage(photo, 30, true, true, 80, 80, 40);
        p.drawImage(QPointF(x, sheet.y()), circle);
        x += 95;
        const QImage crop = makeRoundedCornerImage(photo, 24, false, false, 80, 80, 12);
        p.drawImage(QPointF(x, sheet.y()), crop);
        sheet.label(x, sheet.y() + 96, QStringLiteral("crop 24"));
        x += 95;
        // Turning the 300 x 200 picture by 90 degrees gives a 200 x 300 portrait source for the
        // last crop.
        const QImage portrait = makeRoundedCornerImage(photo.transformed(QTransform().rotate(90)), 30, false, false,
                                                       80, 80, 12);
        p.drawImage(QPointF(x, sheet.y()), portrait);
        sheet.label(x, sheet.y() + 96, QStringLiteral("crop portrait"));
        sheet.advance(110);
    }

    sheet.heading(QStringLiteral("Theme artwork: iOS slice bitmaps (in, out SMS, out iMessage; normal and pressed), "
                                 "WhatsApp strips, reply boxes and pills"));
    {
        // The theme images and rectangles must be loaded before the slices and strips below are
        // read from the cache.
        cache.updateiOSSMSTheme();
        cache.updateiOSWhatsAppTheme();
        double x = 20;
        const double top = sheet.y();
        struct IosCase {
            bool outgoing;
            bool iMessage;
        };
        // Two states times three bubble kinds give six nine-piece bubbles in one line at 145 px
        // steps, each stretched to 130 x 50.
        for (BubbleImageCache::SliceState state :
             {BubbleImageCache::SliceState::Normal, BubbleImageCache::SliceState::Pressed}) {
            for (const IosCase& c : {IosCase{false, false}, IosCase{true, false}, IosCase{true, true}}) {
                std::array<QImage, 9> pieces;
                for (int n = 0; n < 9; ++n)
                    pieces[n] = cache.bubbleSlice(c.outgoing, n + 1, state, c.iMessage);
                // Both outgoing kinds share the outgoing rectangles, and only the slice images
                // differ.
                const BubbleSliceRects& rects = c.outgoing ? cache.rectMessageCellSMSO() : cache.rectMessageCellSMSI();
                BubbleImageCache::drawNinePieces(p, pieces, rects, QRectF(x, top, 130, 50));
                x += 145;
            }
        }
        x = 20;
        const double second = top + 70;
        struct StripCase {
            const QImage* image;
            const BubbleSliceRects* rects;
            int looks;
            QSizeF size;
        };
        // Each strip image holds its looks stacked downwards at equal height. The looks count
        // tells how far to shift the slice rectangles for each look.
        const StripCase strips[] = {
            {&cache.whatsAppIn(), &cache.rectMessageCellWhatsAppI(), 2, {150, 50}},
            {&cache.whatsAppOut(), &cache.rectMessageCellWhatsAppO(), 2, {150, 50}},
            {&cache.whatsAppArrowIn(), &cache.rectMessageCellWhatsAppArrowI(), 2, {150, 50}},
            {&cache.whatsAppArrowOut(), &cache.rectMessageCellWhatsAppArrowO(), 2, {150, 50}},
            {&cache.whatsAppReplyIn(), &cache.rectMessageCellWhatsAppReply(), 3, {150, 44}},
            {&cache.whatsAppReplyOut(), &cache.rectMessageCellWhatsAppReply(), 3, {150, 44}},
        };
        for (const StripCase& s : strips) {
            for (int look = 0; look < s.looks; ++look) {
                // The look height is the image height divided by the look count and rounded; for
                // example, a 75 px reply strip with 3 looks gives offsets of 0, 25 and 50.
                const double offset = std::round(s.image->height() / double(s.looks)) * look;
                std::array<QImage, 9> pieces;
                for (int n = 0; n < 9; ++n)
                    pieces[n] = s.image->copy((*s.rects)[n].translated(0, offset).toAlignedRect());
                BubbleImageCache::drawNinePieces(p, pieces, *s.rects,
                                                 QRectF(x, second + look * 62, s.size.width(), s.size.height()));
            }
            x += 170;
        }
        x = 20;
        const double third = second + 200;
        for (const char* name : {"whatsappblue", "whatsapppurple", "whatsappyellow"}) {
            // The pills come from the program's resources rather than from the cache, in four
            // equal-height looks each.
            const QImage pill(QStringLiteral(":/images/%1.png").arg(QLatin1String(name)));
            for (int look = 0; look < 4; ++look) {
                const double offset = std::round(pill.height() / 4.0) * look;
                std::array<QImage, 9> pieces;
                for (int n = 0; n < 9; ++n)
                    pieces[n] = pill.copy(cache.rectMessageCellInfo()[n].translated(0, offset).toAlignedRect());
                BubbleImageCache::drawNinePieces(p, pieces, cache.rectMessageCellInfo(),
                                                 QRectF(x, third + look * 32, 120, 24));
            }
            x += 140;
        }
        sheet.advance(340);
    }
    p.end();
    // Keeps the rows down to the cursor plus a 20 px margin; for example, a cursor at 1500 saves
    // an 1800 x 1520 image.
    const QImage used = image.copy(0, 0, image.width(), int(sheet.y()) + 20);
    if (!used.save(out)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(out));
        return 1;
    }
    // Prints the written path on success.
    std::printf("%s\n", qPrintable(out));
    return 0;
}
