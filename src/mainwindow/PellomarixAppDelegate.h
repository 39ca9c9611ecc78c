#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class mainwindowController;

// The application's delegate: makes the main window controller, finishes the start once the
// event loop runs, opens the archive files the desktop (or the command line) hands over,
// and says goodbye to the phone when the program ends. It is the road by which every other
// part reaches the controller: PellomarixAppDelegate::sharedInstance()->myMainwindowController().
class PellomarixAppDelegate {
public:
    PellomarixAppDelegate();
    ~PellomarixAppDelegate();

    // Runs the whole program; returns the exit code.
    static int run(int argc, char* argv[]);
    // The application's name, font and window rules; after the QApplication is made.
    static void configureApplication();

    // The delegate of the running program; null before launch and after it ends.
    static PellomarixAppDelegate* sharedInstance();

    // Makes the controller and its window, shows it and queues the end of launching. The
    // arguments are the program's (without its name): each is a file to open.
    void launch(const QStringList& arguments);
    // Called by launch right after the controller is made, before the end of launching: the
    // program joins its subsystems here (tests leave it empty and install doubles).
    void setInstaller(std::function<void(mainwindowController&)> installer) { installer_ = std::move(installer); }

    // Runs the event loop, then ends the program's work (endWork, within kEndBound) and returns
    // the loop's status; the caller then tears down the delegate, its window and the rest. When
    // some work is still running at the end of the bound (a device library that blocks), the
    // settings are written and the process ends at once: tearing down what that work uses
    // would pull it from under it. The program's run() and the tools that show its window end
    // this way. `onWorkEnded`, when given, hears whether all work ended, before either.
    int exec(const std::function<void(bool)>& onWorkEnded = {});
    // How long the work still running at the quit is waited for, all of it together.
    static constexpr std::chrono::seconds kEndBound{5};
    // After the quit (Dispatch quitting): hides the window; the phone link ends (its
    // connections write into the message databases, which close with the controller), then
    // the iPhone backup thread and the pool's tasks, all within `bound`. True when all ended.
    bool endWork(std::chrono::milliseconds bound);

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // After the quit (endWork's part): waits at most `bound` for the iPhone threads (the fast
    // and the full backup's, the file relay's); false when one is still blocked on a device
    // that stopped answering.
    bool waitForDeviceThreads(std::chrono::milliseconds bound);
    // A file handed by the desktop: added to the archive history and read. Always true.
    bool applicationOpenFile(const QString& path);

    mainwindowController* myMainwindowController() const { return myMainwindowController_.get(); }
    bool launched() const { return launched_; }

private:
    std::unique_ptr<mainwindowController> myMainwindowController_;
    std::function<void(mainwindowController&)> installer_;
    QStringList pendingFiles_;
    bool launched_ = false;
};
