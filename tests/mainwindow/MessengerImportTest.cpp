// The Messenger import end to end, headless: the Messenger row, the import view's choices
// through the open-panel seam, Go, and the conversations listed by the reading task.
#include "MainWindowFixture.h"

#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/facebookPanel.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowView.h"
#include "messenger/MessengerMessageManager.h"
#include "messenger/widgets/facebookView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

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

const char* const kPlainFile = "your_facebook_activity/messages/inbox/d_1/message_1.json";

// A zip download holding one conversation file at the path inside it.
void writeZip(const QString& zip, const QString& inside, const QByteArray& data) {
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

class MessengerImportRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        PellomarixAppWiring::installReaderFactory();
        delegate.setInstaller([this](mainwindowController& c) { wiring.install(c); });
        delegate.launch({});
        ASSERT_TRUE(waitFor([this] { return delegate.launched(); }));
        auto* panel = dynamic_cast<facebookPanel*>(controller().myMainwindowView()->myFacebookView());
        ASSERT_NE(panel, nullptr);
        view = panel->view();
        facebookViewDialogs dialogs;
        dialogs.choosePath = [this](const QString&, bool) { return nextPath; };
        dialogs.runAlert = [this](const facebookViewDialogs::Alert& alert) {
            alerts << alert.message;
            return int(alert.buttons.indexOf(QStringLiteral("Ignore")));
        };
        dialogs.openUrl = [](const QString&) {};
        view->setDialogs(dialogs);
        messenger =
            std::dynamic_pointer_cast<MessengerMessageManager>(controller().myMessengerMessageManager());
        ASSERT_TRUE(messenger);
    }
    void TearDown() override { mainwindowController::setReaderFactory(nullptr); }

    mainwindowController& controller() { return *delegate.myMainwindowController(); }
    bool clickMessengerRow() {
        historyIndexControllerProtocol* history = controller().myHistoryIndexController();
        const qint64 row = history->historyCellsSort().indexOf(QStringLiteral("5-facebook"));
        history->selectRow(row);
        controller().HistoryIndexCellClick(row);
        return waitFor([this] { return !controller().dontClick(); });
    }
    bool choose(void (facebookView::*click)(), const QString& path) {
        nextPath = path;
        (view->*click)();
        return waitFor([this] { return !view->taskRunning(); });
    }
    bool go() {
        view->step2GoClick();
        return waitFor([this] { return !controller().dontClick(); });
    }
    QStringList titles() {
        QStringList names;
        if (const auto* list = controller().GetMessageIndexListSort(3, 0))
            for (const auto& entry : *list) names << entry.MessageIndexRecord->GetDisplayName();
        names.sort();
        return names;
    }
    bool listShown() {
        mainwindowView* view = controller().myMainwindowView();
        return view->currentRightViewType() == mainwindowView::kIndex && view->myLoaderView()->isHidden();
    }

    // Declared before the delegate: the window goes first, then what was wired into it.
    PellomarixAppWiring wiring;
    PellomarixAppDelegate delegate;
    QTemporaryDir temp;
    facebookView* view = nullptr;
    std::shared_ptr<MessengerMessageManager> messenger;
    QString nextPath;
    QStringList alerts;
};

}  // namespace

TEST_F(MessengerImportRoad, AZipDownloadChosenAndReadIsListedThenShownAgainWithoutReading) {
    ASSERT_TRUE(clickMessengerRow());
    mainwindowView* window = controller().myMainwindowView();
    EXPECT_EQ(window->currentRightViewType(), mainwindowView::kFacebook);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->PanelFacebookStep1()->isVisible());
    EXPECT_EQ(view->guidePictureName(), QStringLiteral("facebooklogin15x"));

    const QString zip = temp.filePath(QStringLiteral("facebook-me.zip"));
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

    view->step1GoClick();
    ASSERT_TRUE(choose(&facebookView::step2Line2Click, zip));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(messenger->FMessageBackupPath(), zip);
    const QString copy = controller().dataStorePath() + QStringLiteral("facebook/facebook/");
    EXPECT_EQ(messenger->FMessageBackupFolder(), copy);
    EXPECT_EQ(
        controller().myHistoryIndexController()->getCellByKey(QStringLiteral("5-facebook"))->indexAlias(),
        QStringLiteral("Messenger Messages"));

    ASSERT_TRUE(go());
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Facebook Encrypted Messages")});
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Zipped Zoe")});
    EXPECT_TRUE(listShown());

    // The working copy is gone, yet the row lists the conversation: it was not read again.
    QDir(copy).removeRecursively();
    ASSERT_TRUE(clickMessengerRow());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Zipped Zoe")});
    EXPECT_TRUE(listShown());
}

TEST_F(MessengerImportRoad, AnExportChosenAfterAPlainFolderWasReadIsReadWithIt) {
    const QString plain = temp.filePath(QStringLiteral("facebook-me"));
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
    ASSERT_TRUE(choose(&facebookView::step2Line3DirectoryClick, exported));
    alerts.clear();
    ASSERT_TRUE(go());
    EXPECT_TRUE(alerts.isEmpty());  // both kinds chosen: no question
    const QStringList names = titles();
    ASSERT_EQ(names.size(), 2) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Folder Fred")));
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
    for (const auto& [zip, title] : {std::pair{zipOne, QStringLiteral("Zipped Zoe")},
                                     std::pair{zipTwo, QStringLiteral("Zipped Tom")}}) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(clickMessengerRow());
        if (controller().myMainwindowView()->currentRightViewType() != mainwindowView::kFacebook)
            controller().myMainwindowView()->showFacebookView();
        view->step1GoClick();
        ASSERT_TRUE(choose(&facebookView::step2Line2Click, zip));
        ASSERT_TRUE(go());
        EXPECT_EQ(titles(), QStringList{title});
    }
}
