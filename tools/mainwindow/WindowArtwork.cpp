// Draws the artwork of the window's themed controls and of the conversation list: the
// three-slice button bitmaps, the bar backgrounds, the row backgrounds, arrows and delete
// bubbles (32-bit BMP, each in the older look and with "_ios7" in the flat one) and the
// default conversation pictures (PNG). Run it with the resources/images folder as argument.
#include "platform/CommandLineCheck.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Qt writes BMP without alpha; caps need their transparent corners, so the bitmaps are
// 32-bit BMP with a version 4 header and an alpha mask, which Qt reads back.
bool writeBmp32(const QImage& source, const QString& path) {
    // The canvases are premultiplied; converting to ARGB32 gives straight alpha, which is what the
    // BMP alpha mask stores. It also makes each pixel one quint32 of the form 0xAARRGGBB.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // The version 4 info header is 108 bytes: the 40-byte basic part, four 4-byte channel masks,
    // the 4-byte colour-space type and 48 bytes of endpoints and gammas, all written below.
    const quint32 headerSize = 108;
    // At 4 bytes a pixel every row is already a multiple of 4 bytes, so BMP row padding never
    // arises. A 6 x 30 cap gives 720 bytes.
    const quint32 pixelBytes = quint32(image.width()) * quint32(image.height()) * 4;
    // The pixels follow the 14-byte file header and the info header, at byte 122.
    const quint32 offset = 14 + headerSize;
    QByteArray data;
    // Both helpers append little-endian bytes, as BMP requires, whatever the host's byte order.
    auto u16 = [&data](quint16 v) { data.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&data](quint32 v) {
        for (int i = 0; i < 4; ++i) data.append(char((v >> (8 * i)) & 0xff));
    };
    data.append("BM");
    // The total file size: for the 6 x 30 cap, 122 + 720 = 842.
    u32(offset + pixelBytes);
    // The two reserved 16-bit fields, both zero.
    u32(0);
    u32(offset);
    u32(headerSize);
    u32(quint32(image.width()));
    // A positive height marks the rows as stored bottom-up, which is why the pixel loop walks from
    // the last scan line to the first.
    u32(quint32(image.height()));
    u16(1);
    u16(32);
    // Compression 3 means bit fields: the four masks below tell readers where red, green, blue and
    // alpha sit in each 32-bit pixel.
    u32(3);
    u32(pixelBytes);
    // Horizontal and vertical resolution, in pixels per metre.
    u32(2835);
    u32(2835);
    // Colours used and important colours, zero for a true-colour image.
    u32(0);
    u32(0);
    // Written as little-endian words, these masks match the B, G, R, A byte order that u32
    // produces from an 0xAARRGGBB pixel.
    for (quint32 mask : {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u}) u32(mask);
    // The colour-space type field of the version 4 header.
    u32(0x73524742);
    // The nine endpoint words and three gamma words, left zero.
    for (int i = 0; i < 12; ++i) u32(0);
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        // Each pixel goes through u32, so its bytes come out as B, G, R, A on any host.
        for (int x = 0; x < image.width(); ++x) u32(line[x]);
    }
    QFile file(path);
    // Failing to open and a short write both count as failure; save reports it.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The output folder, set once in main before any drawing; save prefixes every name with it.
QString folder;
// Counts failed writes. Drawing goes on after a failure, and main turns any non-zero count into
// exit status 1.
int failures = 0;

void save(const QImage& image, const QString& name) {
    // Names ending in ".bmp" go through writeBmp32 so the alpha survives. Any other name goes
    // through QImage::save, which picks the format from the suffix (PNG here).
    const QString path = folder + QLatin1Char('/') + name;
    const bool ok = name.endsWith(QLatin1String(".bmp")) ? writeBmp32(image, path) : image.save(path);
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++failures;
    }
}

QImage canvas(int width, int height) {
    // Filled fully transparent, so whatever is not painted stays see-through in the saved file.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage draw(int width, int height, const std::function<void(QPainter&)>& paint) {
    QImage image = canvas(width, height);
    QPainter painter(&image);
    // Ending the painter before the return makes sure all drawing has reached the image that is
    // handed back.
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    painter.end();
    return image;
}

// --- Buttons ---------------------------------------------------------------------------

