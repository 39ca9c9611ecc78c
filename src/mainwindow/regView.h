/*
 * Declares the options panel that the main window swaps into its right-hand area. It serves both
 * as a right-hand panel and as the display for update-check results. showPanel only forwards to
 * showRegView, and mode() hands back the mode last stored. The panel reaches the browser, the
 * phone link's status and the window's panel switch only through three std::function seams, which
 * stay empty until their setters run. The many outlet getters expose the built widgets so that
 * code outside the panel can connect and read them.
 */
#pragma once

#include "mainwindow/rightPanelView.h"
#include "panels/updateCheckDisplayProtocol.h"

#include <QUrl>

#include <functional>

// Only pointers to these types appear below, so forward declarations are enough and this header
// pulls in no widget headers.
class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class radioSegmentedControl;

// The options panel of the right-hand area, in three modes: 3 the update-check result,
// 4 the options (a tab control over the common and Android tab boxes; the iPhone box is laid
// out with them but no tab shows it), 5 the privacy note. It stores no option itself: each
// control's action (the options controller) writes the settings, and the panel reads them
// back when it is shown. Laid out top-down from y 30. Main thread only.
class regView : public rightPanelView, public updateCheckDisplayProtocol {
    Q_OBJECT
public:
    explicit regView(QWidget* parent = nullptr);

    // rightPanelView
    void showPanel(qint64 mode) override { showRegView(mode); }
    qint64 mode() const override { return mode_; }
    // Replaces the base class's empty default, so the options panel is the panel that actually
    // shows or hides a close button.
    void setCloseButtonShown(bool shown) override;

    // The single entry for switching among modes 3, 4 and 5; showPanel adds nothing on top of it.
    void showRegView(qint64 mode);
    void setBoxesFrameOrigin();
    // Handler for the options tab control; the tab boxes it switches between are the common and
    // Android boxes.
    void optionsSelectClick();
    void privacyDetailsClick();
    // The flag is passed straight through as the wanted state, so a caller can show or hide with
    // the same call.
    void showCustomizeFastBackup(bool flag);
    void showCustomizeFullBackup(bool flag);

    // One setter per segmented-control outlet except the options tab, which has none.
    void setiOSSMSThemeSelectImage();
    void setiOSWhatsAppThemeSelectImage();
    void setAndroidWhatsAppThemeSelectImage();
    void setThreadUnderSelectImage();
    void setDateInfoSelectImage();
    void setSenderInfoSelectImage();
    void setBackupModeSelectImage();

    // updateCheckDisplayProtocol
    void updateCheckUpdateResult(qint32 state, const std::optional<QString>& title,
                                 const std::optional<QString>& content) override;
    // The second half of the protocol pair; checkUpdateState() below exposes the stored state
    // separately.
    void showCheckUpdateResult() override;
    void downloadNewVersionClick();
    qint32 checkUpdateState() const { return checkUpdateState_; }

    // Seams: the browser, the phone link's connection status and the window's panel switch.
    void setUrlOpener(std::function<void(const QUrl&)> opener) { urlOpener_ = std::move(opener); }
    // Each setter replaces any earlier function. Until it is set, the std::function is empty, and
    // invoking an empty one throws std::bad_function_call.
    void setConnectionStatus(std::function<qint64()> status) { connectionStatus_ = std::move(status); }
    void setShowRegView(std::function<void(qint64)> show) { showRegView_ = std::move(show); }

    // The setting naming the host of the privacy-policy page, and its value of ours.
    static const QString kPrivacyHostKey;
    // Static members, so one value is shared by every instance.
    static const QString kDefaultPrivacyHost;

