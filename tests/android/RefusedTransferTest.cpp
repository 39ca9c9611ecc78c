// A transfer the program did not take is never answered as done. After a refused start (another
// copy of the program holds the transfer's staging folder, or the window is busy reading) every
// later step of the phone is refused with one text and writes nothing anywhere, its finish
// included; a later start that is taken receives as ever. A transfer whose set could not take
// the earlier one's place is answered with why. Both ways of the phone to start and finish a
// messages transfer are tried: BackupStart / BackupFinish, and the WhatsApp-named calls with
// the messages source.
#include "LinkPhoneFixture.h"
#include "PhoneDataSnapshot.h"

#include "android/TransferStaging.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <functional>
#include <memory>
#include <vector>

using namespace TransferTestRig;

namespace {

const QMap<QString, QString> kPhone{{"MANUFACTURER", "Acme"}, {"MODEL", "R1"}, {"SERIAL", "REFUSED01"}};

// Every file below the data folder, by its relative path, byte for byte.
PhoneDataSnapshot::Files everything(const QString& dataStore) {
    const QDir data(dataStore);
    PhoneDataSnapshot::Files files;
    QDirIterator it(dataStore, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files.insert(data.relativeFilePath(file.fileName()),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    }
    return files;
}

enum class Calls { Backup, WhatsappNamed };

const char* nameOf(Calls calls) { return calls == Calls::Backup ? "Backup" : "WhatsappNamed"; }

void PrintTo(Calls calls, std::ostream* out) { *out << nameOf(calls); }

class RefusedTransfer : public LinkPhoneFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LinkPhoneFixture::SetUp());
        LinkTest::acceptAhead(*link->controller, kPhone);
        phone = connectPhone(port);
        ASSERT_TRUE(phone);
        // The transfer before: one message and one part.
        ASSERT_NO_FATAL_FAILURE(transferWhole(Calls::Backup, "first"));
        ASSERT_TRUE(LinkTest::waitUntil([&] { return !link->host->dontClick.load(); }));
        ASSERT_EQ(link->host->finishes.size(), 1);
        ASSERT_EQ(readPart(), QByteArray("first"));
    }

    SResult start(Calls calls) {
        return onPhone([&] {
            return calls == Calls::Backup ? phone->BackupStart(1) : phone->BackupStartWhatsapp(1, 1, "", "");
        });
    }
    SResult finish(Calls calls) {
        return onPhone([&] {
            return calls == Calls::Backup ? phone->BackupFinish(true) : phone->BackupFinishWhatsapp(true, "");
        });
    }
    // A handshake and a whole transfer of one row and the part "content://mms/part/1"; the
    // phone's answer to its finish.
    SResult transfer(Calls calls, const std::string& part) {
        EXPECT_EQ(hello(*phone, kPhone), kSuccess);
        EXPECT_EQ(start(calls), kSuccess);
        EXPECT_EQ(onPhone([&] { return phone->SendTableStart2(ETableType::ett_m_sms, false); }), kSuccess);
        EXPECT_EQ(onPhone([&] { return phone->SendTableRows(oneSmsRow()); }), kSuccess);
        EXPECT_EQ(onPhone([&] { return phone->SendFile("content://mms/part/1", part); }), kSuccess);
        return finish(calls);
    }
    void transferWhole(Calls calls, const std::string& part) { EXPECT_EQ(transfer(calls, part), kSuccess); }
    QByteArray readPart() const {
        QFile file(dataStore + QStringLiteral("device/content$##mms#part#1"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<ThriftBackupClient> phone;
};

enum class Refusal { StagingHeldByAnotherCopy, WindowBusy };

struct RefusedCase {
    const char* name;
    Refusal refusal;
    Calls calls;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class AfterARefusedStart : public RefusedTransfer, public ::testing::WithParamInterface<RefusedCase> {};

}  // namespace

TEST_P(AfterARefusedStart, NothingIsStoredAndTheFinishSaysSo) {
    const RefusedCase c = GetParam();
    const PhoneDataSnapshot::Files earlier = everything(dataStore);
    ASSERT_TRUE(earlier.contains(QStringLiteral("amessage.db")));

    // The cause of the refusal.
    std::unique_ptr<TransferStaging> otherCopy;
    SResult refusedStart;
    if (c.refusal == Refusal::StagingHeldByAnotherCopy) {
        otherCopy = std::make_unique<TransferStaging>(dataStore);
        ASSERT_TRUE(otherCopy->begin());
        refusedStart = {EResultType::asterrorbreak, androidTransfer::kCreateDatabaseFailed.toStdString()};
    } else {
        link->host->dontClick.store(true);  // a reading task runs
        refusedStart = {EResultType::asterrorbreak, androidTransfer::kReadingInProgress.toStdString()};
    }
    const PhoneDataSnapshot::Files before = everything(dataStore);

    ASSERT_EQ(hello(*phone, kPhone), kSuccess);
    EXPECT_EQ(start(c.calls), refusedStart);
    // The phone goes on regardless: each step is refused, and its finish too.
    const SResult notStarted{EResultType::asterrorbreak, androidTransfer::kTransferNotStarted.toStdString()};
    const std::vector<std::pair<const char*, std::function<SResult()>>> steps{
        {"SendTableStart", [&] { return phone->SendTableStart(ETableType::ett_m_sms); }},
        {"SendTableStart2", [&] { return phone->SendTableStart2(ETableType::ett_m_sms, false); }},
        {"SendTableRow", [&] { return phone->SendTableRow(oneSmsRow().begin()->second); }},
        {"SendTableRows", [&] { return phone->SendTableRows(oneSmsRow()); }},
        {"SendFile", [&] { return phone->SendFile("content://mms/part/1", "planted"); }},
        {"SendFileChunk", [&] { return phone->SendFileChunk("content://mms/part/2", 1, 1, "planted"); }},
        {"SendFileChunk2", [&] { return phone->SendFileChunk2("sdcard/planted.jpg", 1, 1, "planted"); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        EXPECT_EQ(onPhone(step), notStarted);
    }
    EXPECT_EQ(finish(c.calls), notStarted);

    // Nothing was written anywhere, and the window was handed nothing.
    const PhoneDataSnapshot::Files after = everything(dataStore);
    EXPECT_EQ(after, before) << PhoneDataSnapshot::difference(before, after).toStdString();
    EXPECT_EQ(link->host->finishes.size(), 1);
    EXPECT_EQ(link->host->dontClick.load(), c.refusal == Refusal::WindowBusy);

    // Once the cause has gone, a start is taken and its transfer received as ever.
    if (otherCopy) otherCopy->discard();
    link->host->dontClick.store(false);
    EXPECT_EQ(everything(dataStore), earlier);
    ASSERT_NO_FATAL_FAILURE(transferWhole(c.calls, "second"));
    EXPECT_EQ(readPart(), QByteArray("second"));
    EXPECT_EQ(link->host->finishes.last(), std::make_pair(true, QString()));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, AfterARefusedStart,
    ::testing::Values(RefusedCase{"StagingHeldByAnotherCopy", Refusal::StagingHeldByAnotherCopy,
                                  Calls::Backup},
                      RefusedCase{"StagingHeldByAnotherCopyWhatsappNamed", Refusal::StagingHeldByAnotherCopy,
                                  Calls::WhatsappNamed},
                      RefusedCase{"WindowBusy", Refusal::WindowBusy, Calls::Backup},
                      RefusedCase{"WindowBusyWhatsappNamed", Refusal::WindowBusy, Calls::WhatsappNamed}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

namespace {

class NotPlaced : public RefusedTransfer, public ::testing::WithParamInterface<Calls> {};

}  // namespace

// The phone's folder has become a link: the finished set is not put in place through it, the
// earlier one stays, and the phone hears why rather than success.
TEST_P(NotPlaced, TheFinishIsAnsweredWithWhy) {
    const QString outside = temp.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().rename(dataStore + QStringLiteral("device"), outside));
    ASSERT_TRUE(QFile::link(outside, dataStore + QStringLiteral("device")));
    const PhoneDataSnapshot::Files earlier = PhoneDataSnapshot::take(dataStore);
    ASSERT_EQ(earlier.value(QStringLiteral("device/content$##mms#part#1")), QByteArray("first"));

    EXPECT_EQ(transfer(GetParam(), "second"),
              (SResult{EResultType::asterrorbreak, androidTransfer::kTransferNotPlaced.toStdString()}));
    EXPECT_EQ(PhoneDataSnapshot::take(dataStore), earlier);
    EXPECT_EQ(link->host->finishes.last(), std::make_pair(false, androidTransfer::kTransferNotPlaced));
}

INSTANTIATE_TEST_SUITE_P(Finishes, NotPlaced, ::testing::Values(Calls::Backup, Calls::WhatsappNamed),
                         [](const ::testing::TestParamInfo<Calls>& info) {
                             return std::string(nameOf(info.param));
                         });
