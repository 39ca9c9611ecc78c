/*
 * Reads members of a row's JSON object text: one value as text, the hidden flag, and the MMS
 * addresses with the sender picked out. Every reader first goes through parseObject, which turns
 * empty, malformed or non-object text into no object, so each returns its empty result instead of
 * failing. valueText turns strings, booleans and numbers into one text form, so a member compares
 * the same whichever of these JSON types it was written as.
 */
#include "android/CustomizedDataJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <cmath>
#include <limits>
#include <set>

namespace CustomizedDataJson {
namespace {

std::optional<QJsonObject> parseObject(const QString& json) {
    // Empty text returns before parsing and gives the same empty result as malformed text.
    if (json.isEmpty()) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // A valid document holding an array or a scalar also gives no object.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

QString numberText(const QJsonValue& value) {
    const QVariant variant = value.toVariant();
    // An integer Qt holds as 64-bit prints exactly; for example, 12345678901234 gives
    // "12345678901234".
    if (variant.typeId() == QMetaType::LongLong) return QString::number(variant.toLongLong());
    const double number = value.toDouble();
    // A whole double below the bound prints with no fraction or exponent (3.0 gives "3"); other
    // doubles use the shortest round-trip form (2.5 gives "2.5", 1e20 gives "1e+20").
    if (std::trunc(number) == number && std::fabs(number) < 9.0e15)
        return QString::number(static_cast<qint64>(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

QString valueText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isBool()) return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.isDouble()) return numberText(value);
    // Null, arrays and objects give the empty string.
    return {};
}

// The integer at the start of a text, as the phone's numbers were read: optional blanks and
// sign, then digits; 0 when there are none; clamped instead of overflowing.
std::optional<qint64> leadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    bool negative = false;
    // Only one sign is taken: "--5" finds no digits and gives no value.
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) negative = text.at(i++) == u'-';
    const qsizetype digitsStart = i;
    qint64 value = 0;
    bool clamped = false;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const int digit = text.at(i).unicode() - u'0';
        // Overflow is caught before multiplying, and the remaining digits are still consumed. For
        // example, "9223372036854775808" gives the maximum and "-9223372036854775808" the minimum.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) clamped = true;
        if (!clamped) value = value * 10 + digit;
    }
    // Text with no digits after the blanks and sign gives no value, not 0.
    if (i == digitsStart) return std::nullopt;
    if (clamped) return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return negative ? -value : value;
}

}  // namespace

QString addressClean(const QString& address) {
    if (address.contains(u'@')) return address;
    QString cleaned;
    cleaned.reserve(address.size());
    for (const QChar c : address)
        if (c != u' ' && c != u'+' && c != u'-' && c != u'(' && c != u')') cleaned.append(c);
    return cleaned;
}

QString GetValueInCustomizedDataJson(const QString& json, const QString& key) {
    const std::optional<QJsonObject> object = parseObject(json);
    if (!object) return {};
    const auto it = object->constFind(key);
    return it == object->constEnd() ? QString() : valueText(*it);
}

bool GetHiddenInCustomizedDataJson(const QString& json) {
    const std::optional<QJsonObject> object = parseObject(json);
    if (!object) return false;
    const QJsonValue hidden = object->value(QStringLiteral("hidden"));
    // Only the exact string "1" counts; "01" or " 1" does not.
    if (hidden.isString()) return hidden.toString() == QStringLiteral("1");
    if (hidden.isBool()) return hidden.toBool();
    // The number is truncated first, so 1.9 counts as hidden but 2 and 0.5 do not.
    if (hidden.isDouble()) return std::trunc(hidden.toDouble()) == 1.0;
    return false;
}

QString GetAddressInCustomizedDataJson(const QString& json, const TMessageRecord& record,
                                       QMap<qint64, QString>& addressList, const SimTables& sims) {
    const std::optional<QJsonObject> object = parseObject(json);
    if (!object) return {};

    QString simIdentity;
    QHash<QString, QString> addressMembers;
    // The indexes named by the address members present. Only these are visited: a member
    // name with a huge index must not make the walk count up to it.
    std::set<qint64> indexes;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        const QString name = it.key();
        // A name containing sim_imsi anywhere sets the identity; with several such members, the
        // last in the object's key order wins.
        if (name.contains(QStringLiteral("sim_imsi"))) {
            simIdentity = valueText(it.value());
            simIdentity.remove(u'"');
        }
        if (name.contains(QStringLiteral("mmsaddress")) && name.contains(u'-')) {
            const QString suffix = name.mid(name.indexOf(u'-') + 1);
            const std::optional<qint64> index = leadingInteger(suffix);
            // The text after the first dash must be exactly "0" or begin with a nonzero integer:
            // "-2" is kept under index 2, while "-00" or "-x" is dropped. A negative index keeps
            // its member but is never visited.
            if (suffix == QStringLiteral("0") || (index && *index != 0)) {
                addressMembers.insert(name, valueText(it.value()));
                if (index && *index >= 0) indexes.insert(*index);
            }
        }
    }

    const auto ownNumber = [&]() -> QString {
        // No SIM identity or a missing table gives an empty own number.
        if (simIdentity.isEmpty() || !sims.imsiToSimId || !sims.simIdToNumber) return {};
        const auto simId = sims.imsiToSimId->constFind(simIdentity);
        if (simId == sims.imsiToSimId->constEnd()) return {};
        return sims.simIdToNumber->value(*simId);
    };
    // A new entry takes the map's current size as its key; a map holding 2 entries gets the next
    // one under key 2.
    const auto enter = [&](const QString& address) { addressList.insert(addressList.size(), address); };

    QString result;
    if (addressMembers.isEmpty()) {
        // No address members at all: the sender is the empty address, so the own SIM number.
        const QString address = ownNumber();
        if (!address.isEmpty()) {
            result = address;
            enter(address);
        }
        return result;
    }
    // Only directions 1 and 2 can have a sender; for any other direction each address is just
    // entered and the result stays empty.
    const bool directed = record.Direction() == 1 || record.Direction() == 2;
    for (const qint64 n : indexes) {
        const auto type = addressMembers.constFind(QStringLiteral("mmsaddress_type-%1").arg(n));
        // A type member at the same index whose text is "137" marks the address at that index as
        // the sender.
        const bool sender = directed && type != addressMembers.constEnd() && *type == QStringLiteral("137");
        const auto member = addressMembers.constFind(QStringLiteral("mmsaddress_address-%1").arg(n));
        if (member == addressMembers.constEnd()) continue;
        QString address = *member;
        // Placeholder texts become empty, so a non-sender is skipped and a sender falls back to
        // the own number.
        if (address == QStringLiteral("Unknown address") || address == QStringLiteral("insert-address-token"))
            address.clear();
        else
            address = addressClean(address);
        if (!sender) {
            if (!address.isEmpty()) enter(address);
            continue;
        }
        if (address.isEmpty()) address = ownNumber();
        if (!address.isEmpty()) {
            // With several sender indexes, each is entered and the last in ascending order becomes
            // the result.
            result = address;
            enter(address);
        }
    }
    return result;
}

}  // namespace CustomizedDataJson
