// The working copies of a backup's message files: copied from a plain backup, decrypted
// from an unlocked one, refused for a locked one.

#include "iphone/historyModeliTunes.h"

#include "model/ProgressRouter.h"
#include "model/PropertyList.h"
#include "model/commonController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>

#include <openssl/crypto.h>
#include <plist/plist.h>

namespace {

// These two cell types choose the SMS destination names in extractFileSMS, and any other selected
// type makes it refuse.
constexpr quint64 kDeviceType = 6;  // history entry of a connected iPhone
constexpr quint64 kBackupType = 7;  // history entry of a backup folder

// The key prefix of the settings files in the index; each settings file's atom name is appended to
// it.
const QString kPreferences = QStringLiteral("HomeDomain/Library/Preferences/");

// A file looked up by fixed name. `atom` is its index key (or the part after a prefix),
// `identifier` its stored-file name used as a fallback on a plain backup, and `name` the working
// copy's file name.
struct FixedFile {
    const char* atom;
    const char* identifier;
    const char* name;
};

// A whole-file copy of an open stored file (the descriptor is closed here) that fails when
// the destination exists or is a link; a partial copy is removed. (QFile::copy syncs every
// file to disk, which makes thousands of attachments crawl.)
bool copyStoredFile(int input, const QString& destination) {
    const QByteArray target = QFile::encodeName(destination);
    // O_EXCL fails when the destination exists and O_NOFOLLOW when it is a symbolic link. So the
    // only file this call can unlink on failure is one it created itself.
    const int output = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (output < 0) {
        ::close(input);
        return false;
    }
    bool ok = true;
    // The kernel copy is tried first. It is dropped for the rest of the copy on the first error
    // saying this pair of files or this system does not support it.
    bool kernelCopy = true;
    std::vector<char> buffer;
    while (true) {
        ssize_t copied;
        if (kernelCopy) {
            // Null offsets use and advance both descriptors' own offsets, so the read/write
            // fallback carries on from where the kernel copy stopped. Each call asks for up to 1
            // GiB, and 0 means the input has ended.
            copied = ::copy_file_range(input, nullptr, output, nullptr, std::size_t(1) << 30, 0);
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            // A 256 KiB buffer, allocated once and only when the fallback is used.
            if (buffer.empty()) buffer.resize(std::size_t(1) << 18);
            copied = ::read(input, buffer.data(), buffer.size());
            // Writes until the whole read is out. A short write carries on from `done`, an
            // interrupted one retries, and any other failure or a zero write sets copied to -1 so
            // the outer loop stops with ok false.
            for (ssize_t done = 0; copied > 0 && done < copied;) {
                const ssize_t written = ::write(output, buffer.data() + done, std::size_t(copied - done));
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) {
                    copied = -1;
                    break;
                }
                done += written;
            }
        }
        // An interrupted read or kernel copy is retried. Otherwise 0 is the clean end and anything
        // below 0 is a failure.
        if (copied < 0 && errno == EINTR) continue;
        if (copied <= 0) {
            ok = copied == 0;
            break;
        }
    }
    ::close(input);
    // A failing close of the output also fails the copy.
    if (::close(output) != 0) ok = false;
    // The partial copy is removed so no reader takes it for the whole file.
    if (!ok) ::unlink(target.constData());
    return ok;
}

void progressInc(quint64 section, quint64 notifyType) {
    if (section == 0 && notifyType == 0) return;  // a single file on demand has no bar
    // Each call adds one step of 1.0. Callers set the section's maximum to the number of steps
    // they expect: file atoms plus 2, or simply 2.
    ProgressRouter::sharedInstance().setProgressInc(section, 1.0, notifyType);
}

void setupSection(quint64 section, quint64 percent, double max, quint64 notifyType) {
    ProgressRouter::sharedInstance().setupProgressSection(section, percent, max, 0, notifyType);
}

