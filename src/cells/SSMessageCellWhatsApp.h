#pragma once

#include "cells/SSMessageCellProtocol.h"
#include "cells/TMessageBitmap.h"
#include "platform/TextLayer.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <optional>

class SSMessageCellServices;
class TMessageRecord;

// The row cell of one WhatsApp or WhatsApp Business message (iPhone sources 1 and 2, Android
// sources 5 and 6): a bubble in the messenger's colours with its content (text, picture,
// video, voice card, contact card, document card, place, waiting attachment, event or call
// card), the quoted message above the content, the reaction bubble under it, the time and the
// delivery ticks in its corner and the two side columns.
//
// Measured once on the main thread (CalcPanelSize); afterwards painting, the row height and
// the hit test read only the fields measuring filled. The record is fetched by key through the
// services each time; the cell keeps no reference to it.
class SSMessageCellWhatsApp : public SSMessageCellProtocol {
public:
    // One item painted inside the main bubble: the rectangle (points, from the bubble's
    // origin) and, for "wxt:" items, the text.
    struct IconEntry {
        QRectF rect;
        std::optional<AttributedText> object;
    };
    // Sorted by key, so painting takes "cac:" before "png:", "svg:" and "wxt:".
    using IconDictionary = std::map<QString, IconEntry>;

    explicit SSMessageCellWhatsApp(SSMessageCellServices* services);

    // ---- protocol ----
    bool mouseInBubble(QPointF point) const override;
    double getHeight() const override;
    void CalcPanelSize() override;
    void drawWithFrame(QPainter& painter, const QRectF& cellFrame) override;
    QString stringValue() const override;
    bool isMessageBubble() const override { return true; }

    // ---- model, looks ----
    // Red for a deleted record, black otherwise.
    QColor GetTextColor() const;
    quint64 GetBorderInBubbleLeft(const TMessageRecord& record, qint32 shrink) const;
    quint64 GetBorderInBubbleRight(const TMessageRecord& record, qint32 shrink) const;
    quint64 GetBorderInBubbleTop(const TMessageRecord& record, qint32 shrink) const;
    quint64 GetBorderInBubbleBottom(const TMessageRecord& record, qint32 shrink) const;
    quint64 GetBorderInBubbleLeft(const TMessageRecord& record) const;
    quint64 GetBorderInBubbleRight(const TMessageRecord& record) const;
    quint64 GetBorderInBubbleTop(const TMessageRecord& record) const;
    quint64 GetBorderInBubbleBottom(const TMessageRecord& record) const;
    // 0 without tail, else 4 (incoming) or 16.
    static quint64 getTail(const TMessageRecord& record);
    static void getBubbleColoriOS(const TMessageRecord& record, QColor& bubbleColor, QColor& borderColor);
    static void getBubbleColoriOSP(const TMessageRecord& record, QColor& bubbleColor, QColor& borderColor);
    static void getBubbleInBubbleColoriOS(const TMessageRecord& record, QColor& bubbleColor,
                                          QColor& borderColor);
    static void getBubbleInBubbleColoriOSP(const TMessageRecord& record, QColor& bubbleColor,
                                           QColor& borderColor);
    static void getBubbleColorAndroid(const TMessageRecord& record, QColor& bubbleColor, QColor& borderColor);
    static void getBubbleColorAndroidP(const TMessageRecord& record, QColor& bubbleColor,
                                       QColor& borderColor);
    static void getBubbleInBubbleColorAndroid(const TMessageRecord& record, QColor& bubbleColor,
                                              QColor& borderColor);
    static void getBubbleInBubbleColorAndroidP(const TMessageRecord& record, QColor& bubbleColor,
                                               QColor& borderColor);
    void SetupTheme_BubbleConfig(const TMessageRecord& record, QSizeF resolution);

