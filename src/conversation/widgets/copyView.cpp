/*
 * Shows a small copy button over the conversation and runs an attachment save flow. showCopyView
 * acts on an action list: a save action goes through saveFile, which asks copyViewDialogs for a
 * path, copies with copyFileReplacing and then reveals the file or shows an alert; a copy action
 * stores the text and places the button. A press puts that text on the clipboard, and the release
 * hides the button.
 */
#include "conversation/widgets/copyView.h"

#include "conversation/widgets/copyViewDialogs.h"
#include "model/commonController.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QSaveFile>

#include <cmath>

namespace {

// The button's size when its artwork is missing.
const QSize kDefaultSize(64, 44);

}  // namespace

copyView::copyView(copyViewHost* host, copyViewDialogs* dialogs, QWidget* parent)
    : QWidget(parent), host_(host), dialogs_(dialogs), imageCopy_(new QLabel(this)) {
    setObjectName(QStringLiteral("copyView"));
    imageCopy_->setObjectName(QStringLiteral("imageCopy"));
    // The label shows the image only; the pop-up takes the clicks.
    imageCopy_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Gives the label a geometry before updateTheme resizes both to the artwork.
    resize(kDefaultSize);
    imageCopy_->setGeometry(rect());
    hide();
    updateTheme();
}

void copyView::showImage(const QImage& image) {
    imageCopy_->setPixmap(QPixmap::fromImage(image));
    imageCopy_->update();
}

void copyView::updateTheme() {
    const quint64 source = host_ ? host_->CurrentMessageSourceDisplay() : 0;
    const QString theme = commonController::sharedInstance()
                              .getVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("2"))
                              .toString();
    // A nonzero source, or theme "2" (also the default), picks names such as "copyn_ios7"; source
    // 0 with another theme keeps "copyn".
    const QString suffix = (source != 0 || theme == QLatin1String("2")) ? QStringLiteral("_ios7") : QString();
    commonController& common = commonController::sharedInstance();
    copyN_ = common.getResourceByName(QStringLiteral("copyn") + suffix, QStringLiteral("png"));
    copyP_ = common.getResourceByName(QStringLiteral("copyp") + suffix, QStringLiteral("png"));
    const QSize size = copyN_.isNull() ? kDefaultSize : copyN_.size();
    resize(size);
    imageCopy_->setGeometry(0, 0, size.width(), size.height());
    showImage(copyN_);
}

void copyView::showCopyView(QPointF point, const QList<QVariantMap>& copyArray) {
    // Hiding first keeps an earlier button from staying up, whatever this call then does.
    hide();
    for (const QVariantMap& action : copyArray) {
        const QString type = action.value(QStringLiteral("actionType")).toString();
        if (type == QLatin1String("3")) {
            const QString file = action.value(QStringLiteral("actionValue1")).toString();
            // An unnamed or missing file skips this action and the loop moves on.
            if (file.isEmpty() || !QFileInfo::exists(file)) continue;
            const QString offered = action.value(QStringLiteral("actionValue2")).toString();
            // For file "/tmp/x.jpg" and an empty actionValue2 the panel offers "x.jpg".
            saveFile(file, QFileInfo(offered.isEmpty() ? file : offered).fileName());
            return;
        }
        if (type == QLatin1String("1")) {
            textCopy_ = action.value(QStringLiteral("actionValue1")).toString();
            QWidget* superview = host_ ? host_->copyViewSuperview() : parentWidget();
            if (superview && parentWidget() != superview) setParent(superview);
            // The point is the frame's bottom-left corner with y upwards; Qt places the top-left.
            const double height = superview ? superview->height() : 0;
            // Example: superview 600 high, point (100, 200), button 44 high: the top-left goes to
            // (100, 356).
            move(int(std::round(point.x())), int(std::round(height - point.y() - this->height())));
            show();
            raise();
            return;
        }
        // Any other action type ends the loop with nothing shown.
        return;
    }
}

bool copyView::copyFileReplacing(const QString& source, const QString& destination) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // The copy runs in 1 MiB chunks: a 2.5 MiB file takes reads of 1, 1 and 0.5 MiB, then a read
    // of 0 ends the loop.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read < 0) {
            // cancelWriting keeps the temporary file from replacing the destination, so an old
            // file stays as it was.
            out.cancelWriting();
            return false;
        }
        if (read == 0) break;
        if (out.write(buffer.constData(), read) != read) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

void copyView::saveFile(const QString& file, const QString& offeredName) {
    // The conversation stays on screen behind the save panel (and behind its alert): putting
    // the loader in its place would leave the window blank for as long as the panel is open,
    // while the copy itself is over before anything could be drawn.
    if (dialogs_) {
        copyViewDialogs::SavePanel panel;
        panel.title = QStringLiteral("Save Attachment");
        panel.message = QStringLiteral("Saving File...");
        panel.nameFieldStringValue = offeredName;
        const QString extension = QFileInfo(offeredName).suffix();
        // "photo.jpg" allows only "jpg"; "README" sets no filter.
        if (!extension.isEmpty()) panel.allowedFileTypes = {extension};
        const QString chosen = dialogs_->runSavePanel(panel);
        // An empty path means a cancel: nothing is copied and no alert shows.
        if (!chosen.isEmpty()) {
            if (copyFileReplacing(file, chosen)) {
                dialogs_->revealFile(chosen);
            } else {
                dialogs_->runAlert({QStringLiteral("warning2x"),
                                    QStringLiteral("Access Denied"),
                                    QStringLiteral("Please choose another directory, try again"),
                                    {QStringLiteral("Ok")}});
            }
        }
    }
}

void copyView::mousePressEvent(QMouseEvent* event) {
    showImage(copyP_);
    QClipboard* clipboard = QApplication::clipboard();
    // The clipboard takes ownership of the new QMimeData, which holds the text of the last copy
    // action.
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(textCopy_);
    clipboard->setMimeData(data);
    event->accept();
}

void copyView::mouseReleaseEvent(QMouseEvent* event) {
    // The button closes after one press.
    showImage(copyN_);
    hide();
    event->accept();
}
