// The archive task and the Messenger tasks end to end, headless: archives and downloads made
// by the test, opened the way the desktop hands a file over or the history row is clicked.
#include "MainWindowFixture.h"

#include "android/androidWhatsAppReadingProtocol.h"
#include "conversation/widgets/SSMessageIndexView.h"
#include "mainwindow/PellomarixAppWiring.h"
#include "mainwindow/androidReadingTasks.h"
#include "mainwindow/conversationAreaProtocol.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/readingTasksProtocol.h"
#include "mainwindow/rightView.h"
#include "mainwindow/sourceReadingTasks.h"
#include "messenger/MessengerMessageManager.h"
#include "model/PropertyList.h"
#include "model/TemplateZip.h"
#include "output/ArchiveReader.h"
#include "panels/widgets/historyIndexView.h"
#include "platform/Dispatch.h"
#include "support/DeepPropertyList.h"
#include "support/HostileView.h"
#include "support/LongPropertyList.h"
#include "support/UnfoldingPropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

#include <archive.h>
#include <archive_entry.h>

namespace {

// An Android WhatsApp reader that notes the database it was given and reads nothing.
class WhatsAppDouble : public MessageManager, public androidWhatsAppReadingProtocol {
public:
    // Returns whatever a test put in announced, and an empty name unless one was set.
    QString DatabaseFileName() const override { return announced; }
    // Reads nothing. It keeps the database path set on the reader before the call and reports
    // success, so a test can check which file would have been read.
    bool readSMSDBAndroid(quint64, quint64, quint64, const AndroidMessageManager::TDataStringList&,
                          const AndroidMessageManager::TCanonicalAddressesDictionary&,
                          const AndroidMessageManager::TRawContactsDictionary&) override {
        readPath = FMessageDBPath();
        return true;
    }
    QString announced;
    QString readPath;
};

// Creates the parent folders first. If the file cannot be opened for writing, nothing is written
// and nothing is reported.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// A missing or unreadable file yields an empty array, so a check on its bytes fails plainly.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a zip through libarchive with the entries in list order. Each entry is a regular file
// with mode 0644 and its exact byte size.
void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries) {
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_open_filename(zip, QFile::encodeName(path).constData());
    for (const auto& [name, data] : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size is set before the header is written and matches the bytes written right after
        // it.
        archive_entry_set_size(entry, data.size());
        archive_write_header(zip, entry);
        archive_write_data(zip, data.constData(), size_t(data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
}

// An XML property list holding only a messagesource entry, with the source given as text, such as
// "4".
QByteArray description(const char* source) {
    return PropertyList::toXml(QVariantMap{{QStringLiteral("messagesource"), QString::fromLatin1(source)}});
}

// A Messenger working database with two conversations, made through the reader's writers.
QByteArray messengerDatabase(const QString& folder,
                             const QStringList& titles = {QStringLiteral("Archived Anna"),
                                                          QStringLiteral("Archived Ben")}) {
    // Unpacks the "fbm" template into folder, then writes one thread per title into its fbm.db.
    // Folder must end with a slash, since the file name is appended to it.
    ArchiveReader::decompressZIP(TemplateZip::resourcePath(QStringLiteral("fbm")), folder, 0, 0,
                                 TemplateZip::password(), 0);
    MessengerMessageManager writer;
    writer.setFMessageDBPath(folder + QStringLiteral("fbm.db"));
    // If the template database cannot be opened, the result is empty, and an archive built on it
    // carries an empty database.
    if (!writer.OpenDBMessage()) return {};
    for (const QString& title : titles) {
        // AddToDB_Thread writes the new thread's id into thread, and the message below is attached
        // to that id.
        quint64 thread = 0;
        const QJsonObject participants{
            {QStringLiteral("participants"),
             QJsonArray{QJsonObject{{QStringLiteral("name"), title}},
                        QJsonObject{{QStringLiteral("name"), QStringLiteral("Me")}}}}};
        writer.AddToDB_Thread(QStringLiteral("inbox/x"), participants, title, 1, {}, {}, 1, thread);
        // One message per thread, timestamped 1700000000000 ms after the epoch.
        writer.AddToDB_Message(thread, 1700000000000, 1, 0, QStringLiteral("hello"), QString(), QString(), 1);
    }
    writer.CloseDBMessage();
    return readAll(folder + QStringLiteral("fbm.db"));
}

void writeMessengerArchive(const QString& path,
                           const QStringList& titles = {QStringLiteral("Archived Anna"),
                                                        QStringLiteral("Archived Ben")}) {
    // The working folder lasts only until return. The database bytes are already in memory when
    // writeZip runs, so losing the folder afterwards is harmless.
    QTemporaryDir work;
    // The database goes in as fbmt.db beside a description naming source 3, which SetUp's reader
    // factory maps to the Messenger reader.
    writeZip(path, {{QStringLiteral("attachment/device.pkrv.info"), description("3")},
                    {QStringLiteral("fbmt.db"), messengerDatabase(work.path() + QLatin1Char('/'), titles)}});
}

// A plain download of one conversation.
void writeDownload(const QString& root, const char* title) {
    // One participant besides Me, the title and one message, in the JSON shape of a download's
    // message file.
    const QJsonObject file{
        {QStringLiteral("participants"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QString::fromLatin1(title)}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Me")}}}},
        {QStringLiteral("title"), QString::fromLatin1(title)},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("sender_name"), QString::fromLatin1(title)},
                                {QStringLiteral("timestamp_ms"), qint64(1700000000000)},
                                {QStringLiteral("content"), QStringLiteral("from the download")}}}}};
    // The file goes under root's your_facebook_activity/messages/inbox/d_1, so root must end with
    // a slash.
    writeFile(root + QStringLiteral("your_facebook_activity/messages/inbox/d_1/message_1.json"),
              QJsonDocument(file).toJson());
}

