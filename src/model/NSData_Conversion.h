#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Byte-buffer conversions shared by the subsystems: hexadecimal text, zlib and gzip of a
// whole buffer, and a zip archive held in memory extracted into one file. Any thread.
//
// Inflating stops with nothing (never partial data) on a damaged, truncated or unfinished
// stream, and when the output would pass maxOutput, so a small hostile blob cannot make
// the program allocate without bound.
class NSData_Conversion {
public:
    static constexpr qsizetype kDefaultMaxInflated = 256 * 1024 * 1024;

    // Lower-case hexadecimal, two digits per byte.
    static QString hexadecimalString(const QByteArray& data);

    // zlib stream (header, deflate data, Adler-32). An empty input comes back empty.
    static std::optional<QByteArray> zlibInflate(const QByteArray& data,
                                                 qsizetype maxOutput = kDefaultMaxInflated);
    // gzip stream, or a zlib stream (the header kind is detected).
    static std::optional<QByteArray> gzipInflate(const QByteArray& data,
                                                 qsizetype maxOutput = kDefaultMaxInflated);
    static std::optional<QByteArray> zlibDeflate(const QByteArray& data);
    static std::optional<QByteArray> gzipDeflate(const QByteArray& data);

    // Reads the buffer as a zip archive (no passphrase) and writes each non-empty entry to
    // destPath in turn, so the file ends up holding the last one; callers hand archives of
    // one file. An encrypted entry prints "password error" on standard error and ends the
    // extraction. True only when the end of the archive was reached. maxOutput (when not
    // negative) bounds the bytes unpacked over all entries: past it the extraction ends with
    // false and overLimit (when given) set. unpacked (when given) receives the bytes written
    // over all entries, also when the extraction failed.
    static bool unZipToFileName(const QByteArray& data, const QString& destPath, qint64 maxOutput = -1,
                                bool* overLimit = nullptr, qint64* unpacked = nullptr);
};
