#include "output/ArchiveFileWriter.h"

#include "iphone/historyModeliTunesProtocol.h"
#include "model/ProgressRouter.h"
#include "model/commonController.h"
#include "output/archiveWriterHost.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr quint64 kMainLoader = 1;
constexpr qint64 kReadSize = 8192;

struct Database {
    const char* entry;
    const char* source;
};

// The databases of a row type: stored name, file in the data folder. The first must exist.
std::vector<Database> databasesOf(quint64 cellType) {
    switch (cellType) {
        case 6:
            return {{"sh.bws", "sms.db"},
                    {"ah.bws", "AddressBook.sqlitedb"},
                    {"ih.bws", "AddressBookImages.sqlitedb"}};
        case 7:
            return {{"sh.bws", "su.bws"}, {"ah.bws", "au.bws"}, {"ih.bws", "iu.bws"}};
        case 8:
            return {{"amessaget.db", "amessaget.db"}, {"acontactt.db", "acontactt.db"}};
        case 9:
            return {{"amessaget.db", "amessage.db"}, {"acontactt.db", "acontact.db"}};
        case 10:
            return {{"fbmt.db", "fbm.db"}};
        default:
            return {};
    }
}

// The archive's bytes go through a QFile, so that a failing write ends the archive.
struct Sink {
    QFile* file = nullptr;
    qint64 written = 0;
    qint64 limit = -1;
};

la_ssize_t writeBlock(archive* a, void* data, const void* buffer, size_t length) {
    auto* sink = static_cast<Sink*>(data);
    if (sink->limit >= 0 && sink->written + qint64(length) > sink->limit) {
        archive_set_error(a, ENOSPC, "No space left on device");
        return -1;
    }
    if (sink->file->write(static_cast<const char*>(buffer), qint64(length)) != qint64(length)) {
        archive_set_error(a, EIO, "%s", qPrintable(sink->file->errorString()));
        return -1;
    }
    sink->written += qint64(length);
    return la_ssize_t(length);
}

struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// One zip being written: every step answers whether it worked, and the first failure ends it.
class ZipOut {
public:
    ZipOut(archive* a, std::function<bool()> cut)
        : a_(a), cut_(std::move(cut)), buffer_(kReadSize, Qt::Uninitialized) {}

    // Stores the file under `name`, streamed; `size` is its length when it was looked at.
    bool store(const QString& path, const QString& name, qint64 size) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return fail("cannot read", path);
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, name.toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, size);
        const int status = archive_write_header(a_, entry);
        archive_entry_free(entry);
        if (status != ARCHIVE_OK) return fail(archive_error_string(a_), name);
        qint64 copied = 0;
        for (;;) {
            // The end does not wait for a large file: the archive stops between blocks.
            if (cut_()) return false;
            const qint64 n = file.read(buffer_.data(), kReadSize);
            if (n < 0) return fail("cannot read", path);
            if (n == 0) break;
            if (archive_write_data(a_, buffer_.constData(), size_t(n)) != la_ssize_t(n))
                return fail(archive_error_string(a_), name);
            copied += n;
        }
        // A file that changed its length while it was read would be stored cut or padded.
        if (copied != size) return fail("changed while read", path);
        if (archive_write_finish_entry(a_) != ARCHIVE_OK) return fail(archive_error_string(a_), name);
        return true;
    }

private:
    static bool fail(const char* what, const QString& where) {
        std::fprintf(stderr, "archive: %s: %s\n", what ? what : "error", qPrintable(where));
        return false;
    }

    archive* a_;
    std::function<bool()> cut_;
    QByteArray buffer_;
};

// Every file and folder below `folder` as a relative path, without following links, sorted.
QStringList listRecursively(const QString& folder) {
    QStringList items;
    if (!QFileInfo(folder).isDir()) return items;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) items << base.relativeFilePath(it.next());
    items.sort();
    return items;
}

void reportPos(quint64 section, double numerator, double places) {
    ProgressRouter::sharedInstance().setProgressPos(section, std::ceil(numerator / places), kMainLoader);
}

}  // namespace

