#pragma once

#include "conversation/widgets/copyViewDialogs.h"

#include <QPointer>
#include <QWidget>

// The copy pop-up's dialogs on the desktop: a QFileDialog save panel, a warning QMessageBox,
// and the file manager through FileReveal.
class copyViewDesktopDialogs : public copyViewDialogs {
public:
    explicit copyViewDesktopDialogs(QWidget* parent = nullptr) : parent_(parent) {}

    QString runSavePanel(const SavePanel& panel) override;
    void runAlert(const Alert& alert) override;
    void revealFile(const QString& path) override;

private:
    QPointer<QWidget> parent_;
};
