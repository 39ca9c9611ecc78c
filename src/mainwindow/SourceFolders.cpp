#include "mainwindow/SourceFolders.h"

#include "android/androidTransfer.h"
#include "messenger/MessengerWorkingDatabase.h"
#include "platform/NoFollow.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

SourceFolders::SourceFolders(const QString& dataStorePath, std::function<quint64()> getCurrentSource)
    : dataStorePath_(dataStorePath), getCurrentSource_(std::move(getCurrentSource)) {
    if (!dataStorePath_.endsWith(u'/')) dataStorePath_ += u'/';
}

QString SourceFolders::folderForCellType(quint64 cellType) {
    switch (cellType) {
        case 6:
            return QStringLiteral("idevice/");
        case 9:
            return QStringLiteral("device/");
        case 7:
            return QStringLiteral("backup/");
        case 8:
            return QStringLiteral("attachment/");
        case 10:
            return QStringLiteral("facebook/");
        default:
            return {};
    }
}

QString SourceFolders::getDeviceTypeDataDir(bool relativeOnly) const {
    const QString base = relativeOnly ? QString() : dataStorePath_;
    return base + folderForCellType(getCurrentSource_ ? getCurrentSource_() : 0);
}

void SourceFolders::removeWorkingCopy(const QString& fileName) const {
    for (const char* suffix : {"", "-shm", "-wal"})
        QFile::remove(dataStorePath_ + fileName + QLatin1String(suffix));
}

QString SourceFolders::androidIncomingFolder() { return QStringLiteral("device-incoming/"); }

void SourceFolders::emptyWorkingFolder(quint64 cellType, const QStringList& keep) const {
    const QString folder = folderForCellType(cellType);
    if (folder.isEmpty()) return;  // never the data folder itself
    const fs::path path = NoFollow::itself(dataStorePath_ + folder);
    // The working folder itself a link (to a folder elsewhere): what lies behind it is not ours
    // to empty, so nothing is removed (an archive's unpacking then refuses it with its reason).
    if (!NoFollow::isRealFolder(path)) return;
    std::error_code error;
    // A symbolic link in the folder is removed as a link; nothing behind it is touched.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (!keep.isEmpty() && it->is_directory(kind) && !it->is_symlink(kind) &&
            keep.contains(QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()))))
            continue;
        std::error_code ignored;
        NoFollow::removeAll(it->path(), ignored);
    }
}

void SourceFolders::removeSubfolder(quint64 cellType, const QString& name) const {
    const QString folder = folderForCellType(cellType);
    if (folder.isEmpty()) return;
    // As above: nothing is removed through a working folder that is a link.
    if (!NoFollow::isRealFolder(NoFollow::itself(dataStorePath_ + folder))) return;
    // "facebook/" would name what a link of that name leads to: the link goes, not its folder.
    NoFollow::removeAll(dataStorePath_ + folder + name);
}

void SourceFolders::CleanupBeforeReadiOSSMSDB(quint64 cellType) const {
    switch (cellType) {
        case 6:
            for (const char* name : {"sms.db", "AddressBook.sqlitedb", "AddressBookImages.sqlitedb"})
                removeWorkingCopy(QLatin1String(name));
            break;
        case 7:
            for (const char* name : {"su.bws", "au.bws", "iu.bws"}) removeWorkingCopy(QLatin1String(name));
            break;
        case 8:
            for (const char* name : {"sh.bws", "ah.bws", "ih.bws"}) removeWorkingCopy(QLatin1String(name));
            break;
        default:
            break;
    }
    emptyWorkingFolder(cellType);
}

void SourceFolders::CleanupBeforeReadAndroidSMSDB(quint64 cellType) const {
    if (cellType == 9) {
        removeWorkingCopy(QStringLiteral("amessage.db"));
        removeWorkingCopy(QStringLiteral("acontact.db"));
        // The phone's WhatsApp stores came with transfers of their own and stay offered.
        emptyWorkingFolder(cellType, {androidTransfer::storeFolderName(5), androidTransfer::storeFolderName(6)});
        return;
    }
    if (cellType == 8) {
        removeWorkingCopy(QStringLiteral("amessaget.db"));
        removeWorkingCopy(QStringLiteral("acontactt.db"));
    }
    emptyWorkingFolder(cellType);
}

void SourceFolders::CleanupBeforeReadiOSWhatsappWABusinessDB(quint64 messageSource,
                                                             quint64 CurrentSource) const {
    removeSubfolder(CurrentSource,
                    messageSource == 1 ? QStringLiteral("whatsapp/") : QStringLiteral("wabusiness/"));
}

void SourceFolders::CleanupBeforeReadAndroidWhatsappWABusinessDB(quint64 messageSource,
                                                                 quint64 CurrentSource) const {
    // A phone's WhatsApp transfer replaces its own store only; the messages and the other
    // WhatsApp's store stay. An archive is unpacked whole, so its folder starts empty.
    if (CurrentSource == 9)
        removeSubfolder(CurrentSource, androidTransfer::storeFolderName(messageSource) + u'/');
    else
        emptyWorkingFolder(CurrentSource);
}

void SourceFolders::CleanupBeforeReadMessengerDB(quint64 cellType) const {
    if (cellType == 8) removeWorkingCopy(QStringLiteral("fbmt.db"));
    if (cellType == 10) {
        removeWorkingCopy(QStringLiteral("fbm.db"));
        MessengerWorkingDatabase::removeStaging(dataStorePath_);
    }
    removeSubfolder(cellType, QStringLiteral("facebook/"));
    removeSubfolder(cellType, QStringLiteral("encrypted/"));
}

void SourceFolders::CleanupBeforeAnotherPhone(quint64 keptSource) const {
    constexpr quint64 kAndroidPhone = 9;
    removeWorkingCopy(QStringLiteral("amessage.db"));
    removeWorkingCopy(QStringLiteral("acontact.db"));
    QStringList keep;
    if (keptSource == 5 || keptSource == 6) keep << androidTransfer::storeFolderName(keptSource);
    emptyWorkingFolder(kAndroidPhone, keep);
}
