// Draws the theme artwork of the bubbles: the iOS Messages slice bitmaps (one 32-bit BMP
// per slice, state and colour), the edit-mode images and the WhatsApp bubble, reply and
// information strips (PNG). Run it with the resources/images folder as its argument.
#include "platform/CommandLineCheck.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cstdio>

namespace {

// Qt writes BMP without alpha; the slices need their transparent corners, so they are
// written as 32-bit BMP with a version 4 header and an alpha mask, which Qt reads back.
bool writeBmp32(const QImage& source, const QString& path) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const quint32 headerSize = 108;
    const quint32 pixelBytes = quint32(image.width()) * quint32(image.height()) * 4;
    const quint32 offset = 14 + headerSize;
    QByteArray data;
    auto u16 = [&data](quint16 v) { data.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&data](quint32 v) {
        for (int i = 0; i < 4; ++i)
            data.append(char((v >> (8 * i)) & 0xff));
    };
    data.append("BM");
    u32(offset + pixelBytes);
    u32(0);
    u32(offset);
    u32(headerSize);
    u32(quint32(image.width()));
    u32(quint32(image.height())); // bottom-up rows
    u16(1);
    u16(32);
    u32(3); // bit fields
    u32(pixelBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    u32(0x00ff0000);
    u32(0x0000ff00);
    u32(0x000000ff);
    u32(0xff000000);
    u32(0x73524742); // sRGB
    for (int i = 0; i < 12; ++i)
        u32(0); // end points and gamma, unused for sRGB
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            u32(line[x]);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QImage canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The iOS bubble template: 37 x 35 with 18-wide corner columns and 17-high corner rows
// around a one-pixel middle; radius 13 and a tail of 5 at the bottom left.
QImage iosBubble(const QColor& color, bool outgoing) {
    QImage image = canvas(37, 35);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(5, 0, 32, 35), 13, 13);
    QPainterPath tail;
    tail.moveTo(5, 18);
    tail.cubicTo(5, 29, 3, 33, 0, 35);
    tail.cubicTo(5, 35.2, 9, 33.5, 12, 31);
    tail.lineTo(12, 18);
    tail.closeSubpath();
    painter.fillPath(body.united(tail), color);
    painter.end();
    return outgoing ? image.mirrored(true, false) : image;
}

const int columnX[3] = {0, 18, 19};
const int columnW[3] = {18, 1, 18};
const int rowY[3] = {0, 17, 18};
const int rowH[3] = {17, 1, 17};

bool writeSlices(const QString& folder, const QString& prefix, const QString& suffix, const QImage& bubble) {
    for (int n = 0; n < 9; ++n) {
        const QRect slice(columnX[n % 3], rowY[n / 3], columnW[n % 3], rowH[n / 3]);
        const QString name = folder + QLatin1Char('/') + prefix + QString::number(n + 1) + suffix + ".bmp";
        if (!writeBmp32(bubble.copy(slice), name))
            return false;
    }
    return true;
}

// A strip of looks stacked downwards, each drawn by the painter function at look height.
template <typename Draw>
QImage strip(int width, int lookHeight, int looks, Draw draw) {
    QImage image = canvas(width, lookHeight * looks);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int look = 0; look < looks; ++look) {
        painter.save();
        painter.translate(0, look * lookHeight);
        draw(painter, look);
        painter.restore();
    }
    return image;
}

QImage whatsAppBubble(bool arrow, const QColor& normal, const QColor& pressed) {
    const int width = arrow ? 48 : 40;
    return strip(width, 30, 2, [&](QPainter& p, int look) {
        const QColor color = look == 0 ? normal : pressed;
        const double left = arrow ? 8 : 0;
        // Whole-pixel edges: the painting overlaps slices by one pixel, and a half-covered
        // edge pixel drawn twice would show as a mark.
        QPainterPath body;
        body.addRoundedRect(QRectF(left, 0, width - left, 29), 7, 7);
        if (arrow) {
            // The corner arrow: the top left corner squared and drawn out into a point.
            QPainterPath point;
            point.moveTo(left + 8, 0);
            point.lineTo(1, 0);
            point.quadTo(-0.5, 0.5, 0.8, 2);
            point.lineTo(left, 11);
            point.lineTo(left + 8, 11);
            point.closeSubpath();
            body = body.united(point);
        }
        // An opaque shadow line under the bubble, for the same reason.
        p.fillPath(body.translated(0, 1), color.darker(112));
        p.fillPath(body, color);
    });
}

