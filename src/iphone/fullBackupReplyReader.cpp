/*
 * Turns each read from the helper's reply pipe into one Step. The four-byte code comes either from
 * an earlier read of exactly four bytes, kept in pending_, or from the read's own first four
 * bytes, and the rest is a property-list body. Progress codes keep reading; every other code stops
 * it with Finished, a last progress or Failed.
 */
#include "iphone/fullBackupReplyReader.h"

#include "model/PropertyList.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

std::optional<QVariantMap> dictionary(const QByteArray& body) {
    const std::optional<QVariant> root = PropertyList::fromData(body);
    if (!root || root->typeId() != QMetaType::QVariantMap) return std::nullopt;
    return root->toMap();
}

// The integer value of a plist number: a real is cut towards zero (12.7 shows as 12).
int integerValue(const QVariant& value) {
    // NaN and infinities give 0; 1e12 clamps to 2147483647, and -3.9 truncates to -3.
    const double number = value.toDouble();
    if (!std::isfinite(number)) return 0;
    return int(std::clamp(std::trunc(number), -2147483648.0, 2147483647.0));
}

const QString kPercentage = QStringLiteral("AMSBackupPercentageKey");
const QString kErrorCode = QStringLiteral("errorCode");

}  // namespace

fullBackupReplyReader::Step fullBackupReplyReader::feed(const QByteArray& read) {
    Step step;
    // pending_ is left as it was.
    if (read.size() < 4) return step;  // dropped without a trace
    if (read.size() == 4) {
        pending_ = read;
        return step;
    }
    QByteArray code;
    QByteArray body;
    // A kept code serves one read only; pending_ is cleared whatever followed.
    if (pending_.size() == 4) {
        code = pending_;
        body = read;
    } else {
        code = read.left(4);
        body = read.mid(4);
    }
    pending_.clear();

    const QByteArray hex = code.toHex();
    const std::optional<QVariantMap> values = dictionary(body);
    // These codes never clear readOn; a body without the percentage yields a step with no action.
    if (hex == "f5000000" || hex == "f6000000" || hex == "f7000000") {
        if (values && values->contains(kPercentage)) {
            step.action = Action::Progress;
            step.percent = integerValue(values->value(kPercentage));
        }
        return step;
    }
    step.readOn = false;
    if (hex == "b5000000" || hex == "0a000000") {
        step.action = Action::Finished;
        return step;
    }
    // Without a percentage this code falls through to Failed.
    if (hex == "64223e0a" && values && values->contains(kPercentage)) {
        step.action = Action::Progress;
        step.percent = integerValue(values->value(kPercentage));
        step.finishAsFailed = true;
        return step;
    }
    step.action = Action::Failed;
    // A dictionary without "errorCode" gives 0.
    if (values) step.errorCode = integerValue(values->value(kErrorCode));
    return step;
}
