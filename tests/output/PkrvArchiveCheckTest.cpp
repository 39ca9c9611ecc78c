/*
 * Checks PkrvArchiveCheck's diagnosis of an archive path and the message describe() builds for
 * each problem, and checks that PkrvArchiveReader refuses the same hostile property lists.
 * Archives are built in a temporary folder in both forms: a zip, and the older single
 * property-list dictionary that maps file names to their bytes. Each check is expected to give one
 * Problem value, and describe() is expected to return empty text only for None and otherwise to
 * name the file. The reader tests also require that a refused archive leaves its destination
 * folder empty.
 */
#include "ZipFixture.h"

#include "model/PropertyList.h"
#include "output/PkrvArchiveCheck.h"
#include "output/PkrvArchiveReader.h"
#include "support/DeepPropertyList.h"
#include "support/UnfoldingPropertyList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using Problem = PkrvArchiveCheck::Problem;

// An ASSERT inside a void helper only ends the helper, not the calling test. The file is flushed
// and closed when the QFile goes out of scope.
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
    // The 40,000-byte database entry makes the zip large enough that cutting it in half, or
    // trimming 10 bytes from its end, breaks structure rather than only padding.
    writeZip(whole, {{"attachment/device.pkrv.info", "description"}, {"amessaget.db", QByteArray(40000, 'm')}});
    const QByteArray zip = readAll(whole);
    const QString bare = temp.filePath(QStringLiteral("bare.pkra"));
    writeZip(bare, {{"amessaget.db", "x"}, {"attachment/other.info", "y"}});
    // The older form: one dictionary of the archive's files.
    const QString older = temp.filePath(QStringLiteral("older.pkra"));
    // The older form is one dictionary from entry names to bytes; having the device.pkrv.info key
    // is what separates a described archive from a bare one.
    writeFile(older, PropertyList::toXml(QVariantMap{{QStringLiteral("attachment/device.pkrv.info"), QByteArray("d")},
                                                      {QStringLiteral("sh.bws"), QByteArray("s")}}));
    const QString olderBare = temp.filePath(QStringLiteral("older-bare.pkra"));
    writeFile(olderBare, PropertyList::toXml(QVariantMap{{QStringLiteral("sh.bws"), QByteArray("s")}}));
    // Bytes that begin with the PNG signature and are padded to 3000 bytes form a real non-archive
    // file, distinct from the empty and missing cases.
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
    // The empty file has to be written here, because the loop below skips writing any case whose
    // bytes are empty.
    writeFile(temp.filePath(QStringLiteral("empty.pkra")), QByteArray());
    for (const auto& c : cases) {
        const QString path = temp.filePath(QString::fromLatin1(c.name));
        // Cases with empty bytes were written beforehand or, like missing.pkra, deliberately never
        // created.
        if (!c.bytes.isEmpty()) writeFile(path, c.bytes);
        EXPECT_EQ(PkrvArchiveCheck::check(path), c.problem) << c.name;
        const QString text = PkrvArchiveCheck::describe(c.problem, path);
        // describe() must return text exactly when there is a problem, and that text must include
        // the file name so the user can tell which archive failed.
        EXPECT_EQ(text.isEmpty(), c.problem == Problem::None) << c.name;
        if (c.problem != Problem::None) {
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.name))) << c.name;
        }
    }
    // A folder is no archive; reading checks nothing it should not: the files are unchanged.
    EXPECT_EQ(PkrvArchiveCheck::check(temp.path()), Problem::NotAnArchive);
    // Comparing the bytes after every check proves that checking only reads the archive.
    EXPECT_EQ(readAll(whole), zip);
}

// A description (or an older archive as a whole) nesting tens of thousands of arrays is refused
// before anything is unpacked or parsed, in either form of property list, with the reason.
TEST(PkrvArchiveCheckTest, APropertyListNestingTooDeeplyIsRefusedWithTheReason) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    int n = 0;
    // Both binary and XML encodings are tried at 50,000 and 100,000 levels, so n runs from 1 to 4
    // and gives each combination its own file names.
    for (const bool binary : {true, false}) {
        for (const int levels : {50000, 100000}) {
            SCOPED_TRACE(testing::Message() << (binary ? "binary " : "xml ") << levels);
            const QByteArray deep = DeepPropertyList::of(binary, levels);
            const QString zipped = temp.filePath(QStringLiteral("zipped%1.pkra").arg(++n));
            writeZip(zipped, {{"attachment/device.pkrv.info", deep}, {"amessaget.db", "m"}});
            const QString older = temp.filePath(QStringLiteral("older%1.pkra").arg(n));
            writeFile(older, deep);
            const QString olderDescribed = temp.filePath(QStringLiteral("described%1.pkra").arg(n));
            // Here the deep list is hidden one level down, as the bytes of the description entry
            // inside an otherwise valid binary dictionary, so the check has to parse that inner
            // value as well.
            writeFile(olderDescribed, PropertyList::toBinary(
                                          QVariantMap{{QStringLiteral("attachment/device.pkrv.info"), deep},
                                                      {QStringLiteral("sh.bws"), QByteArray("s")}}));
            // All three forms must be classed as TooDeep, and the text must name the 512-level
            // limit as the reason.
            for (const QString& path : {zipped, older, olderDescribed}) {
                EXPECT_EQ(PkrvArchiveCheck::check(path), Problem::TooDeep) << path.toStdString();
                const QString text = PkrvArchiveCheck::describe(Problem::TooDeep, path);
                EXPECT_TRUE(text.contains(QFileInfo(path).fileName()));
                EXPECT_TRUE(text.contains(QStringLiteral("deeper than 512 levels"))) << text.toStdString();
            }
            // The reader itself refuses the older form with the reason, and leaves the folder empty.
            const QString data = temp.filePath(QStringLiteral("data%1/").arg(n));
            ASSERT_TRUE(QDir().mkpath(data));
            QString error;
            // Only the bare older form goes through the reader; failure must come with the same
            // reason text and leave nothing in the destination folder.
            EXPECT_FALSE(PkrvArchiveReader::decompressPKRV(older, data, 1, 100, &error));
            EXPECT_TRUE(error.contains(QStringLiteral("deeper than 512 levels"))) << error.toStdString();
            EXPECT_TRUE(QDir(data).isEmpty());
        }
    }
}

