/*
 * Builds test inputs for the reader: SQLite stores, encrypted and compressed backups, zip archives
 * and files on disk. A backup is made by compressing a plain store with zlib, encrypting it with
 * encryptCrypt15 under a key that HKDF derives from a hex text, and wrapping the result as base64
 * in a JSON description. makeDatabase and storeSchema build the plain stores, and writeBenchStore
 * writes a large, repeatable store for timing. The file helpers read and write whole files and
 * gather a folder tree into a map sorted by path.
 */
#include "WhatsappTestSupport.h"

#include "WhatsappBackupHeader.pb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace WhatsappTestSupport {

// 64 hex digits, which derivedKey decodes to 32 bytes before deriving from them; otherKey has the
// same form but different digits.
QString testKey() {
    return QStringLiteral("00112233445566778899aabbccddeeff0123456789ABCDEF0f1e2d3c4b5a6978");
}
QString otherKey() {
    return QStringLiteral("ffeeddccbbaa99887766554433221100fedcba9876543210f0e1d2c3b4a59687");
}

// Derives a 32-byte key with HKDF over SHA-256 from the decoded key text, a fixed 32-byte salt and
// the info text. It returns an empty array if the derivation fails.
QByteArray derivedKey(const QString& keyText) {
    const QByteArray root = QByteArray::fromHex(keyText.toLatin1());
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* context = EVP_KDF_CTX_new(kdf);
    unsigned char salt[32] = {};
    char digest[] = "SHA256";
    char info[] = "backup encryption";
    // sizeof info - 1 leaves out the terminating NUL, so only the text's own bytes enter HKDF.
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

// Lays out the file in this order: a varint giving the header length, the serialized protobuf
// header, the AES-256-GCM ciphertext, the 16-byte tag and, when options.trailer is set, an MD5
// digest of everything before it.
QByteArray encryptCrypt15(const QByteArray& plaintext, const QString& keyText,
                          const Crypt15Options& options) {
    // The IV is random, so two calls on the same input give different files. It is stored in the
    // header only when options.withIV is set.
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
    // Base-128 varint, low 7 bits first, with the top bit marking that more bytes follow. A
    // 300-byte header gives 0xAC then 0x02, and the do-while still writes one zero byte for an
    // empty header.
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
    // The IV length is set between the two init calls because it has to be fixed before the key
    // and IV are supplied.
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr);
    EVP_EncryptInit_ex(context, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    // GCM adds no padding, so produced plus last equals the plaintext size; the extra 32 bytes of
    // room go unused and are trimmed by the resize.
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

// compressBound gives the worst-case output size, so one compress2 call suffices. The result is
// trimmed to the size compress2 reports, or empty on failure; level 1 is zlib's fastest setting.
QByteArray zlibLevel1(const QByteArray& data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 1) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

// Writes a zip holding one regular file with mode 0644 into a memory buffer the size of the data
// plus 4096 bytes. used receives how many bytes libarchive wrote, and only those are returned.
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

// The file is always encrypted with testKey(); the key argument only goes into the description's
// "key" field, so a description can name a different key from the one the file was made with.
QJsonObject whatsAppBackup(const QJsonObject& device, const QString& key, const QByteArray& plainStore,
                           bool damaged) {
    QByteArray packed = zlibLevel1(plainStore);
    // Halving the compressed bytes leaves a zlib stream that ends early; encryption still
    // succeeds, so only decompression meets the damage.
    if (damaged) packed.truncate(packed.size() / 2);
    const QByteArray backup = encryptCrypt15(packed, testKey());
    QJsonObject description{
        {QStringLiteral("source"), 2},
        {QStringLiteral("key"), key},
        {QStringLiteral("database"), QStringLiteral("msgstore.db.crypt15")},
        {QStringLiteral("files"),
         QJsonArray{
             QJsonObject{{QStringLiteral("path"), QStringLiteral("WhatsApp/Databases/msgstore.db.krypt15")},
                         {QStringLiteral("base64"), QString::fromLatin1(backup.toBase64())}}}}};
    // The device object is added only when it is non-empty, so an empty one leaves the field out
    // entirely.
    if (!device.isEmpty()) description.insert(QStringLiteral("device"), device);
    return description;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unreadable or missing path gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    // Succeeds only when the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QMap<QString, QByteArray> filesBelow(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Recurses into subfolders and includes hidden files; keys are paths relative to folder, and
    // QMap keeps them sorted so two trees compare entry by entry.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

QMap<QString, QByteArray> phoneFiles(const QString& dataStore) {
    // dataStore is joined by plain concatenation, so it must end in a separator: "/tmp/s/" yields
    // "/tmp/s/device/". The two database files are always added, with empty bytes when they are
    // absent.
    QMap<QString, QByteArray> files = filesBelow(dataStore + QStringLiteral("device/"));
    for (const char* name : {"amessage.db", "acontact.db"})
        files.insert(QLatin1String(name), readFile(dataStore + QLatin1String(name)));
    return files;
}

bool makeDatabase(const QString& path, const QStringList& statements) {
    sqlite3* database = nullptr;
    // sqlite3_open can hand back a handle even when it fails, and sqlite3_close must still release
    // it.
    if (sqlite3_open(QFile::encodeName(path).constData(), &database) != SQLITE_OK) {
        sqlite3_close(database);
        return false;
    }
    // All statements run in one transaction, added to whatever the file already holds. The first
    // failing statement is printed to stderr with its error and stops the loop, and COMMIT is then
    // skipped because ok is already false.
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

// Columns are listed in the order that the fixtures' positional INSERTs rely on: chat VALUES
// (1,1,0,NULL) fills _id, jid_row_id, hidden and subject in turn. Reordering a column would break
// those inserts.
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

bool writeBenchStore(const QString& path, int messages, int chats) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return false;
    // Syncing and the journal are turned off and every row goes into one transaction, which keeps
    // writing many rows fast.
    sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF; BEGIN", nullptr, nullptr, nullptr);
    for (const QString& statement : storeSchema())
        sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
    // Each prepared statement is bound, stepped and reset once per row, and finalized once after
    // its loop.
    sqlite3_stmt* jid = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO jid (_id,user,server,type,raw_string) VALUES (?,?,?,0,?)", -1, &jid,
                       nullptr);
    sqlite3_stmt* chat = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO chat (_id,jid_row_id,hidden,subject) VALUES (?,?,0,NULL)", -1, &chat,
                       nullptr);
    for (int c = 1; c <= chats; ++c) {
        const QByteArray user = QByteArray::number(15550000000LL + c);
        const QByteArray raw = user + "@s.whatsapp.net";
        sqlite3_bind_int(jid, 1, c);
        sqlite3_bind_text(jid, 2, user.constData(), -1, SQLITE_TRANSIENT);
        // The literal lives for the whole program, so it is bound as static; the QByteArrays go
        // out of scope each turn, so they are bound as transient and SQLite copies them.
        sqlite3_bind_text(jid, 3, "s.whatsapp.net", -1, SQLITE_STATIC);
        sqlite3_bind_text(jid, 4, raw.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(jid);
        sqlite3_reset(jid);
        sqlite3_bind_int(chat, 1, c);
        sqlite3_bind_int(chat, 2, c);
        sqlite3_step(chat);
        sqlite3_reset(chat);
    }
    sqlite3_finalize(jid);
    sqlite3_finalize(chat);

    static const char* const words[] = {
        "see",      "you",   "tomorrow", "at",    "the",   "station", "lunch",  "photos", "thanks",
        "ok",       "great", "meeting",  "moved", "to",    "five",    "call",   "me",     "later",
        "birthday", "party", "train",    "late",  "again", "coffee",  "weekend"};
    // A fixed seed, with std::mt19937's fully specified sequence, makes the store identical for
    // the same arguments on every run.
    std::mt19937 random(42);
    sqlite3_stmt* message = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO message (_id,chat_row_id,from_me,key_id,sender_jid_row_id,status,timestamp,"
        "received_timestamp,message_type,text_data,starred,message_add_on_flags) "
        "VALUES (?,?,?,?,0,?,?,?,0,?,0,0)",
        -1, &message, nullptr);
    std::string text;
    // Chats come in bursts, as people write: a run of one to twenty messages in one chat a
    // minute or two apart, then another chat.
    int c = 1;
    int burstLeft = 0;
    qint64 time = 1600000000000LL;
    for (int m = 1; m <= messages; ++m) {
        // The test reads burstLeft before decrementing it. On message 1 it is 0, so a chat is
        // drawn and burstLeft is set to, say, 5. Messages 2 to 6 then stay in that chat and
        // message 7 draws again, so a burst has burstLeft + 1 messages.
        if (burstLeft-- <= 0) {
            c = 1 + int(random() % unsigned(chats));
            burstLeft = int(random() % 20);
            time += qint64(random() % 600000);
        }
        // Each message moves time on by 30000 to 119999 ms, on top of the gap of under 600000 ms
        // added when a burst starts.
        time += 30000 + qint64(random() % 90000);
        text.clear();
        // Words are appended until the text reaches at least 170 characters, so each body ends
        // with a space and runs slightly past 170.
        while (text.size() < 170) {
            text += words[random() % (sizeof words / sizeof *words)];
            text += ' ';
        }
        const QByteArray key = QByteArray::number(quint64(random()) * 2654435761ULL, 16).toUpper();
        sqlite3_bind_int(message, 1, m);
        sqlite3_bind_int(message, 2, c);
        // Every third message is marked from_me with status 13, and the rest get 0 for both.
        // received_timestamp always trails timestamp by 1500 ms.
        sqlite3_bind_int(message, 3, m % 3 == 0);
        sqlite3_bind_text(message, 4, key.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(message, 5, m % 3 == 0 ? 13 : 0);
        sqlite3_bind_int64(message, 6, time);
        sqlite3_bind_int64(message, 7, time + 1500);
        sqlite3_bind_text(message, 8, text.data(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_step(message);
        sqlite3_reset(message);
    }
    sqlite3_finalize(message);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

}  // namespace WhatsappTestSupport
