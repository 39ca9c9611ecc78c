/*
 * Implements the record's copying, its two-layer extra-information dictionary, the deleted-state
 * test, and the clamping and formatting of its time. Shared entries come from setAdditionalInfo
 * and own entries from SetAdditionalInfo. Reads look in the own map first.
 */
#include "model/TMessageRecord.h"

#include <QDateTime>
#include <QLocale>

namespace {
// Seconds values this large are taken as nanoseconds: 1.6e18 becomes 1.6e9 seconds.
constexpr double kNanosecondThreshold = 1e17;
constexpr double kFutureTolerance = 604800.0;  // seven days
}  // namespace

// Sets hasAdditionalInfo_ even when the source had none, so AdditionalInfo() on the copy gives an
// empty dictionary rather than nullopt. The rare texts go through their setters, so null ones
// leave the copy without the side block.
TMessageRecordPtr TMessageRecord::copy() const {
    auto c = std::make_shared<TMessageRecord>();
    c->additionalInfo_ = additionalInfo_;
    c->ownInfo_ = ownInfo_;
    c->hasAdditionalInfo_ = true;
    c->m_ROWID = m_ROWID;
    c->m_MSG = m_MSG;
    c->setSubject(Subject());
    c->m_Direction = m_Direction;
    c->m_MessageType = m_MessageType;
    // Already clamped when stored here; copied as it stands so a copy made later keeps it.
    c->unixTime_ = unixTime_;
    c->m_UnixTimeDelivered = m_UnixTimeDelivered;
    c->m_CanEdit = m_CanEdit;
    c->setContentType(ContentType());
    c->setAttachmentFullKey(AttachmentFullKey());
    c->setURL(URL());
    c->m_MessageAccountRecordKey = m_MessageAccountRecordKey;
    c->m_MessageIndexRecordKey = m_MessageIndexRecordKey;
    c->m_DBTypeDetail = m_DBTypeDetail;
    c->m_RecordVersion = m_RecordVersion;
    c->m_MyIDIndex = m_MyIDIndex;
    c->m_DataBool1 = m_DataBool1;
    c->m_DataBool2 = m_DataBool2;
    c->setDataString1(DataString1());
    c->m_DataInteger1 = m_DataInteger1;
    c->m_GUID = m_GUID;
    return c;
}

// A repeated key replaces its earlier own value. The shared dictionary is never modified, so other
// records holding it are unaffected.
void TMessageRecord::SetAdditionalInfo(const QString& key, const QVariant& infoValue) {
    if (key.isEmpty() || !infoValue.isValid()) return;
    hasAdditionalInfo_ = true;
    ownInfo_.insert(key, infoValue);
}

QVariant TMessageRecord::GetAdditionalInfo(const QString& key) const { return GetAdditionalInfo(key, QVariant()); }

QVariant TMessageRecord::GetAdditionalInfo(const QString& key, const QVariant& defaultValue) const {
    if (const auto own = ownInfo_.constFind(key); own != ownInfo_.constEnd()) return own.value();
    const auto it = additionalInfo_.constFind(key);
    return it == additionalInfo_.constEnd() ? defaultValue : it.value();
}

std::optional<QVariantHash> TMessageRecord::AdditionalInfo() const {
    if (!hasAdditionalInfo_) return std::nullopt;
    QVariantHash info = additionalInfo_;
    for (auto it = ownInfo_.cbegin(); it != ownInfo_.cend(); ++it) info.insert(it.key(), it.value());
    return info;
}

quint64 TMessageRecord::DBTypeMain() const {
    const quint64 d = m_DBTypeDetail;
    return (d >= DBTypeDetailCode::ListedRecoverable && d <= DBTypeDetailCode::Unallocated)
               ? DBTypeMainCode::Deleted
               : DBTypeMainCode::Normal;
}

void TMessageRecord::setUnixTime(double seconds) {
    setUnixTime(seconds, QDateTime::currentMSecsSinceEpoch() / 1000.0);
}

void TMessageRecord::setUnixTime(double seconds, double now) {
    double t = seconds;
    // NaN fails every comparison, so the negated test also catches it.
    if (!(t >= 0)) t = 0;  // negative, and NaN, are unknown
    if (t > kNanosecondThreshold) t /= 1e9;
    // Checked after the nanosecond conversion: 1e18 with now at 1e9 becomes 1e9, which is no time
    // ahead, and is kept.
    if (t - now > kFutureTolerance) t = 0;
    unixTime_ = t;
}

QString TMessageRecord::GetDateTimeString(const QString& format) const {
    // Live records are always formatted.
    if (m_DBTypeDetail != DBTypeDetailCode::Live && unixTime_ < kEarliestTrustedDeletedTime)
        return QStringLiteral("Unknown");
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixTime_ * 1000.0));
    return QLocale().toString(when.toLocalTime(), format);
}
