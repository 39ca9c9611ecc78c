// The Messenger import end to end, headless: the Messenger row, the import view's choices
// through the open-panel seam, Go, and the conversations listed by the reading task.
#include "MainWindowFixture.h"

#include "conversation/SSMessageViewController.h"
#include "conversation/widgets/SSMessageTableView.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/facebookPanel.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/rightView.h"
#include "messenger/MessengerMessageManager.h"
#include "messenger/MessengerWorkingDatabase.h"
#include "messenger/widgets/facebookView.h"
#include "platform/Dispatch.h"
#include "support/DrawnTextRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <QThread>

#include <archive.h>
#include <archive_entry.h>

#include <atomic>
#include <chrono>

namespace {

// Creates the parent folders first, so a file deep inside a download's tree is written in one
// call; the bytes are written only when the file opens.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// One conversation in the plain download's shape: the titled person and "Me" as participants, the
// title, and one message from the titled person. titles() later lists it under that title.
QByteArray plainConversation(const char* title) {
    const QJsonObject file{
        {QStringLiteral("participants"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QString::fromLatin1(title)}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Me")}}}},
        {QStringLiteral("title"), QString::fromLatin1(title)},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("sender_name"), QString::fromLatin1(title)},
                                {QStringLiteral("timestamp_ms"), qint64(1700000000000)},
                                {QStringLiteral("content"), QStringLiteral("from the download")}}}}};
    return QJsonDocument(file).toJson();
}

// The place inside a download where a conversation file lies; tests put it under a folder or
// inside a zip.
const char* const kPlainFile = "your_facebook_activity/messages/inbox/d_1/message_1.json";

// A zip download holding one conversation file at the path inside it.
void writeZip(const QString& zip, const QString& inside, const QByteArray& data) {
    // Writes a one-entry zip with libarchive: a writer set to zip, the entry's path, type,
    // permissions and size set before its header, then its data, and the entry, writer and archive
    // released in turn. Return codes are not checked.
    archive* out = archive_write_new();
    archive_write_set_format_zip(out);
    archive_write_open_filename(out, QFile::encodeName(zip).constData());
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, QFile::encodeName(inside).constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, data.size());
    archive_write_header(out, entry);
    archive_write_data(out, data.constData(), size_t(data.size()));
    archive_entry_free(entry);
    archive_write_close(out);
    archive_write_free(out);
}

