#include "mainwindow/PellomarixAppDelegate.h"

#include "platform/AppFont.h"
#include "platform/DataFolder.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>

int PellomarixAppDelegate::run(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(DataFolder::kApplicationName));
    QApplication::setOrganizationName(QString());
    QApplication::setFont(AppFont::font(13));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/appicon.svg")));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { Dispatch::beginQuit(); });

    PellomarixAppDelegate delegate;
    delegate.window_ = std::make_unique<QMainWindow>();
    delegate.window_->setWindowTitle(QStringLiteral("Pavrondel"));
    delegate.window_->resize(1100, 720);
    delegate.window_->show();
    return app.exec();
}
