#pragma once

#include "model/TMessageIndexRecord.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;
class SSMessageIndexView;

// One row of the conversation list. It holds only its conversation's key and looks the
// record up again at every layout and drawing step, so it always shows the record as it
// is. Four looks by message source: iOS Messages (0), WhatsApp and WhatsApp Business (1, 2,
// 5, 6), Android messages (4) and Messenger (3); any other source lays out and draws
// nothing. Owned by its list; main thread only.
class SSMessageIndexCell {
public:
    // A member of a group picture: side, position from the picture's top-left corner and
    // the initials' font size, in whole points.
    struct GroupMember {
        int side = 0;
        int x = 0;
        int y = 0;
        int fontSize = 0;
    };

    SSMessageIndexCell();

    // Layout step: frames and picture of the look (the argument of the original is unused).
    void calcDrawInfo();
    // Drawing step: uses only what the layout step left.
    void drawWithFrame(QPainter& painter);
    // A left-button press outside edit mode makes this row the list's pressed row.
    bool trackMouse(Qt::MouseButton button);

    QString GetIndexAddress() const;
    QString GetIndexText() const;
    qint64 GetIndexUnixTime() const;

    // The date text of a time against the present moment: the weekday within the same ISO
    // week (of the same week-based year), else "MMM d, yyyy", in the current locale.
    static QString dateText(qint64 unixTime, const QDateTime& now);
    // The clock of the date rule; tests set a fixed one. An empty function restores the
    // system clock.
    static void setClock(std::function<QDateTime()> clock);
    static QDateTime now();

    // The k-th (1 to 4) member of a group picture of side s with n participants.
    static GroupMember groupMember(qsizetype n, int k, int s);
    // The stand-by picture key of a look for a conversation kind; empty when the record's
    // own key is to be used unchanged.
    static QString standbyIconKey(quint64 source, bool iosTheme2, qint64 iosVersion, qint64 indexType);
    // A picture made circular on a side x side canvas with the initials written on it.
    static QImage roundPicture(const QImage& picture, int side, const QString& initials, int fontSize);

    qint64 tag() const { return tag_; }
    void setTag(qint64 tag) { tag_ = tag; }
    SSMessageIndexView* controlView() const { return controlView_; }
    void setControlView(SSMessageIndexView* view) { controlView_ = view; }

    QRectF addressFrame() const { return addressFrame_; }
    void setAddressFrame(const QRectF& frame) { addressFrame_ = frame; }
    QRectF dateFrame() const { return dateFrame_; }
    void setDateFrame(const QRectF& frame) { dateFrame_ = frame; }
    QRectF arrowFrame() const { return arrowFrame_; }
    void setArrowFrame(const QRectF& frame) { arrowFrame_ = frame; }
    QRectF arrowS() const { return arrowS_; }
    void setArrowS(const QRectF& frame) { arrowS_ = frame; }
    QRectF textFrame() const { return textFrame_; }
    void setTextFrame(const QRectF& frame) { textFrame_ = frame; }
    QRectF iconRect() const { return iconRect_; }
    quint64 MessageSource() const { return messageSource_; }
    void setMessageSource(quint64 source) { messageSource_ = source; }
    quint64 MessageDBTypeMain() const { return messageDBTypeMain_; }
    void setMessageDBTypeMain(quint64 type) { messageDBTypeMain_ = type; }
    QString MessageIndexRecordKey() const { return messageIndexRecordKey_; }
    void setMessageIndexRecordKey(const QString& key) { messageIndexRecordKey_ = key; }
    QImage IconImage() const { return iconImage_; }
    void setIconImage(const QImage& image) { iconImage_ = image; }

private:
    enum class Look { None, iOSSMS, WhatsApp, AndroidSMS, Messenger };
    Look look() const;
    TMessageIndexRecordPtr conversation() const;
    QRectF rowRect() const;
    bool editMode() const;
    bool iosTheme2() const;

    void calcSizeiOSSMS(TMessageIndexRecord& record);
    void calcSizeAndroidSMS(TMessageIndexRecord& record);
    void calcSizeWhatsAppWABusiness(TMessageIndexRecord& record);
    void calcSizeMessenger(TMessageIndexRecord& record);
    void pictureFromFile(const TMessageIndexRecord& record);
    void standbyPicture(TMessageIndexRecord& record);
    QImage groupPicture(const TMessageIndexRecord& record) const;
    void framesWhatsAppMessenger(const TMessageIndexRecord& record);
    void draw(QPainter& painter, bool dateOnlyWhenSet);

    QRectF addressFrame_;
    QRectF dateFrame_;
    QRectF arrowFrame_;
    QRectF textFrame_;
    QRectF iconRect_;
    quint64 messageSource_ = 0;
    quint64 messageDBTypeMain_ = 0;
    QString messageIndexRecordKey_;
    QImage iconImage_;
    QRectF arrowS_;

    qint64 tag_ = 0;
    SSMessageIndexView* controlView_ = nullptr;
};