// Launches the whole program with the app wiring installed, finds the Messenger import view, and
// replaces its file chooser, alerts and link opener with seams the tests control.
class MessengerImportRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // The reader factory is installed before the launch and cleared again in TearDown with
        // setReaderFactory(nullptr).
        PellomarixAppWiring::installReaderFactory();
        delegate.setInstaller([this](mainwindowController& c) { wiring.install(c); });
        delegate.launch({});
        ASSERT_TRUE(waitFor([this] { return delegate.launched(); }));
        auto* panel = dynamic_cast<facebookPanel*>(controller().myMainwindowView()->myFacebookView());
        ASSERT_NE(panel, nullptr);
        view = panel->view();
        facebookViewDialogs dialogs;
        // The chooser ignores its arguments and hands back nextPath, which choose() sets just
        // before each click.
        dialogs.choosePath = [this](const QString&, bool) { return nextPath; };
        // Each alert's message is recorded, and the alert is answered with the index of its
        // "Ignore" button, or -1 when it has none.
        dialogs.runAlert = [this](const facebookViewDialogs::Alert& alert) {
            alerts << alert.message;
            return int(alert.buttons.indexOf(QStringLiteral("Ignore")));
        };
        dialogs.openUrl = [](const QString&) {};
        view->setDialogs(dialogs);
        // The cast gives an empty pointer when the controller's manager is not a
        // MessengerMessageManager, and the assertion stops the test there.
        messenger =
            std::dynamic_pointer_cast<MessengerMessageManager>(controller().myMessengerMessageManager());
        ASSERT_TRUE(messenger);
    }
    void TearDown() override {
        // Clears the quit begun by the quit test so the next test starts running normally, and
        // drops the reader factory installed in SetUp.
        Dispatch::resetQuitForTesting();
        mainwindowController::setReaderFactory(nullptr);
    }

    mainwindowController& controller() { return *delegate.myMainwindowController(); }
    // Finds the row keyed "5-facebook" in the sorted cells, selects it, clicks it as a person
    // would, and waits until the controller accepts clicks again; the return says whether that
    // happened within waitFor's bound.
    bool clickMessengerRow() {
        historyIndexControllerProtocol* history = controller().myHistoryIndexController();
        const qint64 row = history->historyCellsSort().indexOf(QStringLiteral("5-facebook"));
        history->selectRow(row);
        controller().HistoryIndexCellClick(row);
        return waitFor([this] { return !controller().dontClick(); });
    }
    // click is a facebookView member taking no arguments, called on view; the chooser it opens
    // receives path, and the wait lasts until the view's task is no longer running.
    bool choose(void (facebookView::*click)(), const QString& path) {
        nextPath = path;
        (view->*click)();
        return waitFor([this] { return !view->taskRunning(); });
    }
    // Go starts the read; the controller refuses clicks while it runs, so the end of that state
    // marks the end of the read.
    bool go() {
        view->step2GoClick();
        return waitFor([this] { return !controller().dontClick(); });
    }
    // The names of list 3 in its first sorting, sorted here so comparisons do not depend on the
    // list's order; a null list gives an empty result.
    QStringList titles() {
        QStringList names;
        if (const auto* list = controller().GetMessageIndexListSort(3, 0))
            for (const auto& entry : *list) names << entry.MessageIndexRecord->GetDisplayName();
        names.sort();
        return names;
    }
    // The conversation whose title ends so, opened as a click on its row opens it.
    bool open(const QString& title) {
        // Title matching uses endsWith because an export conversation's shown name is only pinned
        // by its ending. The call succeeds only when the right view ends up on the bubbles.
        const auto* list = controller().GetMessageIndexListSort(3, 0);
        if (!list) return false;
        for (const auto& entry : *list)
            if (entry.MessageIndexRecord->GetDisplayName().endsWith(title)) {
                controller().displayMessage_ThreadStart(entry.MessageIndexRecord->Key(), false);
                return waitFor([this] { return !controller().dontClick(); }) &&
                       controller().myMainwindowView()->currentRightViewType() == mainwindowView::kBubble;
            }
        return false;
    }
    SSMessageTableView* bubbles() {
        return controller().myMainwindowView()->myRightView()->MessageScrollView()->table();
    }
    // What each media bubble of the open conversation draws, in the conversation's order: its
    // size and the texts painted in it (the side columns' too), one line each.
    QStringList mediaRows() {
        // Only cells whose record key ends in "-3:0" are taken. Each is painted into a recorder
        // 1000 wide and 10 taller than the cell, and formatted as, for example, "160x90: Tap to
        // Download / clip.mp4".
        QStringList rows;
        SSMessageViewController* shown = bubbles()->controller();
        for (qint64 row = 0; row < shown->numberOfRows(); ++row) {
            const SSMessageCellPtr cell = shown->cellAtRow(row);
            if (!cell || !cell->MessageRecordKey().endsWith(QStringLiteral("-3:0"))) continue;
            DrawnTextRecorder device(1000, int(cell->getHeight()) + 10);
            QPainter painter(&device);
            cell->drawWithFrame(painter, QRectF(0, 0, 1000, cell->getHeight()));
            painter.end();
            rows << QStringLiteral("%1x%2: %3")
                        .arg(cell->MainBubbleSize().width())
                        .arg(cell->MainBubbleSize().height())
                        .arg(device.lines().join(QStringLiteral(" / ")));
        }
        return rows;
    }
    // With PAVRONDEL_RENDER_DIR set, the window's view as it shows now, for a person to look at.
    void render(const QString& name) {
        // An unset or empty variable makes this return at once, so ordinary runs write no
        // pictures.
        const QString folder = qEnvironmentVariable("PAVRONDEL_RENDER_DIR");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        controller().myMainwindowView()->grab().save(folder + u'/' + name);
    }
    bool listShown() {
        mainwindowView* view = controller().myMainwindowView();
        // The conversation list counts as shown only when the right view is the index and the
        // loader has gone.
        return view->currentRightViewType() == mainwindowView::kIndex && view->myLoaderView()->isHidden();
    }

    // Declared before the delegate: the window goes first, then what was wired into it.
    PellomarixAppWiring wiring;
    PellomarixAppDelegate delegate;
    QTemporaryDir temp;
    facebookView* view = nullptr;
    // The test keeps its own reference to the manager; declared after the delegate, it is released
    // before the delegate goes.
    std::shared_ptr<MessengerMessageManager> messenger;
    QString nextPath;
    QStringList alerts;
};

}  // namespace

