/*
 * Checks how backup keybags are parsed, guarded and used. The tag-length-value reader files blocks
 * into top-level attributes and per-class keys. The round-count guard refuses oversized
 * derivations before any unlock attempt. AES key unwrap, PBKDF2-SHA256 and chunked CBC decryption
 * are checked against standard vectors and edge cases. BackupGenerator builds every input: keybag
 * blocks, wrapped keys, padded ciphertext and whole encrypted backups in temporary folders. Each
 * test builds its own data, so no test depends on another.
 */
#include "BackupGenerator.h"

#include "iphone/historyModeliTunes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using B = BackupGenerator;

TEST(Keybag, BlocksAreFiledByTheirClass) {
    // Each block is a 4-byte tag, a big-endian 32-bit length and the value. TYPE, the first UUID
    // and the first WRAP belong to the keybag itself. Each later UUID opens a new class key, whose
    // blocks gather until the next UUID; that is how WRAP 3 and WPKY land in class 1. The CLAS
    // value gives the class its number.
    const QByteArray blob = B::block("TYPE", B::be32(0xC0000001)) + B::block("UUID", "top-uuid") +
                            B::block("WRAP", B::be32(0)) + B::block("SALT", "salty") +
                            B::block("UUID", "k1") + B::block("CLAS", B::be32(1)) +
                            B::block("WRAP", B::be32(3)) + B::block("WPKY", "w1") + B::block("UUID", "k2") +
                            B::block("CLAS", B::be32(2)) + B::block("ABCD", "extra");
    const BackupKeybag keybag = historyModeliTunes::readiTunesBackupManifestPlistKeybag(blob);
    // The high bits of 0xC0000001 do not reach the type, which reads as 1.
    EXPECT_EQ(keybag.type, 1u);
    EXPECT_EQ(keybag.uuid, QByteArray("top-uuid"));
    EXPECT_EQ(keybag.wrap, B::be32(0));
    EXPECT_EQ(keybag.attrs.value(QStringLiteral("SALT")), QByteArray("salty"));
    // An unknown tag such as ABCD is kept among the top-level attributes rather than dropped.
    EXPECT_EQ(keybag.attrs.value(QStringLiteral("ABCD")), QByteArray("extra"));
    ASSERT_EQ(keybag.classKeys.size(), 2);
    EXPECT_EQ(keybag.classKeys.value(1).value(QStringLiteral("WPKY")), QByteArray("w1"));
    EXPECT_EQ(keybag.classKeys.value(1).value(QStringLiteral("UUID")), QByteArray("k1"));
    EXPECT_EQ(keybag.classKeys.value(2).value(QStringLiteral("UUID")), QByteArray("k2"));

    // An empty blob gives an empty keybag, with no class keys and no UUID.
    const BackupKeybag empty = historyModeliTunes::readiTunesBackupManifestPlistKeybag({});
    EXPECT_TRUE(empty.classKeys.isEmpty());
    EXPECT_TRUE(empty.uuid.isEmpty());
}

TEST(Keybag, ABlockRunningPastTheEndIsNotUsed) {
    QByteArray blob = B::block("TYPE", B::be32(2)) + B::block("SALT", "salty");
    // The ITER header claims 100 bytes but only 3 follow. Reading stops there, and the whole
    // blocks before it are kept.
    blob += QByteArray("ITER") + B::be32(100) + "abc";  // claims 100 bytes, has 3
    const BackupKeybag keybag = historyModeliTunes::readiTunesBackupManifestPlistKeybag(blob);
    EXPECT_EQ(keybag.type, 2u);
    EXPECT_TRUE(keybag.attrs.contains(QStringLiteral("SALT")));
    EXPECT_FALSE(keybag.attrs.contains(QStringLiteral("ITER")));
    // A TYPE shorter than a known width reads as 0.
    EXPECT_EQ(historyModeliTunes::readiTunesBackupManifestPlistKeybag(B::block("TYPE", "\x01\x02\x03")).type,
              0u);
}

