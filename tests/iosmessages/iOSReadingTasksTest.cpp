// The iPhone reading tasks over the real iOS Messages reader and databases made here, with
// doubles for the backup model and the iPhone WhatsApp reader.

#include "SmsDbFixture.h"
#include "iosmessages/SMSMessageManager.h"
#include "iphone/historyModeliTunesProtocol.h"
#include "mainwindow/androidReadingTasks.h"
#include "mainwindow/iOSReadingTasks.h"
#include "iphone/iOSWhatsAppReadingProtocol.h"
#include "mainwindow/loaderView.h"
#include "mainwindow/mainwindowController.h"
#include "mainwindow/mainwindowView.h"
#include "mainwindow/sourceReadingTasks.h"
#include "model/commonController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The event loop runs until the condition holds, a minute at most (a loaded machine's time).
bool waitFor(const std::function<bool()>& condition) {
    // The condition is checked before each pass and once more at the end, so one that turns true
    // right at the minute still counts; each pass handles events for at most 20 ms.
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

constexpr qint64 kNoon = 1700000000;

void writeMessages(const QString& folder, const QString& name) {
    // The file is removed first because the fixture would otherwise add its row to an existing
    // database's rows, and each reading must find exactly one message.
    QFile::remove(QDir(folder).filePath(name));
    // One handle, one chat and one incoming message; the fixture closes the file when this
    // function returns.
    SmsDbFixture db(folder, SmsDbFixture::Layout::Handles, name);
    const qint64 handle = db.addHandle(QStringLiteral("+1 555 0100"));
    const qint64 chat = db.addChat(QStringLiteral("+15550100"), {handle});
    db.addMessage(chat, {{"text", "hello there"},
                         {"date", SmsDbFixture::appleNanoseconds(kNoon)},
                         {"is_from_me", 0},
                         {"handle_id", handle}});
}

// Records what the reading tasks pass in and answers the SMS, MMS, WhatsApp and Business
// extractions with succeed; only the SMS extraction writes a database, into dataFolder as
// "su.bws", which lets the backup reading list one message.
class BackupModelDouble : public historyModeliTunesProtocol {
public:
    QMap<QString, iTunesBackupInfoPtr> backups() const override { return {}; }
    void readiTunesBackupManifestFile(const iTunesBackupInfoPtr&) override {}
    QString GetAtomFileName(const iTunesBackupInfoPtr&, const QString&) const override { return {}; }
    bool extractFile(const iTunesBackupInfoPtr&, const QString&, const QString&) override { return false; }
    bool extractFileSetting(const iTunesBackupInfoPtr&) override { return true; }
    bool extractFileSMS(const iTunesBackupInfoPtr&, quint64 section, quint64 percent, quint64) override {
        extraction = {section, percent};
        if (!succeed) return false;
        writeMessages(dataFolder, QStringLiteral("su.bws"));
        return true;
    }
    bool extractFileMMS(const iTunesBackupInfoPtr&, quint64, quint64, quint64) override { return succeed; }
    bool extractFileWhatsapp(const iTunesBackupInfoPtr&, quint64, quint64, quint64,
                             bool dontLoadMMS) override {
        whatsAppDontLoadMMS = dontLoadMMS;
        return succeed;
    }
    bool extractFileWABusiness(const iTunesBackupInfoPtr&, quint64, quint64, quint64, bool) override {
        return succeed;
    }
    // The version 12.1 reported here makes readMode(false, true, 12) give read mode 1 when the
    // deleted-messages setting is off.
    bool GetiOSVersion(const iTunesBackupInfoPtr&, qint64* major, qint64* minor) const override {
        *major = 12;
        *minor = 1;
        return true;
    }
    QString dataFolder;
    bool succeed = true;
    bool whatsAppDontLoadMMS = false;
    std::pair<quint64, quint64> extraction{0, 0};
};

iTunesBackupInfoPtr plainBackup() { return std::make_shared<iTunesBackupInfo>(); }

// Stands in for the WhatsApp reader of sources 1 and 2: every read succeeds, nothing is listed,
// and readSMSDBiOS records the store path the manager holds so a test can see which file was
// chosen.
class WhatsAppDouble : public MessageManager, public iOSWhatsAppReadingProtocol {
public:
    bool readAddressBookV2(quint64, quint64, quint64) override { return true; }
    bool readAddressBook(quint64, quint64, quint64) override { return true; }
    bool readSettingsiDevice(const QString&) override { return true; }
    bool readSMSDBiOS(quint64, quint64, quint64, bool) override {
        readPath = FMessageDBPath();
        return true;
    }
    QString SPClientVersion() const override { return {}; }
    qint32 ChatBackupMode() const override { return 1; }
    QString readPath;
};

// Writes a zip holding one regular file named entryName with fromFile's bytes; ASSERT_TRUE returns
// early when that file cannot be opened.
void writeZip(const QString& path, const QString& entryName, const QString& fromFile) {
    QFile source(fromFile);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray data = source.readAll();
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_open_filename(zip, QFile::encodeName(path).constData());
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, entryName.toUtf8().constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The size goes in before the header, since libarchive writes no more entry data than the
    // header declares.
    archive_entry_set_size(entry, data.size());
    archive_write_header(zip, entry);
    archive_write_data(zip, data.constData(), size_t(data.size()));
    archive_entry_free(entry);
    archive_write_close(zip);
    archive_write_free(zip);
}

class iOSTasks : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory is installed before the controller is built and removed in TearDown: source
        // 0 gets the real SMS reader, 1 and 2 the WhatsApp double, any other none.
        mainwindowController::setReaderFactory([](quint64 source) -> mainwindowController::ReaderPtr {
            if (source == 0) return std::make_shared<SMSMessageManager>();
            if (source == 1 || source == 2) return std::make_shared<WhatsAppDouble>();
            return nullptr;
        });
        controller = std::make_unique<mainwindowController>();
        auto installed = std::make_unique<sourceReadingTasks>(controller.get());
        // The iOS tasks pointer is taken before ownership moves to the controller, and stays valid
        // until controller.reset() in TearDown.
        tasks = installed->iOS();
        installed->android()->setArchiveUnpacker(
            [c = controller.get()](const QString& path, quint64 s, quint64 p, QString* error) {
                return c->decompressPKRV(path, s, p, error);
            });
        controller->setReadingTasks(std::move(installed));
        controller->initAfterLaunching();
        model.dataFolder = controller->dataStorePath();
        tasks->setBackupModel(&model);
        // The setting lives in a shared instance that outlives each test, so SetUp and TearDown
        // both put it back to true after a test turns it off.
        commonController::sharedInstance().setVar(QStringLiteral("NSNumber_READ_DELETEDMESSAGE"), true);
    }
    void TearDown() override {
        controller.reset();
        mainwindowController::setReaderFactory({});
        commonController::sharedInstance().setVar(QStringLiteral("NSNumber_READ_DELETEDMESSAGE"), true);
    }
    // The tests set dontClick before starting a task; the task clears it at its end, which is what
    // this waits for.
    bool finished() {
        return waitFor([this] { return !controller->dontClick(); });
    }
    QString loaderText() const {
        return controller->myMainwindowView()->myLoaderView()->mainLoaderText()->text();
    }
    qint64 listed(quint64 source) const {
        const auto* list = controller->GetMessageIndexListSort(source, 0);
        return list ? list->size() : 0;
    }

    // Declared before controller, so it is destroyed after it; the tasks keep a pointer to it.
    BackupModelDouble model;
    std::unique_ptr<mainwindowController> controller;
    iOSReadingTasks* tasks = nullptr;
};

}  // namespace

