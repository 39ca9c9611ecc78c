/*
 * A quick path for reading customized_data_json. parse accepts only a flat object of plain ASCII
 * members and records each member's name and value as views into the parsed bytes. value, hidden
 * and addresses then answer from that member list alone. A UTF-16 text is first narrowed into
 * wideCopy_, so its views stay valid only until the next parse on the same object. Any refusal by
 * parse, or by addresses, leaves the question to CustomizedDataJson.
 */
#include "android/AndroidMessageManagerJsonScan.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The integer at the start of a name's suffix, read as the full reader reads it: optional
// blanks and sign, then digits; none when there are no digits; clamped instead of overflowing.
std::optional<qint64> leadingInteger(QLatin1StringView text) {
    const char* c = text.data();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && QChar::fromLatin1(c[i]).isSpace()) ++i;
    bool negative = false;
    if (i < size && (c[i] == '-' || c[i] == '+')) negative = c[i++] == '-';
    const qsizetype digitsStart = i;
    qint64 value = 0;
    bool clamped = false;
    for (; i < size && c[i] >= '0' && c[i] <= '9'; ++i) {
        const int digit = c[i] - '0';
        // The test is value * 10 + digit > max rearranged so that it cannot overflow itself. Once
        // set, clamped stays set and the remaining digits only advance i.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) clamped = true;
        if (!clamped) value = value * 10 + digit;
    }
    // A sign with no digits after it, as in "-x", also gives none. "+12abc" gives 12.
    if (i == digitsStart) return std::nullopt;
    if (clamped) return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return negative ? -value : value;
}

std::string_view view(QLatin1StringView text) { return std::string_view(text.data(), size_t(text.size())); }

bool contains(QLatin1StringView text, std::string_view part) {
    return std::string_view(text.data(), size_t(text.size())).find(part) != std::string_view::npos;
}

// Whether the name is the prefix followed by the decimal number.
bool isNumberedName(QLatin1StringView name, std::string_view prefix, qint64 number) {
    const std::string_view text(name.data(), size_t(name.size()));
    // The number part must be non-empty and spelled exactly as to_chars writes it. With prefix
    // "mmsaddress_type-" and number 3, the name "mmsaddress_type-3" matches, but
    // "mmsaddress_type-03" and "mmsaddress_type-+3" do not. 24 bytes hold any qint64.
    if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return false;
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return text.substr(prefix.size()) == std::string_view(digits, size_t(end - digits));
}

// CustomizedDataJson::addressClean of a plain ASCII string, in one allocation.
QString cleanAddress(QLatin1StringView address) {
    // An address containing '@' is returned as it is. Any other address loses its spaces, '+', '-'
    // and parentheses, so "+1 (555) 123-4567" becomes "15551234567". The result can only shrink,
    // so the buffer sized to the input is then truncated.
    if (contains(address, "@")) return QString(address);
    QString cleaned(address.size(), Qt::Uninitialized);
    QChar* out = cleaned.data();
    for (const char c : std::string_view(address.data(), size_t(address.size())))
        if (c != ' ' && c != '+' && c != '-' && c != '(' && c != ')') *out++ = QLatin1Char(c);
    cleaned.truncate(out - cleaned.constData());
    return cleaned;
}

}  // namespace

bool AndroidMessageManagerJsonScan::parse(QStringView text) {
    // NUL and non-ASCII units are refused, so each UTF-16 unit maps to exactly one byte of
    // wideCopy_.
    wideCopy_.resize(text.size());
    char* out = wideCopy_.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == 0 || c >= 0x80) return false;
        out[i] = char(c);
    }
    return parse(QByteArrayView(wideCopy_.constData(), text.size()));
}

