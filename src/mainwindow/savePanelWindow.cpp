/*
 * Builds the save panel's top-level window and wires one main window controller to the panel
 * controller, four adapters, a dispatcher and its writers. install creates the window, registers
 * the window and its panel with the controller, and gives the controller two callbacks that reach
 * the panel. The constructor's order carries dependencies. The view exists before the panel that
 * drives it, the panel before the hosts that take it, and the dispatcher before the archive and
 * attachment writers registered on it.
 */
#include "mainwindow/savePanelWindow.h"

#include "mainwindow/mainwindowController.h"
#include "mainwindow/saveArchiveHostAdapter.h"
#include "mainwindow/saveAttachmentLoadersAdapter.h"
#include "mainwindow/saveDispatchHostAdapter.h"
#include "mainwindow/saveOptionHostAdapter.h"
#include "output/ArchiveFileWriter.h"
#include "output/AttachmentCopier.h"
#include "output/saveDispatchRecorder.h"
#include "output/saveDispatcher.h"
#include "output/widgets/SaveOptionController.h"
#include "output/widgets/saveOptionView.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QPointer>
#include <QShortcut>

savePanelWindow* savePanelWindow::install(mainwindowController& controller) {
    auto* window = new savePanelWindow(controller, controller.window());
    controller.setSaveOptionWindow(window);
    controller.setSaveOptionController(window->panel());
    QPointer<SaveOptionController> panel = window->panel();
    // Both callbacks hold a QPointer copy of the panel. Once the panel is gone, a source change
    // does nothing and the ignore-MMS query returns false.
    controller.setSaveOptionSourceChanged([panel] {
        if (panel) panel->ShowBoxStep2Normal_ThreadStart();
    });
    controller.setIgnoreMMSChecked([panel] { return panel && panel->ignoreMMSButtonState() == 1; });
    return window;
}

savePanelWindow::savePanelWindow(mainwindowController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window),
      host_(std::make_unique<saveOptionHostAdapter>(&controller)),
      recorder_(std::make_unique<saveDispatchRecorder>()) {
    setObjectName(QStringLiteral("savePanelWindow"));
    setWindowTitle(QStringLiteral("Pavrondel"));
    view_ = new saveOptionView(this);
    // The view keeps its own margin from the window's edge.
    setFixedSize(view_->x() + view_->width() + 32, view_->y() + view_->height() + 32);
    panel_ = new SaveOptionController(view_, host_.get(), this);
    dispatchHost_ = std::make_unique<saveDispatchHostAdapter>(&controller, panel_);
    dispatcher_ = new saveDispatcher(*dispatchHost_, this);
    // Save kinds with no registered writer go to the recorder.
    dispatcher_->setFallback(recorder_.get());
    archiveHost_ = std::make_unique<saveArchiveHostAdapter>(&controller, panel_);
    attachmentLoaders_ = std::make_unique<saveAttachmentLoadersAdapter>(&controller);
    dispatcher_->setWriter(saveDispatcher::kArchive,
                           ArchiveFileWriter::dispatchWriter(*dispatcher_, *archiveHost_));
    dispatcher_->setWriter(
        saveDispatcher::kAttachments,
        AttachmentCopier::dispatchWriter(*dispatcher_, *dispatchHost_, *attachmentLoaders_));
    panel_->setDispatch(dispatcher_);
    // Escape closes the panel as the window's close button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

savePanelWindow::~savePanelWindow() {
    // The controller goes first: it reaches the host until its end.
    delete dispatcher_;
    dispatcher_ = nullptr;
    delete panel_;
    panel_ = nullptr;
}

void savePanelWindow::setDispatch(saveDispatchProtocol* dispatch) {
    // Null restores the window's own dispatcher. The cast gives both branches of the conditional
    // the same type.
    panel_->setDispatch(dispatch ? dispatch : static_cast<saveDispatchProtocol*>(dispatcher_));
}