    // ---- measuring ----
    void CalcPanelSize_Start_Text(const TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Start_Image(const TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Start_Audio(const TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Start_Contact(const TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Start_File(const TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Start_NeedDownload(const TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Start_Video(const TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Start_Location(const TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Start_Other(const TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Start_UrlWithText(const TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Start_Unknown(const TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_Finish_Audio(const TMessageRecord&) {}
    void CalcPanelSize_Finish_Location(const TMessageRecord& record);
    void CalcPanelSize_Finish_Contact(const TMessageRecord& record);
    void CalcPanelSize_Finish_Image(const TMessageRecord& record, bool showBubbleMask);
    void CalcPanelSize_Finish_Video(const TMessageRecord& record, bool showBubbleMask);
    void CalcPanelSize_Finish_File(const TMessageRecord& record);
    void CalcPanelSize_Finish_NeedDownload(const TMessageRecord& record);
    void CalcPanelSize_AddMusic(const TMessageRecord& record, QSizeF resolution);
    void CalcPanelSize_AddForward(const TMessageRecord& record);
    void CalcPanelSize_AddPlayTriangle(const TMessageRecord& record);
    void CalcPanelSize_AddGif(const TMessageRecord& record);
    void CalcPanelSize_AddContact(const TMessageRecord&) {}
    void AddtoPngIconDictionary(const QString& key, const QRectF& rect,
                                const std::optional<AttributedText>& object = std::nullopt);

    // ---- painting ----
    void PaintOnCanvas(QPainter& painter, const QRectF& rect);
    // The main bubble's rectangle for the row rectangle PaintOnCanvas gets; the hit test uses
    // the same placement.
    QRectF bubbleRectInFrame(const TMessageRecord& record, const QRectF& rect) const;
    void PaintOnCanvas_Bubble(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);
    bool PaintOnCanvas_Bubble_New(QPainter& painter, const TMessageRecord& record, const QRectF& bubbleRect);

    // ---- quoted reply ----
    bool GetReplyInfo(const TMessageRecord& record, QString& mainTag, QString& replyString,
                      QString& replyContact, QString& pngIconResourceNameReply,
                      bool& needDrawReplyThumb) const;
    void CalcPanelSize_Reply(const TMessageRecord& record, QString& pngIconResourceNameReply,
                             QSizeF resolution);
    void AddtoPngIconReplyDictionary(const QString& name, const QRectF& rect);
    void SetupTheme_BubbleInBubbleConfig(const TMessageRecord& record, QSizeF resolution);
    void PaintOnCanvas_BubbleInBubble(QPainter& painter, const TMessageRecord& record,
                                      const QRectF& mainBubbleRect);
    void PaintOnCanvas_BubbleInBubble_FromResource(QPainter& painter, const TMessageRecord& record,
                                                   const QRectF& mainBubbleRect);
    void PaintOnCanvas_BubbleInBubble_FromCache(QPainter& painter, const TMessageRecord& record,
                                                const QRectF& mainBubbleRect);
    void PaintOnCanvas_Reply(QPainter& painter, const TMessageRecord& record, const QRectF& mainBubbleRect);

    // ---- reactions, calls, status ----
    void CalcPanelSize_Reaction(const TMessageRecord& record, QSizeF resolution);
    void SetupTheme_ReactionBubbleConfig(const TMessageRecord& record, QSizeF resolution);
    void PaintOnCanvas_Reaction(QPainter& painter, const TMessageRecord& record,
                                const QRectF& mainBubbleRect);
    void CalcPanelSize_AddMissedCall(const TMessageRecord& record, QSizeF resolution);
    void SetupPanelMessageStatus(const TMessageRecord& record, qint64 messageStatus);

    // ---- side columns ----
    void calcSizeDateAndSenderInfo() const;
    void PaintOnCanvas_SenderLeftAndTimeRight(QPainter& painter, const QRectF& rect) const;
    static QString SecondToDateTimeString(quint64 seconds);

    // ---- fields ----
    const IconDictionary& FPngIconDictionary() const { return icons_; }
    const std::map<QString, QRectF>& FPngIconReplyDictionary() const { return replyIcons_; }
    const std::shared_ptr<TMessageBitmap>& MainBitmap() const { return mainBitmap_; }
    QPointF MainBubbleOffset() const { return mainBubbleOffset_; }
    const CGRect2& FBubbleInBubbleRect2() const { return boxRect_; }
    QSizeF FReplyTextOriSize() const { return replyTextSize_; }
    const CGRect2& FTextOriRect2() const { return textRect_; }
    const CGRect2& FContactOriRect2() const { return nameRect_; }
    QSizeF FSenderInfoOriSize() const { return senderInfoSize_; }
    const CGRect2& FTimeOriRect2() const { return timeRect_; }
    QSizeF FReactionBubbleSize() const { return reactionSize_; }
    QSizeF senderInfoHeightDetailSize() const { return senderDetailSize_; }
    QSizeF senderInfoHeightSimpleSize() const { return senderSimpleSize_; }
    const CGRect2& FPngIconRect2() const { return iconRect_; }
    const AttributedText& AttributedStringContactName() const { return contactName_; }
    const AttributedText& AttributedStringTime() const { return time_; }
    const AttributedText& AttributedStringSenderSimple() const { return senderSimple_; }
    const AttributedText& AttributedStringSenderDetail() const { return senderDetail_; }
    const AttributedText& AttributedStringReplyContactName() const { return replyContactName_; }
    const AttributedText& AttributedStringReplyText() const { return replyText_; }
    const QImage& FReplyThumbBitmap() const { return replyThumb_; }
    const QString& bubbleConfigKey() const { return bubbleConfigKey_; }
    const QString& bubbleConfigKeyP() const { return bubbleConfigKeyP_; }
    const QString& replyBubbleConfigKey() const { return replyBubbleConfigKey_; }
    const QString& replyBubbleConfigKeyP() const { return replyBubbleConfigKeyP_; }
    const QString& reactionBubbleConfigKey() const { return reactionBubbleConfigKey_; }
    const QString& reactionBubbleConfigKeyP() const { return reactionBubbleConfigKeyP_; }
    bool SimpleBubble() const { return simpleBubble_; }
    SSMessageCellServices* services() const { return services_; }

private:
    const TMessageRecord* record() const;
    double fontOffset() const;
    // The theme setting of the cell's source family ("CONST_CURRENTTHEME_IOSWHATSAPP" or
    // "CONST_CURRENTTHEME_ANDROIDWHATSAPP", default "2"); empty for other sources.
    QString theme() const;
    bool isiOSSource() const { return messageSource_ == 1 || messageSource_ == 2; }
    bool isAndroidSource() const { return messageSource_ == 5 || messageSource_ == 6; }
    // Loads a picture or video preview into MainBitmap (Image and Video layouts).
    void loadPicture(const TMessageRecord& record, QSizeF resolution, double cornerRadius, bool video);
    // The picture's placement (zero without a picture).
    CGRect2 picRect() const;
    // The icon of two SVG resources composed once per resolution and kept in the settings
    // store; answers its key there.
    QString composedIcon(const QString& background, const QString& symbol, QSizeF resolution) const;
    // The quoted author's name for a JID (empty JID: empty).
    QString replyAuthor(const TMessageRecord& record, const QString& jid) const;
    QColor contactColor(const TMessageRecord& record, bool inReply) const;

    SSMessageCellServices* services_ = nullptr;
    IconDictionary icons_;
    std::map<QString, QRectF> replyIcons_;
    std::shared_ptr<TMessageBitmap> mainBitmap_;
    QPointF mainBubbleOffset_{0, 0};
    CGRect2 boxRect_;
    QSizeF replyTextSize_{0, 0};
    CGRect2 textRect_;
    CGRect2 nameRect_;
    QSizeF senderInfoSize_{0, 0};
    CGRect2 timeRect_;
    QSizeF reactionSize_{0, 0};
    mutable QSizeF senderDetailSize_{0, 0};
    mutable QSizeF senderSimpleSize_{0, 0};
    CGRect2 iconRect_;
    AttributedText contactName_;
    AttributedText time_;
    AttributedText senderSimple_;
    AttributedText senderDetail_;
    AttributedText replyContactName_;
    AttributedText replyText_;
    QImage replyThumb_;
    QString bubbleConfigKey_;
    QString bubbleConfigKeyP_;
    QString replyBubbleConfigKey_;
    QString replyBubbleConfigKeyP_;
    QString reactionBubbleConfigKey_;
    QString reactionBubbleConfigKeyP_;
    bool simpleBubble_ = false;
    // Measuring's own state: the picture flags of step 10.
    bool hasText_ = true;
    // The side columns' texts (detailed and short form), composed on first paint; laying
    // them out is left to the text layer's shared cache, where equal texts meet.
    mutable QString senderColumn_[2];
    mutable QString dateColumn_[2];
};
