/*
 * Builds a fake phone backup folder on disk for tests. The constructor fills the Info, Manifest
 * and Status property maps with fixed device data and, when encrypted, makes random salts and
 * class keys. addFile and addDirectory queue entries. write then stores each file's content and
 * records the entries either in a SQLite Manifest.db with two-character shard folders or in a
 * binary Manifest.mbdb, and writes the three plists last. When encrypted, each file gets its own
 * random key, which is wrapped by a class key. The class keys are wrapped in the keybag by a key
 * derived from the password.
 */
#include "BackupGenerator.h"

#include "iphone/historyModeliTunes.h"
#include "model/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <plist/plist.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>

namespace {

// Creates the parent directories first, so sharded names such as "ab/ab12…" can be written.
// Returns false if the open fails or the write is short.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Writes value big-endian into exactly width bytes, filling from the last byte, and drops any
// higher bits. For example, be(0x0500, 2) gives 05 00 and be(1, 4) gives 00 00 00 01.
QByteArray be(quint64 value, int width) {
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[i] = char(value & 0xFF);
    return bytes;
}

// Uses a 2-byte big-endian length prefix, so "abc" becomes 00 03 61 62 63. An empty input becomes
// the two bytes FF FF, not a zero length.
QByteArray mbdbString(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QByteArray(2, char(0xFF));
    return be(quint64(bytes.size()), 2) + bytes;
}

}  // namespace

BackupGenerator::BackupGenerator(Layout layout, Derivation derivation, QByteArray password)
    : layout_(layout), derivation_(derivation), password_(std::move(password)) {
    // One fixed UTC date is shared by Info and Manifest, and Status gets the same date plus 60
    // seconds, so the output is the same on every run.
    const QDateTime date(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc());
    info_ = {{QStringLiteral("Device Name"), QStringLiteral("Test iPhone")},
             {QStringLiteral("Display Name"), QStringLiteral("Test iPhone display")},
             {QStringLiteral("Product Type"), QStringLiteral("iPhone14,2")},
             {QStringLiteral("Product Version"), QStringLiteral("16.1")},
             {QStringLiteral("Unique Identifier"), QStringLiteral("00008110-000A1B2C3D4E5F60")},
             {QStringLiteral("Target Identifier"), QStringLiteral("00008110-000A1B2C3D4E5F60")},
             {QStringLiteral("Last Backup Date"), date},
             {QStringLiteral("iTunes Version"), QStringLiteral("12.12")}};
    manifest_ = {{QStringLiteral("IsEncrypted"), derivation != Derivation::None},
                 {QStringLiteral("Date"), date},
                 {QStringLiteral("Version"), QStringLiteral("10.0")},
                 {QStringLiteral("WasPasscodeSet"), false},
                 {QStringLiteral("SystemDomainsVersion"), QStringLiteral("24.0")}};
    // Status version is "2.4" only for SHA1 derivation and "3.3" for both None and SHA256.
    status_ = {{QStringLiteral("Version"),
                derivation == Derivation::SHA1 ? QStringLiteral("2.4") : QStringLiteral("3.3")},
               {QStringLiteral("Date"), date.addSecs(60)}};
    // Salts and class keys exist only for encrypted backups. Unencrypted ones leave them empty and
    // never reach the keybag code.
    if (derivation != Derivation::None) {
        salt_ = randomBytes(20);
        dpsl_ = randomBytes(20);
        // One random 32-byte key for each of classes 1 to 4. write falls back to the class 3 key
        // when an entry asks for any other class.
        for (quint64 clas = 1; clas <= 4; ++clas) classKeys_.insert(clas, randomBytes(32));
    }
}

QByteArray BackupGenerator::randomBytes(int count) {
    QByteArray bytes(count, '\0');
    // Fills count bytes from OpenSSL's random generator.
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count);
    return bytes;
}

QByteArray BackupGenerator::be32(quint32 value) { return be(value, 4); }

// Tag-length-value record: the first 4 characters of tag, a 4-byte big-endian length, then the
// value. block("VERS", be32(3)) is 12 bytes: "VERS" 00 00 00 04 00 00 00 03.
QByteArray BackupGenerator::block(const char* tag, const QByteArray& value) {
    return QByteArray(tag, 4) + be32(quint32(value.size())) + value;
}

