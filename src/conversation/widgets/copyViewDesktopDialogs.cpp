/*
 * Answers the copy pop-up's save, alert and reveal requests with a modal QFileDialog, a modal
 * QMessageBox and FileReveal. The dialogs are parented to the widget given at construction, or to
 * none once that widget is gone.
 */
#include "conversation/widgets/copyViewDesktopDialogs.h"

#include "model/commonController.h"
#include "platform/FileReveal.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

QString copyViewDesktopDialogs::runSavePanel(const SavePanel& panel) {
    QFileDialog dialog(parent_, panel.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::FileName, panel.message);
    dialog.selectFile(panel.nameFieldStringValue);
    if (!panel.allowedFileTypes.isEmpty()) {
        QStringList patterns;
        for (const QString& type : panel.allowedFileTypes) patterns << QStringLiteral("*.") + type;
        dialog.setNameFilter(patterns.join(u' '));
        // Allowed types {"jpg", "png"} give the filter "*.jpg *.png", and a name typed without an
        // extension gets ".jpg".
        dialog.setDefaultSuffix(panel.allowedFileTypes.first());
    }
    // The dialog asks before replacing an existing file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void copyViewDesktopDialogs::runAlert(const Alert& alert) {
    QMessageBox box(parent_);
    box.setWindowTitle(QStringLiteral("Pavrondel"));
    box.setIcon(QMessageBox::Warning);
    const QImage icon =
        commonController::sharedInstance().getResourceByName(alert.iconName, QStringLiteral("png"));
    if (!icon.isNull())
        box.setIconPixmap(
            QPixmap::fromImage(icon).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    // Each button accepts, so any of them closes the box.
    for (const QString& title : alert.buttons) box.addButton(title, QMessageBox::AcceptRole);
    box.exec();
}

void copyViewDesktopDialogs::revealFile(const QString& path) { FileReveal::revealInFileManager(path); }