// The archived file record's protection class and wrapped key.
bool archivedKeyMaterial(const QByteArray& archive, QByteArray* wrappedKey, quint64* protectClass) {
    // A parse failure returns false and leaves both outputs untouched.
    plist_t root = PropertyList::parse(archive);
    if (!root) return false;
    bool found = false;
    const KeyedArchiveObjects objects(
        plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, "$objects") : nullptr);
    // The file record is taken from position 1 of "$objects" and must be a dictionary.
    plist_t record = objects.at(1);
    if (record && plist_get_node_type(record) == PLIST_DICT) {
        plist_t clas = objects.entry(record, "ProtectionClass");
        // EncryptionKey is a reference that is resolved to its object, whose "NS.data" holds the
        // key bytes. The class must be an unsigned integer and the key data must be data, or
        // nothing is found.
        plist_t key = commonController::kaGetObjectFromUID(objects.entry(record, "EncryptionKey"), objects);
        plist_t data = objects.entry(key, "NS.data");
        if (clas && plist_get_node_type(clas) == PLIST_UINT && data &&
            plist_get_node_type(data) == PLIST_DATA) {
            uint64_t number = 0;
            plist_get_uint_val(clas, &number);
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(data, &length);
            // Only the last 40 bytes form the wrapped key, and shorter data is refused. For
            // example, 44 bytes of data give bytes 4 to 43.
            if (bytes && length >= 40) {
                *wrappedKey = QByteArray(bytes + length - 40, 40);
                *protectClass = number;
                found = true;
            }
        }
    }
    // The tree is freed on every path. The key bytes were already copied into wrappedKey.
    plist_free(root);
    return found;
}

}  // namespace

bool historyModeliTunes::fileKeyMaterial(const BackupAtom& atom, bool isiOS10, QByteArray* wrappedKey,
                                         quint64* protectClass) {
    // A Manifest.db backup (isiOS10) keeps the key material in the archived record in atom.file.
    // An older backup keeps it in unknown1 and flag.
    if (isiOS10) return archivedKeyMaterial(atom.file, wrappedKey, protectClass);
    // unknown1 needs its 4 leading bytes. The wrapped key is everything after them, so 44 bytes
    // give a 40-byte key, and the class comes from flag.
    if (atom.unknown1.size() < 4) return false;
    *wrappedKey = atom.unknown1.mid(4);
    *protectClass = atom.flag;
    return true;
}

bool historyModeliTunes::copyBackupContent(const iTunesBackupInfoPtr& backupInfo, const BackupAtom* atom,
                                           const QString& toPath, quint64 sectionIndex, quint64 notifyType) {
    // A fresh destination for each call: the cache of ready folders lasts only as long as one tree
    // extraction.
    TreeDestination destination{toPath, {}};
    return extractTree(Method::Copy, backupInfo, atom, toPath, destination, sectionIndex, notifyType);
}

bool historyModeliTunes::decryptBackupContent(const iTunesBackupInfoPtr& backupInfo, const BackupAtom* atom,
                                              const QString& toPath, quint64 sectionIndex,
                                              quint64 notifyType) {
    TreeDestination destination{toPath, {}};
    return extractTree(Method::Decrypt, backupInfo, atom, toPath, destination, sectionIndex, notifyType);
}

std::optional<QString> historyModeliTunes::memberDestination(TreeDestination& destination,
                                                             const QString& relativePath) {
    // A manifest names a place below the tree's folder and nowhere else: no absolute path,
    // no "..", no NUL, and no symbolic link on the way that leads out of it.
    if (relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/')) ||
        relativePath.contains(QChar(0)))
        return std::nullopt;
    // Any ".." component is refused, even one that would stay inside after cleaning, such as
    // "a/../b".
    for (const QString& component : relativePath.split(QLatin1Char('/')))
        if (component == QLatin1String("..")) return std::nullopt;
    // cleanPath drops "." components and doubled slashes, so the result compares with the cleaned
    // root in ensureFolder. Example: root "w/var/mobile/" and "Library/SMS/a.jpg" give
    // "w/var/mobile/Library/SMS/a.jpg".
    const QString path = QDir::cleanPath(destination.root + QLatin1Char('/') + relativePath);
    // The parent folder is made or found below the root before the file's own name is checked.
    if (!ensureFolder(destination, QFileInfo(path).path())) return std::nullopt;
    std::error_code error;
    // The file's own name must not already be a symbolic link.
    if (std::filesystem::is_symlink(
            std::filesystem::symlink_status(QFile::encodeName(path).toStdString(), error)))
        return std::nullopt;
    return path;
}

