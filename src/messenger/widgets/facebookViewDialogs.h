#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The modal parts of the Messenger import view behind small seams, so that a test can answer
// them: the open panel, the alerts and the browser. The platform's (QFileDialog, QMessageBox,
// QDesktopServices) serve by default. Main thread only.
struct facebookViewDialogs {
    struct Alert {
        QImage icon;
        QString message;
        QString informativeText;
        QStringList buttons;
    };

    // Runs an open panel for one folder (folder) or one zip file; the chosen path, or empty
    // on Cancel.
    std::function<QString(const QString& title, bool folder)> choosePath;
    // Runs a modal warning alert; the index of the button pressed (-1 when closed otherwise).
    std::function<int(const Alert& alert)> runAlert;
    // Opens a web address in the default browser.
    std::function<void(const QString& address)> openUrl;

    // The platform's dialogs, with parent (may be null) as their window.
    static facebookViewDialogs platform(QWidget* parent);
};
