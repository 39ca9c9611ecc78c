#pragma once

#include "cells/SSMessageCellProtocol.h"
#include "model/MessageManager.h"
#include "platform/TextLayer.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantHash>

#include <array>
#include <optional>

class SSMessageCellServices;
class TMessageRecord;

// The row cell of one iOS Messages message (SMS, MMS or iMessage): a bubble with a tail in
// the phone's colours (generated in the look of iOS 7 and later, the theme's bitmap slices in
// the older look), the content of the message's kind, the tapback figures above it, the
// error mark beside it and the two side columns. Sources from iOS 16 on get the newer file
// and audio layouts.
//
// Made, measured and painted on the main thread; it keeps no reference to its record and
// fetches it by key through the services each time. Measuring may write display values into
// the record (a missing attachment becomes type 2048, a file's shown name, a contact's name
// and photo, a link's icon), which saving and printing then see as well.
class SSMessageCellSMS : public SSMessageCellProtocol {
public:
    explicit SSMessageCellSMS(SSMessageCellServices* services);

    bool mouseInBubble(QPointF point) const override;
    double getHeight() const override;
    void CalcPanelSize() override;
    void drawWithFrame(QPainter& painter, const QRectF& cellFrame) override;
    QString stringValue() const override { return stringValueText_ ? stringValueText_->text : QString(); }
    // A pressed iOS bubble opens the copy pop-up like any message bubble (it cannot edit).
    bool isMessageBubble() const override { return true; }

    // YES on the edit check box column; this cell takes no part in edit mode.
    bool posInSMSCheck(double x) const;
    void calcSizeDateAndSenderInfo();

    // ---- looks ----
    // Bubble colours: style 1 text, audio and contact cards; style 2 files, places, missing
    // attachments and link balloons; style 3 digital touch. P: pressed.
    static QColor getBubbleColorStyle1(const TMessageRecord& record);
    static QColor getBubbleColorStyle1P(const TMessageRecord& record);
    static QColor getBubbleColorStyle2(const TMessageRecord& record);
    static QColor getBubbleColorStyle2P(const TMessageRecord& record);
    static QColor getBubbleColorStyle3(const TMessageRecord& record);
    static QColor getBubbleColorStyle3P(const TMessageRecord& record);
    // 0 without tail, else 4 (incoming) or 16.
    quint64 getTail(const TMessageRecord& record) const;
    // Chooses the normal and pressed bubble keys and has the cache make missing ones; does
    // nothing in the older look. Invalid colours stand for none.
    void SetupTheme_BubbleConfig(const TMessageRecord& record, QSizeF resolution, const QColor& bubbleColor,
                                 const QColor& bubbleColorP, const QColor& borderColor,
                                 const QColor& borderColorP);