bool AndroidMessageManagerJsonScan::parse(QByteArrayView text) {
    // The list is cleared before parsing, so a refused text leaves whatever members had been read
    // before the refusal.
    members_.clear();
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto skipBlanks = [&] {
        while (p < end && isBlank(*p)) ++p;
    };
    // A string of printable ASCII without quotes inside and without escapes.
    const auto readString = [&](QLatin1StringView& out) {
        if (p == end || *p != '"') return false;
        const char* start = ++p;
        while (p < end && *p != '"') {
            // A byte of 0x80 or above is caught by one of the two bounds, whether char is signed
            // or not. Refusing the backslash means no string ever needs unescaping.
            if (*p < 0x20 || *p > 0x7e || *p == '\\') return false;
            ++p;
        }
        if (p == end) return false;
        out = QLatin1StringView(start, p - start);
        ++p;
        return true;
    };
    const auto readWord = [&](const char* word, qsizetype length) {
        if (end - p < length || std::string_view(p, size_t(length)) != std::string_view(word, size_t(length)))
            return false;
        p += length;
        return true;
    };

    skipBlanks();
    if (p == end || *p != '{') return false;
    ++p;
    skipBlanks();
    // "{}" is accepted and has no members.
    if (p < end && *p == '}') {
        ++p;
    } else {
        for (;;) {
            Member member{{}, Kind::Null, 0, {}};
            if (!readString(member.name)) return false;
            skipBlanks();
            if (p == end || *p != ':') return false;
            ++p;
            skipBlanks();
            if (p == end) return false;
            if (*p == '"') {
                member.kind = Kind::String;
                if (!readString(member.string)) return false;
            } else if (*p == '-' || (*p >= '0' && *p <= '9')) {
                const bool negative = *p == '-';
                if (negative) ++p;
                const char* digits = p;
                while (p < end && *p >= '0' && *p <= '9') ++p;
                const qsizetype count = p - digits;
                // No leading zeros, at most 15 digits (exact in a double as well), no
                // fraction or exponent: anything else goes to the full reader.
                if (count == 0 || count > 15 || (count > 1 && *digits == '0')) return false;
                if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return false;
                qint64 value = 0;
                for (const char* d = digits; d < p; ++d) value = value * 10 + (*d - '0');
                member.kind = Kind::Integer;
                member.integer = negative ? -value : value;
            } else if (readWord("true", 4)) {
                member.kind = Kind::True;
            } else if (readWord("false", 5)) {
                member.kind = Kind::False;
            } else if (readWord("null", 4)) {
                member.kind = Kind::Null;
            } else {
                return false;
            }
            // A repeated name is left to the full reader, which decides which one counts.
            for (const Member& other : members_)
                if (view(other.name) == view(member.name)) return false;
            members_.push_back(member);
            skipBlanks();
            if (p == end) return false;
            if (*p == ',') {
                ++p;
                skipBlanks();
                continue;
            }
            if (*p != '}') return false;
            ++p;
            break;
        }
    }
    // Blanks may follow the closing brace, but any other byte there makes the whole text refused.
    skipBlanks();
    return p == end;
}

const AndroidMessageManagerJsonScan::Member* AndroidMessageManagerJsonScan::find(QLatin1StringView key) const {
    for (const Member& member : members_)
        if (view(member.name) == view(key)) return &member;
    return nullptr;
}

// Booleans become "1" and "0", and null becomes an empty string. Integers print back as their
// source digits, because parse refused leading zeros.
QString AndroidMessageManagerJsonScan::valueText(const Member& member) const {
    switch (member.kind) {
        case Kind::String:
            return QString(member.string);
        case Kind::Integer:
            return QString::number(member.integer);
        case Kind::True:
            return QStringLiteral("1");
        case Kind::False:
            return QStringLiteral("0");
        case Kind::Null:
            break;
    }
    return {};
}

QString AndroidMessageManagerJsonScan::value(QLatin1StringView key) const {
    const Member* member = find(key);
    return member ? valueText(*member) : QString();
}

// Only the string "1", the integer 1 and true count as hidden. A missing member, the string "true"
// and every other value count as not hidden.
bool AndroidMessageManagerJsonScan::hidden() const {
    const Member* member = find(QLatin1StringView("hidden"));
    if (!member) return false;
    switch (member->kind) {
        case Kind::String:
            return member->string == QLatin1StringView("1");
        case Kind::Integer:
            return member->integer == 1;
        case Kind::True:
            return true;
        default:
            return false;
    }
}

