// The first start of the program as a newcomer meets it: empty data and configuration
// folders, the whole window with its phone link, and the privacy note over the connection
// guide. The note closes with its buttons and with Escape, and the guide comes back.
#include "LinkControllerSupport.h"

#include "android/androidController.h"
#include "mainwindow/PellomarixAppDelegate.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/regView.h"
#include "model/commonController.h"
#include "platform/DataFolder.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QPushButton>
#include <QToolButton>

namespace {

// Points the data and configuration folders at new empty ones for one start.
class FreshFolders {
public:
    FreshFolders() {
        oldData_ = qgetenv("XDG_DATA_HOME");
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        QDir().mkpath(root_.filePath(QStringLiteral("data")));
        QDir().mkpath(root_.filePath(QStringLiteral("config")));
        qputenv("XDG_DATA_HOME", root_.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", root_.filePath(QStringLiteral("config")).toUtf8());
        UserDefaults::standard().reloadForTesting();
        // What an earlier start in this process left: Qt keeps the first configuration folder
        // it saw for the whole process, and the settings store lives as long.
        UserDefaults::standard().remove(QStringLiteral("CONST_PrivacyNoteVersion"));
        UserDefaults::standard().sync();
        commonController::sharedInstance().setVar(QStringLiteral("CONST_PrivacyNoteVersion"), QVariant());
    }
    ~FreshFolders() {
        qputenv("XDG_DATA_HOME", oldData_);
        qputenv("XDG_CONFIG_HOME", oldConfig_);
        UserDefaults::standard().reloadForTesting();
    }
    QString dataRoot() const { return root_.filePath(QStringLiteral("data")); }
    QString configRoot() const { return root_.filePath(QStringLiteral("config")); }

private:
    QTemporaryDir root_;
    QByteArray oldData_;
    QByteArray oldConfig_;
};

void render(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    widget->grab().save(folder + u'/' + name);
}

}  // namespace

TEST(FirstStart, ThePrivacyNoteClosesWithItsButtonAndWithEscape) {
    enum class Way { Close, CornerCross, Escape };
    for (const Way way : {Way::Close, Way::CornerCross, Way::Escape}) {
        FreshFolders folders;
        ASSERT_TRUE(QDir(folders.dataRoot()).isEmpty());
        ASSERT_TRUE(QDir(folders.configRoot()).isEmpty());
        ASSERT_TRUE(DataFolder::path().startsWith(folders.dataRoot()));

        LinkPorts ports = LinkTest::freeLoopbackPorts();
        ports.broadcastAddress.clear();
        androidController link(ports);
        PellomarixAppWiring wiring(link);
        PellomarixAppWiring::installReaderFactory();
        {
            PellomarixAppDelegate delegate;
            delegate.setInstaller([&](mainwindowController& c) { wiring.install(c); });
            delegate.launch({});
            ASSERT_TRUE(LinkTest::waitUntil([&] { return delegate.launched(); }));
            mainwindowController* controller = delegate.myMainwindowController();
            mainwindowView* view = controller->myMainwindowView();
            QMainWindow* window = controller->window();
            window->resize(1100, 700);
            window->show();
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));

            // The note covers the right-hand area, its close button in sight although no
            // history row is selected yet.
            ASSERT_EQ(view->currentRightViewType(), mainwindowView::kReg) << int(way);
            auto* note = static_cast<regView*>(view->myRegView());
            EXPECT_EQ(note->mode(), 5);
            EXPECT_EQ(controller->getCurrentSource(), 0u);
            EXPECT_TRUE(note->buttonClose()->isVisible());
            EXPECT_TRUE(note->privacyCloseButton()->isVisible());
            EXPECT_TRUE(QRect(QPoint(0, 0), note->size()).contains(note->buttonClose()->geometry()));
            if (way == Way::Close) render(window, QStringLiteral("first-start-note.png"));

            if (way == Way::Escape)
                QTest::keyClick(window, Qt::Key_Escape);
            else if (way == Way::CornerCross)
                QTest::mouseClick(note->buttonClose(), Qt::LeftButton);
            else
                QTest::mouseClick(note->privacyCloseButton(), Qt::LeftButton);
            EXPECT_EQ(view->currentRightViewType(), mainwindowView::kADeviceInfo) << int(way);
            EXPECT_TRUE(note->isHidden()) << int(way);
            EXPECT_FALSE(view->myADeviceInfoView()->isHidden()) << int(way);
            render(window, QStringLiteral("first-start-guide.png"));

            // Escape over the guide changes nothing.
            QTest::keyClick(window, Qt::Key_Escape);
            EXPECT_EQ(view->currentRightViewType(), mainwindowView::kADeviceInfo) << int(way);
        }
        link.stopServers();
        mainwindowController::setReaderFactory({});
        mainwindowController::setAndroidLink(nullptr);
    }
}
