#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class historyIndexController;

// Types of history rows. 1-5 are group headings, 6-10 the sources beneath them; the
// group of a child row is its type minus 5.
namespace HistoryCellType {
enum : quint64 {
    iDeviceParent = 1,
    iTunesParent = 2,
    MorvaxParent = 3,
    aDeviceParent = 4,
    FacebookParent = 5,
    iDevice = 6,
    iTunesBackup = 7,
    MorvaxFile = 8,
    aDevice = 9,
    Facebook = 10,
};
inline bool isGroup(quint64 type) { return type >= 1 && type <= 5; }
inline bool isChild(quint64 type) { return type >= 6 && type <= 10; }
}  // namespace HistoryCellType

// One row of the history list: its data, its layout, its drawing and its delete-mode hit
// tests. Rows are owned by their controller and used on the main thread only, except that
// a worker may read the fields of the selected row it was handed.
//
// Coordinates are the table's, with the origin at its top left (y grows downwards).
class historyIndexCell {
public:
    explicit historyIndexCell(historyIndexController* controller);

    historyIndexController* controller() const { return controller_; }
    void setController(historyIndexController* controller) { controller_ = controller; }

    quint64 indexCellType() const { return indexCellType_; }
    // Stores the type and lays the row out again.
    void setIndexCellType(quint64 type);
    qint64 indexCellSubType() const { return indexCellSubType_; }
    void setIndexCellSubType(qint64 subType) { indexCellSubType_ = subType; }
    QString indexAlias() const { return indexAlias_; }
    void setIndexAlias(const QString& alias) { indexAlias_ = alias; }
    QString indexPath() const { return indexPath_; }
    void setIndexPath(const QString& path) { indexPath_ = path; }
    QString indexDate() const { return indexDate_; }
    void setIndexDate(const QString& date) { indexDate_ = date; }
    qint64 normalHeight() const { return normalHeight_; }

    // Image rectangles handed over by the controller: (0, 0, image size).
    QRectF indexFrameS() const { return indexFrameS_; }
    void setIndexFrameS(const QRectF& r) { indexFrameS_ = r; }
    QRectF deleteBubbleFrameS() const { return deleteBubbleFrameS_; }
    void setDeleteBubbleFrameS(const QRectF& r) { deleteBubbleFrameS_ = r; }
    QRectF deleteButton1S() const { return deleteButton1S_; }
    void setDeleteButton1S(const QRectF& r) { deleteButton1S_ = r; }
    QRectF deleteButton2S() const { return deleteButton2S_; }
    void setDeleteButton2S(const QRectF& r) { deleteButton2S_ = r; }
    QRectF deleteButton3S() const { return deleteButton3S_; }
    void setDeleteButton3S(const QRectF& r) { deleteButton3S_ = r; }

    // Layout results, relative to the row's top left corner.
    QRectF aliasFrame() const { return aliasFrame_; }
    QRectF dateFrame() const { return dateFrame_; }
    QRectF deleteButton1SR() const { return deleteButton1SR_; }
    QRectF deleteButton2SR() const { return deleteButton2SR_; }
    QRectF deleteButton3SR() const { return deleteButton3SR_; }
    // Drawing results, in table coordinates, for the hit tests.
    QRectF deleteBubbleFrame() const { return deleteBubbleFrame_; }
    QRectF deleteButton1D() const { return deleteButton1D_; }
    QRectF deleteButton2D() const { return deleteButton2D_; }
    QRectF deleteButton3D() const { return deleteButton3D_; }
    QRectF indexFrame() const { return indexFrame_; }
    void setIndexFrame(const QRectF& r) { indexFrame_ = r; }
    qint64 calcRectInfoRecord() const { return calcRectInfoRecord_; }

    // Computes the text frames, the delete button slices and the height, and records the
    // controller's layout generation.
    void calcRectInfo();
    // Draws the row into `frame` (table coordinates); the background spans the table's
    // whole width from its left edge.
    void drawWithFrame(QPainter& painter, const QRectF& frame, double tableWidth);
    // A mouse press in this row at a table point; acts only on a left press in delete
    // mode (opens or closes the delete button, presses it). Always true.
    bool trackMouse(const QPointF& tablePoint, bool leftButton);

    bool posInDeleteBubble(const QPointF& point) const;
    bool posInDeleteButton(const QPointF& point) const;
    bool posInCell(const QPointF& point) const;

    // The icon key the row draws with, empty when it draws none.
    QString iconKey(bool selected) const;

private:
    historyIndexController* controller_;
    quint64 indexCellType_ = 0;
    qint64 indexCellSubType_ = 0;
    QString indexAlias_;
    QString indexPath_;
    QString indexDate_;
    qint64 normalHeight_ = 50;

    QRectF indexFrameS_, deleteBubbleFrameS_, deleteButton1S_, deleteButton2S_, deleteButton3S_;
    QRectF aliasFrame_, dateFrame_;
    QRectF deleteButton1SR_, deleteButton2SR_, deleteButton3SR_;
    QRectF deleteBubbleFrame_, deleteButton1D_, deleteButton2D_, deleteButton3D_;
    QRectF indexFrame_;
    qint64 calcRectInfoRecord_ = -1;
};

using historyIndexCellPtr = std::shared_ptr<historyIndexCell>;