class ArchiveAndMessengerTasks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        PellomarixAppWiring::installReaderFactory();
        // Installed after the app's factory, so this mapping is the one in force. Sources 5 and 6
        // get a WhatsAppDouble, 3 a real Messenger reader, 4 a real Android reader, and any other
        // source no reader.
        mainwindowController::setReaderFactory([](quint64 source) -> mainwindowController::ReaderPtr {
            if (source == 5 || source == 6) return std::make_shared<WhatsAppDouble>();
            if (source == 3) return std::make_shared<MessengerMessageManager>();
            if (source == 4) return std::make_shared<AndroidMessageManager>();
            return nullptr;
        });
        controller = std::make_unique<mainwindowController>();
        auto tasks = std::make_unique<sourceReadingTasks>(controller.get());
        androidTasks = tasks->android();
        // Unpacking goes through the controller's own decompressPKRV. Because it sits behind a
        // hook, the command-line test below can observe each unpack by installing its own.
        tasks->android()->setArchiveUnpacker(
            [c = controller.get()](const QString& path, quint64 s, quint64 p, QString* error) {
                return c->decompressPKRV(path, s, p, error);
            });
        controller->setReadingTasks(std::move(tasks));
        // The download path is read on every call, so a test may set downloadPath after SetUp.
        controller->setMessengerBackupPath([this] { return downloadPath; });
        // Alerts are collected as "title|text" instead of being shown, so nothing blocks and tests
        // can assert on them.
        controller->setArchiveAlert([this](const QString& title, const QString& text) { alerts << title + u'|' + text; });
        controller->initAfterLaunching();
        // The Messenger reader the controller made in initAfterLaunching. If the cast fails, SetUp
        // fails.
        messenger =
            std::dynamic_pointer_cast<MessengerMessageManager>(controller->myMessengerMessageManager());
        ASSERT_TRUE(messenger);
    }
    // Clears the static factory so that later tests do not inherit this fixture's readers.
    void TearDown() override { mainwindowController::setReaderFactory(nullptr); }

    // A task holds dontClick while it runs. Waiting for it to clear is how each helper knows the
    // task has ended, whether it succeeded or failed.
    bool open(const QString& path) {
        controller->openFile(path);
        return waitFor([this] { return !controller->dontClick(); });
    }
    // Finds the Messenger row by its key "5-facebook", selects it and delivers the click the
    // history list would.
    bool clickMessengerRow() {
        historyIndexControllerProtocol* history = controller->myHistoryIndexController();
        const qint64 row = history->historyCellsSort().indexOf(QStringLiteral("5-facebook"));
        history->selectRow(row);
        controller->HistoryIndexCellClick(row);
        return waitFor([this] { return !controller->dontClick(); });
    }
    QString loaderText() const {
        return controller->myMainwindowView()->myLoaderView()->mainLoaderText()->text();
    }
    // Display names from source 3's sorted list at index 0. They are sorted again so the
    // comparison does not depend on the list's own order, and no list gives an empty result.
    QStringList titles() const {
        QStringList names;
        if (const auto* list = controller->GetMessageIndexListSort(3, 0))
            for (const auto& entry : *list) names << entry.MessageIndexRecord->GetDisplayName();
        names.sort();
        return names;
    }
    QString messengerArchive(const char* name) {
        const QString path = temp.filePath(QString::fromLatin1(name));
        writeMessengerArchive(path);
        return path;
    }

    QTemporaryDir temp;
    QStringList alerts;
    androidReadingTasks* androidTasks = nullptr;
    QString downloadPath;
    std::unique_ptr<mainwindowController> controller;
    std::shared_ptr<MessengerMessageManager> messenger;
};

}  // namespace

// An Android archive leaves its working copy behind. The Messenger archive opened after it must
// remove that copy, list its conversations, drive progress to 100 and end on source 3.
TEST_F(ArchiveAndMessengerTasks, MessengerArchiveAfterAnAndroidArchiveListsItsConversations) {
    const QString data = controller->dataStorePath();
    const QString android = temp.filePath(QStringLiteral("phone.pkra"));
    // Contents that are not a database are enough here, since only the working copy's arrival in
    // the data folder is checked.
    writeZip(android, {{QStringLiteral("attachment/device.pkrv.info"), description("4")},
                       {QStringLiteral("amessaget.db"), "not a database"}});
    ASSERT_TRUE(open(android));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("amessaget.db")));

    const QString archive = messengerArchive("messenger.pkra");
    // The highest value the main progress bar reaches while the Messenger archive opens. A value
    // of 100 shows the progress ran to the end.
    int highest = 0;
    QObject::connect(controller->myMainwindowView()->myLoaderView()->mainProgress(),
                     &QProgressBar::valueChanged,
                     [&highest](int value) { highest = std::max(highest, value); });
    ASSERT_TRUE(open(archive));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("amessaget.db")));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Archived Anna"), QStringLiteral("Archived Ben")}));
    EXPECT_TRUE(controller->myMainwindowView()->myLoaderView()->isHidden());
    EXPECT_EQ(highest, 100);
    EXPECT_EQ(controller->CurrentMessageSourceDisplay(), 3u);

    // Opened again (forceReadDB): read again even though the reader holds its messages.
    messenger->clear();
    ASSERT_TRUE(open(archive));
    EXPECT_EQ(titles().size(), 2);
}

