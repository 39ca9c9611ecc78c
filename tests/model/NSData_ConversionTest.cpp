/*
 * Tests the byte-conversion helpers: hexadecimal text, zlib and gzip compression in both
 * directions, and unpacking a zip archive into one file. Each deflate output is fed straight back
 * to the inflaters, so each pair is checked against the other and against the header bytes of its
 * format. Zip archives are built in memory with libarchive by a local helper, then unpacked into a
 * temporary directory and read back from disk.
 */
#include "model/NSData_Conversion.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <utility>
#include <vector>

namespace {

using Bytes = QByteArray;

// Each byte becomes two lowercase hex digits with its leading zero kept, so 0x00 gives "00", and
// an empty array gives an empty QString.
TEST(NSData_Conversion, HexadecimalText) {
    EXPECT_EQ(NSData_Conversion::hexadecimalString(Bytes("\x00\xab", 2)), QStringLiteral("00ab"));
    EXPECT_EQ(NSData_Conversion::hexadecimalString(Bytes("\xff\x10\x7f", 3)), QStringLiteral("ff107f"));
    EXPECT_EQ(NSData_Conversion::hexadecimalString(Bytes()), QString());
}

// Builds repeatable bytes where byte i is (i*7 + i/13) mod 251: i=0 gives 0, i=13 gives 92 and
// i=100 gives 205, so every value lies in 0..250.
Bytes sample(qsizetype size) {
    Bytes data;
    data.reserve(size);
    for (qsizetype i = 0; i < size; ++i) data.append(static_cast<char>((i * 7 + i / 13) % 251));
    return data;
}

TEST(NSData_Conversion, RoundTrips) {
    // Inputs run from one byte to 3 MiB of one repeated byte, covering both tiny and highly
    // compressible streams.
    const Bytes inputs[] = {Bytes("x"), Bytes("hello hello hello"), sample(100000),
                            Bytes(3 * 1024 * 1024, 'z')};
    for (const Bytes& in : inputs) {
        const auto zlib = NSData_Conversion::zlibDeflate(in);
        const auto gzip = NSData_Conversion::gzipDeflate(in);
        ASSERT_TRUE(zlib && gzip);
        // A zlib stream here starts with the byte 0x78 and a gzip stream with the magic bytes 1f
        // 8b, so these two checks tell the formats apart.
        EXPECT_EQ(static_cast<unsigned char>(zlib->at(0)), 0x78);
        EXPECT_TRUE(gzip->startsWith("\x1f\x8b"));
        EXPECT_EQ(NSData_Conversion::zlibInflate(*zlib), in) << in.size();
        EXPECT_EQ(NSData_Conversion::gzipInflate(*gzip), in) << in.size();
        // The gzip inflater also accepts a zlib stream, but the zlib inflater refuses gzip input,
        // so the two are not symmetric.
        EXPECT_EQ(NSData_Conversion::gzipInflate(*zlib), in) << "gzip inflate takes zlib too";
        EXPECT_FALSE(NSData_Conversion::zlibInflate(*gzip).has_value());
    }
}

TEST(NSData_Conversion, EmptyInputComesBackEmpty) {
    // Empty input deflates to an empty array rather than a header-only stream, and inflating empty
    // input succeeds, so an empty value round-trips.
    for (auto fn : {NSData_Conversion::zlibDeflate, NSData_Conversion::gzipDeflate}) {
        const auto out = fn(Bytes());
        ASSERT_TRUE(out);
        EXPECT_TRUE(out->isEmpty());
    }
    ASSERT_TRUE(NSData_Conversion::zlibInflate(Bytes()));
    ASSERT_TRUE(NSData_Conversion::gzipInflate(Bytes()));
}

TEST(NSData_Conversion, DamagedOrTruncatedStreamsGiveNothing) {
    const Bytes data = sample(50000);
    const Bytes zlib = *NSData_Conversion::zlibDeflate(data);
    const Bytes gzip = *NSData_Conversion::gzipDeflate(data);
    Bytes flipped = zlib;
    flipped[flipped.size() - 1] = static_cast<char>(flipped[flipped.size() - 1] ^ 0x55);  // Adler-32 broken
    // Dropping the last 4 bytes removes the Adler-32 trailer; both inflaters must refuse every
    // case, so the zlib path inside gzipInflate checks the trailer too.
    const std::vector<std::pair<const char*, Bytes>> zlibCases = {
        {"truncated", zlib.left(zlib.size() / 2)},
        {"no trailer", zlib.left(zlib.size() - 4)},
        {"one byte", zlib.left(1)},
        {"bad checksum", flipped},
        {"garbage", Bytes("not a stream at all")},
    };
    for (const auto& [name, in] : zlibCases) {
        EXPECT_FALSE(NSData_Conversion::zlibInflate(in).has_value()) << name;
        EXPECT_FALSE(NSData_Conversion::gzipInflate(in).has_value()) << name;
    }
    // The cuts leave one byte, the 10-byte gzip header alone, half the stream, and all but the
    // last trailer byte, so a partial CRC-32 and length trailer is also refused.
    for (qsizetype cut : {qsizetype(1), qsizetype(10), gzip.size() / 2, gzip.size() - 1})
        EXPECT_FALSE(NSData_Conversion::gzipInflate(gzip.left(cut)).has_value()) << cut;
}

TEST(NSData_Conversion, InflatingStopsAtTheOutputLimit) {
    // 4 MiB of zero bytes compresses to under 10,000 bytes; a 1 MiB limit makes inflation fail,
    // while a limit equal to the full size succeeds, so output exactly at the limit is allowed.
    const Bytes bomb = *NSData_Conversion::gzipDeflate(Bytes(4 * 1024 * 1024, '\0'));
    EXPECT_LT(bomb.size(), 10000);
    EXPECT_FALSE(NSData_Conversion::gzipInflate(bomb, 1024 * 1024).has_value());
    EXPECT_EQ(NSData_Conversion::gzipInflate(bomb, 4 * 1024 * 1024)->size(), 4 * 1024 * 1024);
}

// Writes a zip archive of the given entries with libarchive; a passphrase encrypts them.
Bytes makeZip(const std::vector<std::pair<const char*, Bytes>>& entries, const char* passphrase = nullptr) {
    // The output buffer is a fixed 1 MiB that the memory writer cannot grow, so entries must stay
    // well below it; used receives the number of bytes written.
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    if (passphrase) {
        EXPECT_EQ(archive_write_set_options(a, "zip:encryption=traditional"), ARCHIVE_OK)
            << archive_error_string(a);
        EXPECT_EQ(archive_write_set_passphrase(a, passphrase), ARCHIVE_OK);
    }
    EXPECT_EQ(archive_write_open_memory(a, buffer.data(), buffer.size(), &used), ARCHIVE_OK);
    for (const auto& [name, data] : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name);
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, data.size());
        archive_write_header(a, e);
        // A zero-length entry gets only its header, with no data call.
        if (!data.isEmpty()) archive_write_data(a, data.constData(), static_cast<size_t>(data.size()));
        archive_entry_free(e);
    }
    // Closing finishes the archive before it is freed, and only the used bytes are returned, not
    // the whole buffer.
    archive_write_close(a);
    archive_write_free(a);
    return Bytes(buffer.data(), static_cast<qsizetype>(used));
}

