#pragma once

#include <memory>

class QMainWindow;

// The application object's delegate: makes the application, its window and runs the
// main loop. The window quits the program when it closes.
class PellomarixAppDelegate {
public:
    // Runs the whole program; returns the exit code.
    static int run(int argc, char* argv[]);

    QMainWindow* window() const { return window_.get(); }

private:
    std::unique_ptr<QMainWindow> window_;
};
