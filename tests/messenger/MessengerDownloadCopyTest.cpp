// The copy and unpacking of a chosen Messenger download into the working folder.
#include "messenger/MessengerDownloadCopy.h"
#include "model/ProgressRouter.h"
#include "output/ZipFixture.h"
#include "platform/Dispatch.h"
#include "platform/UnpackBudget.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>

#include <sys/stat.h>

namespace {

// Passed unchanged to the copyFolder and unzip calls; the tests check only what the recording bar
// receives.
constexpr quint64 kImportBar = 6;

// Creates missing parent folders, then writes the bytes; inside this void helper a failed ASSERT
// ends only the helper, not the calling test.
void put(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Lists every entry of a folder, hidden and system ones included, without . and .., sorted by
// name, so tests can compare exact folder contents.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Makes a symbolic link at `at` that points to target; std::filesystem throws on failure, which
// gtest reports as a test failure.
void link(const QString& target, const QString& at) {
    std::filesystem::create_symlink(QFile::encodeName(target).toStdString(),
                                    QFile::encodeName(at).toStdString());
}

class MessengerDownloadCopyTest : public ::testing::Test {
protected:
    // Routes the import bar's progress to the recording bar; TearDown clears the route so the
    // shared router keeps no pointer to this fixture's member after it is destroyed.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MessengerImport, &bar);
    }
    void TearDown() override {
        ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MessengerImport, nullptr);
    }
    // temp.path() has no trailing slash, so one is added.
    QString path(const QString& relative) const { return temp.path() + QLatin1Char('/') + relative; }

    QTemporaryDir temp;
    RecordingBar bar;
};

