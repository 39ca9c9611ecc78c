/*
 * Uses zlib to inflate and deflate whole buffers, and libarchive to extract a zip held in memory
 * into one file. Both inflate entry points go through inflateWith and differ only in windowBits.
 * Both deflate entry points go through deflateWith, which chooses between a zlib and a gzip
 * header. Output buffers grow in place while zlib writes into them, with total_out marking how
 * much is filled, and are truncated to the produced length at the end. The zip reader is held by a
 * unique_ptr whose deleter calls archive_read_free, so every early return frees it.
 */
#include "model/NSData_Conversion.h"

#include <QFile>
#include <QScopeGuard>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

namespace {

std::optional<QByteArray> inflateWith(const QByteArray& data, int windowBits, qsizetype maxOutput) {
    if (data.isEmpty()) return data;
    // avail_in is a uInt, so an input longer than UINT_MAX cannot be handed to zlib in one piece;
    // it is refused instead.
    if (static_cast<unsigned long long>(data.size()) > UINT_MAX) return std::nullopt;

    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    if (inflateInit2(&stream, windowBits) != Z_OK) return std::nullopt;

    // The first guess at the output size is 1.5 times the input, capped at maxOutput. For example,
    // 10000 input bytes start with 15000 bytes of room, and each time that room fills it grows by
    // 16384.
    const qsizetype half = data.size() / 2;
    // Grow by half the input, but never by less than a block, so a tiny input cannot stall.
    const qsizetype growth = std::max<qsizetype>(half, 16384);
    QByteArray out;
    out.resize(std::min(data.size() + half, maxOutput));
    int status = Z_OK;
    do {
        // A full buffer that is already at maxOutput sets Z_MEM_ERROR and leaves the loop, which
        // then yields nullopt rather than a truncated result.
        if (static_cast<qsizetype>(stream.total_out) >= out.size()) {
            if (out.size() >= maxOutput) {
                status = Z_MEM_ERROR;
                break;
            }
            out.resize(std::min(out.size() + growth, maxOutput));
        }
        // next_out is recomputed on each pass because resize may move the buffer's storage.
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
        const qsizetype room =
            std::min<qsizetype>(out.size() - static_cast<qsizetype>(stream.total_out), UINT_MAX);
        stream.avail_out = static_cast<uInt>(room);
        // The loop runs only while inflate answers Z_OK. Stream end, a data error, or Z_BUF_ERROR
        // (a truncated input that can make no more progress) all leave it.
        status = inflate(&stream, Z_SYNC_FLUSH);
    } while (status == Z_OK);

    const qsizetype produced = static_cast<qsizetype>(stream.total_out);
    inflateEnd(&stream);
    // Only a stream that reached its end counts as success. Any other status is discarded, after
    // inflateEnd has released zlib's state.
    if (status != Z_STREAM_END) return std::nullopt;
    out.truncate(produced);
    return out;
}

std::optional<QByteArray> deflateWith(const QByteArray& data, bool gzip) {
    if (data.isEmpty()) return data;
    if (static_cast<unsigned long long>(data.size()) > UINT_MAX) return std::nullopt;

    z_stream stream{};
    // windowBits 15 + 16 asks deflateInit2 for a gzip header and trailer. Memory level 8 and the
    // default strategy keep the other settings the same as plain deflateInit.
    const int init =
        gzip ? deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
             : deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    if (init != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());

    constexpr qsizetype kChunk = 16384;
    QByteArray out;
    // Z_FINISH is repeated in 16 KiB steps. A call that fills all the room leaves avail_out at 0,
    // so the buffer grows and deflate resumes. A call that leaves room has finished the stream.
    do {
        if (static_cast<qsizetype>(stream.total_out) >= out.size()) out.resize(out.size() + kChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - static_cast<qsizetype>(stream.total_out));
        deflate(&stream, Z_FINISH);
    } while (stream.avail_out == 0);

    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

struct ArchiveReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

}  // namespace

QString NSData_Conversion::hexadecimalString(const QByteArray& data) {
    return QString::fromLatin1(data.toHex());
}

std::optional<QByteArray> NSData_Conversion::zlibInflate(const QByteArray& data, qsizetype maxOutput) {
    return inflateWith(data, 15, maxOutput);
}

std::optional<QByteArray> NSData_Conversion::gzipInflate(const QByteArray& data, qsizetype maxOutput) {
    return inflateWith(data, 15 + 32, maxOutput);
}

std::optional<QByteArray> NSData_Conversion::zlibDeflate(const QByteArray& data) {
    return deflateWith(data, false);
}

std::optional<QByteArray> NSData_Conversion::gzipDeflate(const QByteArray& data) {
    return deflateWith(data, true);
}

bool NSData_Conversion::unZipToFileName(const QByteArray& data, const QString& destPath, qint64 maxOutput,
                                        bool* overLimit, qint64* unpackedOut) {
    if (overLimit) *overLimit = false;
    if (unpackedOut) *unpackedOut = 0;
    if (data.isEmpty()) return false;
    qint64 unpacked = 0;  // over the entries before this one
    qint64 entryEnd = 0;  // of the entry being written
    // Whatever way the extraction ends, the caller learns what it wrote.
    const auto report = qScopeGuard([&] {
        if (unpackedOut) *unpackedOut = unpacked + entryEnd;
    });
    std::unique_ptr<archive, ArchiveReadDeleter> reader(archive_read_new());
    if (!reader) return false;
    // Only the zip format is enabled, so any other archive type fails at its first header.
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_memory(reader.get(), data.constData(), static_cast<size_t>(data.size())) !=
        ARCHIVE_OK)
        return false;

    archive_entry* entry = nullptr;
    for (;;) {
        const int header = archive_read_next_header(reader.get(), &entry);
        // Reaching the end of the archive is the only way to return true. This holds even when
        // every entry was skipped and nothing was written.
        if (header == ARCHIVE_EOF) return true;
        if (header != ARCHIVE_OK && header != ARCHIVE_WARN) return false;
        // Directories and entries that declare a size of zero are skipped, so they never truncate
        // destPath. An entry whose size is not set is still opened.
        if (archive_entry_filetype(entry) == AE_IFDIR ||
            (archive_entry_size_is_set(entry) && archive_entry_size(entry) == 0))
            continue;

        // Each written entry reopens destPath with Truncate, so a later entry replaces an earlier
        // one.
        QFile out(destPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (status == ARCHIVE_EOF) break;
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
                if (archive_entry_is_encrypted(entry)) std::fputs("password error\n", stderr);
                return false;
            }
            // A sparse block far out would make a file as long as its offset: counted too.
            entryEnd = std::max<qint64>(entryEnd, qint64(offset) + qint64(size));
            // Example: with maxOutput 1000, a first entry of 600 bytes, and a second entry whose
            // block ends at 500, the sum 600 + 500 exceeds 1000. Extraction stops with overLimit
            // set, and 1100 is reported, before that block is written.
            if (maxOutput >= 0 && unpacked + entryEnd > maxOutput) {
                if (overLimit) *overLimit = true;
                return false;
            }
            // Blocks of a sparse entry may start past the end written so far.
            if (offset != out.pos() && !out.seek(offset)) return false;
            if (size > 0 && out.write(static_cast<const char*>(block), static_cast<qint64>(size)) !=
                                static_cast<qint64>(size))
                return false;
        }
        // The finished entry's size is folded into unpacked before the next header is read, so the
        // limit applies across all entries.
        unpacked += entryEnd;
        entryEnd = 0;
    }
}
