/*
 * Tests saveDispatcher against a fake main window that logs each lock, loader, chooser, reveal,
 * archive and alert call in order, so a test compares the whole sequence of host calls with one
 * expected list. A text save runs the real writer over the conversations added to WriterHost and
 * ends in the event loop; waitForFinish pumps that loop until saveFinished is emitted. The cases
 * cover a refused save while dontClick is set, a cancelled chooser, a type outside the known ones,
 * hand-off to a fallback recorder, a plugged-in archive writer with its finish step called
 * directly, and failures ending in the access-denied alert.
 */
#include "SaveWriterFixture.h"

#include "output/saveDispatchHost.h"
#include "output/saveDispatchRecorder.h"
#include "output/saveDispatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using namespace saveWriterFixture;

// The main window as the dispatch sees it: every call is logged; the dialogs answer `target`.
class DispatchHost : public saveDispatchHost {
public:
    WriterHost writer;
    QString target;
    // Backs dontClick: a test sets it to true to stand for another task holding the lock, and the
    // dispatcher's own setDontClick calls change it and are logged as "lock 1" and "lock 0".
    bool locked = false;
    bool printing = false;
    QStringList log;

    bool dontClick() const override { return locked; }
    void setDontClick(bool lock) override {
        locked = lock;
        log << QStringLiteral("lock %1").arg(lock);
    }
    bool isPrinting() const override { return printing; }
    void setIsPrinting(bool p) override { printing = p; }
    void showLoaderView(bool showBar, const QString& text) override {
        log << QStringLiteral("loader %1 %2").arg(showBar).arg(text);
    }
    void hideLoaderView() override { log << "hide loader"; }
    void showIndexView() override { log << "index"; }
    QString chooseFolder(const QString& message) override {
        log << "folder: " + message;
        // An empty target, the default, stands for a cancelled dialog; both choosers answer with
        // the same target.
        return target;
    }
    QString chooseSaveFile(const QString& message, const QString& proposed,
                           const QStringList& suffixes) override {
        log << QStringLiteral("file: %1 %2 %3").arg(message, proposed, suffixes.join(','));
        return target;
    }
    void revealFiles(const QStringList& paths) override { log << "reveal " + QString::number(paths.size()); }
    void openSavedArchive(const QString& path) override { log << "archive " + path; }
    void alertAccessDenied() override { log << "Access Denied"; }
    saveWriterHost& writerHost() override { return writer; }
};

// Runs the event loop until the finish step ran.
bool waitForFinish(saveDispatcher& dispatch) {
    bool done = false;
    QObject::connect(&dispatch, &saveDispatcher::saveFinished, [&] { done = true; });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done;
}

}  // namespace

TEST(saveDispatcher, TextSaveRunsTheWriterAndRevealsTheFiles) {
    QTemporaryDir dir;
    DispatchHost host;
    host.target = dir.path();
    host.printing = true;
    host.writer.add("1", "Anna", {"Anna"}, {{kJune13, DirectionCode::Received, "hi"}});
    saveDispatcher dispatch(host);
    dispatch.copyMessageToFile(saveDispatcher::kText);
    // The lock is already held when copyMessageToFile returns, before the writing has finished in
    // the event loop.
    EXPECT_TRUE(host.locked);
    ASSERT_TRUE(waitForFinish(dispatch));
    // Loader with bar, folder chooser, lock taken, lock released when writing ends, one file
    // revealed, then loader hidden and index view shown.
    EXPECT_EQ(host.log, (QStringList{"loader 1 Saving TXT file...", "folder: Save Messages To Text File",
                                     "lock 1", "lock 0", "reveal 1", "hide loader", "index"}));
    // Set to true before the save, so this checks that the dispatch clears it.
    EXPECT_FALSE(host.printing);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Anna.txt")));
}

