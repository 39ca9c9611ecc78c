#include "android/TransferStaging.h"

#include "platform/NoFollow.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kWholeMark[] = "whole";
constexpr char kSetAsideMark[] = "set-aside";
constexpr char kEarlier[] = "earlier";
constexpr char kFiles[] = "device";
const char* const kDatabases[] = {"amessage.db", "acontact.db"};

// The entry itself: "device-transfer/" would name what a link there leads to.
fs::path fsPath(const QString& path) { return NoFollow::itself(path); }

QString nameOf(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.filename().string())); }

// Whether something stands at the path, a link counted as itself.
bool existsHere(const fs::path& path) { return NoFollow::exists(path); }

// A folder of its own, not a link to one.
bool isRealFolder(const fs::path& path) { return NoFollow::isRealFolder(path); }

bool syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Writes a mark whole or not at all: under another name first, synced, then renamed.
bool writeMark(const fs::path& path, const QByteArray& text) {
    fs::path written = path;
    written += ".new";
    const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    std::error_code error;
    if (ok) fs::rename(written, path, error);
    return ok && !error && syncFolder(path.parent_path());
}

// The entries of a folder, read before any of them moves.
std::optional<std::vector<fs::path>> entriesOf(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) return std::nullopt;
    return entries;
}

// Moves `from` to `to`: a folder onto a folder entry by entry, anything else by one rename
// that replaces what stood there (a link as a link). Taken again after a cut, it goes on with
// what is left.
bool moveInto(const fs::path& from, const fs::path& to, const std::function<bool()>& step) {
    std::error_code error;
    if (isRealFolder(from) && isRealFolder(to)) {
        const auto entries = entriesOf(from);
        if (!entries) return false;
        for (const fs::path& entry : *entries)
            if (!moveInto(entry, to / entry.filename(), step)) return false;
        if (!step()) return false;
        fs::remove(from, error);
        return !error;
    }
    if (isRealFolder(to)) {
        if (!step()) return false;
        NoFollow::removeAll(to, error);
        if (error) return false;
    }
    if (!step()) return false;
    fs::rename(from, to, error);
    return !error;
}

}  // namespace

TransferStaging::TransferStaging(const QString& dataStorePath)
    : dataStore_(dataStorePath.endsWith(u'/') ? dataStorePath : dataStorePath + u'/'),
      folder_(dataStore_ + folderName()) {}

TransferStaging::~TransferStaging() { letGo(); }

QString TransferStaging::folderName() { return QStringLiteral("device-transfer/"); }

QString TransferStaging::filesFolder() const { return folder_ + QLatin1String(kFiles) + u'/'; }

QString TransferStaging::databasePath(const QString& name) const { return folder_ + name; }

bool TransferStaging::hold() {
    if (lock_ >= 0) return true;
    const int fd = ::open(fsPath(folder_).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // A file system that locks no folders (some network ones) leaves it unlocked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return false;
    }
    lock_ = fd;
    return true;
}

void TransferStaging::letGo() {
    if (lock_ < 0) return;
    ::close(lock_);
    lock_ = -1;
}

bool TransferStaging::settle() {
    if (lock_ >= 0) return true;  // this object's own staging, in use
    const fs::path staging = fsPath(folder_);
    std::error_code error;
    if (!existsHere(staging)) return true;
    if (!isRealFolder(staging)) {
        fs::remove(staging, error);  // not ours to follow: the link goes, not what it names
        return true;
    }
    if (!hold()) return true;  // a running transfer's
    bool settled = true;
    if (existsHere(staging / kWholeMark)) {
        settled = complete();
    } else {
        NoFollow::removeAll(staging, error);
    }
    letGo();
    return settled;
}

bool TransferStaging::begin() {
    if (!settle()) return false;
    const fs::path staging = fsPath(folder_);
    // Left by another copy of the program that is receiving a transfer now.
    if (existsHere(staging)) return false;
    std::error_code error;
    fs::create_directories(staging / kFiles, error);
    if (error || !hold()) {
        NoFollow::removeAll(staging, error);
        return false;
    }
    return true;
}

void TransferStaging::discard() {
    const fs::path staging = fsPath(folder_);
    // A set marked whole is no longer to be given up: the next settling puts it in place.
    if (lock_ >= 0 && !existsHere(staging / kWholeMark)) {
        std::error_code error;
        NoFollow::removeAll(staging, error);
    }
    letGo();
}

bool TransferStaging::putInPlace(const QStringList& keep) {
    if (lock_ < 0) return false;
    const fs::path staging = fsPath(folder_);
    const fs::path device = fsPath(dataStore_ + QStringLiteral("device"));
    // The phone's folder a link: nothing is emptied through it.
    if (existsHere(device) && !isRealFolder(device)) {
        discard();
        return false;
    }
    // What the mark calls whole must be on the disk before the mark.
    ::syncfs(lock_);
    if (!step()) return false;
    if (!writeMark(staging / kWholeMark, keep.join(u'\n').toUtf8())) {
        std::error_code error;
        fs::remove(staging / kWholeMark, error);
        discard();
        return false;
    }
    const bool placed = complete();
    if (placed) letGo();
    return placed;
}

bool TransferStaging::complete() {
    const fs::path staging = fsPath(folder_);
    const fs::path data = fsPath(dataStore_);
    const fs::path device = data / "device";
    const fs::path earlier = staging / kEarlier;
    QStringList keep;
    {
        QFile mark(QFile::decodeName(QByteArray::fromStdString((staging / kWholeMark).string())));
        if (!mark.open(QIODevice::ReadOnly)) return false;
        keep = QString::fromUtf8(mark.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    std::error_code error;
    if (existsHere(device) && !isRealFolder(device)) return false;
    if (!existsHere(staging / kSetAsideMark)) {
        // The earlier files go aside, all but the subfolders kept. Until the mark below says they
        // all are, the phone's folder holds none of the new files, so this can be taken again.
        fs::create_directories(earlier, error);
        if (error) return false;
        if (isRealFolder(device)) {
            const auto entries = entriesOf(device);
            if (!entries) return false;
            for (const fs::path& entry : *entries) {
                if (keep.contains(nameOf(entry)) && isRealFolder(entry)) continue;
                if (!step()) return false;
                fs::rename(entry, earlier / entry.filename(), error);
                if (error) return false;
            }
        }
        if (!step()) return false;
        if (!writeMark(staging / kSetAsideMark, {})) return false;
    }
    fs::create_directories(device, error);
    if (error) return false;
    const fs::path files = staging / kFiles;
    if (existsHere(files) && !moveInto(files, device, [this] { return step(); })) return false;
    for (const char* name : kDatabases) {
        const fs::path staged = staging / name;
        if (!existsHere(staged)) continue;
        // The earlier database's log must not be played into the new one.
        for (const char* suffix : {"-wal", "-shm"}) {
            if (!step()) return false;
            fs::remove(data / (std::string(name) + suffix), error);
        }
        if (!step()) return false;
        fs::rename(staged, data / name, error);
        if (error) return false;
    }
    syncFolder(device);
    syncFolder(data);
    // The mark goes first: what is left of the staging is then removed whole at any next try.
    if (!step()) return false;
    fs::remove(staging / kWholeMark, error);
    if (error) return false;
    syncFolder(staging);
    NoFollow::removeAll(staging, error);
    return true;
}
