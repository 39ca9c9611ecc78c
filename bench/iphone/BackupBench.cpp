// bench_iphone_backup [--small]
//
// Generates an encrypted backup with the iteration counts of newer phones (10,000,000 rounds
// of the SHA-256 derivation, 10,000 of the SHA-1 one) holding a 200 MB "sms.db" and 2,000
// attachments (300 MB in all), then prints:
//   - the unlock (both derivations, the class keys, the index decryption) beside a bare run
//     of the two derivations with the same parameters;
//   - the extraction of the message files and attachments (decryption and writing) beside a
//     plain copy of the same stored files to the same paths, both as MB/s.
// --small uses 100,000 rounds and a 20 MB backup, for a quick look.

#include "BackupGenerator.h"

#include "iphone/historyModeliTunes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

const char* const kUsage = "usage: bench_iphone_backup [--small]\n";

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

void bareDerivations(const QByteArray& password, const QByteArray& dpsl, quint64 dpic, const QByteArray& salt,
                     quint64 iter) {
    unsigned char first[32], key[32];
    PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                      reinterpret_cast<const unsigned char*>(dpsl.data()), int(dpsl.size()), int(dpic),
                      EVP_sha256(), 32, first);
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(first), 32,
                      reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()), int(iter),
                      EVP_sha1(), 32, key);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    bool small = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--small")) {
            small = true;
            continue;
        }
        std::fputs(kUsage, stderr);
        return 2;
    }
    const quint64 dpic = small ? 100000 : 10000000;
    const quint64 iter = 10000;
    const qint64 smsSize = small ? 20'000'000 / 1.5 : 200'000'000;
    const int attachments = small ? 200 : 2000;
    const qint64 attachmentSize = (small ? 10'000'000 / 1.5 : 100'000'000) / attachments;

    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("backup/"));
    const QString data = dir.filePath(QStringLiteral("data/"));
    const QString work = dir.filePath(QStringLiteral("work/"));
    QDir().mkpath(data);
    QDir().mkpath(work);
    const QByteArray password = "bench-password";

    std::printf(
        "generating: %llu SHA-256 rounds, %llu SHA-1 rounds, sms.db %lld MB, %d attachments of %lld KB\n",
        static_cast<unsigned long long>(dpic), static_cast<unsigned long long>(iter),
        static_cast<long long>(smsSize / 1000000), attachments,
        static_cast<long long>(attachmentSize / 1000));
    std::fflush(stdout);
    {
        BackupGenerator generator(BackupGenerator::Layout::ManifestDB, BackupGenerator::Derivation::SHA256,
                                  password);
        generator.setIterations(iter, dpic);
        generator.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"),
                          BackupGenerator::randomBytes(int(smsSize)));
        const QByteArray attachment = BackupGenerator::randomBytes(int(attachmentSize));
        for (int i = 0; i < attachments; ++i)
            generator.addFile(QStringLiteral("MediaDomain"),
                              QStringLiteral("Library/SMS/Attachments/%1/%2/IMG_%3.jpg")
                                  .arg(i % 256, 2, 16, QLatin1Char('0'))
                                  .arg(i % 16, 2, 10, QLatin1Char('0'))
                                  .arg(i),
                              attachment, 4);
        if (!generator.write(backup)) {
            std::fputs("cannot write the backup\n", stderr);
            return 1;
        }
    }

    // Each figure is the best of three runs, measured alternately with its baseline, so that
    // other work on the machine weighs on both alike.
    constexpr int kRuns = 3;
    QElapsedTimer timer;
    double bare = 1e9, unlock = 1e9, copy = 1e9, extract = 1e9;
    historyModeliTunes model(data);
    model.setHost({[&work] { return work; }, [] { return quint64(7); }});
    iTunesBackupInfoPtr info;
    for (int run = 0; run < kRuns; ++run) {
        model.readiTunesBackup(backup, QStringLiteral("1"));  // a fresh, locked description
        info = model.backups().value(backup);
        const BackupKeybag keybag = historyModeliTunes::readiTunesBackupManifestPlistKeybag(
            info->value(QStringLiteral("plist")).toMap().value(QStringLiteral("BackupKeyBag")).toByteArray());
        timer.start();
        bareDerivations(password, keybag.attrs.value(QStringLiteral("DPSL")), dpic,
                        keybag.attrs.value(QStringLiteral("SALT")), iter);
        bare = std::min(bare, seconds(timer));
        timer.restart();
        const bool unlocked = model.unlockBackup(info, password);
        unlock = std::min(unlock, seconds(timer));
        if (!unlocked) {
            std::fputs("unlock failed\n", stderr);
            return 1;
        }
        model.readiTunesBackupManifestFile(info);
    }
    std::printf("unlock:      %.3f s   bare derivations: %.3f s   (+%.1f %%)\n", unlock, bare,
                (unlock / bare - 1.0) * 100.0);

    // The baseline: the same stored files copied plainly to the same working-copy paths (the
    // folders of the attachment tree included), so that only the decryption differs.
    QList<std::pair<QString, QString>> stored;  // stored file -> path below the copy folder
    qint64 bytes = 0;
    const auto index = info->index();
    for (auto it = index->constBegin(); it != index->constEnd(); ++it) {
        const BackupAtom& atom = **it;
        if (!atom.isFile(true)) continue;
        const QString from = historyModeliTunes::storedFilePath(backup, atom.fileID, true);
        stored.append({from, atom.domain == QLatin1String("HomeDomain")
                                 ? QStringLiteral("su.bws")
                                 : QStringLiteral("var/mobile/") + atom.relativePath});
        bytes += QFileInfo(from).size();
    }
    const QString copies = dir.filePath(QStringLiteral("copies/"));
    for (int run = 0; run < kRuns; ++run) {
        QDir().mkpath(copies);
        timer.restart();
        for (const auto& [from, to] : stored) {
            const QString path = copies + to;
            QDir().mkpath(QFileInfo(path).path());
            std::error_code error;
            std::filesystem::copy_file(QFile::encodeName(from).toStdString(),
                                       QFile::encodeName(path).toStdString(), error);
        }
        copy = std::min(copy, seconds(timer));
        QDir(copies).removeRecursively();

        QDir(work).removeRecursively();
        QDir().mkpath(work);
        QFile::remove(data + QStringLiteral("su.bws"));
        QFile::remove(data + QStringLiteral("au.bws"));
        QFile::remove(data + QStringLiteral("iu.bws"));
        timer.restart();
        const bool sms = model.extractFileSMS(info, 1, 50, 1);
        const double messages = seconds(timer);
        model.extractFileMMS(info, 2, 50, 1);
        extract = std::min(extract, seconds(timer));
        std::printf("  run %d: messages %.3f s, attachments %.3f s\n", run + 1, messages,
                    seconds(timer) - messages);
        if (!sms) {
            std::fputs("extraction failed\n", stderr);
            return 1;
        }
    }
    const double mb = double(bytes) / 1e6;
    std::printf(
        "extraction:  %.3f s  %.0f MB/s   plain copy: %.3f s  %.0f MB/s   (%.0f %% of the copy rate)\n",
        extract, mb / extract, copy, mb / copy, (copy / extract) * 100.0);
    std::printf("files: %lld, %.0f MB stored\n", static_cast<long long>(stored.size()), mb);
    return 0;
}