TEST(iOSReadingShares, BackupSharesAndReadModes) {
    // In both cases the four shares add up to 100 minus the argument, 21+4+1+44 = 70 and 30+6+2+62
    // = 100, and the first is three tenths of that: 0.3 × 70 = 21.
    EXPECT_EQ(iOSReadingTasks::backupShares(30), (std::array<quint64, 4>{21, 4, 1, 44}));
    EXPECT_EQ(iOSReadingTasks::backupShares(0), (std::array<quint64, 4>{30, 6, 2, 62}));
    // 0.3 x 25 = 7.5 rounds away from zero.
    EXPECT_EQ(iOSReadingTasks::backupShares(75)[0], 8u);
    struct Case {
        bool setting;
        bool known;
        qint64 major;
        quint64 mode;
    };
    // With the deleted-messages setting on, iOS 12 gives mode 0; with it off, majors 11 and 12
    // give 1 while 10 and an unknown version give 0.
    for (const Case& c : {Case{true, true, 12, 0}, Case{false, true, 12, 1}, Case{false, true, 11, 1},
                          Case{false, true, 10, 0}, Case{false, false, 0, 0}})
        EXPECT_EQ(iOSReadingTasks::readMode(c.setting, c.known, c.major), c.mode) << c.major;
}

TEST_F(iOSTasks, FileRelayReadsTheCopyOnTheCallingThread) {
    writeMessages(controller->dataStorePath(), QStringLiteral("sms.db"));
    // The relay read runs on the calling thread, so the lock is already released when the call
    // returns, with no waiting.
    controller->setDontClick(true);
    tasks->DisplayIndex_iOS_SMSFromFileReplay();
    EXPECT_FALSE(controller->dontClick());
    EXPECT_EQ(listed(0), 1);
}