bool historyModeliTunes::ensureFolder(TreeDestination& destination, const QString& folder) {
    // A cached folder was made and checked earlier in this same tree extraction.
    if (destination.readyFolders.contains(folder)) return true;
    const QString root = QDir::cleanPath(destination.root);
    // The folder must be the root itself or lie strictly below root + "/". With root "w/whatsapp",
    // "w/whatsappX/a" is refused even though it begins with the root's text.
    if (folder != root && (folder.size() <= root.size() || !folder.startsWith(root + QLatin1Char('/'))))
        return false;
    // No folder can be made at a path longer than the system takes, and a limit on the length
    // keeps the list below small.
    if (QFile::encodeName(folder).size() >= PATH_MAX) return false;
    // The folders from the nearest ready one (or the root) down to `folder`, in a loop: a
    // manifest may nest folders thousands deep.
    QStringList missing;
    // Walks up from `folder` to the nearest ready folder, or to the root, prepending each step so
    // the list runs top down. Since `folder` lies below the root, the walk reaches it. Example:
    // root "w" and folder "w/a/b" with nothing ready give [w, w/a, w/a/b].
    for (QString f = folder; !destination.readyFolders.contains(f); f = QFileInfo(f).path()) {
        missing.prepend(f);
        if (f == root) break;
    }
    for (const QString& f : std::as_const(missing)) {
        if (f == root) {
            // Only the root is made with mkpath, which may create its parents as well.
            if (!QDir().mkpath(root)) return false;
        } else {
            // Each folder below the root is made here or found as a real folder, never
            // followed through a symbolic link, so a file can only land below the root.
            const std::filesystem::path native = QFile::encodeName(f).toStdString();
            std::error_code error;
            const std::filesystem::file_status status = std::filesystem::symlink_status(native, error);
            // A link is refused. A missing folder is made one level at a time, and whatever is
            // there afterwards must be a real directory, checked without following links, so a
            // plain file in the way fails.
            if (std::filesystem::is_symlink(status)) return false;
            if (!std::filesystem::exists(status) && !std::filesystem::create_directory(native, error))
                return false;
            if (!std::filesystem::is_directory(std::filesystem::symlink_status(native, error))) return false;
        }
        // Cached only after the checks pass, the root included, so later members skip both the
        // walk and the file system.
        destination.readyFolders.insert(f);
    }
    return true;
}

