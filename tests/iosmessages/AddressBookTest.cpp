/*
 * Checks how SMSMessageManager reads an address-book SQLite file and a separate pictures file into
 * its tables of last-four digits, multi-values, persons and icons, and what it reports to the main
 * loader's progress bar. The fixture routes the MainLoader bar to a RecordingBar and points the
 * reader's two paths into a temporary folder, where each test builds the databases through its own
 * sqlite connections before calling readAddressBook or readAddressBookImages. The tests also check
 * that the reader's connection is closed after a read and how missing files, tables or columns
 * limit what is read. TearDown detaches the bar and clears the name-order setting, both held by
 * shared singletons.
 */
#include "iosmessages/SMSMessageManager.h"

#include "model/ProgressReceiver.h"
#include "model/ProgressRouter.h"
#include "model/commonController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Progress reports of the main loader, as text.
class RecordingBar : public ProgressReceiver {
public:
    // Only section, percent and max are logged; the last two arguments play no part in the
    // expectations.
    void setupProgressSection(quint64 section, quint64 percent, double max, quint64, quint64) override {
        log << QStringLiteral("setup %1 %2 %3").arg(section).arg(percent).arg(max);
    }
    void setProgressPos(quint64 section, double pos, quint64) override {
        log << QStringLiteral("pos %1 %2").arg(section).arg(pos);
    }
    void setProgressInc(quint64, double, quint64) override {}
    QStringList log;
};

// Opens its own connection on each call, which creates the file when absent, runs every statement
// in sql and closes again, so nothing of the test stays open while the reader works; a failed open
// ends only this helper.
void exec(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Multi-values 11 and 12 belong to record 1, 21 to record 2, and 31, with a NULL value, to record
// 3, which no test gives a person row; last-four values 11 and 21 share "4567" and 31 has an empty
// one.
const char* const kMultiValues =
    "CREATE TABLE ABPhoneLastFour (multivalue_id INTEGER, value TEXT);"
    "INSERT INTO ABPhoneLastFour VALUES (11, '4567'), (21, '4567'), (31, '');"
    "CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, value TEXT);"
    "INSERT INTO ABMultiValue VALUES (11, 1, 3, '+1 (555) 123-4567'), (12, 1, 4, 'ann@mail.com'),"
    " (21, 2, 3, '555-999-4567'), (31, 3, 3, NULL);";

class AddressBook : public ::testing::Test {
protected:
    void SetUp() override {
        // The bar is a fixture member, so TearDown must remove it from the shared router before
        // the fixture goes.
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, &bar);
        // Nothing exists at these paths until a test's exec creates the file.
        reader.setFAddressBookDBPath(dir.filePath("au.bws"));
        reader.setFAddressBookImagesDBPath(dir.filePath("iu.bws"));
    }
    void TearDown() override {
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MainLoader, nullptr);
        commonController::sharedInstance().setVar(QStringLiteral("DisplayNameOrderReverseIniDeviceSettings"), {});
    }
    // Sorted so the comparison does not depend on the dictionary's iteration order.
    QStringList personKeys() {
        QList<TMessagePersonRecordPtr> persons = reader.ABPersonDictionary().values();
        QStringList keys;
        for (const auto& p : persons) keys << p->Key();
        keys.sort();
        return keys;
    }

    QTemporaryDir dir;
    RecordingBar bar;
    SMSMessageManager reader;
};

