// Keybag unlocking, key unwrapping and AES-CBC decryption of an encrypted backup, over
// OpenSSL's libcrypto. Passwords and keys are wiped as soon as they are no longer needed;
// none is ever logged.

#include "iphone/historyModeliTunes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kChunkSize = 524288;  // 512 KiB: memory use stays flat whatever the file size

// A byte buffer wiped when it goes, for password-derived keys.
struct SecretBytes {
    QByteArray bytes;
    explicit SecretBytes(QByteArray b = {}) : bytes(std::move(b)) {}
    ~SecretBytes() {
        // Wipes only when this object holds the sole reference to the data; calling data() on
        // shared data would first detach and then wipe a fresh copy, leaving the shared bytes
        // untouched.
        if (!bytes.isEmpty() && bytes.isDetached()) OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, quint64 iterations,
                  const EVP_MD* digest, int keyLength) {
    // Returns empty when the key length is not positive, when the round count exceeds
    // kMaxDerivationRounds, or when OpenSSL reports failure; callers treat an empty result as a
    // failed unlock.
    if (keyLength <= 0 || iterations > historyModeliTunes::kMaxDerivationRounds) return {};
    QByteArray key(keyLength, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          int(iterations), digest, keyLength,
                          reinterpret_cast<unsigned char*>(key.data())) != 1) {
        // The half-written output buffer is wiped before it is dropped.
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        return {};
    }
    return key;
}

// The class keys wrapped with the password (bit 2 of their "WRAP") unwrapped with the
// password key; the first that does not unwrap (a wrong password) ends the walk with false.
bool unwrapClassKeys(BackupKeybag& keybag, const QByteArray& passwordKey) {
    // The password key must be 32 bytes, the size both unlock paths derive.
    if (passwordKey.size() != 32) return false;
    // The class numbers are copied first, so the walk is not over the map being updated through
    // operator[] below.
    const QList<quint64> classes = keybag.classKeys.keys();
    for (quint64 clas : classes) {
        BackupKeybag::ClassKey& classKey = keybag.classKeys[clas];
        const QByteArray wrap = classKey.value(QStringLiteral("WRAP"));
        // Classes without bit 2 set in their WRAP value are skipped and get no KEY entry. Keys
        // unwrapped before a failing class stay in the keybag.
        if (!(historyModeliTunes::getIntFromData(wrap, int(wrap.size())) & 2)) continue;
        const QByteArray key =
            historyModeliTunes::AESUnwrap(passwordKey, classKey.value(QStringLiteral("WPKY")));
        if (key.isEmpty()) return false;
        classKey.insert(QStringLiteral("KEY"), key);
    }
    return true;
}

// The key length picks the AES variant; any other length gives null, which makes AESDecryptCBC_V3
// return false before anything is written.
const EVP_CIPHER* cbcCipher(qsizetype keyLength) {
    switch (keyLength) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

}  // namespace

BackupKeybag historyModeliTunes::readiTunesBackupManifestPlistKeybag(const QByteArray& blob) {
    return BackupKeybag::parse(blob);
}

QByteArray historyModeliTunes::PBKDF2_SHA256(const QByteArray& password, const QByteArray& salt,
                                             quint64 iterations, int keyLength) {
    // Round counts of 0 and 1 both become 1, so PBKDF2 always runs at least one round.
    return pbkdf2(password, salt, iterations < 2 ? 1 : iterations, EVP_sha256(), keyLength);
}

bool historyModeliTunes::derivationTooLong(const BackupKeybag& keybag) {
    // Both round counts are read as 4-byte integers; a missing attribute never counts as too long.
    for (const char* name : {"ITER", "DPIC"}) {
        const auto value = keybag.attrs.constFind(QLatin1String(name));
        if (value != keybag.attrs.constEnd() && getIntFromData(*value, 4) > kMaxDerivationRounds) return true;
    }
    return false;
}

