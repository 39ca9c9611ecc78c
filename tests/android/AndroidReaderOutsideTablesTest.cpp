// The Android reader on working databases that come from outside (an archive's copies): what
// stands where it reads a table must be a table, and a reading stopped half way gives nothing.

#include "AndroidReaderFixture.h"

#include "model/DatabaseReadGuard.h"
#include "platform/Dispatch.h"
#include "support/HostileView.h"

#include <QDir>
#include <QFile>

namespace {

using S = QString;

// What a read gave, in the terms that tell the databases' parts apart.
struct Outcome {
    qsizetype messages = -1;
    qsizetype conversations = -1;
    QString name;  // of the one conversation, from the contacts when they were read
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
    *out << o.messages << " messages, " << o.conversations << " conversations, \"" << o.name.toStdString()
         << "\"";
}

class AndroidReaderOutsideTables : public AndroidReaderTest {
protected:
    // A conversation with Ann (named by the contacts) and one message.
    void writeRows() {
        contact("contacts", {{"_id", 10}, {"display_name", S("Ann")}});
        contact("data", {{"_id", 100},
                         {"contact_id", 10},
                         {"raw_contact_id", 20},
                         {"mimetype", S("vnd.android.cursor.item/phone_v2")},
                         {"data1", S("+1 555 0100")}});
        contact("canonical_addresses", {{"_id", 3}, {"address", S("+1 555 0100")}});
        message("threads", {{"_id", 1}, {"recipient_ids", S("3")}});
        message("sms", {{"_id", 1},
                        {"thread_id", 1},
                        {"address", S("+1 555 0100")},
                        {"body", S("hello")},
                        {"type", 1},
                        {"date", qint64(1700000000000)}});
        read();
    }

    // A copy of the test's two databases, changed by `change`, read by the reader.
    Outcome readCopy(const QString& name, const std::function<void(const QString& folder)>& change) {
        const QString folder = dir.filePath(name) + QLatin1Char('/');
        QDir().mkpath(folder);
        for (const char* file : {"amessage.db", "acontact.db"})
            EXPECT_TRUE(QFile::copy(dir.filePath(S::fromLatin1(file)), folder + S::fromLatin1(file)));
        change(folder);
        reader.clear();
        reader.setFMessageDBPath(folder + S("amessage.db"));
        reader.setFAddressBookDBPath(folder + S("acontact.db"));
        reader.readSMSDB(2, 100, 1);
        const TMessageIndexRecordPtr one = conversation(S("1"));
        return {reader.GetMessageRecordList(0).size(), reader.GetMessageIndexList(0).size(),
                one ? one->DisplayName() : S("(none)")};
    }

    static void damage(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a database");
    }
};

}  // namespace

// A view (endless, or of 10^10 rows) in place of any table the reader reads, in either
// database, is read as that database damaged: no messages when it is the message database,
// messages without their contact's name when it is the contacts database. Without the check,
// each of these reads went on for as long as it was left.
TEST_F(AndroidReaderOutsideTables, AViewInPlaceOfATableReadsAsThatDatabaseDamaged) {
    writeRows();
    const Outcome whole = readCopy(S("whole"), [](const QString&) {});
    const Outcome noMessages =
        readCopy(S("messages-damaged"), [](const QString& f) { damage(f + S("amessage.db")); });
    const Outcome noContacts =
        readCopy(S("contacts-damaged"), [](const QString& f) { damage(f + S("acontact.db")); });
    ASSERT_EQ(whole, (Outcome{1, 1, S("Ann")}));
    ASSERT_EQ(noMessages.messages, 0);
    ASSERT_NE(noContacts.name, S("Ann"));

    int n = 0;
    for (const auto& [file, tables, damaged] :
         {std::tuple{"amessage.db", AndroidMessageManager::kMessageTables, noMessages},
          std::tuple{"acontact.db", AndroidMessageManager::kContactTables, noContacts}})
        for (const char* table : tables)
            for (const HostileView::Kind kind : HostileView::kKinds) {
                SCOPED_TRACE(std::string(table) + ", " + HostileView::name(kind));
                const Outcome outcome = readCopy(S("case%1").arg(++n), [&](const QString& folder) {
                    ASSERT_TRUE(HostileView::replaceTable(folder + S::fromLatin1(file), table, kind));
                });
                EXPECT_EQ(outcome, damaged);
            }
}

// A reading stopped half way, by the program's quit or by a query's budget, gives nothing of
// what it had read, and keeps the databases' paths.
TEST_F(AndroidReaderOutsideTables, AReadingStoppedHalfWayGivesNothing) {
    writeRows();
    // Enough messages for the reading of them to pass the budget below.
    exec("amessage",
         "WITH RECURSIVE c(x) AS (SELECT 2 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) INSERT INTO "
         "sms(_id, thread_id, address, body, type, date) SELECT x, 1, '+1 555 0100', 'more', 1, "
         "1700000000000 + x FROM c");
    read();
    ASSERT_EQ(reader.GetMessageRecordList(0).size(), 3000);
    struct Stop {
        const char* name;
        std::function<void()> begin;
        std::function<void()> end;
    };
    const Stop stops[] = {
        {"the quit", [] { Dispatch::beginQuit(); }, [] { Dispatch::resetQuitForTesting(); }},
        {"the budget", [] { DatabaseReadGuard::setBudgetForTesting(15000); },
         [] { DatabaseReadGuard::setBudgetForTesting(0); }},
    };
    int n = 0;
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        stop.begin();
        const Outcome outcome = readCopy(S("stopped%1").arg(++n), [](const QString&) {});
        stop.end();
        EXPECT_EQ(outcome, (Outcome{0, 0, S("(none)")}));
        EXPECT_TRUE(reader.FMessageDBPath().endsWith(S("stopped%1/amessage.db").arg(n)));
    }
}