TEST_F(AddressBook, ReadsValuesAndPersonsIntoTheTables) {
    exec(reader.FAddressBookDBPath(), kMultiValues);
    exec(reader.FAddressBookDBPath(),
         "CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY, First TEXT, Last TEXT, Middle TEXT, Organization TEXT,"
         " Nickname TEXT, JobTitle TEXT, Birthday REAL, FirstSort TEXT, LastSort TEXT);"
         "INSERT INTO ABPerson VALUES (1, 'Ann', 'Lee', 'M', NULL, 'Annie', 'Cook', 123.5, 'a', 'l'),"
         " (2, 'Bob', NULL, NULL, 'Acme', NULL, NULL, NULL, 'b', 'a');");

    ASSERT_TRUE(reader.readAddressBook(1, 50, 1));
    EXPECT_EQ(bar.log, QStringList({"setup 1 50 3", "pos 1 1", "pos 1 2", "pos 1 3"}));
    EXPECT_EQ(reader.database(), nullptr);

    EXPECT_EQ(reader.ABPhoneLastFourDictionary().keys(), QStringList({"4567"}));  // the empty one adds nothing
    EXPECT_EQ(reader.ABPhoneLastFourDictionary().value("4567"), QStringList({"11", "21"}));

    const TABMultiValueRecordPtr ann = reader.ABMultiValueDictionary().value("11");
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->record_id(), "1");
    // The stored value keeps only the digits of '+1 (555) 123-4567', while AddressToMultiValueID
    // keys on the text as written.
    EXPECT_EQ(ann->value(), "15551234567");
    EXPECT_EQ(ann->SourceType(), TABMultiValueRecord::FromAddressBook);
    EXPECT_EQ(reader.AddressToMultiValueID().value("+1 (555) 123-4567"), "11");
    EXPECT_EQ(reader.AddressToMultiValueID().value("ann@mail.com"), "12");
    // The NULL value of 31 reads as an empty string, and the entry is kept though no person owns
    // it.
    EXPECT_EQ(reader.ABMultiValueDictionary().value("31")->value(), "");

    ASSERT_EQ(personKeys(), QStringList({"1", "2"}));
    const TMessagePersonRecordPtr a = reader.ABPersonDictionary().value("1");
    EXPECT_EQ(a->FirstName(), "Ann");
    EXPECT_EQ(a->LastName(), "Lee");
    EXPECT_EQ(a->Middle(), "M");
    EXPECT_EQ(a->NickName(), "Annie");
    EXPECT_EQ(a->JobTitle(), "Cook");
    EXPECT_EQ(a->Birthday(), "123.5");
    // DataKeys joins, with commas, the multi-value ids whose record_id is the person's ROWID: 11
    // and 12 for Ann, 21 for Bob.
    EXPECT_EQ(a->DataKeys(), "11,12");
    EXPECT_TRUE(a->Organization().isEmpty());
    const TMessagePersonRecordPtr b = reader.ABPersonDictionary().value("2");
    EXPECT_EQ(b->Organization(), "Acme");
    EXPECT_EQ(b->DataKeys(), "21");
    EXPECT_TRUE(b->Department().isNull());  // column missing: left at its initial value
    EXPECT_FALSE(b->LastName().isNull());   // NULL reads as ""

    // The matching finds the contact of a differently written number.
    QString key;
    // Written with spaces and no country code, the number still resolves to Ann; the email lookup
    // also sets key to the multi-value id it matched, 12.
    EXPECT_EQ(reader.GetABPersonObjectFromAddress("555 123 4567", "1", false, key), a);
    EXPECT_EQ(reader.GetABPersonObjectFromAddress("ann@mail.com", "2", false, key), a);
    EXPECT_EQ(key, "12");
}

