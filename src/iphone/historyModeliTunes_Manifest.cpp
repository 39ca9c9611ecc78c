// The backup's file index: Manifest.db (SQLite) or the older Manifest.mbdb record file,
// linked into directory trees.

#include "iphone/historyModeliTunes.h"

#include "model/ReadOnlyDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <array>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Domains whose entries the Manifest.db reader keeps; rows from any other domain are skipped. The
// Manifest.mbdb reader does not filter by domain.
constexpr std::array kManifestDomains = {
    "HomeDomain",
    "MediaDomain",
    "AppDomainGroup-group.net.whatsapp.WhatsApp.shared",
    "AppDomain-net.whatsapp.WhatsApp",
    "AppDomainGroup-group.net.whatsapp.WhatsAppSMB.shared",
    "AppDomain-net.whatsapp.WhatsAppSMB",
    "AppDomainGroup-group.com.facebook.Messenger",
};

// Exact, case-sensitive comparison with each listed name, so an empty or null domain never
// matches.
bool isManifestDomain(const QString& domain) {
    for (const char* name : kManifestDomains)
        if (domain == QLatin1String(name)) return true;
    return false;
}

// Removes a single trailing slash only, so "a/b//" becomes "a/b/".
QString dropTrailingSlash(QString path) {
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

// Appends each file, and each directory with a non-empty path, to the child list of the atom keyed
// by its domain and parent path; getFileAtomsCount walks these lists. Example: HomeDomain
// "Library/SMS/sms.db" goes under the key "HomeDomain/Library/SMS", and a top-level "Library" goes
// under "HomeDomain/", the entry with an empty path. An atom whose parent is not in the index
// stays unlinked.
void linkAtoms(BackupManifestIndex& index) {
    for (auto it = index.begin(); it != index.end(); ++it) {
        BackupAtom* atom = it->get();
        // flags is set only by the Manifest.db reader and backupfiletype only by the mbdb reader;
        // the test accepts either source's code.
        const bool directory = atom->flags == 2 || atom->backupfiletype == 2;
        const bool file = atom->flags == 1 || atom->backupfiletype == 3;
        const QString path = dropTrailingSlash(atom->relativePath);
        // A directory whose path is empty is the domain's root and has no parent to join.
        if (!(file || (directory && !path.isEmpty()))) continue;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString parent = dropTrailingSlash(slash < 0 ? QString() : path.left(slash));
        const auto found = index.constFind(historyModeliTunes::atomKey(atom->domain, parent));
        // The pointer check keeps an atom out of its own list: a file with an empty path looks up
        // its own key.
        if (found != index.constEnd() && found->get() != atom) (*found)->childatoms.append(atom);
    }
}

// A column absent from the table (-1) and an SQL NULL both give a null string. The byte count is
// taken after sqlite3_column_text, so it measures the UTF-8 text.
QString columnText(sqlite3_stmt* statement, int column) {
    if (column < 0) return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

// Field reader of Manifest.mbdb; a short read marks the reader failed, so a record cut off by
// the end of the file is dropped instead of being half filled.
class MbdbReader {
public:
    explicit MbdbReader(QFile& file) : file_(file) {}
    bool ok() const { return ok_; }

    // After one short read, every later call returns empty without touching the file, so all
    // remaining fields of a cut-off record come back empty.
    QByteArray bytes(qint64 count) {
        if (!ok_) return {};
        QByteArray data = file_.read(count);
        if (data.size() != count) ok_ = false;
        return data;
    }
    // Big-endian by way of getIntFromData; a failed read yields 0.
    quint64 integer(int width) { return historyModeliTunes::getIntFromData(bytes(width), width); }
    // A field is a two-byte big-endian length followed by that many bytes. Example: 00 03 'a' 'b'
    // 'c' gives "abc", while FF FF marks an absent value and reads nothing more.
    QByteArray data() {
        const QByteArray length = bytes(2);
        if (!ok_) return {};
        if (quint8(length[0]) == 0xFF && quint8(length[1]) == 0xFF) return {};
        return bytes(historyModeliTunes::getIntFromData(length, 2));
    }
    // Names are stored as UTF-8 by the phone; decoding them so keeps non-ASCII names usable.
    QString string() { return QString::fromUtf8(data()); }

private:
    // Held by reference, so the QFile must outlive the reader.
    QFile& file_;
    bool ok_ = true;
};

}  // namespace

// The same key is used for insertion and for linkAtoms' parent lookups; ("HomeDomain",
// "Library/SMS") gives "HomeDomain/Library/SMS".
QString historyModeliTunes::atomKey(const QString& domain, const QString& relativePath) {
    return domain + QLatin1Char('/') + relativePath;
}

// The name under which an mbdb backup stores a file: the lowercase hex SHA-1 of domain, '-' and
// path in UTF-8. Its 40 characters pass isFileIdentifier.
QString historyModeliTunes::fileIdentifier(const QString& domain, const QString& relativePath) {
    const QByteArray text = (domain + QLatin1Char('-') + relativePath).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
}

// Reads the first intSize bytes as an unsigned big-endian number. Example: 01 02 with width 2
// gives 258. Other widths, or too few bytes, give 0.
quint64 historyModeliTunes::getIntFromData(const QByteArray& data, int intSize) {
    if (intSize != 1 && intSize != 2 && intSize != 4 && intSize != 8) return 0;
    if (data.size() < intSize) return 0;
    quint64 value = 0;
    for (int i = 0; i < intSize; ++i) value = (value << 8) | quint8(data[i]);
    return value;
}

// Only a leading "~/" is expanded to the home directory.
std::optional<BackupManifestIndex> historyModeliTunes::readiTunesBackupManifestDB(const QString& path) {
    QString expanded = path;
    if (expanded.startsWith(QLatin1String("~/"))) expanded = QDir::homePath() + expanded.mid(1);
    // Read without changing it (a backup may lie on a read-only disk), and only when "Files"
    // is a real table: the file comes from outside, and a view there runs a query of its maker.
    sqlite3* database = ReadOnlyDatabase::open(expanded, {"Files"});
    if (!database) return std::nullopt;
    sqlite3_stmt* statement = nullptr;
    // A failed prepare may leave the statement null; sqlite3_finalize accepts null.
    if (sqlite3_prepare_v2(database, "SELECT * FROM Files", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return std::nullopt;
    }
    BackupManifestIndex index;
    // Positions are found by name on the first row, so column order and extra columns do not
    // matter; -1 means the column is absent.
    int fileID = -1, domain = -1, relativePath = -1, flags = -1, file = -1;
    bool first = true;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (first) {
            first = false;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const QLatin1String name(sqlite3_column_name(statement, c));
                if (name == QLatin1String("fileID"))
                    fileID = c;
                else if (name == QLatin1String("domain"))
                    domain = c;
                else if (name == QLatin1String("relativePath"))
                    relativePath = c;
                else if (name == QLatin1String("flags"))
                    flags = c;
                else if (name == QLatin1String("file"))
                    file = c;
            }
        }
        // Without these two columns no row can be keyed, and because positions never change, every
        // row is skipped.
        if (fileID < 0 || relativePath < 0) continue;
        auto atom = std::make_shared<BackupAtom>();
        atom->fileID = columnText(statement, fileID);
        atom->domain = columnText(statement, domain);
        atom->relativePath = columnText(statement, relativePath);
        // A missing flags column gives 0, which the filter below rejects, so every row is then
        // dropped.
        atom->flags = flags < 0 ? 0 : sqlite3_column_int64(statement, flags);
        // Only a non-empty blob is copied; otherwise file stays empty.
        if (file >= 0 && sqlite3_column_bytes(statement, file) >= 1) {
            const void* blob = sqlite3_column_blob(statement, file);
            atom->file = QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(statement, file));
        }
        // Flag 4 passes here but counts as neither file nor directory in linkAtoms and
        // getFileAtomsCount.
        if ((atom->flags != 1 && atom->flags != 2 && atom->flags != 4) || !isManifestDomain(atom->domain))
            continue;
        const QString key = atomKey(atom->domain, atom->relativePath);
        index.insert(key, std::move(atom));
    }
    sqlite3_finalize(statement);
    // A reading stopped half way (the program's quit, or work out of proportion to the file's
    // size) gives no index, as a file that does not open.
    const bool whole = !ReadOnlyDatabase::cutShort(database);
    sqlite3_close(database);
    if (!whole) return std::nullopt;
    linkAtoms(index);
    return index;
}

