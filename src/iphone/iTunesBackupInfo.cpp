/*
 * Thread-safe access to one backup description. Every getter and setter holds the object's own
 * lock only for the single access. Shared pointers to the index and keybag are handed out as
 * copies, so a reader keeps its index even if another thread replaces it.
 */
#include "iphone/iTunesBackupInfo.h"

QVariant iTunesBackupInfo::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.value(key);
}

bool iTunesBackupInfo::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

void iTunesBackupInfo::insert(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    values_.insert(key, value);
}

QVariantMap iTunesBackupInfo::values() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can use it after the lock is released.
    return values_;
}

QString iTunesBackupInfo::filepath() const { return value(QStringLiteral("filepath")).toString(); }

bool iTunesBackupInfo::isiOS10() const { return value(QStringLiteral("isiOS10")).toBool(); }

quint64 iTunesBackupInfo::isEncrypted() const {
    std::lock_guard lock(mutex_);
    const auto plist = values_.constFind(QStringLiteral("plist"));
    // A missing "plist" or a missing "IsEncrypted" both read as 1, plain.
    if (plist == values_.constEnd()) return 1;
    const QVariantMap map = plist->toMap();
    const auto state = map.constFind(QStringLiteral("IsEncrypted"));
    return state == map.constEnd() ? 1 : state->toULongLong();
}

void iTunesBackupInfo::setIsEncrypted(quint64 state) {
    std::lock_guard lock(mutex_);
    // The nested map is copied, changed and put back under one lock, so another thread cannot
    // interleave and lose this update.
    QVariantMap plist = values_.value(QStringLiteral("plist")).toMap();
    plist.insert(QStringLiteral("IsEncrypted"), state);
    values_.insert(QStringLiteral("plist"), plist);
}

std::shared_ptr<const BackupManifestIndex> iTunesBackupInfo::db() const {
    std::lock_guard lock(mutex_);
    return db_;
}

std::shared_ptr<const BackupManifestIndex> iTunesBackupInfo::mbdb() const {
    std::lock_guard lock(mutex_);
    return mbdb_;
}

void iTunesBackupInfo::setDb(std::shared_ptr<const BackupManifestIndex> index) {
    std::lock_guard lock(mutex_);
    db_ = std::move(index);
}

void iTunesBackupInfo::setMbdb(std::shared_ptr<const BackupManifestIndex> index) {
    std::lock_guard lock(mutex_);
    mbdb_ = std::move(index);
}

std::shared_ptr<BackupKeybag> iTunesBackupInfo::keybag() const {
    std::lock_guard lock(mutex_);
    return keybag_;
}

void iTunesBackupInfo::setKeybag(std::shared_ptr<BackupKeybag> keybag) {
    std::lock_guard lock(mutex_);
    keybag_ = std::move(keybag);
}
