/*
 * Decrypts an encrypted backup file and unpacks its plaintext under an UnpackBudget. decryptDevice
 * reads a varint length and a protobuf header naming the key type and IV. It locates the 16-byte
 * GCM tag at the end, before a 16-byte MD5 trailer when one checks out, and streams the body
 * through AES-256-GCM in 1 MiB blocks into PlainSink. The sink picks its form from the first four
 * plaintext bytes, charges every byte it writes to the budget, and keeps output only after the tag
 * verifies.
 */
#include "whatsapp/WhatsappCrypt15Decryptor.h"

#include "WhatsappBackupHeader.pb.h"
#include "model/NSData_Conversion.h"
#include "platform/UnpackBudget.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

// Result pairs a code with one of these texts. Failures while opening, parsing or decrypting carry
// 0; key type, IV, too-short plaintext and decompression failures carry -1.
const QString WhatsappCrypt15Decryptor::kOpenFileError = QStringLiteral("Open File Error");
const QString WhatsappCrypt15Decryptor::kDecodeFileError = QStringLiteral("Decode File Error");
const QString WhatsappCrypt15Decryptor::kKeyTypeError = QStringLiteral("Decrypt Error: KeyType Error");
const QString WhatsappCrypt15Decryptor::kIVError = QStringLiteral("Decrypt Error: IV Error");
const QString WhatsappCrypt15Decryptor::kWrongKey = QStringLiteral("Please recheck your 64-digit key");
const QString WhatsappCrypt15Decryptor::kDecryptError = QStringLiteral("Decrypt Error");
const QString WhatsappCrypt15Decryptor::kDecompressError = QStringLiteral("Decompress Error");
const QString WhatsappCrypt15Decryptor::kDecompressWriteFileError =
    QStringLiteral("Decompress Write File Error");

