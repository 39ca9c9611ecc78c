// The Messenger import view offscreen, with doubles for its host, the open panel, the alerts
// and the browser: the guides, the four choices with their copy and unpack tasks, and Go.
#include "controls/NSCustomSegmentedControl.h"
#include "controls/NSTextField2.h"
#include "messenger/MessengerMessageManager.h"
#include "messenger/widgets/facebookGuide.h"
#include "messenger/widgets/facebookView.h"
#include "platform/UnpackBudget.h"
#include "messenger/widgets/facebookViewHost.h"
#include "output/ZipFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>

#include <deque>
#include <filesystem>

namespace {

// Stands in for the view's host and writes each call into `calls` as a short string, so the tests
// can compare the exact order of cleanup, row, lock, change and read calls. `dontClick` answers
// from `locked`, which a test may also set directly to act as the UI lock.
struct HostDouble : facebookViewHost {
    bool dontClick() const override { return locked; }
    // Changes the lock and records it, so a test sees both that a task took the lock and that it
    // gave it back ("lock" then "unlock").
    void setDontClick(bool lock) override {
        locked = lock;
        calls << (lock ? QStringLiteral("lock") : QStringLiteral("unlock"));
    }
    // The flag is ignored: every working copy the view fills (plainFolder, encryptedFolder) lies
    // under `working`.
    QString getDeviceTypeDataDir(bool) const override { return working; }
    void CleanupBeforeReadMessengerDB(quint64 cellType) override {
        calls << QStringLiteral("cleanup %1").arg(cellType);
    }
    void updateHistoryIndexFacebook(const QString& name, bool isSelected) override {
        calls << QStringLiteral("row %1 %2").arg(name).arg(isSelected);
    }
    // Bools go through QString::arg as integers, so a fresh load prints as "start common 0 1" and
    // a read without forcing as "read 0".
    void DisplayIndex_StartCommon(quint64 dbTypeMain, bool freshLoad) override {
        calls << QStringLiteral("start common %1 %2").arg(dbTypeMain).arg(freshLoad);
    }
    void DisplayIndex_MessengerFromFacebookBackup_ThreadStart(bool forceReadDB) override {
        calls << QStringLiteral("read %1").arg(forceReadDB);
    }
    void messengerDownloadChanged() override { calls << QStringLiteral("changed"); }