TEST(Keybag, RoundsBeyondWhatDevicesUseAreRefusedBeforeAnyDerivation) {
    struct Case {
        quint32 iter;
        quint32 dpic;
        bool refused;
    };
    // A DPIC of up to 50000000 passes and one more is refused. An ITER of 4294967295 is refused
    // even with a DPIC of 10, so both counts are checked.
    const Case cases[] = {
        {10000, 10000000, false},                           // what devices use
        {1, 50000000, false},                               // the limit itself
        {1, 50000001, true},      {4294967295u, 10, true},  // the older derivation's count
        {1, 2147483647, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpic);
        const BackupKeybag keybag = historyModeliTunes::readiTunesBackupManifestPlistKeybag(
            B::block("SALT", "salty") + B::block("ITER", B::be32(c.iter)) + B::block("DPSL", "salt2") +
            B::block("DPIC", B::be32(c.dpic)));
        // derivationTooLong judges from the keybag alone, with no password involved.
        EXPECT_EQ(historyModeliTunes::derivationTooLong(keybag), c.refused);
    }

    // Both derivations of a backup whose keybag asks for 2^31 - 1 rounds: refused at once,
    // told apart from a wrong password, and the backup stays locked.
    for (const auto derivation : {B::Derivation::SHA1, B::Derivation::SHA256}) {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/backup/");
        B generator(B::Layout::ManifestDB, derivation, "pw");
        generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), "db");
        // Exactly one derivation states 2147483647 rounds and the other states 0, so each pass
        // exercises one guard.
        generator.setStatedIterations(derivation == B::Derivation::SHA1 ? 2147483647 : 0,
                                      derivation == B::Derivation::SHA1 ? 0 : 2147483647);
        ASSERT_TRUE(generator.write(folder));
        historyModeliTunes model(dir.path() + QStringLiteral("/data/"));
        model.readiTunesBackup(folder, QStringLiteral("1"));
        const iTunesBackupInfoPtr info = model.backups().value(folder);
        ASSERT_TRUE(info);
        bool tooManyRounds = false;
        // Both the right and the wrong password report tooManyRounds, so the refusal comes before
        // any password check, and isEncrypted stays at 2.
        EXPECT_FALSE(model.unlockBackup(info, "pw", &tooManyRounds));
        EXPECT_TRUE(tooManyRounds);
        EXPECT_EQ(info->isEncrypted(), 2u);
        EXPECT_FALSE(model.unlockBackup(info, "wrong", &tooManyRounds));
        EXPECT_TRUE(tooManyRounds);
    }
}

TEST(Keybag, Rfc3394VectorAndOneChangedByte) {
    // RFC 3394 section 4.6: 256 bits of key data wrapped with a 256-bit KEK.
    const QByteArray kek =
        QByteArray::fromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    const QByteArray data =
        QByteArray::fromHex("00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F");
    // The 32-byte key wraps to 40 bytes, an 8-byte integrity block ahead of the data.
    QByteArray wrapped = QByteArray::fromHex(
        "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21");
    EXPECT_EQ(historyModeliTunes::AESUnwrap(kek, wrapped), data);
    EXPECT_EQ(B::wrapKey(kek, data), wrapped);
    // Flipping one bit must fail the unwrap's integrity check and give an empty result. A 39-byte
    // input, not a multiple of 8, is refused too.
    wrapped[17] = char(wrapped[17] ^ 1);
    EXPECT_TRUE(historyModeliTunes::AESUnwrap(kek, wrapped).isEmpty());
    EXPECT_TRUE(historyModeliTunes::AESUnwrap(kek, wrapped.left(39)).isEmpty());
}

TEST(Keybag, FileKeysNeedAnUnlockedClassAndFortyBytes) {
    BackupKeybag keybag;
    // Class 3 holds a plain KEY. Class 2 has only a WPKY, so it cannot unwrap file keys, and class
    // 7 is absent.
    const QByteArray classKey = B::randomBytes(32), fileKey = B::randomBytes(32);
    keybag.classKeys[3].insert(QStringLiteral("KEY"), classKey);
    keybag.classKeys[2].insert(QStringLiteral("WPKY"), B::randomBytes(40));
    const QByteArray wrapped = B::wrapKey(classKey, fileKey);
    ASSERT_EQ(wrapped.size(), 40);
    EXPECT_EQ(historyModeliTunes::unwrapKeyForClass(keybag, 3, wrapped), fileKey);
    // Only exactly 40 bytes unwrap; 39 and 41 both give empty.
    EXPECT_TRUE(historyModeliTunes::unwrapKeyForClass(keybag, 3, wrapped.left(39)).isEmpty());
    EXPECT_TRUE(historyModeliTunes::unwrapKeyForClass(keybag, 3, wrapped + 'x').isEmpty());
    EXPECT_TRUE(historyModeliTunes::unwrapKeyForClass(keybag, 2, wrapped).isEmpty());
    EXPECT_TRUE(historyModeliTunes::unwrapKeyForClass(keybag, 7, wrapped).isEmpty());
}

