/*
 * Builds the two working databases, "amessage.db" and "acontact.db", in a temporary folder from
 * the schema's create statements, opens a SQLite handle to each on first use, and writes test rows
 * through prepared statements with bound values. read() closes those handles before pointing the
 * reader at the files, so every test fills its tables first and reads after. The fixture also
 * registers itself as the current MessageRecordListProvider, serving the reader's own record list
 * for the AndroidMessages source, and unregisters in TearDown.
 */
#include "AndroidReaderFixture.h"

#include "android/AndroidSchema.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cstring>

void AndroidReaderTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // The trailing slash lets file names be appended directly.
    deviceDir = dir.filePath(QStringLiteral("device")) + QLatin1Char('/');
    QDir().mkpath(deviceDir);
    controller.deviceDir = deviceDir;
    reader.setController(&controller);
    // The reader can then ask the fixture for record lists; TearDown unregisters before closing
    // the handles.
    MessageRecordListProvider::setCurrent(this);
    for (const char* database : {"amessage", "acontact"}) {
        sqlite3* db = handle(database);
        // A failing create statement stops the setup and prints the statement.
        for (const std::string& sql : AndroidSchema::createStatements(database))
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
}

void AndroidReaderTest::TearDown() {
    // sqlite3_close on a null handle is a no-op, so a test that never reopened a database after
    // read() is covered.
    MessageRecordListProvider::setCurrent(nullptr);
    sqlite3_close(message_);
    sqlite3_close(contact_);
}

// Opens the database on first use and keeps the handle in message_ or contact_ through the
// reference; any name other than "amessage" selects the contact database.
sqlite3* AndroidReaderTest::handle(const char* database) {
    const bool isMessage = std::strcmp(database, "amessage") == 0;
    sqlite3*& db = isMessage ? message_ : contact_;
    if (!db) {
        const QString path =
            dir.filePath(isMessage ? QStringLiteral("amessage.db") : QStringLiteral("acontact.db"));
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // Fixtures need no durability; without syncs the tests stay fast.
        sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY", nullptr, nullptr, nullptr);
    }
    return db;
}

void AndroidReaderTest::exec(const char* database, const char* sql) {
    ASSERT_EQ(sqlite3_exec(handle(database), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

// Column names are double-quoted so that names such as "type" and "date" are taken as identifiers.
void AndroidReaderTest::insert(const char* database, const char* table, Row row) {
    QStringList columns;
    QStringList marks;
    for (const auto& [name, value] : row) {
        columns << QLatin1Char('"') + QString::fromLatin1(name) + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    const QByteArray sql =
        (QStringLiteral("INSERT INTO \"") + QString::fromLatin1(table) + QStringLiteral("\" (") +
         columns.join(u',') + QStringLiteral(") VALUES (") + marks.join(u',') + u')')
            .toUtf8();
    sqlite3* db = handle(database);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    int position = 1;
    // Values are bound walking the row in the same order as the column list, so each position
    // matches its column.
    for (const auto& [name, value] : row) {
        // Only a null QVariant writes NULL; an empty string writes "" (the empty-id test relies on
        // both).
        if (value.isNull())
            sqlite3_bind_null(statement, position);
        else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
            sqlite3_bind_int64(statement, position, value.toLongLong());
        else
            sqlite3_bind_text(statement, position, value.toString().toUtf8().constData(), -1,
                              SQLITE_TRANSIENT);
        ++position;
    }
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
}

void AndroidReaderTest::receivedFile(const QString& name, const QByteArray& bytes) {
    QFile file(deviceDir + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Closing and nulling the handles lets the reader open the files alone, and a later insert reopens
// them.
void AndroidReaderTest::read() {
    sqlite3_close(message_);
    sqlite3_close(contact_);
    message_ = contact_ = nullptr;
    reader.clear();
    reader.setFMessageDBPath(dir.filePath(QStringLiteral("amessage.db")));
    reader.setFAddressBookDBPath(dir.filePath(QStringLiteral("acontact.db")));
    ASSERT_TRUE(reader.readSMSDB(2, 100, 1));
    reader.setDataLoadedNormalMessage(true);
}

// GetMessageRecordList is not const, hence the cast; list 0 holds the records the tests check.
TMessageRecordPtr AndroidReaderTest::record(const QString& key) const {
    return const_cast<AndroidMessageManager&>(reader).GetMessageRecordList(0).value(key);
}

TMessageIndexRecordPtr AndroidReaderTest::conversation(const QString& key) const {
    return const_cast<AndroidMessageManager&>(reader).GetMessageIndexList(0).value(key);
}

const TMessageRecordDictionary* AndroidReaderTest::GetMessageRecordList(quint64 messageSource,
                                                                        quint64 dbTypeMain) {
    // Other sources get no list.
    if (messageSource != MessageSourceCode::AndroidMessages) return nullptr;
    return &reader.GetMessageRecordList(dbTypeMain);
}