bool historyModeliTunes::unlockWithPasscode(BackupKeybag& keybag, const QByteArray& password) {
    const auto iter = keybag.attrs.constFind(QStringLiteral("ITER"));
    const auto salt = keybag.attrs.constFind(QStringLiteral("SALT"));
    if (iter == keybag.attrs.constEnd() || salt == keybag.attrs.constEnd()) return false;
    // One SHA-1 PBKDF2 pass over SALT and ITER gives the 32-byte password key, wiped when
    // passwordKey goes out of scope.
    const SecretBytes passwordKey(pbkdf2(password, *salt, getIntFromData(*iter, 4), EVP_sha1(), 32));
    if (passwordKey.bytes.isEmpty()) return false;
    return unwrapClassKeys(keybag, passwordKey.bytes);
}

bool historyModeliTunes::unlockWithPasscodeV2(BackupKeybag& keybag, const QByteArray& password) {
    const auto iter = keybag.attrs.constFind(QStringLiteral("ITER"));
    const auto salt = keybag.attrs.constFind(QStringLiteral("SALT"));
    const auto dpsl = keybag.attrs.constFind(QStringLiteral("DPSL"));
    const auto dpic = keybag.attrs.constFind(QStringLiteral("DPIC"));
    if (iter == keybag.attrs.constEnd() || salt == keybag.attrs.constEnd() ||
        dpsl == keybag.attrs.constEnd() || dpic == keybag.attrs.constEnd())
        return false;
    // The password is first stretched with SHA-256 over DPSL and DPIC; that 32-byte result then
    // serves as the password for the SHA-1 pass over SALT and ITER. Both keys are wiped on every
    // return path.
    const SecretBytes first(PBKDF2_SHA256(password, *dpsl, getIntFromData(*dpic, 4), 32));
    if (first.bytes.isEmpty()) return false;
    const SecretBytes passwordKey(pbkdf2(first.bytes, *salt, getIntFromData(*iter, 4), EVP_sha1(), 32));
    if (passwordKey.bytes.isEmpty()) return false;
    return unwrapClassKeys(keybag, passwordKey.bytes);
}

QByteArray historyModeliTunes::AESUnwrap(const QByteArray& kek, const QByteArray& wrapped) {
    // A 40-byte input, the smallest accepted, gives n = 4 eight-byte blocks after the 8-byte check
    // register.
    if (kek.size() != 32 || wrapped.size() < 40) return {};
    const qsizetype n = wrapped.size() / 8 - 1;
    QByteArray a = wrapped.left(8);
    QList<QByteArray> r(n + 1);
    for (qsizetype i = 1; i <= n; ++i) r[i] = wrapped.mid(i * 8, 8);

    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr,
                                       reinterpret_cast<const unsigned char*>(kek.constData()), nullptr) != 1)
        return {};
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    unsigned char block[16];
    unsigned char plain[32];
    // Six rounds, run backwards over the blocks. Each step XORs the big-endian counter t into the
    // register before decrypting. For n = 4 the first step has t = 4*5+4 = 24, changing only the
    // register's last byte, and the final step has t = 1.
    for (int j = 5; j >= 0; --j) {
        for (qsizetype i = n; i >= 1; --i) {
            const quint64 t = quint64(n) * quint64(j) + quint64(i);
            for (int b = 0; b < 8; ++b) block[b] = quint8(a[b]) ^ quint8(t >> (8 * (7 - b)));
            memcpy(block + 8, r[i].constData(), 8);
            int length = 0;
            if (EVP_DecryptUpdate(context.get(), plain, &length, block, 16) != 1 || length != 16) continue;
            a = QByteArray(reinterpret_cast<const char*>(plain), 8);
            r[i] = QByteArray(reinterpret_cast<const char*>(plain) + 8, 8);
        }
    }
    OPENSSL_cleanse(plain, sizeof plain);
    OPENSSL_cleanse(block, sizeof block);
    // The register must end as eight 0xA6 bytes; any other value means the key-encryption key was
    // wrong.
    const bool valid = a == QByteArray(8, char(0xA6));
    QByteArray result;
    for (qsizetype i = 1; i <= n; ++i) {
        if (valid) result += r[i];
        // The unwrapped halves are key bytes; none stays behind in freed memory.
        OPENSSL_cleanse(r[i].data(), size_t(r[i].size()));
    }
    if (!valid) return {};
    // Output is cut to 32 bytes: 40 bytes in gives exactly 32, while 48 bytes in gives 40 of which
    // 8 are dropped.
    result.truncate(32);
    return result;
}

