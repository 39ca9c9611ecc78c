// SSMessageCellWhatsApp: placement, painting, row height, hit test and the side columns.
#include "cells/SSMessageCellCommon.h"
#include "cells/SSMessageCellServices.h"
#include "cells/SSMessageCellWhatsApp.h"
#include "model/MessageCodes.h"
#include "model/TMessageRecord.h"
#include "model/commonController.h"
#include "platform/AppFont.h"
#include "platform/Dispatch.h"

#include <QPainter>

#include <cmath>

using namespace SSMessageCellCommon;

namespace {

// Only the Received direction counts as incoming, so every other direction takes the sent side of
// the two-way choices below.
bool isIncoming(const TMessageRecord& record) { return record.Direction() == DirectionCode::Received; }

// The nine pieces of a strip look into a rectangle: corners at their size, edges stretched
// one way, the centre both ways.
void drawNineSlices(QPainter& painter, const QImage& image, const std::array<QRectF, 9>& source,
                    double shiftY, const QRectF& dest) {
    if (image.isNull()) return;
    const double x = dest.x(), y = dest.y(), w = dest.width(), h = dest.height();
    // The pieces are numbered from 1, row by row: 1 to 3 across the top, 4 to 6 through the middle
    // and 7 to 9 along the bottom, so s(1) is the size of source[0], the top-left corner.
    const auto s = [&](int k) { return source[size_t(k - 1)].size(); };
    // For example, with 10 by 10 corners and edges, a 100 by 40 destination gives the top edge a
    // target 80 wide and 10 tall at x + 10, and the centre a target 80 by 20.
    const QRectF targets[9] = {
        {QPointF(x, y), s(1)},
        {x + s(1).width(), y, w - s(1).width() - s(3).width(), s(2).height()},
        {QPointF(x + w - s(3).width(), y), s(3)},
        {x, y + s(1).height(), s(4).width(), h - s(7).height() - s(1).height()},
        {x + s(4).width(), y + s(2).height(), w - s(4).width() - s(6).width(),
         h - s(8).height() - s(2).height()},
        {x + w - s(6).width(), y + s(3).height(), s(6).width(), h - s(9).height() - s(3).height()},
        {QPointF(x, y + h - s(7).height()), s(7)},
        {x + s(7).width(), y + h - s(8).height(), w - s(7).width() - s(9).width(), s(8).height()},
        {QPointF(x + w - s(9).width(), y + h - s(9).height()), s(9)},
    };
    for (int k = 0; k < 9; ++k) {
        // The same shift moves every source piece down the strip, so one image can hold stacked
        // looks; callers pass a nonzero shift only while pressed_ is set.
        const QRectF from = source[size_t(k)].translated(0, shiftY);
        // A piece is skipped when its source is empty or its target has collapsed, for example
        // when the destination is narrower than its two corners together.
        if (from.isEmpty() || targets[k].width() <= 0 || targets[k].height() <= 0) continue;
        painter.drawImage(targets[k], image, from);
    }
}

}  // namespace

// The row is inset on the left by the margin for the current paint target, and its right edge
// stays where it was. mouseInBubble rebuilds this same rectangle, so hit testing matches painting.
void SSMessageCellWhatsApp::drawWithFrame(QPainter& painter, const QRectF& cellFrame) {
    const double x0 = rowMargin(paintTarget_);
    PaintOnCanvas(painter, QRectF(x0, cellFrame.y(), cellFrame.width() - x0, cellFrame.height()));
}

// A received bubble starts at the frame's x plus the bubble offset. A sent bubble is right-aligned
// on the frame width alone: a 600-wide frame and a 200-wide bubble give x = 400, whatever rect.x()
// is. The side-column shift is then added for both directions.
QRectF SSMessageCellWhatsApp::bubbleRectInFrame(const TMessageRecord& record, const QRectF& rect) const {
    double x = rect.x() + mainBubbleOffset_.x();
    const double y = rect.y() + mainBubbleOffset_.y();
    if (record.Direction() == DirectionCode::Sent) x = rect.width() - mainBubbleSize_.width();
    x += sideColumnShift(record.Direction(), showInfoSender(), showInfoDate());
    // The room of the mark beside a failed or waiting sent message.
    if (record.Direction() == DirectionCode::Sent) {
        // A missing MessageStatus reads as 0.
        const qint64 status = record.GetAdditionalInfo(QStringLiteral("MessageStatus"), 0).toLongLong();
        // Each case that moves the bubble 24 points left is also a case where
        // SetupPanelMessageStatus puts an exclamation mark outside the bubble: 2 points past its
        // right edge and 16 wide.
        if (isAndroidSource()) {
            if (status == 1 || (status == 0 && record.UnixTimeDelivered() != 0)) x -= 24;
        } else if (isiOSSource()) {
            if ((status == 0 || status == 3) &&
                record.GetAdditionalInfo(QStringLiteral("MessageType"), 0).toLongLong() != 59)
                x -= 24;
        }
    }
    // Only the position is rounded. The six points added to y are the six that getHeight reserves
    // above the bubble.
    return {nearest(x), nearest(y + 6), mainBubbleSize_.width(), mainBubbleSize_.height()};
}