TEST_F(MessengerImportRoad, AZipDownloadChosenAndReadIsListedThenShownAgainWithoutReading) {
    ASSERT_TRUE(clickMessengerRow());
    mainwindowView* window = controller().myMainwindowView();
    // Before any import, the row opens the import view at its first step, showing the login guide
    // picture.
    EXPECT_EQ(window->currentRightViewType(), mainwindowView::kFacebook);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->PanelFacebookStep1()->isVisible());
    EXPECT_EQ(view->guidePictureName(), QStringLiteral("facebooklogin15x"));

    const QString zip = temp.filePath(QStringLiteral("facebook-me.zip"));
    // The zip is written inline in the same steps as writeZip, holding one conversation at
    // kPlainFile.
    archive* out = archive_write_new();
    archive_write_set_format_zip(out);
    archive_write_open_filename(out, QFile::encodeName(zip).constData());
    const QByteArray data = plainConversation("Zipped Zoe");
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, kPlainFile);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, data.size());
    archive_write_header(out, entry);
    archive_write_data(out, data.constData(), size_t(data.size()));
    archive_entry_free(entry);
    archive_write_close(out);
    archive_write_free(out);

    // Step 1's Go leads to step 2, where the download and the export are chosen.
    view->step1GoClick();
    ASSERT_TRUE(choose(&facebookView::step2Line2Click, zip));
    EXPECT_TRUE(alerts.isEmpty());
    // Choosing the zip records its path, and the working copy is to go under the data store's
    // facebook/facebook/ folder.
    EXPECT_EQ(messenger->FMessageBackupPath(), zip);
    const QString copy = controller().dataStorePath() + QStringLiteral("facebook/facebook/");
    EXPECT_EQ(messenger->FMessageBackupFolder(), copy);
    EXPECT_EQ(
        controller().myHistoryIndexController()->getCellByKey(QStringLiteral("5-facebook"))->indexAlias(),
        QStringLiteral("Messenger Messages"));

    ASSERT_TRUE(go());
    // With only the download chosen, one alert with this message is raised; the fixture answers
    // Ignore and the read goes on with the download alone.
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Facebook Encrypted Messages")});
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Zipped Zoe")});
    EXPECT_TRUE(listShown());

    // The working copy is gone, yet the row lists the conversation: it was not read again.
    QDir(copy).removeRecursively();
    // Clicking the row again lists the conversation even with the working copy removed, and the
    // list rather than the import view is shown.
    ASSERT_TRUE(clickMessengerRow());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Zipped Zoe")});
    EXPECT_TRUE(listShown());
}