TEST_F(MessengerDownloadCopyTest, EachEntryCopiedMovesTheBarAndAnEntryAlreadyThereIsKept) {
    struct Case {
        const char* name;
        bool secondThere;
        std::vector<double> positions;
    };
    // Four entries give steps of 100 / 4 = 25; when b.json is already there it is not copied, so
    // the bar moves only three times and stops at 75.
    const Case cases[] = {{"all four copied", false, {25, 50, 75, 100}},
                          {"the second is already there", true, {25, 50, 75}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir source, target;
        put(source.path() + QStringLiteral("/a.json"), "a");
        put(source.path() + QStringLiteral("/b.json"), "new b");
        put(source.path() + QStringLiteral("/c/deep/d.json"), "d");
        put(source.path() + QStringLiteral("/.hidden"), "h");  // hidden entries count too
        const QString to = target.path() + QStringLiteral("/working/facebook/");
        if (c.secondThere) put(to + QStringLiteral("b.json"), "old b");
        bar.positions.clear();

        const auto result = MessengerDownloadCopy::copyFolder(source.path(), to, kImportBar);
        // entries counts the four top-level entries of the source, a.json, b.json, folder c and
        // .hidden; c counts once however deep its content goes.
        EXPECT_EQ(result.entries, 4);
        EXPECT_EQ(result.copied, c.secondThere ? 3 : 4);
        EXPECT_EQ(bar.sectionMax, 100);
        EXPECT_EQ(bar.positions, c.positions);
        // An entry already in the target keeps its old content and is not overwritten.
        EXPECT_EQ(readAll(to + QStringLiteral("b.json")),
                  c.secondThere ? QByteArray("old b") : QByteArray("new b"));
        EXPECT_EQ(readAll(to + QStringLiteral("c/deep/d.json")), "d");
        EXPECT_EQ(readAll(to + QStringLiteral(".hidden")), "h");
    }
}

TEST_F(MessengerDownloadCopyTest, LinksAreNeitherFollowedNorCopied) {
    const QString source = path(QStringLiteral("download"));
    put(source + QStringLiteral("/your_facebook_activity/messages/inbox/a/message_1.json"));
    put(path(QStringLiteral("elsewhere/secret.txt")), "secret");
    // The download holds one real folder and three links: to a folder outside, to the download
    // itself, which would loop if followed, and to a file outside.
    link(path(QStringLiteral("elsewhere")), source + QStringLiteral("/outside"));    // a folder elsewhere
    link(source, source + QStringLiteral("/your_facebook_activity/messages/loop"));  // a parent folder
    link(path(QStringLiteral("elsewhere/secret.txt")), source + QStringLiteral("/file.json"));  // a file
    const QString to = path(QStringLiteral("working/"));

    const auto result = MessengerDownloadCopy::copyFolder(source, to, kImportBar);
    // The three top-level entries are your_facebook_activity, outside and file.json; only the real
    // folder is copied, and the loop link inside it is left out as well.
    EXPECT_EQ(result.entries, 3);
    EXPECT_EQ(result.copied, 1);
    EXPECT_EQ(entries(to), QStringList{QStringLiteral("your_facebook_activity")});
    EXPECT_EQ(entries(to + QStringLiteral("your_facebook_activity/messages")),
              QStringList{QStringLiteral("inbox")});
}

TEST_F(MessengerDownloadCopyTest, AFolderHoldingTheTargetIsNotCopiedIntoItself) {
    const QString source = path(QStringLiteral("data"));
    put(source + QStringLiteral("/note.txt"));
    // The target lies two levels inside the source, so a plain recursive copy would walk into its
    // own output; only note.txt lands in the target.
    const QString to = source + QStringLiteral("/facebook/facebook/");
    const auto result = MessengerDownloadCopy::copyFolder(source, to, kImportBar);
    EXPECT_EQ(result.copied, 1);
    EXPECT_EQ(entries(to), QStringList{QStringLiteral("note.txt")});
}

TEST_F(MessengerDownloadCopyTest, OnlyAZipUnpackedWholeCounts) {
    const QString zip = path(QStringLiteral("facebook.zip"));
    QByteArray big(200000, 'm');
    // With this pattern the compressed file data fills most of the archive, so cutting the file at
    // half its size lands inside that data.
    for (int i = 0; i < big.size(); ++i) big[i] = char('a' + (i * 7919) % 26);  // compresses poorly
    writeZip(zip, {{"your_facebook_activity/messages/inbox/a/message_1.json", "{\"messages\":[]}"},
                   {"your_facebook_activity/messages/inbox/b/photos/p.jpg", big}});
    const QByteArray whole = readAll(zip);
    // hasEndRecord looks for the zip end of central directory record; a whole archive has one and
    // unpacks with the large file intact.
    EXPECT_TRUE(MessengerDownloadCopy::hasEndRecord(zip));
    EXPECT_TRUE(MessengerDownloadCopy::unzip(zip, path(QStringLiteral("whole/")), kImportBar));
    EXPECT_EQ(readAll(path(QStringLiteral("whole/your_facebook_activity/messages/inbox/b/photos/p.jpg"))),
              big);

    struct Case {
        const char* name;
        qsizetype size;
    };
    const Case cases[] = {
        {"cut in the middle", whole.size() / 2}, {"end record cut off", whole.size() - 22}, {"one byte", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cut = path(QStringLiteral("cut.zip"));
        QFile::remove(cut);
        put(cut, whole.left(c.size));
        EXPECT_FALSE(MessengerDownloadCopy::hasEndRecord(cut));
        EXPECT_FALSE(MessengerDownloadCopy::unzip(cut, path(QStringLiteral("cut/")), kImportBar));
    }
    // A missing archive fails as well.
    EXPECT_FALSE(
        MessengerDownloadCopy::unzip(path(QStringLiteral("missing.zip")), path(QStringLiteral("m/")), 0));
}

TEST_F(MessengerDownloadCopyTest, RemovingACopyLeavesHiddenEntries) {
    const QString folder = path(QStringLiteral("working/"));
    put(folder + QStringLiteral("start_here.html"));
    put(folder + QStringLiteral("your_facebook_activity/messages/x.json"));
    put(folder + QStringLiteral(".DS_Store"));
    put(path(QStringLiteral("kept/file")), "kept");
    link(path(QStringLiteral("kept")), folder + QStringLiteral("link"));
    // removeCopy deletes the visible entries, a link included, and keeps hidden ones such as
    // .DS_Store.
    MessengerDownloadCopy::removeCopy(folder);
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral(".DS_Store")});
    EXPECT_EQ(readAll(path(QStringLiteral("kept/file"))), "kept");  // a link goes as a link
    MessengerDownloadCopy::removeCopy(QString());                   // names no folder: nothing
}

