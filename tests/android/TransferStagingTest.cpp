// A phone's messages transfer gathered apart and put in place whole: cut at every step of
// putting it in place (as a kill would cut it) and settled by the next start, the data folder
// holds the earlier set or the new one, each byte for byte, never a mixture.
#include "PhoneDataSnapshot.h"
#include "support/OutsideFolder.h"

#include "android/TransferStaging.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

using Files = PhoneDataSnapshot::Files;

const QStringList kStores{QStringLiteral("WhatsApp"), QStringLiteral("WhatsApp Business")};

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// What the phone's earlier transfers left: its messages (with a log a kill left beside them),
// its contacts, two message parts, and both WhatsApp stores.
const Files kEarlier{
    {QStringLiteral("amessage.db"), "earlier messages"},
    {QStringLiteral("amessage.db-wal"), "earlier log"},
    {QStringLiteral("acontact.db"), "earlier contacts"},
    {QStringLiteral("device/content$##mms#part#1"), "earlier part"},
    {QStringLiteral("device/sdcard/DCIM/old.jpg"), "earlier photo"},
    {QStringLiteral("device/WhatsApp/Databases/msgstore.db"), "store"},
    {QStringLiteral("device/WhatsApp Business/Databases/msgstore.db"), "business store"},
};

// What the new transfer brought: its databases, a part, and a file for the WhatsApp folder.
const Files kArrived{
    {QStringLiteral("amessage.db"), "new messages"},
    {QStringLiteral("acontact.db"), "new contacts"},
    {QStringLiteral("device/content$##mms#part#2"), "new part"},
    {QStringLiteral("device/WhatsApp/Media/photo.jpg"), "new media"},
};

// The new set in place: the same phone keeps its stores (and its WhatsApp folder takes in the
// new file), another phone's transfer leaves nothing of the earlier one.
Files expectedAfter(bool samePhone) {
    Files files = kArrived;
    if (samePhone) {
        files.insert(QStringLiteral("device/WhatsApp/Databases/msgstore.db"), "store");
        files.insert(QStringLiteral("device/WhatsApp Business/Databases/msgstore.db"), "business store");
    }
    return files;
}

class TransferStagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        data = temp.filePath(QStringLiteral("Pavrondel/"));
        for (auto it = kEarlier.begin(); it != kEarlier.end(); ++it) write(data + it.key(), it.value());
        ASSERT_EQ(PhoneDataSnapshot::take(data), kEarlier);
    }
    // A transfer that has received everything it brings.
    std::unique_ptr<TransferStaging> receivedTransfer() {
        auto staging = std::make_unique<TransferStaging>(data);
        EXPECT_TRUE(staging->begin());
        for (auto it = kArrived.begin(); it != kArrived.end(); ++it) {
            const QString name = it.key();
            write(name.startsWith(QLatin1String("device/")) ? staging->filesFolder() + name.mid(7)
                                                              : staging->databasePath(name),
                  it.value());
        }
        return staging;
    }
    bool stagingLeft() const { return QFileInfo::exists(data + TransferStaging::folderName()); }

    QTemporaryDir temp;
    QString data;
};

struct Case {
    const char* name;
    bool samePhone;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PutInPlaceCut : public TransferStagingTest, public ::testing::WithParamInterface<Case> {};

}  // namespace

