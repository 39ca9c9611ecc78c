/*
 * Builds and paints the centred rows of a conversation that are not messages: dates, notices and
 * missed calls. A SetupTheme_ call fills the cell first, either with one attributed text or with a
 * grid of content cells, and chooses its bubble. The bubble is either a bubble-config key
 * requested from the services or a named PNG strip painted in nine slices. CalcPanelSize then
 * measures the text or grid into mainBubbleSize_ and adds the inner margins, and getHeight,
 * mouseInBubble and drawWithFrame all read that size. Painting tries the config first and falls
 * back to the strip only when no config was drawn.
 */
#include "cells/SSMessageCellInfo.h"

#include "cells/SSMessageCellCommon.h"
#include "cells/SSMessageCellServices.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QPainter>

#include <cmath>

using SSMessageCellCommon::nearest;

namespace {

// Takes 0–255 channels and builds the colour from fractions, always fully opaque.
QColor rgb(int red, int green, int blue) { return QColor::fromRgbF(red / 255.0, green / 255.0, blue / 255.0, 1.0); }
QColor gray() { return QColor(128, 128, 128); }

// Text is wrapped at 260 points, and a measured height is capped at 2048 points.
constexpr double kTextWidth = 260;
constexpr double kTextHeight = 2048;
// The slice box and corner radius of every pill-shaped bubble requested by requestPill and the
// Android notice.
constexpr QSizeF kPillSliceBox{28, 28};
constexpr double kPillRadius = 6;

// The rows and columns of cells_ are keyed by their decimal strings, starting at "1".
QString number(qint64 value) { return QString::number(value); }

} // namespace

SSMessageCellInfo::SSMessageCellInfo(SSMessageCellServices* services) : services_(services) {
    messageSource_ = 0;
    canEdit_ = true;
}

double SSMessageCellInfo::fontOffset() const { return services_ ? services_->printFontSizeOffset() : 0; }

QFont SSMessageCellInfo::systemFont(double size, bool bold) const { return AppFont::font(size + fontOffset(), bold); }

void SSMessageCellInfo::setMarginDefault() {
    // Margins grow only off screen, by half of (offset - 2), and truncate toward zero. Example:
    // offset 5 gives a growth of 1.5, so 13 becomes 14 and 6 becomes 7. An offset of 0 on paper
    // gives -1, so 13 becomes 12.
    const double grow = paintTarget_ != 0 ? (fontOffset() - 2) / 2 : 0;
    auto grown = [grow](double value) { return static_cast<qint64>(std::trunc(value + grow)); };
    marginLeft_ = 0;
    marginRight_ = 0;
    marginTop_ = grown(6);
    marginBottom_ = grown(6);
    marginInBubbleLeft_ = grown(13);
    marginInBubbleRight_ = grown(8);
    marginInBubbleTop_ = grown(8);
    marginInBubbleBottom_ = grown(9);
}

// The rectangle carries four margins, not geometry: x is left, y is right, width is top and height
// is bottom, each truncated toward zero.
void SSMessageCellInfo::setMargin(const QRectF& margins) {
    marginLeft_ = static_cast<qint64>(margins.x());
    marginRight_ = static_cast<qint64>(margins.y());
    marginTop_ = static_cast<qint64>(margins.width());
    marginBottom_ = static_cast<qint64>(margins.height());
}

void SSMessageCellInfo::setMarginInBubble(const QRectF& margins) {
    marginInBubbleLeft_ = static_cast<qint64>(margins.x());
    marginInBubbleRight_ = static_cast<qint64>(margins.y());
    marginInBubbleTop_ = static_cast<qint64>(margins.width());
    marginInBubbleBottom_ = static_cast<qint64>(margins.height());
}

// Positions are 1-based, because measuring and painting walk the keys from "1" upward.
void SSMessageCellInfo::addCell(const DisplayContentCellPtr& cell, qint64 row, qint64 column) {
    cells_[number(row)].insert(number(column), cell);
}