// An archive of a couple of kilobytes whose description holds a list of a million items (a
// binary list, which libplist builds without an index) opens as any other: the description is
// read whole and the conversations are listed.
TEST_F(ArchiveAndMessengerTasks, AnArchiveWhoseDescriptionHoldsAMillionItemsOpens) {
    QTemporaryDir work;
    const QString path = temp.filePath(QStringLiteral("long.pkra"));
    writeZip(path, {{QStringLiteral("attachment/device.pkrv.info"),
                     LongPropertyList::withSharedItems({{"messagesource", "3"}}, "items", 1000000)},
                    {QStringLiteral("fbmt.db"), messengerDatabase(work.path() + QLatin1Char('/'))}});
    // A million items fit in a few kilobytes because the binary list shares its items. This size
    // check proves the archive really is that small.
    EXPECT_LT(QFileInfo(path).size(), 64 * 1024);
    controller->openFile(path);
    // Waited for without a bound of its own: a reading that takes minutes meets the test's limit.
    while (controller->dontClick()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Archived Anna"), QStringLiteral("Archived Ben")}));
    // All million items reach the history model's device info, so the description was read in
    // full, not cut.
    EXPECT_EQ(controller->myHistoryModelMorvax()
                  ->currentDeviceInfo()
                  .value(QStringLiteral("items"))
                  .toList()
                  .size(),
              1000000);
}

// An archive whose working database holds a view where a table is read ends as one whose
// database is damaged: "No Message", no alert, the controls free again. Among them the archive
// of a few hundred bytes whose "sms" is an endless view, which held the window at "Reading
// Messages" on a full core for as long as it was left. Waited for without a bound of its own:
// the test's limit is the bound.
TEST_F(ArchiveAndMessengerTasks, AViewInPlaceOfATableEndsAsADamagedDatabase) {
    QTemporaryDir work;
    const QString root = work.path() + QLatin1Char('/');
    // Opens the file and pumps events until the lock clears. It returns the loader text and the
    // alerts together, so two opens can be compared as one pair.
    auto openToTheEnd = [this](const QString& path) {
        alerts.clear();
        controller->openFile(path);
        while (controller->dontClick()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return std::pair{loaderText(), alerts};
    };
    struct Case {
        std::string name;
        const char* source;
        const char* entry;
        QByteArray database;
    };
    // Writes base to view.db, or nothing when base is empty. HostileView then turns table into a
    // view of the given kind, offering the listed column names, and the resulting bytes become the
    // archive's database.
    auto withView = [&](const QByteArray& base, const char* table, HostileView::Kind kind) {
        const QString path = root + QStringLiteral("view.db");
        // Removed first, so each case starts from base alone and not from the previous case's
        // view.
        QFile::remove(path);
        if (!base.isEmpty()) writeFile(path, base);
        EXPECT_TRUE(HostileView::replaceTable(
            path, table, kind,
            {QStringLiteral("_id"), QStringLiteral("id"), QStringLiteral("thread_id"), QStringLiteral("key"),
             QStringLiteral("value")}));
        return readAll(path);
    };
    const QByteArray messenger = messengerDatabase(root + QStringLiteral("m/"));
    std::vector<Case> cases;
    // For every view kind this builds five cases: three Android message tables on an empty file,
    // and two Messenger tables on a real Messenger database.
    for (const HostileView::Kind kind : HostileView::kKinds) {
        for (const char* table : {"sms", "pdu", "threads"})
            cases.push_back({std::string("messages, ") + table + ", " + HostileView::name(kind), "4",
                             "amessaget.db", withView({}, table, kind)});
        for (const char* table : {"messages", "threads"})
            cases.push_back({std::string("Messenger, ") + table + ", " + HostileView::name(kind), "3",
                             "fbmt.db", withView(messenger, table, kind)});
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference for each case: the same source paired with an entry that is plainly not a
        // database.
        const QString damaged = temp.filePath(QStringLiteral("damaged%1.pkra").arg(++n));
        writeZip(damaged, {{QStringLiteral("attachment/device.pkrv.info"), description(c.source)},
                           {QString::fromLatin1(c.entry), "not a database"}});
        const auto expected = openToTheEnd(damaged);
        EXPECT_EQ(expected.first, QStringLiteral("No Message"));

        const QString path = temp.filePath(QStringLiteral("view%1.pkra").arg(n));
        writeZip(path, {{QStringLiteral("attachment/device.pkrv.info"), description(c.source)},
                        {QString::fromLatin1(c.entry), c.database}});
        // n is 1 for the first kind's "sms" case, the small archive that must stay under a
        // kilobyte.
        if (n == 1) {
            EXPECT_LT(QFileInfo(path).size(), 1024);
        }
        // The view case must end exactly like the damaged case, with the same loader text and the
        // same alerts.
        EXPECT_EQ(openToTheEnd(path), expected);
        EXPECT_TRUE(titles().isEmpty());
        // Every control a task locks must be enabled again once it ends.
        for (QWidget* control : controller->lockedControls()) EXPECT_TRUE(control->isEnabled());
    }
}

TEST_F(ArchiveAndMessengerTasks, JunkOrAnUnknownSourceEndsInNoMessageUnlocked) {
    const QString junk = temp.filePath(QStringLiteral("junk.pkra"));
    // The file is not a zip at all. It must end on the "Archive Cannot Be Opened" page with
    // exactly one alert.
    writeFile(junk, "this is not an archive");
    ASSERT_TRUE(open(junk));
    EXPECT_EQ(loaderText(), QStringLiteral("Archive Cannot Be Opened"));
    EXPECT_EQ(alerts.size(), 1);

    const QString unknown = temp.filePath(QStringLiteral("unknown.pkra"));
    // Source 9 has no reader in SetUp's factory, so the archive unpacks but nothing is read and
    // the page says "No Message".
    writeZip(unknown, {{QStringLiteral("attachment/device.pkrv.info"), description("9")},
                       {QStringLiteral("fbmt.db"), "x"}});
    ASSERT_TRUE(open(unknown));
    EXPECT_EQ(loaderText(), QStringLiteral("No Message"));
    for (QWidget* control : controller->lockedControls()) EXPECT_TRUE(control->isEnabled());
}

TEST_F(ArchiveAndMessengerTasks, WhatsAppBusinessArchiveReadsItsDatabaseSkippingEncryptedOnes) {
    const QString archive = temp.filePath(QStringLiteral("wab.pkra"));
    // The archive holds a plain store and a ".crypt15.krypt" file beside it. Only the plain
    // msgstore.db may be read.
    writeZip(archive,
             {{QStringLiteral("attachment/device.pkrv.info"), description("6")},
              {QStringLiteral("attachment/WhatsApp Business/Databases/msgstore.db"), "db"},
              {QStringLiteral("attachment/WhatsApp Business/Databases/msgstore.db.crypt15.krypt"), "enc"}});
    ASSERT_TRUE(open(archive));
    auto whatsApp =
        std::dynamic_pointer_cast<WhatsAppDouble>(controller->myWABusinessAndroidMessageManager());
    ASSERT_TRUE(whatsApp);
    // The path the double kept must be the plain database inside the data store, not the encrypted
    // file.
    EXPECT_EQ(whatsApp->readPath, controller->dataStorePath() +
                                      QStringLiteral("attachment/WhatsApp Business/Databases/msgstore.db"));
    EXPECT_EQ(controller->CurrentMessageSourceDisplay(), 6u);
}

// What an archive's description offers, whether written before archives listed their sources
// (one "messagesource", or none) or with the list of an archive of several sources.
TEST_F(ArchiveAndMessengerTasks, DescriptionsOldAndNewOfferTheirSourcesAndReadTheFirst) {
    const QVariantList messagesAndWhatsApp{QStringLiteral("4"), QStringLiteral("5")};
    // Each case writes a binary description with the Android database and both WhatsApp stores
    // beside it, so any offered source has a file of its own.
    const struct {
        const char* name;
        QVariantMap info;
        QList<quint64> offered;  // the source buttons shown
        quint64 shown;           // the source read on opening
    } cases[] = {
        {"no source named", {{"fDeviceName", "Pixel"}}, {4, 5, 6}, 4},
        {"an empty source", {{"messagesource", ""}}, {4, 5, 6}, 4},
        {"messages", {{"messagesource", "4"}}, {4}, 4},
        {"WhatsApp", {{"messagesource", "5"}}, {5}, 5},
        {"messages and WhatsApp",
         {{"messagesources", messagesAndWhatsApp}, {"messagesource", "5"}},
         {4, 5},
         4},
        {"both WhatsApps", {{"messagesources", QVariantList{"5", "6"}}, {"messagesource", "6"}}, {5, 6}, 5},
        {"numbers in the list", {{"messagesources", QVariantList{4, 6}}, {"messagesource", "6"}}, {4, 6}, 4},
        {"an empty list", {{"messagesources", QVariantList{}}, {"messagesource", "6"}}, {6}, 6},
        {"a list that is no list", {{"messagesources", "4,5"}, {"messagesource", "5"}}, {5}, 5},
    };
    rightView* right = controller->myMainwindowView()->myRightView();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = temp.filePath(QStringLiteral("case-%1.pkra").arg(++n));
        writeZip(path, {{QStringLiteral("attachment/device.pkrv.info"), PropertyList::toBinary(c.info)},
                        {QStringLiteral("amessaget.db"), "not a database"},
                        {QStringLiteral("attachment/WhatsApp/Databases/msgstore.db"), "db"},
                        {QStringLiteral("attachment/WhatsApp Business/Databases/msgstore.db"), "db"}});
        ASSERT_TRUE(open(path));
        QList<quint64> offered;
        // Buttons 0 to 6 are checked in ascending order, and the visible ones make up the offer.
        for (quint64 source = 0; source < 7; ++source)
            if (!right->sourceButton(source)->isHidden()) offered << source;
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(controller->CurrentMessageSourceDisplay(), c.shown);
    }

    // Each source of an archive of several is read from the archive's own files.
    const QString path = temp.filePath(QStringLiteral("several.pkra"));
    writeZip(
        path,
        {{QStringLiteral("attachment/device.pkrv.info"),
          PropertyList::toXml(QVariantMap{{"messagesources", messagesAndWhatsApp}, {"messagesource", "5"}})},
         {QStringLiteral("amessaget.db"), "not a database"},
         {QStringLiteral("attachment/WhatsApp/Databases/msgstore.db"), "db"}});
    ASSERT_TRUE(open(path));
    auto whatsApp = std::dynamic_pointer_cast<WhatsAppDouble>(controller->myWhatsappAndroidMessageManager());
    ASSERT_TRUE(whatsApp);
    // Cleared after the open, so the path checked below comes only from the click on source 5.
    whatsApp->readPath.clear();
    // Switching the source starts a task of its own, which holds the lock until it ends.
    right->sourceButton(5)->click();
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    EXPECT_EQ(controller->CurrentMessageSourceDisplay(), 5u);
    EXPECT_EQ(whatsApp->readPath,
              controller->dataStorePath() + QStringLiteral("attachment/WhatsApp/Databases/msgstore.db"));
    QList<quint64> offered;
    for (quint64 source = 0; source < 7; ++source)
        if (!right->sourceButton(source)->isHidden()) offered << source;
    // Switching the source leaves the offer as the description listed it.
    EXPECT_EQ(offered, (QList<quint64>{4, 5}));
}

TEST_F(ArchiveAndMessengerTasks, DownloadIsListedThenShownWithoutReadingAgain) {
    QTemporaryDir download;
    const QString root = download.path() + QLatin1Char('/');
    writeDownload(root, "Downloaded Dora");
    // The reader's backup folder and the controller's download path both point at the same
    // download.
    messenger->setFMessageBackupFolder(root);
    downloadPath = root;
    ASSERT_TRUE(clickMessengerRow());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Downloaded Dora")});

    // The files are gone, yet the second click shows the list: it was not read again.
    QDir(root).removeRecursively();
    ASSERT_TRUE(clickMessengerRow());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Downloaded Dora")});
    // The loader is hidden because the list is shown directly, without a read.
    EXPECT_TRUE(controller->myMainwindowView()->myLoaderView()->isHidden());
}

TEST_F(ArchiveAndMessengerTasks, NothingFoundInTheDownloadEndsInNoMessageUnlocked) {
    QTemporaryDir empty;
    messenger->setFMessageBackupFolder(empty.path() + QLatin1Char('/'));
    downloadPath = empty.path();
    ASSERT_TRUE(clickMessengerRow());
    EXPECT_EQ(loaderText(), QStringLiteral("No Message"));
    for (QWidget* control : controller->lockedControls()) EXPECT_TRUE(control->isEnabled());
}

TEST_F(ArchiveAndMessengerTasks, TheMessengerRowAfterAMessengerArchiveShowsTheDownload) {
    QTemporaryDir download;
    const QString root = download.path() + QLatin1Char('/');
    writeDownload(root, "Downloaded Dora");
    messenger->setFMessageBackupFolder(root);
    downloadPath = root;
    ASSERT_TRUE(clickMessengerRow());
    // The Messenger archive is opened between the two clicks and must not change the reader's
    // download folder.
    ASSERT_TRUE(open(messengerArchive("m.pkra")));
    EXPECT_EQ(titles().size(), 2);
    // The archive's folders served its read only; the download keeps its own.
    EXPECT_EQ(messenger->FMessageBackupFolder(), root);

    ASSERT_TRUE(clickMessengerRow());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Downloaded Dora")});
}

// A slip of the mouse: pressed on the selected phone (or Messenger) row, moved onto an
// archive row and released there. No task starts, the selection stays, and the phone's
// transferred databases and the Messenger download's database are untouched, byte for byte.
// An archive task started while another source's row is selected cleans only the archive's
// own working copies.
TEST_F(ArchiveAndMessengerTasks, ASlipOntoAnArchiveRowStartsNothingAndKeepsTheWorkingFiles) {
    const QString archive = messengerArchive("family.pkra");
    ASSERT_TRUE(open(archive));
    // Resized before any row geometry is measured, so the centres computed below match the rows as
    // laid out.
    controller->window()->resize(1100, 700);
    const QString data = controller->dataStorePath();
    // Working files of the other sources, with known bytes. Each must read back unchanged after
    // the slip and after the archive task.
    const QList<QPair<QString, QByteArray>> working = {
        {QStringLiteral("amessage.db"), "the phone's messages"},
        {QStringLiteral("acontact.db"), "the phone's contacts"},
        {QStringLiteral("device/WhatsApp/Databases/msgstore.db"), "the phone's WhatsApp"},
        {QStringLiteral("fbm.db"), "the Messenger download"}};
    for (const auto& [name, bytes] : working) writeFile(data + name, bytes);

    historyIndexControllerProtocol* history = controller->myHistoryIndexController();
    auto* view = qobject_cast<historyIndexView*>(history->myHistoryIndexView());
    ASSERT_TRUE(view);
    // The centre of the row with that key, in the view's coordinates, where the mouse events are
    // sent.
    auto centre = [&](const QString& key) {
        return view->rectOfRow(history->historyCellsSort().indexOf(key)).center().toPoint();
    };
    const QPoint archiveRow = centre(QStringLiteral("3-") + archive);

    for (const char* rowKey : {"4-adevice", "5-facebook"}) {
        const QString key = QString::fromLatin1(rowKey);
        // A plain click selects the row (its guide shows: no phone, no download).
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(key));
        ASSERT_EQ(history->getCellSelected(), history->getCellByKey(key)) << rowKey;
        const qint64 shownView = controller->myMainwindowView()->currentRightViewType();

        // Press on the selected row, then move and release on the archive row. This drag must not
        // count as a click on the archive.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centre(key));
        QTest::mouseMove(view->viewport(), archiveRow);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, archiveRow);
        // The lock is checked at once. The view and the selection are checked after a 100 ms wait,
        // so anything the release queued has had time to run.
        EXPECT_FALSE(controller->dontClick()) << rowKey;
        QTest::qWait(100);
        EXPECT_EQ(controller->myMainwindowView()->currentRightViewType(), shownView) << rowKey;
        EXPECT_EQ(history->getCellSelected(), history->getCellByKey(key)) << rowKey;
        for (const auto& [name, bytes] : working) EXPECT_EQ(readAll(data + name), bytes) << rowKey << name.toStdString();

        // The archive task itself, under another source's selection: the archive's copies go,
        // no other source's.
        controller->setDontClick(true);
        controller->readingTasks()->DisplayIndex_Auto_FromPKRV_ThreadStart(archive, true, true);
        ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); })) << rowKey;
        for (const auto& [name, bytes] : working) EXPECT_EQ(readAll(data + name), bytes) << rowKey << name.toStdString();
    }
}

