/*
 * Drives the crypt15 decryption of a phone's backup folder through a table of cases, each laying
 * out encrypted files, a key and an announced store name, then checking the returned text, the
 * code, which files hold the plaintext store, which files must not exist, and what
 * DatabaseFileName becomes. Each case's file is made by encryptCrypt15, mostly over storeBytes()
 * deflated by zlibLevel1, with Crypt15Options setting key type, iv presence, iv length and trailer
 * in that order. Further tests cover short files, key derivation and clear(), error texts, and the
 * unpack budget set through ScopedUnpackLimits.
 */
#include "WhatsappTestSupport.h"

#include "platform/UnpackBudget.h"
#include "whatsapp/WhatsappCrypt15Decryptor.h"
#include "whatsapp/WhatsappMessageManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace WhatsappTestSupport;

namespace {

// A plaintext that looks like the start of a store and is long enough to cross blocks.
QByteArray storeBytes() {
    // The literal has 15 characters before its terminator, so the NUL is appended to complete the
    // 16-byte SQLite header string.
    QByteArray bytes("SQLite format 3");
    bytes.append('\0');
    for (int i = 0; i < 40000; ++i) bytes += QByteArray::number(i * 7919) + ';';
    return bytes;
}

// One row of the table; its defaults describe a success: code 1, empty text, the test key, a store
// announced as msgstore.db.crypt15 and the name msgstore.db afterwards.
struct Case {
    const char* name = "";
    // Lays the phone's files out below the "WhatsApp/" folder; returns nothing.
    std::function<void(const QString& folder)> files;
    QString key = testKey();
    QString announced = QStringLiteral("msgstore.db.crypt15");
    QString text;
    qint32 code = 1;
    // Files (relative to "WhatsApp/") that must hold the store afterwards, and that must not exist.
    QStringList decrypted;
    QStringList absent;
    QString fileNameAfter = QStringLiteral("msgstore.db");
};

// Every call encrypts the same deflated bytes, so every decrypted output must equal storeBytes()
// exactly.
QByteArray encrypted(const Crypt15Options& options = {}) {
    return encryptCrypt15(zlibLevel1(storeBytes()), testKey(), options);
}

// Parent folders are made first because cases write below Databases/ and Backups/; ASSERT_TRUE in
// a void helper ends only the helper, not the calling test.
void put(const QString& folder, const QString& relative, const QByteArray& data) {
    const QString path = folder + relative;
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(writeFile(path, data));
}

// A file that is too short or damaged in its lengths, encrypted with the right key.
QByteArray withLead(const QByteArray& lead, const QByteArray& rest) { return lead + rest; }

// The files lambdas capture by value and run later in the test, after cases() has returned.
std::vector<Case> cases() {
    const QString db = QStringLiteral("Databases/msgstore.db.krypt15");
    std::vector<Case> list;
    // A case that succeeds unless its fields are changed.
    const auto add = [&](const char* name, std::function<void(const QString&)> files) -> Case& {
        list.emplace_back();
        list.back().name = name;
        list.back().files = std::move(files);
        return list.back();
    };
    // Turns a case into a failure with the exact text and code expected.
    const auto fails = [](Case& c, const char* text, qint32 code) {
        c.text = QString::fromLatin1(text);
        c.code = code;
    };
    // For failures that leave the backup encrypted: no plaintext store may exist, and the
    // announced name stays msgstore.db.crypt15.
    const auto keeps = [](Case& c) {
        c.absent = QStringList{QStringLiteral("Databases/msgstore.db")};
        c.fileNameAfter = QStringLiteral("msgstore.db.crypt15");
    };

    add("trailer", [=](const QString& f) { put(f, db, encrypted()); }).decrypted = {"Databases/msgstore.db"};
    add("no trailer", [=](const QString& f) {
        put(f, db, encrypted({1, true, 16, false}));
    }).decrypted = {"Databases/msgstore.db"};
    add("iv of 12 bytes", [=](const QString& f) {
        put(f, db, encrypted({1, true, 12, true}));
    }).decrypted = {"Databases/msgstore.db"};
    add("zip plaintext", [=](const QString& f) {
        put(f, db, encryptCrypt15(zipOneEntry("msgstore.db", storeBytes()), testKey()));
    }).decrypted = {"Databases/msgstore.db"};
    {
        Case& c = add("announced with the mark", [=](const QString& f) { put(f, db, encrypted()); });
        c.announced = QStringLiteral("msgstore.db.krypt15");
        c.decrypted = {"Databases/msgstore.db"};
    }
    {
        Case& c = add("wrong key", [=](const QString& f) { put(f, db, encrypted()); });
        c.key = otherKey();
        fails(c, "Please recheck your 64-digit key", 0);
        keeps(c);
    }
    // The key is cut to 63 characters or given a 65th, and both are refused for their length with
    // code 0.
    for (const int length : {63, 65}) {
        Case& c = add(length == 63 ? "63 characters" : "65 characters",
                      [=](const QString& f) { put(f, db, encrypted()); });
        c.key = QString(testKey() + QStringLiteral("0")).left(length);
        fails(c, "64 Digit Key Length Error!", 0);
        keeps(c);
    }
    fails(add("key type 0",
              [=](const QString& f) {
                  put(f, db, encrypted({0, true, 16, true}));
              }),
          "Decrypt Error: KeyType Error", -1);
    fails(add("key type absent",
              [=](const QString& f) {
                  put(f, db, encrypted({std::nullopt, true, 16, true}));
              }),
          "Decrypt Error: KeyType Error", -1);
    fails(add("no iv",
              [=](const QString& f) {
                  put(f, db, encrypted({1, false, 16, true}));
              }),
          "Decrypt Error: IV Error", -1);
    // Setting the second zlib header byte to 0x9C makes the output be refused with a write error
    // rather than inflated.
    fails(add("78 9C refused",
              [=](const QString& f) {
                  QByteArray z = zlibLevel1(storeBytes());
                  z[1] = char(0x9C);
                  put(f, db, encryptCrypt15(z, testKey()));
              }),
          "Decompress Write File Error", -1);
    fails(add("zlib that does not inflate",
              [=](const QString& f) {
                  put(f, db, encryptCrypt15(QByteArray("\x78\x01garbage!", 10), testKey()));
              }),
          "Decompress Error", -1);
    fails(
        add("plaintext of three bytes",
            [=](const QString& f) { put(f, db, encryptCrypt15(QByteArray("\x78\x01\x00", 3), testKey())); }),
        "Decrypt Error", -1);
    // Seven bytes are too few to open as a backup, giving code 0.
    fails(add("seven bytes", [=](const QString& f) { put(f, db, encrypted().left(7)); }), "Open File Error",
          0);
    // Six bytes with the continuation bit set make a length varint longer than five bytes.
    fails(add("varint past five bytes",
              [=](const QString& f) { put(f, db, withLead(QByteArray(6, char(0x80)), encrypted())); }),
          "Decode File Error", 0);
    // The lead announces a header far longer than the 40 bytes that follow it.
    fails(add("header past the end",
              [=](const QString& f) {
                  put(f, db, withLead(QByteArray("\xff\xff\x03", 3), QByteArray(40, 'x')));
              }),
          "Decode File Error", 0);
    fails(add("tag overlapping the header",
              [=](const QString& f) {
                  // The header runs almost to the end: no room for the tag after it.
                  const QByteArray whole = encrypted({1, true, 16, false});
                  // Reading the first byte as the header length holds only while that length fits
                  // in a one-byte varint; only 8 bytes are kept after the header.
                  const int headerLength = static_cast<unsigned char>(whole[0]);
                  put(f, db, whole.left(1 + headerLength + 8));
              }),
          "Open File Error", 0);
    {
        // A failure keeps nothing, also of the files decrypted before it.
        Case& c = add("failure under Backups", [=](const QString& f) {
            put(f, db, encrypted());
            put(f, QStringLiteral("Backups/wallpaper.bkup.krypt15"), encrypted({0, true, 16, true}));
        });
        fails(c, "Decrypt Backups File Error", -1);
        keeps(c);
        c.absent << QStringLiteral("Backups/wallpaper.bkup");
    }
    {
        // Left encrypted, so nothing can be read: the phone must not hear of a success.
        Case& c = add("crypt15 name without the mark is left", [=](const QString& f) {
            // Neither the store under the .crypt15 name nor the stickers backup may end up in
            // plain form.
            put(f, QStringLiteral("Databases/msgstore.db.crypt15"), encrypted());
            put(f, QStringLiteral("Backups/stickers.db.krypt15"), encrypted());
        });
        fails(c, "Decrypt Error: Backup File Not Recognised", -1);
        c.absent = {"Databases/msgstore.db", "Backups/stickers.db"};
    }
    // With an empty Databases folder there is no store to find.
    fails(add("no database at all", [](const QString&) {}), "Decrypt Error: No Message Database", -1);
    {
        // A store that came plain is read as it is.
        Case& c = add("plain store", [=](const QString& f) { put(f, QStringLiteral("Databases/msgstore.db"), storeBytes()); });
        // Announced as the plain store, so success needs the file left as written.
        c.announced = QStringLiteral("msgstore.db");
        c.decrypted = {"Databases/msgstore.db"};
    }
    {
        // Decrypted inside its folder; a hidden folder holds no store the reading task takes,
        // and the backup's failure removes what was decrypted there.
        Case& c = add("hostile folder", [=](const QString& f) {
            // The folder's own name contains the mark; no plaintext may appear at the root, in
            // Databases or beside the backup.
            put(f, QStringLiteral("Databases/..krypt15./msgstore.db.krypt15"), encrypted());
        });
        fails(c, "Decrypt Error: No Message Database", -1);
        c.absent = {"msgstore.db", "Databases/msgstore.db", "Databases/..krypt15./msgstore.db"};
    }
    // A file whose name is dots and the mark has no name to be decrypted to.
    fails(add("hostile file name",
              [=](const QString& f) { put(f, QStringLiteral("Databases/..krypt15"), encrypted()); }),
          "Decompress Write File Error", -1);
    return list;
}

}  // namespace

