#include "platform/NoFollow.h"

#include "support/OutsideFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Whether anything stands at path itself, a link that leads nowhere counted.
bool standsAt(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

}  // namespace

// A link goes as a link however it is written, and a folder goes with what it holds, the links
// in it as links: the folder a link leads to is never emptied.
TEST(NoFollow, RemovesALinkAsItselfAndAFolderWithoutFollowingItsLinks) {
    const struct {
        const char* name;
        bool folderOfItsOwn;  // else the entry is itself a link to the outside folder
        const char* written;  // what follows the entry's name in the path given
    } cases[] = {
        {"link", false, ""},  {"link-slash", false, "/"},  {"link-slashes", false, "//"},
        {"folder", true, ""}, {"folder-slash", true, "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        const OutsideFolder outside(temp.filePath(QStringLiteral("outside")));
        const QString entry = temp.filePath(QStringLiteral("work/entry"));
        if (c.folderOfItsOwn) {
            write(entry + QStringLiteral("/ours.txt"), "ours");
            write(entry + QStringLiteral("/sub/ours.txt"), "ours too");
            ASSERT_TRUE(outside.linkFrom(entry + QStringLiteral("/sub/to-outside")));
            ASSERT_TRUE(outside.linkFrom(entry + QStringLiteral("/to-outside")));
        } else {
            ASSERT_TRUE(outside.linkFrom(entry));
        }

        EXPECT_TRUE(NoFollow::removeAll(entry + QLatin1String(c.written)));
        EXPECT_FALSE(standsAt(entry));
        EXPECT_TRUE(outside.isWhole());
        EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("work"))).isDir());
    }
}

TEST(NoFollow, NothingThereIsNoFailure) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    EXPECT_TRUE(NoFollow::removeAll(temp.filePath(QStringLiteral("missing/"))));
    std::error_code error;
    EXPECT_EQ(NoFollow::removeAll(NoFollow::itself(temp.filePath(QStringLiteral("missing"))), error), 0u);
    EXPECT_FALSE(error);
}

// What stands at a path is the entry itself, however the path ends.
TEST(NoFollow, LooksAtTheEntryItself) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const OutsideFolder outside(temp.filePath(QStringLiteral("outside")));
    ASSERT_TRUE(outside.linkFrom(temp.filePath(QStringLiteral("link"))));
    ASSERT_TRUE(QFile::link(temp.filePath(QStringLiteral("gone")), temp.filePath(QStringLiteral("nowhere"))));
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("folder"))));
    write(temp.filePath(QStringLiteral("file")), "a file");
    const struct {
        const char* path;
        bool exists;
        bool realFolder;
    } cases[] = {
        {"link/", true, false},   {"link", true, false}, {"nowhere/", true, false},  {"folder/", true, true},
        {"folder//", true, true}, {"file", true, false}, {"missing/", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::filesystem::path path =
            QFile::encodeName(temp.filePath(QLatin1String(c.path))).toStdString();
        EXPECT_EQ(NoFollow::exists(path), c.exists);
        EXPECT_EQ(NoFollow::isRealFolder(path), c.realFolder);
    }
    EXPECT_EQ(NoFollow::itself(std::filesystem::path("/")), std::filesystem::path("/"));
    EXPECT_EQ(NoFollow::itself(QStringLiteral("a/b//")), std::filesystem::path("a/b"));
}