bool historyModeliTunes::extractTree(Method method, const iTunesBackupInfoPtr& backupInfo,
                                     const BackupAtom* atom, const QString& toPath,
                                     TreeDestination& destination, quint64 sectionIndex, quint64 notifyType) {
    // A null atom, which findAtom returns for a missing key, fails here. The callers rely on that
    // failure to try their fallbacks.
    if (!backupInfo || toPath.isEmpty() || backupInfo->filepath().isEmpty() || !atom) return false;
    // Decryption needs the keybag that unlocking left in the description.
    if (method == Method::Decrypt && !backupInfo->keybag()) return false;
    const bool isiOS10 = backupInfo->isiOS10();
    // A single file goes straight to toPath, and its folder is made with mkpath in extractOne.
    if (atom->isFile(isiOS10))
        return extractOne(method, backupInfo, atom, toPath, false, sectionIndex, notifyType);
    if (!atom->isDirectory(isiOS10)) return false;
    // A directory creates no folder of its own; its files do, below the tree's destination.
    // The tree is walked in member order with a stack of its own, not by recursion: a manifest
    // may nest directories thousands deep.
    struct Level {
        const BackupAtom* directory;
        qsizetype next;
    };
    std::vector<Level> levels{{atom, 0}};
    while (!levels.empty()) {
        // `level` refers into `levels` and is not used after push_back, which may move the
        // vector's elements.
        Level& level = levels.back();
        if (level.next >= level.directory->childatoms.size()) {
            levels.pop_back();
            continue;
        }
        const BackupAtom* member = level.directory->childatoms[level.next++];
        if (member->isFile(isiOS10)) {
            // memberDestination places the member's relativePath below the tree's root. The result
            // of extractOne is not checked.
            const std::optional<QString> path = memberDestination(destination, member->relativePath);
            if (path)
                extractOne(method, backupInfo, member, *path, true, sectionIndex, notifyType);
            else
                progressInc(sectionIndex, notifyType);
        } else if (member->isDirectory(isiOS10)) {
            levels.push_back({member, 0});
        }
    }
    // True once the walk ends, however many members failed. Only a bad start, such as a null atom
    // or one that is neither file nor directory, fails a tree.
    return true;
}

bool historyModeliTunes::extractOne(Method method, const iTunesBackupInfoPtr& backupInfo,
                                    const BackupAtom* atom, const QString& toPath, bool folderReady,
                                    quint64 sectionIndex, quint64 notifyType) {
    // Counted before any check, so a file that then fails still advances the bar.
    progressInc(sectionIndex, notifyType);
    const bool isiOS10 = backupInfo->isiOS10();
    // openStoredFile refuses links and anything but a regular file, returning -1.
    const int stored = openStoredFile(backupInfo->filepath(), atom->fileID, isiOS10);
    if (stored < 0) return false;
    // Inside a tree the folder was already made and checked. A single file has its folder made
    // here, and its descriptor is closed on this failure path.
    if (!folderReady && !QDir().mkpath(QFileInfo(toPath).absolutePath())) {
        ::close(stored);
        return false;
    }
    // copyStoredFile closes `stored` on every path and removes its own partial output.
    if (method == Method::Copy) return copyStoredFile(stored, toPath);

    const std::shared_ptr<BackupKeybag> keybag = backupInfo->keybag();
    QByteArray wrapped;
    quint64 protectClass = 0;
    QByteArray key;
    if (keybag && fileKeyMaterial(*atom, isiOS10, &wrapped, &protectClass))
        key = unwrapKeyForClass(*keybag, protectClass, wrapped);
    // Without a keybag, readable key material or a successful unwrap, the key stays empty and the
    // file is refused.
    if (key.isEmpty()) {
        ::close(stored);
        return false;
    }
    // Decrypts with AES-CBC from a 16-byte IV of zero bytes and drops the padding. This overload
    // closes `stored`.
    const bool decrypted = AESDecryptCBC_V3(stored, toPath, key, QByteArray(16, '\0'), true);
    // Wiped in place only when this array holds its buffer alone; data() on a shared buffer would
    // copy it first and wipe only the copy.
    if (key.isDetached()) OPENSSL_cleanse(key.data(), size_t(key.size()));
    // A half-written working copy would be read as the whole file.
    if (!decrypted) QFile::remove(toPath);
    return decrypted;
}

bool historyModeliTunes::copyBackupContent(const iTunesBackupInfoPtr& backupInfo, const QString& fromFileName,
                                           const QString& toPath, quint64 sectionIndex, quint64 notifyType) {
    // This overload opens a stored file by its identifier instead of through the index. The
    // fixed-file fallbacks use it when an atom is missing.
    if (!backupInfo || toPath.isEmpty() || fromFileName.isEmpty() || backupInfo->filepath().isEmpty())
        return false;
    progressInc(sectionIndex, notifyType);
    // An identifier that does not name a regular stored file gives -1 and fails before any folder
    // is made.
    const int stored = openStoredFile(backupInfo->filepath(), fromFileName, backupInfo->isiOS10());
    if (stored < 0) return false;
    if (!QDir().mkpath(QFileInfo(toPath).absolutePath())) {
        ::close(stored);
        return false;
    }
    return copyStoredFile(stored, toPath);
}