// The layers are painted in a fixed order, each over the last: the bubble, the inner reply box,
// the main bitmap, the icon dictionary, the reply contents, the reaction, the message text, the
// contact name, the time and the side columns. Painter state is saved and restored around all of
// them. Without a record or services nothing is drawn.
void SSMessageCellWhatsApp::PaintOnCanvas(QPainter& painter, const QRectF& rect) {
    const TMessageRecord* current = record();
    if (!current || !services_) return;
    const TMessageRecord& r = *current;
    const QRectF bubble = bubbleRectInFrame(r, rect);
    const double bx = bubble.x(), by = bubble.y();
    const double W = mainBubbleSize_.width(), H = mainBubbleSize_.height();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);

    PaintOnCanvas_Bubble(painter, r, bubble);
    PaintOnCanvas_BubbleInBubble(painter, r, bubble);

    const CGRect2 pic = picRect();
    if (mainBitmap_) {
        // The bitmap sits below the name row and the reply box, raised by the bubble's vertical
        // offset.
        const double top = by + nameRect_.size.height() + boxRect_.size.height() - mainBubbleOffset_.y();
        double left = bx;
        // For a simple sent bubble the picture overhangs to the left: with a 260-wide picture and
        // a 200-wide bubble, left is bx - 72.
        if (simpleBubble_ && r.Direction() == DirectionCode::Sent) left = bx - (pic.size.width() - W) - 12;
        mainBitmap_->drawImage(painter, left, top);
    }

    if (!icons_.empty()) {
        commonController& common = commonController::sharedInstance();
        // For example, a resolution width of 144 gives a scale of 2, so a 52-point svg is
        // requested at 104 pixels while still being drawn into its 52-point rectangle.
        const double scale = currentResolution().width() / 72;
        for (const auto& [key, entry] : icons_) {
            // Keys have the form "xxx:name": a three-letter kind, a separator at index 3, and the
            // name from index 4 on. Entry rectangles are relative to the bubble's origin.
            const QString prefix = key.left(3);
            const QString name = key.mid(4);
            const QRectF target = entry.rect.translated(bx, by);
            if (prefix == QLatin1String("wxt")) {
                if (entry.object) TextLayer::draw(painter, target, *entry.object);
                continue;
            }
            QImage image;
            if (prefix == QLatin1String("svg")) {
                // An svg with a zero or negative size is skipped before its resource is requested.
                if (entry.rect.width() <= 0 || entry.rect.height() <= 0) continue;
                image = common.getResourceByName(name, nearest(entry.rect.width() * scale),
                                                 nearest(entry.rect.height() * scale), QStringLiteral("svg"));
            } else if (prefix == QLatin1String("png")) {
                // The double-resolution copy where there is one: sharp on paper, the same size.
                image = common.getResourceByName(name + QStringLiteral("@2x"), QStringLiteral("png"));
                if (image.isNull()) image = common.getResourceByName(name, QStringLiteral("png"));
            } else if (prefix == QLatin1String("cac")) {
                // Images under "cac" come from the shared variable store, where the call card's
                // composed icon is looked up by its key.
                image = common.getVar(name).value<QImage>();
            } else {
                continue;
            }
            // The image is scaled into the target rectangle. A resource that failed to load is
            // skipped.
            if (!image.isNull() && target.width() > 0 && target.height() > 0)
                painter.drawImage(target, image);
        }
    }

    PaintOnCanvas_Reply(painter, r, bubble);
    PaintOnCanvas_Reaction(painter, r, bubble);

    if (!r.MSG().isEmpty()) {
        const CGRect2& t = textRect_;
        // When the bubble has a vertical offset, the text is raised by that offset minus the
        // bottom border: an offset of 10 and a border of 4 give e = 6.
        const double e =
            mainBubbleOffset_.y() == 0 ? 0 : mainBubbleOffset_.y() - double(GetBorderInBubbleBottom(r));
        // The text box starts past the icon column and below the name, picture and reply box. Its
        // width and height are reduced by the text rectangle's borders.
        const QRectF place(
            bx + t.leftBorder + iconRect_.size.width(),
            by + t.topBorder + nameRect_.size.height() + pic.size.height() + boxRect_.size.height() - e,
            t.size.width() - t.leftBorder - t.rightBorder, t.size.height() - t.topBorder - t.bottomBorder);
        AttributedText text;
        text.text = r.MSG();
        text.font = AppFont::font(12 + services_->printFontSizeOffset());
        text.color = GetTextColor();
        TextLayer::draw(painter, place, text);
    }

    // The contact name is drawn only when DataBool2 is set and a name was prepared.
    if (r.DataBool2() && !contactName_.isEmpty()) {
        const CGRect2& n = nameRect_;
        const QRectF place(bx + n.leftBorder, by + n.topBorder, n.size.width() - n.leftBorder - n.rightBorder,
                           n.size.height() - n.topBorder - n.bottomBorder);
        TextLayer::draw(painter, place, contactName_);
    }

    const CGRect2& tm = timeRect_;
    // The time is inset 4 points on incoming bubbles and 16 on the others. That extra room on the
    // others is where SetupPanelMessageStatus puts the tick box, at RW - Rr - 16.
    const double d = isIncoming(r) ? -4 : -16;
    const QRectF timePlace(bx + W - double(GetBorderInBubbleRight(r)) + d - tm.size.width() + tm.leftBorder,
                           by + H - double(GetBorderInBubbleBottom(r)) - tm.size.height() + tm.topBorder,
                           tm.size.width() - tm.leftBorder - tm.rightBorder,
                           tm.size.height() - tm.topBorder - tm.bottomBorder);
    TextLayer::draw(painter, timePlace, time_);

    // The side columns use the whole row rectangle, not the bubble, and they are not drawn while
    // services_ reports edit mode.
    if (!services_->edit()) PaintOnCanvas_SenderLeftAndTimeRight(painter, rect);
    painter.restore();
}

