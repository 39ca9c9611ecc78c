#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <memory>

class QPainter;
class TMessageRecord;

// Nine rectangles of a nine-slice image: 1 2 3 along the top edge (left to right), 4 5 6
// through the middle, 7 8 9 along the bottom edge; index 0 is slice 1.
using BubbleSliceRects = std::array<QRectF, 9>;

// One generated bubble, cut into nine slices. Immutable once made.
struct BubbleConfigEntry {
    QImage image;                // in pixels of the target resolution, tail at the bottom
    BubbleSliceRects slices;     // in the image, in pixels
    BubbleSliceRects slicesInPoints; // the size each slice has on the page, in points
    std::array<QImage, 9> pieces; // the slices cut out, so smooth scaling never bleeds across
};
using BubbleConfigEntryPtr = std::shared_ptr<const BubbleConfigEntry>;

// The bubble images of every bubble cell: generated bubbles cached by look, side, tail,
// resolution and radius, painted at any size from nine slices; and the theme artwork (the
// iOS Messages slice bitmaps and the WhatsApp strips) with their slice rectangles.
//
// Owned by the message view controller and used on the main thread only; it holds QImage
// (never QPixmap), so an image taken from it may be handed to a worker.
class BubbleImageCache {
public:
    enum class SliceState { Normal, Pressed, Selected, PressedSelected };

    // The key of a bubble look: side ("i" incoming, "o" otherwise, "n" without a record),
    // fill, border and back colour ("%f_%f_%f", "__" when absent), tail ("l", "r" or "n"),
    // hide tail ("t" or "n"), resolution width and height and corner radius, joined by "-".
    static QString getBubbleConfigKey(const QColor& fillColor, const QColor& borderColor, const QColor& backColor,
                                      quint64 tail, bool hideTail, const TMessageRecord* record,
                                      QSizeF resolution, double cornerRadius);

    // Makes the entry of the look (bubble size in points, typically a template size; only
    // the corners keep their size when painted) and stores it under its key, replacing any
    // entry there.
    BubbleConfigEntryPtr setupBubblesConfig(const QColor& fillColor, const QColor& borderColor,
                                            const QColor& backColor, quint64 tail, bool hideTail,
                                            const TMessageRecord* record, QSizeF resolution, QSizeF bubbleSize,
                                            double cornerRadius);

    // The entry under the key, or null.
    BubbleConfigEntryPtr bubbleConfig(const QString& key) const { return bubblesConfig_.value(key); }
    const QHash<QString, BubbleConfigEntryPtr>& bubblesConfig() const { return bubblesConfig_; }

    // Paints the entry into the rectangle (in the painter's current coordinates, points).
    // NO, painting nothing, when there is no entry or it has no image.
    bool drawBubbleConfig(QPainter& painter, const QString& key, const QRectF& destRect) const;

    // Paints nine pieces: corners at their size in points, edges stretched one way, the centre
    // both ways; edges and centre reach one point into their neighbours so no seam shows.
    static void drawNinePieces(QPainter& painter, const std::array<QImage, 9>& pieces,
                               const BubbleSliceRects& sizes, const QRectF& destRect);

    // The slices of a generated bubble of width x height with corner radius r (pixels or
    // points alike): corners ceil(r / 3 + r + 1) wide and ceil(r + 1) high, one-unit edges.
    static BubbleSliceRects generatedSliceRects(double width, double height, double radius);

    // The slices of the first look of a strip of k looks stacked downwards: the look is the
    // image height / k high; the middle column and row are one pixel. The quoted-reply strip
    // takes its right column and bottom row as wide and high as the left and top ones.
    static BubbleSliceRects stripSliceRects(QSizeF imageSize, int looks, bool replyStrip);

    // White as an RGB colour, the back colour the cells pass.
    static QColor getWhiteColor() { return QColor::fromRgbF(1.0, 1.0, 1.0, 1.0); }

    // Loads the iOS Messages slice bitmaps, the edit images and the iOS bubble text colours.
    void updateiOSSMSTheme();
    // Loads the WhatsApp images and the WhatsApp and information slice rectangles.
    void updateiOSWhatsAppTheme();
    // The Android WhatsApp cells use what updateiOSWhatsAppTheme loaded.
    void updateAndroidWhatsAppTheme() {}

    // The iOS Messages slice bitmap (slice 1 to 9) of a side, state and, for outgoing
    // bubbles, the iMessage colour; null before the theme is loaded.
    QImage bubbleSlice(bool outgoing, int slice, SliceState state, bool iMessage = false) const;
    // Its bundle resource name ("i1n" ... "i9ep", "o1n" ... "o9s", "o1n_i" ... "o9s_i").
    static QString bubbleSliceResourceName(bool outgoing, int slice, SliceState state, bool iMessage);

    const QImage& editCheckN() const { return editCheckN_; }
    const QImage& editCheckS() const { return editCheckS_; }
    const QImage& editLine() const { return editLine_; }
    const QImage& backEdit() const { return backEdit_; }
    const QImage& whatsAppIn() const { return whatsAppIn_; }
    const QImage& whatsAppOut() const { return whatsAppOut_; }
    const QImage& whatsAppArrowIn() const { return whatsAppArrowIn_; }
    const QImage& whatsAppArrowOut() const { return whatsAppArrowOut_; }
    const QImage& whatsAppReplyIn() const { return whatsAppReplyIn_; }
    const QImage& whatsAppReplyOut() const { return whatsAppReplyOut_; }

    const BubbleSliceRects& rectMessageCellSMSI() const { return rectMessageCellSMSI_; }
    const BubbleSliceRects& rectMessageCellSMSO() const { return rectMessageCellSMSO_; }
    const BubbleSliceRects& rectMessageCellInfo() const { return rectMessageCellInfo_; }
    const BubbleSliceRects& rectMessageCellWhatsAppI() const { return rectMessageCellWhatsAppI_; }
    const BubbleSliceRects& rectMessageCellWhatsAppO() const { return rectMessageCellWhatsAppO_; }
    const BubbleSliceRects& rectMessageCellWhatsAppArrowI() const { return rectMessageCellWhatsAppArrowI_; }
    const BubbleSliceRects& rectMessageCellWhatsAppArrowO() const { return rectMessageCellWhatsAppArrowO_; }
    const BubbleSliceRects& rectMessageCellWhatsAppReply() const { return rectMessageCellWhatsAppReply_; }

private:
    QHash<QString, BubbleConfigEntryPtr> bubblesConfig_;

    QHash<QString, QImage> bubbleSlices_; // by resource name
    QImage editCheckN_, editCheckS_, editLine_, backEdit_;
    QImage whatsAppIn_, whatsAppOut_, whatsAppArrowIn_, whatsAppArrowOut_, whatsAppReplyIn_, whatsAppReplyOut_;

    BubbleSliceRects rectMessageCellSMSI_{};
    BubbleSliceRects rectMessageCellSMSO_{};
    BubbleSliceRects rectMessageCellInfo_{};
    BubbleSliceRects rectMessageCellWhatsAppI_{};
    BubbleSliceRects rectMessageCellWhatsAppO_{};
    BubbleSliceRects rectMessageCellWhatsAppArrowI_{};
    BubbleSliceRects rectMessageCellWhatsAppArrowO_{};
    BubbleSliceRects rectMessageCellWhatsAppReply_{};
};