namespace {
// The atom under `key` in the description's index, with the index kept alive by the caller.
const BackupAtom* findAtom(const std::shared_ptr<const BackupManifestIndex>& index, const QString& key) {
    // Returns a raw pointer into the index. Each caller keeps `index` in a local shared pointer
    // for the whole extraction, so the atom stays alive.
    if (!index) return nullptr;
    const auto found = index->constFind(key);
    return found == index->constEnd() ? nullptr : found->get();
}
}  // namespace

bool historyModeliTunes::extractFile(const iTunesBackupInfoPtr& backupInfo, const QString& atomPath,
                                     const QString& destPath) {
    if (!backupInfo) return false;
    // State 2, a locked backup, is refused; state 3, an unlocked one, decrypts; any other state
    // copies.
    const quint64 state = backupInfo->isEncrypted();
    if (state == 2 || backupInfo->filepath().isEmpty()) return false;
    const std::shared_ptr<const BackupManifestIndex> index = backupInfo->index();
    const BackupAtom* atom = findAtom(index, atomPath);
    // Sections 0 and 0 give no progress, since a single file on demand has no bar.
    return state == 3 ? decryptBackupContent(backupInfo, atom, destPath, 0, 0)
                      : copyBackupContent(backupInfo, atom, destPath, 0, 0);
}

bool historyModeliTunes::extractFileSetting(const iTunesBackupInfoPtr& backupInfo) {
    if (!backupInfo) return false;
    const quint64 state = backupInfo->isEncrypted();
    if (state == 2 || backupInfo->filepath().isEmpty()) return false;
    const std::shared_ptr<const BackupManifestIndex> index = backupInfo->index();
    const QString w = workingFolder();
    static const FixedFile kSettings[] = {
        {".GlobalPreferences.plist", "0dc926a1810f7aee4e8f38793ed788701f93bf9d", ".GlobalPreferences.plist"},
        {"com.apple.UIKit.plist", "3b08c7e36ecd1ec0ac7d1c2782426aabc5addeb1", "com.apple.UIKit.plist"},
        {"com.apple.TelephonyUtilities.plist", "012707a2ae34d77a28b16a9e443b780ea4e6b0aa",
         "com.apple.TelephonyUtilities.plist"},
        {"com.apple.messages.pinning.plist", "31bb8dbffab3190dc264296950a4169741f782e9",
         "com.apple.messages.pinning.plist"},
    };
    // Without a working folder the copies have nowhere to go.
    if (w.isEmpty()) return false;
    bool first = true;
    for (const FixedFile& file : kSettings) {
        const BackupAtom* atom = findAtom(index, kPreferences + QLatin1String(file.atom));
        const QString destination = w + QLatin1String(file.name);
        bool result;
        if (state == 3) {
            result = decryptBackupContent(backupInfo, atom, destination, 0, 0);
        } else {
            // A plain backup falls back to the file's fixed identifier when the index lookup
            // fails. An unlocked one has no such fallback, because decryption needs the atom's key
            // material.
            result = copyBackupContent(backupInfo, atom, destination, 0, 0) ||
                     copyBackupContent(backupInfo, QLatin1String(file.identifier), destination, 0, 0);
        }
        // Only the first file, .GlobalPreferences.plist, is required; the others may be missing.
        if (first && !result) return false;
        first = false;
    }
    return true;
}

