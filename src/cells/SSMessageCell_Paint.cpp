// Painting of SSMessageCell: placing what measuring fixed and drawing it.
#include "cells/SSMessageCell.h"

#include "cells/BubbleImages.h"
#include "cells/SSMessageCellCommon.h"
#include "cells/SSMessageCellServices.h"
#include "model/MessageCodes.h"
#include "model/TMessageRecord.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace SSMessageCellCommon;

namespace {

QColor rgb(int red, int green, int blue) { return QColor::fromRgbF(red / 255.0, green / 255.0, blue / 255.0, 1.0); }

struct PaintColors {
    static QColor audioSymbolIn() { return rgb(66, 178, 250); }
    static QColor audioLineIn() { return rgb(85, 85, 85); }
    static QColor audioOut() { return rgb(255, 255, 255); }
    static QColor audioDeleted() { return rgb(85, 85, 85); }
    static QColor tapToDownload() { return rgb(48, 147, 255); }
    static QColor missingName() { return rgb(121, 121, 121); }
};

QColor settingsColor(const QString& key) {
    const QVariant value = commonController::sharedInstance().getVar(key);
    return value.canConvert<QColor>() ? value.value<QColor>() : QColor();
}

bool isDeleted(const TMessageRecord& record) {
    const quint64 detail = record.DBTypeDetail();
    return detail == 1 || detail == 2 || detail == 3;
}

AttributedText attributed(const QString& text, const QFont& font, const QColor& color,
                          Qt::Alignment alignment = Qt::AlignLeft) {
    AttributedText out;
    out.text = text;
    out.font = font;
    out.color = color;
    out.alignment = alignment;
    return out;
}

} // namespace

// Places the main bubble with the size that measuring stored. A received bubble starts at the row
// margin. A sent one ends the same margin short of the right edge: with a frame 600 wide, a margin
// of 10 and a bubble 200 wide, bx is 600 - 10 - 200 = 390. The side column shift for sender and
// date is then added, and x and y are rounded to whole points.
QRectF SSMessageCell::bubbleRectInFrame(const TMessageRecord& record, const QRectF& cellFrame) const {
    const double x0 = rowMargin(paintTarget_);
    const double adjustedWidth = cellFrame.width() - x0;
    const QSizeF size = mainBubbleSize_;
    double bx = record.Direction() == DirectionCode::Received ? x0 : adjustedWidth - size.width();
    double by = cellFrame.y() + Metrics::rowGap;
    bx += sideColumnShift(record.Direction(), showInfoSender(), showInfoDate());
    return {nearest(bx), nearest(by), size.width(), size.height()};
}