    // Outlets.
    radioSegmentedControl* optionsSelect() const { return optionsSelect_; }
    QFrame* box4Common() const { return box4Common_; }
    QFrame* box4Android() const { return box4Android_; }
    QFrame* box4iOS() const { return box4iOS_; }
    QFrame* box1() const { return box1_; }
    QFrame* box6() const { return box6_; }
    QToolButton* buttonClose() const { return buttonClose_; }
    QLabel* infoTitle() const { return infoTitle_; }
    QLabel* infoContent() const { return infoContent_; }
    QPushButton* infoButton() const { return infoButton_; }
    QProgressBar* loadPageProgressIndicator() const { return loadPageProgressIndicator_; }
    QLabel* checkForUpdate() const { return checkForUpdate_; }
    QPushButton* privacyDetailsButton() const { return privacyDetails_; }
    // The privacy note's Close, shown with the corner close button.
    QPushButton* privacyCloseButton() const { return privacyClose_; }
    radioSegmentedControl* iOSSMSThemeSelect() const { return iOSSMSThemeSelect_; }
    radioSegmentedControl* iOSWhatsAppThemeSelect() const { return iOSWhatsAppThemeSelect_; }
    radioSegmentedControl* androidWhatsAppThemeSelect() const { return androidWhatsAppThemeSelect_; }
    QCheckBox* showDateInfo() const { return showDateInfo_; }
    radioSegmentedControl* dateInfoSelect() const { return dateInfoSelect_; }
    QCheckBox* showSenderInfo() const { return showSenderInfo_; }
    radioSegmentedControl* senderInfoSelect() const { return senderInfoSelect_; }
    radioSegmentedControl* threadUnderSelect() const { return threadUnderSelect_; }
    QCheckBox* checkboxIgnoreAllMMS() const { return checkboxIgnoreAllMMS_; }
    QCheckBox* checkboxReadDeletedMessage() const { return checkboxReadDeletedMessage_; }
    radioSegmentedControl* backupModeSelect() const { return backupModeSelect_; }
    QFrame* boxBackupModeFast() const { return boxBackupModeFast_; }
    QLabel* textCustomizeFastBackup1Key() const { return textCustomizeFastBackup1Key_; }
    QPushButton* textCustomizeFastBackup1Value() const { return textCustomizeFastBackup1Value_; }
    QLabel* textCustomizeFastBackup2Key() const { return textCustomizeFastBackup2Key_; }
    QLabel* textCustomizeFastBackup2Value1() const { return textCustomizeFastBackup2Value1_; }
    QLabel* textCustomizeFastBackup2Value2() const { return textCustomizeFastBackup2Value2_; }
    QPushButton* buttonCustomizeBackupDirFastBackup() const { return buttonCustomizeBackupDirFastBackup_; }
    QFrame* boxBackupModeFull() const { return boxBackupModeFull_; }
    QCheckBox* checkboxCustomizeBackupDirFullBackup() const { return checkboxCustomizeBackupDirFullBackup_; }
    QLabel* textCustomizeFullBackup1Key() const { return textCustomizeFullBackup1Key_; }
    QPushButton* textCustomizeFullBackup1Value() const { return textCustomizeFullBackup1Value_; }
    QLabel* textCustomizeFullBackup2Key() const { return textCustomizeFullBackup2Key_; }
    QLabel* textCustomizeFullBackup2Value1() const { return textCustomizeFullBackup2Value1_; }
    QLabel* textCustomizeFullBackup2Value2() const { return textCustomizeFullBackup2Value2_; }
    QPushButton* buttonCustomizeBackupDirFullBackup() const { return buttonCustomizeBackupDirFullBackup_; }

signals:
    // The close button: the window returns to the view shown before the panel.
    void closeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildCommonBox();
    void buildAndroidBox();
    void buildiOSBox();
    void buildUpdateBox();
    void buildPrivacyBox();
    void setRadioImages(radioSegmentedControl* control);
    void refreshInfoControl(const QString& key, QCheckBox* box, radioSegmentedControl* select);
    // Static, so these helpers can touch only the widget passed in and never the panel's own
    // state.
    static void styleOptionTitle(QCheckBox* box, const QString& title);
    static void styleFolderLink(QPushButton* link, const QString& text);

    // Returned by mode() so the window can restore the earlier view; it is 0 before any mode is
    // shown.
    qint64 mode_ = 0;
    // Stays at 1 until an update-check result is recorded; read through checkUpdateState().
    qint32 checkUpdateState_ = 1;
    // These three seams are empty until setUrlOpener, setConnectionStatus and setShowRegView run.
    std::function<void(const QUrl&)> urlOpener_;
    std::function<qint64()> connectionStatus_;
    std::function<void(qint64)> showRegView_;

    // These seven outlets have no default initializer, unlike every pointer from privacyClose_ on.
    // The constructor must assign them before any of their getters is read.
    radioSegmentedControl* optionsSelect_;
    QFrame* box4Common_;
    QFrame* box4Android_;
    QFrame* box4iOS_;
    QFrame* box1_;
    QFrame* box6_;
    QToolButton* buttonClose_;
    QPushButton* privacyClose_ = nullptr;
    QLabel* infoTitle_ = nullptr;
    QLabel* infoContent_ = nullptr;
    QPushButton* infoButton_ = nullptr;
    QProgressBar* loadPageProgressIndicator_ = nullptr;
    QLabel* checkForUpdate_ = nullptr;
    QPushButton* privacyDetails_ = nullptr;
    radioSegmentedControl* iOSSMSThemeSelect_ = nullptr;
    radioSegmentedControl* iOSWhatsAppThemeSelect_ = nullptr;
    radioSegmentedControl* androidWhatsAppThemeSelect_ = nullptr;
    QCheckBox* showDateInfo_ = nullptr;
    radioSegmentedControl* dateInfoSelect_ = nullptr;
    QCheckBox* showSenderInfo_ = nullptr;
    radioSegmentedControl* senderInfoSelect_ = nullptr;
    radioSegmentedControl* threadUnderSelect_ = nullptr;
    QCheckBox* checkboxIgnoreAllMMS_ = nullptr;
    QCheckBox* checkboxReadDeletedMessage_ = nullptr;
    radioSegmentedControl* backupModeSelect_ = nullptr;
    QFrame* boxBackupModeFast_ = nullptr;
    QLabel* textCustomizeFastBackup1Key_ = nullptr;
    QPushButton* textCustomizeFastBackup1Value_ = nullptr;
    QLabel* textCustomizeFastBackup2Key_ = nullptr;
    QLabel* textCustomizeFastBackup2Value1_ = nullptr;
    QLabel* textCustomizeFastBackup2Value2_ = nullptr;
    QPushButton* buttonCustomizeBackupDirFastBackup_ = nullptr;
    QFrame* boxBackupModeFull_ = nullptr;
    QCheckBox* checkboxCustomizeBackupDirFullBackup_ = nullptr;
    QLabel* textCustomizeFullBackup1Key_ = nullptr;
    QPushButton* textCustomizeFullBackup1Value_ = nullptr;
    QLabel* textCustomizeFullBackup2Key_ = nullptr;
    QLabel* textCustomizeFullBackup2Value1_ = nullptr;
    QLabel* textCustomizeFullBackup2Value2_ = nullptr;
    QPushButton* buttonCustomizeBackupDirFullBackup_ = nullptr;
};
