/*
 * Connects the option controls of regView to handlers. Each handler reads the control's state when
 * its signal arrives and writes the choice into commonController's variables. The date, sender and
 * backup-mode choices are also stored in UserDefaults and synced at once. Most handlers then
 * refresh the image of the control they read. The segment indexes map to stored codes that differ
 * per handler, as each handler shows.
 */
#include "mainwindow/optionsController.h"

#include "controls/radioSegmentedControl.h"
#include "mainwindow/regView.h"
#include "model/commonController.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>

namespace {

// Keys are given as Latin-1 literals and turned into a QString here.
void setVar(const char* key, const QVariant& value) {
    commonController::sharedInstance().setVar(QString::fromLatin1(key), value);
}

// The WhatsApp themes: the automatic choice also makes the current theme "2".
void writeWhatsAppTheme(int segment, const char* defaultKey, const char* currentKey) {
    // Segment 1 writes "2" to both keys and segment 2 writes "1" to both. Any other segment, such
    // as 0, writes default "0" and current "2".
    if (segment == 1) {
        setVar(defaultKey, QStringLiteral("2"));
        setVar(currentKey, QStringLiteral("2"));
    } else if (segment == 2) {
        setVar(defaultKey, QStringLiteral("1"));
        setVar(currentKey, QStringLiteral("1"));
    } else {
        setVar(defaultKey, QStringLiteral("0"));
        setVar(currentKey, QStringLiteral("2"));
    }
}

}  // namespace

optionsController::optionsController(regView* view, QObject* parent) : QObject(parent), view_(view) {
    auto on = [this](radioSegmentedControl* control, void (optionsController::*action)()) {
        connect(control, &radioSegmentedControl::actionSent, this, action);
    };
    on(view->iOSSMSThemeSelect(), &optionsController::iOSSMSThemeChangeClick);
    on(view->iOSWhatsAppThemeSelect(), &optionsController::iOSWhatsAppThemeChangeClick);
    on(view->androidWhatsAppThemeSelect(), &optionsController::androidWhatsAppThemeChangeClick);
    on(view->dateInfoSelect(), &optionsController::DateInfoTypeClick);
    on(view->senderInfoSelect(), &optionsController::SenderInfoTypeClick);
    on(view->threadUnderSelect(), &optionsController::ThreadUnderTypeClick);
    on(view->backupModeSelect(), &optionsController::backupModeSelectClick);
    connect(view->showDateInfo(), &QCheckBox::clicked, this, &optionsController::showDateInfoClick);
    connect(view->showSenderInfo(), &QCheckBox::clicked, this, &optionsController::showSenderInfoClick);
    connect(view->checkboxIgnoreAllMMS(), &QCheckBox::clicked, this,
            &optionsController::checkboxIgnoreAllMMSClick);
    connect(view->checkboxReadDeletedMessage(), &QCheckBox::clicked, this,
            &optionsController::checkboxReadDeletedMessageClick);
}

// Like the WhatsApp themes, except that a segment other than 1 or 2 writes only the default "0"
// and leaves the current theme as it was.
void optionsController::iOSSMSThemeChangeClick() {
    const int segment = view_->iOSSMSThemeSelect()->selectedSegment();
    if (segment == 1) {
        setVar("CONST_DEFAULTTHEME_IOSSMS", QStringLiteral("2"));
        setVar("CONST_CURRENTTHEME_IOSSMS", QStringLiteral("2"));
    } else if (segment == 2) {
        setVar("CONST_DEFAULTTHEME_IOSSMS", QStringLiteral("1"));
        setVar("CONST_CURRENTTHEME_IOSSMS", QStringLiteral("1"));
    } else {
        setVar("CONST_DEFAULTTHEME_IOSSMS", QStringLiteral("0"));
    }
    // The restyle callback is optional and is skipped when empty.
    if (restyleiOSSMS_) restyleiOSSMS_();
    view_->setiOSSMSThemeSelectImage();
}

