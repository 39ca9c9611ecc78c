#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class NSCustomSegmentedControl;
class QLabel;
class QProgressBar;
class QPushButton;
class trustGuideTimer;

// The trust guide: the panel that fills the right-hand area while an iPhone needs the
// user's hand. Mode 1 ("iDevice Not Detected?") walks through plugging the device in,
// unlocking it and tapping 'Trust', each step a looping sequence of pictures; mode 2 ("Action
// Required") asks for the passcode on the device before a backup and shows a busy bar.
// A click on a step (or forward, backward) loops inside that step until the guide is shown
// again. Main thread only.
class trustiDeviceView : public QWidget {
    Q_OBJECT
public:
    explicit trustiDeviceView(QWidget* parent = nullptr);
    ~trustiDeviceView() override;

    // The guide's own left edge in its parent: beside the 280-point history column when the
    // parent is the whole window, 0 when the parent is already the right-hand area.
    void setLeftInset(int inset) { leftInset_ = inset; }
    // Replaces the animation timer (tests drive the guide on a fake one).
    void setTimer(std::unique_ptr<trustGuideTimer> timer);

    void showTrustIDeviceView(qint64 mode);
    // Stops the animation and takes the guide away.
    void hideTrustIDeviceView();
    void runImages();
    void timerOnTime();
    void createTimer(double seconds);
    void stepsSegmentedControlClick();
    void guideForwardClick();
    void guideBackwardClick();

    qint64 mode() const { return mode_; }
    void setMode(qint64 mode) { mode_ = mode; }
    qint64 currentStep() const { return currentStep_; }
    qint64 currentImage() const { return currentImage_; }
    bool onlyLoopInCurrentStep() const { return onlyLoopInCurrentStep_; }
    // The bundle name of the picture on show; empty before the first tick.
    const QString& currentPictureName() const { return currentPictureName_; }
    bool isTimerRunning() const;
    // The interval of the timer last created, in seconds.
    double timerInterval() const;

    QLabel* icon() const { return icon_; }
    QLabel* textFieldTitle() const { return textFieldTitle_; }
    QLabel* textFieldDesc() const { return textFieldDesc_; }
    QLabel* textFieldNote() const { return textFieldNote_; }
    QLabel* stepsImage() const { return stepsImage_; }
    NSCustomSegmentedControl* stepsSegmentedControl() const { return stepsSegmentedControl_; }
    QPushButton* guideForward() const { return guideForward_; }
    QPushButton* guideBackward() const { return guideBackward_; }
    QProgressBar* backupPreparing() const { return backupPreparing_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutParts();
    void showPicture(const QString& name, double stay);
    void setNote(const QString& note);

    QLabel* icon_;
    QLabel* textFieldTitle_;
    QLabel* textFieldDesc_;
    QLabel* textFieldNote_;
    QLabel* stepsImage_;
    NSCustomSegmentedControl* stepsSegmentedControl_;
    QPushButton* guideForward_;
    QPushButton* guideBackward_;
    QProgressBar* backupPreparing_;
    std::unique_ptr<trustGuideTimer> timer_;

    qint64 mode_ = 1;
    qint64 currentStep_ = 1;
    qint64 currentImage_ = 1;
    bool onlyLoopInCurrentStep_ = false;
    QString currentPictureName_;
    int leftInset_ = 280;
};