// Example with the screen margins: a measurement of 120.4 x 30.6 rounds to 120 x 31, so the bubble
// is 13 + 120 + 8 = 141 wide and 31 + 8 + 9 = 48 high.
QSizeF SSMessageCellInfo::bubbleSizeForText(QSizeF measured) const {
    const double width = nearest(measured.width());
    const double height = nearest(std::min(measured.height(), kTextHeight));
    // An empty measurement keeps the bubble's current size instead of shrinking it to the margins
    // alone.
    if (height == 0)
        return mainBubbleSize_;
    return {double(marginInBubbleLeft_) + width + double(marginInBubbleRight_),
            height + double(marginInBubbleTop_ + marginInBubbleBottom_)};
}

void SSMessageCellInfo::CalcPanelSize() {
    if (AttributedStringInfo_) {
        // Text wins over cells. The block is built here and kept, so painting only reads it.
        textBlock_ = TextBlock(*AttributedStringInfo_, kTextWidth);
        mainBubbleSize_ = bubbleSizeForText(textBlock_.size());
        return;
    }
    if (cells_.isEmpty())
        return;
    // The grid is added to the current bubble size: the current width is a minimum for the widest
    // row, and the row heights stack onto the current height.
    double width = mainBubbleSize_.width();
    double height = mainBubbleSize_.height();
    // Rows are read by key "1" up to the row count, and columns the same way, so a gap in the
    // numbering leaves later keys unread. For example, rows "1" and "3" give a count of 2, so "3"
    // is never measured.
    for (qint64 r = 1; r <= cells_.size(); ++r) {
        const auto row = cells_.constFind(number(r));
        if (row == cells_.constEnd())
            continue;
        double rowWidth = 0;
        double rowHeight = 0;
        for (qint64 c = 1; c <= row->size(); ++c) {
            const DisplayContentCellPtr cell = row->value(number(c));
            if (!cell)
                continue;
            cell->calcCellSize();
            rowWidth += cell->cellSize().width();
            // A row is as wide as its cells together and as tall as its tallest cell.
            rowHeight = std::max(rowHeight, cell->cellSize().height());
        }
        width = std::max(width, rowWidth);
        height += rowHeight;
    }
    width += double(marginInBubbleLeft_ + marginInBubbleRight_);
    height += double(marginInBubbleTop_ + marginInBubbleBottom_);
    mainBubbleSize_ = QSizeF(width, height);
}

double SSMessageCellInfo::getHeight() const {
    return double(marginTop_) + mainBubbleSize_.height() + double(marginBottom_);
}

bool SSMessageCellInfo::mouseInBubble(QPointF point) const {
    // Only x is tested, against a bubble centred in the view. Example: bounds 400 and a bubble 141
    // wide give d = round(129.5) = 130, so x from 130 to 271 hits. Without a control view the
    // bounds count as 0.
    const double boundsWidth = controlView_ ? controlView_->bounds().width() : 0;
    const double d = nearest((boundsWidth - mainBubbleSize_.width()) / 2);
    return d <= point.x() && point.x() <= d + mainBubbleSize_.width();
}

void SSMessageCellInfo::drawWithFrame(QPainter& painter, const QRectF& cellFrame) {
    const double W = mainBubbleSize_.width();
    const double H = mainBubbleSize_.height();
    // The bubble is centred on the frame's width measured from 0, not from the frame's x, and its
    // top is offset by the bottom margin.
    const QRectF bubble(nearest((cellFrame.width() - W) / 2), cellFrame.y() + double(marginBottom_), W, H);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    PaintOnCanvas_Bubble(painter, bubble);
    const double inL = double(marginInBubbleLeft_);
    const double inT = double(marginInBubbleTop_);
    if (AttributedStringInfo_) {
        const QRectF box(bubble.x() + inL, bubble.y() + inT, W - inL - double(marginInBubbleRight_),
                         H - inT - double(marginInBubbleBottom_));
        // Measuring made the block; painting only reads it (a PDF or print job paints from its
        // worker while the window may repaint the same rows).
        if (textBlock_.isNull())
            TextBlock(*AttributedStringInfo_, kTextWidth).draw(painter, box);
        else
            textBlock_.draw(painter, box);
    } else if (!cells_.isEmpty()) {
        // Painting repeats measuring's key walk, so each cell lands where its size was counted.
        double y = bubble.y() + inT;
        for (qint64 r = 1; r <= cells_.size(); ++r) {
            const auto row = cells_.constFind(number(r));
            if (row == cells_.constEnd())
                continue;
            double x = bubble.x() + inL;
            double rowHeight = 0;
            for (qint64 c = 1; c <= row->size(); ++c) {
                const DisplayContentCellPtr cell = row->value(number(c));
                if (!cell)
                    continue;
                cell->drawCell(painter, QPointF(x, y));
                x += cell->cellSize().width();
                rowHeight = std::max(rowHeight, cell->cellSize().height());
            }
            y += rowHeight;
        }
    }
    painter.restore();
}

