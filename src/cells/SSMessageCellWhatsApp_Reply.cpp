// SSMessageCellWhatsApp: the quoted message, the reaction bubble, the call card and the
// delivery mark.
#include "cells/BubbleImages.h"
#include "cells/PreviewFiles.h"
#include "cells/SSMessageCellCommon.h"
#include "cells/SSMessageCellServices.h"
#include "cells/SSMessageCellWhatsApp.h"
#include "model/MessageCodes.h"
#include "model/NSData_Conversion.h"
#include "model/TMessageIndexRecord.h"
#include "model/TMessageRecord.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace SSMessageCellCommon;

namespace {

// Only the Received direction counts as incoming.
bool isIncoming(const TMessageRecord& record) { return record.Direction() == DirectionCode::Received; }

// Bold and alignment are set here, with left alignment by default. The font size is passed in with
// the font offset already added.
AttributedText textOf(const QString& text, double size, bool bold, const QColor& color,
                      Qt::Alignment alignment = Qt::AlignLeft) {
    AttributedText attributed;
    attributed.text = text;
    attributed.font = AppFont::font(size, bold);
    attributed.color = color;
    attributed.alignment = alignment;
    return attributed;
}

// The text wraps at the given width, and only its height is capped; the width comes back as
// measured.
QSizeF measureWithin(const AttributedText& text, double width, double height) {
    const QSizeF size = TextLayer::measure(text, width);
    return {size.width(), std::min(size.height(), height)};
}

QColor rgbF(double red, double green, double blue) { return QColor::fromRgbF(red, green, blue, 1.0); }

}  // namespace

// ---- quoted reply ----

QString SSMessageCellWhatsApp::replyAuthor(const TMessageRecord& record, const QString& jid) const {
    // An empty JID, or missing services, gives an empty author. Either the iOS owner's own ID or
    // the JID "0" (from any source) gives "You ". Otherwise the looked-up name is used, and the
    // JID itself when no name is found.
    if (jid.isEmpty() || !services_) return {};
    if (isiOSSource()) {
        const QString owner = services_->GetMyID(messageSource_, record.MyIDIndex());
        if (!owner.isEmpty() && owner == jid) return QStringLiteral("You ");
    }
    if (jid == QLatin1String("0")) return QStringLiteral("You ");
    QString name;
    if (isiOSSource()) {
        // When the conversation list or the conversation is not found, the name stays empty and
        // the JID is returned.
        if (const TMessageIndexRecordDictionary* conversations =
                services_->GetMessageIndexList(messageSource_, messageDBTypeMain_)) {
            if (const TMessageIndexRecordPtr conversation =
                    conversations->value(record.MessageIndexRecordKey()))
                name = conversation->GetContactName(jid, 0, 20);
        }
    } else {
        // Android keeps the author's JID row id: the conversation's member, the address book,
        // else the number of that row (never the row id itself).
        name = services_->GetContactNameFromJID(messageSource_, record, jid, 0, 20);
    }
    return name.isEmpty() ? jid : name;
}