// Without ROWID the person step still runs and reports its third position but adds no person;
// without the ABPerson table only two positions are reported. A path to no file makes the read
// fail before any setup report and leaves no file behind.
TEST_F(AddressBook, MissingOrOddTablesLeaveWhatTheyCannotRead) {
    struct Case {
        const char* name;
        const char* schema;
        QStringList persons;
        QStringList progress;
    } cases[] = {
        {"no ROWID column", "CREATE TABLE ABPerson (First TEXT, LastSort TEXT); INSERT INTO ABPerson VALUES ('X', 'x');",
         {}, {"setup 0 10 3", "pos 0 1", "pos 0 2", "pos 0 3"}},
        {"no person table", "", {}, {"setup 0 10 3", "pos 0 1", "pos 0 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new file and an emptied reader; the path is set again after
        // clear.
        QFile::remove(reader.FAddressBookDBPath());
        reader.clear();
        reader.setFAddressBookDBPath(dir.filePath("au.bws"));
        bar.log.clear();
        exec(reader.FAddressBookDBPath(), kMultiValues);
        if (*c.schema) exec(reader.FAddressBookDBPath(), c.schema);
        ASSERT_TRUE(reader.readAddressBook(0, 10, 1));
        EXPECT_EQ(personKeys(), c.persons);
        EXPECT_EQ(reader.ABMultiValueDictionary().size(), 4);  // the value tables are still read
        EXPECT_EQ(bar.log, c.progress);
    }

    reader.clear();
    reader.setFAddressBookDBPath(dir.filePath("missing.bws"));
    bar.log.clear();
    EXPECT_FALSE(reader.readAddressBook(0, 10, 1));
    EXPECT_TRUE(bar.log.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.bws")));
}

TEST_F(AddressBook, PersonsAreReadInTheDevicesNameOrder) {
    exec(reader.FAddressBookDBPath(), kMultiValues);
    exec(reader.FAddressBookDBPath(),
         "CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY, First TEXT, Last TEXT, FirstSort TEXT, LastSort TEXT);"
         "INSERT INTO ABPerson VALUES (1, 'Ann', 'Zed', 'a', 'z'), (2, 'Bob', 'Ash', 'b', 'a');");
    // The order of the query is not kept by the tables, so each copy drops the other sort
    // column: persons are only read when the query sorts by the expected one.
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        // true selects the reversed order and an empty QVariant the default; the reversed copy
        // keeps only FirstSort and the default one only LastSort.
        commonController::sharedInstance().setVar(QStringLiteral("DisplayNameOrderReverseIniDeviceSettings"),
                                                  reverse ? QVariant(true) : QVariant());
        const QString copy = dir.filePath(reverse ? "first.bws" : "last.bws");
        QFile::copy(reader.FAddressBookDBPath(), copy);
        exec(copy, reverse ? "ALTER TABLE ABPerson DROP COLUMN LastSort;" : "ALTER TABLE ABPerson DROP COLUMN FirstSort;");
        // A fresh manager per copy keeps the fixture's reader and the other pass out of the
        // result.
        SMSMessageManager other;
        other.setFAddressBookDBPath(copy);
        ASSERT_TRUE(other.readAddressBook(0, 10, 1));
        EXPECT_EQ(other.ABPersonDictionary().size(), 2);
    }
}

// Ann gets the first of her two rows, Bob his second, his first being empty, and the row for
// record 9 adds no person since no person has that ROWID; the reader reports one step of max 1 in
// section 2.
TEST_F(AddressBook, ThePicturesGoToKnownPersonsFirstRowFirst) {
    exec(reader.FAddressBookDBPath(), kMultiValues);
    exec(reader.FAddressBookDBPath(),
         "CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY, First TEXT, LastSort TEXT);"
         "INSERT INTO ABPerson VALUES (1, 'Ann', 'a'), (2, 'Bob', 'b');");
    ASSERT_TRUE(reader.readAddressBook(1, 50, 1));
    exec(reader.FAddressBookImagesDBPath(),
         "CREATE TABLE ABFullSizeImage (ROWID INTEGER PRIMARY KEY, record_id INTEGER, crop_x INTEGER, data BLOB);"
         "INSERT INTO ABFullSizeImage (record_id, data) VALUES (1, x'0102'), (1, x'0303'), (2, x''), (2, x'0404'),"
         " (9, x'0505');");
    bar.log.clear();
    ASSERT_TRUE(reader.readAddressBookImages(2, 6, 1));
    EXPECT_EQ(bar.log, QStringList({"setup 2 6 1", "pos 2 1"}));
    EXPECT_EQ(reader.ABPersonDictionary().value("1")->icon(), QByteArray("\x01\x02", 2));
    EXPECT_EQ(reader.ABPersonDictionary().value("2")->icon(), QByteArray("\x04\x04", 2));
    EXPECT_EQ(reader.ABPersonDictionary().size(), 2);
    EXPECT_EQ(reader.database(), nullptr);

    // A table without a data column reads nothing; a missing file reads nothing and reports nothing.
    SMSMessageManager other;
    // A person keyed "1" gives a picture somewhere to go, so an empty icon shows that nothing was
    // read.
    other.AddToABPerson("1", std::make_shared<TMessagePersonRecord>());
    other.setFAddressBookImagesDBPath(dir.filePath("odd.bws"));
    exec(other.FAddressBookImagesDBPath(),
         "CREATE TABLE ABFullSizeImage (record_id INTEGER, image BLOB); INSERT INTO ABFullSizeImage VALUES (1, x'01');");
    // A table without a data column still counts as a successful read.
    EXPECT_TRUE(other.readAddressBookImages(2, 6, 1));
    EXPECT_TRUE(other.ABPersonDictionary().value("1")->icon().isEmpty());
    bar.log.clear();
    other.setFAddressBookImagesDBPath(dir.filePath("none.bws"));
    // A missing pictures file fails with no progress report.
    EXPECT_FALSE(other.readAddressBookImages(2, 6, 1));
    EXPECT_TRUE(bar.log.isEmpty());
}

}  // namespace