TEST_F(MessengerImportRoad, AnExportChosenAfterAPlainFolderWasReadIsReadWithIt) {
    const QString plain = temp.filePath(QStringLiteral("facebook-me"));
    // A plain folder download holding one conversation at kPlainFile.
    writeFile(plain + QLatin1Char('/') + QLatin1String(kPlainFile), plainConversation("Folder Fred"));
    ASSERT_TRUE(clickMessengerRow());
    view->step1GoClick();
    ASSERT_TRUE(choose(&facebookView::step2Line2DirectoryClick, plain));
    ASSERT_TRUE(go());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Folder Fred")});

    // A folder leaves no path: the row shows the import view again.
    ASSERT_TRUE(clickMessengerRow());
    EXPECT_EQ(controller().myMainwindowView()->currentRightViewType(), mainwindowView::kFacebook);
    const QString exported = temp.filePath(QStringLiteral("messages"));
    // The export's shape differs from the download's: participants are plain strings, and it uses
    // threadName, senderName, timestamp, text and type.
    const QJsonObject conversation{
        {QStringLiteral("participants"), QJsonArray{QStringLiteral("Me"), QStringLiteral("Alice")}},
        {QStringLiteral("threadName"), QStringLiteral("Alice_7")},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("senderName"), QStringLiteral("Alice")},
                                {QStringLiteral("timestamp"), qint64(1700000005000)},
                                {QStringLiteral("text"), QStringLiteral("secret hello")},
                                {QStringLiteral("type"), QStringLiteral("text")}}}}};
    writeFile(exported + QStringLiteral("/Alice_7.json"), QJsonDocument(conversation).toJson());
    view->step1GoClick();
    // The third line of step 2 chooses the export folder; the download chosen before is read with
    // it.
    ASSERT_TRUE(choose(&facebookView::step2Line3DirectoryClick, exported));
    // Cleared so the check below sees only what the second Go raised.
    alerts.clear();
    ASSERT_TRUE(go());
    EXPECT_TRUE(alerts.isEmpty());  // both kinds chosen: no question
    const QStringList names = titles();
    ASSERT_EQ(names.size(), 2) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Folder Fred")));
    // Only the ending of the export conversation's name is pinned.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [](const QString& n) { return n.endsWith(QStringLiteral("Alice")); }));
    EXPECT_TRUE(listShown());
}

// A second download chosen in the same run replaces the first: a folder whose entries the old
// copy already holds, and a zip whose files lie elsewhere than the first one's.
TEST_F(MessengerImportRoad, ASecondDownloadChosenInTheSameRunIsReadAlone) {
    const QString first = temp.filePath(QStringLiteral("first"));
    writeFile(first + QLatin1Char('/') + QLatin1String(kPlainFile), plainConversation("First Fay"));
    const QString second = temp.filePath(QStringLiteral("second"));
    // The second folder's conversation lies under s_2, where the first download has d_1, so a
    // reader that kept the first copy would list both.
    writeFile(second + QStringLiteral("/your_facebook_activity/messages/inbox/s_2/message_1.json"),
              plainConversation("Second Sam"));
    ASSERT_TRUE(clickMessengerRow());
    view->step1GoClick();
    ASSERT_TRUE(choose(&facebookView::step2Line2DirectoryClick, first));
    ASSERT_TRUE(go());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("First Fay")});

    ASSERT_TRUE(clickMessengerRow());
    view->step1GoClick();
    ASSERT_TRUE(choose(&facebookView::step2Line2DirectoryClick, second));
    ASSERT_TRUE(go());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Second Sam")});

    // Zips: the second is unpacked alone, not over the first.
    const QString zipOne = temp.filePath(QStringLiteral("one.zip"));
    const QString zipTwo = temp.filePath(QStringLiteral("two.zip"));
    writeZip(zipOne, QString::fromLatin1(kPlainFile), plainConversation("Zipped Zoe"));
    writeZip(zipTwo, QStringLiteral("your_facebook_activity/messages/inbox/t_3/message_1.json"),
             plainConversation("Zipped Tom"));
    // Each zip is chosen in turn, and the list must hold only that zip's conversation.
    for (const auto& [zip, title] : {std::pair{zipOne, QStringLiteral("Zipped Zoe")},
                                     std::pair{zipTwo, QStringLiteral("Zipped Tom")}}) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(clickMessengerRow());
        // After a zip has been read the row shows the list rather than the import view, so the
        // import view is brought up by hand.
        if (controller().myMainwindowView()->currentRightViewType() != mainwindowView::kFacebook)
            controller().myMainwindowView()->showFacebookView();
        view->step1GoClick();
        ASSERT_TRUE(choose(&facebookView::step2Line2Click, zip));
        ASSERT_TRUE(go());
        EXPECT_EQ(titles(), QStringList{title});
    }
}

