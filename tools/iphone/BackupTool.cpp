// pavrondel_backup <backup folder> [--password-stdin] [--extract <out folder>]
//
// Prints the description of an iPhone backup folder (name, product type and version, device
// identifier, encryption state, index layout and size). With --extract it unlocks an
// encrypted backup and extracts the settings files, the Messages database with its two
// address books ("sms.db", "AddressBook.sqlitedb", "AddressBookImages.sqlitedb"), the
// attachments and the two WhatsApp containers into the out folder, which serves as both the
// data folder and the working folder, so `pavrondel_ios_dump <out folder>` reads the result.
//
// The password is one line on standard input with --password-stdin, otherwise asked on the
// terminal without echo; it never comes from the command line and is never printed.
// Exit 0 when "sms.db" was extracted (or, without --extract, when the folder is a backup),
// 1 with one line on standard error naming the reason, 2 for a bad command line.

#include "iphone/historyModeliTunes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <openssl/crypto.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr quint64 kDeviceType = 6;  // the connected-iPhone names of the working copies

const char* const kUsage =
    "usage: pavrondel_backup <backup folder> [--password-stdin] [--extract <out folder>]\n"
    "  Prints the backup's description; with --extract, unlocks it when encrypted and extracts\n"
    "  the message files into <out folder> (readable by pavrondel_ios_dump).\n"
    "  --password-stdin   read the password as one line on standard input (otherwise it is\n"
    "                     asked on the terminal without echo)\n";

int usage(bool error) {
    (error ? std::cerr : std::cout) << kUsage;
    return error ? 2 : 0;
}

int fail(const char* reason) {
    std::cerr << reason << "\n";
    return 1;
}

// One line, without its line end; the caller wipes the bytes after use.
QByteArray readPassword(bool fromStdin) {
    termios saved{};
    const bool terminal = !fromStdin && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::cerr << "Password: " << std::flush;
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << "\n";
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    QByteArray password(line.data(), qsizetype(line.size()));
    OPENSSL_cleanse(line.data(), line.size());
    return password;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QString folder, out;
    bool passwordStdin = false, extract = false;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) return usage(false);
        if (arg == QLatin1String("--password-stdin")) {
            passwordStdin = true;
        } else if (arg == QLatin1String("--extract")) {
            if (i + 1 >= args.size()) return usage(true);
            extract = true;
            out = args[++i];
        } else if (arg.startsWith(QLatin1Char('-')) || !folder.isEmpty()) {
            return usage(true);
        } else {
            folder = arg;
        }
    }
    if (folder.isEmpty()) return usage(true);
    folder = QFileInfo(folder).absoluteFilePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');

    QString outFolder;
    if (extract) {
        outFolder = QFileInfo(out).absoluteFilePath() + QLatin1Char('/');
    }
    // Without --extract nothing is written; the model still wants a data folder to name.
    historyModeliTunes model(extract ? outFolder : QDir::tempPath());
    model.setHost({[&outFolder] { return outFolder; }, [] { return kDeviceType; }});
    QString refusal;
    if (!model.readiTunesBackup(folder, QStringLiteral("0"), &refusal))
        return fail(qPrintable(QStringLiteral("the backup's description cannot be read: ") + refusal));
    const iTunesBackupInfoPtr info = model.backups().value(folder);
    if (!info) return fail("not a backup folder");

    QTextStream text(stdout);
    const bool sharded = info->isiOS10();
    const QString manifest =
        folder + (sharded ? QStringLiteral("Manifest.db") : QStringLiteral("Manifest.mbdb"));
    const quint64 state = info->isEncrypted();
    text << "Name: " << info->value(QStringLiteral("alias")).toString() << "\n"
         << "Product type: " << info->value(QStringLiteral("ProductType")).toString() << "\n"
         << "Product version: " << info->value(QStringLiteral("ProductVersion")).toString() << "\n"
         << "UDID: " << info->value(QStringLiteral("UniqueDeviceID")).toString() << "\n"
         << "IsEncrypted: " << state << (state == 2 ? " (encrypted)" : " (not encrypted)") << "\n"
         << "Layout: "
         << (sharded ? "Manifest.db, files in two-character subfolders" : "Manifest.mbdb, flat files") << "\n"
         << "Index size: " << QFileInfo(manifest).size() << " bytes\n";
    text.flush();
    if (!extract) return 0;

    // The unlock keeps the clear index in the out folder until it is read.
    if (!QDir().mkpath(outFolder)) return fail("cannot create the out folder");
    if (state == 2) {
        QByteArray password = readPassword(passwordStdin);
        bool tooManyRounds = false;
        const bool unlocked = model.unlockBackup(info, password, &tooManyRounds);
        OPENSSL_cleanse(password.data(), size_t(password.size()));
        if (!unlocked)
            return fail(tooManyRounds ? historyModeliTunes::kTooManyRoundsText
                                      : "Password Error, Please Retry!");
    }
    model.readiTunesBackupManifestFile(info);
    model.extractFileSetting(info);
    const bool sms = model.extractFileSMS(info, 0, 0, 0);
    model.extractFileMMS(info, 0, 0, 0);
    model.extractFileWhatsapp(info, 0, 0, 0, false);
    model.extractFileWABusiness(info, 0, 0, 0, false);
    if (!sms) return fail("no Messages database");
    text << "Extracted into " << outFolder << "\n";
    return 0;
}
