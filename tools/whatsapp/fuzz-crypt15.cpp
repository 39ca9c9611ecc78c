// libFuzzer target of the backup decryption. The first input byte chooses the road: even, the
// rest is a backup file as it lies on disk (header, lengths, tag and trailer all hostile);
// odd, the rest is a plaintext that the target seals into a valid file with the known key
// (with the MD5 trailer when bit 1 is set), so the inflate and unzip of the plaintext run too.
// Built with -DPAVRONDEL_FUZZ=ON and clang (see tools/whatsapp/CMakeLists.txt).
#include "WhatsappBackupHeader.pb.h"
#include "platform/CommandLineCheck.h"
#include "whatsapp/WhatsappCrypt15Decryptor.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray seal(const QByteArray& key, const QByteArray& plaintext, bool trailer) {
    static const QByteArray iv(12, '\x07');
    prefix header;
    header.set_keytype(HsmControlled);
    header.mutable_c15iv()->set_iv(iv.constData(), size_t(iv.size()));
    const std::string bytes = header.SerializeAsString();
    QByteArray file(1, char(bytes.size()));
    file.append(bytes.data(), qsizetype(bytes.size()));
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr);
    EVP_EncryptInit_ex(context, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    QByteArray cipher(plaintext.size() + 16, '\0');
    int produced = 0;
    int last = 0;
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(cipher.data()), &produced,
                      reinterpret_cast<const unsigned char*>(plaintext.constData()), int(plaintext.size()));
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(cipher.data()) + produced, &last);
    cipher.resize(produced + last);
    unsigned char tag[16];
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(context);
    file += cipher;
    file.append(reinterpret_cast<const char*>(tag), 16);
    if (trailer) {
        unsigned char digest[16];
        unsigned int size = 0;
        EVP_Digest(file.constData(), size_t(file.size()), digest, &size, EVP_md5(), nullptr);
        file.append(reinterpret_cast<const char*>(digest), 16);
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    CommandLineCheck::checkFuzzerArguments(*argc, *argv,
                                           "usage: fuzz-crypt15 [-flag=value ...] [CORPUS_FOLDER ...]\n"
                                           "  libFuzzer's flags; -help=1 lists them\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir folder;
    static const QByteArray key = WhatsappCrypt15Decryptor::deriveBackupKey(QByteArray(32, '\x5a'));
    if (size == 0) return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QByteArray file = (data[0] & 1) ? seal(key, rest, data[0] & 2) : rest;
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    WhatsappCrypt15Decryptor::decryptDevice(key, buffer, folder.path() + QStringLiteral("/out.db"));
    return 0;
}