// A file that is no readable archive ends with an alert that names it and says what is wrong;
// no source tabs show, and the history list and the saved history stay as they were.
TEST_F(ArchiveAndMessengerTasks, AnArchiveThatCannotBeReadIsNamedAndExplainedWithoutSourceTabs) {
    // A good archive first: its row and its source tabs are what a failed open must not touch.
    const QString good = temp.filePath(QStringLiteral("phone.pkra"));
    writeZip(good, {{QStringLiteral("attachment/device.pkrv.info"), description("4")},
                    {QStringLiteral("amessaget.db"), "not a database"}});
    ASSERT_TRUE(open(good));
    historyIndexControllerProtocol* history = controller->myHistoryIndexController();
    // Snapshots of the listed rows and the saved history. Every failed open below must leave both
    // equal to these.
    const QStringList listed = history->historyCellsSort();
    const QVariantMap remembered = controller->myHistoryModelMorvax()->history();
    ASSERT_TRUE(listed.contains(QStringLiteral("3-") + good));

    // The first 3,000 bytes of a picture, an archive cut in half, one without its description.
    QByteArray picture("\x89PNG\r\n\x1a\n");
    // Padded to 3,000 bytes in all.
    picture += QByteArray(3000 - picture.size(), 'p');
    const QString whole = temp.filePath(QStringLiteral("whole.pkra"));
    writeZip(whole, {{QStringLiteral("attachment/device.pkrv.info"), description("4")},
                     {QStringLiteral("amessaget.db"), QByteArray(20000, 'm')}});
    // The bytes of a complete archive. Its first half becomes the cut-short case.
    const QByteArray zip = readAll(whole);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"picture.pkra", picture, "is not a Pavrondel archive"},
        {"cut.pkra", zip.left(zip.size() / 2), "is damaged or cut short"},
        {"bare.pkra", QByteArray(), "has no description of the messages it holds"},
        {"gone.pkra", QByteArray(), "cannot be found"},
        {"deep-binary.pkra", QByteArray(), "nesting deeper than 512 levels"},
        {"deep-xml.pkra", QByteArray(), "nesting deeper than 512 levels"},
        {"unfolding-zip.pkra", QByteArray(), "repeats its own parts, unfolding far past its own size"},
        {"unfolding-older.pkra", QByteArray(), "repeats its own parts, unfolding far past its own size"},
    };
    // A zip with a database but no attachment/device.pkrv.info.
    writeZip(temp.filePath(QStringLiteral("bare.pkra")), {{QStringLiteral("amessaget.db"), "x"}});
    // Descriptions nesting 50,000 arrays, which once overflowed the stack of the reading.
    for (const bool binary : {true, false})
        writeZip(temp.filePath(binary ? QStringLiteral("deep-binary.pkra") : QStringLiteral("deep-xml.pkra")),
                 {{QStringLiteral("attachment/device.pkrv.info"), DeepPropertyList::of(binary, 50000)},
                  {QStringLiteral("amessaget.db"), "x"}});
    // Archives that would open but for a property list naming one text or data object 40,000
    // times: a zip of a few hundred bytes, and the older form of some 70 kilobytes, each of which
    // would unfold into 1.3 GB.
    const QByteArray binaryDescription =
        PropertyList::toBinary(QVariantMap{{QStringLiteral("messagesource"), QStringLiteral("4")}});
    // A binary description that UnfoldingPropertyList makes reference one text object again and
    // again, stored inside a zip.
    writeZip(temp.filePath(QStringLiteral("unfolding-zip.pkra")),
             {{QStringLiteral("attachment/device.pkrv.info"),
               UnfoldingPropertyList::grow(binaryDescription, UnfoldingPropertyList::Kind::Text)},
              {QStringLiteral("amessaget.db"), "x"}});
    // The older form is not a zip but a binary property list that maps entry names to their
    // contents, grown by repeating one data object.
    writeFile(
        temp.filePath(QStringLiteral("unfolding-older.pkra")),
        UnfoldingPropertyList::grow(PropertyList::toBinary(QVariantMap{
                                        {QStringLiteral("attachment/device.pkrv.info"), description("4")},
                                        {QStringLiteral("amessaget.db"), QByteArray("x")}}),
                                    UnfoldingPropertyList::Kind::Data));
    rightView* right = controller->myMainwindowView()->myRightView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = temp.filePath(QString::fromLatin1(c.name));
        // Only cases with bytes are written here. The others were made above, and gone.pkra is
        // never written at all.
        if (!c.bytes.isEmpty()) writeFile(path, c.bytes);
        alerts.clear();
        ASSERT_TRUE(open(path));
        // Exactly one alert per failure. It is titled "Archive Cannot Be Opened" and names both
        // the file and the case's reason.
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Archive Cannot Be Opened|"))) << alerts[0].toStdString();
        EXPECT_TRUE(alerts[0].contains(QString::fromLatin1(c.name))) << alerts[0].toStdString();
        EXPECT_TRUE(alerts[0].contains(QString::fromLatin1(c.says))) << alerts[0].toStdString();
        // None of the four source buttons may show after a failed open.
        for (QPushButton* button : {right->buttonAndroidSMS(), right->buttonAndroidWhatsApp(),
                                    right->buttonAndroidWABusiness(), right->buttonMessenger()})
            EXPECT_TRUE(button->isHidden());
        EXPECT_EQ(loaderText(), QStringLiteral("Archive Cannot Be Opened"));
        EXPECT_EQ(history->historyCellsSort(), listed);
        EXPECT_EQ(controller->myHistoryModelMorvax()->history(), remembered);
        for (QWidget* control : controller->lockedControls()) EXPECT_TRUE(control->isEnabled());
    }

    // A listed archive damaged since: its row stays, the alert says what is wrong.
    writeFile(good, picture);
    alerts.clear();
    const qint64 row = history->historyCellsSort().indexOf(QStringLiteral("3-") + good);
    history->selectRow(row);
    controller->HistoryIndexCellClick(row);
    // Waits for the alert as well as for the lock, so the alert checks below have something to
    // read.
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick() && !alerts.isEmpty(); }));
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("phone.pkra"))) << alerts[0].toStdString();
    EXPECT_EQ(history->historyCellsSort(), listed);
    EXPECT_TRUE(right->buttonAndroidSMS()->isHidden());
}

