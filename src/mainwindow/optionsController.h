#pragma once

#include <QObject>

#include <functional>

class regView;

// The actions of the options panel's controls: each writes its option into the settings
// store (and, for the date and contact lines and the backup mode, the user defaults), then
// lets the panel redraw the control. Main thread only.
class optionsController : public QObject {
    Q_OBJECT
public:
    explicit optionsController(regView* view, QObject* parent = nullptr);

    // Restyles the window after the iOS Messages theme changed; none until the window has one.
    void setRestyleiOSSMS(std::function<void()> restyle) { restyleiOSSMS_ = std::move(restyle); }

    void iOSSMSThemeChangeClick();
    void iOSWhatsAppThemeChangeClick();
    void androidWhatsAppThemeChangeClick();
    void showDateInfoClick();
    void DateInfoTypeClick();
    void showSenderInfoClick();
    void SenderInfoTypeClick();
    void ThreadUnderTypeClick();
    void checkboxIgnoreAllMMSClick();
    void checkboxReadDeletedMessageClick();
    void backupModeSelectClick();

private:
    void writeInfo(bool date, bool fromCheckbox);

    regView* view_;
    std::function<void()> restyleiOSSMS_;
};
