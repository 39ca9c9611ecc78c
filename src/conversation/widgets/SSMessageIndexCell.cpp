/*
 * Lays out and paints one row of the conversation list, reading the row's record afresh from the
 * host through the list view at every step. The view calls calcDrawInfo, which picks a look from
 * the message source and fills the frames and the picture, then drawWithFrame, which paints only
 * from those frames, the picture and the colour and image values the view stored for the list's
 * theme. The picture is kept in the cell between passes, so each look only replaces it when it
 * finds a new one. The date rule's clock is one function shared by all cells.
 */
#include "conversation/widgets/SSMessageIndexCell.h"

#include "cells/BubbleImages.h"
#include "conversation/widgets/SSMessageIndexHost.h"
#include "conversation/widgets/SSMessageIndexView.h"
#include "model/commonController.h"
#include "platform/AppFont.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Radius and canvas of a one-to-one picture, in points.
constexpr int kPictureSide = 50;

// A function-local static, so every cell and every thread sees the same clock; it stays empty
// until setClock is given one.
std::function<QDateTime()>& clockFunction() {
    static std::function<QDateTime()> clock;
    return clock;
}

// Turns a Latin-1 literal into a QString for the store's variable and resource names.
QString key(const char* text) { return QString::fromLatin1(text); }

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

SSMessageIndexCell::SSMessageIndexCell() = default;

// --- Date and name --------------------------------------------------------------------

void SSMessageIndexCell::setClock(std::function<QDateTime()> clock) { clockFunction() = std::move(clock); }

QDateTime SSMessageIndexCell::now() {
    // An empty clock means the system's current local time.
    return clockFunction() ? clockFunction()() : QDateTime::currentDateTime();
}

QString SSMessageIndexCell::dateText(qint64 unixTime, const QDateTime& now) {
    // fromSecsSinceEpoch gives local time, so the date is the local calendar day of the message.
    const QDate date = QDateTime::fromSecsSinceEpoch(unixTime).date();
    // The ISO week with its own year: a plain calendar year would pair the first days of
    // January with the last week of the year before and show a year-old date as a weekday.
    int dateYear = 0;
    int nowYear = 0;
    const int dateWeek = date.weekNumber(&dateYear);
    // weekNumber writes the ISO week-based year into nowYear. For example, a Monday late in
    // December that starts week 1 of the next year counts as the same week as the Thursday after
    // it, so it shows as a weekday name.
    const int nowWeek = now.toLocalTime().date().weekNumber(&nowYear);
    const QLocale locale;
    if (dateWeek == nowWeek && dateYear == nowYear)
        return locale.standaloneDayName(date.dayOfWeek(), QLocale::LongFormat);
    return locale.toString(date, QStringLiteral("MMM d, yyyy"));
}

TMessageIndexRecordPtr SSMessageIndexCell::conversation() const {
    // Without a view or a host there is no record, and every later step of layout and drawing does
    // nothing.
    if (!controlView_ || !controlView_->host()) return nullptr;
    SSMessageIndexHost* host = controlView_->host();
    // The dictionary is chosen by the source and type the host shows now, not by this cell's own
    // messageSource_.
    const TMessageIndexRecordDictionary* list =
        host->GetMessageIndexList(host->CurrentMessageSourceDisplay(), host->CurrentDBTypeMainDisplay());
    // A key that is not in the dictionary gives a null record.
    return list ? list->value(messageIndexRecordKey_) : nullptr;
}

QString SSMessageIndexCell::GetIndexAddress() const {
    const TMessageIndexRecordPtr record = conversation();
    if (!record) return {};
    // Conversations of index type 3 show the number of their account records instead of a name.
    if (record->IndexType() == 3)
        return QStringLiteral("Receipients: %1").arg(record->MessageAccountRecordDictionary().size());
    return record->GetDisplayName();
}

QString SSMessageIndexCell::GetIndexText() const {
    const TMessageIndexRecordPtr record = conversation();
    return record ? record->GetDisplayText() : QString();
}

qint64 SSMessageIndexCell::GetIndexUnixTime() const {
    const TMessageIndexRecordPtr record = conversation();
    return record ? static_cast<qint64>(record->GetUnixTime()) : 0;
}

