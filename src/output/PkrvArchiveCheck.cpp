#include "output/PkrvArchiveCheck.h"

#include "output/PkrvArchiveReader.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

// A zip's directory, read from its end: a zip cut short has none, and every entry it lists
// must be there to be stepped over.
PkrvArchiveCheck::Problem checkZip(const QString& path) {
    std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK)
        return PkrvArchiveCheck::Problem::Damaged;
    bool described = false;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return PkrvArchiveCheck::Problem::Damaged;
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name) name = archive_entry_pathname(entry);
        if (name && QString::fromUtf8(name) == QLatin1String(PkrvArchiveCheck::kDescriptionEntry)) described = true;
        if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) return PkrvArchiveCheck::Problem::Damaged;
    }
    return described ? PkrvArchiveCheck::Problem::None : PkrvArchiveCheck::Problem::NoDescription;
}

}  // namespace

PkrvArchiveCheck::Problem PkrvArchiveCheck::check(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return Problem::Missing;
    if (!info.isFile()) return Problem::NotAnArchive;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Problem::Unreadable;
    const QByteArray head = file.read(4);
    if (head == QByteArrayLiteral("PK\x03\x04")) {
        file.close();
        return checkZip(path);
    }
    // The older form, one serialised dictionary of the archive's files.
    file.seek(0);
    const QByteArray data = file.readAll();
    file.close();
    const std::optional<QVariantMap> entries = PkrvArchiveReader::decompressPKRV_u1dot2(path, data);
    if (!entries) return Problem::NotAnArchive;
    return entries->contains(QLatin1String(kDescriptionEntry)) ? Problem::None : Problem::NoDescription;
}

QString PkrvArchiveCheck::describe(Problem problem, const QString& path) {
    const QString name = QFileInfo(path).fileName();
    switch (problem) {
        case Problem::None: return {};
        case Problem::Missing: return QStringLiteral("The file \u201c%1\u201d cannot be found.").arg(name);
        case Problem::Unreadable:
            return QStringLiteral("The file \u201c%1\u201d cannot be read: it is not open to this user.").arg(name);
        case Problem::NotAnArchive: return QStringLiteral("\u201c%1\u201d is not a Pavrondel archive.").arg(name);
        case Problem::Damaged:
            return QStringLiteral("The archive \u201c%1\u201d is damaged or cut short.").arg(name);
        case Problem::NoDescription:
            return QStringLiteral("The archive \u201c%1\u201d has no description of the messages it holds.").arg(name);
        case Problem::NotUnpacked:
            return QStringLiteral("The archive \u201c%1\u201d could not be unpacked: it is damaged, or the disk is "
                                  "full.")
                .arg(name);
    }
    return {};
}