std::optional<BackupManifestIndex> historyModeliTunes::readiTunesBackupManifestMBDB(const QString& path,
                                                                                    qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The first four bytes must match this format's fixed signature; any other file gives no
    // index.
    if (file.read(4).toHex() != "6d626462") return std::nullopt;
    // The version is skipped without being checked.
    file.read(2);  // version
    BackupManifestIndex index;
    MbdbReader reader(file);
    // The caller passes the file's size. A record cut off by the end of the file stops the loop
    // through ok().
    while (file.pos() < size && reader.ok()) {
        auto atom = std::make_shared<BackupAtom>();
        atom->domain = reader.string();
        atom->relativePath = reader.string();
        reader.data();  // link target
        reader.data();  // content digest
        atom->unknown1 = reader.data();
        atom->mode = reader.integer(2);
        // Fixed fields that nothing here uses.
        reader.bytes(28);
        atom->filelen = reader.integer(8);
        atom->flag = reader.integer(1);
        // The count is one byte, so a record has at most 255 property pairs.
        const quint64 properties = reader.integer(1);
        for (quint64 i = 0; i < properties && reader.ok(); ++i) {
            const QString name = reader.string();
            const QString value = reader.string();
            atom->properties.append({name, value});
        }
        // A record that ended early is dropped rather than inserted half filled.
        if (!reader.ok()) break;
        // Bits 12 to 15 of the mode hold the POSIX file type: 0x4 directory, 0x8 regular file, 0xA
        // symbolic link.
        switch ((atom->mode >> 12) & 0xF) {
            case 0x4:
                atom->backupfiletype = 2;
                break;
            case 0x8:
                atom->backupfiletype = 3;
                break;
            case 0xA:
                atom->backupfiletype = 4;
                break;
            default:
                atom->backupfiletype = 0;
                break;
        }
        // Only regular files get an identifier, so storedFilePath returns an empty path for every
        // other kind.
        if (atom->backupfiletype == 3) atom->fileID = fileIdentifier(atom->domain, atom->relativePath);
        const QString key = atomKey(atom->domain, atom->relativePath);
        index.insert(key, std::move(atom));
    }
    linkAtoms(index);
    return index;
}