void SSMessageCellInfo::PaintOnCanvas_Bubble(QPainter& painter, const QRectF& bubbleRect) {
    if (!PaintOnCanvas_Bubble_New(painter, bubbleRect))
        PaintOnCanvas_Bubble_Old(painter, bubbleRect);
}

// Returns true when the bubble is handled here: "nobubble" deliberately draws nothing, and a drawn
// config ends the job. An empty key, missing services, or a config the services fail to draw
// returns false, so the PNG strip is tried instead.
bool SSMessageCellInfo::PaintOnCanvas_Bubble_New(QPainter& painter, const QRectF& bubbleRect) {
    if (bubbleConfigKey_.isEmpty())
        return false;
    if (bubbleConfigKey_ == QStringLiteral("nobubble"))
        return true;
    if (!services_)
        return false;
    // The pressed look is used only when a pressed key was requested; otherwise the normal one is
    // drawn even while pressed.
    const QString& key = pressed_ && !bubbleConfigKeyP_.isEmpty() ? bubbleConfigKeyP_ : bubbleConfigKey_;
    return services_->drawBubbleConfig(painter, key, bubbleRect);
}

void SSMessageCellInfo::PaintOnCanvas_Bubble_Old(QPainter& painter, const QRectF& bubbleRect) {
    if (resourceName_.isEmpty() || !services_)
        return;
    const QImage image = commonController::sharedInstance().getResourceByName(resourceName_, QStringLiteral("png"));
    if (image.isNull())
        return;
    // Gets from the services the nine source rectangles of the strip, in reading order: the top
    // row of slices, then the middle, then the bottom.
    std::array<QRectF, 9> source = services_->rectMessageCellInfo();
    // The strip holds the looks stacked; an unpressed row takes the one a quarter down.
    if (!pressed_) {
        // Example: a strip 200 pixels high moves every source rectangle down by 50.
        const double shift = nearest(image.height() / 4.0);
        for (QRectF& rect : source)
            rect.translate(0, shift);
    }
    const double x = bubbleRect.x(), y = bubbleRect.y(), W = bubbleRect.width(), H = bubbleRect.height();
    const auto& s = source;
    // A nine-slice layout: the corners keep their natural size, the top and bottom edges stretch
    // across, the side edges stretch down, and the centre stretches both ways.
    const QRectF targets[9] = {
        {x, y, s[0].width(), s[0].height()},
        {x + s[0].width(), y, W - s[0].width() - s[2].width(), s[1].height()},
        {x + W - s[2].width(), y, s[2].width(), s[2].height()},
        {x, y + s[0].height(), s[3].width(), H - s[0].height() - s[6].height()},
        {x + s[3].width(), y + s[1].height(), W - s[3].width() - s[5].width(), H - s[1].height() - s[7].height()},
        {x + W - s[5].width(), y + s[2].height(), s[5].width(), H - s[2].height() - s[8].height()},
        {x, y + H - s[6].height(), s[6].width(), s[6].height()},
        {x + s[6].width(), y + H - s[7].height(), W - s[6].width() - s[8].width(), s[7].height()},
        {x + W - s[8].width(), y + H - s[8].height(), s[8].width(), s[8].height()},
    };
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    for (int n = 0; n < 9; ++n) {
        // Slices whose target has no area, as when the bubble is smaller than its corners, or
        // whose source is empty, are skipped.
        if (targets[n].width() > 0 && targets[n].height() > 0 && !s[n].isEmpty())
            painter.drawImage(targets[n], image, s[n]);
    }
    painter.restore();
}

