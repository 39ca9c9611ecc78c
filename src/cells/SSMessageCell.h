#pragma once

#include "cells/SSMessageCellProtocol.h"
#include "platform/TextLayer.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

class SSMessageCellServices;
class TMessageRecord;

// The row cell of one Android or Messenger message: a tail-less bubble in the colours of
// the conversation's look ("s1" or "s2"), the content of the message's kind, a pill of
// Messenger reactions and the two side columns.
//
// Made, measured and painted on the main thread; it keeps no reference to its record and
// fetches it by key through the services each time.
class SSMessageCell : public SSMessageCellProtocol {
public:
    explicit SSMessageCell(SSMessageCellServices* services);

    bool mouseInBubble(QPointF point) const override;
    double getHeight() const override;
    void CalcPanelSize() override;
    void drawWithFrame(QPainter& painter, const QRectF& cellFrame) override;
    QString stringValue() const override { return stringValueText_ ? stringValueText_->text : QString(); }
    bool isMessageBubble() const override { return true; }

    void calcSizeDateAndSenderInfo();

    // Measuring steps, by message kind.
    void CalcPanelSize_Text(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Image(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Video(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Audio(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Contact(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_File(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Location(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Other(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_NeedDownload(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Reaction(TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_UrlWithText(TMessageRecord& record, QSizeF resolution);

    // Requests the normal and the pressed bubble; invalid colours stand for none.
    void SetupTheme_BubbleConfig(const TMessageRecord& record, QSizeF resolution, const QColor& bubbleColor,
                                 const QColor& bubbleColorP, const QColor& borderColor, const QColor& borderColorP);
    void SetupTheme_ReactionBubbleConfig(const TMessageRecord& record, QSizeF resolution);
    quint64 getTail(const TMessageRecord&) const { return 0; }

    // Painters, each with the bubble rectangle.
    void PaintOnCanvas_Bubble(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    void PaintOnCanvas_TextMessage(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    void PaintOnCanvas_AudioMessage(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    void PaintOnCanvas_ContactMessage(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    void PaintOnCanvas_FileMessage(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    void PaintOnCanvas_LocationMessage(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    void PaintOnCanvas_NeedDownloadMessage(QPainter& painter, const TMessageRecord& record,
                                           const QRectF& bubbleRect);
    void PaintOnCanvas_OtherMessage(QPainter&, const TMessageRecord&, const QRectF&) {}
    bool PaintOnCanvas_Reaction(QPainter& painter, const TMessageRecord& record, const QRectF& mainBubbleRect);
    void PaintOnCanvas_SenderLeftAndTimeRight(QPainter& painter, const TMessageRecord& record, const QRectF& row);

    // The bubble's rectangle in a row frame, as painting places it.
    QRectF bubbleRectInFrame(const TMessageRecord& record, const QRectF& cellFrame) const;

    // The stable heights (0 to 7) of the seven bars of an audio message's wave, derived from
    // the record so the wave looks the same at every repaint.
    static std::array<int, 7> audioWaveBars(const TMessageRecord& record);
    // The shown name of a file: whole up to 16 characters, else its first 10, "..." and
    // its extension.
    static QString shortFileName(const QString& fileName);
    // A missing attachment's name as its prompt draws it: over 15 characters, its first 10, ".."
    // and its extension.
    static QString shortMissingName(const QString& fileName);

    const QString& bubbleStyle() const { return bubbleStyle_; }
    void setBubbleStyle(const QString& style) { bubbleStyle_ = style; }
    QSizeF FReactionBubbleSize() const { return reactionBubbleSize_; }
    QSizeF textSize() const { return textSize_; }
    QSizeF senderInfoHeightDetailSize() const { return senderDetailSize_; }
    QSizeF senderInfoHeightSimpleSize() const { return senderSimpleSize_; }
    // The preview of a picture or video message, decoded on first use (painting), so a
    // long conversation holds only the pictures that were shown.
    const QImage& attachmentImage() const;
    // The same picture with its corners rounded, from the shared picture cache: what
    // painting draws.
    QImage roundedAttachmentImage() const;
    bool hasAttachmentImage() const { return !attachmentPath_.isEmpty(); }
    // The corner radius of the picture in the preview's own pixels: 14 display points.
    double attachmentCornerRadius() const { return attachmentRadius_; }
    const QString& bubbleConfigKey() const { return bubbleConfigKey_; }
    const QString& bubbleConfigKeyP() const { return bubbleConfigKeyP_; }
    const QString& reactionBubbleConfigKey() const { return reactionBubbleConfigKey_; }
    const QString& reactionBubbleConfigKeyP() const { return reactionBubbleConfigKeyP_; }
    SSMessageCellServices* services() const { return services_; }

private:
    const TMessageRecord* record() const;
    TMessageRecord* recordForUpdate() const;
    double fontOffset() const;
    // d: offset - 2 on paper, else 0.
    double printGrowth() const;
    QColor textColor(const TMessageRecord& record) const;
    void measureBubbleText(TMessageRecord& record, QSizeF resolution, const QString& text);
    void CalcPanelSize_ImageOrVideo(TMessageRecord& record, QSizeF resolution, bool video);
    void setFixedSize(TMessageRecord& record, QSizeF resolution, QSizeF size);

    SSMessageCellServices* services_ = nullptr;
    QSizeF textSize_{0, 0};
    QSizeF reactionBubbleSize_{0, 0};
    mutable QSizeF senderDetailSize_{0, 0};
    mutable QSizeF senderSimpleSize_{0, 0};
    QString attachmentPath_;
    QString attachmentStamp_;
    mutable QImage attachmentImage_;
    mutable bool attachmentLoaded_ = false;
    double attachmentRadius_ = 0;
    QString bubbleStyle_;
    QString bubbleConfigKey_;
    QString bubbleConfigKeyP_;
    QString reactionBubbleConfigKey_;
    QString reactionBubbleConfigKeyP_;
    std::optional<AttributedText> stringValueText_;
    TextBlock stringValue_;
};
