#pragma once

#include <QString>
#include <QStringList>

// The dialogs of the copy pop-up's save flow: the save panel, the alert, and showing the saved
// file in the file manager. The desktop answers them with copyViewDesktopDialogs; tests with
// their own answers. Main thread; the panel and the alert are modal.
class copyViewDialogs {
public:
    struct SavePanel {
        QString title;
        QString message;
        QString nameFieldStringValue;
        QStringList allowedFileTypes;  // extensions without a dot; empty allows any
    };
    struct Alert {
        QString iconName;  // a bundle image of type "png"
        QString messageText;
        QString informativeText;
        QStringList buttons;
    };

    virtual ~copyViewDialogs() = default;
    // The chosen path; empty when the user cancels.
    virtual QString runSavePanel(const SavePanel& panel) = 0;
    virtual void runAlert(const Alert& alert) = 0;
    virtual void revealFile(const QString& path) = 0;
};