// --- Layout ---------------------------------------------------------------------------

SSMessageIndexCell::Look SSMessageIndexCell::look() const {
    // Unknown sources map to None, which lays out and draws nothing.
    switch (messageSource_) {
        case 0:
            return Look::iOSSMS;
        case 1:
        case 2:
        case 5:
        case 6:
            return Look::WhatsApp;
        case 4:
            return Look::AndroidSMS;
        case 3:
            return Look::Messenger;
        default:
            return Look::None;
    }
}

QRectF SSMessageIndexCell::rowRect() const {
    // The tag is the row index, so the frame is the row's band in the list view.
    return controlView_ ? controlView_->cellFrameAtRow(static_cast<int>(tag_)) : QRectF();
}

// Edit mode is the view's delete-bubble state. It hides the arrow, changes the WhatsApp frames and
// stops press highlighting.
bool SSMessageIndexCell::editMode() const { return controlView_ && controlView_->showdeletebubble(); }

bool SSMessageIndexCell::iosTheme2() const {
    // An unset theme variable counts as theme 2 because of the default value.
    return commonController::sharedInstance().getVar(key("CONST_CURRENTTHEME_IOSSMS"), key("2")).toString() ==
           QLatin1String("2");
}

void SSMessageIndexCell::calcDrawInfo() {
    const TMessageIndexRecordPtr record = conversation();
    // A missing record leaves the frames and picture from the last pass unchanged.
    if (!record) return;
    switch (look()) {
        case Look::iOSSMS:
            calcSizeiOSSMS(*record);
            break;
        case Look::WhatsApp:
            calcSizeWhatsAppWABusiness(*record);
            break;
        case Look::AndroidSMS:
            calcSizeAndroidSMS(*record);
            break;
        case Look::Messenger:
            calcSizeMessenger(*record);
            break;
        case Look::None:
            break;
    }
}

QImage SSMessageIndexCell::roundPicture(const QImage& picture, int side, const QString& initials,
                                        int fontSize) {
    // The corner radius is half the side, which turns the square into a circle.
    QImage round = makeRoundedCornerImage(picture, BubbleCorner::All, true, true, side, side, side / 2);
    if (round.isNull() || initials.isEmpty()) return round;
    QPainter painter(&round);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = AppFont::font(fontSize, true);
    const double textHeight = QFontMetricsF(font).height();
    // A box of the text's height whose lower edge lies (side + height) / 2 below the top.
    const double bottom = roundHalfAway((side + textHeight) / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, bottom - textHeight, side, textHeight), Qt::AlignHCenter | Qt::AlignTop,
                     initials);
    return round;
}

SSMessageIndexCell::GroupMember SSMessageIndexCell::groupMember(qsizetype n, int k, int s) {
    struct Factors {
        double side, x, y;
        int fontSize;
    };
    static constexpr Factors one[] = {{1.0, 0, 0, 22}};
    static constexpr Factors two[] = {{0.53, 0.1, 0.1, 18}, {0.3, 0.55, 0.55, 14}};
    static constexpr Factors many[] = {
        {0.47, 0.12, 0.12, 18}, {0.36, 0.52, 0.45, 14}, {0.29, 0.2, 0.6, 12}, {0.22, 0.62, 0.19, 11}};
    // One participant fills the whole picture, and two use their own table. Three or more use the
    // four-entry table, capped at four members, so three participants take its first three places.
    const Factors* table = n <= 1 ? one : n == 2 ? two : many;
    const qsizetype count = n <= 1 ? 1 : n == 2 ? 2 : std::min<qsizetype>(n, 4);
    // A k outside 1 to count gives an all-zero member, which roundPicture draws nowhere useful.
    if (k < 1 || k > count) return {};
    const Factors& f = table[k - 1];
    // Fractions scale by the picture side. For example, n = 3, k = 2 and s = 100 give side 36 at
    // (52, 45) with font 14.
    return {roundHalfAway(f.side * s), roundHalfAway(f.x * s), roundHalfAway(f.y * s), f.fontSize};
}

