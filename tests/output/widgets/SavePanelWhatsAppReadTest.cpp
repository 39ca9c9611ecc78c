/*
 * Checks, with doubles for the iPhone backup model and the WhatsApp reader, that opening step 2
 * for a WhatsApp source not yet read first extracts it from the selected backup, then clears the
 * reader and reads contacts, settings and chats. Both doubles write into one shared CallLog, so
 * the expected list fixes the order of every call across the two objects. The test then checks the
 * progress sections the panel ended with, the one conversation the fake leaves, the step-2 labels,
 * and that a second opening reads nothing.
 */
#include "SavePanelFixture.h"

#include "iphone/historyModeliTunesProtocol.h"
#include "iphone/iOSWhatsAppReadingProtocol.h"
#include "controls/SelectTableView.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

namespace {

// Records the calls of the step-2 read, in order, from the worker.
class CallLog {
public:
    // Locks because the reader's calls arrive on the step-2 worker while the test thread reads the
    // list.
    void add(const QString& call) {
        QMutexLocker lock(&mutex_);
        calls_ << call;
    }
    QStringList calls() const {
        QMutexLocker lock(&mutex_);
        return calls_;
    }

private:
    // Mutable so that the const calls() can lock it.
    mutable QMutex mutex_;
    QStringList calls_;
};

// The iPhone WhatsApp reader as a double: reading the chat database leaves one conversation.
class FakeWhatsAppReader : public FixtureReader, public iOSWhatsAppReadingProtocol {
public:
    explicit FakeWhatsAppReader(CallLog& log) : log_(log) {}
    // Empties the base store first and then logs, so "clear" after "extract" shows the reader
    // emptied before it is refilled.
    void clear() override {
        MessageManager::clear();
        log_.add("clear");
    }
    // Logs under "book"; the expected list has no such entry, so a call to this older address-book
    // read fails the test.
    bool readAddressBook(quint64 s, quint64 p, quint64 n) override {
        log_.add(QStringLiteral("book(%1,%2,%3)").arg(s).arg(p).arg(n));
        return true;
    }
    bool readAddressBookV2(quint64 s, quint64 p, quint64 n) override {
        ProgressRouter::sharedInstance().setupProgressSection(s, p, 1, n);  // as the real reader declares it
        // Only the file name of the contacts path is logged, so the entry checks which file was
        // read whatever the temporary folder is called.
        log_.add(QStringLiteral("bookV2(%1,%2,%3) %4")
                     .arg(s)
                     .arg(p)
                     .arg(n)
                     .arg(QFileInfo(FAddressBookDBPath()).fileName()));
        return true;
    }
    bool readSettingsiDevice(const QString& appFolder) override {
        // Only the folder's last name is logged; with the folder given to the host this comes out
        // as "whatsapp".
        log_.add(QStringLiteral("settings %1").arg(QDir(appFolder).dirName()));
        return true;
    }
    bool readSMSDBiOS(quint64 s, quint64 p, quint64 n, bool fromBackup) override {
        ProgressRouter::sharedInstance().setupProgressSection(s, p, 1, n);
        // A bool argument prints as 0 or 1, so the expected "chats(3,50,2,1)" asserts that
        // fromBackup is true.
        log_.add(QStringLiteral("chats(%1,%2,%3,%4) %5")
                     .arg(s)
                     .arg(p)
                     .arg(n)
                     .arg(fromBackup)
                     .arg(QFileInfo(FMessageDBPath()).fileName()));
        // This single conversation is what step 2 later lists as its one contact row.
        addConversation("w1", "Gus", {{1700000000, "from the backup"}});
        return true;
    }
    QString SPClientVersion() const override { return {}; }
    qint32 ChatBackupMode() const override { return 0; }

private:
    CallLog& log_;
};

// The iPhone backup model as a double: one backup, whose WhatsApp extraction is recorded.
class FakeBackupModel : public historyModeliTunesProtocol {
public:
    FakeBackupModel(CallLog& log, QString path) : log_(log), path_(std::move(path)) {}
    QMap<QString, iTunesBackupInfoPtr> backups() const override { return {{path_, backup}}; }
    void readiTunesBackupManifestFile(const iTunesBackupInfoPtr&) override {}
    QString GetAtomFileName(const iTunesBackupInfoPtr&, const QString&) const override { return {}; }
    bool extractFile(const iTunesBackupInfoPtr&, const QString&, const QString&) override { return false; }
    bool extractFileSetting(const iTunesBackupInfoPtr&) override { return false; }
    bool extractFileSMS(const iTunesBackupInfoPtr&, quint64, quint64, quint64) override { return false; }
    bool extractFileMMS(const iTunesBackupInfoPtr&, quint64, quint64, quint64) override { return false; }
    bool extractFileWhatsapp(const iTunesBackupInfoPtr& info, quint64 s, quint64 p, quint64 n,
                             bool noMMS) override {
        // A backup other than this model's own appends " ?", so the expected entry also proves the
        // selected row's backup was passed; the shared pointers are compared, not their contents.
        log_.add(QStringLiteral("extract(%1,%2,%3,%4)%5")
                     .arg(s)
                     .arg(p)
                     .arg(n)
                     .arg(noMMS)
                     .arg(info == backup ? "" : " ?"));
        return true;
    }
    bool extractFileWABusiness(const iTunesBackupInfoPtr&, quint64, quint64, quint64, bool) override {
        // Logged so that a business extraction would show up as an extra entry and fail the
        // comparison.
        log_.add("extract business");
        return true;
    }
    bool GetiOSVersion(const iTunesBackupInfoPtr&, qint64*, qint64*) const override { return false; }