TEST_F(MessengerDownloadCopyTest, ABombEndsWithAnErrorAndLeavesTheTargetAsItWas) {
    UnpackBudget::Limits limits;
    // With ratio 10 and allowance 0, the 4 MiB of zeros, which compress to a small fraction of
    // their size, are refused.
    limits.ratio = 10;
    limits.allowance = 0;
    const ScopedUnpackLimits scoped(limits);
    const QString zip = path(QStringLiteral("facebook.zip"));
    writeZip(zip, {{"your_facebook_activity/messages/inbox/a/message_1.json", "{\"messages\":[]}"},
                   {"your_facebook_activity/messages/inbox/a/videos/v.mp4", QByteArray(4 << 20, '\0')}});
    const QString target = path(QStringLiteral("working/"));
    put(target + QStringLiteral(".hidden"), "stays");
    QString error;
    EXPECT_FALSE(MessengerDownloadCopy::unzip(zip, target, kImportBar, &error));
    EXPECT_TRUE(error.contains(QLatin1String("refused as damaged or hostile"))) << error.toStdString();
    // Nothing of the archive remains in the target; the hidden file that was there before stays.
    EXPECT_EQ(entries(target), QStringList{QStringLiteral(".hidden")});
}

TEST_F(MessengerDownloadCopyTest, ASparseFileIsCountedByItsLengthAndTheFolderRefusedWhole) {
    // Files of a few KiB beside a file of 3 GiB that takes no disk: by its length far past
    // what the folder's disk space allows, so nothing of the folder is copied.
    const QString source = path(QStringLiteral("download"));
    // a_first sorts before the folder holding the sparse file, yet stays as it was below, so the
    // whole folder is judged before any entry is copied.
    put(source + QStringLiteral("/a_first/message_1.json"), QByteArray(4096, 'a'));
    put(source + QStringLiteral("/your_facebook_activity/messages/inbox/a/message_1.json"),
        QByteArray(4096, 'm'));
    {
        QFile sparse(source + QStringLiteral("/your_facebook_activity/messages/inbox/a/videos/v.mp4"));
        QDir().mkpath(QFileInfo(sparse).absolutePath());
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // resize extends the file to 3 << 30 bytes, 3 GiB, without writing data, and the error
        // reports that length as 3.0 GiB.
        ASSERT_TRUE(sparse.resize(qint64(3) << 30));
    }
    const QString to = path(QStringLiteral("working/facebook/"));
    put(to + QStringLiteral("a_first/old.json"), "old");  // an entry already there stays as it was
    bar.positions.clear();

    const auto result = MessengerDownloadCopy::copyFolder(source, to, kImportBar);
    EXPECT_EQ(result.copied, 0);
    EXPECT_TRUE(result.error.contains(QLatin1String("is sparse"))) << result.error.toStdString();
    EXPECT_TRUE(result.error.contains(QLatin1String("3.0 GiB"))) << result.error.toStdString();
    EXPECT_EQ(entries(to), QStringList{QStringLiteral("a_first")});
    EXPECT_EQ(entries(to + QStringLiteral("a_first")), QStringList{QStringLiteral("old.json")});
    // The bar never moves, since the refusal comes before any copying.
    EXPECT_TRUE(bar.positions.empty());

    // The same folder without the sparse file is copied as before.
    QFile::remove(source + QStringLiteral("/your_facebook_activity/messages/inbox/a/videos/v.mp4"));
    // a_first is already in the target and is kept, so only your_facebook_activity is copied and
    // copied is 1.
    const auto copied = MessengerDownloadCopy::copyFolder(source, to, kImportBar);
    EXPECT_EQ(copied.error, QString());
    EXPECT_EQ(copied.copied, 1);
    EXPECT_EQ(readAll(to + QStringLiteral("your_facebook_activity/messages/inbox/a/message_1.json")),
              QByteArray(4096, 'm'));
}