QImage SSMessageIndexCell::groupPicture(const TMessageIndexRecord& record) const {
    // A copy: drawing must not change the cached picture.
    QImage group = commonController::sharedInstance().getResourceByKey(key("png-smscontact3.2x")).copy();
    if (group.isNull()) return group;
    // The premultiplied format is needed before painting onto the resource image.
    group = group.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int s = group.width();
    const auto& members = record.MessageAccountRecordDictionary().values();
    const qsizetype n = static_cast<qsizetype>(members.size());
    QPainter painter(&group);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the first four members are drawn. A member without a person record is skipped but still
    // keeps its slot, because k advances regardless.
    for (int k = 1; k <= 4 && k <= n; ++k) {
        const TMessageAccountRecordPtr& member = members[k - 1];
        if (!member || !member->ABPersonRecord()) continue;
        QString initials;
        const QImage picture = member->ABPersonRecord()->getIcon(&initials);
        // The place uses the full participant count n, so the table chosen does not shrink when
        // members are skipped.
        const GroupMember place = groupMember(n, k, s);
        const QImage round = roundPicture(picture, place.side, initials, place.fontSize);
        if (!round.isNull()) painter.drawImage(QRectF(place.x, place.y, place.side, place.side), round);
    }
    painter.end();
    return group;
}

QString SSMessageIndexCell::standbyIconKey(quint64 source, bool theme2, qint64 iosVersion, qint64 indexType) {
    // Only index types 1 and 2 get a stand-by key. Others keep the record's own resource key.
    if (indexType != 1 && indexType != 2) return {};
    const bool single = indexType == 1;
    switch (source) {
        case 0:
            // Under theme 2 the single-contact picture depends on the stored iOS version,
            // switching at 15.
            if (theme2)
                return single ? (iosVersion >= 15 ? key("png-smscontact1.2x") : key("png-whatsappcontact2x"))
                              : key("png-smscontact3.2x");
            return single ? key("png-whatsappcontact2x") : key("png-GROUPMSG");
        case 3:
            return single ? key("png-whatsappcontact2x") : key("png-whatsappgroup2x");
        case 1:
        case 2:
        case 4:
        case 5:
        case 6:
            return single ? key("png-whatsappcontact2x") : key("png-smscontact3.2x");
        default:
            return {};
    }
}

void SSMessageIndexCell::pictureFromFile(const TMessageIndexRecord& record) {
    // A file that cannot be read gives no picture, so the stand-by one is used.
    iconImage_ = roundPicture(QImage(record.IconFileName()), kPictureSide, {}, 0);
}

void SSMessageIndexCell::standbyPicture(TMessageIndexRecord& record) {
    // A picture found by the look's own rule wins, so the stand-by picture only fills a gap.
    if (!iconImage_.isNull()) return;
    auto& store = commonController::sharedInstance();
    const qint64 iosVersion = store.getVar(key("CONST_CURRENTIOSVERSION"), 0).toLongLong();
    const QString standby = standbyIconKey(messageSource_, iosTheme2(), iosVersion, record.IndexType());
    // The chosen key is written into the record itself, and the picture is then loaded from the
    // record's key. An empty stand-by key therefore loads whatever key the record already had.
    if (!standby.isEmpty()) record.setIconResourceKey(standby);
    iconImage_ = store.getResourceByKey(record.IconResourceKey());
}

