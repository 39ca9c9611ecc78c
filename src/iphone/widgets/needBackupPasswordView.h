#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The backup password panel: a padlock, the message line, the password entry with its clear
// button, and the unlock button. The panel only shows and edits; the main window controller
// owns the actions of the two buttons. Main thread only.
class needBackupPasswordView : public QWidget {
    Q_OBJECT
public:
    explicit needBackupPasswordView(QWidget* parent = nullptr);

    // The message line's text as set, with its carriage returns (shown as line breaks).
    QString notification() const { return notification_; }
    void setNotification(const QString& text);
    // A fresh request: the entry emptied and enabled, the button "OK", the text shown.
    void prepareBackupPassword(const QString& notification);
    // The user edited the entry: the request without the full stop.
    void controlTextDidChange();

    QLineEdit* backupPassword() const { return backupPassword_; }
    QPushButton* backupUnlockButton() const { return backupUnlockButton_; }
    QPushButton* backupPasswordClearButton() const { return backupPasswordClearButton_; }
    QLabel* backupNotification() const { return backupNotification_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();
    QRect padlockRect() const;

    QLabel* backupNotification_;
    QLineEdit* backupPassword_;
    QPushButton* backupPasswordClearButton_;
    QPushButton* backupUnlockButton_;
    QString notification_;
};
