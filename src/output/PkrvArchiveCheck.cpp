#include "output/PkrvArchiveCheck.h"

#include "model/PropertyListCheck.h"
#include "output/PkrvArchiveReader.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>

namespace {

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

// A description is a few kilobytes; one past this is left to the reader's own guard unread here.
constexpr qint64 kDescriptionReadLimit = 64 * 1024 * 1024;

// What the description's property list would do to its reader, as a problem of the archive.
PkrvArchiveCheck::Problem descriptionProblem(const QByteArray& description) {
    switch (PropertyListCheck::check(description)) {
        case PropertyListCheck::Problem::TooDeep: return PkrvArchiveCheck::Problem::TooDeep;
        case PropertyListCheck::Problem::TooManyValues: return PkrvArchiveCheck::Problem::TooManyValues;
        default: return PkrvArchiveCheck::Problem::None;  // other damage is the reader's to meet
    }
}

// The current entry's bytes, when it is no larger than the limit.
std::optional<QByteArray> readEntry(archive* reader, archive_entry* entry) {
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kDescriptionReadLimit)
        return std::nullopt;
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t got = archive_read_data(reader, buffer, sizeof buffer);
        if (got < 0) return std::nullopt;
        if (got == 0) return bytes;
        if (bytes.size() + got > kDescriptionReadLimit) return std::nullopt;
        bytes.append(buffer, qsizetype(got));
    }
}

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
        if (name && QString::fromUtf8(name) == QLatin1String(PkrvArchiveCheck::kDescriptionEntry)) {
            described = true;
            // Read here, before anything is unpacked, so a description no reader can take ends
            // with an alert instead of in the window's reading.
            const std::optional<QByteArray> description = readEntry(reader.get(), entry);
            if (description) {
                const PkrvArchiveCheck::Problem problem = descriptionProblem(*description);
                if (problem != PkrvArchiveCheck::Problem::None) return problem;
                continue;
            }
        }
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
    PropertyListCheck::Problem refused = PropertyListCheck::Problem::None;
    const std::optional<QVariantMap> entries = PkrvArchiveReader::decompressPKRV_u1dot2(path, data, &refused);
    if (refused == PropertyListCheck::Problem::TooDeep) return Problem::TooDeep;
    if (refused == PropertyListCheck::Problem::TooManyValues) return Problem::TooManyValues;
    if (!entries) return Problem::NotAnArchive;
    const auto description = entries->constFind(QLatin1String(kDescriptionEntry));
    if (description == entries->cend()) return Problem::NoDescription;
    return descriptionProblem(description->toByteArray());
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
        case Problem::TooDeep:
            return QStringLiteral(
                       "The archive \u201c%1\u201d cannot be read: it holds a property list nesting "
                       "deeper than %2 levels.")
                .arg(name)
                .arg(PropertyListCheck::kMaxDepth);
        case Problem::TooManyValues:
            return QStringLiteral(
                       "The archive \u201c%1\u201d cannot be read: it holds a property list that repeats "
                       "its own parts, unfolding far past its own size.")
                .arg(name);
        case Problem::NotUnpacked:
            return QStringLiteral("The archive \u201c%1\u201d could not be unpacked: it is damaged, or the disk is "
                                  "full.")
                .arg(name);
    }
    return {};
}
