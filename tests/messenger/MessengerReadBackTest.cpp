/*
 * Tests that the database written by importing a plain download reads back into the same
 * conversations, sender names, records and attachments. The MessengerReadBack fixture imports
 * writeDownload once in SetUp, copies fbm.db to fbmt.db and points back at that copy. It also
 * hooks Recorder onto the main-loader progress bar, and TearDown removes that receiver and the
 * current record-list provider before the fixture's objects go away. Further tests check the
 * progress maximum, the rejection of damaged files, of views and of stopped reads, and searching
 * with wildcards.
 */
#include "MessengerFixture.h"

#include "model/DatabaseReadGuard.h"
#include "model/MessageRecordListProvider.h"
#include "model/ProgressRouter.h"
#include "platform/Dispatch.h"
#include "support/HostileView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

const char* const kThread = "your_facebook_activity/messages/inbox/group_1/";

QJsonObject message(const char* sender, qint64 ms, const char* content = nullptr) {
    QJsonObject m{{QStringLiteral("sender_name"), u(sender)}, {QStringLiteral("timestamp_ms"), ms}};
    if (content) m.insert(QStringLiteral("content"), u(content));
    return m;
}

// Every reaction is by the owner; rich gets two identical ones and a third, expected back as {❤
// 2}{😆 1}.
QJsonObject reaction(const char* text) {
    return {{QStringLiteral("reaction"), u(text)}, {QStringLiteral("actor"), u("Zo\u00eb Owner")}};
}

QJsonObject photo(const QString& path) { return {{QStringLiteral("uri"), path}}; }

// A group whose members are listed out of alphabetical order, a message with text, a photo
// at hand, a photo missing from the download and two reactions, a shared link, and a second
// conversation with a plain text.
void writeDownload(const MessengerFixture& f) {
    f.writePlainJson(
        QStringLiteral("your_facebook_activity/messages/autofill_information.json"),
        QJsonObject{{QStringLiteral("autofill_information_v2"),
                     QJsonObject{{QStringLiteral("FULL_NAME"), QJsonArray{u("Zo\u00eb Owner")}}}}});
    const QString thread = QLatin1String(kThread);
    f.write(thread + QStringLiteral("photos/a.jpg"), "jpeg");
    // Mallory's message has text, a photo that exists, gone.jpg which is never written, and three
    // reactions.
    QJsonObject rich = message("Mallory", 1700000300000, "Look \u2764");
    rich.insert(QStringLiteral("photos"), QJsonArray{photo(thread + QStringLiteral("photos/a.jpg")),
                                                     photo(thread + QStringLiteral("photos/gone.jpg"))});
    rich.insert(QStringLiteral("reactions"),
                QJsonArray{reaction("\u2764"), reaction("\u2764"), reaction("\U0001F606")});
    // A message with only a shared link and no content.
    QJsonObject share = message("Alice", 1700000200000);
    share.insert(QStringLiteral("share"),
                 QJsonObject{{QStringLiteral("link"), QStringLiteral("https://example.org/")}});
    // Participants are listed as owner, Mallory, Alice, not alphabetically, so a read-back that
    // re-sorted names would give senders other keys.
    f.writePlainJson(
        thread + QStringLiteral("message_1.json"),
        QJsonObject{{QStringLiteral("participants"),
                     QJsonArray{QJsonObject{{QStringLiteral("name"), u("Zo\u00eb Owner")}},
                                QJsonObject{{QStringLiteral("name"), u("Mallory")}},
                                QJsonObject{{QStringLiteral("name"), u("Alice")}}}},
                    {QStringLiteral("title"), u("Friends")},
                    {QStringLiteral("thread_path"), QStringLiteral("inbox/group_1")},
                    {QStringLiteral("messages"),
                     QJsonArray{rich, share, message("Zo\u00eb Owner", 1700000100999, "Hi all")}}});
    // Bob's text holds a literal % sign, which the search test later looks for with the pattern
    // 100%.
    f.writePlainJson(
        QStringLiteral("your_facebook_activity/messages/inbox/bob_2/message_1.json"),
        QJsonObject{{QStringLiteral("participants"),
                     QJsonArray{QJsonObject{{QStringLiteral("name"), u("Bob")}},
                                QJsonObject{{QStringLiteral("name"), u("Zo\u00eb Owner")}}}},
                    {QStringLiteral("title"), u("Bob")},
                    {QStringLiteral("messages"), QJsonArray{message("Bob", 1700000000000, "Yo 100%")}}});
}