TEST_F(ArchiveAndMessengerTasks, AnAttachmentFolderLinkedElsewhereEndsWithItsReasonAndAUsersFolderStays) {
    // The data folder's "attachment" a link to a folder outside, or to a file: the archive's
    // files have no place. Opening ends with the unpacking's reason, and nothing behind the
    // link is emptied or written.
    const QString data = controller->dataStorePath();
    const QString archive = temp.filePath(QStringLiteral("phone.pkra"));
    writeZip(archive, {{QStringLiteral("attachment/device.pkrv.info"), description("4")},
                       {QStringLiteral("amessaget.db"), "not a database"}});
    const QString outside = temp.filePath(QStringLiteral("outside/"));
    writeFile(outside + QStringLiteral("photos/p.jpg"), "the user's photo");
    writeFile(outside + QStringLiteral("note.txt"), "the user's note");
    const struct {
        const char* name;
        QString target;
        const char* says;
    } cases[] = {{"a folder outside", outside + QStringLiteral("photos"), "is a link to a folder outside"},
                 {"a file", outside + QStringLiteral("note.txt"), "is a link to a file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both removals run, so either an earlier link or a real folder named attachment is gone
        // before the new link is made.
        QFile::remove(data + QStringLiteral("attachment"));
        QDir(data + QStringLiteral("attachment")).removeRecursively();
        // attachment becomes a symbolic link to the case's target.
        ASSERT_TRUE(QFile::link(c.target, data + QStringLiteral("attachment")));
        alerts.clear();
        ASSERT_TRUE(open(archive));
        ASSERT_EQ(alerts.size(), 1);
        // The alert names the file in curly quotes with "could not be unpacked", then gives the
        // case's reason.
        EXPECT_TRUE(alerts[0].contains(QStringLiteral("\u201cphone.pkra\u201d could not be unpacked")))
            << alerts[0].toStdString();
        EXPECT_TRUE(alerts[0].contains(QLatin1String(c.says))) << alerts[0].toStdString();
        EXPECT_EQ(loaderText(), QStringLiteral("Archive Cannot Be Opened"));
        // The link itself stays in place after the failed open.
        EXPECT_TRUE(QFileInfo(data + QStringLiteral("attachment")).isSymLink());
        EXPECT_EQ(readAll(outside + QStringLiteral("photos/p.jpg")), QByteArray("the user's photo"));
        EXPECT_EQ(readAll(outside + QStringLiteral("note.txt")), QByteArray("the user's note"));
        // The outside folder still holds only p.jpg, so nothing was unpacked through the link.
        EXPECT_EQ(QDir(outside + QStringLiteral("photos"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("p.jpg")});
        // No working copy is written when unpacking fails.
        EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("amessaget.db")));
    }

    // With the link gone the archive opens, and the user's folder named like a staging folder
    // stays with its files.
    QFile::remove(data + QStringLiteral("attachment"));
    // A user's folder whose name begins like a staging folder, made before the open that succeeds.
    writeFile(data + QStringLiteral(".unpacking-abc123/kept.txt"), "mine");
    alerts.clear();
    ASSERT_TRUE(open(archive));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
    EXPECT_EQ(readAll(data + QStringLiteral("amessaget.db")), QByteArray("not a database"));
    EXPECT_EQ(readAll(data + QStringLiteral(".unpacking-abc123/kept.txt")), QByteArray("mine"));
}

