#pragma once

#include "model/ProgressReceiver.h"
#include "model/SectionedProgress.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTabBar;
class QTimer;
class QVBoxLayout;
class androidController;

// The Android connection guide, a panel of the right-hand area. Mode 2 (waiting) explains
// how to get the phone app, lets the user choose the same Wi-Fi network or the phone's
// hotspot, takes the four-group connection code and announces the program's server to the
// address it decodes to. Mode 3 (connected) shows the phone's facts, a series of
// instructions and, once a transfer begins, its own progress bar (notifyType 5) with the
// text "Receiving ... from phone: N%".
//
// Main thread only, except ShowBoxLoader, which hops onto the main thread itself.
class aDeviceInfoView : public QWidget, public ProgressReceiver {
    Q_OBJECT
public:
    explicit aDeviceInfoView(QWidget* parent = nullptr);
    ~aDeviceInfoView() override;

    // Collaborators. The link controller defaults to the program's; the table type is the
    // Android reader's CurrentTableType (none: "other data" words are never needed).
    void setLinkController(androidController* controller) { link_ = controller; }
    void setTableTypeSource(std::function<qint32()> source) { tableType_ = std::move(source); }
    // The modal warning alerts (message, informative text); tests answer them.
    using AlertHandler = std::function<void(const QString& message, const QString& text)>;
    void setAlertHandler(AlertHandler handler) { alert_ = std::move(handler); }

    void showADeviceInfoView(qint64 mode);
    void hideADeviceInfoView();

    // Actions.
    void stepsSegmentedControlClick();
    void optionsSegmentedControlClick();
    void installSegmentedControlClick();
    void buttonInstallNote2Click();
    void installTypeImageClick();
    void guideForwardClick();
    void guideBackwardClick();
    void androidConnectClick();
    // The code fields' change handler, field 1 to 4.
    void controlTextDidChange(int field);

    // The octet of one code group, or -1 (see aDeviceConnectionCode).
    static qint64 DecryptIP(const QString& group);

    // Instruction series.
    void setupImages();
    void runImages();
    void createTimer(double seconds);
    void timerOnTime();

    // Progress of the transfer.
    void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                              quint64 notifyType) override;
    void setProgressPos(quint64 section, double pos, quint64 notifyType) override;
    void setProgressInc(quint64 section, double inc, quint64 notifyType) override;
    void ShowBoxLoader(const QString& text);
    void ShowBoxLoaderPercent(double value);
    // A warning alert as a window-modal sheet: put up at once and answered later, so the caller
    // (the link's answer to the phone) does not wait for the user. `answered` (may be empty)
    // runs once the user has closed it; a sheet taken down by dismissAlertSheets, or one that
    // went to the alert handler, is never answered.
    void showAlertSheet(const QString& message, const QString& text, std::function<void()> answered = {});
    // Takes down the sheets of this message still on screen: what they said no longer holds.
    void dismissAlertSheets(const QString& message);
    // Whether a sheet of this message is on screen.
    bool showsAlertSheet(const QString& message) const;

    // State and outlets.
    qint64 mode() const { return mode_; }
    qint64 subMode() const { return subMode_; }
    qint64 currentInstallType() const { return currentInstallType_; }
    qint64 currentStep() const { return currentStep_; }
    qint64 currentImage() const { return currentImage_; }
    QTimer* timer() const { return timer_; }
    QString currentConnectionCode(int field) const { return codes_[field - 1]; }
    const SectionedProgress& progressTable() const { return progress_; }
    QFrame* boxAdeviceWaiting() const { return boxAdeviceWaiting_; }
    QFrame* boxAdeviceConnected() const { return boxAdeviceConnected_; }
    QFrame* boxAdeviceSteps() const { return boxAdeviceSteps_; }
    QFrame* optionWifiBox() const { return optionWifiBox_; }
    QFrame* optionHotspotBox() const { return optionHotspotBox_; }
    QFrame* connectionCodeBox() const { return connectionCodeBox_; }
    QTabBar* installSegmentdControl() const { return installSegmentdControl_; }
    QTabBar* optionsSegmentdControl() const { return optionsSegmentdControl_; }
    QTabBar* stepsSegmentedControl() const { return stepsSegmentedControl_; }
    QLabel* textFieldInstallNote1() const { return textFieldInstallNote1_; }
    QPushButton* buttonInstallNote2() const { return buttonInstallNote2_; }
    QPushButton* installTypeImage() const { return installTypeImage_; }
    QLabel* textFieldConnectedTitle() const { return textFieldConnectedTitle_; }
    QLineEdit* textFieldConnectCode(int field) const { return codeFields_[field - 1]; }
    QPushButton* buttonConnect() const { return buttonConnect_; }
    QLabel* textFieldConnectNote() const { return textFieldConnectNote_; }
    QLabel* textFieldConnectedValue(int n) const { return values_[n - 1]; }
    QLabel* textFieldConnectedNote() const { return textFieldConnectedNote_; }
    QLabel* textFieldConnectedLoader() const { return textFieldConnectedLoader_; }
    QProgressBar* progressIndicatorConnected() const { return progressIndicatorConnected_; }
    QLabel* stepsImage() const { return stepsImage_; }
    QLabel* textFieldStepsNote() const { return textFieldStepsNote_; }
    QPushButton* guideForward() const { return guideForward_; }
    QPushButton* guideBackward() const { return guideBackward_; }