    bool locked = false;
    QString working;
    QStringList calls;
};

// One alert as the test saw it: its title, its informative text and its button labels in order.
struct Shown {
    QString message;
    QString text;
    QStringList buttons;
};

// The event loop runs until the condition holds, a minute at most (a loaded machine's time).
bool waitFor(const std::function<bool()>& condition) {
    // Runs the event loop in 20 ms slices, so the view's background task can post its results. It
    // returns the condition's value after the loop, so a timeout yields false instead of hanging
    // the test.
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Creates the parent folders first, so a deep inbox path can be written in one call. The default
// "{}" is the smallest JSON body; a file that cannot be opened is skipped without a report.
void put(const QString& path, const QByteArray& bytes = "{}") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// Without QDir::Hidden, dot entries such as ".keep" are left out. The failure test uses this to
// check that a copy holds nothing visible while a hidden file is still there.
QStringList visibleEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// Alert titles for a failed plain choice and a failed encrypted choice; the Go questions use other
// titles.
const QString kNoPlain = QStringLiteral("No Facebook Message Found");
const QString kNoEncrypted = QStringLiteral("No Facebook Encrypted Message Found");

class facebookViewTest : public ::testing::Test {
protected:
    // Gives the view the host double and three callbacks in place of the open panel, the alert and
    // the browser, then shows step 1 with the first guide. Each test starts from there, and most
    // of them go on to step 2 through step1GoClick.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        host.working = temp.path() + QStringLiteral("/data/facebook/");
        window.resize(820, 710);
        view = new facebookView(&window);
        view->setHost(&host);
        view->setReader(reader);
        facebookViewDialogs dialogs;
        // Records the panel's title and kind and answers with `nextPath`; an empty `nextPath` acts
        // as a cancelled panel.
        dialogs.choosePath = [this](const QString& title, bool folder) {
            panels << QStringLiteral("%1 %2").arg(title).arg(folder ? "folder" : "file");
            return nextPath;
        };
        // Answers with the front of `answers` and drops it. With an empty queue the answer is an
        // empty string, which QStringList::indexOf does not find, so the view gets -1 as though
        // the alert were closed; "plain question closed" relies on this.
        dialogs.runAlert = [this](const facebookViewDialogs::Alert& alert) {
            alerts.push_back({alert.message, alert.informativeText, alert.buttons});
            EXPECT_FALSE(alert.icon.isNull()) << alert.message.toStdString();
            const QString answer = answers.empty() ? QString() : answers.front();
            if (!answers.empty()) answers.pop_front();
            return int(alert.buttons.indexOf(answer));
        };
        dialogs.openUrl = [this](const QString& address) { opened << address; };
        view->setDialogs(dialogs);
        view->showFacebookView();
        view->showFacebookViewStep1();
        view->showFacebookViewStepGuide(1);
    }

    // Paths in the temporary folder, which holds both the downloads a test makes and the host's
    // working folder under "data/facebook/".
    QString path(const QString& relative) const { return temp.path() + QLatin1Char('/') + relative; }
    // The working copies the view makes from a chosen plain download or encrypted export; the
    // tests read them back to see what was copied, kept or removed.
    QString plainFolder() const { return host.working + QStringLiteral("facebook/"); }
    QString encryptedFolder() const { return host.working + QStringLiteral("encrypted/messages/"); }

    // A plain download folder in JSON form, with extra top-level entries.
    QString plainDownload(const QString& name, const QStringList& extra = {}) {
        const QString root = path(name);
        put(root + QStringLiteral("/your_facebook_activity/messages/inbox/a_1/message_1.json"));
        for (const QString& entry : extra) put(root + QLatin1Char('/') + entry);
        return root;
    }
    // An encrypted export as the tests use it: a single conversation file at the top of the
    // folder.
    QString encryptedExport(const QString& name) {
        const QString root = path(name);
        put(root + QStringLiteral("/Alice_1.json"));
        return root;
    }

    // Makes a choice through the open panel and waits for its task; the bar's values on the way.
    std::vector<int> choose(void (facebookView::*click)(), const QString& chosen) {
        nextPath = chosen;
        std::vector<int> values;
        auto connection = QObject::connect(view->step2Progress(), &QProgressBar::valueChanged,
                                           [&values](int value) { values.push_back(value); });
        (view->*click)();
        EXPECT_TRUE(waitFor([this] { return !view->taskRunning(); }));
        QObject::disconnect(connection);
        return values;
    }

    // The view is a child of `window`, which deletes it, so `view` is a plain pointer that is
    // never freed by the test.
    QTemporaryDir temp;
    QWidget window;
    facebookView* view = nullptr;
    HostDouble host;
    std::shared_ptr<MessengerMessageManager> reader = std::make_shared<MessengerMessageManager>();
    QString nextPath;
    QStringList panels;
    std::vector<Shown> alerts;
    // Consumed front first, one answer per alert; the Go test fills it per case.
    std::deque<QString> answers;
    QStringList opened;
};

// The plain guide has eight steps. Segments count from 0 and titles from 1, so segment 7 shows
// "Step 8: ", and each picture name follows the selected step.
TEST_F(facebookViewTest, GuidesWrapAroundAndShowTheirSteps) {
    EXPECT_FALSE(view->PanelFacebookStep1()->isHidden());
    EXPECT_TRUE(view->PanelFacebookStep2()->isHidden());
    EXPECT_EQ(view->step1GuideSteps()->segmentCount(), 8);
    EXPECT_EQ(view->guidePictureName(), QStringLiteral("facebooklogin15x"));

    // Forward from the last plain step selects step 1.
    view->step1GuideSteps()->setSelectedSegment(7);
    view->step1GuideStepsClick();
    EXPECT_EQ(view->step1GuideTitle()->text(), QStringLiteral("Step 8: "));
    EXPECT_EQ(view->guidePictureName(), QStringLiteral("facebookmessengerdownloadmessages15x"));
    view->step1GuideForwardClick();
    EXPECT_EQ(view->step1GuideSteps()->selectedSegment(), 0);
    EXPECT_EQ(view->step1GuideTitle()->text(), QStringLiteral("Step 1: "));
    EXPECT_EQ(view->guidePictureName(), QStringLiteral("facebooklogin15x"));

    // The encrypted guide: six steps, and backward from step 1 selects step 6.
    view->step1GuideMainTab()->setCurrentIndex(1);
    view->step1GuideMainTabClick();
    EXPECT_EQ(view->step1GuideSteps()->segmentCount(), 6);
    EXPECT_EQ(view->step1GuideSteps()->labelForSegment(5), QStringLiteral("6"));
    EXPECT_TRUE(view->step1GuideContent()->text().endsWith(
        QStringLiteral("Click messenger icon in the top right corner. Click three dot icon. Click 'Privacy & "
                       "safety'.")));
    view->step1GuideBackwardClick();
    EXPECT_EQ(view->step1GuideSteps()->selectedSegment(), 5);
    EXPECT_EQ(view->step1GuideTitle()->text(), QStringLiteral("Step 6: "));
    EXPECT_EQ(view->step1GuideContent()->text(), QStringLiteral("Click 'Download' button"));
    EXPECT_EQ(view->guidePictureName(), QStringLiteral("facebookmessengerdownloadencryptedmessages715x"));
    view->step1GuideForwardClick();
    EXPECT_EQ(view->step1GuideSteps()->selectedSegment(), 0);

    // Every picture of both guides is in the bundle.
    for (const qint64 guide : {1, 2})
        for (qint64 index = 0; index < facebookGuide::stepCount(guide); ++index) {
            facebookGuide::Step step;
            ASSERT_TRUE(facebookGuide::step(guide, index, step));
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/images/%1.png").arg(QLatin1String(step.picture))))
                << step.picture;
        }
}

TEST_F(facebookViewTest, AStepTextOpensItsPageOnlyWhereThereIsOne) {
    // One guide step and the page its text should open; nullptr means a click must open nothing.
    struct Case {
        qint64 tab;
        int step;
        const char* page;  // none: nothing opens
    };
    const Case cases[] = {{0, 0, facebookGuide::kSiteDefault},
                          {0, 1, facebookGuide::kDownloadInformationDefault},
                          {0, 2, nullptr},
                          {0, 7, nullptr},
                          {1, 0, facebookGuide::kSiteDefault},
                          {1, 3, facebookGuide::kEncryptedHelpDefault},
                          {1, 4, nullptr}};
    // `opened` is cleared per case, so each click is judged alone. The title check shows the
    // selection took effect before the click.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tab << " " << c.step);
        view->step1GuideMainTab()->setCurrentIndex(int(c.tab));
        view->step1GuideSteps()->setSelectedSegment(c.step);
        opened.clear();
        view->step1GuideContentClick();
        EXPECT_EQ(view->step1GuideTitle()->text(), QStringLiteral("Step %1: ").arg(c.step + 1));
        EXPECT_EQ(opened, c.page ? QStringList{QString::fromLatin1(c.page)} : QStringList());
    }
}