// The mutex is static, so it serialises readings across all instances and backups.
void historyModeliTunes::readiTunesBackupManifestFile(const iTunesBackupInfoPtr& backupInfo) {
    if (!backupInfo) return;
    // One reading at a time, so two callers never both read (and delete) the clear copy.
    static std::mutex reading;
    std::lock_guard lock(reading);
    const QString folder = backupInfo->filepath();
    // Each format is read at most once per backup: a stored index returns early, and a failed read
    // still stores an empty index, so it is not retried.
    if (backupInfo->isiOS10()) {
        if (backupInfo->db()) return;
        // When isEncrypted() returns 3, the manifest is read from the copy in the data store, and
        // that copy is removed whether or not the reading succeeded.
        const bool unlocked = backupInfo->isEncrypted() == 3;
        const QString path =
            unlocked ? decryptedManifestPath(folder) : folder + QStringLiteral("Manifest.db");
        std::optional<BackupManifestIndex> index;
        if (QFileInfo::exists(path)) index = readiTunesBackupManifestDB(path);
        // The clear copy of the phone's file list is not kept once its index is in memory.
        if (unlocked) QFile::remove(path);
        backupInfo->setDb(
            std::make_shared<const BackupManifestIndex>(index ? std::move(*index) : BackupManifestIndex()));
        return;
    }
    if (backupInfo->mbdb()) return;
    const QString path = folder + QStringLiteral("Manifest.mbdb");
    std::optional<BackupManifestIndex> index;
    const QFileInfo info(path);
    if (info.isFile()) index = readiTunesBackupManifestMBDB(path, info.size());
    backupInfo->setMbdb(
        std::make_shared<const BackupManifestIndex>(index ? std::move(*index) : BackupManifestIndex()));
}

