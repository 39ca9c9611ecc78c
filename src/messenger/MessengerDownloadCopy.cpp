#include "messenger/MessengerDownloadCopy.h"

#include "model/ProgressRouter.h"
#include "output/ArchiveReader.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// Copies one entry, never through a link. False when anything of it could not be copied; a
// link met inside a folder is passed over, not counted as a failure.
bool copyTree(const fs::path& from, const fs::path& to) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(from, error);
    if (error || fs::is_symlink(status)) return false;
    if (fs::is_regular_file(status)) {
        // Fails on an existing target: the copy never replaces what is there.
        return fs::copy_file(from, to, fs::copy_options::none, error) && !error;
    }
    if (!fs::is_directory(status)) return false;  // sockets, devices and pipes are no download
    if (!fs::create_directory(to, error) || error) return false;
    bool whole = true;
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        if (fs::is_symlink(it->symlink_status(linkError))) continue;
        if (!copyTree(it->path(), to / it->path().filename())) whole = false;
    }
    return whole && !error;
}

bool isWithin(const fs::path& inner, const fs::path& outer) {
    const auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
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

    for (const fs::path& entry : entries) {
        const fs::path to = target / entry.filename();
        std::error_code entryError;
        if (fs::exists(fs::symlink_status(to, entryError))) continue;  // the old entry stays
        if (!fs::is_symlink(fs::symlink_status(entry, entryError)) &&
            isWithin(targetResolved, fs::weakly_canonical(entry, entryError)))
            continue;
        if (!copyTree(entry, to)) continue;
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
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(nativePath(folder), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().starts_with('.')) continue;
        entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
        std::error_code ignored;
        fs::remove_all(entry, ignored);  // a link is removed as a link
    }
}