// Paints one row in a fixed order: the picture or the bubble, then its content, then reactions,
// then the sender and time. The row rect keeps the margin on the left and spans the full height,
// for the sender and time line.
void SSMessageCell::drawWithFrame(QPainter& painter, const QRectF& cellFrame) {
    const double x0 = rowMargin(paintTarget_);
    const QRectF row(x0, cellFrame.y(), cellFrame.width() - x0, cellFrame.height());
    // Painting only reads the record; measuring is what may write into it.
    const TMessageRecord* current = record();
    if (!current)
        return;
    // While the list is in edit mode, the sender and time line is left out.
    const bool editing = services_ && services_->edit();
    const QRectF bubble = bubbleRectInFrame(*current, cellFrame);

    // Every state change below, such as antialiasing and composition mode, stays inside this save
    // and restore pair.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Event messages always take the bubble path, even when an attachment image exists.
    if (hasAttachmentImage() && current->MessageType() != MessageTypeCode::Event) {
        // The rounded picture comes from the shared cache: decoded and rounded the first
        // time, then only drawn.
        const QImage picture = roundedAttachmentImage();
        // A picture that cannot be had leaves the bubble area empty, but the play button and
        // reactions are still drawn.
        if (!picture.isNull()) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setOpacity(1.0);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(bubble, picture);
        }
        // A still alone does not say it is a video; the phone marks it with a play button.
        if (current->MessageType() == MessageTypeCode::Video) {
            // A dimmed disc of radius 22, with a white triangle pointing right, is drawn over the
            // centre of the still.
            const QPointF centre = bubble.center();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 110));
            painter.drawEllipse(centre, 22, 22);
            QPainterPath play;
            play.moveTo(centre.x() - 7, centre.y() - 11);
            play.lineTo(centre.x() + 12, centre.y());
            play.lineTo(centre.x() - 7, centre.y() + 11);
            play.closeSubpath();
            painter.fillPath(play, Qt::white);
        }
        // Reactions on pictures and videos sit under the picture as they do under a text.
        PaintOnCanvas_Reaction(painter, *current, bubble);
    } else {
        PaintOnCanvas_Bubble(painter, *current, bubble);
        // Only the download prompt suppresses reactions. Types not listed get the bubble and
        // reactions with no content.
        bool reactions = true;
        switch (current->MessageType()) {
        case MessageTypeCode::AttachmentMissing:
            PaintOnCanvas_NeedDownloadMessage(painter, *current, bubble);
            reactions = false;
            break;
        case MessageTypeCode::File:
            PaintOnCanvas_FileMessage(painter, *current, bubble);
            break;
        case MessageTypeCode::Audio:
            PaintOnCanvas_AudioMessage(painter, *current, bubble);
            break;
        case MessageTypeCode::ContactCard:
            PaintOnCanvas_ContactMessage(painter, *current, bubble);
            break;
        case MessageTypeCode::Location:
            PaintOnCanvas_LocationMessage(painter, *current, bubble);
            break;
        case MessageTypeCode::Text:
        case MessageTypeCode::Link:
        case MessageTypeCode::Event:
            PaintOnCanvas_TextMessage(painter, *current, bubble);
            break;
        default:
            break;
        }
        if (reactions)
            PaintOnCanvas_Reaction(painter, *current, bubble);
    }
    if (!editing)
        PaintOnCanvas_SenderLeftAndTimeRight(painter, *current, row);
    painter.restore();
}

void SSMessageCell::PaintOnCanvas_Bubble(QPainter& painter, const TMessageRecord&, const QRectF& bubbleRect) {
    // No bubble is drawn without services, without a key, or with the "nobubble" key.
    if (!services_ || bubbleConfigKey_.isEmpty() || bubbleConfigKey_ == QStringLiteral("nobubble"))
        return;
    // The pressed look is used only if a pressed key exists; otherwise a pressed cell keeps its
    // normal bubble.
    const QString& key = pressed_ && !bubbleConfigKeyP_.isEmpty() ? bubbleConfigKeyP_ : bubbleConfigKey_;
    services_->drawBubbleConfig(painter, key, bubbleRect);
}

void SSMessageCell::PaintOnCanvas_TextMessage(QPainter& painter, const TMessageRecord& record,
                                              const QRectF& bubbleRect) {
    // No measured text means no text is drawn; the bubble itself is already painted.
    if (!stringValueText_)
        return;
    const double d = printGrowth();
    const bool received = record.Direction() == DirectionCode::Received;
    // The insets leave 8 on the right for both directions, but 8 on the left for received and 9
    // for sent. The print growth d is split evenly around the text. For example, a received bubble
    // of 200 x 50 with d = 0 gives a text rect at +8, +7 of size 184 x 34.
    const QRectF rect(bubbleRect.x() + (received ? 8 : 9) + d / 2, bubbleRect.y() + 7 + d / 2,
                      bubbleRect.width() - (received ? 16 : 17) - d, bubbleRect.height() - 16 - d);
    // Measuring made the block; painting only reads it, as a PDF or print job paints the
    // window's rows from its worker while the window may repaint them.
    if (stringValue_.isNull())
        TextBlock(*stringValueText_, 260).draw(painter, rect, textColor(record));
    else
        stringValue_.draw(painter, rect, textColor(record));
}

// Seven bar half-heights, each from 0 to 7, fixed for a given message key.
std::array<int, 7> SSMessageCell::audioWaveBars(const TMessageRecord& record) {
    // A small generator seeded by the record's key: the same message draws the same wave.
    quint32 state = static_cast<quint32>(qHash(record.Key())) ^ 0x9e3779b9u;
    std::array<int, 7> bars{};
    for (int& bar : bars) {
        // One linear congruential step per bar; the top byte taken modulo 8 gives the bar's
        // half-height.
        state = state * 1664525u + 1013904223u;
        bar = static_cast<int>((state >> 24) % 8);
    }
    return bars;
}

