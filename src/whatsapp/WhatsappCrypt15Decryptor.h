#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;
class UnpackBudget;

// One Android messenger backup file in the crypt15 form: a varint header length, a header
// record, AES-256-GCM ciphertext, the 16-byte tag and an optional MD5 trailer. The file is
// read and decrypted in blocks, the plaintext inflated (zlib) or unpacked (zip) into a
// temporary file beside the output, which replaces the output only once the tag has verified:
// a store of several gigabytes never lies whole in memory, and a wrong key leaves nothing.
// What the plaintext unpacks to is bounded (see UnpackBudget): a backup that would outgrow it
// ends with "Decompress Error" and its reason, code -1, and leaves no output. The files of one
// backup share one budget, so many small files cannot each take a budget of their own.
//
// Lengths in the file are checked against its size before anything is read, so a damaged or
// hostile file is refused without a read outside it. The key is never written anywhere.
// Any thread; no state between calls.
class WhatsappCrypt15Decryptor {
public:
    struct Result {
        qint32 code = 1;  // 1 success, 0 unusable key or file, -1 not a usable backup file
        QString error;    // empty on success
    };

    // The 32 bytes of the 64-digit key text: each pair of characters read as a base-16
    // number (its leading hexadecimal digits), low 8 bits kept. Other characters are not
    // refused; they make a wrong key.
    static QByteArray rootKeyFromText(const QString& text);
    // HKDF-SHA256 of the root key with a zero salt and the info "backup encryption".
    static QByteArray deriveBackupKey(const QByteArray& rootKey);

    // Decrypts the file at `path` with the derived key into `outputPath`. What it writes is
    // spent from `budget` when one is given (shared with the other files of the backup), else
    // from a budget of the file's own.
    static Result decryptFile(const QByteArray& key, const QString& path, const QString& outputPath,
                              UnpackBudget* budget = nullptr);
    // The same from an open device (read from its start; its size is the file's size).
    static Result decryptDevice(const QByteArray& key, QIODevice& input, const QString& outputPath,
                                UnpackBudget* budget = nullptr);

    static const QString kOpenFileError;
    static const QString kDecodeFileError;
    static const QString kKeyTypeError;
    static const QString kIVError;
    static const QString kWrongKey;
    static const QString kDecryptError;
    static const QString kDecompressError;
    static const QString kDecompressWriteFileError;
};
