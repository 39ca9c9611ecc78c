#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <memory>

class QPainter;

// What a row cell knows of the table it is drawn in: the bounds of the view in the
// table's flipped coordinates (y downwards). The bubble table implements it; so does the
// page of a printout or a PNG page.
class SSMessageControlView {
public:
    virtual ~SSMessageControlView() = default;
    virtual QRectF bounds() const = 0;
};

// The contract of every row of the bubble table: a message bubble of any source or an
// information row. The conversation view talks to rows only through it.
//
// Geometry is in points (one point is one pixel on screen) in the table's flipped
// coordinates. Cells are made and measured on the main thread by the row builders, then
// only painted, asked for their height and hit-tested on the main thread; they take no
// locks. The plain fields are kept here; the classes answer the four operations.
class SSMessageCellProtocol {
public:
    virtual ~SSMessageCellProtocol() = default;

    // YES when the point (table coordinates) lies on the bubble.
    virtual bool mouseInBubble(QPointF point) const = 0;
    // The row height in points.
    virtual double getHeight() const = 0;
    // Measures the cell once.
    virtual void CalcPanelSize() = 0;
    // Paints the row into the frame (row rectangle in the painter's coordinates). The same
    // call serves the window, a printout and a PDF page.
    virtual void drawWithFrame(QPainter& painter, const QRectF& cellFrame) = 0;
    // The cell's own text value: the message text of a text bubble, else empty.
    virtual QString stringValue() const { return {}; }
    // YES for the bubble of a message (of any source), which a press opens the copy pop-up for;
    // NO for information rows.
    virtual bool isMessageBubble() const { return false; }

    quint64 Key() const { return key_; }
    void setKey(quint64 key) { key_ = key; }
    quint64 MessageSource() const { return messageSource_; }
    void setMessageSource(quint64 source) { messageSource_ = source; }
    quint64 MessageDBTypeMain() const { return messageDBTypeMain_; }
    void setMessageDBTypeMain(quint64 type) { messageDBTypeMain_ = type; }
    QSizeF MainBubbleSize() const { return mainBubbleSize_; }
    void setMainBubbleSize(QSizeF size) { mainBubbleSize_ = size; }
    const QString& MessageRecordKey() const { return messageRecordKey_; }
    void setMessageRecordKey(const QString& key) { messageRecordKey_ = key; }
    bool pressed() const { return pressed_; }
    void setPressed(bool pressed) { pressed_ = pressed; }
    bool mouseEntered() const { return mouseEntered_; }
    void setMouseEntered(bool entered) { mouseEntered_ = entered; }
    bool selected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    bool canEdit() const { return canEdit_; }
    void setCanEdit(bool canEdit) { canEdit_ = canEdit; }
    bool hide() const { return hide_; }
    void setHide(bool hide) { hide_ = hide; }
    quint64 PaintTarget() const { return paintTarget_; }
    void setPaintTarget(quint64 target) { paintTarget_ = target; }

    // The table the cell is drawn in (not owned; may be none).
    const SSMessageControlView* controlView() const { return controlView_; }
    void setControlView(const SSMessageControlView* view) { controlView_ = view; }

protected:
    quint64 key_ = 0;
    quint64 messageSource_ = 0;
    quint64 messageDBTypeMain_ = 0;
    QSizeF mainBubbleSize_{0, 0};
    QString messageRecordKey_;
    bool pressed_ = false;
    bool mouseEntered_ = false;
    bool selected_ = false;
    bool canEdit_ = false;
    bool hide_ = false;
    quint64 paintTarget_ = 0;
    const SSMessageControlView* controlView_ = nullptr;
};

using SSMessageCellPtr = std::shared_ptr<SSMessageCellProtocol>;