ArchiveFileWriter::ArchiveFileWriter(archiveWriterHost& host) : host_(host) {}

const QStringList& ArchiveFileWriter::ignoredPrefixes() {
    static const QStringList prefixes = {
        QStringLiteral("var/mobile/library/"), QStringLiteral("whatsapp/message/media"),
        QStringLiteral("whatsapp/library/media"), QStringLiteral("wabusiness/message/media"),
        QStringLiteral("wabusiness/library/media")};
    return prefixes;
}

bool ArchiveFileWriter::compressiDevicePKRV(const QString& path, bool alwaysKeepMMS, quint64 sectionIndex,
                                            quint64 sectionPercent) {
    return compress(Family::iPhone, path, alwaysKeepMMS, sectionIndex, sectionPercent);
}

bool ArchiveFileWriter::compressaDevicePKRV(const QString& path, bool alwaysKeepMMS, quint64 sectionIndex,
                                            quint64 sectionPercent) {
    return compress(Family::Android, path, alwaysKeepMMS, sectionIndex, sectionPercent);
}

bool ArchiveFileWriter::compressFacebookPKRV(const QString& path, bool alwaysKeepMMS, quint64 sectionIndex,
                                             quint64 sectionPercent) {
    return compress(Family::Messenger, path, alwaysKeepMMS, sectionIndex, sectionPercent);
}