// After a phone transfer whose announced database name is not among the files, the task reads
// the plain store and never its encrypted twin, which sorts after it; with only encrypted
// files it reads nothing and says why.
TEST_F(ArchiveAndMessengerTasks, PhoneWhatsAppNeverTakesAnEncryptedBackupForTheStore) {
    auto whatsApp = std::dynamic_pointer_cast<WhatsAppDouble>(controller->myWABusinessAndroidMessageManager());
    ASSERT_TRUE(whatsApp);
    // The phone transfer's WhatsApp Business databases folder, under the device data directory.
    const QString databases = controller->getDeviceTypeDataDir(false) + QStringLiteral("WhatsApp Business/Databases/");
    // The file starts with the 16 bytes of the SQLite header text, including its terminating zero,
    // followed by 100 zero bytes.
    writeFile(databases + QStringLiteral("msgstore.db"), QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0'));
    writeFile(databases + QStringLiteral("msgstore.db.crypt15"), "encrypted");
    // The announced name matches none of the files, so the task must choose among the files that
    // are there.
    whatsApp->announced = QStringLiteral("msgstore-2024-06-01.1.db");
    const auto read = [&] {
        whatsApp->readPath.clear();
        // The lock is taken as a caller must before starting the task directly. If the lock is
        // already held, the read fails.
        if (!controller->takeDontClickIfFree()) return false;
        androidTasks->DisplayIndex_Android_WhatsappWABusinessFromTHRIFT_ThreadStart(6, 9, true);
        return waitFor([this] { return !controller->dontClick(); });
    };
    ASSERT_TRUE(read());
    EXPECT_EQ(whatsApp->readPath, databases + QStringLiteral("msgstore.db"));
    // The static chooser must agree with the task and pick the plain store over
    // msgstore.db.crypt15.
    EXPECT_EQ(androidReadingTasks::whatsAppDatabase(controller->getDeviceTypeDataDir(false) +
                                                        QStringLiteral("WhatsApp Business/"),
                                                    whatsApp->announced),
              databases + QStringLiteral("msgstore.db"));

    // From here on, only encrypted files remain in the folder.
    ASSERT_TRUE(QFile::remove(databases + QStringLiteral("msgstore.db")));
    writeFile(databases + QStringLiteral("msgstore.db.krypt15"), "encrypted");
    ASSERT_TRUE(read());
    EXPECT_TRUE(whatsApp->readPath.isEmpty());
    // Nothing is marked as loaded, and the page's note gives the reason.
    EXPECT_FALSE(whatsApp->DataLoadedNormalMessage());
    EXPECT_EQ(loaderText(), QStringLiteral("No Message"));
    EXPECT_EQ(controller->myMainwindowView()->myLoaderView()->noteLoaderText()->text(),
              androidReadingTasks::kNoStoreNote);
}

// The source buttons belong to the list they switch. Pages without a list (an archive whose
// file was deleted from disk, the Messenger guide, an archive removed from the history) show
// none of the source shown before, and the next row clicked shows its own.
TEST_F(ArchiveAndMessengerTasks, PagesWithoutAListShowNoSourceButtonsOfTheSourceBefore) {
    const QString gone = temp.filePath(QStringLiteral("gone.pkra"));
    const QString phone = temp.filePath(QStringLiteral("phone.pkra"));
    for (const QString& path : {gone, phone})
        writeZip(path, {{QStringLiteral("attachment/device.pkrv.info"), description("4")},
                        {QStringLiteral("amessaget.db"), "not a database"}});
    const QString chats = messengerArchive("chats.pkra");
    // Opened in the order gone, chats, phone, so phone is the current archive and its button
    // shows.
    for (const QString& path : {gone, chats, phone}) ASSERT_TRUE(open(path));
    // Deleted after it was listed: its row stays, but opening it must fail.
    ASSERT_TRUE(QFile::remove(gone));
    controller->window()->resize(1100, 700);
    controller->window()->show();

    historyIndexControllerProtocol* history = controller->myHistoryIndexController();
    auto* view = qobject_cast<historyIndexView*>(history->myHistoryIndexView());
    ASSERT_TRUE(view);
    rightView* right = controller->myMainwindowView()->myRightView();
    // The texts of the visible source buttons, checked in order from 0 to 6.
    auto shownButtons = [right] {
        QStringList shown;
        for (quint64 source = 0; source < 7; ++source)
            if (!right->sourceButton(source)->isHidden()) shown << right->sourceButton(source)->text();
        return shown;
    };
    // Clicks the row's centre with a real mouse event, then waits for the lock to clear.
    auto click = [&](const QString& key) {
        const qint64 row = history->historyCellsSort().indexOf(key);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rectOfRow(row).center().toPoint());
        return waitFor([this] { return !controller->dontClick(); });
    };
    const QStringList android{QStringLiteral("Android Messages")};
    const QStringList messenger{QStringLiteral("Messenger")};
    ASSERT_EQ(shownButtons(), android);

    ASSERT_TRUE(click(QStringLiteral("3-") + gone));
    EXPECT_EQ(loaderText(), QStringLiteral("Archive Cannot Be Opened"));
    EXPECT_EQ(shownButtons(), QStringList());
    ASSERT_TRUE(click(QStringLiteral("3-") + chats));
    EXPECT_EQ(shownButtons(), messenger);
    EXPECT_EQ(titles().size(), 2);

    ASSERT_TRUE(click(QStringLiteral("3-") + phone));
    EXPECT_EQ(shownButtons(), android);
    ASSERT_TRUE(click(QStringLiteral("5-facebook")));  // no download chosen: its guide
    EXPECT_EQ(controller->myMainwindowView()->currentRightViewType(), mainwindowView::kFacebook);
    EXPECT_EQ(shownButtons(), QStringList());
    ASSERT_TRUE(click(QStringLiteral("3-") + phone));
    EXPECT_EQ(shownButtons(), android);
    // A phone transfer that failed says so on a page of its own.
    controller->finishADeviceThrift(false, QStringLiteral("The phone stopped sending"));
    EXPECT_EQ(loaderText(), QStringLiteral("The phone stopped sending"));
    EXPECT_EQ(shownButtons(), QStringList());
    ASSERT_TRUE(click(QStringLiteral("3-") + phone));
    EXPECT_EQ(shownButtons(), android);

    // Edit, the phone archive's bubble, Remove: the page says the archive left the list.
    const qint64 row = history->historyCellsSort().indexOf(QStringLiteral("3-") + phone);
    // Edit mode is switched on. The first click, at x 14 near the row's top, selects that row's
    // delete bubble, which the assertion checks. The second, at x 215, presses Remove.
    view->editPKRVButton()->click();
    const double y = view->rectOfRow(row).y();
    // grab() paints the view, so the layout that painting produces is in place before the click.
    view->grab();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(14, int(y) + 23));
    ASSERT_EQ(history->deleteButtonRowID(), row);
    view->grab();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(215, int(y) + 24));
    EXPECT_EQ(loaderText(), QStringLiteral("PKRA File Removed"));
    EXPECT_EQ(shownButtons(), QStringList());
    // Leaves edit mode before the next row is clicked.
    view->editPKRVButton()->click();
    ASSERT_TRUE(click(QStringLiteral("3-") + chats));
    EXPECT_EQ(shownButtons(), messenger);
}

