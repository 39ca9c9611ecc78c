#include "output/ArchiveReader.h"

#include "model/ProgressRouter.h"
#include "output/StagedUnpack.h"
#include "platform/UnpackBudget.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>

#include <locale.h>
#include <sys/stat.h>

namespace {

constexpr qint64 kBlockSize = 10240;

// libarchive reads through QFile so that a zip in the resources unpacks like one on disk.
struct Source {
    QFile file;
    QByteArray buffer;
};

la_ssize_t readBlock(archive*, void* data, const void** block) {
    auto* source = static_cast<Source*>(data);
    const qint64 n = source->file.read(source->buffer.data(), kBlockSize);
    *block = source->buffer.constData();
    return n < 0 ? ARCHIVE_FATAL : static_cast<la_ssize_t>(n);
}

la_int64_t seekTo(archive*, void* data, la_int64_t offset, int whence) {
    auto* source = static_cast<Source*>(data);
    qint64 base = 0;
    if (whence == SEEK_CUR) base = source->file.pos();
    if (whence == SEEK_END) base = source->file.size();
    if (!source->file.seek(base + offset)) return ARCHIVE_FATAL;
    return source->file.pos();
}

la_int64_t skipAhead(archive*, void* data, la_int64_t request) {
    auto* source = static_cast<Source*>(data);
    const qint64 target = qMin(source->file.pos() + request, source->file.size());
    const qint64 skipped = target - source->file.pos();
    return source->file.seek(target) ? skipped : 0;
}

// libarchive turns names into the current locale's characters, and under the "C" locale a
// name like "Grüße.jpg" cannot be turned and the entry would be lost. A UTF-8 locale for this
// thread only (C.UTF-8 is built into the C library) keeps names whole without touching the
// process-wide locale that other threads read.
class ThreadUtf8Locale {
public:
    ThreadUtf8Locale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0))) {
        if (utf8_) previous_ = uselocale(utf8_);
    }
    ~ThreadUtf8Locale() {
        if (!utf8_) return;
        uselocale(previous_);
        freelocale(utf8_);
    }
    ThreadUtf8Locale(const ThreadUtf8Locale&) = delete;
    ThreadUtf8Locale& operator=(const ThreadUtf8Locale&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

void printStatus(archive* a, int status) {
    std::fprintf(stderr, "%s %d\n", archive_error_string(a) ? archive_error_string(a) : "", status);
}

// stat() follows a link: a link to a zip is the zip.
bool isRegularFile(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QString errorText(archive* a) {
    return archive_error_string(a) ? QString::fromUtf8(archive_error_string(a)) : QStringLiteral("no detail");
}

}  // namespace

bool ArchiveReader::decompressZIP(const QString& zipPath, const QString& destDir, quint64 sectionIndex,
                                  quint64 sectionPercent, const QByteArray& password, quint64 notifyType) {
    return unpack(zipPath, destDir, sectionIndex, sectionPercent, password, notifyType).ok;
}

bool ArchiveReader::decompressZIP(const QString& zipPath, const QString& destDir, quint64 sectionIndex,
                                  quint64 sectionPercent, const QByteArray& password, quint64 notifyType,
                                  const EntryFilter& keep) {
    return unpack(zipPath, destDir, sectionIndex, sectionPercent, password, notifyType, keep).ok;
}

bool ArchiveReader::hasEndRecord(const QString& zipPath) {
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The record is 22 bytes and may be followed by a comment of at most 65535 bytes.
    constexpr qint64 kRecord = 22;
    constexpr qint64 kLongestTail = kRecord + 65535;
    const qint64 size = file.size();
    if (size < kRecord) return false;
    const qint64 start = std::max<qint64>(0, size - kLongestTail);
    if (!file.seek(start)) return false;
    const QByteArray tail = file.read(size - start);
    for (qint64 at = tail.size() - kRecord; at >= 0; --at) {
        if (tail[at] != 'P' || tail[at + 1] != 'K' || tail[at + 2] != 5 || tail[at + 3] != 6) continue;
        // The comment length must reach exactly the end of the file.
        const auto low = quint8(tail[at + 20]);
        const auto high = quint8(tail[at + 21]);
        if (at + kRecord + (low | (high << 8)) == tail.size()) return true;
    }
    return false;
}

ArchiveReader::Unpacked ArchiveReader::unpack(const QString& zipPath, const QString& destDir,
                                              quint64 sectionIndex, quint64 sectionPercent,
                                              const QByteArray& password, quint64 notifyType,
                                              const EntryFilter& keep) {
    Unpacked result;
    Source source;
    source.file.setFileName(zipPath);
    source.buffer.resize(kBlockSize);
    const qint64 zipSize = source.file.size();
    const bool reportProgress = notifyType != 0;
    if (reportProgress)
        ProgressRouter::sharedInstance().setupProgressSection(sectionIndex, sectionPercent, 100, notifyType);

    // Named pipes and devices are no zip (and reading one could wait for ever).
    if (!zipPath.startsWith(QLatin1Char(':')) && !isRegularFile(zipPath)) {
        result.error = QStringLiteral("The file does not exist or is not a regular file.");
        return result;
    }
    if (!source.file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("The file cannot be read.");
        return result;
    }
    // The central directory at the end is what makes the zip whole: one cut short would still
    // give its first entries to a streaming read.
    if (!hasEndRecord(zipPath)) {
        result.error = QStringLiteral("The file is not a zip file, or it is cut short: its end is missing.");
        return result;
    }
    const ThreadUtf8Locale utf8;
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    archive* in = reader.get();
    archive_read_support_format_zip(in);
    // Entry names are taken as UTF-8 whether or not the entry says so.
    archive_read_set_options(in, "zip:hdrcharset=UTF-8");
    if (!password.isEmpty()) archive_read_add_passphrase(in, password.constData());
    archive_read_set_callback_data(in, &source);
    archive_read_set_read_callback(in, readBlock);
    archive_read_set_seek_callback(in, seekTo);
    archive_read_set_skip_callback(in, skipAhead);
    if (archive_read_open1(in) != ARCHIVE_OK) {
        result.error = QStringLiteral("The file is not a zip file that can be read (%1).").arg(errorText(in));
        return result;
    }

    std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
    archive* out = writer.get();
    // No owner, mode bits or times from the zip; refuse "..", writing through symbolic links,
    // and replace an existing file instead of writing into it. Our own check below keeps
    // every entry inside the staging folder, so absolute target paths are handed over.
    archive_write_disk_set_options(
        out, ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_UNLINK);

    StagedUnpack staged(destDir);
    const UnpackBudget budget(zipSize, destDir);
    qint64 written = 0;
    bool ok = true;
    double lastReported = -1;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(in, &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_OK) {
            printStatus(in, status);
            if (status != ARCHIVE_WARN) {
                result.error = QStringLiteral("The zip file is damaged (%1).").arg(errorText(in));
                ok = false;
                break;
            }
        }
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name) name = archive_entry_pathname(entry);
        if (archive_entry_size(entry) <= 0 || !name || !*name) continue;
        if (archive_entry_filetype(entry) != AE_IFREG) continue;
        const std::optional<QString> relative = StagedUnpack::normalisedName(QString::fromUtf8(name));
        if (!relative) continue;
        if (keep && !keep(*relative)) continue;
        // A place that is taken on disk (a link or a file on the way) fails the whole unpacking
        // with its reason: passing over the entry would drop a file and still report success.
        if (const QString taken = staged.placeProblem(*relative); !taken.isEmpty()) {
            result.error = taken;
            ok = false;
            break;
        }
        // What the entry says it holds is refused before a byte of it is written.
        if (!budget.admits(written + archive_entry_size(entry))) {
            result.error = budget.refusal();
            ok = false;
            break;
        }
        const std::optional<QString> target = staged.stagePath(*relative);
        if (!target) {
            result.error = QStringLiteral("\"%1\" cannot be written into the folder.").arg(*relative);
            ok = false;
            break;
        }

        archive_entry* outEntry = archive_entry_new();
        archive_entry_copy_pathname(outEntry, QFile::encodeName(*target).constData());
        archive_entry_set_filetype(outEntry, AE_IFREG);
        archive_entry_set_perm(outEntry, 0644);
        archive_entry_set_size(outEntry, archive_entry_size(entry));
        const int headerStatus = archive_write_header(out, outEntry);
        archive_entry_free(outEntry);
        if (headerStatus < ARCHIVE_OK) {
            printStatus(out, headerStatus);
            result.error = QStringLiteral("\"%1\" cannot be written into the folder.").arg(*relative);
            ok = false;
            break;
        }

        qint64 entryEnd = 0;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int dataStatus = archive_read_data_block(in, &block, &size, &offset);
            if (dataStatus == ARCHIVE_EOF) break;
            if (dataStatus == ARCHIVE_FAILED) {
                std::fputs("password error\n", stderr);
                result.error = QStringLiteral("The zip file needs another password (\"%1\").").arg(*relative);
                ok = false;
                break;
            }
            if (dataStatus < ARCHIVE_OK) {
                printStatus(in, dataStatus);
                result.error = QStringLiteral("The zip file is damaged at \"%1\" (%2).").arg(*relative, errorText(in));
                ok = false;
                break;
            }
            // An entry's size in its header may lie: what it really unpacks to is counted.
            entryEnd = std::max<qint64>(entryEnd, qint64(offset) + qint64(size));
            if (!budget.admits(written + entryEnd)) {
                result.error = budget.refusal();
                ok = false;
                break;
            }
            if (reportProgress && zipSize > 0) {
                const double pos = std::ceil(double(archive_filter_bytes(in, -1)) * 100.0 / double(zipSize));
                if (pos != lastReported) {
                    ProgressRouter::sharedInstance().setProgressPos(sectionIndex, pos, notifyType);
                    lastReported = pos;
                }
            }
            if (archive_write_data_block(out, block, size, offset) < ARCHIVE_OK) {
                printStatus(out, ARCHIVE_FAILED);
                result.error = QStringLiteral("\"%1\" cannot be written into the folder.").arg(*relative);
                ok = false;
                break;
            }
        }
        written += entryEnd;
        if (archive_write_finish_entry(out) < ARCHIVE_OK && ok) {
            result.error = QStringLiteral("\"%1\" cannot be written into the folder.").arg(*relative);
            ok = false;
        }
        if (!ok) break;
    }
    archive_read_close(in);
    archive_write_close(out);
    if (ok) {
        result.files = staged.staged().size();
        result.error = staged.commit();
        ok = result.error.isEmpty();
        if (!ok) result.files = 0;
    }
    result.ok = ok;
    // The central directory at the end of a zip is read before the entries, so the last
    // data block is not the end of the file: a complete unpacking ends at 100.
    if (ok && reportProgress && lastReported != 100)
        ProgressRouter::sharedInstance().setProgressPos(sectionIndex, 100, notifyType);
    return result;
}