// Media whose file did not come with the download show as missing attachments, the prompt and
// the file's name, in the plain download and in the encrypted export; a file at hand shows as
// before.
TEST_F(MessengerImportRoad, MediaWhoseFileIsMissingShowAsMissingAttachments) {
    const QString plain = temp.filePath(QStringLiteral("facebook-me/"));
    const QString folder = QStringLiteral("your_facebook_activity/messages/inbox/mia_1/");
    // The only media file the download carries: a 120 by 80 picture at photos/here.png.
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QDir().mkpath(plain + folder + QStringLiteral("photos"));
    ASSERT_TRUE(picture.save(plain + folder + QStringLiteral("photos/here.png")));
    // A media item whose uri is relative to the download's root, inside the conversation's folder.
    const auto item = [&](const char* name) {
        return QJsonObject{{QStringLiteral("uri"), QString(folder + QLatin1String(name))}};
    };
    // Messages a second apart, so their order in the conversation is fixed by their timestamps.
    const auto message = [](qint64 second, const char* key, const QJsonValue& value) {
        return QJsonObject{{QStringLiteral("sender_name"), QStringLiteral("Mia")},
                           {QStringLiteral("timestamp_ms"), 1700000000000 + second * 1000},
                           {QString::fromLatin1(key), value}};
    };
    const QJsonObject conversation{
        {QStringLiteral("participants"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Mia")}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Me")}}}},
        {QStringLiteral("title"), QStringLiteral("Mia")},
        {QStringLiteral("messages"),
         QJsonArray{message(0, "photos", QJsonArray{item("photos/here.png")}),
                    message(1, "photos", QJsonArray{item("photos/holiday_picture_0001.jpeg")}),
                    message(2, "gifs", QJsonArray{item("gifs/dance.gif")}),
                    message(3, "sticker", item("stickers_used/wave.png")),
                    message(4, "videos", QJsonArray{item("videos/clip.mp4")}),
                    message(5, "audio_files", QJsonArray{item("audio/voice.mp4")})}}};
    writeFile(plain + folder + QStringLiteral("message_1.json"), QJsonDocument(conversation).toJson());
    const QString exported = temp.filePath(QStringLiteral("messages"));
    // One export media message whose file, ./media/lost.jpg, is never written.
    const QJsonObject secret{
        {QStringLiteral("participants"), QJsonArray{QStringLiteral("Me"), QStringLiteral("Alice")}},
        {QStringLiteral("threadName"), QStringLiteral("Alice_7")},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{
             {QStringLiteral("senderName"), QStringLiteral("Alice")},
             {QStringLiteral("timestamp"), qint64(1700000005000)},
             {QStringLiteral("type"), QStringLiteral("media")},
             {QStringLiteral("media"),
              QJsonArray{QJsonObject{{QStringLiteral("uri"), QStringLiteral("./media/lost.jpg")}}}}}}}};
    writeFile(exported + QStringLiteral("/Alice_7.json"), QJsonDocument(secret).toJson());

    ASSERT_TRUE(clickMessengerRow());
    view->step1GoClick();
    ASSERT_TRUE(choose(&facebookView::step2Line2DirectoryClick, plain));
    ASSERT_TRUE(choose(&facebookView::step2Line3DirectoryClick, exported));
    ASSERT_TRUE(go());
    // Both the download's conversation and the export's are listed.
    ASSERT_EQ(titles().size(), 2) << titles().join(u',').toStdString();

    ASSERT_TRUE(open(QStringLiteral("Mia")));
    render(QStringLiteral("messenger-missing-plain.png"));
    // Each row's size and its lines as painted: the bubble's texts among the side columns'.
    const auto lines = [](const QString& row) { return row.split(QStringLiteral(" / ")); };
    const QStringList rows = mediaRows();
    ASSERT_EQ(rows.size(), 6) << rows.join(u'\n').toStdString();
    // The picture at hand draws at its own 120 by 80 with no download prompt.
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("120x80: ")) &&
                !rows[0].contains(QStringLiteral("Tap to Download")))
        << rows[0].toStdString();
    // The name shortened as the bubble shows it: its first ten characters, "..", its extension.
    const char* const names[] = {"holiday_pi..jpeg", "dance.gif", "wave.png", "clip.mp4", "voice.mp4"};
    // Rows 1 to 5 are the missing files in message order; each draws at 160 by 90 with the prompt
    // and its name as separate painted lines.
    for (int i = 0; i < 5; ++i) {
        const QString& row = rows[i + 1];
        EXPECT_TRUE(row.startsWith(QStringLiteral("160x90: ")) &&
                    row.contains(QStringLiteral(": Tap to Download / ")) &&
                    lines(row).contains(QLatin1String(names[i])))
            << row.toStdString();
    }

    ASSERT_TRUE(open(QStringLiteral("Alice")));
    render(QStringLiteral("messenger-missing-export.png"));
    const QStringList secretRows = mediaRows();
    ASSERT_EQ(secretRows.size(), 1) << secretRows.join(u'\n').toStdString();
    // In the export too the missing file draws at 160 by 90, with the prompt as the bubble's first
    // line and its bare file name.
    EXPECT_TRUE(secretRows[0].startsWith(QStringLiteral("160x90: Tap to Download / ")) &&
                lines(secretRows[0]).contains(QStringLiteral("lost.jpg")))
        << secretRows[0].toStdString();
}