// ---- looks ----

void SSMessageCellInfo::setText(const QString& value, const QFont& font, const QColor& color,
                                Qt::Alignment alignment) {
    // Setting the text switches CalcPanelSize and drawWithFrame to the text path; cells added
    // before stay, but they are no longer measured or drawn.
    AttributedText text;
    text.text = value;
    text.font = font;
    text.color = color;
    text.alignment = alignment;
    AttributedStringInfo_ = text;
}

void SSMessageCellInfo::SetupTheme_BubbleConfig(QSizeF resolution, const QColor& bubbleColor,
                                                const QColor& borderColor, const QColor& bubbleColorP,
                                                const QColor& borderColorP, QSizeF bubbleSize, double cornerRadius) {
    if (!services_)
        return;
    // Every config made here uses the services' white as its backdrop.
    const QColor back = services_->getWhiteColor();
    // The key comes from the colours, backdrop, resolution and radius. Setup runs only when the
    // services lack that key, so rows with the same look share one config.
    auto request = [&](const QColor& fill, const QColor& border) {
        const QString key =
            services_->getBubbleConfigKey(fill, border, back, 0, false, nullptr, resolution, cornerRadius);
        if (!services_->hasBubbleConfig(key))
            services_->setupBubblesConfig(fill, border, back, 0, false, nullptr, resolution, bubbleSize, cornerRadius);
        return key;
    };
    bubbleConfigKey_ = request(bubbleColor, borderColor);
    bubbleConfigKeyP_ = request(bubbleColorP, borderColorP);
}

void SSMessageCellInfo::requestPill(QSizeF resolution, const QColor& color) {
    // One colour serves as fill and border, pressed and unpressed, so pressing leaves a pill
    // unchanged.
    SetupTheme_BubbleConfig(resolution, color, color, color, color, kPillSliceBox, kPillRadius);
}

void SSMessageCellInfo::SetupTheme_iOSSMS_Date(const QString&, QSizeF, const QString& value1,
                                               const QString& value2) {
    // The theme and resolution are unused. The row holds two gray 12-point cells side by side, the
    // first in bold.
    auto textCell = [&](const QString& value, bool bold) {
        auto cell = std::make_shared<DisplayContentCell>();
        AttributedText text;
        text.text = value;
        text.font = systemFont(12, bold);
        text.color = gray();
        cell->setAttributedString(text);
        cell->setCellType(DisplayContentCell::TextCell);
        return cell;
    };
    addCell(textCell(value1, true), 1, 1);
    addCell(textCell(value2, false), 1, 2);
}

void SSMessageCellInfo::SetupTheme_iOSSMS_Notification(const QString&, QSizeF, const QString& value, bool isBold) {
    setText(value, systemFont(12, isBold), gray());
}

void SSMessageCellInfo::SetupTheme_AndroidSMS_Date(const QString&, QSizeF, const QString& value) {
    setText(value, systemFont(10), rgb(117, 117, 117));
}

void SSMessageCellInfo::SetupTheme_iOSWhatsApp_Date(const QString& theme, QSizeF resolution, const QString& value) {
    // Theme "1" paints the named PNG strip and requests no config; any other theme requests a
    // pill.
    if (theme == QStringLiteral("1")) {
        setText(value, systemFont(10), rgb(117, 117, 117));
        resourceName_ = QStringLiteral("whatsapppurple");
        return;
    }
    setText(value, systemFont(10), rgb(78, 73, 73));
    requestPill(resolution, rgb(244, 240, 234));
}

void SSMessageCellInfo::missedCallRow(const QString& icon, const QString& value, const QColor& textColor) {
    auto iconCell = std::make_shared<DisplayContentCell>();
    AttributedText name;
    name.text = icon;
    iconCell->setAttributedString(name);
    iconCell->setCellType(DisplayContentCell::IconCell);
    // The icon's name travels in the cell's text, and its size is fixed at 12 x 12 rather than
    // measured. The underlined text sits in the next column.
    iconCell->setCellSize(QSizeF(12, 12));
    addCell(iconCell, 1, 1);

    auto textCell = std::make_shared<DisplayContentCell>();
    AttributedText text;
    text.text = value;
    text.font = systemFont(10);
    text.color = textColor;
    text.underline = true;
    textCell->setAttributedString(text);
    textCell->setCellType(DisplayContentCell::TextCell);
    addCell(textCell, 1, 2);
}