bool ArchiveFileWriter::compress(Family family, const QString& path, bool alwaysKeepMMS, quint64 sectionIndex,
                                 quint64 sectionPercent) {
    // Cut (the end, or a main-thread call let go): the archive in progress goes with its
    // temporary file; nothing is placed.
    const Dispatch::WorkCut ownWatch;
    const std::function<bool()> cut =
        cut_ ? cut_ : std::function<bool()>([&ownWatch] { return ownWatch.cut(); });
    quint64 cellType = 0;
    QString dataFolder, workingFolder;
    qint64 ignoreState = 0;
    Dispatch::mainSync([&] {
        cellType = host_.getCurrentSource();
        dataFolder = host_.dataStorePath();
        workingFolder = host_.getDeviceTypeDataDir();
        ignoreState = host_.ignoreMMSButtonState();
    });
    if (cut()) return false;
    const bool handled = family == Family::iPhone    ? cellType == 6 || cellType == 7
                         : family == Family::Android ? cellType == 8 || cellType == 9
                                                     : cellType == 10;
    if (!handled || workingFolder.isEmpty()) return false;
    const std::vector<Database> databases = databasesOf(cellType);
    if (databases.empty() || !QFileInfo(dataFolder + QLatin1String(databases.front().source)).isFile())
        return false;
    const bool keepAll = ignoreState != 1 || alwaysKeepMMS || family == Family::Messenger;

    const QStringList items = listRecursively(workingFolder);
    const double places = double(items.size() + 3);

    // Beside the chosen path, so that the final step is a rename on one file system.
    const QFileInfo target(path);
    QTemporaryFile file(target.absoluteDir().filePath(QStringLiteral(".pavrondel-XXXXXX.part")));
    if (!target.absoluteDir().exists() || !file.open()) return false;
    Sink sink{&file, 0, writeLimit_};
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
    archive* a = writer.get();
    if (archive_write_set_format_zip(a) != ARCHIVE_OK ||
        archive_write_set_options(a, "zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
        // The zip ends where its central directory ends, not padded to a block.
        archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||
        archive_write_open2(a, &sink, nullptr, writeBlock, nullptr, nullptr) != ARCHIVE_OK)
        return false;

    ProgressRouter& progress = ProgressRouter::sharedInstance();
    progress.setupProgressSection(sectionIndex, sectionPercent, 100, kMainLoader);
    reportPos(sectionIndex, 100, places);

    ZipOut zip(a, cut);
    bool ok = true;
    for (size_t i = 0; ok && i < databases.size(); ++i) {
        const QFileInfo source(dataFolder + QLatin1String(databases[i].source));
        if (source.isFile())
            ok = zip.store(source.filePath(), QLatin1String(databases[i].entry), source.size());
        if (family == Family::iPhone && i < 2) reportPos(sectionIndex, 100.0 * double(i + 2), places);
        if (family == Family::Android && i == 0) reportPos(sectionIndex, 200, places);
    }

    const int firstStep = family == Family::iPhone ? 4 : family == Family::Android ? 3 : 2;
    for (qsizetype i = 0; ok && i < items.size(); ++i) {
        reportPos(sectionIndex, 100.0 * double(i + firstStep), places);
        const QString& relative = items[i];
        const QFileInfo info(workingFolder + relative);
        // Folders give no entries, and links are not followed out of the folder.
        if (info.isSymLink() || !info.isFile()) continue;
        if (!keepAll) {
            const QString lower = relative.toLower();
            bool ignored = false;
            for (const QString& prefix : ignoredPrefixes()) ignored = ignored || lower.startsWith(prefix);
            if (ignored) continue;
        }
        if (info.size() == 0) continue;
        ok = zip.store(info.filePath(), QStringLiteral("attachment/") + relative, info.size());
    }

    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    ok = ok && file.flush();
    if (!ok) return false;  // the temporary file goes with `file`
    file.close();
    // Asked once more after the last entry: an archive never takes its name unsure.
    if (file.error() != QFileDevice::NoError || cut()) return false;
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    file.setAutoRemove(false);  // it now lives under its final name
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
    return true;
}

bool ArchiveFileWriter::copyMessageToFilePKRV(const QString& path) {
    // The description and the backup's files are part of the archive: a main-thread call of
    // theirs let go by the end (no backup found, no folder) cuts the archive as well.
    const Dispatch::WorkCut watch;
    cut_ = [&watch] { return watch.cut(); };
    struct Forget {
        std::function<bool()>& cut;
        ~Forget() { cut = nullptr; }
    } forget{cut_};
    quint64 cellType = 0;
    bool dontLoadMMS = false;
    Dispatch::mainSync([&] {
        cellType = host_.getCurrentSource();
        dontLoadMMS = commonController::sharedInstance()
                          .getVar(QStringLiteral("CONST_IgnoreMMS"), QStringLiteral("0"))
                          .toString() == QLatin1String("1");
    });
    if (watch.cut()) return false;
    switch (cellType) {
        case 6:
        case 7: {
            host_.writeDeviceDescription(cellType);
            historyModeliTunesProtocol* files = host_.backupModel();
            const iTunesBackupInfoPtr backup = host_.selectedBackup();
            if (files && backup) {
                files->extractFileMMS(backup, 1, 8, kMainLoader);
                files->extractFileWhatsapp(backup, 2, 4, kMainLoader, dontLoadMMS);
                files->extractFileWABusiness(backup, 3, 4, kMainLoader, dontLoadMMS);
            }
            return compressiDevicePKRV(path, false, 4, 84);
        }
        case 9:
            host_.writeDeviceDescription(cellType);
            return compressaDevicePKRV(path, false, 1, 100);
        case 10:
            host_.writeDeviceDescription(cellType);
            return compressFacebookPKRV(path, false, 1, 100);
        default:
            // An opened archive still carries the description it came with.
            return compressaDevicePKRV(path, false, 1, 100);
    }
}

saveDispatcher::Writer ArchiveFileWriter::dispatchWriter(saveDispatcher& dispatcher,
                                                         archiveWriterHost& host) {
    QPointer<saveDispatcher> self(&dispatcher);
    archiveWriterHost* writerHost = &host;
    return [self, writerHost](const QString& path) {
        Dispatch::global([self, writerHost, path] {
            ArchiveFileWriter writer(*writerHost);
            const bool written = writer.copyMessageToFilePKRV(path);
            Dispatch::mainAsync([self, written, path] {
                if (self)
                    self->copyMessageToFile_ThreadFinish(written ? QStringList{path} : QStringList(), false,
                                                         path);
            });
        });
    };
}
