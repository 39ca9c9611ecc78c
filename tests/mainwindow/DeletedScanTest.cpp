#include "MainWindowFixture.h"

#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowView.h"
#include "model/MessageManager.h"
#include "model/commonController.h"
#include "model/getSqliteRecords.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace {

// An iOS messages reader that keeps every carved row handed to it.
class RecordingReader : public MessageManager {
public:
    void DealWithSqliteJson(const QString& sqliteJson) override {
        {
            QMutexLocker lock(&mutex_);
            rows_.append(sqliteJson);
        }
        if (onRow) onRow();
    }
    QStringList rows() const {
        QMutexLocker lock(&mutex_);
        return rows_;
    }
    // The reading road, as "name(arguments)" in the order called.
    bool readSettingsiDevice() override { return note(QStringLiteral("settings")); }
    bool readAddressBook(quint64 s, quint64 p, quint64 n) override { return note(step("book", s, p, n)); }
    bool readAddressBookImages(quint64 s, quint64 p, quint64 n) override { return note(step("pictures", s, p, n)); }
    bool readSMSDB_mrmv1(quint64 s, quint64 p, quint64 n) override {
        note(QStringLiteral("paths(%1,%2,%3)")
                 .arg(QFileInfo(FMessageDBPath()).fileName(), QFileInfo(FAddressBookDBPath()).fileName(),
                      QFileInfo(FAddressBookImagesDBPath()).fileName()));
        note(QStringLiteral("mode%1").arg(MessageReadModeVersion()));
        return note(step("messages", s, p, n));
    }
    void ProcessDeletedMessageRecords() override { note(QStringLiteral("process(%1)").arg(rows().size() > 0)); }
    void clear() override {
        MessageManager::clear();
        note(QStringLiteral("clear"));
    }
    QStringList calls() const {
        QMutexLocker lock(&mutex_);
        return calls_;
    }

    std::function<void()> onRow;  // called on the scanning thread after the row is kept

private:
    static QString step(const char* name, quint64 s, quint64 p, quint64 n) {
        return QStringLiteral("%1(%2,%3,%4)").arg(QLatin1String(name)).arg(s).arg(p).arg(n);
    }
    bool note(const QString& call) {
        QMutexLocker lock(&mutex_);
        calls_.append(call);
        return true;
    }

    mutable QMutex mutex_;
    QStringList rows_;
    QStringList calls_;
};

constexpr int kDeletedRows = 200;

std::string deletedText(int id) { return "deleted text " + std::to_string(id); }

// A messages database whose rows were all deleted with secure_delete off, so their cells
// stay in the freed pages; small pages spread them over many of them.
void writeDatabaseWithDeletedRows(const QString& path) {
    QFile::remove(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    const auto exec = [db](const char* sql) {
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    };
    exec("PRAGMA page_size=1024; PRAGMA secure_delete=OFF;");
    exec("CREATE TABLE message(ROWID INTEGER PRIMARY KEY, text TEXT, date INTEGER)");
    exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO message VALUES(?,?,?)", -1, &insert, nullptr), SQLITE_OK);
    for (int id = 1; id <= kDeletedRows; ++id) {
        const std::string text = deletedText(id);
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_text(insert, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, 700000000 + id);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
    exec("DELETE FROM message");
    sqlite3_close(db);
}

// Whether a carved row holding the text was received (strings come base64-encoded).
bool received(const QStringList& rows, const std::string& text) {
    const QString encoded = QString::fromLatin1(QByteArray::fromStdString(text).toBase64());
    for (const QString& row : rows)
        if (row.contains(encoded)) return true;
    return false;
}

// A started controller whose iOS messages reader is a RecordingReader, with the deleted
// rows' database where the scan of source 0 looks for it.
class DeletedScan : public ::testing::Test {
protected:
    void SetUp() override {
        mainwindowController::setReaderFactory([this](quint64 source) -> mainwindowController::ReaderPtr {
            if (source != 0) return nullptr;
            reader = std::make_shared<RecordingReader>();
            return reader;
        });
        controller = std::make_unique<mainwindowController>();
        controller->initAfterLaunching();
        ASSERT_EQ(controller->mySMSiOSMessageManager(), reader);
        database = controller->deletedScanDatabase(0, controller->getCurrentSource());
        ASSERT_FALSE(database.isEmpty());
        writeDatabaseWithDeletedRows(database);
        controller->setCurrentMessageSourceDisplay(0);
    }
    void TearDown() override {
        controller.reset();
        mainwindowController::setReaderFactory({});
        if (!database.isEmpty()) QFile::remove(database);
    }

    bool waitScanned() {
        return waitFor([this] { return reader->DataLoadedDeletedMessage() && !controller->dontClick(); });
    }
    bool allControlsEnabled() const {
        for (QWidget* control : controller->lockedControls())
            if (!control->isEnabled()) return false;
        return true;
    }

    std::shared_ptr<RecordingReader> reader;
    std::unique_ptr<mainwindowController> controller;
    QString database;
};

}  // namespace

// The deleted view scans the source's database once: every deleted row reaches the reader
// and the window is unlocked with the deleted segment shown.
TEST_F(DeletedScan, EveryDeletedRowReachesTheReaderAndTheWindowIsUnlocked) {
    controller->dbTypeMainClick(1);
    ASSERT_TRUE(waitScanned());
    const QStringList rows = reader->rows();
    EXPECT_GT(rows.size(), 0);
    for (int id = 1; id <= kDeletedRows; ++id) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(received(rows, deletedText(id)));
    }
    EXPECT_EQ(controller->CurrentDBTypeMainDisplay(), 1u);
    EXPECT_TRUE(allControlsEnabled());

    // The scan's observer is gone with it, and once loaded the deleted view does not scan again.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kDeletedSqliteRecordsNotification),
                                             QStringLiteral("[]"));
    controller->dbTypeMainClick(1);
    ASSERT_TRUE(waitFor([this] { return !controller->dontClick(); }));
    EXPECT_EQ(reader->rows().size(), rows.size());
}