struct ButtonLook {
    // top and bottom are the ends of the vertical fill gradient, and bottom is used only when top
    // is valid. The flat back button fills with top alone.
    QColor top, bottom, border;  // invalid top: no fill
    // Read only when the button is both flat and a back button; the other sets leave it invalid.
    QColor glyph;                // the back chevron of the flat look
};

// The outline of a button 30 high; with a pointed left end for the back button.
QPainterPath buttonPath(double width, bool back) {
    QPainterPath path;
    // Half-point offsets put a 1-point stroke on pixel centres, keeping it crisp; the box runs
    // from y 1.5 to 28.5 inside the 30-point image.
    const QRectF box(0.5, 1.5, width - 1, 27);
    if (!back) {
        path.addRoundedRect(box, 5, 5);
        return path;
    }
    // The back outline has its point at the middle of the left edge and 10 points of taper, and
    // only its right corners are rounded, with radius 5, by the quadratic curves.
    path.moveTo(box.left() + 10, box.top());
    path.lineTo(box.right() - 5, box.top());
    path.quadTo(box.right(), box.top(), box.right(), box.top() + 5);
    path.lineTo(box.right(), box.bottom() - 5);
    path.quadTo(box.right(), box.bottom(), box.right() - 5, box.bottom());
    path.lineTo(box.left() + 10, box.bottom());
    path.lineTo(box.left(), box.center().y());
    path.closeSubpath();
    return path;
}

