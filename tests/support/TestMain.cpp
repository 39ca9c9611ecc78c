// The main of every test executable: an application object first (widgets, offscreen),
// then GoogleTest. Data and configuration folders point at a temporary folder so tests
// never touch the user's own files.
#include "support/TempEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    TempEnvironment::installForProcess();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                   : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