void SSMessageCellWhatsApp::PaintOnCanvas_Bubble(QPainter& painter, const TMessageRecord& record,
                                                 const QRectF& bubbleRect) {
    // The configured bubble is tried first. It returns true when it drew, and also for "nobubble",
    // which draws nothing at all. Only a false result falls through to the themed image strip.
    if (PaintOnCanvas_Bubble_New(painter, record, bubbleRect)) return;
    if (!services_) return;
    const bool incoming = isIncoming(record);
    const bool tail = record.DataBool1();
    // There are four strips, for direction by tail, and each has a slice set named to match.
    const QString image = incoming
                              ? (tail ? QStringLiteral("whatsapparrowin") : QStringLiteral("whatsappin"))
                              : (tail ? QStringLiteral("whatsapparrowout") : QStringLiteral("whatsappout"));
    const QString slices = incoming ? (tail ? QStringLiteral("arrowin") : QStringLiteral("in"))
                                    : (tail ? QStringLiteral("arrowout") : QStringLiteral("out"));
    const QImage strip = services_->whatsAppThemeImage(image);
    // While pressed, the slices are read from half the strip's height further down.
    const double shift = pressed_ ? nearest(strip.height() / 2.0) : 0;
    drawNineSlices(painter, strip, services_->whatsAppThemeSlices(slices), shift, bubbleRect);
}

bool SSMessageCellWhatsApp::PaintOnCanvas_Bubble_New(QPainter& painter, const TMessageRecord&,
                                                     const QRectF& bubbleRect) {
    // With no configured key, the strip path is used instead.
    if (bubbleConfigKey_.isEmpty()) return false;
    if (bubbleConfigKey_ == QLatin1String("nobubble")) return true;
    // For iOS and Android sources under theme "1", the strip path is used even when a key exists.
    if ((isiOSSource() || isAndroidSource()) && theme() == QStringLiteral("1")) return false;
    const QString& key = pressed_ && !bubbleConfigKeyP_.isEmpty() ? bubbleConfigKeyP_ : bubbleConfigKey_;
    // A failed draw also returns false, so the caller falls back to the strip.
    return services_ && services_->drawBubbleConfig(painter, key, bubbleRect);
}