QByteArray BackupGenerator::wrapKey(const QByteArray& kek, const QByteArray& key) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    // OpenSSL refuses the wrap cipher through EVP unless this flag is set on the context.
    EVP_CIPHER_CTX_set_flags(context.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // AES-256 key wrap adds 8 bytes, so a 32-byte key wraps to 40. The 16 spare bytes are trimmed
    // by the resize to the reported length. kek must be 32 bytes, and any failure returns an empty
    // array.
    QByteArray out(key.size() + 16, '\0');
    int length = 0;
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_wrap(), nullptr,
                           reinterpret_cast<const unsigned char*>(kek.constData()), nullptr) != 1 ||
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                          reinterpret_cast<const unsigned char*>(key.constData()), int(key.size())) != 1)
        return {};
    out.resize(length);
    return out;
}

QByteArray BackupGenerator::encryptCBC(const QByteArray& key, const QByteArray& plain) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    // The IV is all zero, and EVP's default padding rounds the output up to the next multiple of
    // 16. For example, 20 bytes become 32 and 32 bytes become 48, which fits the 32 spare bytes.
    const QByteArray iv(16, '\0');
    QByteArray out(plain.size() + 32, '\0');
    int length = 0, tail = 0;
    EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                      reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + length, &tail);
    out.resize(length + tail);
    return out;
}

QByteArray BackupGenerator::fileArchive(quint64 protectionClass, const QByteArray& wrappedKey) {
    // The phone's archived file record: "$objects" element 1 is the record, its
    // "EncryptionKey" refers to an NSMutableData whose bytes end with the wrapped key.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root, "$top", top);
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t record = plist_new_dict();
    plist_dict_set_item(record, "ProtectionClass", plist_new_uint(protectionClass));
    plist_dict_set_item(record, "Size", plist_new_uint(0));
    // UID 3 points at the MBFile class dictionary appended at index 3. UID 2 points at the data
    // object at index 2, which is appended even when no key is set.
    plist_dict_set_item(record, "$class", plist_new_uid(3));
    if (!wrappedKey.isEmpty()) plist_dict_set_item(record, "EncryptionKey", plist_new_uid(2));
    plist_array_append_item(objects, record);
    plist_t data = plist_new_dict();
    // The data holds a 4-byte big-endian class followed by the wrapped key. For example, class 3
    // with a 40-byte wrapped key gives 44 bytes.
    const QByteArray stored = be32(quint32(protectionClass)) + wrappedKey;
    plist_dict_set_item(data, "NS.data", plist_new_data(stored.constData(), uint64_t(stored.size())));
    plist_array_append_item(objects, data);
    plist_t clas = plist_new_dict();
    plist_dict_set_item(clas, "$classname", plist_new_string("MBFile"));
    plist_array_append_item(objects, clas);
    plist_dict_set_item(root, "$objects", objects);
    char* bytes = nullptr;
    uint32_t length = 0;
    // The binary buffer is copied into the QByteArray before it is freed with plist_to_bin_free,
    // and the whole tree is freed with plist_free.
    plist_to_bin(root, &bytes, &length);
    QByteArray result(bytes, int(length));
    plist_to_bin_free(bytes);
    plist_free(root);
    return result;
}

void BackupGenerator::addFile(const QString& domain, const QString& relativePath, const QByteArray& content,
                              quint64 protectionClass) {
    // Registers every ancestor directory before the file: "a/b/c.txt" adds "a", then "a/b", then
    // the domain root "". So directories come before their file in entries_. Duplicate file paths
    // are appended again.
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    QString path;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += (path.isEmpty() ? QString() : QStringLiteral("/")) + parts[i];
        addDirectory(domain, path);
    }
    addDirectory(domain, QString());
    Entry entry;
    entry.domain = domain;
    entry.relativePath = relativePath;
    entry.content = content;
    entry.protectionClass = protectionClass;
    entries_.append(entry);
}

void BackupGenerator::addDirectory(const QString& domain, const QString& relativePath) {
    // Skips an existing kind 2 entry with the same domain and path, so shared ancestors appear
    // only once.
    for (const Entry& e : entries_)
        if (e.kind == 2 && e.domain == domain && e.relativePath == relativePath) return;
    Entry entry;
    entry.domain = domain;
    entry.relativePath = relativePath;
    entry.kind = 2;
    entries_.append(entry);
}