bool SSMessageCellWhatsApp::GetReplyInfo(const TMessageRecord& record, QString& mainTag, QString& replyString,
                                         QString& replyContact, QString& pngIconResourceNameReply,
                                         bool& needDrawReplyThumb) const {
    // All outputs are cleared first, so a false return leaves them empty except mainTag, which
    // holds the unknown tag.
    replyString = QString();
    replyContact = QString();
    pngIconResourceNameReply = QString();
    needDrawReplyThumb = false;
    mainTag = record.GetAdditionalInfo(QStringLiteral("Reply_Type")).toString();
    const QString caption = record.GetAdditionalInfo(QStringLiteral("Reply_Content_Caption")).toString();
    // A non-empty caption always wins over the branch's fallback text.
    const auto captionOr = [&](const QString& fallback) { return caption.isEmpty() ? fallback : caption; };
    bool lookUp = true;
    if (mainTag == QLatin1String("<01>")) {
        // This tag takes only the caption and never looks up an author.
        replyString = caption;
        lookUp = false;
    } else if (mainTag == QLatin1String("<0a>")) {
        replyString = caption;
    } else if (mainTag == QLatin1String("<1a>")) {
        replyString = captionOr(QStringLiteral("Photo"));
        pngIconResourceNameReply = QStringLiteral("whatsappreplyphoto2x");
        needDrawReplyThumb = true;
    } else if (mainTag == QLatin1String("<22>")) {
        replyString = caption;
        pngIconResourceNameReply = QStringLiteral("whatsappreplycontact2x");
    } else if (mainTag == QLatin1String("<2a>")) {
        replyString = QStringLiteral("Location");
        pngIconResourceNameReply = QStringLiteral("whatsappreplylocation2x");
        needDrawReplyThumb = true;
    } else if (mainTag == QLatin1String("<3a>")) {
        replyString = caption;
        pngIconResourceNameReply = QStringLiteral("whatsappreplydoc2x");
        needDrawReplyThumb = true;
    } else if (mainTag == QLatin1String("<42>")) {
        const qint64 seconds =
            record.GetAdditionalInfo(QStringLiteral("Reply_Content_MOVIEDURATION"), 0).toLongLong();
        // A negative duration is clamped to 0, so -5 gives "0:00".
        replyString = SecondToDateTimeString(quint64(std::max<qint64>(0, seconds)));
        pngIconResourceNameReply = QStringLiteral("whatsappreplyaudio2x");
    } else if (mainTag == QLatin1String("<4a>")) {
        replyString = captionOr(QStringLiteral("Video"));
        pngIconResourceNameReply = QStringLiteral("whatsappreplyvideo2x");
        needDrawReplyThumb = true;
    } else if (mainTag == QLatin1String("<4b>")) {
        replyString = captionOr(QStringLiteral("Video Message"));
        pngIconResourceNameReply = QStringLiteral("whatsappreplyvideo2x");
        needDrawReplyThumb = true;
    } else if (mainTag == QLatin1String("<4c>")) {
        replyString = QStringLiteral("Live location");
        pngIconResourceNameReply = QStringLiteral("whatsappreplylivelocation2x");
    } else {
        // Any unlisted tag returns false, and both the size pass and the paint pass then skip the
        // reply.
        return false;
    }
    if (lookUp)
        replyContact = replyAuthor(
            record, record.GetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_Jid")).toString());
    return true;
}

void SSMessageCellWhatsApp::AddtoPngIconReplyDictionary(const QString& name, const QRectF& rect) {
    // A repeated name overwrites the rectangle already stored under it.
    replyIcons_[name] = rect;
}

void SSMessageCellWhatsApp::CalcPanelSize_Reply(const TMessageRecord& record,
                                                QString& pngIconResourceNameReply, QSizeF resolution) {
    QString tag, line, author;
    bool needThumb = false;
    // Without a known reply tag nothing changes, so boxRect_ keeps whatever size it already had.
    if (!GetReplyInfo(record, tag, line, author, pngIconResourceNameReply, needThumb)) return;
    const double offset = fontOffset();
    const double L = GetBorderInBubbleLeft(record), R = GetBorderInBubbleRight(record);
    const double T = GetBorderInBubbleTop(record), B = GetBorderInBubbleBottom(record);
    const double L2 = GetBorderInBubbleLeft(record, 2), R2 = GetBorderInBubbleRight(record, 2);
    const double T2 = GetBorderInBubbleTop(record, 2), B2 = GetBorderInBubbleBottom(record, 2);

    replyContactName_ = textOf(author, 12 + offset, true, contactColor(record, true));
    // The author must fit in 260 points minus the inner side borders. Its height is capped at 18
    // and then raised to at least 15.
    const QSizeF nameSize = measureWithin(replyContactName_, 260 - (L2 + R2), 18);
    const double nameHeight = std::ceil(std::max(15.0, nameSize.height()));

    if (!line.isEmpty()) {
        replyText_ = textOf(line, 12 + offset, false, rgbF(0.4588235, 0.4588235, 0.4588235));
        // The quoted line wraps at 260 minus the outer side borders. Its height is at least 20 and
        // is rounded up.
        const QSizeF s = measureWithin(replyText_, 260 - (L + R), 2048);
        replyTextSize_ = QSizeF(std::ceil(s.width()), std::ceil(std::max(20.0, s.height())));
    }

    boxRect_.leftBorder = L2;
    boxRect_.rightBorder = R2;
    boxRect_.topBorder = T2;
    boxRect_.bottomBorder = B2;
    // For example, a 15-point name, a 20-point line, inner borders of 4 and outer borders of 6
    // give BH = 15 + 20 + 8 + 12 = 55.
    const double BH = nameHeight + replyTextSize_.height() + T2 + B2 + T + B;

    // The thumbnail is decoded only once, while replyThumb_ is still null, and only from bytes
    // that begin with the JPEG start marker ffd8.
    if (needThumb && replyThumb_.isNull()) {
        const QByteArray bytes =
            record.GetAdditionalInfo(QStringLiteral("Reply_Content_ThumbData")).toByteArray();
        if (bytes.size() >= 3 &&
            NSData_Conversion::hexadecimalString(bytes.left(2)) == QLatin1String("ffd8")) {
            const QImage decoded = readPictureBytes(bytes);
            // The thumbnail is square and fills the box's inner height less 4: a BH of 55 with
            // inner borders of 4 gives a 43-point square, rounded 6 on its right corners.
            const double side = BH - T2 - B2 - 4;
            if (!decoded.isNull() && side > 0)
                replyThumb_ = makeRoundedCornerImage(
                    decoded, BubbleCorner::TopRight | BubbleCorner::BottomRight, false, false, side, side, 6);
        }
    }
    const double thumbWidth = replyThumb_.isNull() ? 0 : std::trunc(double(replyThumb_.width()));
    double iconWidth = 0;
    if (!pngIconResourceNameReply.isEmpty()) {
        const QImage icon = commonController::sharedInstance().getResourceByName(pngIconResourceNameReply,
                                                                                 QStringLiteral("png"));
        // The icon resource is taken as double resolution, so half its pixel width is counted.
        iconWidth = std::trunc(icon.width() / 2.0);
    }
    // The content is as wide as whichever is wider, the author or the icon plus the line, and the
    // thumbnail is added to both.
    const double content =
        std::max(std::ceil(nameSize.width()) + thumbWidth, iconWidth + replyTextSize_.width() + thumbWidth);
    boxRect_.size = QSizeF(content + L + R + L2 + R2, BH);
    // The size must be set before the configurations are requested, and painting reads both.
    SetupTheme_BubbleInBubbleConfig(record, resolution);
}

void SSMessageCellWhatsApp::SetupTheme_BubbleInBubbleConfig(const TMessageRecord& record, QSizeF resolution) {
    if (!services_) return;
    QColor fill, border, back, backBorder;
    QColor fillP, borderP, backP, backBorderP;
    // Sources other than iOS and Android leave all eight colours default-constructed.
    if (isiOSSource()) {
        getBubbleInBubbleColoriOS(record, fill, border);
        getBubbleColoriOS(record, back, backBorder);
        getBubbleInBubbleColoriOSP(record, fillP, borderP);
        getBubbleColoriOSP(record, backP, backBorderP);
    } else if (isAndroidSource()) {
        getBubbleInBubbleColorAndroid(record, fill, border);
        getBubbleColorAndroid(record, back, backBorder);
        getBubbleInBubbleColorAndroidP(record, fillP, borderP);
        getBubbleColorAndroidP(record, backP, backBorderP);
    }
    const double radius = 12;
    // A configuration is created only when its key is missing, so repeated rows with the same
    // colours reuse one. The 40 by 36 size is the template handed to setupBubblesConfig.
    auto request = [&](const QColor& f, const QColor& b, const QColor& background) {
        const QString key =
            services_->getBubbleConfigKey(f, b, background, 0, false, nullptr, resolution, radius);
        if (!services_->hasBubbleConfig(key))
            services_->setupBubblesConfig(f, b, background, 0, false, nullptr, resolution, QSizeF(40, 36),
                                          radius);
        return key;
    };
    replyBubbleConfigKey_ = request(fill, border, back);
    // The pressed key is built from the pressed colour set. The box painter uses it only while
    // pressed_ is set.
    replyBubbleConfigKeyP_ = request(fillP, borderP, backP);
}

void SSMessageCellWhatsApp::PaintOnCanvas_Reply(QPainter& painter, const TMessageRecord& record,
                                                const QRectF& mainBubbleRect) {
    // An empty box or an unknown tag draws nothing.
    if (boxRect_.size.width() == 0 || boxRect_.size.height() == 0) return;
    QString tag, line, author, iconName;
    bool needThumb = false;
    if (!GetReplyInfo(record, tag, line, author, iconName, needThumb)) return;
    const double mx = mainBubbleRect.x(), my = mainBubbleRect.y(), mw = mainBubbleRect.width();
    const double h0 = nameRect_.size.height();
    const double bl = boxRect_.leftBorder, bt = boxRect_.topBorder, bb = boxRect_.bottomBorder;
    const double BW = boxRect_.size.width(), BH = boxRect_.size.height();
    const double TH = replyTextSize_.height();
    const double T2 = GetBorderInBubbleTop(record, 2), R2 = GetBorderInBubbleRight(record, 2);
    const double B0 = GetBorderInBubbleBottom(record, 0);

    double iconWidth = 0;
    commonController& common = commonController::sharedInstance();
    // Each icon prefers its @2x copy. When the stored rectangle has no size, the plain image's
    // pixel size is used. The icon is placed from the box's left border and the bubble's top, and
    // iconWidth ends up as the last drawn icon's width.
    for (const auto& [name, rect] : replyIcons_) {
        QImage image = common.getResourceByName(name + QStringLiteral("@2x"), QStringLiteral("png"));
        if (image.isNull()) image = common.getResourceByName(name, QStringLiteral("png"));
        QImage plain = common.getResourceByName(name, QStringLiteral("png"));
        if (image.isNull()) continue;
        const QSizeF size = rect.width() == 0 || rect.height() == 0 ? QSizeF(plain.size()) : rect.size();
        painter.drawImage(QRectF(QPointF(mx + bl + rect.x(), my + rect.y()), size), image);
        iconWidth = std::trunc(size.width());
    }

    // The author sits 12 points in from the box's left edge and 9 points below its inner top.
    TextLayer::draw(painter, QRectF(mx + bl + 12, my + h0 + T2 + 9, BW - R2, TH), replyContactName_);
    if (!replyText_.isEmpty()) {
        // The quoted line starts after the icon and a 2-point gap, or right at the author's x when
        // no icon was drawn.
        const double x = mx + bl + 12 + (iconWidth != 0 ? iconWidth + 2 : 0);
        // The line is placed against the bottom of the box rather than below the author.
        const double y = my + h0 + BH - bb - T2 + 9 - B0 - TH;
        // One point more than measured, so rounding never wraps the measured line.
        TextLayer::draw(painter, QRectF(x, y, replyTextSize_.width() + 1, replyTextSize_.height()),
                        replyText_);
    }

    // The author's bar, rounded on its left side.
    const double x0 = mx + bl + 2, y0 = my + h0 + bt, h = BH - bt - bb - 3;
    // The bar is 6 points wide, inset 3 at the top and bottom. Its left corners curve with a
    // radius of 3, and closing the path draws its right edge straight.
    QPainterPath bar;
    bar.moveTo(x0 + 6, y0 + 3);
    bar.cubicTo(x0 + 3, y0 + 3, x0, y0 + 6, x0, y0 + 9);
    bar.lineTo(x0, y0 + h - 6);
    bar.cubicTo(x0, y0 + h - 3, x0 + 3, y0 + h, x0 + 6, y0 + h);
    bar.closeSubpath();
    painter.fillPath(bar, contactColor(record, true));

    // The thumbnail sits 2 points inside the main bubble's right inner border and 2 below the
    // box's top border.
    if (!replyThumb_.isNull())
        painter.drawImage(
            QPointF(mx + mw - R2 - std::trunc(double(replyThumb_.width())) - 2, my + h0 + bt + 2),
            replyThumb_);
}

// ---- reactions ----

void SSMessageCellWhatsApp::CalcPanelSize_Reaction(const TMessageRecord& record, QSizeF resolution) {
    // The size is reset first, so a message without reactions gets a zero size. The configuration
    // key is left as it was.
    reactionSize_ = QSizeF(0, 0);
    const QVariant value = record.GetAdditionalInfo(QStringLiteral("MessageReaction"));
    if (!value.isValid() || value.isNull()) return;
    const QVariantMap reactions = value.toMap();
    AttributedText text = textOf(QString(), 12 + fontOffset(), false, GetTextColor(), Qt::AlignHCenter);
    double width = 0, lastHeight = 0;
    qint64 total = 0;
    // QVariantMap iterates in key order, so this pass and the paint pass walk the reactions in the
    // same order. The height comes from the last key measured.
    for (auto it = reactions.constBegin(); it != reactions.constEnd(); ++it) {
        text.text = it.key();
        const QSizeF size = TextLayer::measure(text, 60);
        width += size.width();
        lastHeight = std::trunc(size.height());
        total += it.value().toLongLong();
    }
    double extra = 0;
    // The count is shown only when the summed counts reach 2.
    if (total >= 2) {
        text.text = QString::number(total);
        width += TextLayer::measure(text, 60).width();
        extra = 2;
    }
    // For example, two reactions 16 wide and 17 tall with a total of 3 and a count 8 wide give 40
    // + 14 + 4 + 2 = 60 by 29.
    reactionSize_ = QSizeF(width + 14 + 2 * double(reactions.size()) + extra, lastHeight + 12);
    SetupTheme_ReactionBubbleConfig(record, resolution);
}

void SSMessageCellWhatsApp::SetupTheme_ReactionBubbleConfig(const TMessageRecord&, QSizeF resolution) {
    if (!services_) return;
    QColor fill, border;
    // Only iOS and Android sources get the white fill and grey border. Others pass invalid
    // colours.
    if (isiOSSource() || isAndroidSource()) {
        fill = rgbF(1, 1, 1);
        border = rgbF(0.9176471, 0.9176471, 0.9176471);
    }
    // On any paint target other than 0 the radius follows the font offset: an offset of 4 gives
    // 13.
    const double radius = paintTarget_ == 0 ? 12 : 12 + (fontOffset() - 2) / 2;
    const QString key =
        services_->getBubbleConfigKey(fill, border, QColor(), 0, false, nullptr, resolution, radius);
    if (!services_->hasBubbleConfig(key))
        services_->setupBubblesConfig(fill, border, QColor(), 0, false, nullptr, resolution, QSizeF(36, 32),
                                      radius);
    reactionBubbleConfigKey_ = key;
    // The pressed key is the same as the normal one, so pressing does not change the reaction
    // bubble.
    reactionBubbleConfigKeyP_ = key;
}

void SSMessageCellWhatsApp::PaintOnCanvas_Reaction(QPainter& painter, const TMessageRecord& record,
                                                   const QRectF& mainBubbleRect) {
    if (reactionBubbleConfigKey_.isEmpty() || !services_) return;
    // Under theme "1" no reaction is drawn, although CalcPanelSize_Reaction has already sized it.
    if (theme() == QStringLiteral("1")) return;
    const QString& key = pressed_ && !reactionBubbleConfigKeyP_.isEmpty() ? reactionBubbleConfigKeyP_
                                                                          : reactionBubbleConfigKey_;
    const double PW = reactionSize_.width(), PH = reactionSize_.height();
    // The reaction is right-aligned to the bubble and hangs from 6 points above the bubble's
    // bottom, the overlap that getHeight allows for.
    const QRectF place(mainBubbleRect.x() + mainBubbleRect.width() - PW,
                       mainBubbleRect.y() + mainBubbleRect.height() - 6, PW, PH);
    // If the configured bubble fails to draw, its contents are skipped as well.
    if (!services_->drawBubbleConfig(painter, key, place)) return;
    const QVariantMap reactions = record.GetAdditionalInfo(QStringLiteral("MessageReaction")).toMap();
    AttributedText text = textOf(QString(), 12 + fontOffset(), false, GetTextColor(), Qt::AlignHCenter);
    double x = std::trunc(place.x() + 8);
    qint64 total = 0;
    const auto drawOne = [&](const QString& value) {
        text.text = value;
        const QSizeF size = TextLayer::measure(text, 60);
        // Each item is centred vertically in the reaction bubble. The next one starts 2 points
        // after it, and x is truncated to whole points.
        const double rise = nearest((PH - size.height()) / 2);
        TextLayer::draw(painter, QRectF(x, place.y() + rise, size.width(), size.height()), text);
        x = std::trunc(x + size.width() + 2);
    };
    for (auto it = reactions.constBegin(); it != reactions.constEnd(); ++it) {
        drawOne(it.key());
        total += it.value().toLongLong();
    }
    if (total >= 2) drawOne(QString::number(total));
}

// ---- calls ----

void SSMessageCellWhatsApp::CalcPanelSize_AddMissedCall(const TMessageRecord& record, QSizeF resolution) {
    // The call card replaces boxRect_'s size, so the reply-box and reply painters treat it as a
    // filled box. Its icon and two text lines go into the icon dictionary at positions relative to
    // the bubble, below the name row.
    const QVariant callType =
        record.GetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_CALLTYPE"));
    const QVariant groupCall =
        record.GetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_GROUPCALL"));
    const qint64 duration =
        record.GetAdditionalInfo(QStringLiteral("ZWAMEDIAITEM_ZMETADATA_CALL_DURATION"), 0).toLongLong();
    const bool video = callType.isValid() && callType.toLongLong() == 1;
    // A missing group-call value counts as 0, and only more than one invitee makes a group call.
    const qint64 invited = groupCall.isValid() ? groupCall.toLongLong() : 0;
    const bool group = invited > 1;
    const bool incoming = isIncoming(record);
    const bool answered = duration > 0;

    // The card is 240 wide for a group call, 200 for an unanswered incoming video call and 180
    // otherwise, and always 80 tall.
    const double width = group ? 240 : (incoming && video && !answered ? 200 : 180);
    boxRect_.size = QSizeF(width, 80);

    QString background, symbol;
    if (incoming) {
        background = QStringLiteral("circle-ffffff");
        symbol = video ? QStringLiteral("camera-video-fill-in") : QStringLiteral("telephone-inbound-fill");
        // An unanswered incoming call always gets the missed symbol. An unanswered outgoing call
        // gets it only from Android sources.
        if (!answered) symbol += QStringLiteral("-missed");
    } else {
        background = QStringLiteral("circle-effae9");
        symbol = video ? QStringLiteral("camera-video-fill-out") : QStringLiteral("telephone-outbound-fill");
        if (isAndroidSource() && !answered) symbol += QStringLiteral("-missed");
    }
    // The composed key is stored under the "cac" kind, which PaintOnCanvas resolves through the
    // shared variable store.
    const QString key = composedIcon(background, symbol, resolution);
    const double x0 = 14 + (incoming ? 6 : 0);
    const double y0 = nameRect_.size.height() + 14;
    AddtoPngIconDictionary(QStringLiteral("cac:") + key, QRectF(x0, y0, 52, 52));

    const double offset = fontOffset();
    const QColor black = QColor::fromRgbF(0, 0, 0, 1);
    // An answered call shows its seconds, for example "42 sec". A group call puts this after the
    // invitee count: "3 invited · 42 sec".
    const QString detail =
        answered ? QStringLiteral("%1 sec").arg(duration)
                 : (incoming ? QStringLiteral("Tap to call back") : QStringLiteral("No answer"));
    QString first, second;
    if (group) {
        first = QStringLiteral("Group call");
        second = QStringLiteral("%1 invited · %2").arg(invited).arg(detail);
    } else if (incoming && video && !answered) {
        first = QStringLiteral("Missed video call");
        second = QStringLiteral("Tap to call back");
    } else {
        first = video ? QStringLiteral("Video call") : QStringLiteral("Voice call");
        second = detail;
    }
    // The second line sits 20 points below the first. Both lines start 56 points right of the
    // icon's left edge, past the 52-point icon.
    AddtoPngIconDictionary(QStringLiteral("wxt:whatsappcall1"), QRectF(x0 + 56, y0 + 8, 128, 60),
                           textOf(first, 12 + offset, true, black));
    AddtoPngIconDictionary(QStringLiteral("wxt:whatsappcall2"), QRectF(x0 + 56, y0 + 28, 128, 60),
                           textOf(second, 12 + offset, false, black));
}

// ---- delivery mark ----

void SSMessageCellWhatsApp::SetupPanelMessageStatus(const TMessageRecord& record, qint64 messageStatus) {
    // Each status maps to an svg mark by source. Failure marks go outside the bubble's right edge,
    // centred and 16 points square. Every other mark goes in a box near the bottom-right inner
    // corner. A status with no mapping adds nothing.
    const double RW = mainBubbleSize_.width(), RH = mainBubbleSize_.height();
    const double Rr = GetBorderInBubbleRight(record), Bb = GetBorderInBubbleBottom(record);
    const double th = timeRect_.size.height(), tr = timeRect_.rightBorder;
    const auto tickBox = [&](bool stopwatch) {
        const double side = th + (stopwatch ? 4 : 6);
        // The tick box is as tall as the time plus 6, or plus 4 for the stopwatch. On iOS, a
        // 200-wide bubble with a right border of 8 puts it at x = 176; Android also subtracts the
        // time's right border.
        return QRectF(RW - Rr - 16 - (isAndroidSource() ? tr : 0), RH - Bb - th - 2, side, side);
    };
    const QRectF outside(RW + 2, nearest((RH - 16) / 2), 16, 16);
    const qint64 type = record.GetAdditionalInfo(QStringLiteral("MessageType"), 0).toLongLong();
    QString mark;
    QRectF place;
    if (isiOSSource()) {
        switch (messageStatus) {
            case 1:
                mark = QStringLiteral("check2");
                break;
            case 2:
            case 6:
                mark = QStringLiteral("check2-all");
                break;
            case 5:
            case 8:
                mark = QStringLiteral("check2-all-blue");
                break;
            case 9:
                mark = QStringLiteral("stopwatch");
                break;
            case 0:
            case 3:
                // A type-59 message with status 0 or 3 gets no mark, which matches
                // bubbleRectInFrame not shifting it.
                if (type != 59) mark = QStringLiteral("exclamation-circle-fill");
                break;
            default:
                break;
        }
        place = messageStatus == 0 || messageStatus == 3 ? outside : tickBox(messageStatus == 9);
    } else if (isAndroidSource()) {
        switch (messageStatus) {
            case 4:
                mark = QStringLiteral("check2");
                break;
            case 5:
                mark = QStringLiteral("check2-all");
                break;
            case 13:
                mark = QStringLiteral("check2-all-blue");
                break;
            case 0:
                // An undelivered status 0 shows the stopwatch. A delivered one shows the failure
                // mark, outside the bubble.
                mark = record.UnixTimeDelivered() == 0 ? QStringLiteral("stopwatch")
                                                       : QStringLiteral("exclamation-circle-fill");
                break;
            case 1:
                mark = QStringLiteral("exclamation-circle-fill");
                break;
            default:
                break;
        }
        place = mark == QLatin1String("exclamation-circle-fill")
                    ? outside
                    : tickBox(mark == QLatin1String("stopwatch"));
    }
    // The "svg" kind makes PaintOnCanvas render the mark at the resolution scale.
    if (!mark.isEmpty()) AddtoPngIconDictionary(QStringLiteral("svg:") + mark, place);
}