    // ---- measuring steps ----
    void CalcPanelSize_AssociatedMessage(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Text(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Image(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Video(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Audio(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Audio_u16(TMessageRecord& record);
    void CalcPanelSize_Audio_a16(TMessageRecord& record);
    void CalcPanelSize_Contact(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_File(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_File_u16(TMessageRecord& record, const QString& attachmentDestPath);
    void CalcPanelSize_File_a16(TMessageRecord& record);
    void CalcPanelSize_Location(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_UrlWithText(TMessageRecord&) {}
    void CalcPanelSize_Other(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Other_digitaltouchballoonprovider(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Other_handwritingprovider(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_NeedDownload(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_NeedDownload_u16(TMessageRecord& record);
    void CalcPanelSize_NeedDownload_a16(TMessageRecord& record);

    // ---- balloon measuring ----
    void CalcPanelSize_Other_MSMessageExtensionBalloonPlugin(TMessageRecord& record,
                                                             const QVariantHash& balloon, QSizeF resolution);
    void CalcPanelSize_Other_urlballoonprovider(TMessageRecord& record, const QVariantHash& balloon,
                                                QSizeF resolution);
    void CalcPanelSize_Other_null(TMessageRecord& record, const QVariantHash& balloon, QSizeF resolution);

    // ---- painting ----
    // The bubble's rectangle in a row frame, as painting places it; the hit test uses it too.
    QRectF bubbleRectInFrame(const TMessageRecord& record, const QRectF& cellFrame) const;
    void PaintOnCanvas_Bubble(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    bool PaintOnCanvas_Bubble_New(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    void PaintMask(QPainter& painter, const TMessageRecord& record, const QRectF& frame,
                   const QRectF& bubbleRect);
    void PaintOnCanvas_Error(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect,
                             QSizeF resolution);
    void PaintOnCanvas_SenderLeftAndTimeRight(QPainter& painter, const TMessageRecord& record,
                                              const QRectF& frame);
    void PaintOnCanvas_Text(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    void PaintOnCanvas_NeedDownload(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect,
                                    QSizeF resolution);
    void PaintOnCanvas_NeedDownload_u16(QPainter& painter, const TMessageRecord& record,
                                        const QRectF& bubbleRect);
    void PaintOnCanvas_File(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect,
                            QSizeF resolution);
    void PaintOnCanvas_File_u16(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    void PaintOnCanvas_File_a16(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect,
                                QSizeF resolution);
    void PaintOnCanvas_Audio(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    void PaintOnCanvas_ContactMessage(QPainter& painter, const TMessageRecord& record,
                                      const QRectF& bubbleRect);
    void PaintOnCanvas_AssociatedMessage(QPainter& painter, const TMessageRecord& record,
                                         const QRectF& bubbleRect);
    void PaintOnCanvas_AssociatedMessage_ThreeBubble(QPainter& painter, const TMessageRecord& record,
                                                     const QColor& bubbleColor, const QRectF& bubbleRect,
                                                     qint64 bubbleLeftOffset, qint64 circleSizeOffset);
    void PaintOnCanvas_OtherMessage(QPainter& painter, const TMessageRecord& record,
                                    const QRectF& bubbleRect);
    void PaintOnCanvas_OtherMessage_MSMessageExtensionBalloonPlugin(QPainter& painter,
                                                                    const TMessageRecord& record,
                                                                    const QRectF& bubbleRect,
                                                                    const QVariantHash& balloon);
    void PaintOnCanvas_OtherMessage_urlballoonprovider(QPainter& painter, const TMessageRecord& record,
                                                       const QRectF& bubbleRect, const QVariantHash& balloon);

    // ---- shared rules (tested on their own) ----
    // "%ld Bytes", "%ld KB", "%ld MB" or "%ld GB" of a byte count, by whole division.
    static QString sizeText(qint64 bytes);
    // The host part of a link: the first present of "originalURL", "url" (and "host" when
    // useHost), without its scheme and path.
    static QString hostOfLink(const QVariantHash& balloon, bool useHost);
    // The caption bar of a media card: whole part of max(ts + (ts2 + 6 when ts2 > 0), 36) + 16.
    static double mediaCardBarHeight(QSizeF textSize, QSizeF textSize2);
    // The fill of the reaction figures: blue or gray on iMessages and before iOS 18, else green.
    static QColor reactionFillColor(const TMessageRecord& record, qint64 iOSVersion);
    // The seven decorative bar half-heights of a voice message, from a number fixed per record.
    static std::array<int, 7> waveformBars(quint64 seed);
    // A file name shortened for the older file card: over 16 characters, its first 10, "..."
    // and its extension.
    static QString shortFileName(const QString& fileName);
    // A missing attachment's name as the older prompt draws it: over 15 characters, its first
    // 10, ".." and its extension.
    static QString shortMissingName(const QString& fileName);

    // ---- fields ----
    bool withTail() const { return withTail_; }
    void setWithTail(bool withTail) { withTail_ = withTail; }
    QSizeF textSize() const { return textSize_; }
    QSizeF textSize2() const { return textSize2_; }
    QSizeF errorSize() const { return errorSize_; }
    QSizeF senderInfoHeightDetailSize() const { return senderDetailSize_; }
    QSizeF senderInfoHeightSimpleSize() const { return senderSimpleSize_; }
    qint64 FAssociatedMessageBubbleHeight() const { return associatedMessageBubbleHeight_; }
    QRectF editCheckRectS() const { return editCheckRectS_; }
    const QString& bubbleConfigKey() const { return bubbleConfigKey_; }
    const QString& bubbleConfigKeyP() const { return bubbleConfigKeyP_; }
    // The finished picture of a picture, video or balloon: for pictures and videos the preview
    // clipped to the bubble outline, made on first use and kept in a bounded cache shared by
    // the cells, so a long conversation holds only the pictures recently shown.
    QImage attachmentImage() const;
    bool hasAttachmentImage() const { return !attachmentPath_.isEmpty() || !balloonImage_.isNull(); }
    // The corner radius of a picture or video preview, in its own pixels.
    double attachmentCornerRadius() const { return attachmentRadius_; }
    // The tail flags the preview outline was made with.
    quint64 attachmentTail() const { return attachmentTail_; }
    SSMessageCellServices* services() const { return services_; }

private:
    const TMessageRecord* record() const;
    TMessageRecord* recordForUpdate() const;
    double fontOffset() const;
    QString theme() const;
    qint64 iOSVersion() const;
    bool hideAttachments() const;
    void measureImageOrVideo(TMessageRecord& record, QSizeF resolution);
    // Turns the record into a missing attachment named after the working copy and measures it.
    void missingAttachmentFallback(TMessageRecord& record, QSizeF resolution, const QString& destPath);
    // The preview file of an attachment key: empty when none can be had.
    QString previewOf(const QString& key, QSizeF resolution, bool needAttachment,
                      TAttachmentRecordPtr* attachment, QString* destPath);
    void readVCard(TMessageRecord& record, const QString& path);
    // The cache key of a generated bubble of the cell's shape in these colours, made when missing.
    QString requestBubbleConfig(const TMessageRecord& record, QSizeF resolution, const QColor& fill,
                                const QColor& border, const QColor& back);
    // The cache key of the bubble's outline alone, clear around it, made when missing; empty
    // without a generated bubble.
    QString outlineConfigKey(const TMessageRecord& record);
    // The link measurers of the link table, each growing or replacing size.
    void linkLinesBelow(TMessageRecord& record, const QVariantHash& balloon, const QString& type2,
                        QSizeF& size);
    void linkSmallCard(TMessageRecord& record, QSizeF& size);
    void linkStocks(TMessageRecord& record, const QVariantHash& balloon, QSizeF& size);
    void linkOnlyURL1(TMessageRecord& record, const QVariantHash& balloon, QSizeF& size);
    void linkOnlyURL2(TMessageRecord& record, const QVariantHash& balloon, QSizeF& size);
    void paintLinkMediaCard(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect,
                            const QString& first, const QString& second, bool iconInBar);
    void paintLinkPictureOnly(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    void paintLinkSmallCard(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect,
                            const QString& first, const QString& second);
    void paintLinkCard(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect,
                       const QVariantHash& balloon, bool stocks);
    void paintLinkTopLines(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect,
                           const QVariantHash& balloon);

    SSMessageCellServices* services_ = nullptr;
    bool withTail_ = true;
    QSizeF textSize_{0, 0};
    QSizeF textSize2_{0, 0};
    mutable QSizeF senderDetailSize_{0, 0};
    mutable QSizeF senderSimpleSize_{0, 0};
    QSizeF errorSize_{0, 0};
    QRectF editCheckRectS_;
    qint64 associatedMessageBubbleHeight_ = 0;
    QString bubbleConfigKey_;
    QString bubbleConfigKeyP_;
    // A picture or video: its preview file and how the outline is cut from it.
    QString attachmentPath_;
    QString attachmentStamp_;
    double attachmentRadius_ = 0;
    quint64 attachmentTail_ = 0;
    bool attachmentLeft_ = false;
    QColor attachmentFill_;
    // A balloon's picture, made while measuring (few per conversation).
    QImage balloonImage_;
    std::optional<AttributedText> stringValueText_;
    TextBlock stringValue_;
};