namespace {

constexpr qint64 kBlock = 1 << 20;
constexpr qint64 kTagSize = 16;
constexpr qint64 kTrailerSize = 16;
// A real header is a few hundred bytes; a length beyond this is damage, not a header.
constexpr quint64 kMaxHeader = 1 << 20;
// Five 7-bit groups hold up to 35 bits, which is enough for kMaxHeader. A length whose first five
// bytes all have the high bit set is refused.
constexpr int kMaxVarintBytes = 5;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// True when the last 16 bytes of the device are the MD5 of every byte before them.
bool hasMd5Trailer(QIODevice& input, qint64 size) {
    // Hashes everything before the last 16 bytes, then reads those 16 and compares them with the
    // digest. A short read or an MD5 failure counts as no trailer, so the tag is then taken from
    // the file's last 16 bytes.
    if (size < kTrailerSize || !input.seek(0)) return false;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> md(EVP_MD_CTX_new());
    if (!md || EVP_DigestInit_ex(md.get(), EVP_md5(), nullptr) != 1) return false;
    std::vector<char> buffer(kBlock);
    qint64 left = size - kTrailerSize;
    while (left > 0) {
        const qint64 got = input.read(buffer.data(), std::min(left, kBlock));
        if (got <= 0) return false;
        EVP_DigestUpdate(md.get(), buffer.data(), size_t(got));
        left -= got;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (EVP_DigestFinal_ex(md.get(), digest, &digestSize) != 1 || digestSize != kTrailerSize) return false;
    const QByteArray trailer = input.read(kTrailerSize);
    return trailer.size() == kTrailerSize && memcmp(trailer.constData(), digest, kTrailerSize) == 0;
}

// Where the decrypted bytes go: the first four decide the form; a zlib stream is inflated
// into a temporary file block by block, a zip archive gathered for unpacking at the end.
class PlainSink {
public:
    enum class Form { Undecided, Zlib, Zip, None };

    // Spends from `shared` when given, else from a budget of this file's own.
    PlainSink(const QString& outputPath, qint64 packedSize, UnpackBudget* shared) : output_(outputPath) {
        // own_ holds the private budget inside the sink, so budget_ stays valid for the sink's
        // lifetime. Its free space is measured on the output's folder.
        if (!shared) shared = &own_.emplace(packedSize, QFileInfo(outputPath).absolutePath());
        budget_ = shared;
    }
    ~PlainSink() {
        if (zlibStarted_) inflateEnd(&stream_);
    }

    // plainSize_ counts every plaintext byte, including those held back in head_. Once the form is
    // decided, the held bytes are routed first, so pieces shorter than four bytes lose nothing.
    void feed(const char* data, qint64 size) {
        plainSize_ += size;
        if (form_ == Form::Undecided) {
            head_.append(data, size);
            if (head_.size() < 4) return;
            decide();
            const QByteArray head = std::move(head_);
            head_.clear();
            route(head.constData(), head.size());
            return;
        }
        route(data, size);
    }

    // True once the inflated output outgrew its budget: nothing more is worth decrypting.
    bool overBudget() const { return overBudget_; }

    // After the tag verified: the outcome, and the output in place on success.
    WhatsappCrypt15Decryptor::Result finish() {
        using D = WhatsappCrypt15Decryptor;
        if (overBudget_) return overBudgetResult();
        // With three or fewer plaintext bytes no form was ever decided, so this is reported as a
        // decryption error.
        if (plainSize_ <= 3) return {-1, D::kDecryptError};
        if (form_ == Form::Zlib) {
            // The zlib stream must have reached its end and produced output. Otherwise the pending
            // save file is dropped and the output path is left untouched.
            if (zlibFailed_ || !zlibEnded_ || inflated_ == 0) {
                file_.cancelWriting();
                return {-1, D::kDecompressError};
            }
            if (writeFailed_ || !file_.commit()) return {-1, D::kDecompressWriteFileError};
            return {};
        }
        if (form_ == Form::Zip) {
            if (unzip()) return {};
            // A zip that ran over what was left of the budget reports the budget's refusal; any
            // other unzip failure is a write error.
            return overBudget_ ? overBudgetResult() : D::Result{-1, D::kDecompressWriteFileError};
        }
        return {-1, D::kDecompressWriteFileError};
    }

    void cancel() {
        if (file_.isOpen()) file_.cancelWriting();
    }

    WhatsappCrypt15Decryptor::Result overBudgetResult() {
        cancel();
        return {-1, WhatsappCrypt15Decryptor::kDecompressError + QStringLiteral(": ") + budget_->refusal()};
    }

private:
    void decide() {
        const auto byte = [this](int i) { return static_cast<unsigned char>(head_[i]); };
        // Two leading bytes select the zlib path and a four-byte signature selects the zip path.
        // Anything else is None, which finish() reports as a write error.
        if (byte(0) == 0x78 && byte(1) == 0x01) {
            form_ = Form::Zlib;
            file_.setFileName(output_);
            // With the direct-write fallback off, the save file refuses to write straight into the
            // output. A failed open only sets writeFailed_, so inflating still runs and checks the
            // stream.
            file_.setDirectWriteFallback(false);
            writeFailed_ = !file_.open(QIODevice::WriteOnly);
            memset(&stream_, 0, sizeof stream_);
            zlibStarted_ = inflateInit(&stream_) == Z_OK;
            zlibFailed_ = !zlibStarted_;
            out_.resize(256 * 1024);
        } else if (byte(0) == 0x50 && byte(1) == 0x4B && byte(2) == 0x03 && byte(3) == 0x04) {
            form_ = Form::Zip;
        } else {
            form_ = Form::None;
        }
    }

    void route(const char* data, qint64 size) {
        if (form_ == Form::Zip)
            zip_.append(data, size);
        else if (form_ == Form::Zlib)
            inflateBlock(data, size);
    }

    void inflateBlock(const char* data, qint64 size) {
        if (zlibFailed_ || zlibEnded_) return;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream_.avail_in = uInt(size);
        for (;;) {
            stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
            stream_.avail_out = uInt(out_.size());
            const int ret = inflate(&stream_, Z_NO_FLUSH);
            const qint64 produced = qint64(out_.size()) - stream_.avail_out;
            if (produced > 0) {
                inflated_ += produced;
                // Bytes are charged before they are written, so output past the budget never
                // reaches the file. zlibFailed_ also makes every later block a no-op.
                if (!budget_->spend(produced)) {
                    overBudget_ = true;
                    zlibFailed_ = true;
                    return;
                }
                if (!writeFailed_ && file_.write(out_.data(), produced) != produced) writeFailed_ = true;
            }
            if (ret == Z_STREAM_END) {
                zlibEnded_ = true;
                return;
            }
            // Z_BUF_ERROR only means no progress was possible and is not fatal here. Any other
            // code except Z_OK marks the stream as damaged.
            if (ret != Z_OK && ret != Z_BUF_ERROR) {
                zlibFailed_ = true;
                return;
            }
            // A full output buffer may leave more output pending, so the loop runs again. A partly
            // filled buffer, or a call that produced nothing, means this input is used up.
            if (stream_.avail_out != 0 || (ret == Z_BUF_ERROR && produced == 0)) return;
        }
    }

    bool unzip() {
        QTemporaryFile temporary(output_ + QStringLiteral(".XXXXXX"));
        if (!temporary.open()) return false;
        const QString name = temporary.fileName();
        // Only the name is kept, so the unzip writes to that path. QTemporaryFile still deletes it
        // on return unless autoRemove is turned off.
        temporary.close();
        qint64 unpacked = 0;
        const bool whole = NSData_Conversion::unZipToFileName(
            zip_, name, std::max<qint64>(budget_->left(), 0), &overBudget_, &unpacked);
        budget_->spend(unpacked);
        if (!whole || QFileInfo(name).size() == 0) return false;
        // rename() replaces an existing output in one step.
        if (std::rename(QFile::encodeName(name).constData(), QFile::encodeName(output_).constData()) != 0)
            return false;
        // After the rename the file lives under the output's name, so the temporary object must
        // not delete it.
        temporary.setAutoRemove(false);
        return true;
    }

    QString output_;
    std::optional<UnpackBudget> own_;
    UnpackBudget* budget_ = nullptr;
    bool overBudget_ = false;
    Form form_ = Form::Undecided;
    QByteArray head_;
    qint64 plainSize_ = 0;
    QSaveFile file_;
    bool writeFailed_ = false;
    z_stream stream_{};
    bool zlibStarted_ = false;
    bool zlibFailed_ = false;
    bool zlibEnded_ = false;
    qint64 inflated_ = 0;
    std::vector<char> out_;
    QByteArray zip_;
};

}  // namespace

// Each pair of characters gives one byte, reading up to two hex digits and stopping at a
// non-digit. "1F" gives 0x1F, "7g" gives 0x07, and positions past the end of the text give 0.
QByteArray WhatsappCrypt15Decryptor::rootKeyFromText(const QString& text) {
    QByteArray key(32, '\0');
    for (int i = 0; i < 32; ++i) {
        unsigned value = 0;
        for (int j = 0; j < 2 && 2 * i + j < text.size(); ++j) {
            const int digit = hexDigit(text[2 * i + j]);
            if (digit < 0) break;
            value = value * 16 + unsigned(digit);
        }
        key[i] = char(value & 0xFF);
    }
    return key;
}

// Two HMAC-SHA256 steps, the extract and expand of HKDF for a single 32-byte block. The salt keys
// a hash of the root key into a pseudorandom key, which then keys a hash of the info text and its
// counter byte.
QByteArray WhatsappCrypt15Decryptor::deriveBackupKey(const QByteArray& rootKey) {
    static const unsigned char zeroSalt[32] = {};
    static const char info[] = "backup encryption\x01";  // the info and the block counter 1
    unsigned char prk[32];
    unsigned char key[32];
    size_t length = 0;
    QByteArray result;
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, zeroSalt, sizeof zeroSalt,
                  reinterpret_cast<const unsigned char*>(rootKey.constData()), size_t(rootKey.size()), prk,
                  sizeof prk, &length) &&
        length == sizeof prk &&
        EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, prk, sizeof prk,
                  reinterpret_cast<const unsigned char*>(info), sizeof info - 1, key, sizeof key, &length) &&
        length == sizeof key)
        result = QByteArray(reinterpret_cast<const char*>(key), sizeof key);
    // Both intermediate buffers are wiped whether or not the derivation succeeded. On failure the
    // result stays empty.
    OPENSSL_cleanse(prk, sizeof prk);
    OPENSSL_cleanse(key, sizeof key);
    return result;
}