QImage replyBox(const QColor& bar, const QColor& back) {
    return strip(25, 25, 3, [&](QPainter& p, int look) {
        const int shade[3] = {0, 24, 12};
        QPainterPath box;
        box.addRoundedRect(QRectF(0, 0, 25, 25), 5, 5);
        p.fillPath(box, back.darker(100 + shade[look]));
        p.save();
        p.setClipPath(box);
        p.fillRect(QRectF(0, 0, 4, 25), bar);
        p.restore();
    });
}

QImage infoPill(const QColor& color) {
    // Looks: pressed, normal, and two lighter ones.
    return strip(40, 24, 4, [&](QPainter& p, int look) {
        const int factor[4] = {112, 100, 94, 88};
        QPainterPath pill;
        pill.addRoundedRect(QRectF(0, 0, 40, 23), 8, 8);
        const QColor fill = factor[look] >= 100 ? color.darker(factor[look]) : color.lighter(200 - factor[look]);
        p.fillPath(pill.translated(0, 1), fill.darker(110));
        p.fillPath(pill, fill);
    });
}

QImage editImage(int kind) {
    QImage image = canvas(22, kind == 2 ? 1 : 22);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case 0: // check box, not checked
        p.setPen(QPen(QColor(199, 199, 204), 1.5));
        p.drawEllipse(QRectF(1.5, 1.5, 19, 19));
        break;
    case 1: { // check box, checked
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 122, 255));
        p.drawEllipse(QRectF(1, 1, 20, 20));
        QPainterPath tick;
        tick.moveTo(6.5, 11.5);
        tick.lineTo(9.5, 14.5);
        tick.lineTo(15.5, 7.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        break;
    }
    case 2: // separator line of the edit column
        p.fillRect(QRect(0, 0, 22, 1), QColor(209, 209, 214));
        break;
    default: // back of a selected row
        p.fillRect(QRect(0, 0, 22, 22), QColor(232, 240, 252));
        break;
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine("usage: bubble_artwork <resources/images folder>\n");
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fputs(commandLine.usage().c_str(), stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = true;

    struct Set {
        const char* prefix;
        const char* suffix;
        bool outgoing;
        QColor states[4]; // normal, pressed, selected, pressed while selected
    };
    const Set sets[] = {
        {"i", "", false, {QColor(233, 233, 235), QColor(205, 205, 210), QColor(216, 228, 246), QColor(184, 200, 228)}},
        {"o", "", true, {QColor(52, 199, 89), QColor(36, 160, 68), QColor(98, 214, 127), QColor(30, 138, 58)}},
        {"o", "_i", true, {QColor(10, 132, 255), QColor(0, 98, 208), QColor(74, 165, 255), QColor(0, 82, 178)}},
    };
    const char* stateNames[4] = {"n", "p", "s", "ep"};
    for (const Set& set : sets) {
        for (int s = 0; s < 4; ++s) {
            const QImage bubble = iosBubble(set.states[s], set.outgoing);
            ok = ok && writeSlices(folder, QString::fromLatin1(set.prefix),
                                   QString::fromLatin1(stateNames[s]) + QString::fromLatin1(set.suffix), bubble);
        }
    }
    ok = ok && writeBmp32(editImage(0), folder + "/ecn.bmp");
    ok = ok && writeBmp32(editImage(1), folder + "/ecs.bmp");
    ok = ok && writeBmp32(editImage(2), folder + "/el.bmp");
    ok = ok && writeBmp32(editImage(3), folder + "/backe.bmp");

    const QImage in = whatsAppBubble(false, Qt::white, QColor(226, 226, 226));
    const QImage out = whatsAppBubble(false, QColor(217, 253, 211), QColor(190, 230, 183)).mirrored(true, false);
    const QImage arrowIn = whatsAppBubble(true, Qt::white, QColor(226, 226, 226));
    const QImage arrowOut = whatsAppBubble(true, QColor(217, 253, 211), QColor(190, 230, 183)).mirrored(true, false);
    ok = ok && in.save(folder + "/whatsappin.png") && out.save(folder + "/whatsappout.png");
    ok = ok && arrowIn.save(folder + "/whatsapparrowin.png") && arrowOut.save(folder + "/whatsapparrowout.png");
    ok = ok && replyBox(QColor(6, 207, 156), QColor(240, 240, 240)).save(folder + "/whatsappreplyin.png");
    ok = ok && replyBox(QColor(83, 189, 235), QColor(207, 237, 200)).save(folder + "/whatsappreplyout.png");
    ok = ok && infoPill(QColor(214, 236, 250)).save(folder + "/whatsappblue.png");
    ok = ok && infoPill(QColor(228, 221, 247)).save(folder + "/whatsapppurple.png");
    ok = ok && infoPill(QColor(255, 242, 194)).save(folder + "/whatsappyellow.png");
    if (!ok) {
        std::fprintf(stderr, "could not write the artwork into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