// Uses the first 16 hex characters of the SHA-1 of the folder path, so a given folder always maps
// to the same file name and different folders get separate names.
QString historyModeliTunes::decryptedManifestPath(const QString& backupFolder) const {
    const QByteArray id = QCryptographicHash::hash(backupFolder.toUtf8(), QCryptographicHash::Sha1).toHex();
    return dataStorePath_ + QStringLiteral("Manifest.Decrypted.") + QString::fromLatin1(id.left(16)) +
           QStringLiteral(".db");
}

// Counts files only: a file counts 1, and a directory counts all files below it. An atom that is
// neither, or null, counts 0.
quint64 historyModeliTunes::getFileAtomsCount(const BackupAtom* atom, bool isiOS10) {
    if (!atom) return 0;
    if (atom->isFile(isiOS10)) return 1;
    if (!atom->isDirectory(isiOS10)) return 0;
    // With a stack of its own: a manifest may nest directories thousands deep.
    quint64 count = 0;
    std::vector<const BackupAtom*> directories{atom};
    while (!directories.empty()) {
        const BackupAtom* directory = directories.back();
        directories.pop_back();
        for (const BackupAtom* child : directory->childatoms) {
            if (child->isFile(isiOS10))
                ++count;
            else if (child->isDirectory(isiOS10))
                directories.push_back(child);
        }
    }
    return count;
}

namespace {
// Accepts exactly 40 hex digits of either case, so the identifier can hold no '/', '.' or other
// path characters.
bool isFileIdentifier(const QString& id) {
    if (id.size() != 40) return false;
    for (QChar c : id)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    return true;
}
}  // namespace

// backupFolder must end with '/', since nothing is inserted before the identifier. Under isiOS10
// the file lies in a subfolder named by the identifier's first two characters: "ab12…" becomes
// folder + "ab/ab12…".
QString historyModeliTunes::storedFilePath(const QString& backupFolder, const QString& fileID, bool isiOS10) {
    // An identifier from a manifest names a file inside the backup folder and nothing else.
    if (backupFolder.isEmpty() || !isFileIdentifier(fileID)) return QString();
    if (isiOS10) return backupFolder + fileID.left(2) + QLatin1Char('/') + fileID;
    return backupFolder + fileID;
}

// atomPath must be a whole atomKey ("domain/path"). An unknown path, an empty folder or a missing
// index gives an empty string.
QString historyModeliTunes::GetAtomFileName(const iTunesBackupInfoPtr& backupInfo,
                                            const QString& atomPath) const {
    if (!backupInfo) return QString();
    const QString folder = backupInfo->filepath();
    const std::shared_ptr<const BackupManifestIndex> index = backupInfo->index();
    if (folder.isEmpty() || !index) return QString();
    const auto atom = index->constFind(atomPath);
    if (atom == index->constEnd()) return QString();
    return storedFilePath(folder, (*atom)->fileID, backupInfo->isiOS10());
}

// Returns a read-only descriptor that the caller must close, or -1 on any failure.
int historyModeliTunes::openStoredFile(const QString& backupFolder, const QString& fileID, bool isiOS10) {
    // Reuses the identifier check only; the path itself is rebuilt below from descriptors.
    if (storedFilePath(backupFolder, fileID, isiOS10).isEmpty()) return -1;
    // The backup folder is the one the user chose; below it nothing is followed through a link.
    const int folder =
        ::open(QFile::encodeName(backupFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    int parent = folder;
    if (isiOS10) {
        parent = ::openat(folder, QFile::encodeName(fileID.left(2)).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        if (parent < 0) return -1;
    }
    // Without waiting: a named pipe in the backup would block the open until a writer came.
    const int file = ::openat(parent, QFile::encodeName(fileID).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(parent);
    if (file < 0) return -1;
    // Only a regular file is returned. Non-blocking mode is then cleared so later reads wait for
    // data as usual.
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(file);
        return -1;
    }
    return file;
}
