#include "iphone/historyModeliTunes.h"
#include "mainwindow/fullDiskAccessPanel.h"
#include "mainwindow/fullDiskAccessView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The guide as the window shows it: the panel of type 6 in a 1200 x 800 main window.
class BackupFolderGuide : public ::testing::Test {
protected:
    void SetUp() override {
        panel = new fullDiskAccessPanel;
        controller.myMainwindowView()->setPanel(mainwindowView::kFullDiskAccess, panel);
        guide = panel->guide();
        controller.window()->resize(1200, 800);
        controller.window()->show();
    }
    // The guide's own words: every text it shows, with the folder it names left out (that is
    // the user's path, which may hold any word; the tests check it for being the folder).
    QString ownText() const {
        const QString folder = guide->folderPath();
        QStringList texts{guide->textTitle()->text(), guide->buttonCopy()->text()};
        for (int step = 1; step <= 3; ++step) texts << guide->textStep(step)->text();
        for (int step = 1; step <= 2; ++step)
            texts << guide->textCommand(step)->text().replace(fullDiskAccessView::quotedForShell(folder),
                                                              QStringLiteral("FOLDER"));
        if (guide->textFolder()->text() != folder) texts << guide->textFolder()->text();
        return texts.join(QLatin1Char('\n'));
    }

    mainwindowController controller;
    fullDiskAccessPanel* panel = nullptr;
    fullDiskAccessView* guide = nullptr;
};

}  // namespace

// The guide names the folder and speaks this system's words: its owner and permissions and
// the commands that show and mend them; nothing of another system's settings.
TEST_F(BackupFolderGuide, NamesTheFolderAndTheCommandsThatMendIt) {
    controller.myMainwindowView()->showFullDiskAccessView();
    const QString backups = historyModeliTunes::deviceBackupFolder();
    EXPECT_EQ(guide->folderPath(), backups);
    EXPECT_EQ(guide->textTitle()->text(), QStringLiteral("Pavrondel cannot read its backup folder"));
    EXPECT_EQ(guide->textFolder()->text(), backups);
    const QString quoted = fullDiskAccessView::quotedForShell(backups);
    EXPECT_EQ(guide->textCommand(1)->text(), QStringLiteral("ls -ld ") + quoted);
    EXPECT_EQ(guide->textCommand(2)->text(),
              QStringLiteral("sudo chown -R \"$USER\": %1\nchmod -R u+rwX %1").arg(quoted));
    EXPECT_EQ(guide->textStep(3)->text(), QStringLiteral("Quit and reopen Pavrondel."));
    EXPECT_EQ(guide->textStep(4), nullptr);
    for (const char* word :
         {"Full Disk Access", "Preferences", "Settings >", "Privacy", "Mac", "Fig", "Quillmere"})
        EXPECT_FALSE(ownText().contains(QLatin1String(word))) << word;
    for (QLabel* command : {guide->textCommand(1), guide->textCommand(2)}) {
        EXPECT_EQ(command->textFormat(), Qt::PlainText);
        EXPECT_TRUE(command->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    // 10 points from the main view's right edge, 70 above its bottom edge, also after a resize;
    // every text inside the guide.
    const QWidget* main = controller.myMainwindowView();
    for (const QSize size : {QSize(1200, 800), QSize(1000, 700)}) {
        controller.window()->resize(size);
        QCoreApplication::processEvents();
        const QRect frame(guide->mapTo(main, QPoint(0, 0)), guide->size());
        EXPECT_EQ(main->width() - frame.right() - 1, 10);
        EXPECT_EQ(main->height() - frame.bottom() - 1, 70);
    }
    for (QWidget* part : guide->findChildren<QWidget*>())
        EXPECT_TRUE(guide->rect().contains(part->geometry())) << part->objectName().toStdString();
    const QImage image = controller.window()->grab().toImage();
    if (qEnvironmentVariableIsSet("PAVRONDEL_GRAB_DIR"))
        image.save(qEnvironmentVariable("PAVRONDEL_GRAB_DIR") + QStringLiteral("/backup-folder-guide.png"));
}

// A path with spaces and a quote stays one shell word: the commands run as shown on a real
// folder, and the copy button hands exactly them to the clipboard.
TEST_F(BackupFolderGuide, TheCommandsWorkOnAnAwkwardPath) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Ann's backups $HOME"));
    ASSERT_TRUE(QDir().mkpath(folder));
    guide->setFolderPath(folder);
    controller.myMainwindowView()->showFullDiskAccessView();
    EXPECT_EQ(guide->textFolder()->text(), folder);
    EXPECT_EQ(fullDiskAccessView::quotedForShell(QStringLiteral("a'b")), QStringLiteral("'a'\\''b'"));

    if (!QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty()) {
        QProcess shell;
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), guide->textCommand(1)->text()});
        ASSERT_TRUE(shell.waitForFinished());
        EXPECT_EQ(shell.exitCode(), 0);
        EXPECT_TRUE(QString::fromLocal8Bit(shell.readAllStandardOutput()).contains(folder));
        // The second command's chmod line (chown needs rights a test does not have).
        const QString chmod = guide->textCommand(2)->text().section(QLatin1Char('\n'), 1);
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), chmod});
        ASSERT_TRUE(shell.waitForFinished());
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    }

    QTest::mouseClick(guide->buttonCopy(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), guide->commands());
    EXPECT_EQ(guide->commands(),
              guide->textCommand(1)->text() + QLatin1Char('\n') + guide->textCommand(2)->text());
}