// Keeps the last section and maximum set up, resets the position on each setup, and follows both
// absolute and incremental changes, so pos is the position reached in the latest section.
class Recorder : public ProgressReceiver {
public:
    void setupProgressSection(quint64 section, quint64, double max, quint64, quint64) override {
        this->section = section;
        this->max = max;
        pos = 0;
    }
    void setProgressPos(quint64, double p, quint64) override { pos = p; }
    void setProgressInc(quint64, double inc, quint64) override { pos += inc; }
    quint64 section = 0;
    double max = -1;
    double pos = 0;
};

// Hands out the reader's own record list for the requested main type; the search test installs it
// as the current provider before searching.
class Lists : public MessageRecordListProvider {
public:
    explicit Lists(MessengerMessageManager& reader) : reader_(reader) {}
    const TMessageRecordDictionary* GetMessageRecordList(quint64, quint64 dbTypeMain) override {
        return &reader_.GetMessageRecordList(dbTypeMain);
    }

private:
    MessengerMessageManager& reader_;
};

// Collects search hits in results; the search test seeds it with an entry from another source.
class Results : public ReaderControllerInterface {
public:
    QString getDeviceTypeDataDir(bool) override { return {}; }
    TSearchResultDictionary* SearchResultDictionary() override { return &results; }
    TSearchResultDictionary results;
};

class MessengerReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        writeDownload(f);
        imported = f.reader();
        imported->setFMessageBackupFolder(f.root());
        ASSERT_TRUE(imported->ReadFacebookBackup(1, 50, 3));
        // The read-back works on a copy, leaving fbm.db as the import wrote it, so tests can
        // change or remove fbmt.db freely.
        ASSERT_TRUE(QFile::copy(f.root() + QStringLiteral("fbm.db"), f.root() + QStringLiteral("fbmt.db")));
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &progress);
        back.setFMessageDBPath(f.root() + QStringLiteral("fbmt.db"));
        back.setFMessageBackupFolder(f.root());
    }
    void TearDown() override {
        // The router and the provider were given plain pointers to objects that die with the
        // fixture, so both are cleared here.
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
        MessageRecordListProvider::setCurrent(nullptr);
    }
    // Sorted, because the read-back orders the records of one message differently from the import.
    static QStringList sortedChain(MessengerMessageManager& reader, const QString& key) {
        QStringList chain = MessengerFixture::chain(reader, key);
        std::sort(chain.begin(), chain.end());
        return chain;
    }

    MessengerFixture f;
    std::unique_ptr<MessengerMessageManager> imported;
    MessengerMessageManager back;
    Recorder progress;
};

}  // namespace

TEST_F(MessengerReadBack, GivesWhatTheImportGaveWithTextFirstAndReactionsOnTheLastRecord) {
    ASSERT_TRUE(back.ReadMorvaxBackup(2, 50));
    // Runs pending events so that anything the read posted to the event loop is handled before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(back.GetMyID(0), u("Zo\u00eb Owner"));
    ASSERT_EQ(back.GetMessageIndexList(0).keys().size(), 2);
    for (const QString& key : imported->GetMessageIndexList(0).keys()) {
        const TMessageIndexRecordPtr before = imported->GetMessageIndexList(0).value(key);
        const TMessageIndexRecordPtr after = back.GetMessageIndexList(0).value(key);
        ASSERT_TRUE(after) << key.toStdString();
        EXPECT_EQ(after->GetDisplayName(), before->GetDisplayName());
        EXPECT_EQ(after->IndexType(), before->IndexType());
        // Senders keep their keys: the group's names are not in alphabetical order.
        for (const TMessageAccountRecordPtr& account : before->MessageAccountRecordDictionary().values())
            EXPECT_EQ(after->GetContactName(account->Key(), 0, 100),
                      before->GetContactName(account->Key(), 0, 100));
    }
    // The same records; only where the reactions sit differs within the rich row.
    const QString group = QStringLiteral("2");  // Bob's conversation is read first
    QStringList expected = sortedChain(*imported, group);
    QStringList got = sortedChain(back, group);
    // The trailing {…} reaction part is cut, so the comparison ignores which record carries the
    // reactions.
    for (QStringList* list : {&expected, &got})
        for (QString& line : *list) line.remove(QRegularExpression(QStringLiteral("\\{.*\\}$")));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(sortedChain(back, QStringLiteral("1")), sortedChain(*imported, QStringLiteral("1")));

    // Text first, then the attachments; the counts go to the last one built.
    const QStringList chain = MessengerFixture::chain(back, group);
    // The text record is found first; the next one is an attachment record, and the one after
    // carries both reaction counts, with the two hearts merged as 2.
    const qsizetype text = chain.indexOf(QRegularExpression(QStringLiteral(".* Look .*")));
    ASSERT_GE(text, 0);
    ASSERT_GE(chain.size(), text + 3);
    EXPECT_FALSE(chain[text].contains(u("{")));
    EXPECT_TRUE(chain[text + 1].contains(QStringLiteral("-3:0 t")));
    EXPECT_TRUE(chain[text + 2].endsWith(u("{\u2764 2}{\U0001F606 1}"))) << chain[text + 2].toStdString();
    // The photo missing from the download reads back as the import built it: a missing
    // attachment carrying its file's name.
    EXPECT_EQ(chain.filter(QRegularExpression(QStringLiteral(" t2048 .* gone\\.jpg(\\{|$)"))).size(), 1)
        << chain.join(u'\n').toStdString();

    // Attachment entries against the archive's folders; the missing photo and the link are
    // still shown, typed as the import typed them.
    int withFile = 0;
    // Only the photo that exists yields an entry here, and its path lies under root.
    for (const TAttachmentRecordPtr& attachment : back.AttachmentDictionary()) {
        EXPECT_TRUE(attachment->value(QStringLiteral("attachmentpath")).toString().startsWith(f.root()));
        ++withFile;
    }
    EXPECT_EQ(withFile, 1);
    EXPECT_EQ(back.GetMessageRecordList(0).size(), imported->GetMessageRecordList(0).size());
}

