/*
 * Lays out, draws and hit-tests one row of the history list. calcRectInfo computes frames relative
 * to the row's top left from the type, whether a date is set and the controller's delete-mode
 * state, and stamps the controller's layout counter; drawWithFrame lays the row out again whenever
 * that counter has moved on. Drawing translates the frames into table coordinates and keeps the
 * delete bubble and button rectangles it drew, and trackMouse and the pos* tests read exactly
 * those, so hit tests follow the last paint. Colours come from the shared store's variables,
 * images from the controller.
 */
#include "panels/historyIndexCell.h"

#include "model/commonController.h"
#include "panels/HistoryIndexTable.h"
#include "panels/historyIndexController.h"
#include "platform/AppFont.h"
#include "platform/TextLayer.h"

#include <QColor>
#include <QPainter>

namespace {

// The row metrics, for a row content width of 270 points.
struct HistoryCellStyle {
    // Text widths derive from this: a source row in normal mode spans 270 - 36 - 10 = 224 points,
    // and a row with its delete button open in delete mode spans 270 - 30 - 80 = 160.
    static constexpr double kContentWidth = 270;
    static constexpr double kGroupHeight = 28;
    static constexpr double kRowHeight = 50;
    // Group headings put their title here and use no date frame.
    static constexpr QRectF kGroupAlias{4, 6, 234, 28};
    static constexpr double kTextLeft = 36;
    static constexpr double kTextLeftDeleteMode = 30;
    static constexpr double kTextRightGap = 10;
    static constexpr double kTextRightGapWithButton = 80;
    // The three delete button slices start at x 180 within the row and sit end to end.
    static constexpr double kButtonLeft = 180;
    // The middle slice is always this wide; its image is scaled to fit.
    static constexpr double kButtonMiddleWidth = 60;
    // These offsets are added to the row's top left when drawing the icon, the bubble, the button
    // and the button's text.
    static constexpr QPointF kIconOffset{0, 8};
    static constexpr QPointF kBubbleOffset{2, 11};
    static constexpr QPointF kButtonOffset{0, 9};
    static constexpr QPointF kRemoveTextOffset{5, 8};
    // Opacity of the group heading's background only; everything else draws at full opacity.
    static constexpr double kGroupBackOpacity = 0.6;
    static constexpr double kAliasFontSize = 11;
    static constexpr double kDateFontSize = 9;
    static constexpr double kRemoveFontSize = 13;
};

// Falls back to black when the stored value is missing or is not a colour, so a row still draws
// before the theme has been set.
QColor settingColor(const char* key) {
    const QVariant value = commonController::sharedInstance().getVar(QString::fromLatin1(key));
    return value.canConvert<QColor>() ? value.value<QColor>() : QColor(Qt::black);
}

// Edges count as inside, so a click exactly on the right or bottom border still hits.
bool inClosedRect(const QRectF& r, const QPointF& p) {
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

}  // namespace

historyIndexCell::historyIndexCell(historyIndexController* controller) : controller_(controller) {}

// The date must be set before this, since the layout reads it; a later setIndexDate does not lay
// the row out again.
void historyIndexCell::setIndexCellType(quint64 type) {
    indexCellType_ = type;
    calcRectInfo();
}

// The height starts at 50 for every type and only group headings lower it to 28.
void historyIndexCell::calcRectInfo() {
    using S = HistoryCellStyle;
    const bool hasDate = !indexDate_.isEmpty();
    normalHeight_ = static_cast<qint64>(S::kRowHeight);
    switch (indexCellType_) {
        // Group headings keep their earlier date frame, which is never drawn because their date is
        // empty.
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            aliasFrame_ = S::kGroupAlias;
            normalHeight_ = static_cast<qint64>(S::kGroupHeight);
            break;
        case 6:
        case 9:
        case 10:
            // The title drops to y 16 when there is no date. The date frame has zero size, but
            // drawing only uses its top left, so a date would still appear at y 26.
            aliasFrame_ = QRectF(S::kTextLeft, hasDate ? 12 : 16, 234, 20);
            dateFrame_ = QRectF(S::kTextLeft, 26, 0, 0);
            break;
        case 7:
            // Backups are the only source rows whose date frame is sized only when a date is set.
            aliasFrame_ = QRectF(S::kTextLeft, hasDate ? 6 : 16, 234, 20);
            dateFrame_ = hasDate ? QRectF(S::kTextLeft, 26, 234, 18) : QRectF(S::kTextLeft, 26, 0, 0);
            break;
        // Archive rows narrow their text for delete mode and for an open button. Example in delete
        // mode with the button open: left 30, width 160, for both the title and the date.
        case 8: {
            const bool deleteMode = controller_ && controller_->showdeletebubble();
            const bool showsButton =
                controller_ && controller_->getRowIdOfCell(this) == controller_->deleteButtonRowID();
            const double left = deleteMode ? S::kTextLeftDeleteMode : S::kTextLeft;
            const double right = showsButton ? S::kTextRightGapWithButton : S::kTextRightGap;
            aliasFrame_ = QRectF(left, 6, S::kContentWidth - left - right, 20);
            dateFrame_ = QRectF(left, 26, S::kContentWidth - left - right, 18);
            // With a first slice 20 wide, the slices cover 180..200, 200..260 and from 260 on, all
            // at y 0; drawing adds the button offset. Outside delete mode the slices keep whatever
            // was computed last.
            if (deleteMode) {
                const double w1 = deleteButton1S_.width();
                deleteButton1SR_ = QRectF(S::kButtonLeft, 0, w1, deleteButton1S_.height());
                deleteButton2SR_ =
                    QRectF(S::kButtonLeft + w1, 0, S::kButtonMiddleWidth, deleteButton2S_.height());
                deleteButton3SR_ = QRectF(S::kButtonLeft + S::kButtonMiddleWidth + w1, 0,
                                          deleteButton3S_.width(), deleteButton3S_.height());
            }
            break;
        }
        // Unknown types, including the initial 0, keep their previous frames and the default
        // height.
        default:
            break;
    }
    // Without a controller the stamp stays as it was.
    if (controller_) calcRectInfoRecord_ = controller_->calcRectInfoCounter();
}

// The key is "png-TREEVIEWPANEL" + word + "N" when not selected + "15X"; for example, an
// unselected archive row gives "png-TREEVIEWPANELPKRAN15X".
QString historyIndexCell::iconKey(bool selected) const {
    QString word;
    switch (indexCellType_) {
        case 6:
        case 9:
            word = QStringLiteral("IPHONE");
            break;
        case 7:
            // Subtype 1 is set from a backup's "backupmode" of "1".
            word = indexCellSubType_ == 1 ? QStringLiteral("FAST") : QStringLiteral("ITUNES");
            break;
        case 8:
            // In delete mode archive rows show the bubble in place of an icon.
            if (controller_ && controller_->showdeletebubble()) return {};
            word = QStringLiteral("PKRA");
            break;
        case 10:
            word = QStringLiteral("FACEBOOK");
            break;
        default:
            return {};
    }
    return QStringLiteral("png-TREEVIEWPANEL") + word + (selected ? QString() : QStringLiteral("N")) +
           QStringLiteral("15X");
}

void historyIndexCell::drawWithFrame(QPainter& painter, const QRectF& frame, double tableWidth) {
    using S = HistoryCellStyle;
    // Without a controller the row draws nothing.
    if (!controller_) return;
    historyIndexController& c = *controller_;
    // Catches a delete-mode switch, which bumps the counter, before anything is drawn with stale
    // frames.
    if (calcRectInfoRecord_ < c.calcRectInfoCounter()) calcRectInfo();

    painter.save();
    const double x = frame.x();
    const double y = frame.y();
    // The background starts at the table's x 0, not at the frame's x, so indented rows still fill
    // the whole width.
    const QRectF backRect(0, y, tableWidth, frame.height());
    const bool deleteMode = c.showdeletebubble();
    const bool child = HistoryCellType::isChild(indexCellType_);

    QColor nameColor = settingColor("NSColor_HISTORYINDEXFILENAME_NORMAL");
    QColor dateColor = settingColor("NSColor_HISTORYINDEXDATE_NORMAL");
    QImage back;
    double backOpacity = 1.0;
    // The selection test compares cell pointers, so only the very object the controller reports as
    // selected draws highlighted; delete mode suppresses the highlight.
    if (child && !deleteMode && c.getCellSelected().get() == this) {
        nameColor = settingColor("NSColor_HISTORYINDEXFILENAME_CLICKED");
        dateColor = settingColor("NSColor_HISTORYINDEXDATE_CLICKED");
        back = c.indexBack2();
    } else if (HistoryCellType::isGroup(indexCellType_)) {
        nameColor = QColor(128, 128, 128);
        back = c.indexBack3();
        backOpacity = S::kGroupBackOpacity;
    } else {
        back = c.indexBack1();
        // In delete mode, source rows other than archives are greyed, marking them as not
        // removable; archive rows keep the normal colours.
        if (deleteMode && child && indexCellType_ != HistoryCellType::MorvaxFile) {
            nameColor = settingColor("NSColor_HISTORYINDEXFILENAME_DELETE");
            dateColor = settingColor("NSColor_HISTORYINDEXDATE_DELETE");
        }
    }
    if (!back.isNull()) {
        painter.setOpacity(backOpacity);
        // An empty image rectangle, as a row gets before the theme was loaded, means the whole
        // image is used as the source.
        painter.drawImage(backRect, back, indexFrameS_.isEmpty() ? QRectF(back.rect()) : indexFrameS_);
        painter.setOpacity(1.0);
    }

    if (child) {
        // No table view or no selection gives -1, which never matches a row id, so the unselected
        // icon is drawn.
        const qint64 selectedRow = c.myTableView() ? c.myTableView()->selectedRow() : -1;
        const QString key = iconKey(selectedRow >= 0 && c.getRowIdOfCell(this) == selectedRow);
        if (!key.isEmpty()) {
            // A copy, so that nothing drawn here ever touches the shared cached image.
            const QImage icon = commonController::sharedInstance().getResourceByKey(key).copy();
            if (!icon.isNull()) painter.drawImage(QPointF(x, y) + S::kIconOffset, icon);
        }
    }

    // Only archive rows in delete mode get a bubble; its table rectangle is kept for
    // posInDeleteBubble.
    if (indexCellType_ == HistoryCellType::MorvaxFile && deleteMode) {
        deleteBubbleFrame_ =
            deleteBubbleFrameS_.translated(x + S::kBubbleOffset.x(), y + S::kBubbleOffset.y());
        // Only the row whose button is open draws the button and stores its rectangles; other rows
        // keep older button rectangles, which trackMouse never uses because it first checks the
        // open row.
        if (c.getRowIdOfCell(this) == c.deleteButtonRowID()) {
            const QPointF shift(x + S::kButtonOffset.x(), y + S::kButtonOffset.y());
            deleteButton1D_ = deleteButton1SR_.translated(shift);
            deleteButton2D_ = deleteButton2SR_.translated(shift);
            deleteButton3D_ = deleteButton3SR_.translated(shift);
            painter.drawImage(deleteBubbleFrame_, c.indexDeleteBubble2());
            const bool pressed = c.deleteButtonPressed();
            // Each slice's whole image is drawn into its target, so the middle one is stretched to
            // the fixed middle width.
            painter.drawImage(deleteButton1D_, pressed ? c.indexDeleteButton1P() : c.indexDeleteButton1N(),
                              deleteButton1S_);
            painter.drawImage(deleteButton2D_, pressed ? c.indexDeleteButton2P() : c.indexDeleteButton2N(),
                              deleteButton2S_);
            painter.drawImage(deleteButton3D_, pressed ? c.indexDeleteButton3P() : c.indexDeleteButton3N(),
                              deleteButton3S_);
            painter.setFont(AppFont::font(S::kRemoveFontSize, true));
            painter.setPen(Qt::white);
            // The label sits 5 right and 8 down from the middle slice's top left.
            painter.drawText(QRectF(deleteButton2D_.topLeft() + S::kRemoveTextOffset, QSizeF(200, 40)),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("Remove"));
        } else {
            painter.drawImage(deleteBubbleFrame_, c.indexDeleteBubble1());
        }
    }

    // The first line keeps to its frame: one line, cut with an ellipsis when too long.
    const QRectF aliasRect = aliasFrame_.translated(x, y);
    AttributedText alias;
    alias.text = indexAlias_;
    alias.font = AppFont::font(S::kAliasFontSize, true);
    alias.color = nameColor;
    TextLayer::drawElided(painter, aliasRect, alias);
    // The date is placed at its frame's top left with the full content width, whatever size the
    // frame has.
    if (!indexDate_.isEmpty()) {
        painter.setFont(AppFont::font(S::kDateFontSize));
        painter.setPen(dateColor);
        painter.drawText(QRectF(dateFrame_.topLeft() + QPointF(x, y), QSizeF(S::kContentWidth, 20)),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, indexDate_);
    }
    // Restores the pen, font and opacity changed above, so the next row starts from the caller's
    // painter state.
    painter.restore();
}

// Example in delete mode: a press in row 3's bubble with no button open sets the open row to 3; a
// second bubble press sets it back to -1; a press on the open button sets the pressed state; a
// press elsewhere in the row closes the button. The pressed state is never cleared here.
bool historyIndexCell::trackMouse(const QPointF& tablePoint, bool leftButton) {
    if (!leftButton || !controller_ || !controller_->showdeletebubble()) return true;
    historyIndexController& c = *controller_;
    const qint64 row = c.getRowIdOfCell(this);
    // Group headings and rows no longer listed have no row id and are ignored.
    if (row == historyIndexController::kNotFound) return true;
    const bool inBubble = posInDeleteBubble(tablePoint);
    // The bubble toggles: pressing it on the open row closes the button, pressing it on any other
    // row moves the button there.
    if (inBubble) c.setDeleteButtonRowID(c.deleteButtonRowID() == row ? -1 : row);
    const bool onButton = c.deleteButtonRowID() == row && posInDeleteButton(tablePoint);
    if (onButton) c.setDeleteButtonPressed(true);
    if (!inBubble && !onButton) c.setDeleteButtonRowID(-1);
    return true;
}

bool historyIndexCell::posInDeleteBubble(const QPointF& point) const {
    return inClosedRect(deleteBubbleFrame_, point);
}

// Since the slices abut, one span from the first slice's left to the third's right covers the
// whole button; the height is the first slice's.
bool historyIndexCell::posInDeleteButton(const QPointF& point) const {
    return point.x() >= deleteButton1D_.left() && point.x() <= deleteButton3D_.right() &&
           point.y() >= deleteButton1D_.top() && point.y() <= deleteButton1D_.bottom();
}

// indexFrame_ is only what setIndexFrame last stored; the table is expected to keep it current.
bool historyIndexCell::posInCell(const QPointF& point) const { return inClosedRect(indexFrame_, point); }