TEST_P(PutInPlaceCut, EveryCutLeavesTheEarlierSetOrTheNewOneWhole) {
    const bool samePhone = GetParam().samePhone;
    const QStringList keep = samePhone ? kStores : QStringList();
    // How many changes on disk putting the set in place takes.
    int steps = 0;
    {
        auto staging = receivedTransfer();
        staging->setStepCheck([&] { return ++steps, true; });
        ASSERT_TRUE(staging->putInPlace(keep));
    }
    ASSERT_GT(steps, 10);
    const Files after = expectedAfter(samePhone);
    EXPECT_EQ(PhoneDataSnapshot::take(data), after) << PhoneDataSnapshot::difference(after, PhoneDataSnapshot::take(data)).toStdString();
    EXPECT_FALSE(stagingLeft());

    // Cut after each number of steps, the program then gone; its next start settles what was left.
    for (int allowed = 0; allowed < steps; ++allowed) {
        SCOPED_TRACE(allowed);
        QDir(data).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        {
            auto staging = receivedTransfer();
            int taken = 0;
            staging->setStepCheck([&] { return taken++ < allowed; });
            ASSERT_FALSE(staging->putInPlace(keep));
        }
        EXPECT_TRUE(TransferStaging(data).settle());
        // Before its mark the set is not whole: the earlier one stays. After it, the new one comes.
        const Files expected = allowed == 0 ? kEarlier : after;
        const Files left = PhoneDataSnapshot::take(data);
        EXPECT_EQ(left, expected) << PhoneDataSnapshot::difference(expected, left).toStdString();
        EXPECT_FALSE(stagingLeft());
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, PutInPlaceCut,
                         ::testing::Values(Case{"SamePhone", true}, Case{"AnotherPhone", false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A transfer cut before it finished (the phone gone, the quit, a kill): what it gathered goes,
// given up or at the next start, and the earlier set is as it was.
TEST_F(TransferStagingTest, AnUnfinishedTransferLeavesTheEarlierSetAsItWas) {
    receivedTransfer()->discard();
    EXPECT_FALSE(stagingLeft());
    EXPECT_EQ(PhoneDataSnapshot::take(data), kEarlier);

    receivedTransfer().reset();  // the program killed meanwhile
    ASSERT_TRUE(stagingLeft());
    EXPECT_EQ(PhoneDataSnapshot::take(data), kEarlier);
    EXPECT_TRUE(TransferStaging(data).settle());
    EXPECT_FALSE(stagingLeft());
    EXPECT_EQ(PhoneDataSnapshot::take(data), kEarlier);
}

// Another copy of the program on the same data folder: its start leaves a running transfer's
// staging alone, and a second transfer cannot stage over it.
TEST_F(TransferStagingTest, AStagingARunningTransferHoldsIsLeftAlone) {
    auto running = receivedTransfer();
    EXPECT_TRUE(TransferStaging(data).settle());
    EXPECT_TRUE(QFile::exists(running->databasePath(QStringLiteral("amessage.db"))));
    EXPECT_FALSE(TransferStaging(data).begin());
    EXPECT_TRUE(running->putInPlace(kStores));
    EXPECT_EQ(PhoneDataSnapshot::take(data), expectedAfter(true));
}

// The phone's folder replaced by a link: nothing is emptied through it, and the earlier
// databases stay.
TEST_F(TransferStagingTest, APhoneFolderThatIsALinkIsNeverEmptiedThroughIt) {
    const QString outside = temp.filePath(QStringLiteral("outside/"));
    write(outside + QStringLiteral("keep.txt"), "not ours");
    ASSERT_TRUE(QDir(data + QStringLiteral("device")).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, data + QStringLiteral("device")));
    auto staging = receivedTransfer();
    EXPECT_FALSE(staging->putInPlace({}));
    EXPECT_FALSE(stagingLeft());
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
    QFile messages(data + QStringLiteral("amessage.db"));
    ASSERT_TRUE(messages.open(QIODevice::ReadOnly));
    EXPECT_EQ(messages.readAll(), QByteArray("earlier messages"));
}

// "device-transfer" a link to a folder elsewhere (even one that looks like a staging marked
// whole): the start's settling removes the link and nothing behind it, and a transfer then
// stages in a folder of its own.
TEST_F(TransferStagingTest, AStagingFolderThatIsALinkGoesAsALink) {
    const struct {
        const char* name;
        bool markedWhole;  // the outside folder holds a mark "whole" and files for the phone
        bool begins;       // begin() after it, else settle()
    } cases[] = {
        {"Settle", false, false},
        {"SettleMarkedWhole", true, false},
        {"Begin", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(data).removeRecursively();  // each case from the earlier set alone
        ASSERT_NO_FATAL_FAILURE(SetUp());
        QTemporaryDir elsewhere;
        ASSERT_TRUE(elsewhere.isValid());
        OutsideFolder::Files more;
        if (c.markedWhole) {
            more.insert(QStringLiteral("whole"), "");
            more.insert(QStringLiteral("amessage.db"), "the user's database");
            more.insert(QStringLiteral("device/photo.jpg"), "the user's photo");
        }
        const OutsideFolder outside(elsewhere.filePath(QStringLiteral("outside")), more);
        const QString link = data + TransferStaging::folderName().chopped(1);
        ASSERT_TRUE(outside.linkFrom(link));

        TransferStaging staging(data);
        if (c.begins) {
            EXPECT_TRUE(staging.begin());
            EXPECT_TRUE(QFileInfo(staging.filesFolder()).isDir());
            EXPECT_FALSE(QFileInfo(link).isSymLink());
            staging.discard();
        } else {
            EXPECT_TRUE(staging.settle());
        }
        EXPECT_TRUE(outside.isWhole());
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_FALSE(stagingLeft());
        const Files left = PhoneDataSnapshot::take(data);
        EXPECT_EQ(left, kEarlier) << PhoneDataSnapshot::difference(kEarlier, left).toStdString();
    }
}
