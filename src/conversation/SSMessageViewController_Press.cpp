/*
 * Handles pressing and selecting rows in the conversation table, and builds the pop-up that offers
 * one copy or save action for a pressed bubble. pressCellWithKey unmarks the previously pressed
 * cell, marks the new one, finds its record through GetMessageRecordList and, when asked, places
 * the pop-up with copyViewOrigin before handing showCopyView the action from copyActionFor.
 * copyActionFor gives a Save action when the current source's attachment loader yields a file, and
 * otherwise a Copy action whose text copyTextFor builds from sender, time and body. The pop-up
 * position and the copy text both read the sender and date display options from commonController,
 * each 2 when unset.
 */
#include "conversation/SSMessageViewController.h"

#include "conversation/SSMessagePressView.h"
#include "conversation/SSMessageViewHost.h"
#include "model/MessageCodes.h"
#include "model/TMimeChecker.h"
#include "model/commonController.h"

#include <cmath>

namespace {

// An integer display setting from the shared store, 2 when the key is unset.
qint64 displayOption(const char* key) {
    return commonController::sharedInstance().getVar(QLatin1String(key), 2).toLongLong();
}

}  // namespace

// Does nothing without a press view, so cells can be marked while no view is attached.
void SSMessageViewController::redrawRow(quint64 row) const {
    if (pressView_) pressView_->redrawRow(row);
}

// key is a row number; an empty key only clears the current press and hides the copy pop-up.
void SSMessageViewController::pressCellWithKey(std::optional<quint64> key, bool showCopyPanel) {
    if (pressedCellKey_) {
        const SSMessageCellPtr pressed = cellAtRow(qint64(*pressedCellKey_));
        // When the old pressed row no longer has a cell, the call stops here: pressedCellKey_
        // keeps its old value and the new key is not taken.
        if (!pressed) return;
        pressed->setPressed(false);
        redrawRow(*pressedCellKey_);
    }
    // Stored before the new row is checked, so a key whose row has no cell is still remembered as
    // pressed.
    pressedCellKey_ = key;
    if (!key) {
        if (pressView_) pressView_->hideCopyView();
        return;
    }
    const SSMessageCellPtr cell = cellAtRow(qint64(*key));
    if (!cell) return;
    cell->setPressed(true);
    // An information row is only marked.
    if (!cell->isMessageBubble()) return;
    // The record comes from the reader's dictionary for the cell's source and main database type;
    // a missing dictionary or key leaves the cell marked but unredrawn and shows no pop-up.
    TMessageRecordDictionary* records =
        GetMessageRecordList(cell->MessageSource(), cell->MessageDBTypeMain());
    const TMessageRecordPtr record = records ? records->value(cell->MessageRecordKey()) : nullptr;
    if (!record) return;
    redrawRow(*key);
    // With showCopyPanel false the press only highlights the row.
    if (!showCopyPanel || !pressView_) return;

    // The frames are copied out of the press view so copyViewOrigin works on plain rectangles and
    // needs no view.
    CopyViewGeometry geometry;
    geometry.rightViewFrame = pressView_->rightViewFrame();
    geometry.messageScrollViewFrame = pressView_->messageScrollViewFrame();
    geometry.messageClipViewBounds = pressView_->messageClipViewBounds();
    geometry.rowRect = pressView_->rectOfRow(*key);
    // The editing offset applies only when the cell can be edited and the controller's edit_ flag
    // is also set.
    const QPointF origin =
        copyViewOrigin(geometry, cell->MainBubbleSize().width(),
                       record->Direction() == DirectionCode::Received, cell->canEdit() && edit_,
                       displayOption("NSNumber_SHOWINFO_SENDER"), displayOption("NSNumber_SHOWINFO_DATE"));
    // The pop-up receives a list holding exactly one action map.
    pressView_->showCopyView(origin, {copyActionFor(*cell, *record)});
}

// The first argument is ignored; each call toggles the cell's selection, so two calls with the
// same key restore it.
void SSMessageViewController::selectCellWithKey(bool, std::optional<quint64> key) {
    if (!key) return;
    const SSMessageCellPtr cell = cellAtRow(qint64(*key));
    if (!cell) return;
    cell->setSelected(!cell->selected());
    redrawRow(*key);
}

// x is the bubble's middle measured from the right view's left edge, less 16. Example: area x
// 200.7, width 600, outgoing bubble 300 wide, timeOption 1: x0 = 600 - 150 - 6 - 90 = 354, so x =
// 200 + 354 - 16 = 538.
QPointF SSMessageViewController::copyViewOrigin(const CopyViewGeometry& geometry, double bubbleWidth,
                                                bool incoming, bool editing, qint64 senderOption,
                                                qint64 timeOption) {
    const QRectF& area = geometry.rightViewFrame;
    double x0 = 0;
    if (incoming) {
        x0 = bubbleWidth * 0.5;
        // Editing wins over the sender option; a senderOption other than 1 or 2 adds nothing.
        if (editing)
            x0 += 42;
        else if (senderOption == 2)
            x0 += 100;
        else if (senderOption == 1)
            x0 += 90;
    } else {
        // Outgoing bubbles ignore senderOption and incoming ones ignore timeOption.
        x0 = area.width() - bubbleWidth * 0.5 - 6;
        if (timeOption == 2)
            x0 -= 110;
        else if (timeOption == 1)
            x0 -= 90;
    }
    // Only the area's x is truncated toward zero; the offsets keep any fraction.
    const double x = std::trunc(area.x()) + x0 - 16;
    const QRectF& clip = geometry.messageClipViewBounds;
    // From the row's top to the bottom of the visible part, plus the scroll view's bottom edge
    // (94 points above the window's bottom in the program's first layout; here the edge itself,
    // so the pop-up sits on the row's top whatever the bands below the bubbles measure).
    double y = clip.y() + clip.height() - geometry.rowRect.y() + geometry.messageScrollViewFrame.y();
    // The scroll view's far edge in y caps the result. Example: clip y 1000, height 400, row y
    // 1300, scroll view y 50 and height 500: y = 1400 - 1300 + 50 = 150, below 550, so it is kept.
    const double top = geometry.messageScrollViewFrame.y() + geometry.messageScrollViewFrame.height();
    if (y > top) y = top;
    return {x, y};
}

