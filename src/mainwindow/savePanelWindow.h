#pragma once

#include <QWidget>

#include <memory>

class SaveOptionController;
class mainwindowController;
class saveArchiveHostAdapter;
class saveAttachmentLoadersAdapter;
class saveDispatchProtocol;
class saveDispatchHostAdapter;
class saveDispatchRecorder;
class saveDispatcher;
class saveOptionHostAdapter;
class saveOptionView;

// The save panel's own window: the panel's view as its content, with the panel controller,
// the controller's view of the main window and the writers' hand-over. A child window of the
// main window, destroyed with it. Main thread only.
class savePanelWindow : public QWidget {
    Q_OBJECT
public:
    // Makes the panel window of a main controller and connects it: the controller's save
    // window and panel, a source click restarting step 2, the panel's ignore-attachments box
    // as the controller's choice, and the writers' dispatch.
    static savePanelWindow* install(mainwindowController& controller);

    ~savePanelWindow() override;

    saveOptionView* view() const { return view_; }
    SaveOptionController* panel() const { return panel_; }
    // Replaces the writers' hand-over (not owned; null: back to the window's own dispatch).
    void setDispatch(saveDispatchProtocol* dispatch);
    // The window's own dispatch: archives, text and PDF files, attachment copies and printouts.
    // Without a bubble table (no conversation area) PDF files and printing are only recorded
    // (recorder()).
    saveDispatcher* dispatcher() const { return dispatcher_; }
    saveDispatchHostAdapter* dispatchHost() const { return dispatchHost_.get(); }
    saveDispatchRecorder* recorder() const { return recorder_.get(); }

private:
    savePanelWindow(mainwindowController& controller, QWidget* parent);

    std::unique_ptr<saveOptionHostAdapter> host_;
    std::unique_ptr<saveDispatchRecorder> recorder_;
    saveOptionView* view_;
    SaveOptionController* panel_;
    std::unique_ptr<saveDispatchHostAdapter> dispatchHost_;
    std::unique_ptr<saveArchiveHostAdapter> archiveHost_;
    std::unique_ptr<saveAttachmentLoadersAdapter> attachmentLoaders_;
    saveDispatcher* dispatcher_;
};
