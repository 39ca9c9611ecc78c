/*
 * Checks copyView, the button view that offers copy and save actions for a message. The tests
 * cover placing it on the host window, copying text to the clipboard on press and saving an
 * attachment according to the save panel's and alert's answers. They also cover skipping missing
 * files and choosing the artwork by source and theme. The host and dialog doubles record every
 * request and return canned answers, so no real dialog opens. Each test calls showCopyView with a
 * list of action maps built by saveAction and copyAction.
 */
#include "conversation/widgets/copyView.h"
#include "conversation/widgets/copyViewDialogs.h"
#include "model/commonController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Supplies the window copyView attaches to and the source number that helps pick its artwork.
class RecordingHost : public copyViewHost {
public:
    QWidget* copyViewSuperview() override { return &window; }
    quint64 CurrentMessageSourceDisplay() const override { return source; }

    QWidget window;
    quint64 source = 4;
};

class AnsweringDialogs : public copyViewDialogs {
public:
    // Returns answer as the chosen path; tests clear it to act as a cancelled panel.
    QString runSavePanel(const SavePanel& panel) override {
        panels << panel;
        return answer;
    }
    void runAlert(const Alert& alert) override { alerts << alert; }
    void revealFile(const QString& path) override { revealed << path; }

    QString answer;
    QList<SavePanel> panels;
    QList<Alert> alerts;
    QStringList revealed;
};

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// ASSERT_TRUE here returns only from this helper, not from the calling test.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// actionType "3" carries the file path in actionValue1. actionValue2, when given, supplies the
// name and extension the save panel offers.
QVariantMap saveAction(const QString& file, const QString& name = {}) {
    QVariantMap action{{QStringLiteral("actionName"), QStringLiteral("Save")},
                       {QStringLiteral("actionType"), QStringLiteral("3")},
                       {QStringLiteral("actionValue1"), file}};
    if (!name.isEmpty()) action.insert(QStringLiteral("actionValue2"), name);
    return action;
}

// actionType "1" carries the text to copy in actionValue1.
QVariantMap copyAction(const QString& text) {
    return {{QStringLiteral("actionName"), QStringLiteral("Copy")},
            {QStringLiteral("actionType"), QStringLiteral("1")},
            {QStringLiteral("actionValue1"), text}};
}

class CopyViewTest : public ::testing::Test {
protected:
    // The 900 by 600 window gives the position check a known height. The attachment is named
    // part-3, without an extension, which the second save relies on.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        host.window.resize(900, 600);
        source = temp.filePath(QStringLiteral("attachment/part-3"));
        QDir().mkpath(temp.filePath(QStringLiteral("attachment")));
        write(source, "new picture");
    }

    QTemporaryDir temp;
    RecordingHost host;
    AnsweringDialogs dialogs;
    // Declared after host and dialogs, so the view is destroyed first and leaves host.window's
    // children before the window goes.
    copyView view{&host, &dialogs};
    QString source;
};

TEST_F(CopyViewTest, CopyButtonShowsAtThePointAndCopiesOnPress) {
    view.showCopyView(QPointF(434, 494), {copyAction(QStringLiteral("From: Ann\nHello"))});
    EXPECT_EQ(view.parentWidget(), &host.window);
    EXPECT_FALSE(view.isHidden());
    // The frame's bottom-left corner is the point, in the window's bottom-up coordinates.
    EXPECT_EQ(view.pos(), QPoint(434, 600 - 494 - view.height()));
    EXPECT_EQ(view.textCopy(), QStringLiteral("From: Ann\nHello"));

    // Seeds the clipboard so the check shows that the press replaced it.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("From: Ann\nHello"));
    // While the button is held, the image shows the pressed artwork copyP.
    EXPECT_EQ(view.imageCopy()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              view.copyP().convertToFormat(QImage::Format_ARGB32));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(view.isHidden());
}