bool historyModeliTunes::extractFileSMS(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                                        quint64 sectionPercent, quint64 notifyType) {
    if (!backupInfo) return false;
    const quint64 state = backupInfo->isEncrypted();
    if (state == 2 || backupInfo->filepath().isEmpty()) return false;
    const std::shared_ptr<const BackupManifestIndex> index = backupInfo->index();
    const quint64 type = currentSource();
    // Two steps are set up for the three files. The section is set up even when the type check
    // below refuses.
    setupSection(sectionIndex, sectionPercent, 2, notifyType);
    static const FixedFile kDevice[] = {
        {"HomeDomain/Library/SMS/sms.db", "3d0d7e5fb2ce288813306e4d4636395e047a3d28", "sms.db"},
        {"HomeDomain/Library/AddressBook/AddressBook.sqlitedb", "31bb7ba8914766d4ba40d6dfb6113c8b614be442",
         "AddressBook.sqlitedb"},
        {"HomeDomain/Library/AddressBook/AddressBookImages.sqlitedb",
         "cd6702cea29fe89cf280a76794405adb17f9a0ee", "AddressBookImages.sqlitedb"},
    };
    static const char* const kBackupNames[] = {"su.bws", "au.bws", "iu.bws"};
    // Only a connected-device entry or a backup-folder entry has SMS destinations.
    if (type != kDeviceType && type != kBackupType) return false;
    for (int i = 0; i < 3; ++i) {
        const FixedFile& file = kDevice[i];
        // The copies go to the data store, not the working folder. A device entry uses the device
        // names and a backup entry the .bws names in the same order, so the first file becomes
        // sms.db or su.bws.
        const QString destination =
            dataStorePath_ + QLatin1String(type == kDeviceType ? file.name : kBackupNames[i]);
        const BackupAtom* atom = findAtom(index, QLatin1String(file.atom));
        bool result;
        if (state == 3) {
            result = decryptBackupContent(backupInfo, atom, destination, sectionIndex, notifyType);
        } else {
            result = copyBackupContent(backupInfo, atom, destination, sectionIndex, notifyType) ||
                     copyBackupContent(backupInfo, QLatin1String(file.identifier), destination, sectionIndex,
                                       notifyType);
        }
        // Only the message database (i == 0) is required; the address books may be missing.
        if (i == 0 && !result) return false;
    }
    return true;
}

bool historyModeliTunes::extractFileMMS(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                                        quint64 sectionPercent, quint64 notifyType) {
    if (!backupInfo) return false;
    const quint64 state = backupInfo->isEncrypted();
    if (state == 2 || backupInfo->filepath().isEmpty()) return false;
    const std::shared_ptr<const BackupManifestIndex> index = backupInfo->index();
    const BackupAtom* atom = findAtom(index, QStringLiteral("MediaDomain/Library/SMS"));
    const QString w = workingFolder();
    // One step per file atom of the SMS tree plus 2, or just 2 when the tree is absent.
    setupSection(sectionIndex, sectionPercent,
                 atom ? double(getFileAtomsCount(atom, backupInfo->isiOS10()) + 2) : 2, notifyType);
    // With no working folder nothing is copied, yet the call returns true.
    if (w.isEmpty()) return true;
    const QString destination = w + QStringLiteral("var/mobile/");
    // The tree's members land below var/mobile/ by their relative paths. The result is not
    // checked, so missing attachments never fail the call.
    if (state == 3)
        decryptBackupContent(backupInfo, atom, destination, sectionIndex, notifyType);
    else
        copyBackupContent(backupInfo, atom, destination, sectionIndex, notifyType);
    return true;
}

bool historyModeliTunes::extractFileWhatsapp(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                                             quint64 sectionPercent, quint64 notifyType, bool dontLoadMMS) {
    // false selects the consumer app's containers and fixed identifiers.
    return extractTwoContainers(backupInfo, sectionIndex, sectionPercent, notifyType, dontLoadMMS, false);
}

bool historyModeliTunes::extractFileWABusiness(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                                               quint64 sectionPercent, quint64 notifyType, bool dontLoadMMS) {
    // true selects the business app's containers and fixed identifiers.
    return extractTwoContainers(backupInfo, sectionIndex, sectionPercent, notifyType, dontLoadMMS, true);
}

