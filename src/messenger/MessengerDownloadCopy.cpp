#include "messenger/MessengerDownloadCopy.h"

#include "model/ProgressRouter.h"
#include "output/ArchiveReader.h"
#include "platform/Dispatch.h"
#include "platform/NoFollow.h"
#include "platform/UnpackBudget.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 1 << 20;

fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString sizeText(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}

// What the files of an entry amount to, never through a link: their lengths (what a copy
// writes: each hard link is copied as a file of its own) and the disk space they take (a
// sparse file takes less than its length, and the names of one file with several hard links
// take its blocks once).
struct Sizes {
    qint64 length = 0;
    qint64 onDisk = 0;
    std::set<std::pair<dev_t, ino_t>> linked;  // files of several names already counted on disk
};

void measure(const fs::path& path, Sizes& sizes) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return;
    if (S_ISREG(info.st_mode)) {
        sizes.length += qint64(info.st_size);
        if (info.st_nlink < 2 || sizes.linked.insert({info.st_dev, info.st_ino}).second)
            sizes.onDisk += qint64(info.st_blocks) * 512;
        return;
    }
    if (!S_ISDIR(info.st_mode)) return;
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        measure(it->path(), sizes);
}

// One copy, spending from one budget; it ends at the program's end.
struct CopyRun {
    UnpackBudget& budget;
    bool overBudget = false;
    bool stopped = false;
    // Asked before each block: a download of gigabytes must not hold the program's end.
    bool stop() {
        if (!stopped && Dispatch::isQuitting()) stopped = true;
        return stopped;
    }
};

// Copies a regular file block by block into a file that must not exist yet (the copy never
// replaces what is there). Each block is spent from the budget before it is written; a file
// that outgrows it marks the run. A file that fails is removed.
bool copyFile(const fs::path& from, const fs::path& to, CopyRun& run) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(kBlock);
    bool ok = true;
    for (;;) {
        if (run.stop()) {
            ok = false;
            break;
        }
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (!run.budget.spend(got)) {
            run.overBudget = true;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) break;
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(to.c_str());  // no file is left half-copied
    return ok;
}

// Copies one entry, never through a link. False when anything of it could not be copied; a
// link met inside a folder is passed over, not counted as a failure. A run past its budget
// stops at once.
bool copyTree(const fs::path& from, const fs::path& to, CopyRun& run) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(from, error);
    if (error || fs::is_symlink(status)) return false;
    if (fs::is_regular_file(status)) return copyFile(from, to, run);
    if (!fs::is_directory(status)) return false;  // sockets, devices and pipes are no download
    if (!fs::create_directory(to, error) || error) return false;
    bool whole = true;
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        if (fs::is_symlink(it->symlink_status(linkError))) continue;
        if (!copyTree(it->path(), to / it->path().filename(), run)) whole = false;
        if (run.overBudget || run.stopped) return false;
    }
    return whole && !error;
}

bool isWithin(const fs::path& inner, const fs::path& outer) {
    const auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

QString refusal(const UnpackBudget& budget, qint64 length) {
    if (budget.limitedBySpace())
        return QStringLiteral(
                   "Not enough free disk space: copying the download (%1) would leave less than %2 "
                   "free of the %3 there were. Nothing was copied.")
            .arg(sizeText(length), sizeText(UnpackBudget::limits().reserve), sizeText(budget.freeSpace()));
    return QStringLiteral(
               "The folder's files are %1 long but take only %2 on disk: a file in it is sparse, "
               "has many hard links, or is hostile, far longer than a download holds. The folder was "
               "refused and nothing was copied.")
        .arg(sizeText(length), sizeText(budget.packedSize()));
}

}  // namespace

MessengerDownloadCopy::CopyResult MessengerDownloadCopy::copyFolder(const QString& sourceFolder,
                                                                    const QString& targetFolder,
                                                                    quint64 notifyType) {
    ProgressRouter& progress = ProgressRouter::sharedInstance();
    progress.setupProgressSection(1, 100, 100, notifyType);
    CopyResult result;
    const fs::path source = nativePath(sourceFolder);
    const fs::path target = nativePath(targetFolder);
    std::error_code error;
    fs::create_directories(target, error);
    const fs::path targetResolved = fs::weakly_canonical(target, error);

    std::vector<fs::path> entries;
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());  // the same order on every run
    result.entries = qint64(entries.size());

    // The entries this copy takes, and what they amount to.
    std::vector<fs::path> chosen;
    Sizes sizes;
    for (const fs::path& entry : entries) {
        std::error_code entryError;
        if (fs::exists(fs::symlink_status(target / entry.filename(), entryError)))
            continue;  // the old entry stays
        if (!fs::is_symlink(fs::symlink_status(entry, entryError)) &&
            isWithin(targetResolved, fs::weakly_canonical(entry, entryError)))
            continue;
        chosen.push_back(entry);
        measure(entry, sizes);
    }
    UnpackBudget budget(sizes.onDisk, targetFolder);
    if (!budget.admits(sizes.length)) {
        result.error = refusal(budget, sizes.length);
        return result;
    }

    CopyRun run{budget};
    std::vector<fs::path> made;
    for (const fs::path& entry : chosen) {
        const fs::path to = target / entry.filename();
        made.push_back(to);  // not there before (see above): this copy's own
        const bool whole = copyTree(entry, to, run);
        if (run.stopped) {
            // The program ends: a part of the download is no copy of it.
            std::error_code ignored;
            for (const fs::path& done : made) NoFollow::removeAll(done, ignored);
            result.copied = 0;
            result.stopped = true;
            return result;
        }
        if (run.overBudget) {
            // A file grew since it was measured: what this copy made goes again.
            std::error_code ignored;
            for (const fs::path& done : made) NoFollow::removeAll(done, ignored);
            result.copied = 0;
            result.error = refusal(budget, std::max(sizes.length, budget.spent()));
            return result;
        }
        if (!whole) continue;
        ++result.copied;
        const float done = float(result.copied) / float(result.entries) * 100.0f;
        progress.setProgressPos(1, double(done), notifyType);
    }
    return result;
}

bool MessengerDownloadCopy::unzip(const QString& zipPath, const QString& targetFolder, quint64 notifyType,
                                  QString* error) {
    const ArchiveReader::Unpacked unpacked =
        ArchiveReader::unpack(zipPath, targetFolder, 1, 100, QByteArray(), notifyType);
    if (error) *error = unpacked.error;
    return unpacked.ok;
}

bool MessengerDownloadCopy::hasEndRecord(const QString& zipPath) { return ArchiveReader::hasEndRecord(zipPath); }

void MessengerDownloadCopy::removeCopy(const QString& folder) {
    if (folder.isEmpty()) return;
    // A link in the copy's place leads to no copy of ours: nothing is emptied through it.
    const fs::path copy = NoFollow::itself(folder);
    if (!NoFollow::isRealFolder(copy)) return;
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(copy, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with('.')) continue;
        entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
        std::error_code ignored;
        NoFollow::removeAll(entry, ignored);  // a link is removed as a link
    }
}