// Each case gets a new temporary folder and reader; code starts at 99 so a code left untouched is
// seen. The name is compared only on success and for the Backups failure.
TEST(Crypt15, DecryptsThePhonesFilesAsTheTableSays) {
    const QByteArray store = storeBytes();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/WhatsApp/");
        QDir().mkpath(folder + QStringLiteral("Databases"));
        c.files(folder);
        WhatsappMessageManager reader;
        reader.setMessageSource(5);
        reader.clear();
        reader.setDecryptKey64Digit(c.key);
        reader.setDatabaseFileName(c.announced);
        qint32 code = 99;
        const QString text = reader.DecryptAndroidFiles(folder, code);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(code, c.code);
        for (const QString& relative : c.decrypted)
            EXPECT_EQ(readFile(folder + relative), store) << relative.toStdString();
        for (const QString& relative : c.absent)
            EXPECT_FALSE(QFileInfo::exists(folder + relative)) << relative.toStdString();
        if (c.code == 1 || c.text == QLatin1String("Decrypt Backups File Error")) {
            EXPECT_EQ(reader.DatabaseFileName(), c.fileNameAfter);
        }
        // No temporary file is left beside a refused output, and nothing leaves the folder.
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            EXPECT_FALSE(QFileInfo(path).fileName().contains(QLatin1String(".XXXXXX"))) << path.toStdString();
            EXPECT_TRUE(path.startsWith(folder)) << path.toStdString();
        }
    }
}