Bytes readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing output never equals non-empty
    // content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : Bytes();
}

TEST(NSData_Conversion, UnzipWritesTheLastNonEmptyEntry) {
    QTemporaryDir dir;
    const QString dest = dir.filePath(QStringLiteral("out.db"));
    const Bytes big = sample(200000);
    ASSERT_TRUE(NSData_Conversion::unZipToFileName(makeZip({{"a.db", big}}), dest));
    EXPECT_EQ(readFile(dest), big);

    // The empty third entry leaves the second's content in place, so only non-empty entries
    // replace the file.
    ASSERT_TRUE(NSData_Conversion::unZipToFileName(
        makeZip({{"first", sample(5000)}, {"second", Bytes("short")}, {"empty", Bytes()}}), dest));
    EXPECT_EQ(readFile(dest), Bytes("short"));  // truncated anew by each entry
}

TEST(NSData_Conversion, UnzipFailures) {
    QTemporaryDir dir;
    const QString dest = dir.filePath(QStringLiteral("out"));
    const Bytes zip = makeZip({{"a", sample(100000)}});
    // Empty input, a broken local header, half an archive and a destination whose parent folders
    // do not exist are each reported as failure.
    EXPECT_FALSE(NSData_Conversion::unZipToFileName(Bytes(), dest));
    EXPECT_FALSE(NSData_Conversion::unZipToFileName(Bytes("PK\x03\x04 broken header"), dest));
    EXPECT_FALSE(NSData_Conversion::unZipToFileName(zip.left(zip.size() / 2), dest));
    EXPECT_FALSE(NSData_Conversion::unZipToFileName(zip, dir.filePath(QStringLiteral("missing/folder/out"))));
}

TEST(NSData_Conversion, EncryptedEntryIsAPasswordError) {
    QTemporaryDir dir;
    const Bytes zip = makeZip({{"secret.db", sample(4000)}}, "Wq2zJi0aYc5lQq4xSw2w");
    ASSERT_FALSE(zip.isEmpty());
    // stderr is captured because the encryption cause shows only in the "password error" message;
    // the return value alone is just false.
    testing::internal::CaptureStderr();
    const bool ok = NSData_Conversion::unZipToFileName(zip, dir.filePath(QStringLiteral("out")));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("password error"), std::string::npos) << err;
}

}  // namespace