TEST_F(facebookViewTest, APlainFolderIsCopiedWithTheBarAndLeavesNoPath) {
    // Go leaves step 1 for step 2, where the plain line starts with the warning icon and blue text
    // until a download is chosen.
    view->step1GoClick();
    EXPECT_TRUE(view->PanelFacebookStep1()->isHidden());
    EXPECT_FALSE(view->PanelFacebookStep2()->isHidden());
    EXPECT_EQ(view->step2Image1Name(), QStringLiteral("exclamation-circle-fill"));
    EXPECT_EQ(view->step2Line2()->shownTextColor(), QColor(22, 110, 250));

    // Four entries (names sorted); what an earlier download left in the working copy is
    // replaced, not kept: the copy holds this download alone.
    const QString download = plainDownload(
        QStringLiteral("plain"), {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    // The working copy already holds an old "b.txt" of three bytes and "earlier.txt". After the
    // copy, b.txt has the new file's two bytes and earlier.txt is gone.
    put(plainFolder() + QStringLiteral("b.txt"), "old");
    put(plainFolder() + QStringLiteral("earlier.txt"), "old");
    EXPECT_EQ(choose(&facebookView::step2Line2DirectoryClick, download),
              (std::vector<int>{0, 25, 50, 75, 100}));
    EXPECT_EQ(panels, QStringList{QStringLiteral("Select Facebook Messenger Folder folder")});
    EXPECT_TRUE(alerts.empty());
    // A folder choice keeps no source path; the reader is pointed at the working copy, not at the
    // chosen folder.
    EXPECT_TRUE(reader->FMessageBackupPath().isEmpty());
    EXPECT_EQ(reader->FMessageBackupFolder(), plainFolder());
    EXPECT_EQ(QFile(plainFolder() + QStringLiteral("b.txt")).size(), QFile(download + QStringLiteral("/b.txt")).size());
    EXPECT_FALSE(QFile::exists(plainFolder() + QStringLiteral("earlier.txt")));
    EXPECT_EQ(view->step2Image1Name(), QStringLiteral("facebookselect"));
    // The host is cleaned and its row set to reading before the copy. The lock is held only around
    // the change notice and released before the row is set back.
    EXPECT_EQ(host.calls,
              (QStringList{QStringLiteral("cleanup 10"), QStringLiteral("row Reading Messenger Messages 1"),
                           QStringLiteral("lock"), QStringLiteral("changed"), QStringLiteral("unlock"),
                           QStringLiteral("row Messenger Messages 1")}));
    EXPECT_TRUE(view->step2Progress()->isHidden());
    EXPECT_FALSE(view->step2Line2()->isHidden());

    // A fresh folder: all four entries copied.
    QDir(plainFolder()).removeRecursively();
    reader->setFMessageBackupFolder(QString());
    EXPECT_EQ(choose(&facebookView::step2Line2DirectoryClick, download),
              (std::vector<int>{0, 25, 50, 75, 100}));
}

// A zip made in the test is unpacked into the plain working copy. Its entry count is not fixed
// here, so only the last value, 100, is checked. The zip's own path is kept as the source path.
TEST_F(facebookViewTest, AZipMadeHereUnpacksAndPassesAndHoldsItsPath) {
    view->step1GoClick();
    const QString zip = path(QStringLiteral("facebook-me.zip"));
    writeZip(zip, {{"your_facebook_activity/messages/inbox/a_1/message_1.json", "{}"}});
    const std::vector<int> values = choose(&facebookView::step2Line2Click, zip);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 100);
    EXPECT_EQ(panels, QStringList{QStringLiteral("Select Facebook Messenger Zip File file")});
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(reader->FMessageBackupPath(), zip);
    EXPECT_TRUE(QFile::exists(plainFolder() +
                              QStringLiteral("your_facebook_activity/messages/inbox/a_1/message_1.json")));
    EXPECT_FALSE(host.locked);
}

// Each case takes a download that would pass and spoils it. A plain folder gets an HTML page
// beside its messages. An encrypted folder holds only a media file. A zip loses its last 30 bytes.
// Every case must give one alert and leave no visible copy and no held path.
TEST_F(facebookViewTest, AWrongOrCutDownloadIsRemovedClearedAndExplained) {
    struct Case {
        const char* name;
        bool encrypted;
        bool zip;
        bool cut;
        QString alert;
        QString text;
    };
    const QString html = QStringLiteral(
        "The downloaded file is in HTML format. Please download a new file in JSON format, as Pavrondel only "
        "supports JSON files.");
    const Case cases[] = {
        {"html download folder", false, false, false, kNoPlain, html},
        {"plain zip cut short", false, true, true, kNoPlain, facebookView::zipCutShortText()},
        {"export without conversations", true, false, false, kNoEncrypted,
         QStringLiteral("The name of the folder or zip file is like messages(.zip).")},
        {"export zip cut short", true, true, true, kNoEncrypted, facebookView::zipCutShortText()},
    };
    view->step1GoClick();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        const QString source = path(QStringLiteral("case%1").arg(++n));
        // A download that would pass, made wrong by its HTML page or by being cut short.
        if (c.encrypted) {
            // Only the cut encrypted case gets the conversation file; the other encrypted case
            // holds just "media/p.jpg" and so has no conversations.
            put(source + (c.cut ? QStringLiteral("/Alice_1.json") : QStringLiteral("/media/p.jpg")));
        } else {
            put(source + QStringLiteral("/your_facebook_activity/messages/inbox/a_1/message_1.json"));
            if (!c.cut) put(source + QStringLiteral("/start_here.html"));
        }
        put(source + QStringLiteral("/.keep"));  // hidden entries stay after the removal
        QString chosen = source;
        // Two 5000-byte entries make the archive larger than what is cut. Cutting the last 30
        // bytes removes the zip's end record, which the format keeps at the end of the file.
        if (c.zip) {
            chosen = source + QStringLiteral(".zip");
            writeZip(chosen, {{c.encrypted ? "Alice_1.json"
                                           : "your_facebook_activity/messages/inbox/a_1/message_1.json",
                               QByteArray(5000, 'x')},
                              {"z/other.json", QByteArray(5000, 'y')}});
            const QByteArray whole = readAll(chosen);
            QFile::remove(chosen);
            put(chosen, whole.left(whole.size() - 30));
        }
        auto click = c.encrypted
                         ? (c.zip ? &facebookView::step2Line3Click : &facebookView::step2Line3DirectoryClick)
                         : (c.zip ? &facebookView::step2Line2Click : &facebookView::step2Line2DirectoryClick);
        choose(click, chosen);

        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, c.alert);
        EXPECT_EQ(alerts[0].text, c.text);
        EXPECT_EQ(alerts[0].buttons, QStringList{QStringLiteral("Close")});
        const QString copy = c.encrypted ? encryptedFolder() : plainFolder();
        EXPECT_TRUE(visibleEntries(copy).isEmpty())
            << visibleEntries(copy).join(QLatin1Char(' ')).toStdString();
        // Only a folder copy had ".keep", so only there does it show that the removal took the
        // visible entries and left hidden ones.
        if (!c.zip) {
            EXPECT_TRUE(QFile::exists(copy + QStringLiteral(".keep")));
        }
        EXPECT_TRUE((c.encrypted ? reader->FEncryptedMessageBackupFolder() : reader->FMessageBackupFolder())
                        .isEmpty());
        EXPECT_TRUE(
            (c.encrypted ? reader->FEncryptedMessageBackupPath() : reader->FMessageBackupPath()).isEmpty());
        EXPECT_EQ(c.encrypted ? view->step2Image2Name() : view->step2Image1Name(),
                  QStringLiteral("exclamation-circle-fill"));
        EXPECT_FALSE(host.locked);
        // The change notice is sent only after a download passes, so a failed one must not reach
        // the host.
        EXPECT_FALSE(host.calls.contains(QStringLiteral("changed")));
        // Nothing is being read any more, and no download is held.
        EXPECT_EQ(host.calls.last(), QStringLiteral("row Read Messenger Messages 1"));
    }
}