namespace {

// A plain download of `conversations` conversations of `messages` texts each.
void writeLargeDownload(const QString& root, int conversations, int messages) {
    for (int c = 0; c < conversations; ++c) {
        const QString name = QStringLiteral("Friend %1").arg(c);
        QJsonArray list;
        for (int m = messages; m-- > 0;)
            list.append(QJsonObject{
                {QStringLiteral("sender_name"), m % 2 ? name : QStringLiteral("Me")},
                {QStringLiteral("timestamp_ms"), qint64(1700000000000) + m * 1000},
                {QStringLiteral("content"), QStringLiteral("Message %1 to %2").arg(m).arg(name)}});
        const QJsonObject file{{QStringLiteral("participants"),
                                QJsonArray{QJsonObject{{QStringLiteral("name"), name}},
                                           QJsonObject{{QStringLiteral("name"), QStringLiteral("Me")}}}},
                               {QStringLiteral("title"), name},
                               {QStringLiteral("messages"), list}};
        writeFile(root + QStringLiteral("/your_facebook_activity/messages/inbox/f_%1/message_1.json").arg(c),
                  QJsonDocument(file).toJson(QJsonDocument::Compact));
    }
}

// A file that cannot be opened reads as "<missing>", which never equals a database's bytes, so a
// vanished database fails the comparison.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

// The program's end while a download is read again: the read sees it at its next step and
// ends there, the pool's task ends with it, and the working database of the import before
// stays byte for byte; the reader keeps nothing of the cut read and the row offers the
// import again.
TEST_F(MessengerImportRoad, TheQuitStopsAnImportAtItsNextStepAndKeepsTheImportBefore) {
    const QString download = temp.filePath(QStringLiteral("large"));
    // Twenty conversations of a hundred messages give two thousand messages, which is enough for
    // the read to take many steps.
    writeLargeDownload(download, 20, 100);
    ASSERT_TRUE(clickMessengerRow());
    view->step1GoClick();
    ASSERT_TRUE(choose(&facebookView::step2Line2DirectoryClick, download));
    // Go is clicked directly so the wait below can use its own bound.
    view->step2GoClick();
    // Two thousand messages: a loaded machine may take longer than the usual wait.
    QElapsedTimer clock;
    clock.start();
    while (controller().dontClick() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(controller().dontClick());
    ASSERT_EQ(titles().size(), 20);
    // The first import's working database is kept byte for byte; its header marks it as an SQLite
    // file.
    const QString database = MessengerWorkingDatabase::path(controller().dataStorePath());
    const QByteArray before = contentsOf(database);
    ASSERT_TRUE(before.startsWith("SQLite format 3"));

    // Read again (as after an archive was shown); the read is held at its thousandth step
    // until the program's end has begun, so that the end comes in the middle of it.
    messenger->setLoadedOrigin(QString());
    std::atomic<int> steps{0};
    std::atomic<bool> held{false};
    std::atomic<bool> letGo{false};
    // The read calls this at each of its steps, so the counter counts steps. The 1000th call
    // blocks the reading thread for up to a minute until letGo is set, then reports whether the
    // program is quitting.
    messenger->setShouldStop([&] {
        if (++steps == 1000) {
            held = true;
            for (int waited = 0; !letGo && waited < 60000; waited += 1) QThread::msleep(1);
        }
        return Dispatch::isQuitting();
    });
    view->step2GoClick();
    clock.restart();
    while (!held && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(held.load());
    // The quit begins while the read is held and before it is let go, so the held call returns
    // true; atQuit is read before the release, while the count cannot move.
    Dispatch::beginQuit();
    const int atQuit = steps.load();
    letGo = true;
    // A generous backstop: the read's own stop is what the test measures.
    ASSERT_TRUE(Dispatch::waitForGlobalTasks(std::chrono::seconds(60)));
    EXPECT_EQ(steps.load(), atQuit);  // not one step further
    // The manager reports the read as stopped rather than finished.
    EXPECT_EQ(messenger->LastReadEnd(), MessengerMessageManager::ReadEnd::Stopped);
    EXPECT_EQ(contentsOf(database), before);
    // No hidden ".fbm-import-*" entry is left in the data store.
    EXPECT_TRUE(QDir(controller().dataStorePath())
                    .entryList({QStringLiteral(".fbm-import-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    // The test's callback refers to counters on this stack, so it is replaced before they go out
    // of scope.
    messenger->setShouldStop(&Dispatch::isQuitting);

    // Nothing of the cut read is shown; the row offers the import again.
    Dispatch::resetQuitForTesting();
    ASSERT_TRUE(waitFor([this] { return !controller().dontClick(); }));
    EXPECT_TRUE(titles().isEmpty());
    // The manager holds no loaded data from the cut read, and the row opens the import view again.
    EXPECT_FALSE(messenger->DataLoadedNormalMessage());
    ASSERT_TRUE(clickMessengerRow());
    EXPECT_EQ(controller().myMainwindowView()->currentRightViewType(), mainwindowView::kFacebook);
}

// A message whose only content is a shared file shows as an attachment named by its file: the
// file's card when it came with the download, the prompt over its name when it did not; in
// the plain download and in the encrypted export alike.
TEST_F(MessengerImportRoad, ASharedFileShowsAsAnAttachmentNamedByItsFile) {
    const QString plain = temp.filePath(QStringLiteral("facebook-me/"));
    const QString folder = QStringLiteral("your_facebook_activity/messages/inbox/ida_1/");
    // Only report_2023.pdf is written; minutes.docx, named in the conversation, stays absent.
    writeFile(plain + folder + QStringLiteral("files/report_2023.pdf"), "%PDF-1.4 a report");
    const auto shared = [](const QString& sender, qint64 second, const QString& uri) {
        return QJsonObject{{QStringLiteral("sender_name"), sender},
                           {QStringLiteral("timestamp_ms"), 1700000000000 + second * 1000},
                           {QStringLiteral("files"), QJsonArray{QJsonObject{{QStringLiteral("uri"), uri}}}}};
    };
    const QJsonObject conversation{
        {QStringLiteral("participants"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Ida")}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Me")}}}},
        {QStringLiteral("title"), QStringLiteral("Ida")},
        {QStringLiteral("messages"),
         QJsonArray{shared(QStringLiteral("Ida"), 1, folder + QStringLiteral("files/minutes.docx")),
                    shared(QStringLiteral("Ida"), 0, folder + QStringLiteral("files/report_2023.pdf"))}}};
    writeFile(plain + folder + QStringLiteral("message_1.json"), QJsonDocument(conversation).toJson());
    const QString exported = temp.filePath(QStringLiteral("messages"));
    // In the export, slides.pdf exists and notes.txt does not.
    writeFile(exported + QStringLiteral("/media/slides.pdf"), "%PDF-1.4 slides");
    const auto media = [](qint64 second, const char* uri) {
        return QJsonObject{{QStringLiteral("senderName"), QStringLiteral("Alice")},
                           {QStringLiteral("timestamp"), 1700000010000 + second * 1000},
                           {QStringLiteral("type"), QStringLiteral("media")},
                           {QStringLiteral("media"),
                            QJsonArray{QJsonObject{{QStringLiteral("uri"), QString::fromLatin1(uri)}}}}};
    };
    const QJsonObject secret{
        {QStringLiteral("participants"), QJsonArray{QStringLiteral("Me"), QStringLiteral("Alice")}},
        {QStringLiteral("threadName"), QStringLiteral("Alice_7")},
        {QStringLiteral("messages"),
         QJsonArray{media(0, "./media/slides.pdf"), media(1, "./media/notes.txt")}}};
    writeFile(exported + QStringLiteral("/Alice_7.json"), QJsonDocument(secret).toJson());

    ASSERT_TRUE(clickMessengerRow());
    view->step1GoClick();
    ASSERT_TRUE(choose(&facebookView::step2Line2DirectoryClick, plain));
    ASSERT_TRUE(choose(&facebookView::step2Line3DirectoryClick, exported));
    ASSERT_TRUE(go());
    ASSERT_EQ(titles().size(), 2) << titles().join(u',').toStdString();

    const auto lines = [](const QString& row) { return row.split(QStringLiteral(" / ")); };
    // For each conversation: its title, the file that is present, the file that is missing, and
    // the picture name render() saves under.
    for (const auto& [title, here, missing, picture] :
         {std::tuple{QStringLiteral("Ida"), QStringLiteral("report_2023.pdf"), QStringLiteral("minutes.docx"),
                     QStringLiteral("messenger-shared-file-plain.png")},
          std::tuple{QStringLiteral("Alice"), QStringLiteral("slides.pdf"), QStringLiteral("notes.txt"),
                     QStringLiteral("messenger-shared-file-export.png")}}) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(open(title));
        render(picture);
        const QStringList rows = mediaRows();
        ASSERT_EQ(rows.size(), 2) << rows.join(u'\n').toStdString();
        // The present file shows its name on a line of its own with no prompt; the missing one
        // shows the prompt followed by its name.
        EXPECT_TRUE(lines(rows[0]).contains(here) && !rows[0].contains(QStringLiteral("Tap to Download")))
            << rows[0].toStdString();
        EXPECT_TRUE(rows[1].contains(QStringLiteral(": Tap to Download / ")) &&
                    lines(rows[1]).contains(missing))
            << rows[1].toStdString();
    }
}