WhatsappCrypt15Decryptor::Result WhatsappCrypt15Decryptor::decryptFile(const QByteArray& key,
                                                                       const QString& path,
                                                                       const QString& outputPath,
                                                                       UnpackBudget* budget) {
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) return {0, kOpenFileError};
    return decryptDevice(key, input, outputPath, budget);
}

WhatsappCrypt15Decryptor::Result WhatsappCrypt15Decryptor::decryptDevice(const QByteArray& key,
                                                                         QIODevice& input,
                                                                         const QString& outputPath,
                                                                         UnpackBudget* budget) {
    const qint64 size = input.size();
    // Requires at least eight bytes, so the five-byte varint read below stays inside the file.
    if (size <= 7 || !input.seek(0)) return {0, kOpenFileError};

    // The header length: a varint of at most five bytes, all inside the file.
    unsigned char lead[kMaxVarintBytes];
    if (input.read(reinterpret_cast<char*>(lead), kMaxVarintBytes) != kMaxVarintBytes)
        return {0, kOpenFileError};
    quint64 headerLength = 0;
    int varintBytes = 0;
    // The varint is little-endian in 7-bit groups. For example, 0x85 0x02 gives 5 + (2 << 7) = 261
    // in two bytes.
    for (int i = 0; i < kMaxVarintBytes; ++i) {
        headerLength |= quint64(lead[i] & 0x7F) << (7 * i);
        if (!(lead[i] & 0x80)) {
            varintBytes = i + 1;
            break;
        }
    }
    // The header must stay under kMaxHeader and fit in the file after its length prefix.
    if (varintBytes == 0 || headerLength > kMaxHeader || headerLength > quint64(size - varintBytes))
        return {0, kDecodeFileError};

    if (!input.seek(varintBytes)) return {0, kOpenFileError};
    const QByteArray headerBytes = input.read(qint64(headerLength));
    if (headerBytes.size() != qsizetype(headerLength)) return {0, kOpenFileError};
    prefix header;
    if (!header.ParseFromArray(headerBytes.constData(), int(headerBytes.size())))
        return {0, kDecodeFileError};
    if (!header.has_keytype() || header.keytype() != HsmControlled) return {-1, kKeyTypeError};
    if (!header.has_c15iv() || header.c15iv().iv().empty()) return {-1, kIVError};
    const std::string& iv = header.c15iv().iv();

    // The tag, and the trailer when there is one, must lie after the header.
    const qint64 bodyStart = varintBytes + qint64(headerLength);
    // Checked before hashing, without the trailer, so a header that runs to the end is refused at
    // once.
    if (size - bodyStart < kTagSize) return {0, kOpenFileError};
    const bool trailer = hasMd5Trailer(input, size);
    if (trailer && size - bodyStart < kTagSize + kTrailerSize) return {0, kOpenFileError};
    // For a 1000-byte file with a trailer, the tag occupies bytes 968 to 983 and the trailer 984
    // to 999.
    const qint64 tagOffset = size - kTagSize - (trailer ? kTrailerSize : 0);
    if (!input.seek(tagOffset)) return {0, kOpenFileError};
    QByteArray tag = input.read(kTagSize);
    if (tag.size() != kTagSize || key.size() != 32) return {0, kWrongKey};

    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> cipher(EVP_CIPHER_CTX_new());
    // The IV length is set from the header before the key and IV are given, since the header's IV
    // need not have GCM's default length.
    if (!cipher || EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr) != 1 ||
        EVP_DecryptInit_ex(cipher.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1)
        return {0, kWrongKey};

    PlainSink sink(outputPath, size, budget);
    std::vector<char> in(kBlock);
    std::vector<char> out(kBlock + 32);
    // Only the ciphertext between the header and the tag reaches the cipher.
    qint64 left = tagOffset - bodyStart;
    bool ok = input.seek(bodyStart);
    while (ok && left > 0 && !sink.overBudget()) {
        const qint64 got = input.read(in.data(), std::min(left, kBlock));
        if (got <= 0) {
            ok = false;
            break;
        }
        left -= got;
        int produced = 0;
        if (EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(out.data()), &produced,
                              reinterpret_cast<const unsigned char*>(in.data()), int(got)) != 1) {
            ok = false;
            break;
        }
        sink.feed(out.data(), produced);
    }
    // A bomb is refused as soon as it shows, not after decrypting the rest of it.
    if (ok && sink.overBudget()) return sink.finish();
    int finalBytes = 0;
    // GCM checks the tag only in this final step. Until then, no zlib output has been committed
    // and no zip has been unpacked.
    ok = ok && EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) == 1 &&
         EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(out.data()), &finalBytes) == 1;
    // A read failure, a cipher error and a tag mismatch all appear as a wrong key. Any partial
    // zlib output is dropped.
    if (!ok) {
        sink.cancel();
        return {0, kWrongKey};
    }
    if (finalBytes > 0) sink.feed(out.data(), finalBytes);
    return sink.finish();
}