TEST_F(facebookViewTest, ABombZipIsRefusedWithItsReasonAndLeavesNothing) {
    // Unpacked size may be at most ten times the packed size, with no allowance on top. Four MiB
    // of zero bytes (4 << 20 = 4,194,304) packs far smaller than a tenth of that, so the zip is
    // refused.
    UnpackBudget::Limits limits;
    limits.ratio = 10;
    limits.allowance = 0;
    const ScopedUnpackLimits scoped(limits);
    view->step1GoClick();
    const QString zip = path(QStringLiteral("facebook-bomb.zip"));
    writeZip(zip, {{"your_facebook_activity/messages/inbox/a_1/message_1.json", "{}"},
                   {"your_facebook_activity/messages/inbox/a_1/videos/v.mp4", QByteArray(4 << 20, '\0')}});
    choose(&facebookView::step2Line2Click, zip);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, kNoPlain);
    EXPECT_TRUE(alerts[0].text.contains(QLatin1String("refused as damaged or hostile")))
        << alerts[0].text.toStdString();
    EXPECT_TRUE(visibleEntries(plainFolder()).isEmpty());
    EXPECT_TRUE(reader->FMessageBackupPath().isEmpty());
    EXPECT_FALSE(host.locked);
}

TEST_F(facebookViewTest, AFolderOfOneFileUnderThousandsOfNamesIsRefusedWithItsReason) {
    // 1 MiB under 2,000 hard links: about 1 MB on disk, 2 GB if each name were copied.
    view->step1GoClick();
    const QString download = plainDownload(QStringLiteral("plain"));
    const QString photos = download + QStringLiteral("/your_facebook_activity/messages/inbox/a_1/photos/");
    put(photos + QStringLiteral("p0.jpg"), QByteArray(1 << 20, 'p'));
    // The loop starts at 1, so with p0.jpg there are 2,000 names for one file: 2,000 × 1 MiB,
    // about 2 GB if copied.
    for (int i = 1; i < 2000; ++i)
        std::filesystem::create_hard_link(
            QFile::encodeName(photos + QStringLiteral("p0.jpg")).toStdString(),
            QFile::encodeName(photos + QStringLiteral("p%1.jpg").arg(i)).toStdString());
    choose(&facebookView::step2Line2DirectoryClick, download);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, kNoPlain);
    EXPECT_TRUE(alerts[0].text.contains(QLatin1String("many hard links")) ||
                alerts[0].text.contains(QLatin1String("free disk space")))
        << alerts[0].text.toStdString();
    EXPECT_TRUE(visibleEntries(plainFolder()).isEmpty());
    EXPECT_TRUE(reader->FMessageBackupFolder().isEmpty());
    EXPECT_FALSE(host.locked);
}