// Optional header lines, then the message body with no trailing newline.
QString SSMessageViewController::copyTextFor(quint64 source, const TMessageRecord& record,
                                             qint64 senderOption, qint64 timeOption) const {
    QString text;
    // Any non-zero senderOption adds a sender line, its label chosen by the record's direction.
    if (senderOption != 0) {
        text += record.Direction() == DirectionCode::Received ? QStringLiteral("From: ")
                                                              : QStringLiteral("Sent To: ");
        // Name formats: 2 for senderOption 1 and 3 otherwise, plus 8 when source is 0;
        // senderOption 2 with source 0 gives 11.
        const quint64 formats = (senderOption == 1 ? 2 : 3) + (source == 0 ? 8 : 0);
        text += GetContactNames(source, record, formats, 0);
        text += u'\n';
    }
    // timeOption 2 adds the full date and time, 1 the time only, any other value no line.
    if (timeOption == 2)
        text +=
            QStringLiteral("At: ") + record.GetDateTimeString(QStringLiteral("MMM d, yyyy HH:mm:ss")) + u'\n';
    else if (timeOption == 1)
        text += QStringLiteral("At: ") + record.GetDateTimeString(QStringLiteral("HH:mm:ss")) + u'\n';
    return text + record.MSG();
}

QVariantMap SSMessageViewController::copyActionFor(const SSMessageCellProtocol& cell,
                                                   const TMessageRecord& record) const {
    QString file;
    QString name;
    const QString key = record.AttachmentFullKey();
    // Without a host no loader runs, file stays empty and the Copy action is returned.
    const quint64 display = host_ ? host_->CurrentMessageSourceDisplay() : 0;
    if (host_) {
        TAttachmentRecordPtr attachment;
        QString path;
        QString destPath;
        switch (display) {
            case 0:
                // The loaders' out-parameters give the file (path) and the saved name (destPath);
                // a false return leaves both empty.
                if (host_->loadAttachmentiOSSMS(QStringLiteral("MediaDomain"), key, attachment, path,
                                                destPath)) {
                    file = path;
                    name = destPath;
                }
                break;
            case 1:
            case 2:
                if (host_->loadAttachmentiOSWhatsApp(display, key, true, attachment, path, destPath)) {
                    file = path;
                    name = destPath;
                }
                break;
            case 4:
                // Only this case reads the attachment record itself; a name with no extension gets
                // the first extension the MIME checker finds for its MIME type, when it finds one.
                if (host_->GetAttachmentRecord(4, key, attachment) && attachment) {
                    file = attachment->value(QStringLiteral("attachmentpath")).toString();
                    name = attachment->value(QStringLiteral("orifilename")).toString();
                    const QString mime = attachment->value(QStringLiteral("mimetype")).toString();
                    if (TMimeChecker::extensionOf(name).isEmpty() && !mime.isEmpty()) {
                        quint64 type = 0;
                        QString ext1, ext2;
                        TMimeChecker::sharedInstance().GetMimeTypeDetails(name, mime, type, ext1, ext2);
                        if (!ext1.isEmpty()) name += ext1;
                    }
                }
                break;
            case 3:
                // Here the file is destPath, and the name falls back to that same path when the
                // record has no orifilename.
                if (host_->loadAttachmentMessenger(key, attachment, destPath)) {
                    file = destPath;
                    name =
                        attachment ? attachment->value(QStringLiteral("orifilename")).toString() : QString();
                    if (name.isEmpty()) name = file;
                }
                break;
            case 5:
            case 6:
                // The name is the record's media_name, or destPath when that is empty.
                if (host_->loadAttachmentAndroidWhatsApp(display, key, attachment, path, destPath)) {
                    file = path;
                    name =
                        attachment ? attachment->value(QStringLiteral("media_name")).toString() : QString();
                    if (name.isEmpty()) name = destPath;
                }
                break;
            // Other display values keep file empty and end in a Copy action.
            default:
                break;
        }
    }
    // Save action: type "3", value1 the file, value2 the name only when one was found.
    if (!file.isEmpty()) {
        QVariantMap action{{QStringLiteral("actionName"), QStringLiteral("Save")},
                           {QStringLiteral("actionType"), QStringLiteral("3")},
                           {QStringLiteral("actionValue1"), file}};
        if (!name.isEmpty()) action.insert(QStringLiteral("actionValue2"), name);
        return action;
    }
    // Copy action: type "1", value1 the text built with the current sender and date options.
    return {{QStringLiteral("actionName"), QStringLiteral("Copy")},
            {QStringLiteral("actionType"), QStringLiteral("1")},
            {QStringLiteral("actionValue1"),
             copyTextFor(cell.MessageSource(), record, displayOption("NSNumber_SHOWINFO_SENDER"),
                         displayOption("NSNumber_SHOWINFO_DATE"))}};
}
