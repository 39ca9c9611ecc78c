/*
 * Tests the panel's deleted-message scan in step 2 against a real SQLite file whose rows were
 * inserted and then deleted, so their text stays in freed page space. RecordingReader collects
 * every carved row the scan hands over as a text record. The fixture shows source 1 on the panel
 * while the scan's database belongs to source 0, so the tests check that rows reach source 0's
 * reader only. One test lets the scan run out and checks the button's tag and text, the re-enabled
 * controls and the result line; the other clicks stop from inside the first row and expects only
 * part of the rows.
 */
#include "SavePanelFixture.h"

#include "controls/SelectTableView.h"
#include "output/widgets/ButtonMatrix.h"
#include "output/widgets/StepSegmentedControl.h"
#include "platform/Dispatch.h"

#include <sqlite3.h>

#include <QFrame>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QTemporaryDir>

#include <string>

namespace {

// A reader that keeps every carved row handed to it.
class RecordingReader : public FixtureReader {
public:
    // Called on the scanning thread; the row is stored under the mutex and onRow runs after the
    // lock is released, so a callback that waits on the main thread does not keep rows() from
    // being read.
    void DealWithSqliteJson(const QString& sqliteJson) override {
        {
            QMutexLocker lock(&mutex_);
            rows_.append(sqliteJson);
        }
        if (onRow) onRow();
    }
    void ProcessDeletedMessageRecords() override { processed = true; }
    QStringList rows() const {
        QMutexLocker lock(&mutex_);
        return rows_;
    }
    std::function<void()> onRow;  // on the scanning thread
    // Atomic because the test thread reads it after the scan sets it.
    std::atomic<bool> processed{false};

private:
    // Mutable so the const rows() can lock it.
    mutable QMutex mutex_;
    QStringList rows_;
};

constexpr int kDeletedRows = 200;

std::string deletedText(int id) { return "gone " + std::to_string(id); }

// Rows deleted with secure_delete off stay in the freed cells of small pages.
void writeDatabaseWithDeletedRows(const QString& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    const auto exec = [db](const char* sql) {
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    };
    // Small pages spread the 200 rows over several pages, and with secure_delete off the deleted
    // bytes are left in place instead of overwritten.
    exec("PRAGMA page_size=1024; PRAGMA secure_delete=OFF;");
    exec("CREATE TABLE message(ROWID INTEGER PRIMARY KEY, text TEXT, date INTEGER)");
    exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO message VALUES(?,?,?)", -1, &insert, nullptr), SQLITE_OK);
    for (int id = 1; id <= kDeletedRows; ++id) {
        const std::string text = deletedText(id);
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_text(insert, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
        // Gives every row its own date value.
        sqlite3_bind_int64(insert, 3, 700000000 + id);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
    // Empties the table after the commit; the rows' contents remain only in the freed cells.
    exec("DELETE FROM message");
    sqlite3_close(db);
}

bool received(const QStringList& rows, const std::string& text) {
    // The rows carry the message text Base64-encoded, so the search looks for the encoded form as
    // a substring of each row.
    const QString encoded = QString::fromLatin1(QByteArray::fromStdString(text).toBase64());
    for (const QString& row : rows)
        if (row.contains(encoded)) return true;
    return false;
}

// iPhone WhatsApp (source 1) on the panel, while the scan reads the iOS Messages database
// of source 0.
class SavePanelDeletedScan : public SavePanel {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        host.deletedDatabase = dir.filePath("sms.db");
        writeDatabaseWithDeletedRows(host.deletedDatabase);
        messages = std::make_shared<RecordingReader>();
        whatsApp = std::make_shared<RecordingReader>();
        host.readers[0] = messages;
        host.readers[1] = whatsApp;
        host.cellType = 6;
        host.source = 1;
        host.deletedSource = 0;
        // The only conversation on the panel, which is why step 2 reports one contact selected.
        whatsApp->addConversation("9", "Fay", {{1700000000, "hello"}});
        openStep2(1);
    }
    bool controlsBack() const {
        return view.mySegmentedControl()->isEnabled() && view.RadioBoxMessageSource()->isEnabled() &&
               view.Step2ContactNormal()->isEnabled() &&
               view.ButtonStep2ContactNormalSelectAll()->isEnabled();
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingReader> messages;
    std::shared_ptr<RecordingReader> whatsApp;
};

}  // namespace

TEST_F(SavePanelDeletedScan, EveryRowReachesTheReaderOfTheScansSource) {
    QPushButton* action = view.Step2ActionDeleted();
    action->click();
    // Tag 1 marks the scan as running; it returns to 0 when the scan ends, together with the start
    // text.
    EXPECT_EQ(action->property("tag").toInt(), 1);
    EXPECT_EQ(action->text(), "Stop Reading Deleted Messages");
    EXPECT_FALSE(view.mySegmentedControl()->isEnabled());
    ASSERT_TRUE(settle());
    const QStringList rows = messages->rows();
    for (int id = 1; id <= kDeletedRows; ++id) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(received(rows, deletedText(id)));
    }
    EXPECT_TRUE(whatsApp->rows().isEmpty());
    EXPECT_TRUE(messages->processed);
    EXPECT_TRUE(messages->DataLoadedDeletedMessage());
    EXPECT_TRUE(controlsBack());
    EXPECT_EQ(action->property("tag").toInt(), 0);
    EXPECT_EQ(action->text(), "Start Reading Deleted Messages");
    // The WhatsApp source has no deleted conversations.
    EXPECT_TRUE(view.Step2BoxLoaderDeleted()->isVisibleTo(&view));
    EXPECT_EQ(view.Step2LoadTextDeleted()->text(), "No Deleted Message Found");
    // The start button is hidden once the scan found nothing for the panel's source.
    EXPECT_FALSE(action->isVisibleTo(&view));
    EXPECT_EQ(view.Step2Text()->text(), "1 Contact Selected");
}

TEST_F(SavePanelDeletedScan, StopEndsTheScanAfterTheCurrentPage) {
    std::atomic<bool> stopped{false};
    messages->onRow = [this, &stopped] {
        // exchange returns the old value, so only the first row clicks stop and every later row
        // returns at once.
        if (stopped.exchange(true)) return;
        // The click runs on the main thread, as a user's would, while the scanning thread is still
        // inside its first row.
        Dispatch::mainSync([this] { view.Step2ActionDeleted()->click(); });
    };
    view.Step2ActionDeleted()->click();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(stopped);
    // The stop click is recorded in the host's stop flag.
    EXPECT_EQ(host.stopFlag.load(), 1);
    const qsizetype received = messages->rows().size();
    EXPECT_GT(received, 0);
    EXPECT_LT(received, kDeletedRows / 2);  // a page holds a few dozen of them
    EXPECT_TRUE(whatsApp->rows().isEmpty());
    EXPECT_TRUE(controlsBack());
    EXPECT_EQ(view.Step2ActionDeleted()->property("tag").toInt(), 0);
}