// The plain folder is chosen first and the encrypted export second. "cleanup 10" appears once, so
// the encrypted choice did not clear the plain copy, and both copies remain.
TEST_F(facebookViewTest, AChoiceOfOneKindKeepsTheOtherKindsCopy) {
    view->step1GoClick();
    choose(&facebookView::step2Line2DirectoryClick, plainDownload(QStringLiteral("plain")));
    choose(&facebookView::step2Line3DirectoryClick, encryptedExport(QStringLiteral("messages")));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(host.calls.count(QStringLiteral("cleanup 10")), 1);
    EXPECT_TRUE(QFile::exists(plainFolder() +
                              QStringLiteral("your_facebook_activity/messages/inbox/a_1/message_1.json")));
    EXPECT_TRUE(QFile::exists(encryptedFolder() + QStringLiteral("Alice_1.json")));
    EXPECT_EQ(reader->FEncryptedMessageBackupPath(), path(QStringLiteral("messages")));
    EXPECT_EQ(reader->FEncrypedMessageVersion(), 3u);
    EXPECT_EQ(view->step2Image1Name(), QStringLiteral("facebookselect"));
    EXPECT_EQ(view->step2Image2Name(), QStringLiteral("messengerselect"));
    EXPECT_EQ(panels.last(), QStringLiteral("Select Facebook Encrypted Messenger Folder folder"));

    // A cancelled panel, or a choice under the UI lock, changes nothing.
    host.calls.clear();
    nextPath.clear();
    view->step2Line3Click();
    host.locked = true;
    nextPath = path(QStringLiteral("messages"));
    view->step2Line3Click();
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_EQ(panels.last(), QStringLiteral("Select Facebook Encrypted Messenger Zip File file"));
    EXPECT_EQ(panels.size(), 3);
}

