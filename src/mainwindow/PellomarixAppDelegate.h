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

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // After the quit: hides the window and waits at most `bound` for the iPhone threads (the
    // fast and the full backup's, the file relay's); false when one is still blocked on a
    // device that stopped answering.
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
