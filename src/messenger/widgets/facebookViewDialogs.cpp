/*
 * Builds the platform versions of the three dialog seams. Each lambda keeps only a guarded pointer
 * to the parent, so a panel or alert that runs after that window is gone gets a null parent rather
 * than a dangling one.
 */
#include "messenger/widgets/facebookViewDialogs.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

facebookViewDialogs facebookViewDialogs::platform(QWidget* parent) {
    QPointer<QWidget> window = parent;
    facebookViewDialogs dialogs;
    dialogs.choosePath = [window](const QString& title, bool folder) {
        if (folder) return QFileDialog::getExistingDirectory(window, title);
        return QFileDialog::getOpenFileName(window, title, QString(), QStringLiteral("Zip files (*.zip)"));
    };
    dialogs.runAlert = [window](const Alert& alert) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Pavrondel"), alert.message, QMessageBox::NoButton, window);
        box.setInformativeText(alert.informativeText);
        if (!alert.icon.isNull()) box.setIconPixmap(QPixmap::fromImage(alert.icon));
        QList<QAbstractButton*> added;
        for (const QString& title : alert.buttons)
            added.append(box.addButton(title, QMessageBox::AcceptRole));
        box.exec();
        // The buttons are kept in the order they were added, so the pressed one maps back to its
        // position in alert.buttons; a close by no listed button gives -1 from indexOf.
        return int(added.indexOf(box.clickedButton()));
    };
    dialogs.openUrl = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };
    return dialogs;
}