bool AndroidMessageManagerJsonScan::addresses(QMap<qint64, QString>& addressList,
                                              const CustomizedDataJson::SimTables& sims, QString& sender) const {
    const Member* sim = nullptr;
    for (const Member& member : members_) {
        // Any member whose name merely contains "sim_imsi" counts. A second such member refuses
        // the call before addressList or sender is touched.
        if (!contains(member.name, "sim_imsi")) continue;
        if (sim) return false;  // which one counts is the full reader's to say
        sim = &member;
    }
    // A plain string holds no double quotes, so the identity is the value as it stands.
    const QString simIdentity = sim ? valueText(*sim) : QString();

    std::vector<const Member*> addressMembers;
    std::vector<qint64> indexes;
    for (const Member& member : members_) {
        const QLatin1StringView name = member.name;
        // The index is read from the text after the first dash in the name. A suffix of "0" is
        // kept, and so is one starting with a nonzero integer. "-00" is skipped: it reads as 0 but
        // is not exactly "0". A member with a negative index still makes addressMembers non-empty,
        // but its index is never visited.
        if (!contains(name, "mmsaddress")) continue;
        const qsizetype dash = name.indexOf(QLatin1Char('-'));
        if (dash < 0) continue;
        const QLatin1StringView suffix = name.sliced(dash + 1);
        const std::optional<qint64> index = leadingInteger(suffix);
        if (suffix == QLatin1StringView("0") || (index && *index != 0)) {
            addressMembers.push_back(&member);
            if (index && *index >= 0) indexes.push_back(*index);
        }
    }
    // The type and address members of one index both push that index, so sorting and removing
    // duplicates visits each index once, in ascending order.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());

    // The SIM identity is looked up in imsiToSimId to get a SIM row id, and that id in
    // simIdToNumber to get the number. A missing identity, table or row gives an empty string.
    const auto ownNumber = [&]() -> QString {
        if (simIdentity.isEmpty() || !sims.imsiToSimId || !sims.simIdToNumber) return {};
        const auto simId = sims.imsiToSimId->constFind(simIdentity);
        if (simId == sims.imsiToSimId->constEnd()) return {};
        return sims.simIdToNumber->value(*simId);
    };
    // Each entry is keyed by the list's current size, so the keys run 0, 1, 2, … in order of
    // entry.
    const auto enter = [&](const QString& address) { addressList.insert(addressList.size(), address); };
    const auto member = [&](std::string_view prefix, qint64 n) -> const Member* {
        for (const Member* m : addressMembers)
            if (isNumberedName(m->name, prefix, n)) return m;
        return nullptr;
    };

    QString result;
    if (addressMembers.empty()) {
        // No address members at all: the sender is the empty address, so the own SIM number.
        const QString address = ownNumber();
        if (!address.isEmpty()) {
            result = address;
            enter(address);
        }
        sender = result;
        return true;
    }
    for (const qint64 n : indexes) {
        const Member* type = member("mmsaddress_type-", n);
        // Type "137" marks the sender. It matches whether it is stored as a string or as an
        // integer, through valueText.
        const bool isSender = type && (type->kind == Kind::String ? type->string == QLatin1StringView("137")
                                                                  : valueText(*type) == QLatin1StringView("137"));
        const Member* entry = member("mmsaddress_address-", n);
        if (!entry) continue;
        QString address;
        // The two placeholder strings become empty addresses. Values that are not strings go
        // through the full reader's cleaning of their text.
        if (entry->kind == Kind::String) {
            if (entry->string != QLatin1StringView("Unknown address") &&
                entry->string != QLatin1StringView("insert-address-token"))
                address = cleanAddress(entry->string);
        } else {
            address = CustomizedDataJson::addressClean(valueText(*entry));
        }
        // Non-sender entries with an empty address are dropped. An empty sender address falls back
        // to the own SIM number. When several sender entries remain, the one with the highest
        // index gives the sender. For example, index 0 of type 137 holding "insert-address-token"
        // and index 1 holding "+1 555" give {0: own number, 1: "1555"}, with the own number as
        // sender.
        if (!isSender) {
            if (!address.isEmpty()) enter(address);
            continue;
        }
        if (address.isEmpty()) address = ownNumber();
        if (!address.isEmpty()) {
            result = address;
            enter(address);
        }
    }
    sender = result;
    return true;
}