QImage buttonImage(int leftCap, const ButtonLook& look, bool back, bool flat) {
    // One left cap, a single middle column and the 6-point right cap: a 6-point cap gives 13
    // points, and the 15-point back cap gives 22.
    const int width = leftCap + 1 + 6;
    return draw(width, 30, [&](QPainter& p) {
        if (flat && back) {
            // The flat back button: the plain outline with a chevron in the cap.
            p.setPen(look.border.isValid() ? QPen(look.border, 1) : QPen(Qt::NoPen));
            p.setBrush(look.top.isValid() ? QBrush(look.top) : QBrush(Qt::NoBrush));
            p.drawRoundedRect(QRectF(0.5, 1.5, width - 1, 27), 5, 5);
            QPen pen(look.glyph, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            // The chevron spans x 5 to 11, inside the 15 columns that are kept, and y 8 to 22,
            // about the middle of the 30-point height.
            p.drawPolyline(QPolygonF{QPointF(11, 8), QPointF(5, 15), QPointF(11, 22)});
            return;
        }
        // Every other case fills and strokes this one path; it is pointed only for the back button
        // in the older look.
        const QPainterPath path = buttonPath(width, back);
        if (look.top.isValid()) {
            // The gradient spans the outline's height, y 1 to 29.
            QLinearGradient fill(0, 1, 0, 29);
            fill.setColorAt(0, look.top);
            fill.setColorAt(1, look.bottom);
            p.fillPath(path, fill);
            if (!flat) {
                // The older look's gloss: a lighter upper half.
                QLinearGradient gloss(0, 1, 0, 15);
                gloss.setColorAt(0, QColor(255, 255, 255, 70));
                gloss.setColorAt(1, QColor(255, 255, 255, 10));
                // save and restore keep the clip from reaching the border drawn afterwards.
                p.save();
                // Clipping to the top 15 rows limits the gloss to the upper half of the button
                // while fillPath keeps it inside the outline.
                p.setClipRect(QRectF(0, 0, width, 15));
                p.fillPath(path, gloss);
                p.restore();
            }
        }
        // The border is drawn after the fill and gloss so it lies on top of them.
        if (look.border.isValid()) {
            p.setPen(QPen(look.border, 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
    });
}

// Cuts a drawn button into its left cap, one-point middle and 6-point right cap.
void saveSlices(const QImage& image, int leftCap, const QString& left, const QString& middle,
                const QString& right, const QString& suffix) {
    // For a 13-point image, columns 0–5 are the left cap, column 6 the middle and columns 7–12 the
    // right cap. The suffix is empty for the older look and "_ios7" for the flat one.
    save(image.copy(0, 0, leftCap, 30), left + suffix + QStringLiteral(".bmp"));
    save(image.copy(leftCap, 0, 1, 30), middle + suffix + QStringLiteral(".bmp"));
    save(image.copy(leftCap + 1, 0, 6, 30), right + suffix + QStringLiteral(".bmp"));
}

void buttons() {
    // A default QColor is invalid, which buttonImage reads as no fill, no border or no chevron.
    const QColor none;
    struct Set {
        const char* state;
        ButtonLook older, flat;
    };
    // Blue-grey glossy buttons in the older look; outlined white ones in the flat look.
    const Set plain[] = {
        {"n",
         {QColor(0x8c, 0x9e, 0xb8), QColor(0x4f, 0x66, 0x8a), QColor(0x3a, 0x4c, 0x68), none},
         {QColor(255, 255, 255), QColor(250, 250, 252), QColor(45, 118, 217, 110), none}},
        {"p",
         {QColor(0x5e, 0x71, 0x8f), QColor(0x38, 0x4a, 0x66), QColor(0x2a, 0x37, 0x4d), none},
         {QColor(222, 232, 246), QColor(214, 226, 243), QColor(45, 118, 217, 160), none}},
        {"s",
         {QColor(0x5b, 0x92, 0xe5), QColor(0x23, 0x5f, 0xc4), QColor(0x1b, 0x46, 0x91), none},
         {QColor(255, 255, 255), QColor(246, 249, 254), QColor(45, 118, 217, 200), none}},
        {"d",
         {QColor(0xb4, 0xbc, 0xc8), QColor(0x97, 0xa1, 0xb1), QColor(0x88, 0x92, 0xa2), none},
         {QColor(246, 246, 246), QColor(240, 240, 240), QColor(0, 0, 0, 40), none}},
    };
    // Each state gives b1, b2 and b3 slices in both looks, for example "b1n.bmp" and
    // "b1n_ios7.bmp".
    for (const Set& set : plain) {
        const QString s = QLatin1String(set.state);
        saveSlices(buttonImage(6, set.older, false, false), 6, "b1" + s, "b2" + s, "b3" + s, {});
        saveSlices(buttonImage(6, set.flat, false, true), 6, "b1" + s, "b2" + s, "b3" + s,
                   QStringLiteral("_ios7"));
    }
    // The red sets have no "s" state, and their flat looks have no border.
    const Set red[] = {
        {"n",
         {QColor(0xe8, 0x64, 0x5c), QColor(0xb8, 0x26, 0x1e), QColor(0x85, 0x1a, 0x14), none},
         {QColor(0xff, 0x4a, 0x40), QColor(0xf2, 0x3b, 0x30), none, none}},
        {"p",
         {QColor(0xb8, 0x3a, 0x33), QColor(0x8a, 0x1a, 0x14), QColor(0x66, 0x12, 0x0e), none},
         {QColor(0xd4, 0x30, 0x27), QColor(0xc2, 0x29, 0x21), none, none}},
        {"d",
         {QColor(0xd9, 0xa3, 0xa0), QColor(0xc4, 0x86, 0x82), QColor(0xa8, 0x70, 0x6c), none},
         {QColor(0xff, 0xb5, 0xb0), QColor(0xfc, 0xa8, 0xa3), none, none}},
    };
    for (const Set& set : red) {
        const QString s = QLatin1String(set.state);
        saveSlices(buttonImage(6, set.older, false, false), 6, "r21" + s, "r22" + s, "r23" + s, {});
        saveSlices(buttonImage(6, set.flat, false, true), 6, "r21" + s, "r22" + s, "r23" + s,
                   QStringLiteral("_ios7"));
    }
    // The back button's 15-point cap ("a1"); its middle and right cap are the plain ones.
    const QColor blue(45, 118, 217);
    // The back sets reuse the plain "n" and "p" looks. Only the flat ones add a chevron colour,
    // darkened for "p".
    const Set back[] = {
        {"n", plain[0].older, {plain[0].flat.top, plain[0].flat.bottom, plain[0].flat.border, blue}},
        {"p",
         plain[1].older,
         {plain[1].flat.top, plain[1].flat.bottom, plain[1].flat.border, blue.darker(130)}},
    };
    for (const Set& set : back) {
        const QString s = QLatin1String(set.state);
        // Only the first 15 columns are kept. The middle column and the right cap drawn with it
        // are thrown away, since the plain slices serve for those.
        save(buttonImage(15, set.older, true, false).copy(0, 0, 15, 30), "a1" + s + QStringLiteral(".bmp"));
        save(buttonImage(15, set.flat, true, true).copy(0, 0, 15, 30),
             "a1" + s + QStringLiteral("_ios7.bmp"));
    }
}

// --- Bars ------------------------------------------------------------------------------

void bars() {
    // For "panelbacktop" the 1-point line lies on the bottom row (y 43); for "panelbackbottom" it
    // lies on the top row.
    const int w = 21, h = 44;
    auto bar = [&](QColor top, QColor bottom, QColor line, bool lineAtBottom) {
        // The inner lambda holds the colours by reference, which works because draw runs it before
        // bar returns.
        return draw(w, h, [&](QPainter& p) {
            QLinearGradient fill(0, 0, 0, h);
            fill.setColorAt(0, top);
            fill.setColorAt(1, bottom);
            p.fillRect(QRect(0, 0, w, h), fill);
            p.fillRect(QRect(0, lineAtBottom ? h - 1 : 0, w, 1), line);
        });
    };
    save(bar(QColor(0xb6, 0xc2, 0xd3), QColor(0x6d, 0x84, 0xa2), QColor(0x2d, 0x3a, 0x4d), true),
         "panelbacktop.bmp");
    save(bar(QColor(0xa9, 0xb5, 0xc6), QColor(0x6a, 0x7d, 0x98), QColor(0x3e, 0x4c, 0x60), false),
         "panelbackbottom.bmp");
    save(bar(QColor(0xfa, 0xfa, 0xfa), QColor(0xf2, 0xf2, 0xf4), QColor(0xb2, 0xb2, 0xb6), true),
         "panelbacktop_ios7.bmp");
    save(bar(QColor(0xf6, 0xf6, 0xf8), QColor(0xf0, 0xf0, 0xf2), QColor(0xb2, 0xb2, 0xb6), false),
         "panelbackbottom_ios7.bmp");
}

// --- Conversation list rows ------------------------------------------------------------

void rows() {
    // Each row is 40 x 61, with its separator on the last row, y 60.
    const int w = 40, h = 61;
    auto back = [&](QColor top, QColor bottom, QColor separator) {
        return draw(w, h, [&](QPainter& p) {
            QLinearGradient fill(0, 0, 0, h);
            fill.setColorAt(0, top);
            fill.setColorAt(1, bottom);
            p.fillRect(QRect(0, 0, w, h), fill);
            p.fillRect(QRect(0, h - 1, w, 1), separator);
        });
    };
    save(back(Qt::white, Qt::white, QColor(0xd9, 0xd9, 0xde)), "indexback1.bmp");
    save(back(QColor(0x1a, 0x8f, 0xf5), QColor(0x05, 0x5f, 0xe0), QColor(0x04, 0x4f, 0xb8)),
         "indexback2.bmp");
    save(back(Qt::white, Qt::white, QColor(0xc8, 0xc7, 0xcc)), "indexback1_ios7.bmp");
    // Both ends are equal, so the flat look's selected row is a plain grey with no gradient.
    save(back(QColor(0xd9, 0xd9, 0xd9), QColor(0xd9, 0xd9, 0xd9), QColor(0xc8, 0xc7, 0xcc)),
         "indexback2_ios7.bmp");

    // The arrow's box starts 20 points below the row's top: 20 high puts the chevron at
    // the row's middle.
    auto arrow = [](QColor color) {
        return draw(10, 20, [&](QPainter& p) {
            p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The chevron runs from y 4.5 to 15.5, with its tip at (7.5, 10), the middle of the
            // 20-point box.
            p.drawPolyline(QPolygonF{QPointF(3, 4.5), QPointF(7.5, 10), QPointF(3, 15.5)});
        });
    };
    save(arrow(QColor(0x8e, 0x8e, 0x93)), "indexarrow1.bmp");
    save(arrow(Qt::white), "indexarrow2.bmp");
    save(arrow(QColor(0xc7, 0xc7, 0xcc)), "indexarrow1_ios7.bmp");
    save(arrow(QColor(0x8e, 0x8e, 0x93)), "indexarrow2_ios7.bmp");

    auto deleteBubble = [](QColor color, bool turned) {
        // The 20-point circle sits 1 point in from each edge of the 22-point image. The 12 x 3
        // white bar is centred on it at (11, 11), since 5 + 6 = 11 and 9.5 + 1.5 = 11; it is
        // horizontal, or vertical when turned.
        return draw(22, 22, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(1, 1, 20, 20));
            p.setBrush(Qt::white);
            if (turned)
                p.drawRoundedRect(QRectF(9.5, 5, 3, 12), 1.2, 1.2);
            else
                p.drawRoundedRect(QRectF(5, 9.5, 12, 3), 1.2, 1.2);
        });
    };
    // The "1" files carry the horizontal bar and the "2" files the vertical one, in each look.
    save(deleteBubble(QColor(0xd9, 0x2b, 0x22), false), "indexdeletebubble1.bmp");
    save(deleteBubble(QColor(0xd9, 0x2b, 0x22), true), "indexdeletebubble2.bmp");
    save(deleteBubble(QColor(0xff, 0x3b, 0x30), false), "indexdeletebubble1_ios7.bmp");
    save(deleteBubble(QColor(0xff, 0x3b, 0x30), true), "indexdeletebubble2_ios7.bmp");
}

// --- Default pictures ------------------------------------------------------------------

// A head and shoulders of `size`, centred at (cx, top).
void person(QPainter& p, double cx, double top, double size, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Every measure scales with size. For size 26 at top 3, the head has radius 5.2 and is centred
    // at y 8.72, and the shoulders are 18.72 wide and end at y 23.8.
    p.drawEllipse(QPointF(cx, top + size * 0.22), size * 0.2, size * 0.2);
    QPainterPath shoulders;
    shoulders.moveTo(cx - size * 0.36, top + size * 0.8);
    // With both control points at top + 0.5 size, the curve's highest point is at top + 0.575
    // size, y 17.95 for the 26-point figure.
    shoulders.cubicTo(cx - size * 0.36, top + size * 0.5, cx + size * 0.36, top + size * 0.5,
                      cx + size * 0.36, top + size * 0.8);
    // Closing joins the two shoulder ends with a straight bottom edge.
    shoulders.closeSubpath();
    p.drawPath(shoulders);
}

QImage disc(int side, const QColor& top, const QColor& bottom, const std::function<void(QPainter&)>& figure) {
    return draw(side, side, [&](QPainter& p) {
        QLinearGradient fill(0, 0, 0, side);
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, side, side));
        p.fillPath(circle, fill);
        // Clipping to the circle after the fill crops each figure at the disc's rim.
        p.setClipPath(circle);
        figure(p);
    });
}