void optionsController::iOSWhatsAppThemeChangeClick() {
    writeWhatsAppTheme(view_->iOSWhatsAppThemeSelect()->selectedSegment(), "CONST_DEFAULTTHEME_IOSWHATSAPP",
                       "CONST_CURRENTTHEME_IOSWHATSAPP");
    view_->setiOSWhatsAppThemeSelectImage();
}

void optionsController::androidWhatsAppThemeChangeClick() {
    writeWhatsAppTheme(view_->androidWhatsAppThemeSelect()->selectedSegment(),
                       "CONST_DEFAULTTHEME_ANDROIDWHATSAPP", "CONST_CURRENTTHEME_ANDROIDWHATSAPP");
    view_->setAndroidWhatsAppThemeSelectImage();
}

void optionsController::writeInfo(bool date, bool fromCheckbox) {
    QCheckBox* box = date ? view_->showDateInfo() : view_->showSenderInfo();
    radioSegmentedControl* select = date ? view_->dateInfoSelect() : view_->senderInfoSelect();
    // Unchecked gives 0. Checked gives 2 for segment 0 and 1 for any other segment, so a checked
    // box with segment 1 stores 1.
    const qint64 value = box->isChecked() ? (select->selectedSegment() == 0 ? 2 : 1) : 0;
    // Only a checkbox click shows or hides the segment control; only a segment click refreshes its
    // image.
    if (fromCheckbox) select->setVisible(box->isChecked());
    commonController::sharedInstance().setVar(
        date ? QStringLiteral("NSNumber_SHOWINFO_DATE") : QStringLiteral("NSNumber_SHOWINFO_SENDER"), value);
    UserDefaults::standard().setValue(
        date ? QStringLiteral("SHOWINFO_DATE") : QStringLiteral("SHOWINFO_SENDER"), value);
    UserDefaults::standard().sync();
    if (!fromCheckbox) {
        if (date)
            view_->setDateInfoSelectImage();
        else
            view_->setSenderInfoSelectImage();
    }
}

void optionsController::showDateInfoClick() { writeInfo(true, true); }
void optionsController::DateInfoTypeClick() { writeInfo(true, false); }
void optionsController::showSenderInfoClick() { writeInfo(false, true); }
void optionsController::SenderInfoTypeClick() { writeInfo(false, false); }

void optionsController::ThreadUnderTypeClick() {
    const int segment = view_->threadUnderSelect()->selectedSegment();
    // Segment 0 stores "0" and 1 stores "1"; any other index, such as 2 or -1, stores "2".
    setVar("CONST_DEFAULTTHREADUNDER", QString::number(segment == 0 ? 0 : segment == 1 ? 1 : 2));
    view_->setThreadUnderSelectImage();
}

void optionsController::checkboxIgnoreAllMMSClick() {
    setVar("CONST_IgnoreMMS",
           view_->checkboxIgnoreAllMMS()->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void optionsController::checkboxReadDeletedMessageClick() {
    // Stored as a bool QVariant, unlike the "1"/"0" string of the MMS option.
    setVar("NSNumber_READ_DELETEDMESSAGE", view_->checkboxReadDeletedMessage()->isChecked());
}

void optionsController::backupModeSelectClick() {
    // Segment 1 stores "0"; any other segment stores "1".
    const QString mode =
        view_->backupModeSelect()->selectedSegment() == 1 ? QStringLiteral("0") : QStringLiteral("1");
    commonController::sharedInstance().setVar(QStringLiteral("CONST_BACKUPMODE"), mode);
    UserDefaults::standard().setValue(QStringLiteral("CONST_BACKUPMODE"), mode);
    UserDefaults::standard().sync();
    view_->setBackupModeSelectImage();
    // Mode "0" opens the full-backup customization; any other mode opens the fast-backup one.
    if (mode == QLatin1String("0"))
        view_->showCustomizeFullBackup(false);
    else
        view_->showCustomizeFastBackup(false);
}
