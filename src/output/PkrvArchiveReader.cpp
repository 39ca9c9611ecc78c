#include "output/PkrvArchiveReader.h"

#include "model/ProgressRouter.h"
#include "model/PropertyList.h"
#include "model/commonController.h"
#include "output/ArchiveReader.h"
#include "output/StagedUnpack.h"
#include "platform/UnpackBudget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <plist/plist.h>

#include <cmath>
#include <memory>

namespace {

constexpr quint64 kMainLoader = 1;

const QString kNothingToOpen =
    QStringLiteral("The archive holds nothing this program opens (no conversations and no attachments).");

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

plist_t dictEntry(plist_t dict, const char* key) {
    return dict && plist_get_node_type(dict) == PLIST_DICT ? plist_dict_get_item(dict, key) : nullptr;
}

// A keyed archive whose root object is a mutable dictionary, its byte values by key.
std::optional<QVariantMap> fromKeyedArchive(plist_t parsed) {
    plist_t objectsArray = dictEntry(parsed, "$objects");
    plist_t top = dictEntry(parsed, "$top");
    if (!objectsArray || plist_get_node_type(objectsArray) != PLIST_ARRAY) return std::nullopt;
    const KeyedArchiveObjects objects(objectsArray);
    plist_t rootObject = commonController::kaGetObjectFromUID(dictEntry(top, "root"), objects);
    if (commonController::kaGetClassName(rootObject, objects) != QLatin1String("NSMutableDictionary"))
        return std::nullopt;
    std::optional<QHash<QString, plist_t>> entries;
    if (!commonController::kaGetValueFromObject_NSDictionary(rootObject, objects, entries))
        return std::nullopt;
    QVariantMap result;
    // Many keys may name one object: it is decoded once, and its bytes are copied once and
    // shared, so a small archive cannot make memory or time grow with every key that names it.
    QHash<plist_t, std::optional<QByteArray>> decoded;
    for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
        auto found = decoded.find(it.value());
        if (found == decoded.end()) {
            std::optional<QByteArray> bytes;
            commonController::kaGetValueFromObject_NSData(it.value(), objects, bytes);
            found = decoded.insert(it.value(), bytes);
        }
        if (*found) result.insert(it.key(), **found);
    }
    return result;
}

void reportPos(quint64 section, double pos) {
    ProgressRouter::sharedInstance().setProgressPos(section, pos, kMainLoader);
}

}  // namespace

bool PkrvArchiveReader::isArchivePlace(const QString& relative) {
    static const QStringList kDatabases = {QStringLiteral("amessaget.db"), QStringLiteral("acontactt.db"),
                                           QStringLiteral("sh.bws"),       QStringLiteral("ah.bws"),
                                           QStringLiteral("ih.bws"),       QStringLiteral("fbmt.db")};
    // Only a name as the normaliser gives it: "attachment/../amessage.db" starts with
    // "attachment/" but names the phone's own database.
    if (StagedUnpack::normalisedName(relative) != relative) return false;
    if (kDatabases.contains(relative)) return true;
    return relative.startsWith(QLatin1String("attachment/")) &&
           relative.size() > int(sizeof("attachment/")) - 1;
}

std::optional<QVariantMap> PkrvArchiveReader::decompressPKRV_u1dot2(const QString& path,
                                                                    const QByteArray& fileData,
                                                                    PropertyListCheck::Problem* problem) {
    // The data are the file's bytes: they are read once, as a keyed archive when they hold one
    // and as a plain dictionary otherwise, rather than parsed again from the file.
    Q_UNUSED(path);
    PropertyListCheck::Problem refused = PropertyListCheck::Problem::None;
    plist_t parsed = PropertyList::parse(fileData, &refused);
    std::unique_ptr<void, PlistDeleter> owner(parsed);
    // Bytes refused for their depth or size are read neither way; other damage is no archive.
    if (problem)
        *problem = refused == PropertyListCheck::Problem::TooDeep ||
                           refused == PropertyListCheck::Problem::TooManyValues
                       ? refused
                       : PropertyListCheck::Problem::None;
    if (!parsed) return std::nullopt;
    if (std::optional<QVariantMap> keyed = fromKeyedArchive(parsed)) return keyed;
    const QVariant plist = PropertyList::valueOf(parsed);
    if (plist.typeId() == QMetaType::QVariantMap) {
        QVariantMap result;
        const QVariantMap map = plist.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (it.value().typeId() == QMetaType::QByteArray) result.insert(it.key(), it.value());
        return result;
    }
    // The legacy typed stream of the other platform's old archiver is not decoded here.
    return std::nullopt;
}

bool PkrvArchiveReader::decompressPKRV(const QString& path, const QString& dataFolder, quint64 sectionIndex,
                                       quint64 sectionPercent, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QFileInfo info(path);
    if (!info.isFile()) return fail(QStringLiteral("The archive does not exist or is not a regular file."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("The archive cannot be read."));
    // Only the first four bytes tell the form; a zip is streamed, never read whole.
    const QByteArray head = file.read(4);
    if (info.size() > 4 && head.toHex() == "504b0304") {
        file.close();
        const ArchiveReader::Unpacked unpacked =
            ArchiveReader::unpack(path, dataFolder, sectionIndex, sectionPercent, QByteArray(), kMainLoader,
                                  &PkrvArchiveReader::isArchivePlace);
        if (!unpacked.ok) return fail(unpacked.error);
        if (unpacked.files == 0) return fail(kNothingToOpen);
        return true;
    }
    file.seek(0);
    const QByteArray data = file.readAll();
    file.close();
    PropertyListCheck::Problem refused = PropertyListCheck::Problem::None;
    const std::optional<QVariantMap> entries = decompressPKRV_u1dot2(path, data, &refused);
    if (!entries && refused != PropertyListCheck::Problem::None)
        return fail(
            QStringLiteral("The archive cannot be read: %1.").arg(PropertyListCheck::describe(refused)));
    if (!entries)
        return fail(QStringLiteral("The file is not an archive of this program (neither a zip file nor an older "
                                   "archive)."));

    const double places = double(entries->size() + 3);
    ProgressRouter::sharedInstance().setupProgressSection(sectionIndex, sectionPercent, 100, kMainLoader);
    double last = std::ceil(300.0 / places);
    reportPos(sectionIndex, last);
    double h = 400;
    StagedUnpack staged(dataFolder);
    const UnpackBudget budget(info.size(), dataFolder);
    qint64 written = 0;
    for (auto it = entries->cbegin(); it != entries->cend(); ++it, h += 100) {
        const double pos = std::ceil(h / places);
        if (pos > last) {
            reportPos(sectionIndex, pos);
            last = pos;
        }
        const std::optional<QString> relative = StagedUnpack::normalisedName(it.key());
        if (!relative || !isArchivePlace(*relative)) continue;
        // A place that is taken on disk (a link or a file on the way) fails the whole unpacking.
        if (const QString taken = staged.placeProblem(*relative); !taken.isEmpty()) return fail(taken);
        const QByteArray bytes = it.value().toByteArray();
        written += bytes.size();
        if (!budget.admits(written)) return fail(budget.refusal());
        const std::optional<QString> target = staged.stagePath(*relative);
        QFile out(target.value_or(QString()));
        if (!target || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(bytes) != bytes.size() || !out.flush())
            return fail(QStringLiteral("\"%1\" cannot be written into the data folder.").arg(*relative));
    }
    if (staged.staged().isEmpty()) return fail(kNothingToOpen);
    const QString moved = staged.commit();
    if (!moved.isEmpty()) return fail(moved);
    return true;
}
