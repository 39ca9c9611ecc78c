/*
 * These tests cover the save panel window that savePanelWindow::install attaches to a
 * mainwindowController, reaching its SaveOptionController and saveOptionView through either the
 * controller or the window. Each test builds its own controller and window. They open the panel
 * through the main window's view, then check its radio groups, step boxes, slider and check
 * buttons. They drive the window's saveDispatcher with a folder chooser and an alert injected
 * through dispatchHost, and use waitFor where the result arrives after the call returns.
 */
#include "MainWindowFixture.h"

#include "mainwindow/conversationHostAdapter.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/saveDispatchHostAdapter.h"
#include "mainwindow/savePanelWindow.h"
#include "output/saveDispatchRecorder.h"
#include "output/saveDispatcher.h"
#include "output/widgets/ButtonMatrix.h"
#include "output/widgets/SaveOptionController.h"
#include "output/widgets/StepSegmentedControl.h"
#include "output/widgets/saveOptionView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

TEST(SaveOptionView, OpensForPrintingOrSavingAtStepOne) {
    mainwindowController controller;
    savePanelWindow* window = savePanelWindow::install(controller);
    ASSERT_EQ(controller.saveOptionWindow(), window);
    SaveOptionController* panel = controller.mySaveOptionController();
    ASSERT_EQ(panel, window->panel());
    saveOptionView* view = panel->mySaveOptionView();

    // A non-default row and segment are set first, so the checks below show that opening for
    // printing resets both to 0 while the file type reads as 4.
    view->RadioBoxFiletype()->selectCellAtRow(2);
    view->mySegmentedControl()->setSelectedSegment(2);
    controller.myMainwindowView()->showSaveOptionView(true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Pavrondel");
    EXPECT_EQ(panel->CurrentSaveFileType(), 4);
    EXPECT_EQ(view->mySegmentedControl()->selectedSegment(), 0);
    EXPECT_TRUE(view->RadioBoxPrint()->isVisibleTo(view));
    EXPECT_FALSE(view->RadioBoxFiletype()->isVisibleTo(view));
    EXPECT_EQ(view->RadioBoxFiletype()->selectedRow(), 0);
    EXPECT_EQ(view->RadioBoxFiletype()->cellAtRow(0)->text(), "Save to PKRA (.pkra)");
    // The print group takes the file-type group's place: same x, and an unflipped origin y equal
    // to the file-type group's y plus its height minus 26.
    EXPECT_EQ(view->RadioBoxPrint()->x(), view->RadioBoxFiletype()->x());
    EXPECT_EQ(saveOptionView::originUnflipped(view->RadioBoxPrint()).y(),
              saveOptionView::originUnflipped(view->RadioBoxFiletype()).y() +
                  view->RadioBoxFiletype()->height() - 26);
    EXPECT_TRUE(view->BoxStep1()->isVisibleTo(view));
    EXPECT_EQ(view->NextButton()->text(), "Next");
    // A file-type click while the group is hidden keeps printing.
    panel->RadioBoxFileTypeClick();
    EXPECT_EQ(panel->CurrentSaveFileType(), 4);

    // Opening for saving switches the file type to 0 and swaps which of the two groups is visible.
    controller.myMainwindowView()->showSaveOptionView(false);
    EXPECT_EQ(panel->CurrentSaveFileType(), 0);
    EXPECT_FALSE(view->RadioBoxPrint()->isVisibleTo(view));
    EXPECT_TRUE(view->RadioBoxFiletype()->isVisibleTo(view));
}

// Escape closes the panel window as its close button does, from wherever its focus is.
TEST(SaveOptionView, EscapeClosesThePanel) {
    mainwindowController controller;
    savePanelWindow* window = savePanelWindow::install(controller);
    // The first pass sends Escape to the window itself, the second to the focused Next button;
    // each pass reopens the panel because the previous one closed it.
    for (const bool withFocusInside : {false, true}) {
        controller.myMainwindowView()->showSaveOptionView(false);
        window->activateWindow();
        // The key click needs an active window, so Escape is sent only after the window is
        // reported active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        if (withFocusInside) window->view()->NextButton()->setFocus();
        QTest::keyClick(withFocusInside ? static_cast<QWidget*>(window->view()->NextButton()) : window,
                        Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible()) << withFocusInside;
    }
}

// The conversation view and the archive's device description read the panel's controls.
TEST(SaveOptionView, TheNeighboursReadTheSliderAndTheBoxes) {
    mainwindowController controller;
    conversationHostAdapter host(&controller);
    // Before the panel is installed, the host reports slider position 2 and the ignore-MMS button
    // as off.
    EXPECT_EQ(host.pdfFontSizeSliderPosition(), 2);
    EXPECT_EQ(host.ignoreMMSButtonState(), 0);
    savePanelWindow* window = savePanelWindow::install(controller);
    saveOptionView* view = window->view();
    view->sliderPDFFintSize()->setValue(3);
    view->ButtonIgnoreMMS()->setChecked(true);
    view->ButtonMorvaxLogo()->setChecked(false);
    // After install the host reads the live controls, so view changes show up with no further
    // call: the checked button reads 1 and the unchecked logo button reads 0.
    EXPECT_EQ(host.pdfFontSizeSliderPosition(), 3);
    EXPECT_EQ(host.ignoreMMSButtonState(), 1);
    EXPECT_TRUE(controller.ignoreMMSChecked());
    EXPECT_EQ(window->panel()->morvaxLogoButtonState(), 0);
}

// A source button of the panel sets the source copied and lists its conversations again.
TEST(SaveOptionView, ASourceClickRestartsStepTwo) {
    mainwindowController controller;
    savePanelWindow* window = savePanelWindow::install(controller);
    saveOptionView* view = window->view();
    controller.myMainwindowView()->showSaveOptionView(false);
    EXPECT_TRUE(view->BoxStep1()->isVisibleTo(view));
    // Choosing source 4 also moves the view from step 1 to step 2.
    controller.copyMessageSourceClick(4);
    EXPECT_EQ(controller.CurrentMessageSourceCopy(), 4u);
    EXPECT_TRUE(view->BoxStep2()->isVisibleTo(view));
    // The relisting goes on after the click returns, so the test waits until the panel stops
    // reporting busy.
    EXPECT_TRUE(waitFor([&] { return !window->panel()->isBusy(); }));
}

// The window's dispatch: the lock stops it, a cancelled chooser ends in the conversation list,
// an empty step-3 table in the alert; the writers not built yet are only recorded.
TEST(SaveOptionView, TheDispatchWritesTextAndRecordsTheOthers) {
    mainwindowController controller;
    savePanelWindow* window = savePanelWindow::install(controller);
    QStringList asked;
    QString answer;
    int alerts = 0;
    window->dispatchHost()->setFolderChooser([&](const QString& message) {
        asked << message;
        return answer;
    });
    window->dispatchHost()->setAlert([&] { ++alerts; });
    saveDispatcher* dispatch = window->dispatcher();
    ASSERT_TRUE(dispatch);

    // While the lock is held, copyMessageToFile returns without asking for a folder.
    controller.setDontClick(true);
    dispatch->copyMessageToFile(1);
    EXPECT_TRUE(asked.isEmpty());
    controller.setDontClick(false);

    // The chooser is asked once, with the text-file title, and gives back an empty path; the
    // dispatch stops there and leaves the lock free.
    dispatch->copyMessageToFile(1);
    EXPECT_EQ(asked, QStringList{"Save Messages To Text File"});
    EXPECT_FALSE(controller.dontClick());

    QTemporaryDir dir;
    answer = dir.path();
    bool finished = false;
    QObject::connect(dispatch, &saveDispatcher::saveFinished, [&] { finished = true; });
    // With a real folder the lock is taken at once and freed when saveFinished fires; the empty
    // step-3 table leads to exactly one alert.
    dispatch->copyMessageToFile(1);
    EXPECT_TRUE(controller.dontClick());
    EXPECT_TRUE(waitFor([&] { return finished; }));
    EXPECT_FALSE(controller.dontClick());
    EXPECT_EQ(alerts, 1);

    // Type 2 and printing go to the recorder, which keeps each call as a string in call order.
    dispatch->copyMessageToFile(2);
    dispatch->copyMessageToPrinter_ThreadStart();
    EXPECT_EQ(window->recorder()->calls(),
              (QStringList{"copyMessageToFile: 2", "copyMessageToPrinter_ThreadStart"}));
}

// Attachment copies have their writer in the window's dispatch: an empty step-3 table ends in
// the alert, and nothing reaches the recorder.
TEST(SaveOptionView, TheDispatchRunsTheAttachmentCopier) {
    mainwindowController controller;
    savePanelWindow* window = savePanelWindow::install(controller);
    QTemporaryDir dir;
    window->dispatchHost()->setFolderChooser([&](const QString&) { return dir.path(); });
    int alerts = 0;
    window->dispatchHost()->setAlert([&] { ++alerts; });
    bool finished = false;
    QObject::connect(window->dispatcher(), &saveDispatcher::saveFinished, [&] { finished = true; });
    window->dispatcher()->copyMessageToFile(saveDispatcher::kAttachments);
    EXPECT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(alerts, 1);
    EXPECT_FALSE(controller.dontClick());
    // An empty recorder shows that the dispatcher handled the attachment type itself rather than
    // passing it on.
    EXPECT_TRUE(window->recorder()->calls().isEmpty());
}
