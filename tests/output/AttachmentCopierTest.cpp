/*
 * Tests AttachmentCopier, which goes through the host's conversations and copies each chosen
 * message's attachment into one folder per conversation under a given folder. Loaders fakes the
 * lookup: records by key through GetAttachmentRecord for source 4, and through
 * loadAttachmentMessenger for source 3, which logs each key asked. Fixture makes a temporary
 * folder with "out" and "phone" subfolders, writes phone files, and adds conversations whose
 * records carry attachment keys. Each test checks the copied names and contents and the returned
 * Result: its folders, failed count and cut flag.
 */
#include "SaveWriterFixture.h"

#include "output/AttachmentCopier.h"
#include "output/saveAttachmentLoaders.h"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

namespace {

using namespace saveWriterFixture;

// The save source's attachments: Android records by key, Messenger files through the loader.
class Loaders : public saveAttachmentLoaders {
public:
    std::map<QString, TAttachmentRecordPtr> records;
    QStringList keysAsked;

    // A null name leaves "orifilename" out of the record; the mime type is always stored, empty by
    // default.
    void add(const QString& key, const QString& path, const QString& name, const QString& mime = {}) {
        auto record = std::make_shared<TAttachmentRecord>();
        record->insert("attachmentpath", path);
        if (!name.isNull()) record->insert("orifilename", name);
        record->insert("mimetype", mime);
        records[key] = record;
    }
    bool GetAttachmentRecord(quint64 source, const QString& key,
                             TAttachmentRecordPtr& result) const override {
        const auto it = records.find(key);
        // Only source 4 gets a record; any other source gets null and false.
        result = source == 4 && it != records.end() ? it->second : nullptr;
        return result != nullptr;
    }
    bool loadAttachmentMessenger(const QString& key, TAttachmentRecordPtr& record,
                                 QString& destPath) override {
        keysAsked << key;
        const auto it = records.find(key);
        // An unknown key returns false, but it has already been logged.
        if (it == records.end()) return false;
        record = it->second;
        destPath = record->value("attachmentpath").toString();
        return true;
    }
};

class Host : public WriterHost {
public:
    // Source 4, so lookups go through GetAttachmentRecord by default.
    quint64 source = 4;
    quint64 CurrentMessageSourceCopy() const override { return source; }
};

struct Fixture {
    QTemporaryDir dir;
    Host host;
    Loaders loaders;
    QString out = dir.filePath("out");
    QString phone = dir.filePath("phone/");