// Every prefix from 8 to 31 bytes must fail with some text and a code other than 1, and the folder
// must still hold only the input file.
TEST(Crypt15, ShortFilesAreRefusedWithoutOutput) {
    const QByteArray whole = encrypted();
    for (int size = 8; size <= 31; ++size) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/m.db.krypt15");
        ASSERT_TRUE(writeFile(path, whole.left(size)));
        WhatsappMessageManager reader;
        reader.setDecryptKey64Digit(testKey());
        qint32 code = 1;
        const QString text = reader.DecryptAndroidFile15(path, code);
        EXPECT_NE(code, 1);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

// WhatsAppKey_Load_Crypt15 returns an empty text on success and leaves a 32-byte key; the
// derivation must match derivedKey from the test support.
TEST(Crypt15, KeyIsDerivedAsTheMessengerDoesAndKeptSecret) {
    WhatsappMessageManager reader;
    reader.setDecryptKey64Digit(testKey());
    EXPECT_EQ(reader.WhatsAppKey_Load_Crypt15(), QString());
    EXPECT_EQ(WhatsappCrypt15Decryptor::deriveBackupKey(WhatsappCrypt15Decryptor::rootKeyFromText(testKey())),
              derivedKey(testKey()));
    EXPECT_EQ(reader.FKeySize(), 32);
    // clear() cuts the derived key but keeps what the transfer gave.
    reader.setDatabaseFileName(QStringLiteral("msgstore.db"));
    reader.setChatBackupMode(2);
    reader.setSPClientVersion(QStringLiteral("2.1"));
    reader.clear();
    EXPECT_EQ(reader.FKeySize(), 0);
    EXPECT_EQ(reader.DecryptKey64Digit(), testKey());
    EXPECT_EQ(reader.DatabaseFileName(), QStringLiteral("msgstore.db"));
    EXPECT_EQ(reader.ChatBackupMode(), 2);
    // The client version is the one field set here that clear() empties.
    EXPECT_TRUE(reader.SPClientVersion().isEmpty());
    // A character that is no hexadecimal digit makes another key, not a refusal.
    QString bent = testKey();
    bent[5] = QLatin1Char('g');
    EXPECT_NE(WhatsappCrypt15Decryptor::rootKeyFromText(bent),
              WhatsappCrypt15Decryptor::rootKeyFromText(testKey()));
}

// Both a wrong key and a 63-character key fail, and the error text must not hold the key's first
// 16 characters in any case.
TEST(Crypt15, ErrorTextsNeverCarryTheKey) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    QDir().mkpath(folder + QStringLiteral("Databases"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("Databases/m.db.krypt15"), encrypted()));
    for (const QString& key : {otherKey(), otherKey().left(63)}) {
        WhatsappMessageManager reader;
        reader.setDecryptKey64Digit(key);
        qint32 code = 1;
        const QString text = reader.DecryptAndroidFiles(folder, code);
        EXPECT_FALSE(text.contains(key.left(16), Qt::CaseInsensitive));
    }
}

