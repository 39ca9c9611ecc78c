/*
 * Declares the information row of the bubble table, which answers the row contract (hit test,
 * height, measuring, painting) for dates, notices and missed calls. Its state is either one
 * optional attributed text or a grid of sub-cells keyed by row and column text. Around that
 * content sit two sets of whole-point margins, outer and in-bubble. The pill comes either from a
 * pair of bubble-config keys or from a bundle resource name. Each SetupTheme_ method prepares one
 * platform's look, and several Android variants simply forward to their iOS WhatsApp counterparts
 * with the same arguments.
 */
#pragma once

#include "cells/DisplayContentCell.h"
#include "cells/SSMessageCellProtocol.h"
#include "platform/TextLayer.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <optional>

class SSMessageCellServices;

// An information row: a date, a notice or a missed call. Its content is one text or a
// small grid of sub-cells, centred in the row, optionally on a pill: a generated one from
// the bubble cache, or a nine-sliced bundle image. Main thread.
class SSMessageCellInfo : public SSMessageCellProtocol {
public:
    // Row number text -> column number text -> sub-cell, numbers written from 1.
    using CellGrid = QHash<QString, QHash<QString, DisplayContentCellPtr>>;

    explicit SSMessageCellInfo(SSMessageCellServices* services);

    bool mouseInBubble(QPointF point) const override;
    double getHeight() const override;
    void CalcPanelSize() override;
    void drawWithFrame(QPainter& painter, const QRectF& cellFrame) override;
    // Yields an empty string when no single text has been set, as for a row built from a grid of
    // sub-cells.
    QString stringValue() const override { return AttributedStringInfo_ ? AttributedStringInfo_->text : QString(); }

    // Margins: the rectangle is read as left (x), right (y), top (width), bottom (height),
    // each truncated to whole points.
    void setMarginDefault();
    // The outer margins, kept in the four marginLeft_ to marginBottom_ fields with the same
    // rectangle reading as above.
    void setMargin(const QRectF& margins);
    // The margins between the pill's edge and its content, read the same way as setMargin.
    void setMarginInBubble(const QRectF& margins);
    // The row and column numbers end up as the text keys of cells_, so callers pass numbers
    // counted from 1 to match the grid's layout.
    void addCell(const DisplayContentCellPtr& cell, qint64 row, qint64 column);

    // The bubble of a measured text: the in-bubble margins around its rounded size.
    QSizeF bubbleSizeForText(QSizeF measured) const;

    // ---- looks ----
    void SetupTheme_BubbleConfig(QSizeF resolution, const QColor& bubbleColor, const QColor& borderColor,
                                 const QColor& bubbleColorP, const QColor& borderColorP, QSizeF bubbleSize,
                                 double cornerRadius);
    void SetupTheme_iOSSMS_Date(const QString& theme, QSizeF resolution, const QString& value1, const QString& value2);
    void SetupTheme_iOSSMS_Notification(const QString& theme, QSizeF resolution, const QString& value, bool isBold);
    void SetupTheme_iOSWhatsApp_Date(const QString& theme, QSizeF resolution, const QString& value);
    // The Android date row takes exactly the iOS WhatsApp date look, with theme, resolution and
    // value passed through unchanged.
    void SetupTheme_AndroidWhatsApp_Date(const QString& theme, QSizeF resolution, const QString& value) {
        SetupTheme_iOSWhatsApp_Date(theme, resolution, value);
    }
    void SetupTheme_iOSWhatsApp_Notification(const QString& theme, QSizeF resolution, qint64 messageType,
                                             qint64 groupEventType, const QString& value);
    // Unlike the date and missed-call variants, this one takes an action-type text instead of a
    // group-event number, so it does not forward to the iOS version.
    void SetupTheme_AndroidWhatsApp_Notification(const QString& theme, QSizeF resolution, qint64 messageType,
                                                 const QString& actionType, const QString& value);
    void SetupTheme_iOSWhatsApp_Notification_MissedVoiceCall(const QString& value, QSizeF resolution,
                                                             const QColor& textColor);
    void SetupTheme_iOSWhatsApp_Notification_MissedVideoCall(const QString& value, QSizeF resolution,
                                                             const QColor& textColor);
    // Missed voice and video calls on Android reuse the iOS WhatsApp rows unchanged.
    void SetupTheme_AndroidWhatsApp_Notification_MissedVoiceCall(const QString& value, QSizeF resolution,
                                                                 const QColor& textColor) {
        SetupTheme_iOSWhatsApp_Notification_MissedVoiceCall(value, resolution, textColor);
    }
    void SetupTheme_AndroidWhatsApp_Notification_MissedVideoCall(const QString& value, QSizeF resolution,
                                                                 const QColor& textColor) {
        SetupTheme_iOSWhatsApp_Notification_MissedVideoCall(value, resolution, textColor);
    }
    void SetupTheme_AndroidSMS_Date(const QString& theme, QSizeF resolution, const QString& value);

    void PaintOnCanvas_Bubble(QPainter& painter, const QRectF& bubbleRect);
    bool PaintOnCanvas_Bubble_New(QPainter& painter, const QRectF& bubbleRect);

    // Empty while the row shows a grid or nothing at all; stringValue depends on this to return an
    // empty string.
    const std::optional<AttributedText>& AttributedStringInfo() const { return AttributedStringInfo_; }
    void setAttributedStringInfo(const AttributedText& text) { AttributedStringInfo_ = text; }
    const CellGrid& cells() const { return cells_; }
    const QString& ResourceName() const { return resourceName_; }
    void setResourceName(const QString& name) { resourceName_ = name; }
    // The key of the generated pill config; bubbleConfigKeyP_ holds a second key alongside it.
    const QString& bubbleConfigKey() const { return bubbleConfigKey_; }
    void setBubbleConfigKey(const QString& key) { bubbleConfigKey_ = key; }
    const QString& bubbleConfigKeyP() const { return bubbleConfigKeyP_; }
    void setBubbleConfigKeyP(const QString& key) { bubbleConfigKeyP_ = key; }

    qint64 marginLeft() const { return marginLeft_; }
    qint64 marginRight() const { return marginRight_; }
    qint64 marginTop() const { return marginTop_; }
    qint64 marginBottom() const { return marginBottom_; }
    qint64 marginInBubbleLeft() const { return marginInBubbleLeft_; }
    qint64 marginInBubbleRight() const { return marginInBubbleRight_; }
    qint64 marginInBubbleTop() const { return marginInBubbleTop_; }
    qint64 marginInBubbleBottom() const { return marginInBubbleBottom_; }

private:
    double fontOffset() const;
    QFont systemFont(double size, bool bold = false) const;
    void setText(const QString& value, const QFont& font, const QColor& color,
                 Qt::Alignment alignment = Qt::AlignLeft);
    void requestPill(QSizeF resolution, const QColor& color);
    void missedCallRow(const QString& icon, const QString& value, const QColor& textColor);
    void PaintOnCanvas_Bubble_Old(QPainter& painter, const QRectF& bubbleRect);

    SSMessageCellServices* services_ = nullptr;
    std::optional<AttributedText> AttributedStringInfo_;
    TextBlock textBlock_;
    CellGrid cells_;
    QString resourceName_;
    QString bubbleConfigKey_;
    QString bubbleConfigKeyP_;
    // Whole points, all zero until a margin setter or setMarginDefault runs.
    qint64 marginLeft_ = 0, marginRight_ = 0, marginTop_ = 0, marginBottom_ = 0;
    qint64 marginInBubbleLeft_ = 0, marginInBubbleRight_ = 0, marginInBubbleTop_ = 0, marginInBubbleBottom_ = 0;
};