// One save meets four answers. It first writes a new file, named from the last part of
// actionValue2 with that extension as the allowed type. It then overwrites that path with no
// temporary file left over. A copy from a folder fails, keeps the old file and raises the Access
// Denied alert, and a cancelled panel writes nothing. Only the two saves that succeed are
// revealed.
TEST_F(CopyViewTest, SavingFollowsTheAnswers) {
    const QString chosen = temp.filePath(QStringLiteral("saved.jpg"));
    dialogs.answer = chosen;
    view.showCopyView(QPointF(10, 10),
                      {saveAction(source, QStringLiteral("/var/mobile/Library/SMS/holiday.jpg"))});
    ASSERT_EQ(dialogs.panels.size(), 1);
    EXPECT_EQ(dialogs.panels[0].title, QStringLiteral("Save Attachment"));
    EXPECT_EQ(dialogs.panels[0].message, QStringLiteral("Saving File..."));
    EXPECT_EQ(dialogs.panels[0].nameFieldStringValue, QStringLiteral("holiday.jpg"));
    EXPECT_EQ(dialogs.panels[0].allowedFileTypes, QStringList{QStringLiteral("jpg")});
    EXPECT_EQ(contents(chosen), "new picture");
    EXPECT_EQ(dialogs.revealed, QStringList{chosen});
    EXPECT_TRUE(view.isHidden());

    // Onto an existing file: replaced, and nothing else is left in the folder.
    write(source, "newer picture");
    view.showCopyView(QPointF(10, 10), {saveAction(source)});
    // With no actionValue2, the panel offers the source's own file name and, since that name has
    // no extension, no file types.
    EXPECT_EQ(dialogs.panels[1].nameFieldStringValue, QStringLiteral("part-3"));
    EXPECT_TRUE(dialogs.panels[1].allowedFileTypes.isEmpty());
    EXPECT_EQ(contents(chosen), "newer picture");
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList{QStringLiteral("saved.jpg")});
    EXPECT_TRUE(dialogs.alerts.isEmpty());

    // A copy that fails (the source cannot be read as a file) keeps the old file and alerts.
    const QString folder = temp.filePath(QStringLiteral("a-folder"));
    QDir().mkpath(folder);
    view.showCopyView(QPointF(10, 10), {saveAction(folder, QStringLiteral("clip.mov"))});
    EXPECT_EQ(contents(chosen), "newer picture");
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].messageText, QStringLiteral("Access Denied"));
    EXPECT_EQ(dialogs.alerts[0].informativeText,
              QStringLiteral("Please choose another directory, try again"));
    EXPECT_EQ(dialogs.alerts[0].iconName, QStringLiteral("warning2x"));
    EXPECT_EQ(dialogs.alerts[0].buttons, QStringList{QStringLiteral("Ok")});
    EXPECT_EQ(dialogs.revealed.size(), 2);

    // Cancelled: nothing written.
    dialogs.answer.clear();
    view.showCopyView(QPointF(10, 10), {saveAction(source, QStringLiteral("other.jpg"))});
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("other.jpg"))));
}

// A save action for a missing file opens no panel and is dropped, and on its own it leaves the
// view hidden. An unknown action type placed ahead of a copy also leaves the view hidden.
TEST_F(CopyViewTest, AMissingFileIsSkipped) {
    const QString gone = temp.filePath(QStringLiteral("gone.jpg"));
    view.showCopyView(QPointF(5, 5), {saveAction(gone), copyAction(QStringLiteral("text"))});
    EXPECT_TRUE(dialogs.panels.isEmpty());
    EXPECT_FALSE(view.isHidden());
    EXPECT_EQ(view.textCopy(), QStringLiteral("text"));
    view.hide();
    view.showCopyView(QPointF(5, 5), {saveAction(gone)});
    EXPECT_TRUE(view.isHidden());
    view.showCopyView(QPointF(5, 5),
                      {{{QStringLiteral("actionType"), QStringLiteral("9")}}, copyAction("x")});
    EXPECT_TRUE(view.isHidden());
}

// Of these cases, only source 0 with theme "1" gets the plain copyn artwork; the rest get
// copyn_ios7. The view takes the artwork's size.
TEST_F(CopyViewTest, ThemePicksTheButtonArtwork) {
    commonController& common = commonController::sharedInstance();
    const struct {
        quint64 source;
        const char* theme;
        const char* name;
    } cases[] = {{0, "1", "copyn"}, {0, "2", "copyn_ios7"}, {4, "1", "copyn_ios7"}, {3, "2", "copyn_ios7"}};
    for (const auto& c : cases) {
        host.source = c.source;
        common.setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QString::fromLatin1(c.theme));
        view.updateTheme();
        const QImage expected = common.getResourceByName(QString::fromLatin1(c.name), QStringLiteral("png"));
        ASSERT_FALSE(expected.isNull()) << c.name;
        EXPECT_EQ(view.copyN(), expected) << c.name;
        EXPECT_EQ(view.size(), expected.size());
    }
    // Restores theme "2" on the shared controller, so later tests do not inherit the last case's
    // value.
    common.setVar(QStringLiteral("CONST_CURRENTTHEME_IOSSMS"), QStringLiteral("2"));
}

}  // namespace
