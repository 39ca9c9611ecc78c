#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The guide shown in place of the right-hand area when the backup folder cannot be read: it
// names the folder, then tells in three numbered steps how to make it readable on this system
// (look at its owner and permissions, make the user's account its owner with read and write
// access, reopen the program). The commands are shown ready to copy, with the folder's path
// quoted for the shell, and a button puts them on the clipboard.
//
// Placed by showFullDiskAccessView in the main window view, 10 points from its right edge
// and 70 points above its bottom edge. Main thread only.
class fullDiskAccessView : public QWidget {
    Q_OBJECT
public:
    explicit fullDiskAccessView(QWidget* parent = nullptr);

    // The folder that cannot be read; empty: the device-backup folder of the data folder.
    void setFolderPath(const QString& path) { folderPath_ = path; }
    // The folder the guide names (after a showing, the one shown).
    QString folderPath() const;

    // Fills the texts for the folder and places the guide in its parent (the main window
    // view, or the panel standing in its place).
    void showFullDiskAccessView();
    // The copy button's action: the commands of steps 1 and 2, one a line, on the clipboard.
    void copyCommandsClick();
    // Those commands as the clipboard gets them.
    QString commands() const;

    // The guide's texts: the title, the folder's path, step 1 to 3 (null for any other) and
    // the commands of steps 1 and 2.
    QLabel* textTitle() const { return textTitle_; }
    QLabel* textFolder() const { return textFolder_; }
    QLabel* textStep(int step) const;
    QLabel* textCommand(int step) const;
    QPushButton* buttonCopy() const { return buttonCopy_; }

    // Places the guide by its corner rule again (after the window's layout moved its panel).
    void placeInParent();

    // A path as one shell word: in single quotes, a quote inside written as '\''.
    static QString quotedForShell(const QString& path);

private:
    QLabel* textTitle_;
    QLabel* textFolder_;
    QLabel* textSteps_[3];
    QLabel* textCommands_[2];
    QPushButton* buttonCopy_;
    QString folderPath_;
};