QByteArray BackupGenerator::passwordKey() const {
    QByteArray key(32, '\0');
    QByteArray source = password_;
    // SHA256 derivation first runs PBKDF2-HMAC-SHA256 over the password with dpsl_ and dpic_
    // rounds. Its 32-byte result replaces the password as input to the final PBKDF2-HMAC-SHA1 with
    // salt_ and iter_.
    if (derivation_ == Derivation::SHA256) {
        QByteArray first(32, '\0');
        PKCS5_PBKDF2_HMAC(password_.constData(), int(password_.size()),
                          reinterpret_cast<const unsigned char*>(dpsl_.constData()), int(dpsl_.size()),
                          int(dpic_), EVP_sha256(), 32, reinterpret_cast<unsigned char*>(first.data()));
        source = first;
    }
    PKCS5_PBKDF2_HMAC(source.constData(), int(source.size()),
                      reinterpret_cast<const unsigned char*>(salt_.constData()), int(salt_.size()),
                      int(iter_), EVP_sha1(), 32, reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

QByteArray BackupGenerator::keybagBlob() const {
    QByteArray blob = block("VERS", be32(3)) + block("TYPE", be32(1)) + block("UUID", randomBytes(16)) +
                      block("HMCK", randomBytes(40)) + block("WRAP", be32(0)) + block("SALT", salt_) +
                      block("ITER", be32(quint32(statedIter_ ? statedIter_ : iter_)));
    if (derivation_ == Derivation::SHA256)
        blob += block("DPWT", be32(1)) + block("DPIC", be32(quint32(statedDpic_ ? statedDpic_ : dpic_))) +
                block("DPSL", dpsl_);
    const QByteArray key = passwordKey();
    // The class keys come out of the map in ascending class order. Each one is stored in its WPKY
    // block wrapped by the password key.
    for (auto it = classKeys_.constBegin(); it != classKeys_.constEnd(); ++it) {
        blob += block("UUID", randomBytes(16)) + block("CLAS", be32(quint32(it.key()))) +
                block("WRAP", be32(2)) + block("KTYP", be32(0)) + block("WPKY", wrapKey(key, it.value()));
    }
    return blob;
}

bool BackupGenerator::write(const QString& folderPath) {
    // A trailing slash is added so the plain concatenations below form valid paths.
    const QString folder = folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
    QDir().mkpath(folder);
    const bool encrypted = derivation_ != Derivation::None;
    const bool sharded = layout_ == Layout::ManifestDB;
    QList<QByteArray> archives, wrappedKeys;
    for (Entry& entry : entries_) {
        // The file ID is derived only when unset, so an ID preset on an entry is kept.
        if (entry.fileID.isEmpty())
            entry.fileID = historyModeliTunes::fileIdentifier(entry.domain, entry.relativePath);
        QByteArray wrapped;
        QByteArray stored = entry.content;
        // Only kind 1 entries get a per-file key and encrypted content. Every other kind keeps an
        // empty wrapped key and empty stored bytes.
        if (encrypted && entry.kind == 1) {
            const QByteArray fileKey = randomBytes(32);
            wrapped = wrapKey(classKeys_.value(entry.protectionClass, classKeys_.value(3)), fileKey);
            stored = encryptCBC(fileKey, entry.content);
        }
        // archives and wrappedKeys stay index-aligned with entries_. writeManifestDB and writeMBDB
        // read them by the same index.
        archives.append(entry.kind == 1 ? fileArchive(entry.protectionClass, wrapped) : QByteArray());
        wrappedKeys.append(wrapped);
        // Entries with stored cleared still get a manifest row but no content file.
        if (entry.kind == 1 && entry.stored) {
            const QString name =
                sharded ? entry.fileID.left(2) + QLatin1Char('/') + entry.fileID : entry.fileID;
            if (!writeFile(folder + name, stored)) return false;
        }
    }
    // storedOnly_ writes files named by their keys with no manifest row, sharded the same way.
    for (auto it = storedOnly_.constBegin(); it != storedOnly_.constEnd(); ++it) {
        const QString name = sharded ? it.key().left(2) + QLatin1Char('/') + it.key() : it.key();
        if (!writeFile(folder + name, it.value())) return false;
    }

    if (sharded) {
        if (!writeManifestDB(folder, folder + QStringLiteral("Manifest.db"), entries_, archives))
            return false;
    } else if (!writeMBDB(folder + QStringLiteral("Manifest.mbdb"), entries_, wrappedKeys)) {
        return false;
    }

    // Works on a copy, so manifest_ is left unchanged. A BackupKeyBag or ManifestKey that is
    // already present is kept as is.
    QVariantMap manifest = manifest_;
    if (encrypted) {
        if (!manifest.contains(QStringLiteral("BackupKeyBag")))
            manifest.insert(QStringLiteral("BackupKeyBag"), keybagBlob());
        if (sharded) {
            // Manifest.db was just written in clear. It is read back and replaced by its
            // CBC-encrypted copy under a fresh random key.
            QFile plain(folder + QStringLiteral("Manifest.db"));
            if (!plain.open(QIODevice::ReadOnly)) return false;
            const QByteArray clear = plain.readAll();
            plain.close();
            const QByteArray manifestKey = randomBytes(32);
            if (!manifest.contains(QStringLiteral("ManifestKey"))) {
                QByteArray prefix(4, '\0');
                // The prefix is the class as 4-byte little-endian, but only its low byte is set,
                // so manifestClass_ above 255 would be cut off. It is followed by the wrapped
                // manifest key.
                prefix[0] = char(manifestClass_);  // the class, little-endian
                manifest.insert(QStringLiteral("ManifestKey"),
                                QByteArray(prefix + wrapKey(classKeys_.value(manifestClass_), manifestKey)));
            }
            if (!writeFile(folder + QStringLiteral("Manifest.db"), encryptCBC(manifestKey, clear)))
                return false;
        }
    }
    // The plists are written last, after every content file and the manifest database have
    // succeeded.
    return PropertyList::writeFileAtomically(folder + QStringLiteral("Info.plist"), info_) &&
           PropertyList::writeFileAtomically(folder + QStringLiteral("Manifest.plist"), manifest) &&
           PropertyList::writeFileAtomically(folder + QStringLiteral("Status.plist"), status_);
}

// The first parameter is ignored. The flags column stores the entry kind, and the file column
// stores the archive, which is empty for non-files.
bool BackupGenerator::writeManifestDB(const QString&, const QString& path, const QList<Entry>& entries,
                                      const QList<QByteArray>& archives) {
    // Deletes any earlier database so the CREATE TABLE statements start on an empty file.
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return false;
    // The script ends with BEGIN, so every insert falls into one transaction, and only the COMMIT
    // result decides the return value.
    sqlite3_exec(
        db,
        "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, "
        "file BLOB); CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB); BEGIN",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // INSERT OR REPLACE means a repeated fileID overwrites the earlier row, keeping the last
    // entry.
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Files VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const QByteArray id = e.fileID.toUtf8(), domain = e.domain.toUtf8(),
                         relative = e.relativePath.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, because id, domain and relative are
        // destroyed at the end of each loop pass.
        sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, domain.constData(), int(domain.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, relative.constData(), int(relative.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, e.kind);
        sqlite3_bind_blob(insert, 5, archives[i].constData(), int(archives[i].size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // Reset lets the one prepared statement be reused for the next row.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

bool BackupGenerator::writeMBDB(const QString& path, const QList<Entry>& entries,
                                const QList<QByteArray>& wrapped) {
    // The header is the four characters "mbdb" followed by the two bytes 05 00.
    QByteArray bytes = QByteArray("mbdb") + be(0x0500, 2);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // The mode depends on kind: directories (kind 2), kind 4, and everything else each get
        // their own value.
        const quint64 mode = e.kind == 2 ? 0x41ED : e.kind == 4 ? 0xA1FF : 0x81A4;
        bytes += mbdbString(e.domain.toUtf8()) + mbdbString(e.relativePath.toUtf8());
        // Only kind 4 entries get a link target. The digest field below is 20 'd' bytes only for
        // kind 1.
        bytes += mbdbString(e.kind == 4 ? QByteArray("/target") : QByteArray());
        bytes += mbdbString(e.kind == 1 ? QByteArray(20, 'd') : QByteArray());
        // The key field is empty when there is no wrapped key. Otherwise it is the 4-byte
        // big-endian class followed by the wrapped key, the same layout fileArchive uses.
        bytes +=
            mbdbString(wrapped[i].isEmpty() ? QByteArray() : be32(quint32(e.protectionClass)) + wrapped[i]);
        // Fixed block: 2-byte mode, 28 zero bytes, the 8-byte length of the clear content (not the
        // encrypted size), and a 1-byte class.
        bytes +=
            be(mode, 2) + QByteArray(28, '\0') + be(quint64(e.content.size()), 8) + be(e.protectionClass, 1);
        // The property count is 1, followed by a single name and value pair.
        bytes += be(1, 1) + mbdbString("com.apple.test") + mbdbString("value");
    }
    return writeFile(path, bytes);
}
