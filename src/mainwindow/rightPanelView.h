#pragma once

#include <QWidget>

// A panel that the main window view shows in place of the right-hand area: the backup
// password request, the options and privacy panel, the iPhone trust guide, the Full Disk
// Access guide, the Android connection guide and the Messenger import guide. Each
// subsystem derives its panel from this; until then a placeholder serves. Main thread only.
class rightPanelView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Shows the panel at a mode or page (the meaning is the panel's own).
    virtual void showPanel(qint64 mode) = 0;
    // The mode last shown, given back when the options panel closes.
    virtual qint64 mode() const = 0;
    // Takes the panel away; the trust guide also stops its instruction timer.
    virtual void hidePanel() { hide(); }
    // The options panel's close button (hidden while no source is selected).
    virtual void setCloseButtonShown(bool /*shown*/) {}
    // The backup password request: empties its field and shows the text.
    virtual void prepareBackupPassword(const QString& /*notification*/) {}
};
