/*
 * Hands the program's arguments to the app delegate and returns its exit status.
 */
#include "mainwindow/PellomarixAppDelegate.h"

int main(int argc, char* argv[]) { return PellomarixAppDelegate::run(argc, argv); }
