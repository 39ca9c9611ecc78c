/*
 * Unpacks a gzip-compressed cpio dump in three stages: zlib streams the dump into a temporary
 * file, the dump is removed, and libarchive walks the cpio entries. destination() picks each
 * entry's place from its path alone; unpack() then makes the parent folders, checks again that the
 * place lies in the data folder or inside the working folder, skips links, and writes the data.
 */
#include "iphone/fileRelayArchive.h"

#include "platform/SafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <memory>

namespace {

// The database names the file-relay reading opens, by their lower-case form.
QString canonicalDatabaseName(const QString& lastComponent) {
    // Matching lowers both sides and returns the spelling from this list, so "SMS.DB-WAL" gives
    // "sms.db-wal" and "addressbook.sqlitedb" gives "AddressBook.sqlitedb".
    static const QStringList names = {QStringLiteral("sms.db"), QStringLiteral("AddressBook.sqlitedb")};
    const QString lower = lastComponent.toLower();
    for (const QString& name : names)
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QString candidate = name + QLatin1String(suffix);
            if (lower == candidate.toLower()) return candidate;
        }
    return {};
}

bool plainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

// Decompresses the gzip stream into `to` in 1 MiB blocks. False on any read or write error.
bool gunzip(const QString& from, const QString& to) {
    gzFile in = gzopen(QFile::encodeName(from).constData(), "rb");
    if (!in) return false;
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        gzclose(in);
        return false;
    }
    constexpr unsigned kBlock = 1024 * 1024;
    std::unique_ptr<char[]> block(new char[kBlock]);
    bool ok = true;
    for (;;) {
        const int n = gzread(in, block.get(), kBlock);
        // gzread gives 0 at the stream's end and a negative value on error; both stop the loop,
        // but only the error marks failure.
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (out.write(block.get(), n) != n) {
            ok = false;
            break;
        }
    }
    gzclose(in);
    out.close();
    // The close flushes the file, so a write error that shows only then is still caught through
    // error().
    return ok && out.error() == QFileDevice::NoError;
}

// Writes the current entry's data blocks to `path`. False when the file cannot be written
// whole or the archive's data cannot be read.
bool writeEntry(archive* reader, const QString& path) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (;;) {
        const void* data = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(reader, &data, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        // Codes from ARCHIVE_WARN upward go on; only the worse ones end the write with false.
        if (r < ARCHIVE_WARN) return false;
        // The offset is not used: blocks are appended in the order they are read.
        if (size > 0 && out.write(static_cast<const char*>(data), qint64(size)) != qint64(size)) return false;
    }
    out.close();
    return out.error() == QFileDevice::NoError;
}

}  // namespace

QString fileRelayArchive::destination(const QString& entryPath, bool isDirectory, const QString& dataFolder,
                                      const QString& workingFolder, bool* isMessagesDatabase) {
    // Cleared first, so every early return leaves the flag false.
    if (isMessagesDatabase) *isMessagesDatabase = false;
    if (isDirectory) return {};
    // Without a slash lastIndexOf gives -1, and mid(0) takes the whole path as the last component.
    const qsizetype slash = entryPath.lastIndexOf(QLatin1Char('/'));
    const QString last = entryPath.mid(slash + 1);
    const QString database = canonicalDatabaseName(last);
    // Database names are tested before every folder rule, so "x/sms.db" lands in the data folder
    // wherever it sits; the flag is true for "sms.db", "sms.db-wal" and "sms.db-shm".
    if (!database.isEmpty()) {
        if (isMessagesDatabase) *isMessagesDatabase = database.startsWith(QLatin1String("sms.db"));
        return QDir(dataFolder).filePath(database);
    }
    if (!plainName(last)) return {};
    // Parts files lose their folders: "./var/mobile/Library/SMS/Parts/12/y.jpg" becomes W +
    // "/y.jpg".
    if (entryPath.contains(QLatin1String("/var/mobile/Library/SMS/Parts/"), Qt::CaseInsensitive))
        return QDir(workingFolder).filePath(last);
    if (entryPath.contains(QLatin1String("/var/mobile/Library/SMS/Attachments/"), Qt::CaseInsensitive)) {
        // The entry's whole folder path, not only what follows "Attachments/", is rebuilt under W;
        // an empty optional from SafePath::resolveInside turns into an empty, skipped place.
        const QString folderPath = entryPath.left(slash);
        if (folderPath.startsWith(QLatin1Char('/'))) return {};
        if (folderPath.split(QLatin1Char('/')).contains(QLatin1String(".."))) return {};
        const std::optional<QString> inside =
            SafePath::resolveInside(workingFolder, folderPath + QLatin1Char('/') + last);
        return inside ? *inside : QString();
    }
    return {};
}

bool fileRelayArchive::unpack(const QString& dumpPath, const QString& dataFolder,
                              const QString& workingFolder,
                              const std::function<void(const QString&)>& written) {
    // For a dump "d.gz" the temporary file is "d.gzfile".
    const QString temporary = dumpPath + QStringLiteral("file");
    {
        // The folder must take a new file, and a leftover of an earlier run must go.
        QFile probe(temporary);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        probe.close();
        if (!QFile::remove(temporary)) return false;
    }
    // A half-written temporary file is removed; the dump is left in place.
    if (!gunzip(dumpPath, temporary)) {
        QFile::remove(temporary);
        return false;
    }
    // The dump is removed only after a whole decompression, and a failed removal ends the run too.
    if (!QFile::remove(dumpPath)) {
        QFile::remove(temporary);
        return false;
    }

    archive* reader = archive_read_new();
    // Closes the reader and removes the temporary file on every way out.
    const auto finish = [&](bool result) {
        archive_read_free(reader);
        const bool removed = QFile::remove(temporary);
        // True only when the unpacking succeeded and the temporary file was removed.
        return result && removed;
    };
    // Only the cpio format is enabled; the gzip layer was already stripped.
    archive_read_support_format_cpio(reader);
    if (archive_read_open_filename(reader, QFile::encodeName(temporary).constData(), 64 * 1024) != ARCHIVE_OK)
        return finish(false);

    bool foundMessages = false;
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(reader, &entry);
        if (r == ARCHIVE_EOF) break;
        // Warnings go on; worse codes end the run with false.
        if (r < ARCHIVE_WARN) return finish(false);
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* raw = archive_entry_pathname(entry);
        // With neither a UTF-8 nor a raw name the path is empty, and destination() skips it.
        const QString path = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(raw ? raw : "");
        const bool isDirectory = archive_entry_filetype(entry) == AE_IFDIR;
        bool isMessages = false;
        const QString to = destination(path, isDirectory, dataFolder, workingFolder, &isMessages);
        // A skipped entry's data is never read; the next header call passes over it.
        if (to.isEmpty()) continue;
        // Folders below W are made one by one and checked again once made, so that no link
        // already on disk carries the file elsewhere.
        const QString parent = QFileInfo(to).absolutePath();
        if (!QDir().mkpath(parent)) return finish(false);
        // A place neither in the data folder nor resolving inside W is skipped without failing the
        // run.
        if (!SafePath::isInside(dataFolder, to) &&
            (!SafePath::resolveInside(workingFolder, QDir(workingFolder).relativeFilePath(to))))
            continue;
        // An existing link at the place is skipped rather than written through.
        if (QFileInfo(to).isSymLink()) continue;
        if (!writeEntry(reader, to)) return finish(false);
        if (isMessages) foundMessages = true;
        if (written) written(to);
    }
    // An archive read whole but without "sms.db" gives false, even though other files were
    // written.
    return finish(foundMessages);
}
