#pragma once

#include "messenger/widgets/facebookViewDialogs.h"
#include "model/ProgressReceiver.h"
#include "model/SectionedProgress.h"

#include <QWidget>

#include <memory>

class MessengerMessageManager;
class NSCustomSegmentedControl;
class NSTextField2;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabBar;
class facebookViewHost;

// The Messenger import view, a panel of the right-hand area. Page 1 explains with two picture
// guides how to get the account's information download in JSON form (the plain download) and
// the download of end-to-end-encrypted chats (the encrypted export) from the social network;
// page 2 lets the user choose each kind as a folder or a zip file, copies or unpacks it into
// the working folder on a worker, checks it, and Go starts the controller's Messenger
// reading task. The view owns the progress bar of notifyType 6.
//
// The reader's four path fields are read and written here; the reading task reads them later
// under the UI lock. Main thread only; the copy and unpack tasks report through the progress
// router and queue their finish back.
class facebookView : public QWidget, public ProgressReceiver {
    Q_OBJECT
public:
    explicit facebookView(QWidget* parent = nullptr);
    ~facebookView() override;

    // Collaborators; none is owned. The dialogs default to the platform's.
    void setHost(facebookViewHost* host) { host_ = host; }
    void setReader(std::shared_ptr<MessengerMessageManager> reader) { reader_ = std::move(reader); }
    void setDialogs(facebookViewDialogs dialogs) { dialogs_ = std::move(dialogs); }

    // Called by the main window, in this order, when the view is shown.
    void showFacebookView();
    void showFacebookViewStep1();
    // 2 the encrypted export's guide, any other value the plain download's.
    void showFacebookViewStepGuide(qint64 guide);
    void showFacebookViewStep2();

    // Actions of the controls.
    void step1GuideMainTabClick();
    void step1GuideStepsClick();
    void step1GuideContentClick();
    void step1GuideForwardClick();
    void step1GuideBackwardClick();
    void step1GoClick() { showFacebookViewStep2(); }
    void step2Line0Click() { showFacebookViewStep1(); }
    void step2Line2Click();
    void step2Line2DirectoryClick();
    void step2Line3Click();
    void step2Line3DirectoryClick();
    void step2GoClick();

    // The copy and unpack tasks: the chosen folder or zip into the kind's working folder.
    void CopyFacebookMessage_ThreadStart(const QString& folder);
    void CopyFacebookEncryptedMessage_ThreadStart(const QString& folder);
    void UnzipFacebookMessage_ThreadStart(const QString& zipFile);
    void UnzipFacebookEncryptedMessage_ThreadStart(const QString& zipFile);
    // The finish steps check the copy; unpackedWhole is false for a zip not unpacked whole.
    // unpackError: why the unpacking failed, when it says more than that the zip was cut short.
    void CopyUnzipFacebookMessage_ThreadFinish(bool unpackedWhole, const QString& unpackError = QString());
    void CopyUnzipFacebookEncryptedMessage_ThreadFinish(bool unpackedWhole,
                                                        const QString& unpackError = QString());
    // plain: the plain download's row, else the encrypted export's.
    void startReadFacebookMessages(bool plain);
    void finishReadFacebookMessages(bool plain, const QString& errorMessage);
    void showFinishedRow();
    // True from a task's start to its finish.
    bool taskRunning() const { return taskRunning_; }

    // The view's bar (notifyType 6): every section proportional; section 1 starts a new bar.
    void setupProgressSection(quint64 section, quint64 percent, double max);
    void setProgressPos(quint64 section, double pos);
    void setupProgressSection(quint64 section, quint64 percent, double max, quint64 type,
                              quint64 notifyType) override;
    void setProgressPos(quint64 section, double pos, quint64 notifyType) override;
    // The view takes no increments.
    void setProgressInc(quint64, double, quint64) override {}
    const SectionedProgress::SectionTable& mainProgressDictionary() const {
        return progress_.mainProgressDictionary();
    }

    // The text a zip not unpacked whole is refused with.
    static QString zipCutShortText();

