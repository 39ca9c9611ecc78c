/*
 * Builds the Messenger working database in a hidden staging folder and renames it into place only
 * when the read ends as finished. importDownload clears old staging folders and unpacks the empty
 * template into a fresh QTemporaryDir. It points the reader at the copy, runs the read and maps
 * the reader's end state to an Outcome. QTemporaryDir removes the staging folder when it goes out
 * of scope, after the built file has left it by the rename.
 */
#include "messenger/MessengerWorkingDatabase.h"

#include "messenger/MessengerMessageManager.h"
#include "model/TemplateZip.h"
#include "output/ArchiveReader.h"
#include "platform/NoFollow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The leading dot keeps staging folders hidden, which is why the listing in removeStaging asks for
// hidden entries.
const char* const kStagingPrefix = ".fbm-import-";

// The folder's entry for the new name reaches the disk before anything counts on it.
void syncFolder(const QString& folder) {
    // O_CLOEXEC keeps the descriptor from passing into any child process; a folder that cannot be
    // opened is skipped without an error.
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

}  // namespace

QString MessengerWorkingDatabase::path(const QString& dataFolder) {
    return dataFolder + QStringLiteral("fbm.db");
}

void MessengerWorkingDatabase::removeStaging(const QString& dataFolder) {
    if (dataFolder.isEmpty()) return;
    const QDir folder(dataFolder);
    const QStringList staging =
        folder.entryList({QLatin1String(kStagingPrefix) + QLatin1Char('*')},
                         QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    // Symbolic links are left out of the listing, so a link named like a staging folder is never
    // followed into.
    for (const QString& name : staging) NoFollow::removeAll(folder.filePath(name));
}

MessengerWorkingDatabase::Outcome MessengerWorkingDatabase::importDownload(MessengerMessageManager& reader,
                                                                           const QString& dataFolder,
                                                                           bool& read) {
    read = false;
    const QString target = path(dataFolder);
    // Leftovers from killed imports go before the new staging folder is made, so only one staging
    // folder is present during an import.
    removeStaging(dataFolder);
    QDir().mkpath(dataFolder);
    // Removed with everything in it whenever the import does not end well.
    QTemporaryDir staging(dataFolder + QLatin1String(kStagingPrefix) + QStringLiteral("XXXXXX"));
    Outcome outcome = Outcome::Failed;
    if (staging.isValid()) {
        const QString stagingFolder = staging.path() + QLatin1Char('/');
        const QString built = stagingFolder + QStringLiteral("fbm.db");
        if (ArchiveReader::decompressZIP(TemplateZip::resourcePath(QStringLiteral("fbm")), stagingFolder, 0,
                                         50, TemplateZip::password(), 0) &&
            QFileInfo(built).isFile()) {
            reader.setFMessageDBPath(built);
            read = reader.ReadFacebookBackup(1, 50, reader.FEncrypedMessageVersion());
            // A Failed end leaves the outcome as set above, and so does a finished read whose
            // rename fails.
            switch (reader.LastReadEnd()) {
                case MessengerMessageManager::ReadEnd::Stopped:
                    outcome = Outcome::Stopped;
                    break;
                case MessengerMessageManager::ReadEnd::Failed:
                    break;
                case MessengerMessageManager::ReadEnd::Finished:
                    // The reader has closed the file, so no journal is left beside it; the rename
                    // replaces the database before in one step.
                    if (std::rename(QFile::encodeName(built).constData(),
                                    QFile::encodeName(target).constData()) == 0) {
                        // Placed is set only once the rename has returned success.
                        syncFolder(dataFolder);
                        outcome = Outcome::Placed;
                    }
                    break;
            }
        }
    }
    // The reader is pointed at the final path whatever the outcome, since the staging file is
    // removed along with its folder.
    reader.setFMessageDBPath(target);
    // A read that went well but was never put in place is reported as not read.
    if (outcome != Outcome::Placed) read = false;
    return outcome;
}