TEST(Crypt15, ABackupThatUnpacksPastItsBudgetEndsWithAnErrorAndNoOutput) {
    // Ten times the backup's size, nothing on top: a few KiB of zeros inflate far past it, a
    // store of text does not.
    UnpackBudget::Limits limits;
    limits.ratio = 10;
    limits.allowance = 0;
    const ScopedUnpackLimits scoped(limits);
    // 4 << 20 is 4 MiB of zeros, in a zlib stream and in a one-entry zip alike.
    const QByteArray zeros(4 << 20, '\0');
    struct Bomb {
        const char* name;
        QByteArray file;
    };
    const Bomb bombs[] = {
        {"zlib", encryptCrypt15(zlibLevel1(zeros), testKey())},
        {"zip", encryptCrypt15(zipOneEntry(QStringLiteral("msgstore.db"), zeros), testKey())},
    };
    // Each bomb must end with code -1 and a Decompress Error text naming the refusal.
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/WhatsApp/");
        put(folder, QStringLiteral("Databases/msgstore.db.krypt15"), bomb.file);
        WhatsappMessageManager reader;
        reader.setDecryptKey64Digit(testKey());
        qint32 code = 99;
        const QString text = reader.DecryptAndroidFiles(folder, code);
        EXPECT_EQ(code, -1);
        EXPECT_TRUE(text.startsWith(QLatin1String("Decompress Error: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("refused as damaged or hostile"))) << text.toStdString();
        // Only the backup itself is left: no output, no partial temporary file.
        EXPECT_EQ(QDir(folder + QStringLiteral("Databases")).entryList(QDir::AllEntries | QDir::Hidden |
                                                                       QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("msgstore.db.krypt15")});
    }
    // The same limits leave a store of text alone.
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/WhatsApp/");
    put(folder, QStringLiteral("Databases/msgstore.db.krypt15"), encrypted());
    WhatsappMessageManager reader;
    reader.setDecryptKey64Digit(testKey());
    qint32 code = 99;
    EXPECT_EQ(reader.DecryptAndroidFiles(folder, code), QString());
    EXPECT_EQ(code, 1);
    EXPECT_EQ(readFile(folder + QStringLiteral("Databases/msgstore.db")), storeBytes());
}