    // Outlets.
    QFrame* PanelFacebookStep1() const { return PanelFacebookStep1_; }
    QLabel* step1Line1() const { return step1Line1_; }
    QLabel* step1Line2Key() const { return step1Line2Key_; }
    QLabel* step1Line2Value() const { return step1Line2Value_; }
    QLabel* step1Line3Key() const { return step1Line3Key_; }
    QLabel* step1Line3Value() const { return step1Line3Value_; }
    QLabel* step1Line4() const { return step1Line4_; }
    QLabel* step1Image1() const { return step1Image1_; }
    QLabel* step1Image2() const { return step1Image2_; }
    QPushButton* step1Go() const { return step1Go_; }
    QFrame* PanelFacebookStep2() const { return PanelFacebookStep2_; }
    NSTextField2* step2Line0() const { return step2Line0_; }
    QLabel* step2Line1() const { return step2Line1_; }
    NSTextField2* step2Line2() const { return step2Line2_; }
    QLabel* step2Line2Or() const { return step2Line2Or_; }
    NSTextField2* step2Line2Directory() const { return step2Line2Directory_; }
    NSTextField2* step2Line3() const { return step2Line3_; }
    QLabel* step2Line3Or() const { return step2Line3Or_; }
    NSTextField2* step2Line3Directory() const { return step2Line3Directory_; }
    QLabel* step2Line4() const { return step2Line4_; }
    QLabel* step2Image1() const { return step2Image1_; }
    QLabel* step2Image2() const { return step2Image2_; }
    QPushButton* step2Go() const { return step2Go_; }
    QProgressBar* step2Progress() const { return step2Progress_; }
    QFrame* PanelFacebookStep1Guide() const { return PanelFacebookStep1Guide_; }
    QTabBar* step1GuideMainTab() const { return step1GuideMainTab_; }
    QLabel* step1GuideImage() const { return step1GuideImage_; }
    NSCustomSegmentedControl* step1GuideSteps() const { return step1GuideSteps_; }
    QLabel* step1GuideTitle() const { return step1GuideTitle_; }
    NSTextField2* step1GuideContent() const { return step1GuideContent_; }
    QPushButton* step1GuideForward() const { return step1GuideForward_; }
    QPushButton* step1GuideBackward() const { return step1GuideBackward_; }
    // The bundle names of the pictures on show (the guide step's, the two row icons of page 2).
    const QString& guidePictureName() const { return guidePictureName_; }
    const QString& step2Image1Name() const { return step2ImageNames_[0]; }
    const QString& step2Image2Name() const { return step2ImageNames_[1]; }

private:
    class Bar;
    enum class Choice { PlainZip, PlainFolder, EncryptedZip, EncryptedFolder };

    void buildPage1();
    void buildPage2();
    void buildGuide();
    void layoutParts();
    qint64 selectedGuide() const;
    void showGuideStep(qint64 index);
    void setGuideTitle(qint64 index);
    void setRowIcons();
    void setRowIcon(int row, const QString& name);
    void choose(Choice choice);
    int ask(const QImage& icon, const QString& message, const QString& text, const QStringList& buttons);

    facebookViewHost* host_ = nullptr;
    std::shared_ptr<MessengerMessageManager> reader_;
    facebookViewDialogs dialogs_;
    bool taskRunning_ = false;
    QString guidePictureName_;
    QString step2ImageNames_[2];

    QFrame* PanelFacebookStep1_;
    QLabel* step1Line1_;
    QLabel* step1Line2Key_;
    QLabel* step1Line2Value_;
    QLabel* step1Line3Key_;
    QLabel* step1Line3Value_;
    QLabel* step1Line4_;
    QLabel* step1Image1_;
    QLabel* step1Image2_;
    QPushButton* step1Go_;
    QFrame* PanelFacebookStep2_;
    NSTextField2* step2Line0_;
    QLabel* step2Line1_;
    QLabel* step2Row1Title_;
    QLabel* step2Row2Title_;
    NSTextField2* step2Line2_;
    QLabel* step2Line2Or_;
    NSTextField2* step2Line2Directory_;
    NSTextField2* step2Line3_;
    QLabel* step2Line3Or_;
    NSTextField2* step2Line3Directory_;
    QLabel* step2Line4_;
    QLabel* step2Image1_;
    QLabel* step2Image2_;
    QPushButton* step2Go_;
    QProgressBar* step2Progress_;
    QFrame* PanelFacebookStep1Guide_;
    QTabBar* step1GuideMainTab_;
    QLabel* step1GuideImage_;
    NSCustomSegmentedControl* step1GuideSteps_;
    QLabel* step1GuideTitle_;
    NSTextField2* step1GuideContent_;
    QPushButton* step1GuideForward_;
    QPushButton* step1GuideBackward_;

    std::unique_ptr<Bar> bar_;
    SectionedProgress progress_;
};