// A description (or an older archive as a whole) naming one text, key or data object tens of
// thousands of times, some 70 kilobytes that would unfold into 1.3 GB, is refused before anything
// is unpacked or parsed, with the reason. The same lists naming it a few times open.
TEST(PkrvArchiveCheckTest, APropertyListUnfoldingPastItsSizeIsRefusedWithTheReason) {
    using UnfoldingPropertyList::Kind;
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray description =
        PropertyList::toBinary(QVariantMap{{QStringLiteral("Device Name"), QStringLiteral("Anna's phone")}});
    const QByteArray older =
        PropertyList::toBinary(QVariantMap{{QStringLiteral("attachment/device.pkrv.info"), description},
                                           {QStringLiteral("sh.bws"), QByteArray("s")}});
    // Each archive is built twice from the same parts: with 3 namings it must open normally, and
    // with kNamings it must be refused, so the limit is set by repetition count and not by
    // content.
    for (const bool unfolding : {false, true}) {
        SCOPED_TRACE(unfolding ? "unfolding" : "a few namings");
        // Text names are used for the zipped description, data for the older archive as a whole,
        // and keys for the embedded description, so each kind of shared object is counted.
        const int namings = unfolding ? UnfoldingPropertyList::kNamings : 3;
        const QString tag = unfolding ? QStringLiteral("unfolding") : QStringLiteral("few");
        const QString zipped = temp.filePath(tag + QStringLiteral("-zipped.pkra"));
        writeZip(zipped, {{"attachment/device.pkrv.info",
                           UnfoldingPropertyList::grow(description, Kind::Text, namings)},
                          {"amessaget.db", "m"}});
        // The older form, its data named over and over, or its description's keys.
        const QString keyed = temp.filePath(tag + QStringLiteral("-older.pkra"));
        const QByteArray olderGrown = UnfoldingPropertyList::grow(older, Kind::Data, namings);
        ASSERT_FALSE(olderGrown.isEmpty());
        writeFile(keyed, olderGrown);
        const QString described = temp.filePath(tag + QStringLiteral("-described.pkra"));
        writeFile(described, PropertyList::toBinary(
                                 QVariantMap{{QStringLiteral("attachment/device.pkrv.info"),
                                              UnfoldingPropertyList::grow(description, Kind::Key, namings)},
                                             {QStringLiteral("sh.bws"), QByteArray("s")}}));
        // The expected problem switches between None and TooManyValues on the unfolding flag
        // alone, since the three paths are otherwise built the same way.
        for (const QString& path : {zipped, keyed, described}) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(PkrvArchiveCheck::check(path), unfolding ? Problem::TooManyValues : Problem::None);
        }
        // describe() is called directly with TooManyValues even in the few-namings pass, so the
        // message wording is checked on its own as well.
        const QString text = PkrvArchiveCheck::describe(Problem::TooManyValues, keyed);
        EXPECT_EQ(text,
                  QStringLiteral("The archive \u201c%1\u201d cannot be read: it holds a property list that "
                                 "repeats its own parts, unfolding far past its own size.")
                      .arg(QFileInfo(keyed).fileName()));
        // The reader itself refuses the older form with the reason, and leaves the folder empty.
        const QString data = temp.filePath(tag + QStringLiteral("-data/"));
        ASSERT_TRUE(QDir().mkpath(data));
        QString error;
        // The reader succeeds exactly when the list does not unfold.
        EXPECT_EQ(PkrvArchiveReader::decompressPKRV(keyed, data, 1, 100, &error), !unfolding);
        if (unfolding) {
            EXPECT_EQ(error,
                      QStringLiteral("The archive cannot be read: its property list repeats its own parts, "
                                     "unfolding far past its own size."));
            EXPECT_TRUE(QDir(data).isEmpty());
        } else {
            // When reading succeeds, sh.bws landing in the folder shows that the grown older
            // archive still decodes to its two real entries.
            EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("sh.bws"))) << error.toStdString();
        }
    }
}