void pictures() {
    // Every position and size below is a fraction of s, so changing s scales the whole drawing.
    const int s = 80;
    const QColor white(255, 255, 255, 235);
    // The group picture of iOS Messages and Android: its members are drawn over it, so
    // the two figures stay quiet.
    save(disc(s, QColor(0xb4, 0xb9, 0xc4), QColor(0x8e, 0x95, 0xa3),
              [&](QPainter& p) {
                  // The back figure is smaller and fainter and is drawn first, so the front figure
                  // covers it where they overlap.
                  person(p, s * 0.36, s * 0.24, s * 0.62, QColor(255, 255, 255, 150));
                  person(p, s * 0.62, s * 0.3, s * 0.66, white);
              }),
         "smscontact3.2x.png");
    save(disc(s, QColor(0xdf, 0xe5, 0xe7), QColor(0xcf, 0xd8, 0xdc),
              [&](QPainter& p) { person(p, s * 0.5, s * 0.2, s * 0.95, white); }),
         "whatsappcontact2x.png");
    save(disc(s, QColor(0xdf, 0xe5, 0xe7), QColor(0xcf, 0xd8, 0xdc),
              [&](QPainter& p) {
                  person(p, s * 0.34, s * 0.26, s * 0.62, QColor(255, 255, 255, 170));
                  person(p, s * 0.62, s * 0.24, s * 0.76, white);
              }),
         "whatsappgroup2x.png");
    // The small group mark of the older iOS look, shown 20 x 15.
    save(draw(40, 30,
              [&](QPainter& p) {
                  // Two 26-point figures 12 points apart; the lighter one is drawn first and so
                  // sits behind.
                  person(p, 14, 3, 26, QColor(0x8a, 0x9b, 0xb5));
                  person(p, 26, 3, 26, QColor(0x4f, 0x66, 0x8a));
              }),
         "GROUPMSG.png");
}

}  // namespace

int main(int argc, char* argv[]) {
    const CommandLineCheck commandLine("usage: window_artwork <resources/images folder>\n");
    // A non-negative result from the check ends the program with that code.
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QGuiApplication app(argc, argv);
    // The folder is the one required argument; without it the usage goes to stderr with status 2.
    if (argc < 2) {
        std::fputs(commandLine.usage().c_str(), stderr);
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    buttons();
    bars();
    rows();
    pictures();
    // Every image has been attempted by now; status 1 says at least one write failed.
    return failures ? 1 : 0;
}
