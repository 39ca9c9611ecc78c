#include "output/StagedUnpack.h"

#include "platform/SafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

StagedUnpack::StagedUnpack(const QString& targetFolder)
    : target_(QDir::cleanPath(QDir(targetFolder).absolutePath())) {}

StagedUnpack::~StagedUnpack() = default;

std::optional<QString> StagedUnpack::normalisedName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0))) return std::nullopt;
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) return std::nullopt;
        parts << part;
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QLatin1Char('/'));
}

std::optional<QString> StagedUnpack::stagePath(const QString& relative) {
    if (!staging_) {
        if (!QDir().mkpath(target_)) return std::nullopt;
        staging_ = std::make_unique<QTemporaryDir>(target_ + QStringLiteral("/.unpacking-XXXXXX"));
    }
    if (!staging_->isValid()) return std::nullopt;
    const std::optional<QString> path = SafePath::resolveInside(staging_->path(), relative);
    if (!path) return std::nullopt;
    if (!QDir().mkpath(QFileInfo(*path).absolutePath())) return std::nullopt;
    if (!staged_.contains(relative)) staged_ << relative;
    return path;
}

QString StagedUnpack::commit() {
    if (!staging_ || staged_.isEmpty()) return {};
    QStringList targets;
    for (const QString& relative : staged_) {
        const std::optional<QString> target = SafePath::resolveInside(target_, relative);
        if (!target) return QStringLiteral("The entry \"%1\" would leave the folder.").arg(relative);
        const QFileInfo there(*target);
        if (there.isDir() && !there.isSymLink())
            return QStringLiteral("A folder stands where \"%1\" would go.").arg(relative);
        // Every folder on the way must be a folder (or not there yet).
        for (QString up = there.absolutePath(); up.size() > target_.size(); up = QFileInfo(up).absolutePath()) {
            const QFileInfo step(up);
            if (step.exists() && !step.isDir())
                return QStringLiteral("A file stands where the folder of \"%1\" would go.").arg(relative);
        }
        targets << *target;
    }
    for (qsizetype i = 0; i < staged_.size(); ++i) {
        const QString from = staging_->path() + QLatin1Char('/') + staged_.at(i);
        if (!QDir().mkpath(QFileInfo(targets.at(i)).absolutePath()) ||
            std::rename(QFile::encodeName(from).constData(), QFile::encodeName(targets.at(i)).constData()) != 0)
            return QStringLiteral("\"%1\" could not be moved into place.").arg(staged_.at(i));
    }
    staged_.clear();
    return {};
}