bool historyModeliTunes::extractFileMessenger(const iTunesBackupInfoPtr&, quint64, quint64, quint64, bool) {
    return true;
}

bool historyModeliTunes::extractTwoContainers(const iTunesBackupInfoPtr& backupInfo, quint64 sectionIndex,
                                              quint64 sectionPercent, quint64 notifyType, bool dontLoadMMS,
                                              bool business) {
    if (!backupInfo) return false;
    const quint64 state = backupInfo->isEncrypted();
    if (state == 2 || backupInfo->filepath().isEmpty()) return false;
    const std::shared_ptr<const BackupManifestIndex> index = backupInfo->index();
    const bool isiOS10 = backupInfo->isiOS10();
    const BackupAtom* group =
        findAtom(index, business ? QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsAppSMB.shared/")
                                 : QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared/"));
    const BackupAtom* app = findAtom(index, business ? QStringLiteral("AppDomain-net.whatsapp.WhatsAppSMB/")
                                                     : QStringLiteral("AppDomain-net.whatsapp.WhatsApp/"));
    // Step count: the group alone when attachments are skipped, group plus app when both exist,
    // otherwise 2. Example: 120 files in the group and 30 in the app give 150, or 120 with
    // dontLoadMMS.
    double max = 2;
    if (group && dontLoadMMS)
        max = double(getFileAtomsCount(group, isiOS10));
    else if (group && app)
        max = double(getFileAtomsCount(group, isiOS10) + getFileAtomsCount(app, isiOS10));
    setupSection(sectionIndex, sectionPercent, max, notifyType);
    const QString w = workingFolder();
    // The section is set up before this check, so it exists even when the call fails for want of a
    // working folder.
    if (w.isEmpty()) return false;
    const QString folder = w + (business ? QStringLiteral("wabusiness/") : QStringLiteral("whatsapp/"));
    // State 1 is a plain backup. State 2 was refused above, so every other state decrypts.
    if (state == 1) {
        // The group tree fails only when the group atom is missing or is neither file nor
        // directory. The fixed identifiers then stand in: the chat database is required and the
        // contact databases are optional.
        if (!copyBackupContent(backupInfo, group, folder, sectionIndex, notifyType)) {
            const QString chat = business ? QStringLiteral("724bd3b98b18518b455a87c1f3ac3a0d189c4466")
                                          : QStringLiteral("7c7fba66680ef796b916b067077cc246adacf01d");
            if (!copyBackupContent(backupInfo, chat, folder + QStringLiteral("ChatStorage.sqlite"),
                                   sectionIndex, notifyType))
                return false;
            // Contacts.sqlite is fetched only for the consumer app.
            if (!business)
                copyBackupContent(backupInfo, QStringLiteral("ec50dd986a0f35953e40f6ca9602ad78173e254f"),
                                  folder + QStringLiteral("Contacts.sqlite"), sectionIndex, notifyType);
            copyBackupContent(backupInfo,
                              business ? QStringLiteral("d7246a707f51ddf8b17ee2dddabd9e0a4da5c552")
                                       : QStringLiteral("b8548dc30aa1030df0ce18ef08b882cf7ab5212f"),
                              folder + QStringLiteral("ContactsV2.sqlite"), sectionIndex, notifyType);
        }
    } else {
        // Decrypting has no fallback, since fixed identifiers carry no key material. The result is
        // not checked.
        decryptBackupContent(backupInfo, group, folder, sectionIndex, notifyType);
    }
    // The app container goes into the same folder unless attachments are skipped. State 3 decrypts
    // and any other state copies, and the result is not checked.
    if (app && !dontLoadMMS) {
        if (state == 3)
            decryptBackupContent(backupInfo, app, folder, sectionIndex, notifyType);
        else
            copyBackupContent(backupInfo, app, folder, sectionIndex, notifyType);
    }
    return true;
}