private:
    struct Step {
        const char* note;
        const char* image;
        double seconds;
    };
    class Bar;
    void buildViews();
    void placeSteps(QVBoxLayout* host);
    // The install part (picture, hint and link) for the install type chosen.
    void showInstallType();
    void setStepsOnScreen(bool shown);
    // The steps of the series on screen (mode 3 with the phone's look, hotspot or WLAN).
    std::vector<Step> series() const;
    void showAlert(const QString& message, const QString& text);
    QMessageBox* makeAlertBox(const QString& message, const QString& text);
    androidController& link() const;
    QString receivingWord() const;

    androidController* link_ = nullptr;
    std::function<qint32()> tableType_;
    AlertHandler alert_;
    QList<QPointer<QMessageBox>> sheets_;

    qint64 mode_ = 2;
    qint64 subMode_ = 1;
    qint64 currentInstallType_ = 0;
    qint64 currentStep_ = 1;
    qint64 currentImage_ = 1;
    QTimer* timer_ = nullptr;
    QString codes_[4];

    std::unique_ptr<Bar> bar_;
    SectionedProgress progress_;

    QFrame* boxAdeviceWaiting_;
    QScrollArea* boxAdeviceWaitingScrollView_;
    QWidget* boxAdeviceWaitingInnder_;
    QVBoxLayout* waitingStepsSlot_;
    QTabBar* installSegmentdControl_;
    QFrame* installBox_;
    QPushButton* installTypeImage_;
    QLabel* textFieldInstallNote1_;
    QPushButton* buttonInstallNote2_;
    QTabBar* optionsSegmentdControl_;
    QFrame* optionWifiBox_;
    QFrame* optionHotspotBox_;
    QLabel* optionWifiImage_;
    QLabel* optionHotspotImage_;
    QFrame* connectionCodeBox_;
    QLabel* textFieldConnectedTitle_;
    QLineEdit* codeFields_[4];
    QPushButton* buttonConnect_;
    QLabel* textFieldConnectNote_;
    QFrame* boxAdeviceConnected_;
    QVBoxLayout* connectedStepsSlot_;
    QLabel* values_[4];
    QLabel* textFieldConnectedNote_;
    QLabel* textFieldConnectedLoader_;
    QProgressBar* progressIndicatorConnected_;
    QFrame* boxAdeviceSteps_;
    QLabel* stepsImage_;
    QTabBar* stepsSegmentedControl_;
    QLabel* textFieldStepsNote_;
    QPushButton* guideForward_;
    QPushButton* guideBackward_;
};
