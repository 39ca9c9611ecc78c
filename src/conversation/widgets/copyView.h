#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class copyViewDialogs;

// What the copy pop-up uses of the main window: the view it is shown in, the source on screen
// (for its look), and the loader and bubbles around a save. Main thread.
class copyViewHost {
public:
    virtual ~copyViewHost() = default;
    // The main window view: the pop-up's superview, whose bottom-up coordinates place it.
    virtual QWidget* copyViewSuperview() = 0;
    virtual quint64 CurrentMessageSourceDisplay() const = 0;
};

// The pop-up a pressed bubble opens: a copy button that puts the message's text on the
// clipboard; for a message with an attachment on disk it runs the save flow instead. One
// instance, held by the main window view. Main thread.
class copyView : public QWidget {
    Q_OBJECT
public:
    copyView(copyViewHost* host, copyViewDialogs* dialogs, QWidget* parent = nullptr);

    // Picks the button images for the theme in force.
    void updateTheme();
    // Performs the first usable action of the list ("actionType" "3" saves the file
    // "actionValue1" offering the name "actionValue2"; "1" shows the button copying
    // "actionValue1"). The point is the pop-up's frame origin in the superview's bottom-up
    // coordinates; it is converted here, once.
    void showCopyView(QPointF point, const QList<QVariantMap>& copyArray);

    const QString& textCopy() const { return textCopy_; }
    void setTextCopy(const QString& text) { textCopy_ = text; }
    QLabel* imageCopy() const { return imageCopy_; }
    const QImage& copyN() const { return copyN_; }
    const QImage& copyP() const { return copyP_; }

    // Copies source to destination; an existing destination is replaced only once the whole
    // copy is written beside it under a temporary name. False when anything failed; the old
    // file is then untouched.
    static bool copyFileReplacing(const QString& source, const QString& destination);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void saveFile(const QString& file, const QString& offeredName);
    void showImage(const QImage& image);

    copyViewHost* host_;
    copyViewDialogs* dialogs_;
    QLabel* imageCopy_;
    QImage copyN_;
    QImage copyP_;
    QString textCopy_;
};