TEST_F(facebookViewTest, GoAsksForWhatIsMissing) {
    const QString read = QStringLiteral("read 0");
    // One Go click per case: which kinds are already chosen, the answers given in order, the alert
    // titles expected, and whether the read starts.
    struct Case {
        const char* name;
        bool plain;
        bool encrypted;
        std::vector<QString> answers;
        QStringList questions;
        bool reads;
    };
    const Case cases[] = {
        {"both chosen", true, true, {}, {}, true},
        {"nothing chosen, ignored twice",
         false,
         false,
         {"Ignore", "Ignore"},
         {"Facebook Messages", "Facebook Encrypted Messages"},
         true},
        {"encrypted question cancelled", true, false, {"Cancel"}, {"Facebook Encrypted Messages"}, false},
        {"plain question closed", false, true, {}, {"Facebook Messages"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty folder on the reader counts as a kind not chosen, and makes Go ask about it
        // before reading.
        reader->setFMessageBackupFolder(c.plain ? plainFolder() : QString());
        reader->setFEncryptedMessageBackupFolder(c.encrypted ? host.working + QStringLiteral("encrypted/")
                                                             : QString());
        answers.assign(c.answers.begin(), c.answers.end());
        alerts.clear();
        host.calls.clear();
        view->step2GoClick();
        QStringList questions;
        for (const Shown& shown : alerts) questions << shown.message;
        EXPECT_EQ(questions, c.questions);
        const QStringList started{QStringLiteral("start common 0 1"), QStringLiteral("lock"), read};
        EXPECT_EQ(host.calls, c.reads ? started : QStringList());
        // A started read leaves the double locked through setDontClick, so the lock is released
        // before the next case.
        host.locked = false;
    }
    // The last case leaves one alert, the plain question; it offers only Yes and Ignore, while the
    // encrypted question also offers Cancel.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text,
              QStringLiteral("Click Yes to select the folder or file containing Facebook messages."));
    EXPECT_EQ(alerts[0].buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("Ignore")}));

    // "Yes" runs the zip choice of the missing kind; under the UI lock Go does nothing.
    reader->setFMessageBackupFolder(plainFolder());
    reader->setFEncryptedMessageBackupFolder(QString());
    answers = {QStringLiteral("Yes")};
    alerts.clear();
    view->step2GoClick();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(
        alerts[0].text,
        QStringLiteral("Click Yes to select the folder or file containing Facebook Encrypted messages."));
    EXPECT_EQ(alerts[0].buttons,
              (QStringList{QStringLiteral("Yes"), QStringLiteral("Cancel"), QStringLiteral("Ignore")}));
    EXPECT_EQ(panels, QStringList{QStringLiteral("Select Facebook Encrypted Messenger Zip File file")});
    host.locked = true;
    alerts.clear();
    view->step2GoClick();
    EXPECT_TRUE(alerts.empty());
}

