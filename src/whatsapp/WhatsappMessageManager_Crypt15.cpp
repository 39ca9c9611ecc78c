#include "whatsapp/WhatsappCrypt15Decryptor.h"
#include "whatsapp/WhatsappMessageManager.h"

#include "platform/SafePath.h"
#include "platform/UnpackBudget.h"
#include "whatsapp/WhatsappStoreChoice.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

const QString kEncryptedMark = QStringLiteral(".krypt15");

// The files below `folder` whose own name carries the mark, in name order, so that a run is
// the same on every file system.
QStringList encryptedFiles(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().contains(kEncryptedMark)) files << path;
    }
    files.sort();
    return files;
}

// Decrypts the files in turn, all spending from one budget; the first failure ends the walk.
bool decryptFiles(WhatsappMessageManager& reader, const QStringList& files, UnpackBudget& budget,
                  QStringList& written, QString& error, qint32& code) {
    for (const QString& path : files) {
        error = reader.DecryptAndroidFile15(path, code, &budget, &written);
        if (code != 1) return false;
    }
    return true;
}

// True when a file below `folder` still has the name of an encrypted backup with no plain twin
// beside it: one the program did not take for a crypt15 backup.
bool encryptedLeft(const QString& folder) {
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.fileName().contains(kEncryptedMark) || !WhatsappStoreChoice::isEncryptedName(info.fileName()))
            continue;
        return true;
    }
    return false;
}

}  // namespace

const QString WhatsappMessageManager::kBackupNotRecognised =
    QStringLiteral("Decrypt Error: Backup File Not Recognised");
const QString WhatsappMessageManager::kNoMessageDatabase = QStringLiteral("Decrypt Error: No Message Database");

QString WhatsappMessageManager::WhatsAppKey_Load_Crypt15() {
    QByteArray root = WhatsappCrypt15Decryptor::rootKeyFromText(DecryptKey64Digit_);
    if (FKey_) FKey_->fill('\0');
    FKey_ = WhatsappCrypt15Decryptor::deriveBackupKey(root);
    root.fill('\0');
    return {};
}

QString WhatsappMessageManager::DecryptAndroidFiles(const QString& folder, qint32& resultType) {
    resultType = 1;
    if (DecryptKey64Digit_.size() != 64) {
        resultType = 0;
        return QStringLiteral("64 Digit Key Length Error!");
    }
    WhatsAppKey_Load_Crypt15();
    const QStringList databases = encryptedFiles(folder + QStringLiteral("Databases"));
    const QStringList backups = encryptedFiles(folder + QStringLiteral("Backups"));
    // One budget for the whole backup, from what the phone sent: twenty small files must not
    // each unpack to a budget of their own.
    qint64 packed = 0;
    for (const QStringList* files : {&databases, &backups})
        for (const QString& path : *files) packed += std::max<qint64>(QFileInfo(path).size(), 0);
    UnpackBudget budget(packed, folder);
    QStringList written;
    const QString announced = DatabaseFileName_;
    // A backup that fails keeps nothing of what it decrypted: neither the disk it took nor a
    // store that a later reading would take for the phone's.
    const auto fail = [&](const QString& text) {
        for (const QString& path : std::as_const(written)) QFile::remove(path);
        DatabaseFileName_ = announced;
        return text;
    };
    QString error;
    if (!decryptFiles(*this, databases, budget, written, error, resultType)) return fail(error);
    if (!decryptFiles(*this, backups, budget, written, error, resultType))
        return fail(QStringLiteral("Decrypt Backups File Error"));
    // The backup is received only when a store can be read from it: a file without the mark
    // stays encrypted, and the phone must not hear of a success that shows nothing. A name
    // still announced encrypted means no database was decrypted; a store left by an earlier
    // transfer does not stand for it.
    const QString store = WhatsappStoreChoice::isEncryptedName(DatabaseFileName_)
                              ? QString()
                              : WhatsappStoreChoice::storeIn(folder, DatabaseFileName_);
    if (store.isEmpty() || !WhatsappStoreChoice::isDatabaseFile(store)) {
        resultType = -1;
        return fail(encryptedLeft(folder + QStringLiteral("Databases")) ? kBackupNotRecognised
                                                                        : kNoMessageDatabase);
    }
    resultType = 1;
    return {};
}

QString WhatsappMessageManager::DecryptAndroidFile15(const QString& path, qint32& resultType,
                                                     UnpackBudget* budget, QStringList* written) {
    const QFileInfo info(path);
    // The mark leaves the file's own name only: a folder named with it must not turn the
    // output path into one outside the folder (a folder "..krypt15." would become "..").
    QString name = info.fileName();
    name.remove(kEncryptedMark);
    const QString folder = info.absolutePath();
    std::optional<QString> output =
        name.isEmpty() || name == info.fileName() ? std::nullopt : SafePath::resolveInside(folder, name);
    // "." or ".." left of a name would be the folder or its parent, not a file in it.
    if (output && QFileInfo(*output).fileName() != name) output.reset();

    if (!FKey_ || FKey_->size() != 32) WhatsAppKey_Load_Crypt15();
    // Without a name to write to beside the file (its name carries no mark, or nothing but
    // the mark) the file is refused rather than decrypted onto itself.
    const WhatsappCrypt15Decryptor::Result result =
        output ? WhatsappCrypt15Decryptor::decryptFile(*FKey_, path, *output, budget)
               : WhatsappCrypt15Decryptor::Result{-1, WhatsappCrypt15Decryptor::kDecompressWriteFileError};
    resultType = result.code;
    if (result.code != 1) return result.error;
    if (written) *written << *output;
    DatabaseFileName_.remove(QStringLiteral(".crypt15"));
    DatabaseFileName_.remove(kEncryptedMark);
    return {};
}

QString WhatsappMessageManager::backupFailureExplanation(const QString& text) {
    using D = WhatsappCrypt15Decryptor;
    if (text == QLatin1String("64 Digit Key Length Error!"))
        return QStringLiteral("The backup key is missing or is not 64 digits long. Enter the 64-digit key of "
                              "the end-to-end encrypted backup in Ossmerick and send the backup again.");
    if (text == D::kWrongKey)
        return QStringLiteral("The 64-digit key does not open this backup. Check the key in Ossmerick and send "
                              "the backup again.");
    if (text == kBackupNotRecognised)
        return QStringLiteral("The phone's backup file was not recognised as a crypt15 backup, so nothing could "
                              "be decrypted. Make an end-to-end encrypted backup on the phone and send it again.");
    if (text == kNoMessageDatabase)
        return QStringLiteral("No WhatsApp message database came with the backup.");
    if (text == D::kOpenFileError || text == D::kDecodeFileError || text == D::kKeyTypeError ||
        text == D::kIVError || text == D::kDecryptError || text == D::kDecompressError ||
        text == D::kDecompressWriteFileError)
        return QStringLiteral("A file of the backup is damaged or is not a crypt15 backup (%1).").arg(text);
    if (text == QLatin1String("Decrypt Backups File Error"))
        return QStringLiteral("A file of the backup's \"Backups\" folder could not be decrypted.");
    return text;
}