void SSMessageIndexCell::calcSizeiOSSMS(TMessageIndexRecord& record) {
    const QRectF row = rowRect();
    const double y = row.y(), w = row.width(), h = row.height();
    // Only the arrow's position is set here; its size comes from the arrow image when drawing.
    arrowFrame_.moveTopLeft(QPointF(w - 38, y + 20));
    const bool theme2 = iosTheme2();
    if (record.IndexType() == 2) {
        // A group in the other theme gets no group picture and keeps any picture from an earlier
        // pass.
        if (theme2) iconImage_ = groupPicture(record);
    } else if (!record.MessageAccountRecordDictionary().isEmpty()) {
        const TMessageAccountRecordPtr& first = record.MessageAccountRecordDictionary().values().front();
        // The old picture is dropped before trying the first participant, so a missing person
        // record falls through to the stand-by picture.
        iconImage_ = QImage();
        if (first && first->ABPersonRecord()) {
            QString initials;
            const QImage picture = first->ABPersonRecord()->getIcon(&initials);
            iconImage_ = roundPicture(picture, kPictureSide, initials, 20);
        }
    }
    standbyPicture(record);
    if (theme2) {
        // With theme 2 the picture is a square of the row height less 8. For example, w = 400 and
        // h = 60 give the address at x 60 with width 192, the date at x 252 and the text at x 60
        // with width 292 and height 30.
        iconRect_ = QRectF(4, y + 3, h - 8, h - 8);
        addressFrame_ = QRectF(h, y, w - h - 148, 22);
        dateFrame_ = QRectF(w - 148, y, 100, 22);
        textFrame_ = QRectF(h, y + 22, w - h - 48, h - 30);
    } else {
        // Without a picture the address and date shift back left by the 20 points the small icon
        // would take.
        const double p = iconImage_.isNull() ? 0 : 20;
        iconRect_ = iconImage_.isNull() ? QRectF() : QRectF(4, y + 3, 20, 15);
        addressFrame_ = QRectF(8 + p, y, w - 156 - p, 22);
        dateFrame_ = QRectF(w - 148 - p, y, 100, 22);
        textFrame_ = QRectF(8, y + 22, w - 56, h - 30);
    }
}

void SSMessageIndexCell::calcSizeAndroidSMS(TMessageIndexRecord& record) {
    const QRectF row = rowRect();
    const double y = row.y(), w = row.width(), h = row.height();
    arrowFrame_.moveTopLeft(QPointF(w - 38, y + 20));
    // Android rows only load a picture from a file. With no file name, the picture kept from
    // before or the stand-by one is used.
    if (!record.IconFileName().isEmpty()) pictureFromFile(record);
    standbyPicture(record);
    iconRect_ = QRectF(4, y + 3, h - 8, h - 8);
    addressFrame_ = QRectF(h, y, w - h - 148, 22);
    dateFrame_ = QRectF(w - 148, y, 100, 22);
    textFrame_ = QRectF(h, y + 22, w - h - 48, h - 30);
}

void SSMessageIndexCell::framesWhatsAppMessenger(const TMessageIndexRecord& record) {
    const QRectF row = rowRect();
    const double y = row.y(), w = row.width(), h = row.height();
    const bool edit = editMode();
    // In edit mode the arrow keeps its last position; draw does not paint it then.
    if (!edit) arrowFrame_.moveTopLeft(QPointF(w - 38, y + 20));
    // b is the left inset of the texts and r the reserve on the right. Edit mode widens the left
    // inset for the delete bubble, and index type 3 pulls the texts to the left edge.
    double b = 57, r = 56;
    if (edit) {
        b = 68;
        r = 20;
    } else if (record.IndexType() == 3) {
        b = 4;
    }
    iconRect_ = QRectF(4, y + 3, 49, 49);
    addressFrame_ = QRectF(b + 4, y, w - b - 100 - r, 22);
    dateFrame_ = QRectF(w - 96 - r, y, 100, 22);
    // For example, w = 400 outside edit mode gives the address at x 61 with width 187, the date at
    // x 248 and the text at x 61 with width 287.
    textFrame_ = QRectF(b + 4, y + 22, w - r - b, h - 27);
}

void SSMessageIndexCell::calcSizeWhatsAppWABusiness(TMessageIndexRecord& record) {
    // In edit mode no new picture is loaded and the previous one stays in place.
    if (!editMode()) {
        if (!record.IconFileName().isEmpty())
            pictureFromFile(record);
        else if (!record.IconResourceKey().isEmpty())
            iconImage_ = commonController::sharedInstance().getResourceByKey(record.IconResourceKey());
    }
    standbyPicture(record);
    framesWhatsAppMessenger(record);
}

void SSMessageIndexCell::calcSizeMessenger(TMessageIndexRecord& record) {
    // Messenger lays out exactly as WhatsApp; the two looks differ only in the date rule used by
    // drawWithFrame.
    calcSizeWhatsAppWABusiness(record);
}