// Archives handed over together, as two on the command line, open one after another: each is
// unpacked and read once, the second only after the first ended, and the last one ends
// selected with its own conversations listed.
TEST(ArchivesAtStart, TwoOnTheCommandLineOpenInTurnTheLastSelectedAndShown) {
    QTemporaryDir temp;
    const QString first = temp.filePath(QStringLiteral("first.pkra"));
    const QString second = temp.filePath(QStringLiteral("second.pkra"));
    writeMessengerArchive(first, {QStringLiteral("First Fay"), QStringLiteral("First Finn")});
    writeMessengerArchive(second, {QStringLiteral("Second Sam")});
    UserDefaults::standard().setValue(QStringLiteral("CONST_PrivacyNoteVersion"), 1);
    PellomarixAppWiring::installReaderFactory();

    std::mutex mutex;
    QStringList unpacked;
    QStringList lockedAtUnpack;  // files still waiting when an unpack started
    PellomarixAppWiring wiring;
    PellomarixAppDelegate delegate;
    // Runs on the delegate's controller. It wires the app, then replaces the reading tasks with
    // ones whose unpacker logs each archive and the files still waiting, and it turns any alert
    // into a test failure.
    delegate.setInstaller([&](mainwindowController& c) {
        wiring.install(c);
        auto tasks = std::make_unique<sourceReadingTasks>(&c);
        tasks->android()->setArchiveUnpacker(
            [&, controller = &c](const QString& path, quint64 s, quint64 p, QString* error) {
                QStringList waiting;
                // The waiting files are read through Dispatch::mainSync, so the controller's list
                // is read on the main thread, before unpacking begins.
                Dispatch::mainSync([&] { waiting = controller->waitingFiles(); });
                {
                    // The mutex guards the two lists that the unpacker fills and the test reads.
                    const std::lock_guard lock(mutex);
                    unpacked << QFileInfo(path).fileName();
                    lockedAtUnpack << waiting;
                }
                return controller->decompressPKRV(path, s, p, error);
            });
        c.setReadingTasks(std::move(tasks));
        c.setArchiveAlert(
            [](const QString& title, const QString& text) { ADD_FAILURE() << qPrintable(title + text); });
    });
    delegate.launch({first, second});
    ASSERT_TRUE(waitFor([&delegate] { return delegate.launched(); }));
    mainwindowController& controller = *delegate.myMainwindowController();
    // Done once the lock is free and no file is still waiting, so both archives have gone through.
    ASSERT_TRUE(waitFor([&] { return !controller.dontClick() && controller.waitingFiles().isEmpty(); }));

    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(unpacked, (QStringList{QStringLiteral("first.pkra"), QStringLiteral("second.pkra")}));
        // The second file waited while the first was read.
        EXPECT_EQ(lockedAtUnpack, QStringList{second});
    }
    historyIndexControllerProtocol* history = controller.myHistoryIndexController();
    EXPECT_EQ(history->getCellSelected(), history->getCellByKey(QStringLiteral("3-") + second));
    EXPECT_TRUE(history->getCellByKey(QStringLiteral("3-") + first));
    EXPECT_EQ(controller.CurrentMessageSourceDisplay(), 3u);
    EXPECT_EQ(controller.myMainwindowView()->currentRightViewType(), mainwindowView::kIndex);
    auto* list = qobject_cast<SSMessageIndexView*>(controller.conversationArea()->MessageIndexView());
    ASSERT_TRUE(list);
    // The conversation list shows the second archive's single conversation.
    EXPECT_EQ(list->numberOfRows(), 1);
    const auto* sorted = controller.GetMessageIndexListSort(3, 0);
    ASSERT_TRUE(sorted && sorted->size() == 1);
    EXPECT_EQ(sorted->front().MessageIndexRecord->GetDisplayName(), QStringLiteral("Second Sam"));
    // Cleared by hand, since this test has no fixture TearDown to do it.
    mainwindowController::setReaderFactory(nullptr);
}