void SSMessageCellWhatsApp::PaintOnCanvas_BubbleInBubble(QPainter& painter, const TMessageRecord& record,
                                                         const QRectF& mainBubbleRect) {
    // An empty box draws nothing, and neither do sources other than iOS and Android. Under theme
    // "1" the box comes from resource strips, except for event or file messages, which get none.
    // Every other theme uses the cached bubble configuration.
    if (boxRect_.size.width() == 0 || boxRect_.size.height() == 0) return;
    if (!isiOSSource() && !isAndroidSource()) return;
    if (theme() == QStringLiteral("1")) {
        if (!(record.MessageType() & (MessageTypeCode::Event | MessageTypeCode::File)))
            PaintOnCanvas_BubbleInBubble_FromResource(painter, record, mainBubbleRect);
        return;
    }
    PaintOnCanvas_BubbleInBubble_FromCache(painter, record, mainBubbleRect);
}

// The inner box is placed in the main bubble's coordinates, below the name row of height h0, and
// inset by the box's own borders.
static QRectF boxRectIn(const CGRect2& box, double h0, const QRectF& main) {
    return {main.x() + box.leftBorder, main.y() + h0 + box.topBorder,
            box.size.width() - box.leftBorder - box.rightBorder,
            box.size.height() - box.topBorder - box.bottomBorder};
}

void SSMessageCellWhatsApp::PaintOnCanvas_BubbleInBubble_FromCache(QPainter& painter, const TMessageRecord&,
                                                                   const QRectF& mainBubbleRect) {
    if (!services_) return;
    const QString& key =
        pressed_ && !replyBubbleConfigKeyP_.isEmpty() ? replyBubbleConfigKeyP_ : replyBubbleConfigKey_;
    services_->drawBubbleConfig(painter, key, boxRectIn(boxRect_, nameRect_.size.height(), mainBubbleRect));
}

void SSMessageCellWhatsApp::PaintOnCanvas_BubbleInBubble_FromResource(QPainter& painter,
                                                                      const TMessageRecord& record,
                                                                      const QRectF& mainBubbleRect) {
    if (!services_) return;
    const QImage strip = services_->whatsAppThemeImage(
        isIncoming(record) ? QStringLiteral("whatsappreplyin") : QStringLiteral("whatsappreplyout"));
    // The reply strip shifts by a third of its height when pressed, where the main strip shifts by
    // half.
    const double shift = pressed_ ? nearest(strip.height() / 3.0) : 0;
    drawNineSlices(painter, strip, services_->whatsAppThemeSlices(QStringLiteral("reply")), shift,
                   boxRectIn(boxRect_, nameRect_.size.height(), mainBubbleRect));
}

double SSMessageCellWhatsApp::getHeight() const {
    // The row takes the taller of the bubble (with its vertical offset) and the sender info, and
    // then, when a sender column is shown, the taller of that and the column.
    double h = std::max(mainBubbleSize_.height() + mainBubbleOffset_.y(), senderInfoSize_.height());
    const qint64 sender = showInfoSender();
    if (sender == 2 || sender == 1) {
        // If either measured width is zero, both sender sizes are measured again before being
        // used.
        if (senderDetailSize_.width() == 0 || senderSimpleSize_.width() == 0) calcSizeDateAndSenderInfo();
        h = std::max(h, sender == 2 ? senderDetailSize_.height() : senderSimpleSize_.height());
    }
    // Six points above the bubble; the reaction bubble hangs 6 points into the bubble.
    return h + 6 + 6 + (reactionSize_.height() - 6);
}

bool SSMessageCellWhatsApp::mouseInBubble(QPointF point) const {
    const TMessageRecord* current = record();
    if (!current) return false;
    // The placement painting uses: the row rectangle it gets from the view's width.
    const double x0 = rowMargin(paintTarget_);
    // Without a control view the width is 0, so the bubble lands wherever a zero-width row puts
    // it.
    const double width = controlView_ ? controlView_->bounds().width() : 0;
    const QRectF bubble = bubbleRectInFrame(*current, QRectF(x0, 0, width - x0, 0));
    // Only x is tested, and both edges count as inside. The row height passed above is zero and y
    // plays no part.
    return bubble.x() <= point.x() && point.x() <= bubble.x() + mainBubbleSize_.width();
}

// ---- side columns ----

static QString senderPrefix(const TMessageRecord& record) {
    // The prefix follows the direction, using the same received test as the bubble.
    return isIncoming(record) ? QStringLiteral("From:\n") : QStringLiteral("Sent To:\n");
}

