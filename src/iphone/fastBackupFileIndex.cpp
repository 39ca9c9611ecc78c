/*
 * Holds a map from shard name to that shard's file entries, fills it from a property-list file
 * with load, adds entries with record and saves it with write as a binary property list. Load
 * replaces whatever was held, so it comes before any record of a run; toMap and fileCount read the
 * same map that write saves.
 */
#include "iphone/fastBackupFileIndex.h"

#include "model/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

void fastBackupFileIndex::load(const QString& path) {
    shards_.clear();
    const QFileInfo info(path);
    // A missing path, a folder or a symbolic link leaves the index empty rather than failing.
    if (!info.isFile() || info.isSymLink()) return;
    const std::optional<QVariant> root = PropertyList::readFile(path);
    if (!root || root->typeId() != QMetaType::QVariantMap) return;
    const QVariantMap map = root->toMap();
    // Top-level values that are not dictionaries are dropped, so one bad shard does not discard
    // the others.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it->typeId() == QMetaType::QVariantMap) shards_.insert(it.key(), it->toMap());
}

bool fastBackupFileIndex::write(const QString& path) const {
    const QByteArray bytes = PropertyList::toBinary(toMap());
    if (bytes.isEmpty()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void fastBackupFileIndex::record(const QString& shard, const QString& name, quint64 size,
                                 const QDateTime& when) {
    static const QString kType = QStringLiteral("DLFileType");
    static const QString kSize = QStringLiteral("DLFileSize");
    static const QString kDate = QStringLiteral("DLFileModificationDate");
    static const QString kRegular = QStringLiteral("DLFileTypeRegular");
    QVariantMap entry;
    entry.insert(kType, kRegular);
    entry.insert(kSize, QVariant::fromValue<quint64>(size));
    entry.insert(kDate, when);
    // A second record of the same shard and name replaces the first entry.
    shards_[shard].insert(name, entry);
}

QVariantMap fastBackupFileIndex::toMap() const {
    QVariantMap map;
    for (auto it = shards_.cbegin(); it != shards_.cend(); ++it) map.insert(it.key(), it.value());
    return map;
}

qsizetype fastBackupFileIndex::fileCount() const {
    qsizetype count = 0;
    for (const QVariantMap& shard : shards_) count += shard.size();
    return count;
}