    // Public so that extractFileWhatsapp has one fixed object to compare the passed backup
    // against.
    iTunesBackupInfoPtr backup = std::make_shared<iTunesBackupInfo>();

private:
    CallLog& log_;
    QString path_;
};

}  // namespace

// An iPhone WhatsApp source not read yet is extracted from the backup of the selected row
// and read on the step-2 worker, with its sections 30/20/50 on the step-2 bar.
TEST_F(SavePanel, AnUnreadIPhoneWhatsAppSourceIsExtractedAndRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("whatsapp");
    // Two empty database files under a whatsapp subfolder; the fakes read nothing from them, and
    // their names come back in the log through the reader's path getters.
    for (const char* name : {"whatsapp/ContactsV2.sqlite", "whatsapp/ChatStorage.sqlite"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    CallLog log;
    FakeBackupModel backups(log, "/backups/one/");
    auto reader = std::make_shared<FakeWhatsAppReader>(log);
    host.readers[1] = reader;
    host.source = 1;
    host.cellType = 6;
    host.folder = dir.path() + u'/';
    // The same path as the fake model's only key, so the selected history row leads to that
    // backup.
    host.historyPath = "/backups/one/";
    host.backups = &backups;
    openStep2(1);
    // The extract entry comes before clear, so extraction ends before the reader is emptied and
    // refilled; sections 1, 2 and 3 go to extract, contacts and chats.
    EXPECT_EQ(log.calls(), (QStringList{"extract(1,30,2,0)", "clear", "bookV2(2,20,2) ContactsV2.sqlite",
                                        "settings whatsapp", "chats(3,50,2,1) ChatStorage.sqlite"}));
    const auto& sections = panel.mainProgressDictionary();
    // Exactly three sections: reading the settings sets up none.
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections.value(1).percent, 30u);
    EXPECT_EQ(sections.value(2).percent, 20u);
    EXPECT_EQ(sections.value(3).percent, 50u);
    EXPECT_TRUE(reader->DataLoadedNormalMessage());
    EXPECT_EQ(view.Step2ContactNormal()->model()->rowCount(), 1);
    EXPECT_EQ(view.Step2Text()->text(), "1 Contact Selected");

    // Loaded now: entering step 2 again only lists.
    openStep2(1);
    // Still five entries: no second extract, clear or read.
    EXPECT_EQ(log.calls().size(), 5);
}