TEST_F(MessengerReadBack, SectionMaximumIsRowsPlusOneAndTheReadEndsThere) {
    // 10 messages, 3 conversations, 4 media rows: maximum 18.
    QFile::remove(f.root() + QStringLiteral("fbmt.db"));
    MessengerFixture g;
    auto writer = g.reader();
    // Writes a database directly: OpenDBMessage first, then threads, mms rows and messages, then
    // CloseDBMessage; each thread id comes back through id.
    ASSERT_TRUE(writer->OpenDBMessage());
    quint64 threads[3] = {};
    for (quint64& id : threads)
        writer->AddToDB_Thread(QStringLiteral("inbox/x"), {}, QStringLiteral("T"), 1, {}, {}, 1, id);
    for (int i = 0; i < 4; ++i)
        writer->AddToDB_MMS(QStringLiteral("share"), {{QStringLiteral("link"), QStringLiteral("l")}}, 1);
    // Messages go round-robin over the three threads, which get 4, 3 and 3 each.
    for (int i = 0; i < 10; ++i)
        writer->AddToDB_Message(threads[i % 3], 1000 * i, 0, 0, QStringLiteral("m"), QString(), QString(), 1);
    writer->CloseDBMessage();
    MessengerMessageManager reader;
    reader.setFMessageDBPath(g.root() + QStringLiteral("fbm.db"));
    ASSERT_TRUE(reader.ReadMorvaxBackup(2, 50));
    QCoreApplication::processEvents();
    // Section 2 matches the first argument of the read; the maximum is 10 + 3 + 4 + 1 = 18, and
    // pos reaches it.
    EXPECT_EQ(progress.section, 2u);
    EXPECT_EQ(progress.max, 18);
    EXPECT_EQ(progress.pos, 18);

    MessengerMessageManager missing;
    missing.setFMessageDBPath(g.root() + QStringLiteral("nothing.db"));
    // A path with no file behind it fails the read.
    EXPECT_FALSE(missing.ReadMorvaxBackup(2, 50));
}