// Stop, pressed on the loader while the first row arrives, ends the scan at the next page:
// the rows received so far stay with the reader and the window is unlocked.
TEST_F(DeletedScan, StopEndsTheScanAtTheNextPageAndKeepsTheRowsReceived) {
    std::atomic<bool> stopped{false};
    reader->onRow = [this, &stopped] {
        if (stopped.exchange(true)) return;
        Dispatch::mainSync([this] {
            QPushButton* button = controller->myMainwindowView()->myLoaderView()->startStopReadDeletedMessage();
            EXPECT_EQ(button->property("tag").toLongLong(), 2);  // the scan shows Stop
            button->click();
        });
    };
    controller->dbTypeMainClick(1);
    ASSERT_TRUE(waitScanned());
    EXPECT_TRUE(stopped);
    EXPECT_EQ(controller->stopReadDeletedMessageFlag(), 1);
    const QStringList rows = reader->rows();
    EXPECT_GT(rows.size(), 0);
    // A page holds a few dozen of these rows: far fewer than all of them came through.
    EXPECT_LT(rows.size(), kDeletedRows / 2);
    EXPECT_TRUE(allControlsEnabled());
    EXPECT_EQ(controller->myMainwindowView()->myLoaderView()->startStopReadDeletedMessage()->property("tag").toLongLong(),
              1);
}

// Start on the loader reads the iOS Messages source again whole (read mode 0) from the
// working copies of the selected row, then scans it: the rows reach the reader, the carved
// rows are turned into records, the setting says deleted messages are read, and the window is
// unlocked with the button back at Start.
TEST_F(DeletedScan, StartReadsTheSourceAgainWholeThenScansIt) {
    reader->setMessageReadModeVersion(1);
    controller->dbTypeMainClick(1);
    QPushButton* button = controller->myMainwindowView()->myLoaderView()->startStopReadDeletedMessage();
    EXPECT_EQ(button->property("tag").toLongLong(), 1);
    EXPECT_TRUE(reader->calls().isEmpty());  // only the note and the Start button
    EXPECT_FALSE(controller->dontClick());

    button->click();
    EXPECT_TRUE(controller->dontClick());
    ASSERT_TRUE(waitScanned());
    const QStringList names = mainwindowController::iOSMessagesWorkingCopies(controller->getCurrentSource());
    EXPECT_EQ(reader->calls(),
              (QStringList{"clear", "settings", "book(1,20,1)", "pictures(2,10,1)",
                           QStringLiteral("paths(%1)").arg(names.join(',')), "mode0", "messages(3,70,1)",
                           "process(1)"}));
    EXPECT_TRUE(reader->DataLoadedNormalMessage());
    EXPECT_TRUE(received(reader->rows(), deletedText(kDeletedRows)));
    EXPECT_TRUE(commonController::sharedInstance().getVar("NSNumber_READ_DELETEDMESSAGE", false).toBool());
    EXPECT_EQ(button->property("tag").toLongLong(), 1);
    EXPECT_TRUE(allControlsEnabled());
    commonController::sharedInstance().setVar("NSNumber_READ_DELETEDMESSAGE", false);
}

TEST(iOSMessagesWorkingCopies, FollowTheSelectedRowsKind) {
    const struct {
        quint64 cellType;
        QStringList names;
    } cases[] = {
        {6, {"sms.db", "AddressBook.sqlitedb", "AddressBookImages.sqlitedb"}},
        {7, {"su.bws", "au.bws", "iu.bws"}},
        {8, {"sh.bws", "ah.bws", "ih.bws"}},
    };
    for (const auto& c : cases) EXPECT_EQ(mainwindowController::iOSMessagesWorkingCopies(c.cellType), c.names);
}
