// The window theme operations: they restyle the window's shared controls for the theme of
// the source in force. The start runs all three and the iOS Messages theme choice runs the
// first; until the controls' restyling is part of the window they change nothing.
#include "mainwindow/mainwindowController.h"

void mainwindowController::updateThemes_iOSSMS(const QString&) {}

void mainwindowController::updateThemes_iOSWhatsAppWABusiness(const QString&) {}

void mainwindowController::updateThemes_AndroidWhatsAppWABusiness(const QString&) {}