// Each section takes a share of the bar and a number of steps. A section's value is the shares of
// the sections before it plus pos / steps of its own share. Section 0 is not stored, so the
// dictionary holds two sections.
TEST_F(facebookViewTest, TheBarNeverMovesBackAndASecondSectionOneResetsIt) {
    view->setupProgressSection(1, 60, 10);
    view->setupProgressSection(2, 40, 100);
    view->setupProgressSection(0, 10, 10);  // ignored
    EXPECT_FALSE(view->step2Progress()->isHidden());
    EXPECT_EQ(view->mainProgressDictionary().size(), 2);
    view->setProgressPos(1, 5);
    EXPECT_EQ(view->step2Progress()->value(), 30);
    // 50 of 100 steps in section 2 is half its 40, on top of section 1's 60: 60 + 20 = 80.
    view->setProgressPos(2, 50);
    EXPECT_EQ(view->step2Progress()->value(), 80);
    view->setProgressPos(1, 10);  // 60: below the bar
    EXPECT_EQ(view->step2Progress()->value(), 80);
    // A position that would lower the bar is dropped entirely: section 1 still holds 5, not 10.
    EXPECT_EQ(view->mainProgressDictionary().value(1).pos, 5);
    view->setProgressPos(3, 50);  // no such section
    EXPECT_EQ(view->step2Progress()->value(), 80);

    // Setting up section 1 again clears every section and the bar, so a new task starts from 0
    // with only this section.
    view->setupProgressSection(1, 100, 100);
    EXPECT_EQ(view->step2Progress()->value(), 0);
    EXPECT_EQ(view->mainProgressDictionary().size(), 1);
    EXPECT_EQ(view->mainProgressDictionary().value(1).percent, 100u);
}

}  // namespace