TEST_F(iOSTasks, BackupAfterABackupRunUsesTheLaterSectionsAndTheVersionsReadMode) {
    // With the deleted-messages setting off, the model's iOS 12 leads to read mode 1.
    commonController::sharedInstance().setVar(QStringLiteral("NSNumber_READ_DELETEDMESSAGE"), false);
    controller->setDontClick(true);
    tasks->DisplayIndex_iOS_SMSFromBackup_ThreadStart(plainBackup(), 7, true, 2, 30);
    ASSERT_TRUE(finished());
    // The model sees section 3 and 21 percent, the first share of backupShares(30).
    EXPECT_EQ(model.extraction, (std::pair<quint64, quint64>{3, 21}));
    EXPECT_EQ(controller->mySMSiOSMessageManager()->MessageReadModeVersion(), 1u);
    EXPECT_EQ(listed(0), 1);

    // A failed extraction leaves nothing to read, and the loader reports that no message was
    // found.
    model.succeed = false;
    controller->setDontClick(true);
    tasks->DisplayIndex_iOS_SMSFromBackup_ThreadStart(plainBackup(), 7, true, 0, 0);
    ASSERT_TRUE(finished());
    EXPECT_EQ(loaderText(), QStringLiteral("No Message"));
}

TEST_F(iOSTasks, ArchiveReadsTheUnpackedCopies) {
    QTemporaryDir work;
    writeMessages(work.path(), QStringLiteral("sms.db"));
    const QString archive = work.filePath(QStringLiteral("iphone.pkra"));
    writeZip(archive, QStringLiteral("sh.bws"), work.filePath(QStringLiteral("sms.db")));
    controller->setDontClick(true);
    tasks->DisplayIndex_iOS_SMSFromPKRV_ThreadStart(archive, true, true);
    ASSERT_TRUE(finished());
    EXPECT_EQ(listed(0), 1);

    controller->setDontClick(true);
    // An archive path with no file behind it ends the same way as a failed extraction.
    tasks->DisplayIndex_iOS_SMSFromPKRV_ThreadStart(work.filePath(QStringLiteral("missing.pkra")), true,
                                                    true);
    ASSERT_TRUE(finished());
    EXPECT_EQ(loaderText(), QStringLiteral("No Message"));
}

TEST_F(iOSTasks, WhatsAppBackupWithEndToEndChatsEndsWithTheFiveStepNote) {
    const auto locked = std::make_shared<iTunesBackupInfo>(
        QVariantMap{{QStringLiteral("plist"), QVariantMap{{QStringLiteral("IsEncrypted"), 2}}}});
    // An IsEncrypted value of 2 makes the start return false at once, so the test neither locks
    // nor waits here.
    EXPECT_FALSE(tasks->DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart(1, locked, 7, true));

    controller->setDontClick(true);
    // The box answers true, and that reaches extractFileWhatsapp as dontLoadMMS.
    tasks->setIgnoreAllMMSBox([] { return true; });
    ASSERT_TRUE(tasks->DisplayIndex_iOS_WhatsappWABusinessFromBackup_ThreadStart(1, plainBackup(), 7, true));
    ASSERT_TRUE(finished());
    EXPECT_TRUE(model.whatsAppDontLoadMMS);
    // The double lists nothing, so the loader shows that no WhatsApp message was found, and the
    // note carries the five steps.
    EXPECT_EQ(loaderText(), QStringLiteral("No WhatsApp Message"));
    const QString note = controller->myMainwindowView()->myLoaderView()->noteLoaderText()->text();
    EXPECT_TRUE(note.startsWith(
        QStringLiteral("WhatsApp Message can only be transferred if the 'End-to-end "
                       "Encrypted Backup' option is turned off on iPhone:\r\n\r\n        1. Go")))
        << note.toStdString();
    EXPECT_TRUE(note.endsWith(QStringLiteral("\r\n        5. Replug iPhone to load messages again")));
}

TEST_F(iOSTasks, WhatsAppArchiveFindsTheStoreUnderDocuments) {
    // An archive's copies lie in the archive's folder, whichever history row is selected.
    const QString store =
        controller->archiveDataDir() + QStringLiteral("wabusiness/Documents/ChatStorage.sqlite");
    // An empty file is enough, because the double only records the path it was given.
    QDir().mkpath(QFileInfo(store).absolutePath());
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    controller->setDontClick(true);
    tasks->DisplayIndex_iOS_WhatsappWABusinessFromPKRV_ThreadStart(2, QString(), true, true);
    ASSERT_TRUE(finished());
    auto whatsApp = std::dynamic_pointer_cast<WhatsAppDouble>(controller->getCurrentWhatsAppManager(2));
    EXPECT_EQ(whatsApp->readPath, store);
    // Read, but nothing to list.
    EXPECT_EQ(loaderText(), QStringLiteral("No WhatsApp Business Message"));
    // The store is removed so no later test finds it.
    QFile::remove(store);
}