// --- Drawing --------------------------------------------------------------------------

bool SSMessageIndexCell::trackMouse(Qt::MouseButton button) {
    // Presses in edit mode and non-left buttons change nothing, but the event still counts as
    // handled.
    if (button == Qt::LeftButton && controlView_ && !controlView_->showdeletebubble())
        controlView_->setMessageIndexCellPress(this);
    return true;
}

void SSMessageIndexCell::drawWithFrame(QPainter& painter) {
    switch (look()) {
        case Look::iOSSMS:
        case Look::WhatsApp:
            // These looks leave out the date when the record's time is not positive. Android and
            // Messenger rows always draw it.
            draw(painter, true);
            break;
        case Look::AndroidSMS:
        case Look::Messenger:
            draw(painter, false);
            break;
        case Look::None:
            break;
    }
}

void SSMessageIndexCell::draw(QPainter& painter, bool dateOnlyWhenSet) {
    const TMessageIndexRecordPtr record = conversation();
    if (!record || !controlView_) return;
    auto& store = commonController::sharedInstance();
    // The row shows as pressed only while it is the view's pressed cell and the list is not in
    // edit mode.
    const bool pressed = !editMode() && controlView_->MessageIndexCellPress() == this;
    const char* state = pressed ? "_CLICKED" : "_NORMAL";
    const QColor addressColor =
        store.getVar(key("NSColor_SMSINDEXADDRESS") + QLatin1String(state)).value<QColor>();
    const QColor dateColor = store.getVar(key("NSColor_SMSINDEXDATE") + QLatin1String(state)).value<QColor>();
    const QColor textColor = store.getVar(key("NSColor_SMSINDEXTEXT") + QLatin1String(state)).value<QColor>();

    const QRectF row = rowRect();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage back = pressed ? controlView_->indexBack2() : controlView_->indexBack1();
    if (!back.isNull()) painter.drawImage(row, back);
    if (!iconImage_.isNull() && !iconRect_.isEmpty()) painter.drawImage(iconRect_, iconImage_);
    if (!editMode()) {
        const QImage arrow = pressed ? controlView_->indexArrow2() : controlView_->indexArrow1();
        // The arrow frame takes the image's size, so an arrow missing in the theme gives an empty
        // frame.
        arrowFrame_.setSize(arrow.size());
        if (!arrow.isNull()) painter.drawImage(arrowFrame_, arrow);
    }

    const QFont nameFont = AppFont::font(13, true);
    painter.setFont(nameFont);
    painter.setPen(addressColor);
    // Texts are drawn from their baseline, 3 points below the frame top plus the ascent.
    painter.drawText(QPointF(addressFrame_.x(), addressFrame_.y() + 3 + QFontMetricsF(nameFont).ascent()),
                     GetIndexAddress());

    const QFont smallFont = AppFont::font(12);
    const QFontMetricsF small(smallFont);
    const qint64 time = static_cast<qint64>(record->GetUnixTime());
    // A time of zero or less is still drawn when dateOnlyWhenSet is false.
    if (!dateOnlyWhenSet || time > 0) {
        painter.setFont(smallFont);
        painter.setPen(dateColor);
        painter.drawText(QPointF(dateFrame_.x(), dateFrame_.y() + 3 + small.ascent()), dateText(time, now()));
    }

    // The preview wraps to the box's width; a line that does not fit its height whole is
    // left out.
    QTextLayout layout(record->GetDisplayText(), smallFont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double lineY = 0;
    int fitted = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textFrame_.width());
        // Layout stops at the first line that would overflow, so the text after it is never laid
        // out.
        if (lineY + line.height() > textFrame_.height()) break;
        line.setPosition(QPointF(0, lineY));
        lineY += line.height();
        ++fitted;
    }
    layout.endLayout();
    painter.setPen(textColor);
    // Line positions are relative to the layout, so they are drawn offset by the text frame's
    // corner.
    for (int i = 0; i < fitted; ++i) layout.lineAt(i).draw(&painter, textFrame_.topLeft());
    painter.restore();
}