TEST_F(MessengerDownloadCopyTest, AFileOfManyHardLinksIsCountedOnDiskOnceAndWrittenPerName) {
    // One file of 1 MiB under 2,000 names takes 1 MiB on disk, but a copy writes each name as
    // a file of its own: 2 GB, far past what the folder's disk space allows.
    const QString source = path(QStringLiteral("download"));
    const QString photos = source + QStringLiteral("/your_facebook_activity/messages/inbox/a/photos/");
    put(source + QStringLiteral("/your_facebook_activity/messages/inbox/a/message_1.json"),
        QByteArray(4096, 'm'));
    // 1 << 20 bytes, 1 MiB, filled with varied bytes.
    QByteArray photo(1 << 20, '\0');
    for (int i = 0; i < photo.size(); ++i) photo[i] = char((i * 7919) >> 3);
    put(photos + QStringLiteral("p0.jpg"), photo);
    auto linkNames = [&](int count) {
        for (int i = 1; i < count; ++i)
            std::filesystem::create_hard_link(
                QFile::encodeName(photos + QStringLiteral("p0.jpg")).toStdString(),
                QFile::encodeName(photos + QStringLiteral("p%1.jpg").arg(i)).toStdString());
    };
    // 2000 names of 1 MiB each make 2000 MiB, about 1.95 GiB, which the error shows as 2.0 GiB.
    linkNames(2000);
    const QString to = path(QStringLiteral("working/facebook/"));
    bar.positions.clear();

    const auto refused = MessengerDownloadCopy::copyFolder(source, to, kImportBar);
    EXPECT_EQ(refused.copied, 0);
    // Either error text is accepted.
    EXPECT_TRUE(refused.error.contains(QLatin1String("many hard links")) ||
                refused.error.contains(QLatin1String("free disk space")))
        << refused.error.toStdString();
    EXPECT_TRUE(refused.error.contains(QLatin1String("2.0 GiB"))) << refused.error.toStdString();
    EXPECT_TRUE(entries(to).isEmpty());
    EXPECT_TRUE(bar.positions.empty());

    // A few names of one file stay within the budget: each is copied as a file of its own.
    QDir(photos).removeRecursively();
    put(photos + QStringLiteral("p0.jpg"), photo);
    // Three names: p0 plus hard links p1 and p2, 3 MiB to write in all.
    linkNames(3);
    const auto copied = MessengerDownloadCopy::copyFolder(source, to, kImportBar);
    EXPECT_EQ(copied.error, QString());
    EXPECT_EQ(copied.copied, 1);
    const QString copiedPhotos = to + QStringLiteral("your_facebook_activity/messages/inbox/a/photos/");
    EXPECT_EQ(entries(copiedPhotos),
              (QStringList{QStringLiteral("p0.jpg"), QStringLiteral("p1.jpg"), QStringLiteral("p2.jpg")}));
    // Each copied name has its own content and a link count of 1, so no hard links are made in the
    // target.
    for (const QString& name : entries(copiedPhotos)) {
        EXPECT_EQ(readAll(copiedPhotos + name), photo) << name.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(copiedPhotos + name).constData(), &info), 0);
        EXPECT_EQ(info.st_nlink, 1u) << name.toStdString();
    }
}

}  // namespace

namespace {

// Begins the program's end when the bar first moves: after the first entry is copied.
class QuitAfterFirstEntry : public ProgressReceiver {
public:
    // Section setup and increments are ignored; only a position change starts the quit.
    void setupProgressSection(quint64, quint64, double, quint64, quint64) override {}
    void setProgressPos(quint64, double, quint64) override { Dispatch::beginQuit(); }
    void setProgressInc(quint64, double, quint64) override {}
};

}  // namespace

// The program's end stops a copy before its next block; what the copy made goes, what the
// target held before stays.
TEST_F(MessengerDownloadCopyTest, TheProgramsEndStopsTheCopyAndLeavesNothingOfIt) {
    // Each file is 3 << 20 bytes, 3 MiB.
    for (const char* name : {"a_first/one.json", "b_second/two.json", "c_third/three.json"})
        put(path(QStringLiteral("download/") + QLatin1String(name)), QByteArray(3 << 20, 'x'));
    put(path(QStringLiteral("target/kept.txt")));
    QuitAfterFirstEntry quit;
    // Replaces the fixture's recording bar; TearDown still clears the route afterwards.
    ProgressRouter::sharedInstance().setReceiver(ProgressRouter::Bar::MessengerImport, &quit);
    const MessengerDownloadCopy::CopyResult result = MessengerDownloadCopy::copyFolder(
        path(QStringLiteral("download")), path(QStringLiteral("target")), kImportBar);
    // The quit flag is reset at once, so later tests in the same process do not run with the
    // program ending.
    Dispatch::resetQuitForTesting();
    // stopped is set and copied is 0, and the target holds only kept.txt, its content from before.
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.copied, 0);
    EXPECT_EQ(entries(path(QStringLiteral("target"))), QStringList{QStringLiteral("kept.txt")});
}