    Fixture() {
        QDir().mkpath(out);
        QDir().mkpath(phone);
    }
    // A file of the phone's working folder.
    QString file(const QString& name, const QByteArray& bytes) {
        // The open result is not checked; the full path is returned so callers can store it as the
        // attachment path.
        QFile f(phone + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    // A conversation whose messages carry the given attachment keys (empty: a text message).
    void conversation(const QString& key, const QString& name, const QStringList& attachments) {
        // Records are named "key-n", counting from 1, so conversation("1", …, {"a", "b"}) gives
        // "1-1" the key "a" and "1-2" the key "b".
        std::vector<Line> lines;
        for (const QString& a : attachments)
            lines.push_back({kJune13,
                             DirectionCode::Received,
                             a,
                             {},
                             a.isEmpty() ? MessageTypeCode::Text : MessageTypeCode::Image});
        host.add(key, name, {"Anna"}, lines);
        for (int n = 0; n < attachments.size(); ++n)
            host.records.value(QStringLiteral("%1-%2").arg(key).arg(n + 1))
                ->setAttachmentFullKey(attachments[n]);
    }
    QStringList listing(const QString& folder) const {
        // Sorted by name, so comparisons do not depend on the file system's order.
        return QDir(out + "/" + folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

}  // namespace

TEST(AttachmentCopier, NamesAndFoldersAsTheyArriveInTheChosenFolder) {
    struct Case {
        const char* what;
        QString conversationName;
        std::vector<std::array<QString, 4>> attachments;  // name, bytes, mime, stored file
        QString folder;
        QStringList expected;
    };
    // JPEG mime adds ".jpg", while an existing extension wins over the type. Different contents
    // under one name get ".1" before the extension; identical contents collapse into one file. A
    // climbing name keeps only its last part, and ".." names are dropped. Hidden names get ".1"
    // after the whole name, and a slash is removed from the folder name.
    const Case cases[] = {
        {"extension from the type",
         "Anna",
         {{"IMG_20240305", "jpeg", "image/jpeg"}},
         "Anna",
         {"IMG_20240305.jpg"}},
        {"extension kept", "Anna", {{"scan.pdf", "pdf", "image/jpeg"}}, "Anna", {"scan.pdf"}},
        {"no type, no extension", "Anna", {{"notes", "n", ""}}, "Anna", {"notes"}},
        {"two different",
         "Anna",
         {{"photo.jpg", "one", ""}, {"photo.jpg", "two", ""}},
         "Anna",
         {"photo.1.jpg", "photo.jpg"}},
        {"two identical",
         "Anna",
         {{"photo.jpg", "same", ""}, {"photo.jpg", "same", ""}},
         "Anna",
         {"photo.jpg"}},
        {"climbing name", "Anna", {{"../../x.pdf", "x", ""}}, "Anna", {"x.pdf"}},
        {"dot-dot name", "Anna", {{"..", "x", ""}, {"a/..", "y", ""}}, "Anna", {}},
        {"hidden name",
         "Anna",
         {{".bashrc", "1", ""}, {".bashrc", "2", ""}},
         "Anna",
         {".bashrc", ".bashrc.1"}},
        {"slash in the conversation", "A/B", {{"a.txt", "a", ""}}, "AB", {"a.txt"}},
        {"no attachments", "Bob", {{}}, "Bob", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        QStringList keys;
        int n = 0;
        // The fourth element of each array is not used.
        for (const auto& [name, bytes, mime, unused] : c.attachments) {
            // An empty name stands for a text message, so "no attachments" still makes its folder.
            if (name.isEmpty()) {
                keys << QString();
                continue;
            }
            const QString key = QStringLiteral("k%1").arg(++n);
            f.loaders.add(key, f.file(key, bytes.toUtf8()), name, mime);
            keys << key;
        }
        f.conversation("1", c.conversationName, keys);
        AttachmentCopier copier(f.host, f.loaders);
        const AttachmentCopier::Result result = copier.run(f.out);
        // The conversation's folder is reported even when nothing was copied into it.
        EXPECT_EQ(result.folders, QStringList{f.out + "/" + c.folder});
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(f.listing(c.folder), c.expected);
        // One note for each conversation, naming it as given.
        EXPECT_EQ(f.host.notes, QStringList{"Saving MMS from " + c.conversationName});
        // The climbing name must not land in the temporary folder above out.
        EXPECT_FALSE(QFileInfo::exists(f.dir.filePath("x.pdf")));
    }
}

TEST(AttachmentCopier, SavingTwiceAddsNothingAndOverwritesNothing) {
    Fixture f;
    f.loaders.add("a", f.file("a", "first"), "photo.jpg");
    f.loaders.add("b", f.file("b", "second"), "photo.jpg");
    f.loaders.add("c", f.file("c", "third"), "clip.mp4");
    f.conversation("1", "Anna", {"a", "b", "c"});
    // Something the person had there before, under a name the phone uses too.
    QDir().mkpath(f.out + "/Anna");
    QFile before(f.out + "/Anna/clip.mp4");
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.write("mine");
    before.close();

    // The second round finds identical files already in place and adds or overwrites nothing.
    for (int round = 0; round < 2; ++round) {
        AttachmentCopier copier(f.host, f.loaders);
        const AttachmentCopier::Result result = copier.run(f.out);
        EXPECT_EQ(result.folders, QStringList{f.out + "/Anna"});
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(f.listing("Anna"), (QStringList{"clip.1.mp4", "clip.mp4", "photo.1.jpg", "photo.jpg"}));
    }
    EXPECT_EQ(contents(f.out + "/Anna/clip.mp4"), "mine");
    EXPECT_EQ(contents(f.out + "/Anna/clip.1.mp4"), "third");
    EXPECT_EQ(contents(f.out + "/Anna/photo.jpg"), "first");
    EXPECT_EQ(contents(f.out + "/Anna/photo.1.jpg"), "second");
    // Copied files are readable by others.
    EXPECT_EQ(QFileInfo(f.out + "/Anna/photo.jpg").permissions() & QFileDevice::ReadOther,
              QFileDevice::ReadOther);
}

TEST(AttachmentCopier, MessengerKeepsTheStoredNameAndUnchosenOrMissingFilesAreSkipped) {
    Fixture f;
    f.host.source = 3;
    // A null name makes the copier keep the stored file name.
    f.loaders.add("m1", f.file("1234_5678.jpg", "jpeg"), QString());
    f.loaders.add("m2", f.file("n.png", "png"), "holiday.png");
    // The file is never written, so this attachment is skipped without counting as a failure.
    f.loaders.add("m3", f.phone + "never-came.jpg", "gone.jpg");
    f.conversation("1", "Chat", {"m1", "m2", "m3", "m4"});
    // The second message is not chosen in step 3.
    f.host.records.value("1-2")->setSelectVersion(1);
    AttachmentCopier copier(f.host, f.loaders);
    const AttachmentCopier::Result result = copier.run(f.out);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(f.listing("Chat"), QStringList{"1234_5678.jpg"});
    // m4 has no record: it is asked for but copies nothing.
    EXPECT_EQ(f.loaders.keysAsked, (QStringList{"m1", "m3", "m4"}));
}

// The program's end begins while the copies are made (here as the second attachment is looked
// up): the first copy stays whole, nothing more is copied, and no temporary file is left.
TEST(AttachmentCopier, TheEndStopsTheCopiesAndLeavesOnlyWholeOnes) {
    // Begins the quit as key endAt is looked up; source 4 goes through this method.
    struct EndingLoaders : Loaders {
        QString endAt;
        bool GetAttachmentRecord(quint64 source, const QString& key,
                                 TAttachmentRecordPtr& result) const override {
            if (key == endAt) Dispatch::beginQuit();
            return Loaders::GetAttachmentRecord(source, key, result);
        }
    };
    Fixture f;
    EndingLoaders loaders;
    loaders.endAt = "b";
    loaders.add("a", f.file("a", QByteArray(200000, 'a')), "first.bin");
    loaders.add("b", f.file("b", QByteArray(200000, 'b')), "second.bin");
    f.conversation("1", "Anna", {"a", "b"});
    f.conversation("2", "Bob", {"a"});
    const AttachmentCopier::Result result = AttachmentCopier(f.host, loaders).run(f.out);
    Dispatch::resetQuitForTesting();
    // cut is set, but the stop counts as no failure.
    EXPECT_TRUE(result.cut);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(f.listing("Anna"), QStringList{"first.bin"});
    EXPECT_EQ(contents(f.out + "/Anna/first.bin"), QByteArray(200000, 'a'));
    // Bob's folder is never made, and no temporary file is left in out.
    EXPECT_EQ(QDir(f.out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Anna"});
}

TEST(AttachmentCopier, FailuresAreReportedAndLeaveNothingPartial) {
    {
        // The disk fills during the copy.
        Fixture f;
        f.loaders.add("a", f.file("a", QByteArray(100000, 'x')), "big.bin");
        f.conversation("1", "Anna", {"a"});
        AttachmentCopier copier(f.host, f.loaders);
        // The 70000-byte limit is below the 100000-byte file, so the copy fails partway and its
        // partial file is removed.
        copier.setWriteLimitForTesting(70000);
        const AttachmentCopier::Result result = copier.run(f.out);
        EXPECT_EQ(result.folders, QStringList{f.out + "/Anna"});
        EXPECT_EQ(result.failed, 1);
        EXPECT_TRUE(f.listing("Anna").isEmpty());
    }
    {
        // A file where the conversation's folder would be, and a conversation named "..".
        Fixture f;
        f.loaders.add("a", f.file("a", "x"), "a.txt");
        f.conversation("1", "Anna", {"a"});
        // A file blocks "Anna" and ".." gets no folder; together these count as one failure and no
        // folder is reported.
        f.conversation("2", "..", {"a"});
        QFile inTheWay(f.out + "/Anna");
        ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
        inTheWay.close();
        const AttachmentCopier::Result result = AttachmentCopier(f.host, f.loaders).run(f.out);
        EXPECT_TRUE(result.folders.isEmpty());
        EXPECT_EQ(result.failed, 1);
        EXPECT_EQ(QDir(f.out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Anna"});
    }
    {
        // The chosen folder is gone: nothing is made below it.
        Fixture f;
        // Nothing below the missing folder is created, and the missing folder itself is counted as
        // one failure.
        f.conversation("1", "Anna", {});
        const AttachmentCopier::Result result =
            AttachmentCopier(f.host, f.loaders).run(f.dir.filePath("gone"));
        EXPECT_TRUE(result.folders.isEmpty());
        EXPECT_EQ(result.failed, 1);
        EXPECT_FALSE(QFileInfo::exists(f.dir.filePath("gone")));
    }
}
