/*
 * Puts link alerts up as message boxes that open without blocking, and reports the chosen button
 * index through each alert's completion. The restore-default-SMS-app reminder is kept single: a
 * newer one closes the box on screen and answers a parked older one. While the new-connection box
 * is visible, the reminder is parked in waitingFinished_ until that box's finished signal calls
 * newDeviceSheetEnded. Every box is built by open, so they all share its button roles, plain-text
 * rule and close-means-last-button rule.
 */
#include "android/widgets/LinkAlertSheet.h"

#include "model/commonController.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include <utility>

namespace {
// The most recently opened box from any presenter; being a QPointer, it reads null once that box
// is deleted on close.
QPointer<QMessageBox> g_current;
}

// window_ may be empty; open then falls back to the active window.
LinkAlertSheet::LinkAlertSheet(std::function<QWidget*()> window) : window_(std::move(window)) {}

QMessageBox* LinkAlertSheet::currentBox() const { return g_current.data(); }

void LinkAlertSheet::showAlert(LinkAlert alert, const QString& subject,
                               std::function<void(int button)> completion) {
    if (alert == LinkAlert::RestoreDefaultSMSApp) {
        // One at a time: the older one says nothing the newer does not.
        if (QMessageBox* older = finishedBox_.data()) {
            finishedBox_.clear();
            older->close();
        }
        if (waitingFinished_) {
            // The parked reminder is taken out before its completion runs, and is answered with
            // its last button index. For example, two buttons gives 1, as if it was dismissed.
            const Waiting older = *std::exchange(waitingFinished_, std::nullopt);
            if (older.completion) older.completion(int(LinkAlertText::of(older.alert).buttons.size()) - 1);
        }
        // While the new-device box waits for the user, the reminder is only parked; its completion
        // runs once its own box ends.
        if (newDeviceBox_ && newDeviceBox_->isVisible()) {
            waitingFinished_ = Waiting{alert, subject, std::move(completion)};
            return;
        }
        finishedBox_ = open(alert, subject, std::move(completion));
        return;
    }
    QMessageBox* box = open(alert, subject, std::move(completion));
    if (alert == LinkAlert::NewConnection) {
        newDeviceBox_ = box;
        // The box may outlive this presenter, so the lambda checks the weak pointer first. Using
        // the box as context drops the connection when the box is deleted.
        QObject::connect(box, &QMessageBox::finished, box, [this, alive = std::weak_ptr<int>(alive_)] {
            if (alive.lock()) newDeviceSheetEnded();
        });
    }
}

void LinkAlertSheet::newDeviceSheetEnded() {
    // The reminder keeps waiting if a newer new-device box has taken newDeviceBox_ and is still
    // visible.
    if (!waitingFinished_ || (newDeviceBox_ && newDeviceBox_->isVisible())) return;
    Waiting waiting = *std::exchange(waitingFinished_, std::nullopt);
    finishedBox_ = open(waiting.alert, waiting.subject, std::move(waiting.completion));
}

QMessageBox* LinkAlertSheet::open(LinkAlert alert, const QString& subject,
                                  std::function<void(int button)> completion) {
    const LinkAlertText text = LinkAlertText::of(alert, subject);
    QWidget* parent = window_ ? window_() : nullptr;
    if (!parent) parent = QApplication::activeWindow();

    auto* box = new QMessageBox(parent);
    // Deletion on close nulls every QPointer held to the box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Pavrondel"));
    box->setIcon(QMessageBox::Warning);
    const QImage icon = commonController::sharedInstance().getResourceByName(QStringLiteral("warning2x"),
                                                                             QStringLiteral("png"));
    if (!icon.isNull())
        box->setIconPixmap(
            QPixmap::fromImage(icon).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The subject comes from the network: never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text.messageText);
    // The texts separate paragraphs with carriage returns, which a label does not break on.
    QString informative = text.informativeText;
    box->setInformativeText(informative.replace(u'\r', u'\n'));
    // setTextFormat on the box covers only the main text, so the informative label is looked up by
    // its Qt object name; if it is not found, it keeps its default format.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    QList<QAbstractButton*> buttons;
    for (const QString& title : text.buttons) {
        // The first button takes the accept role and all later ones the reject role.
        buttons << box->addButton(title,
                                  buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    }
    // text.buttons must hold at least one title here.
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // For example, with three buttons, closing without a click gives index -1, which is reported
    // as 2.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, completion] {
        const int index = int(buttons.indexOf(box->clickedButton()));
        // Closing the box without a button counts as its last button.
        if (completion) completion(index < 0 ? int(buttons.size()) - 1 : index);
    });
    g_current = box;
    box->open();
    return box;
}
