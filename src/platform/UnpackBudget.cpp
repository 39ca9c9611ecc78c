/*
 * Works out how many bytes one unpacking may write, and the text shown when it writes more. The
 * process-wide Limits sit in a function-local static behind a mutex. The constructor copies them
 * once and applies the ratio bound. It then lowers the result to the free space above the reserve
 * on the volume the target lands on, and remembers which bound won so that refusal() names the
 * right cause.
 */
#include "platform/UnpackBudget.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

std::mutex& limitsMutex() {
    static std::mutex mutex;
    return mutex;
}

UnpackBudget::Limits& currentLimits() {
    static UnpackBudget::Limits limits;
    return limits;
}

// The folder itself or its nearest ancestor that exists: where the bytes will land.
QString existingAncestor(const QString& folder) {
    // Walks up one component at a time: for "/home/u/new/sub" where only "/home/u" exists, it
    // tries ".../new" and stops at "/home/u". A path whose only slash is the leading one gives the
    // root.
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    while (!path.isEmpty() && !QFileInfo::exists(path)) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) return QStringLiteral("/");
        path.truncate(slash);
    }
    return path;
}

// Uses binary units with one decimal, in the C locale so the text does not follow the user's
// language.
QString sizeText(qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat); }

}  // namespace

UnpackBudget::Limits UnpackBudget::limits() {
    const std::lock_guard lock(limitsMutex());
    return currentLimits();
}

void UnpackBudget::setLimits(const Limits& limits) {
    const std::lock_guard lock(limitsMutex());
    currentLimits() = limits;
}

UnpackBudget::UnpackBudget(qint64 packedSize, const QString& targetFolder)
    : packedSize_(std::max<qint64>(packedSize, 0)) {
    const Limits limits = UnpackBudget::limits();
    // Computed in double so that the ratio times a large packed size cannot overflow. With the
    // defaults, 10 MiB packed gives 100 × 10 + 64 = 1064 MiB, under the 64 GiB ceiling.
    const double byRatio = std::min(double(limits.ratio) * double(packedSize_) + double(limits.allowance),
                                    double(limits.ceiling));
    allowed_ = std::max<qint64>(0, qint64(std::floor(byRatio)));
    const QStorageInfo volume(existingAncestor(targetFolder));
    // With 1 GiB free and the 512 MiB reserve, bySpace is 512 MiB, below 1064 MiB, so it becomes
    // the limit. A volume that cannot be measured leaves the ratio bound as it is and freeSpace_
    // at 0.
    if (volume.isValid() && volume.bytesAvailable() >= 0) {
        freeSpace_ = volume.bytesAvailable();
        const qint64 bySpace = std::max<qint64>(0, freeSpace_ - limits.reserve);
        if (bySpace < allowed_) {
            allowed_ = bySpace;
            bySpace_ = true;
        }
    }
}

QString UnpackBudget::refusal() const {
    if (bySpace_)
        return QStringLiteral("Not enough free disk space: unpacking would leave less than %1 free of the %2 "
                              "there were. Nothing was kept.")
            .arg(sizeText(limits().reserve), sizeText(freeSpace_));
    return QStringLiteral("The file unpacks to more than %1, far more than a file of %2 holds: it was refused "
                          "as damaged or hostile. Nothing was kept.")
        .arg(sizeText(allowed_), sizeText(packedSize_));
}