void SSMessageCell::PaintOnCanvas_AudioMessage(QPainter& painter, const TMessageRecord& record,
                                               const QRectF& bubbleRect) {
    const bool received = record.Direction() == DirectionCode::Received;
    // Received audio uses a coloured symbol and a grey line; sent audio uses white for both. A
    // deleted message greys both.
    QColor symbol = received ? PaintColors::audioSymbolIn() : PaintColors::audioOut();
    QColor line = received ? PaintColors::audioLineIn() : PaintColors::audioOut();
    if (isDeleted(record))
        symbol = line = PaintColors::audioDeleted();
    // The outgoing symbol is white on the bubble's own colour; on a light bubble it would
    // vanish, so it takes the text colour there.
    if (!received && !isDeleted(record) && services_) {
        // The sent bubble's normal fill is looked up; the light bubble test applies only when that
        // colour is valid.
        const QColor fill = services_->getBubbleColorFrom(bubbleStyle_, QStringLiteral("bc.o.n"));
        if (fill.isValid() && fill.lightnessF() > 0.75)
            symbol = line = textColor(record);
    }
    const double bx = bubbleRect.x();
    const double by = bubbleRect.y();
    const double bh = bubbleRect.height();
    const double ax = bx + 5;
    // cy is the top of the 24-point circle, centred in the bubble, and ym is the bubble's middle
    // line. Both are rounded so the strokes fall on whole points.
    const double cy = by + nearest((bh - 24) / 2);
    const double ym = by + nearest(bh / 2);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(symbol, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(ax, cy, 24, 24));
    QPainterPath triangle;
    // The play triangle fills the circle's inner area, with its tip just above the middle line.
    triangle.moveTo(ax + 8, cy + 4);
    triangle.lineTo(ax + 18, ym - 1);
    triangle.lineTo(ax + 8, cy + 20);
    triangle.closeSubpath();
    painter.fillPath(triangle, symbol);

    // The waveform starts 6 past the circle with a 52-long baseline. Bars stand at offsets 6 to
    // 42, each reaching k above and below the line.
    const double lx = ax + 24 + 6;
    QPainterPath wave;
    wave.moveTo(lx, ym - 1);
    wave.lineTo(lx + 52, ym - 1);
    const auto bars = audioWaveBars(record);
    for (int i = 1; i <= 7; ++i) {
        const int k = bars[i - 1];
        wave.moveTo(lx + 6 * i, ym - k);
        wave.lineTo(lx + 6 * i, ym + k);
    }
    painter.setPen(QPen(line, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(wave);
    painter.restore();
}

void SSMessageCell::PaintOnCanvas_ContactMessage(QPainter& painter, const TMessageRecord& record,
                                                 const QRectF& bubbleRect) {
    const double bx = bubbleRect.x();
    const double by = bubbleRect.y();
    const double bw = bubbleRect.width();
    const double bh = bubbleRect.height();
    QImage photo;
    // The contact photo comes from the record's extra info. Missing or undecodable data leaves the
    // photo null, and then no photo slot is reserved.
    const QByteArray photoData = record.GetAdditionalInfo(QStringLiteral("VCARD_PhotoStream")).toByteArray();
    if (!photoData.isEmpty()) photo = QImage::fromData(photoData);
    // The name line is drawn only when the record has a message text.
    if (!record.MSG().isEmpty()) {
        const QColor color = settingsColor(record.Direction() == DirectionCode::Received
                                               ? QStringLiteral("NSColor_SMSBUBBLETEXTIN_NORMAL")
                                               : QStringLiteral("NSColor_SMSBUBBLETEXTOUT_NORMAL"));
        const QFont font = AppFont::font(12 + fontOffset());
        const double lineHeight = TextLayer::lineHeight(font);
        // One line: the name is cut rather than wrapped, short of the photo or the arrow drawn
        // over the box's end, so its ellipsis shows.
        const double room = (photo.isNull() ? bw - 36 : bw - 80) - 8 - 4;
        const QString name = TextLayer::elided(record.MSG(), font, std::min(bw - 40, room));
        // The text box is bw - 40 wide but the text was already cut to the elide width, so it
        // stops short of the photo.
        TextLayer::draw(painter, QRectF(bx + 8, by + nearest((bh - lineHeight) / 2), bw - 40, lineHeight),
                        attributed(name, font, color));
    }
    const QImage arrow =
        commonController::sharedInstance().getResourceByName(QStringLiteral("whatsappcontactarrow2x"), QStringLiteral("png"));
    if (!arrow.isNull()) {
        const QSizeF size = arrow.deviceIndependentSize();
        // The arrow is drawn at its device-independent size, so a 2x bitmap shows at half its
        // pixel size, vertically centred.
        painter.drawImage(QRectF(QPointF(bx + bw - 36, by + nearest((bh - size.height()) / 2)), size), arrow);
    }
    if (!photo.isNull()) {
        // A 40 x 40 image with radius 20 on all corners makes the photo a circle.
        const QImage round = makeRoundedCornerImage(photo, BubbleCorner::All, true, true, 40, 40, 20);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(bx + bw - 80, by + nearest((bh - 40) / 2), 40, 40), round);
        painter.restore();
    }
}

// A sheet with a folded corner, the mark of a file.
static void paintDocumentGlyph(QPainter& painter, const QRectF& box, const QColor& color) {
    // The folded corner is 35% of the box width; for the 16-wide file glyph that is 5.6.
    const double fold = box.width() * 0.35;
    QPainterPath sheet;
    sheet.moveTo(box.left(), box.top());
    sheet.lineTo(box.right() - fold, box.top());
    sheet.lineTo(box.right(), box.top() + fold);
    sheet.lineTo(box.right(), box.bottom());
    sheet.lineTo(box.left(), box.bottom());
    sheet.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(sheet);
    // These two strokes draw the fold's inner edges: down from the cut on top, then across to the
    // right side.
    painter.drawLine(QPointF(box.right() - fold, box.top()), QPointF(box.right() - fold, box.top() + fold));
    painter.drawLine(QPointF(box.right() - fold, box.top() + fold), QPointF(box.right(), box.top() + fold));
    painter.restore();
}

void SSMessageCell::PaintOnCanvas_FileMessage(QPainter& painter, const TMessageRecord& record,
                                              const QRectF& bubbleRect) {
    const double a = record.Direction() == DirectionCode::Received ? 4 : 0;
    // The incoming text colour is used for both directions. The glyph falls back to the record's
    // text colour when the setting is invalid.
    const QColor color = settingsColor(QStringLiteral("NSColor_SMSBUBBLETEXTIN_NORMAL"));
    paintDocumentGlyph(painter, QRectF(bubbleRect.x() + a + 6, bubbleRect.y() + 10, 16, 20),
                       color.isValid() ? color : textColor(record));
    const QVariant name = record.GetAdditionalInfo(QStringLiteral("MESSAGE_FILE_FILENAME"));
    // Without a file name only the glyph is drawn.
    if (!name.isValid())
        return;
    // The name line is 16 high, centred vertically and then raised by 4. It starts just inside the
    // bubble, as given by the received offset.
    const QRectF rect(bubbleRect.x() + a + 4, bubbleRect.y() + (bubbleRect.height() - 16) / 2 - 4,
                      bubbleRect.width() - a - 4 - 6, 16);
    TextLayer::draw(painter, rect, attributed(name.toString(), AppFont::font(12 + fontOffset(), true), color));
}

void SSMessageCell::PaintOnCanvas_LocationMessage(QPainter& painter, const TMessageRecord& record,
                                                  const QRectF& bubbleRect) {
    // Left empty, a location would be a blank bubble: a pin and the place's text stand in.
    const QColor color = textColor(record);
    // The pin's tip is at top + 40 and its head is a circle of radius 16 centred at top + 14.
    // Odd-even fill turns the inner circle of radius 6 into a hole.
    const double cx = bubbleRect.center().x();
    const double top = bubbleRect.y() + 22;
    QPainterPath pin;
    pin.moveTo(cx, top + 40);
    pin.cubicTo(cx - 4, top + 28, cx - 16, top + 24, cx - 16, top + 14);
    pin.arcTo(QRectF(cx - 16, top - 2, 32, 32), 180, -180);
    pin.cubicTo(cx + 16, top + 24, cx + 4, top + 28, cx, top + 40);
    pin.closeSubpath();
    pin.addEllipse(QPointF(cx, top + 14), 6, 6);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    pin.setFillRule(Qt::OddEvenFill);
    painter.fillPath(pin, color.isValid() ? color : QColor(Qt::black));
    painter.restore();
    // An empty message shows "Location". simplified() collapses line breaks and runs of spaces so
    // the place fits one elided line.
    const QString text = record.MSG().isEmpty() ? QStringLiteral("Location") : record.MSG();
    const QFont font = AppFont::font(12 + fontOffset());
    TextLayer::drawElided(painter,
                          QRectF(bubbleRect.x() + 8, bubbleRect.bottom() - 32, bubbleRect.width() - 16, 20),
                          attributed(text.simplified(), font, color, Qt::AlignHCenter));
}

void SSMessageCell::PaintOnCanvas_NeedDownloadMessage(QPainter& painter, const TMessageRecord& record,
                                                      const QRectF& bubbleRect) {
    // The prompt sits in a 30-high box starting 20 above the middle line; the file name goes 8
    // below it.
    const double ym = bubbleRect.y() + nearest(bubbleRect.height()) / 2;
    TextLayer::draw(painter, QRectF(bubbleRect.x(), ym - 20, bubbleRect.width(), 30),
                    attributed(QStringLiteral("Tap to Download"), AppFont::font(12 + fontOffset(), true),
                               PaintColors::tapToDownload(), Qt::AlignHCenter));
    if (record.MSG().isEmpty())
        return;
    // Shortened for the prompt only: the record keeps the whole name for saves and the search.
    TextLayer::draw(painter, QRectF(bubbleRect.x(), ym + 8, bubbleRect.width(), 30),
                    attributed(shortMissingName(record.MSG()), AppFont::font(11 + fontOffset(), true),
                               PaintColors::missingName(), Qt::AlignHCenter));
}

// Answers true only when the reaction bubble was drawn and the record has reaction info. The
// reaction bubble is right-aligned with the main bubble and overlaps its bottom edge by 6.
bool SSMessageCell::PaintOnCanvas_Reaction(QPainter& painter, const TMessageRecord& record,
                                           const QRectF& mainBubbleRect) {
    if (!services_ || reactionBubbleConfigKey_.isEmpty())
        return false;
    const QString& key =
        pressed_ && !reactionBubbleConfigKeyP_.isEmpty() ? reactionBubbleConfigKeyP_ : reactionBubbleConfigKey_;
    const double rw = reactionBubbleSize_.width();
    const double rh = reactionBubbleSize_.height();
    const double rx = mainBubbleRect.x() + mainBubbleRect.width() - rw;
    const double ry = mainBubbleRect.y() + mainBubbleRect.height() - 6;
    // If the services cannot draw the bubble style, no reaction text is drawn either.
    if (!services_->drawBubbleConfig(painter, key, QRectF(rx, ry, rw, rh)))
        return false;
    const QVariant value = record.GetAdditionalInfo(QStringLiteral("MessageReaction"));
    if (!value.isValid())
        return false;
    const QFont font = AppFont::font(12 + fontOffset());
    const QColor color = textColor(record);
    // The text cursor starts 8 inside the reaction bubble and moves on by each text's width plus
    // 2. It is truncated to whole points.
    double p = std::trunc(rx + 8);
    qint64 total = 0;
    auto drawOne = [&](const QString& text) {
        const QSizeF size = TextLayer::measure(text, font, 60);
        TextLayer::draw(painter, QRectF(p, ry + nearest((rh - size.height()) / 2), size.width() + 1, size.height()),
                        attributed(text, font, color, Qt::AlignHCenter));
        p = std::trunc(p + size.width() + 2);
    };
    // Map keys are the reaction texts and the values are their counts, in the map's key order. For
    // example, {A: 1, B: 2} draws A, then B, then 3. A single reaction with a count of 1 shows no
    // number.
    const QVariantMap map = value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        drawOne(it.key());
        total += it.value().toLongLong();
    }
    if (total >= 2)
        drawOne(QString::number(total));
    return true;
}

void SSMessageCell::PaintOnCanvas_SenderLeftAndTimeRight(QPainter& painter, const TMessageRecord& record,
                                                         const QRectF& row) {
    if (!services_)
        return;
    // The sender and date sizes are computed on first use, when either width is still zero.
    if (senderDetailSize_.width() == 0 || senderSimpleSize_.width() == 0)
        calcSizeDateAndSenderInfo();
    paintSenderLeftAndTimeRight(painter, *services_, messageSource_, record, row, senderDetailSize_,
                                senderSimpleSize_);
}