// What stands where the read-back reads a table must be a table: a view (endless, or of 10^10
// rows) in place of any of them fails the read as a damaged file does, with nothing read. So
// does a read stopped half way, by the program's quit or by its budget. Without the check each
// view held the read for as long as it was left.
TEST_F(MessengerReadBack, AViewInPlaceOfATableOrAStoppedReadFailsAsADamagedFile) {
    // Enough messages for the reading of them to pass the budget below.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(f.root() + QStringLiteral("fbmt.db")).constData(), &db),
              SQLITE_OK);
    // Ten doublings multiply the messages rows by 1024. Each copy gets timestamp + 1 and empty
    // mmsids and reactionids, so it carries no attachments or reactions.
    for (int doubling = 0; doubling < 10; ++doubling)
        ASSERT_EQ(sqlite3_exec(db,
                               "INSERT INTO messages(v, thread_id, backuptype, timestamp, participant_index, "
                               "direction, content, mmsids, reactionids) SELECT v, thread_id, backuptype, "
                               "timestamp + 1, participant_index, direction, content, '', '' FROM messages",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
    sqlite3_close(db);
    // The enlarged copy itself reads, so each case below fails only because of its own change.
    ASSERT_TRUE(back.ReadMorvaxBackup(2, 50));
    ASSERT_GT(back.GetMessageRecordList(0).size(), 3000);

    // change alters the copied file; begin and end set and then restore process-wide state around
    // the read.
    struct Case {
        std::string name;
        std::function<void(const QString& path)> change;
        std::function<void()> begin = [] {};
        std::function<void()> end = [] {};
    };
    std::vector<Case> cases{{"damaged", [](const QString& path) {
                                 QFile file(path);
                                 ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                                 file.write("not a database");
                             }}};
    const QStringList columns{QStringLiteral("id"),        QStringLiteral("key"),
                              QStringLiteral("value"),     QStringLiteral("thread_id"),
                              QStringLiteral("type"),      QStringLiteral("content"),
                              QStringLiteral("timestamp"), QStringLiteral("backuptype")};
    // Each of the four tables is replaced in turn by each view kind, using the listed columns.
    for (const char* table : {"configs", "threads", "mms", "messages"})
        for (const HostileView::Kind kind : HostileView::kKinds)
            cases.push_back({std::string(table) + ", " + HostileView::name(kind), [=](const QString& path) {
                                 ASSERT_TRUE(HostileView::replaceTable(path, table, kind, columns));
                             }});
    // The quit is begun before the read and reset after it, so later cases and tests read
    // normally.
    cases.push_back({"the quit", [](const QString&) {}, [] { Dispatch::beginQuit(); },
                     [] { Dispatch::resetQuitForTesting(); }});
    // The budget is lowered only around the read and put back afterwards.
    cases.push_back({"the budget", [](const QString&) {},
                     [] { DatabaseReadGuard::setBudgetForTesting(15000); },
                     [] { DatabaseReadGuard::setBudgetForTesting(0); }});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own numbered copy of fbmt.db, so no change leaks into the next case.
        const QString path = f.root() + QStringLiteral("case%1.db").arg(++n);
        ASSERT_TRUE(QFile::copy(f.root() + QStringLiteral("fbmt.db"), path));
        c.change(path);
        MessengerMessageManager reader;
        reader.setFMessageDBPath(path);
        c.begin();
        const bool read = reader.ReadMorvaxBackup(2, 50);
        c.end();
        EXPECT_FALSE(read);
        // A failed read leaves both lists empty and keeps the path it was given.
        EXPECT_TRUE(reader.GetMessageRecordList(0).isEmpty());
        EXPECT_TRUE(reader.GetMessageIndexList(0).isEmpty());
        EXPECT_EQ(reader.FMessageDBPath(), path);
    }
}

TEST_F(MessengerReadBack, SearchNumbersHitsFromTheDictionaryAndTakesWildcards) {
    ASSERT_TRUE(back.ReadMorvaxBackup(1, 100));
    Lists lists(back);
    MessageRecordListProvider::setCurrent(&lists);
    Results controller;
    // A hit from another source already holds key 0, so this search's hits are numbered on from
    // the dictionary's size: 1 here, then 2 for the second search.
    controller.results.insert(QStringLiteral("0"), {});  // another source's hit
    back.setController(&controller);
    // Here _ stands for one character and case is ignored: h_ all finds Hi all.
    ASSERT_TRUE(back.searchSMSDB(1, 100, QStringLiteral("h_ all")));
    ASSERT_EQ(controller.results.size(), 2);
    const QVariantHash hit = controller.results.value(QStringLiteral("1"));
    EXPECT_TRUE(
        back.GetMessageRecordList(0).contains(hit.value(QStringLiteral("messagerecordkey")).toString()));
    // 1700000100999 ms: whole seconds, rounded down.
    EXPECT_EQ(hit.value(QStringLiteral("unixtime")).toULongLong(), 1700000100u);
    // The pattern 100% finds Bob's text Yo 100%, which is numbered 2.
    ASSERT_TRUE(back.searchSMSDB(1, 100, QStringLiteral("100%")));
    EXPECT_TRUE(controller.results.contains(QStringLiteral("2")));
    EXPECT_EQ(controller.results.size(), 3);
}
