#include "WhatsappTestSupport.h"

#include "WhatsappBackupHeader.pb.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <zlib.h>

#include <vector>

namespace WhatsappTestSupport {

QString testKey() {
    return QStringLiteral("00112233445566778899aabbccddeeff0123456789ABCDEF0f1e2d3c4b5a6978");
}
QString otherKey() {
    return QStringLiteral("ffeeddccbbaa99887766554433221100fedcba9876543210f0e1d2c3b4a59687");
}

QByteArray derivedKey(const QString& keyText) {
    const QByteArray root = QByteArray::fromHex(keyText.toLatin1());
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* context = EVP_KDF_CTX_new(kdf);
    unsigned char salt[32] = {};
    char digest[] = "SHA256";
    char info[] = "backup encryption";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_octet_string(
                               OSSL_KDF_PARAM_KEY, const_cast<char*>(root.constData()), size_t(root.size())),
                           OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt, sizeof salt),
                           OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info, sizeof info - 1),
                           OSSL_PARAM_construct_end()};
    QByteArray key(32, '\0');
    if (EVP_KDF_derive(context, reinterpret_cast<unsigned char*>(key.data()), size_t(key.size()), params) !=
        1)
        key.clear();
    EVP_KDF_CTX_free(context);
    EVP_KDF_free(kdf);
    return key;
}

QByteArray encryptCrypt15(const QByteArray& plaintext, const QString& keyText,
                          const Crypt15Options& options) {
    QByteArray iv(options.ivLength, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), int(iv.size()));
    prefix header;
    if (options.keyType) header.set_keytype(static_cast<Key_Type>(*options.keyType));
    if (options.withIV) header.mutable_c15iv()->set_iv(iv.constData(), size_t(iv.size()));
    header.mutable_info()->set_whatsappversion("2.24.1.1");
    header.mutable_info()->set_messagemain(true);
    const std::string headerBytes = header.SerializeAsString();

    QByteArray file;
    quint64 length = headerBytes.size();
    do {
        unsigned char byte = length & 0x7F;
        length >>= 7;
        if (length) byte |= 0x80;
        file.append(char(byte));
    } while (length);
    file.append(headerBytes.data(), qsizetype(headerBytes.size()));

    const QByteArray key = derivedKey(keyText);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr);
    EVP_EncryptInit_ex(context, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    QByteArray cipher(plaintext.size() + 32, '\0');
    int produced = 0;
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(cipher.data()), &produced,
                      reinterpret_cast<const unsigned char*>(plaintext.constData()), int(plaintext.size()));
    int last = 0;
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(cipher.data()) + produced, &last);
    cipher.resize(produced + last);
    unsigned char tag[16];
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(context);
    file += cipher;
    file.append(reinterpret_cast<const char*>(tag), 16);
    if (options.trailer) {
        unsigned char digest[16];
        unsigned int size = 0;
        EVP_Digest(file.constData(), size_t(file.size()), digest, &size, EVP_md5(), nullptr);
        file.append(reinterpret_cast<const char*>(digest), 16);
    }
    return file;
}

QByteArray zlibLevel1(const QByteArray& data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 1) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

QByteArray zipOneEntry(const QString& name, const QByteArray& data) {
    std::vector<char> buffer(size_t(data.size()) + 4096);
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.toUtf8().constData());
    archive_entry_set_size(entry, data.size());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(writer, entry);
    archive_write_data(writer, data.constData(), size_t(data.size()));
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
    return QByteArray(buffer.data(), qsizetype(used));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

bool makeDatabase(const QString& path, const QStringList& statements) {
    sqlite3* database = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &database) != SQLITE_OK) {
        sqlite3_close(database);
        return false;
    }
    bool ok = sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const QString& statement : statements) {
        char* error = nullptr;
        if (sqlite3_exec(database, statement.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            fprintf(stderr, "%s: %s\n", qPrintable(statement), error ? error : "?");
            sqlite3_free(error);
            ok = false;
            break;
        }
    }
    ok = ok && sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(database);
    return ok;
}

QStringList storeSchema() {
    return {
        "CREATE TABLE jid (_id INTEGER PRIMARY KEY, user TEXT, server TEXT, agent INTEGER, device INTEGER, "
        "type INTEGER, raw_string TEXT)",
        "CREATE TABLE jid_map (lid_row_id INTEGER PRIMARY KEY, jid_row_id INTEGER)",
        "CREATE TABLE group_participant_user (_id INTEGER PRIMARY KEY, group_jid_row_id INTEGER, "
        "user_jid_row_id INTEGER, rank INTEGER)",
        "CREATE TABLE chat (_id INTEGER PRIMARY KEY, jid_row_id INTEGER UNIQUE, hidden INTEGER, subject "
        "TEXT)",
        "CREATE TABLE message (_id INTEGER PRIMARY KEY, chat_row_id INTEGER, from_me INTEGER, key_id TEXT, "
        "sender_jid_row_id INTEGER, status INTEGER, timestamp INTEGER, received_timestamp INTEGER, "
        "message_type INTEGER, text_data TEXT, starred INTEGER, message_add_on_flags INTEGER)",
        "CREATE TABLE message_system (message_row_id INTEGER PRIMARY KEY, action_type INTEGER)",
        "CREATE TABLE call_log (_id INTEGER PRIMARY KEY, jid_row_id INTEGER, video_call INTEGER, duration "
        "INTEGER)",
        "CREATE TABLE message_call_log (message_row_id INTEGER PRIMARY KEY, call_log_row_id INTEGER)",
        "CREATE TABLE message_template (message_row_id INTEGER PRIMARY KEY, content_text_data TEXT, "
        "footer_text_data TEXT)",
        "CREATE TABLE message_media (message_row_id INTEGER PRIMARY KEY, chat_row_id INTEGER, file_path "
        "TEXT, "
        "file_size INTEGER, file_length INTEGER, mime_type TEXT, media_name TEXT, media_caption TEXT, "
        "width INTEGER, height INTEGER)",
        "CREATE TABLE message_add_on (_id INTEGER PRIMARY KEY, chat_row_id INTEGER, parent_message_row_id "
        "INTEGER, "
        "message_add_on_type INTEGER)",
        "CREATE TABLE message_add_on_reaction (message_add_on_row_id INTEGER PRIMARY KEY, reaction TEXT)",
        "CREATE TABLE message_quoted (message_row_id INTEGER PRIMARY KEY, text_data TEXT, sender_jid_row_id "
        "INTEGER)",
        "CREATE TABLE message_quoted_media (message_row_id INTEGER PRIMARY KEY, mime_type TEXT, file_path "
        "TEXT, "
        "thumbnail BLOB)",
        "CREATE TABLE message_location (message_row_id INTEGER PRIMARY KEY, latitude REAL, longitude REAL)",
    };
}

}  // namespace WhatsappTestSupport