// Nothing is measured without a record or services, and the old sizes are kept.
void SSMessageCellWhatsApp::calcSizeDateAndSenderInfo() const {
    const TMessageRecord* current = record();
    if (!current || !services_) return;
    AttributedText text;
    text.font = sideColumnFont(services_->printFontSizeOffset());
    // The detailed column asks for contact names with argument 3 and wraps at 100 points. The
    // simple one asks with 2 and wraps at 90. Both heights are capped at 2048 and all four values
    // are rounded up.
    text.text = senderPrefix(*current) + services_->GetContactNames(messageSource_, *current, 3, 0);
    QSizeF size = TextLayer::measure(text, 100);
    senderDetailSize_ = QSizeF(std::ceil(size.width()), std::ceil(std::min(size.height(), 2048.0)));
    text.text = senderPrefix(*current) + services_->GetContactNames(messageSource_, *current, 2, 0);
    size = TextLayer::measure(text, 90);
    senderSimpleSize_ = QSizeF(std::ceil(size.width()), std::ceil(std::min(size.height(), 2048.0)));
}

void SSMessageCellWhatsApp::PaintOnCanvas_SenderLeftAndTimeRight(QPainter& painter,
                                                                 const QRectF& rect) const {
    const TMessageRecord* current = record();
    if (!current || !services_) return;
    const qint64 sender = showInfoSender();
    const qint64 date = showInfoDate();
    AttributedText text;
    text.font = sideColumnFont(services_->printFontSizeOffset());
    text.color = sideColumnColor();
    if (sender == 2 || sender == 1) {
        // Sender setting 2 picks the detailed column and 1 the simple one. Any other value draws
        // no sender column.
        const QSizeF size = sender == 2 ? senderDetailSize_ : senderSimpleSize_;
        // Kept for the window's repaints; a PDF or print job's worker composes its own and
        // leaves the kept one to the main thread.
        // A QString, not the builder of its two parts: those parts are temporaries that are
        // gone once the lambda returns.
        auto compose = [&]() -> QString {
            return senderPrefix(*current) +
                   services_->GetContactNames(messageSource_, *current, sender == 2 ? 3 : 2, 0);
        };
        if (Dispatch::isMainThread()) {
            // Slot 0 caches the detailed text and slot 1 the simple one. A composed string that
            // comes out empty is composed again on every paint.
            QString& composed = senderColumn_[sender == 2 ? 0 : 1];
            if (composed.isEmpty()) composed = compose();
            text.text = composed;
        } else {
            text.text = compose();
        }
        // The column is centred when it is shorter than the row and top-aligned otherwise: an
        // 80-point row and a 40-point column give y = rect.y() + 20.
        const double y =
            size.height() < rect.height() ? rect.y() + (rect.height() - size.height()) / 2 : rect.y();
        TextLayer::draw(painter, QRectF(rect.x() + 8, y, size.width(), size.height()), text);
    }
    if (date == 2 || date == 1) {
        // The date column is 80 wide for the full date and time and 60 for the time alone. It is
        // right-aligned 12 points in, with its top 8 above the row's middle.
        const double width = date == 2 ? 80 : 60;
        auto compose = [&] {
            return current->GetDateTimeString(date == 2 ? QStringLiteral("MMM d, yyyy HH:mm:ss")
                                                        : QStringLiteral("HH:mm:ss"));
        };
        if (Dispatch::isMainThread()) {
            // The two date formats have their own slots, the same way the sender column does.
            QString& composed = dateColumn_[date == 2 ? 0 : 1];
            if (composed.isEmpty()) composed = compose();
            text.text = composed;
        } else {
            text.text = compose();
        }
        TextLayer::draw(painter,
                        QRectF(rect.x() + rect.width() - width - 12, rect.y() + rect.height() / 2 - 8, width,
                               rect.height()),
                        text);
    }
}

// Hours appear only when nonzero and are never padded. Minutes are padded only after an hour: 3725
// gives "1:02:05", while 65 gives "1:05".
QString SSMessageCellWhatsApp::SecondToDateTimeString(quint64 seconds) {
    const quint64 hours = seconds / 3600;
    // Subtracting the whole hours leaves the seconds within the hour; 3725 leaves 125, which is 2
    // minutes.
    const quint64 rest = seconds - hours * 3600;
    const quint64 minutes = rest / 60;
    const auto padded = [](quint64 value) {
        const QString text = QString::number(value);
        return text.size() < 2 ? QStringLiteral("0") + text : text;
    };
    const QString secondText = padded(seconds % 60);
    if (hours > 0) return QStringLiteral("%1:%2:%3").arg(hours).arg(padded(minutes), secondText);
    return QStringLiteral("%1:%2").arg(minutes).arg(secondText);
}