void SSMessageCellInfo::SetupTheme_iOSWhatsApp_Notification_MissedVoiceCall(const QString& value, QSizeF,
                                                                            const QColor& textColor) {
    missedCallRow(QStringLiteral("telephone-inbound-fill-missed"), value, textColor);
}

void SSMessageCellInfo::SetupTheme_iOSWhatsApp_Notification_MissedVideoCall(const QString& value, QSizeF,
                                                                            const QColor& textColor) {
    missedCallRow(QStringLiteral("camera-video-fill-in-missed"), value, textColor);
}

void SSMessageCellInfo::SetupTheme_iOSWhatsApp_Notification(const QString& theme, QSizeF resolution,
                                                            qint64 messageType, qint64 groupEventType,
                                                            const QString& value) {
    const qint64 t = messageType;
    const qint64 g = groupEventType;
    // Under theme "1" only the listed combinations choose a strip; any other combination leaves
    // resourceName_ as it was.
    if (theme == QStringLiteral("1")) {
        if (t == 6 || (t == 10 && (g == 1 || g == 4)))
            resourceName_ = QStringLiteral("whatsappblue");
        else if (t == 10 && (g == 2 || g == 3 || g == 26 || g == 56))
            resourceName_ = QStringLiteral("whatsappyellow");
        setText(value, systemFont(10), QColor(Qt::black));
        return;
    }
    const QColor lightGray = rgb(245, 245, 245);
    const QColor yellow = rgb(253, 244, 192);
    // Each message type and group event pair picks a text colour and a pill colour, light gray or
    // yellow. Group event 3 differs from 2, 26 and 56 only in its centred text.
    if (t == 6) {
        setText(value, systemFont(10), rgb(1, 1, 1));
        requestPill(resolution, lightGray);
    } else if (t == 10 && g == 1) {
        // Missed calls fill the grid instead of the text, so they measure as a row of an icon and
        // a text cell.
        SetupTheme_iOSWhatsApp_Notification_MissedVoiceCall(value, resolution, rgb(0, 123, 252));
        requestPill(resolution, lightGray);
    } else if (t == 10 && g == 4) {
        SetupTheme_iOSWhatsApp_Notification_MissedVideoCall(value, resolution, rgb(0, 123, 252));
        requestPill(resolution, lightGray);
    } else if (t == 10 && (g == 2 || g == 26 || g == 56)) {
        setText(value, systemFont(10), rgb(28, 28, 30));
        requestPill(resolution, yellow);
    } else if (t == 10 && g == 3) {
        setText(value, systemFont(10), rgb(28, 28, 30), Qt::AlignHCenter);
        requestPill(resolution, yellow);
    } else {
        // A combination without colours of its own: the text on the plain notice pill.
        setText(value, systemFont(10), rgb(1, 1, 1));
        requestPill(resolution, lightGray);
    }
}

void SSMessageCellInfo::SetupTheme_AndroidWhatsApp_Notification(const QString& theme, QSizeF resolution,
                                                                qint64 messageType, const QString& actionType,
                                                                const QString& value) {
    if (theme == QStringLiteral("1")) {
        resourceName_ = QStringLiteral("whatsappblue");
        setText(value, systemFont(10), QColor(Qt::black));
        return;
    }
    setText(value, systemFont(10), rgb(84, 101, 111));
    // Message type 7 with action "67" swaps in the other fill and border. The pressed look always
    // matches the unpressed one.
    const bool security = messageType == 7 && actionType == QStringLiteral("67");
    const QColor fill = security ? rgb(254, 238, 204) : rgb(247, 247, 245);
    const QColor border = security ? rgb(213, 213, 213) : rgb(245, 245, 245);
    SetupTheme_BubbleConfig(resolution, fill, border, fill, border, kPillSliceBox, kPillRadius);
}