TEST(Keybag, Pbkdf2Sha256MatchesTheStandardVector) {
    // RFC 7914 section 11: PBKDF2-HMAC-SHA256 ("passwd", "salt", 1 iteration).
    EXPECT_EQ(historyModeliTunes::PBKDF2_SHA256("passwd", "salt", 1, 64).toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    // An iteration count of 0 is treated the same as 1.
    EXPECT_EQ(historyModeliTunes::PBKDF2_SHA256("passwd", "salt", 0, 32),
              historyModeliTunes::PBKDF2_SHA256("passwd", "salt", 1, 32));
}

class Decrypt : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray key = B::randomBytes(32);
    QString in() const { return dir.filePath(QStringLiteral("in")); }
    QString out() const { return dir.filePath(QStringLiteral("out")); }
    void put(const QByteArray& bytes) {
        QFile file(in());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray result() {
        QFile file(out());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    // Raw CBC encryption without padding, so the test decides the last bytes.
    QByteArray encryptRaw(const QByteArray& plain) {
        QByteArray padded = B::encryptCBC(key, plain);
        // The generator pads whole-block plaintext with a full extra block. In CBC, earlier blocks
        // never depend on later ones, so dropping that block leaves the unpadded encryption.
        return padded.left(plain.size());  // the padding block is the last one; plain is whole blocks
    }
};

TEST_F(Decrypt, PaddingAtTheChunkBoundaryAndOneBlockMore) {
    // 524288 - 5 bytes pad to exactly 524288, so the padding ends at the chunk edge. With 16 more
    // bytes, the padding block falls one block past that edge.
    for (const qsizetype size : {qsizetype(524288 - 5), qsizetype(524288 + 16 - 5)}) {
        QByteArray plain = B::randomBytes(int(size));
        const QByteArray cipher = B::encryptCBC(key, plain);
        EXPECT_EQ(cipher.size(), size == 524288 - 5 ? 524288 : 524288 + 16);
        put(cipher);
        ASSERT_TRUE(historyModeliTunes::AESDecryptCBC_V3(in(), out(), key, QByteArray(16, '\0'), true));
        EXPECT_EQ(result(), plain);
    }
}

TEST_F(Decrypt, PaddingRuleCases) {
    struct Case {
        QByteArray tail;
        int removed;
    };
    // 0x11 is above 16 and stays. Four 4s are removed. A last byte of 4 preceded by 3 is no valid
    // padding and stays. A last byte of 0 stays. A whole block of 16s is removed.
    const QList<Case> cases = {
        {QByteArray(15, 'a') + char(0x11), 0},
        {QByteArray(12, 'a') + QByteArray(4, 4), 4},
        {QByteArray(14, 'a') + char(3) + char(4), 0},
        {QByteArray(15, 'a') + char(0), 0},
        {QByteArray(16, 16), 16},
    };
    for (const Case& c : cases) {
        const QByteArray plain = QByteArray(32, 'p') + c.tail;
        put(encryptRaw(plain));
        ASSERT_TRUE(historyModeliTunes::AESDecryptCBC_V3(in(), out(), key, QByteArray(16, '\0'), true));
        EXPECT_EQ(result(), plain.left(plain.size() - c.removed));
        // With false, nothing is stripped, whatever the last bytes are.
        ASSERT_TRUE(historyModeliTunes::AESDecryptCBC_V3(in(), out(), key, QByteArray(16, '\0'), false));
        EXPECT_EQ(result(), plain);
    }
    // Bytes after the last whole block give no output.
    put(encryptRaw(QByteArray(32, 'p')) + "xyz");
    ASSERT_TRUE(historyModeliTunes::AESDecryptCBC_V3(in(), out(), key, QByteArray(16, '\0'), false));
    EXPECT_EQ(result(), QByteArray(32, 'p'));
}

TEST_F(Decrypt, UnreadableInputOrUnwritableOutputAnswersNo) {
    // Each call must answer false: a missing input, an output in a missing folder, a 31-byte key,
    // and /dev/full, where the system has it, whose writes fail.
    EXPECT_FALSE(historyModeliTunes::AESDecryptCBC_V3(dir.filePath(QStringLiteral("missing")), out(), key,
                                                      QByteArray(16, '\0'), true));
    put(B::encryptCBC(key, "hello"));
    EXPECT_FALSE(historyModeliTunes::AESDecryptCBC_V3(
        in(), dir.filePath(QStringLiteral("no/such/folder/out")), key, QByteArray(16, '\0'), true));
    EXPECT_FALSE(historyModeliTunes::AESDecryptCBC_V3(in(), out(), key.left(31), QByteArray(16, '\0'), true));
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        EXPECT_FALSE(historyModeliTunes::AESDecryptCBC_V3(in(), QStringLiteral("/dev/full"), key,
                                                          QByteArray(16, '\0'), true));
    }
}

}  // namespace
