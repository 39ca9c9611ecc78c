#include "ZipFixture.h"

#include "model/PropertyList.h"
#include "output/PkrvArchiveCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using Problem = PkrvArchiveCheck::Problem;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

TEST(PkrvArchiveCheckTest, TellsWhatKeepsAFileFromOpening) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString whole = temp.filePath(QStringLiteral("whole.pkra"));
    writeZip(whole, {{"attachment/device.pkrv.info", "description"}, {"amessaget.db", QByteArray(40000, 'm')}});
    const QByteArray zip = readAll(whole);
    const QString bare = temp.filePath(QStringLiteral("bare.pkra"));
    writeZip(bare, {{"amessaget.db", "x"}, {"attachment/other.info", "y"}});
    // The older form: one dictionary of the archive's files.
    const QString older = temp.filePath(QStringLiteral("older.pkra"));
    writeFile(older, PropertyList::toXml(QVariantMap{{QStringLiteral("attachment/device.pkrv.info"), QByteArray("d")},
                                                      {QStringLiteral("sh.bws"), QByteArray("s")}}));
    const QString olderBare = temp.filePath(QStringLiteral("older-bare.pkra"));
    writeFile(olderBare, PropertyList::toXml(QVariantMap{{QStringLiteral("sh.bws"), QByteArray("s")}}));
    QByteArray picture("\x89PNG\r\n\x1a\n");
    picture += QByteArray(3000 - picture.size(), 'p');

    const struct {
        const char* name;
        QByteArray bytes;  // written unless empty
        Problem problem;
    } cases[] = {
        {"whole.pkra", {}, Problem::None},
        {"older.pkra", {}, Problem::None},
        {"missing.pkra", {}, Problem::Missing},
        {"picture.pkra", picture, Problem::NotAnArchive},
        {"empty.pkra", {}, Problem::NotAnArchive},
        {"cut.pkra", zip.left(zip.size() / 2), Problem::Damaged},
        {"cut-end.pkra", zip.left(zip.size() - 10), Problem::Damaged},
        {"head-only.pkra", zip.left(4), Problem::Damaged},
        {"bare.pkra", {}, Problem::NoDescription},
        {"older-bare.pkra", {}, Problem::NoDescription},
    };
    writeFile(temp.filePath(QStringLiteral("empty.pkra")), QByteArray());
    for (const auto& c : cases) {
        const QString path = temp.filePath(QString::fromLatin1(c.name));
        if (!c.bytes.isEmpty()) writeFile(path, c.bytes);
        EXPECT_EQ(PkrvArchiveCheck::check(path), c.problem) << c.name;
        const QString text = PkrvArchiveCheck::describe(c.problem, path);
        EXPECT_EQ(text.isEmpty(), c.problem == Problem::None) << c.name;
        if (c.problem != Problem::None) {
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.name))) << c.name;
        }
    }
    // A folder is no archive; reading checks nothing it should not: the files are unchanged.
    EXPECT_EQ(PkrvArchiveCheck::check(temp.path()), Problem::NotAnArchive);
    EXPECT_EQ(readAll(whole), zip);
}