TEST(saveDispatcher, LockCancelAndOtherTypes) {
    DispatchHost host;
    saveDispatcher dispatch(host);
    saveDispatchRecorder recorder;
    dispatch.setFallback(&recorder);

    host.locked = true;  // a reading task holds the lock: nothing happens
    dispatch.copyMessageToFile(saveDispatcher::kText);
    EXPECT_TRUE(host.log.isEmpty());

    host.locked = false;  // a cancelled chooser
    dispatch.copyMessageToFile(saveDispatcher::kText);
    // With no folder chosen, no lock is taken and nothing is revealed; the loader is hidden
    // straight away.
    EXPECT_EQ(host.log, (QStringList{"loader 1 Saving TXT file...", "folder: Save Messages To Text File",
                                     "hide loader", "index"}));
    EXPECT_FALSE(host.locked);

    host.log.clear();  // outside 0-3: no chooser
    dispatch.copyMessageToFile(5);
    // The loader is shown without a bar and with an empty text for an unknown type.
    EXPECT_EQ(host.log, (QStringList{"loader 0 ", "hide loader", "index"}));

    // Without a page host (no bubble table), PDF files and printing go on to the fallback untouched.
    host.log.clear();
    dispatch.copyMessageToFile(saveDispatcher::kPDF);
    dispatch.copyMessageToPrinter_ThreadStart();
    EXPECT_TRUE(host.log.isEmpty());
    // The recorder logs kPDF by its number, 2, followed by the printer call.
    EXPECT_EQ(recorder.calls(), (QStringList{"copyMessageToFile: 2", "copyMessageToPrinter_ThreadStart"}));

    // A plugged-in archive writer: the file chooser proposes today's date.
    host.target = "/out/x.pkra";
    QString started;
    // The lambda only records the chosen path, standing in for the writer's start.
    dispatch.setWriter(saveDispatcher::kArchive, [&](const QString& path) { started = path; });
    dispatch.copyMessageToFile(saveDispatcher::kArchive);
    EXPECT_EQ(started, "/out/x.pkra");
    // value(1) is the file chooser's line after the loader's; value returns an empty string when
    // the entry is missing, so a short log fails the comparison instead of crashing.
    EXPECT_EQ(host.log.value(1),
              "file: Save Messages To PKRA File " + saveDispatcher::proposedArchiveName() + " pkra,PKRA");
    EXPECT_TRUE(
        saveDispatcher::proposedArchiveName().contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d\\.pkra$")));
    host.log.clear();
    // The finish step is driven directly with one path; the log shows the archive opened rather
    // than the files revealed.
    dispatch.copyMessageToFile_ThreadFinish({"/out/x.pkra"}, false, "/out/x.pkra");
    EXPECT_EQ(host.log, (QStringList{"lock 0", "archive /out/x.pkra", "hide loader", "index"}));
}

TEST(saveDispatcher, NothingWrittenOrAFailedFileEndsInAccessDenied) {
    QTemporaryDir dir;
    QFile file(dir.filePath("a file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        const char* what;
        QString target;
        bool empty;
        // Passed to setTextWriteLimitForTesting: -1 for the cases that fail by their input, 300
        // for the one where Anna's short file is written and revealed but Bob's 300-character
        // message leaves no Bob.txt.
        qint64 limit;
        int revealed;
    };
    const Case cases[] = {{"empty table", dir.path(), true, -1, 0},
                          {"a file as target", file.fileName(), false, -1, 0},
                          {"write failing midway", dir.path(), false, 300, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchHost host;
        host.target = c.target;
        if (!c.empty) {
            host.writer.add("1", "Anna", {"Anna"}, {{kJune13, DirectionCode::Received, "short"}});
            host.writer.add("2", "Bob", {"Bob"},
                            {{kJune13, DirectionCode::Received, QString(300, QLatin1Char('x'))}});
        }
        saveDispatcher dispatch(host);
        dispatch.setTextWriteLimitForTesting(c.limit);
        dispatch.copyMessageToFile(saveDispatcher::kText);
        ASSERT_TRUE(waitForFinish(dispatch));
        EXPECT_FALSE(host.locked);
        // Skips the loader, folder chooser and "lock 1" lines that every case shares.
        const QStringList tail = host.log.mid(3);
        QStringList expected{"lock 0"};
        if (c.revealed) expected << "reveal 1";
        expected << "Access Denied"
                 << "hide loader"
                 << "index";
        EXPECT_EQ(tail, expected);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("Bob.txt")));
        EXPECT_EQ(QFileInfo::exists(dir.filePath("Anna.txt")), c.revealed == 1);
    }
}