QByteArray historyModeliTunes::unwrapKeyForClass(const BackupKeybag& keybag, quint64 protectClass,
                                                 const QByteArray& persistentKey) {
    // A persistent key must be 40 bytes, so AESUnwrap yields a 32-byte key. The class KEY exists
    // only after one of the unlock functions has succeeded on this keybag.
    if (persistentKey.size() != 40) return {};
    const auto classKey = keybag.classKeys.constFind(protectClass);
    if (classKey == keybag.classKeys.constEnd()) return {};
    const auto key = classKey->constFind(QStringLiteral("KEY"));
    if (key == classKey->constEnd()) return {};
    return AESUnwrap(*key, persistentKey);
}

bool historyModeliTunes::AESDecryptCBC_V3(const QString& inputPath, const QString& outputPath,
                                          const QByteArray& key, const QByteArray& iv,
                                          bool removePkcs5Padding) {
    // O_CLOEXEC keeps the descriptor from leaking into child processes; ownership passes to the
    // descriptor overload, which closes it on every path.
    const int descriptor = ::open(QFile::encodeName(inputPath).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    return AESDecryptCBC_V3(descriptor, outputPath, key, iv, removePkcs5Padding);
}

bool historyModeliTunes::AESDecryptCBC_V3(int inputDescriptor, const QString& outputPath,
                                          const QByteArray& key, const QByteArray& iv,
                                          bool removePkcs5Padding) {
    QFile input;
    // With AutoCloseHandle the descriptor closes when input is destroyed, including on the early
    // returns below; only a failed open needs the manual close.
    if (!input.open(inputDescriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(inputDescriptor);
        return false;
    }
    const EVP_CIPHER* cipher = cbcCipher(key.size());
    if (!cipher || iv.size() != 16) return false;
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context || EVP_DecryptInit_ex(context.get(), cipher, nullptr,
                                       reinterpret_cast<const unsigned char*>(key.constData()),
                                       reinterpret_cast<const unsigned char*>(iv.constData())) != 1)
        return false;
    // Padding is off, so no EVP_DecryptFinal_ex is called. Any bytes past the last full 16-byte
    // block stay inside the context and are never written.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);

    QFile output(outputPath);
    // Truncating an existing file keeps its permissions, which decryptManifestDB relies on after
    // creating the file as owner-only.
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return false;
    const qint64 size = input.size();
    // Most stored files are far smaller than a chunk; their buffers are sized to them.
    const qint64 chunkSize = std::max<qint64>(16, std::min(kChunkSize, size));
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    // With padding off, one update can emit up to 15 buffered bytes plus the new input, which the
    // extra 16 bytes cover.
    QByteArray plain(chunkSize + 16, Qt::Uninitialized);
    int used = 0;
    qint64 done = 0;
    bool ok = true;
    while (done < size) {
        const qint64 read = input.read(chunk.data(), std::min(chunkSize, size - done));
        if (read <= 0) {
            ok = false;  // the input ended early or could not be read
            break;
        }
        done += read;
        int length = 0;
        if (EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                              reinterpret_cast<const unsigned char*>(chunk.constData()), int(read)) != 1) {
            ok = false;
            break;
        }
        // Tracks the largest output so the final wipe covers every byte plain ever held.
        used = std::max(used, length);
        // Padding is checked only in the output of the last read. For a block ending in 04 04 04
        // 04, four bytes are removed. A value outside 1..16, or trailing bytes that do not all
        // match, leaves the output unchanged.
        if (removePkcs5Padding && done >= size && length > 0) {
            const int n = quint8(plain[length - 1]);
            bool padded = n >= 1 && n <= 16 && n <= length;
            for (int i = 1; padded && i <= n; ++i) padded = quint8(plain[length - i]) == n;
            if (padded) length -= n;
        }
        if (length > 0 && output.write(plain.constData(), length) != length) {
            ok = false;
            break;
        }
    }
    // A buffer may hold clear bytes of the phone's data; it goes with the function.
    OPENSSL_cleanse(plain.data(), size_t(used));
    // Flush and close errors also count as failure, so a short write on disk is not reported as
    // success.
    if (!output.flush()) ok = false;
    output.close();
    if (output.error() != QFileDevice::NoError) ok = false;
    return ok;
}

bool historyModeliTunes::decryptManifestDB(const QString& manifestPath, const QString& outputPath,
                                           const iTunesBackupInfoPtr& backupInfo) const {
    if (!backupInfo || !backupInfo->contains(QStringLiteral("plist"))) return false;
    const std::shared_ptr<BackupKeybag> keybag = backupInfo->keybag();
    const QByteArray manifestKey =
        backupInfo->value(QStringLiteral("plist")).toMap().value(QStringLiteral("ManifestKey")).toByteArray();
    // The 40 bytes after the first 4 of ManifestKey are the wrapped key; the key of class 3 is
    // tried, then that of class 4.
    if (!keybag || manifestKey.size() < 44) return false;
    const QByteArray wrapped = manifestKey.mid(4, 40);
    SecretBytes key(unwrapKeyForClass(*keybag, 3, wrapped));
    if (key.bytes.isEmpty()) key.bytes = unwrapKeyForClass(*keybag, 4, wrapped);
    if (key.bytes.isEmpty()) return false;
    // The clear index is readable by the owner only, from its creation on.
    QDir().mkpath(QFileInfo(outputPath).absolutePath());
    // Removing any old file makes the open below create it, since the permission argument only
    // applies at creation.
    QFile::remove(outputPath);
    QFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return false;
    output.close();
    // The manifest is decrypted with a zero IV and with padding removal. A failed decryption
    // deletes the partial output so no truncated database remains.
    if (!AESDecryptCBC_V3(manifestPath, outputPath, key.bytes, QByteArray(16, '\0'), true)) {
        QFile::remove(outputPath);
        return false;
    }
    return true;
}

bool historyModeliTunes::unlockBackup(const iTunesBackupInfoPtr& backupInfo, const QByteArray& password,
                                      bool* tooManyRounds) {
    // Reset first, so the flag is true only when the round check rejected the keybag.
    if (tooManyRounds) *tooManyRounds = false;
    // Only a backup in encryption state 2 is unlocked; success moves it to state 3, so a second
    // call on the same backup returns false.
    if (!backupInfo || backupInfo->isEncrypted() != 2) return false;
    std::shared_ptr<BackupKeybag> keybag = backupInfo->keybag();
    // The parsed keybag is cached on backupInfo, so later calls and decryptManifestDB reuse the
    // same, already unlocked class keys.
    if (!keybag) {
        const QByteArray blob = backupInfo->value(QStringLiteral("plist"))
                                    .toMap()
                                    .value(QStringLiteral("BackupKeyBag"))
                                    .toByteArray();
        keybag = std::make_shared<BackupKeybag>(readiTunesBackupManifestPlistKeybag(blob));
        backupInfo->setKeybag(keybag);
    }
    if (derivationTooLong(*keybag)) {
        if (tooManyRounds) *tooManyRounds = true;
        return false;
    }
    // Backups before "statusversion" 3.0 derive the password key with one PBKDF2 round set.
    const QVariant statusVersion = backupInfo->value(QStringLiteral("statusversion"));
    // "3.0" counts as older, as does "2.4". A string that does not parse converts to 0 and also
    // counts as older. A missing statusversion selects the two-step derivation.
    const bool older = statusVersion.isValid() && statusVersion.toString().toDouble() <= 3.0;
    bool unlocked = older ? unlockWithPasscode(*keybag, password) : unlockWithPasscodeV2(*keybag, password);
    // On iOS 10 backups the unlock only counts if Manifest.db also decrypts; a failure there
    // leaves the state at 2.
    if (unlocked && backupInfo->isiOS10()) {
        const QString folder = backupInfo->filepath();
        unlocked = decryptManifestDB(folder + QStringLiteral("Manifest.db"), decryptedManifestPath(folder),
                                     backupInfo);
    }
    if (unlocked) backupInfo->setIsEncrypted(3);
    return unlocked;
}
