#include "model/PropertyListXml.h"

#include "model/BinaryPropertyListWriter.h"

#include <QHashFunctions>

#include <locale.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using Problem = PropertyListCheck::Problem;
using Entry = BinaryPropertyListWriter::Entry;

// Seconds from 1970-01-01 to 2001-01-01, the binary form's epoch.
constexpr qint64 kPlistEpoch = 978307200;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Numbers are read in the C locale: libplist reads reals with atof, which in a locale with a
// decimal comma stops at the point.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// Days from 1970-01-01 to the first of a month of the proleptic Gregorian calendar.
qint64 daysToMonth(qint64 year, int month) {
    if (month <= 2) --year;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// libplist's base64 reading: white space and unknown characters are skipped, '=' stands for
// a value that writes nothing, and a group left short at the end is dropped.
std::string fromBase64(std::string_view text) {
    static const auto table = [] {
        std::array<signed char, 256> values;
        values.fill(-1);
        for (int i = 0; i < 26; ++i) {
            values['A' + i] = char(i);
            values['a' + i] = char(26 + i);
        }
        for (int i = 0; i < 10; ++i) values['0' + i] = char(52 + i);
        values['+'] = 62;
        values['/'] = 63;
        values['='] = -2;
        return values;
    }();
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    int group[4];
    int filled = 0;
    for (const char c : text) {
        if (isSpace(c)) continue;
        const int value = table[uchar(c)];
        if (value == -1) continue;
        group[filled++] = value;
        if (filled < 4) continue;
        filled = 0;
        if (group[0] >= 0 && group[1] >= 0) out += char(((group[0] << 2) + (group[1] >> 4)) & 0xFF);
        if (group[1] >= 0 && group[2] >= 0) out += char(((group[1] << 4) + (group[2] >> 2)) & 0xFF);
        if (group[2] >= 0 && group[3] >= 0) out += char(((group[2] << 6) + group[3]) & 0xFF);
    }
    return out;
}

void appendUtf8(std::string& out, quint64 code) {
    if (code >= 0x10000) {
        out += char(0xF0 | ((code >> 18) & 0x07));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else if (code >= 0x800) {
        out += char(0xE0 | ((code >> 12) & 0x0F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else if (code >= 0x80) {
        out += char(0xC0 | ((code >> 6) & 0x1F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(code);
    }
}

// One run of an element's text with its entities read, appended to `out`; false when libplist
// refuses an entity in it. Its leniencies are kept, since files it read must read alike: a named
// entity is known by its first letters ("&ampere;" is "&"), a numeric one goes through strtoull
// (a sign or a "0x" is taken), and the run's last character is never looked at (a lone '&' at its
// end stays).
bool appendUnescaped(std::string& out, const char* at, std::size_t length) {
    const char* const end = at + length;
    while (end - at >= 2) {
        const char* amp = static_cast<const char*>(std::memchr(at, '&', std::size_t(end - at - 1)));
        if (!amp) break;
        out.append(at, std::size_t(amp - at));
        const char* semicolon = static_cast<const char*>(std::memchr(amp, ';', std::size_t(end - amp)));
        if (!semicolon || semicolon == amp + 1) return false;
        const std::string_view name(amp + 1, std::size_t(semicolon - amp - 1));
        if (name.starts_with("amp")) {
            out += '&';
        } else if (name.starts_with("apos")) {
            out += '\'';
        } else if (name.starts_with("quot")) {
            out += '"';
        } else if (name.starts_with("lt")) {
            out += '<';
        } else if (name.starts_with("gt")) {
            out += '>';
        } else if (name[0] == '#') {
            if (name.size() > 8) return false;
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            if (name.size() < (hex ? 3u : 2u)) return false;
            char digits[8] = {};
            const std::string_view number = name.substr(hex ? 2 : 1);
            std::memcpy(digits, number.data(), number.size());
            char* stop = nullptr;
            const quint64 code = strtoull_l(digits, &stop, hex ? 16 : 10, cLocale());
            if (code == 0 || code > 0x10FFFF || std::size_t(stop - digits) != number.size()) return false;
            appendUtf8(out, code);
        } else {
            return false;
        }
        at = semicolon + 1;
    }
    out.append(at, std::size_t(end - at));
    return true;
}

// A piece of an element's text: the runs around its comments, and its character data.
struct Part {
    const char* begin;
    std::size_t length;
    bool characterData;
};

class Reader {
public:
    Reader(const QByteArray& xml, BinaryPropertyListWriter* out, bool uids)
        : pos_(xml.constData()), end_(xml.constData() + xml.size()), out_(out), uids_(uids) {}

    Problem run();
    quint32 root() const { return root_; }
    PropertyListCheck::Unfolded counted;

private:
    enum class Step { Next, Done, Failed };
    enum class Level : uchar { Plist, Dictionary, Array };

    // A dictionary's keys by their text, once it holds more than a few: the hash is seeded per
    // process, so no set of keys can be built to share its buckets.
    struct KeyHash {
        const BinaryPropertyListWriter* out;
        std::size_t operator()(quint32 key) const {
            const std::string_view text = out->textOf(key);
            return qHashBits(text.data(), text.size(), QHashSeed::globalSeed());
        }
    };
    struct KeyEqual {
        const BinaryPropertyListWriter* out;
        bool operator()(quint32 a, quint32 b) const { return out->textOf(a) == out->textOf(b); }
    };
    using KeyIndex = std::unordered_map<quint32, std::size_t, KeyHash, KeyEqual>;
    static constexpr std::size_t kScannedKeys = 8;
    static constexpr std::size_t kNoEntry = std::numeric_limits<std::size_t>::max();

    // An open container: its entries lie in entries_ from firstEntry on.
    struct Frame {
        bool dictionary;
        std::size_t firstEntry;
        std::size_t parentEntry;  // its own entry in its parent's; kNoEntry for the root
        std::unique_ptr<KeyIndex> keys;
    };

    Step failed(Problem problem = Problem::NotAPropertyList) {
        problem_ = problem;
        return Step::Failed;
    }
    void skipSpace() {
        while (pos_ < end_ && isSpace(*pos_)) ++pos_;
    }
    void scan(std::string_view stops, bool skipQuoted);
    bool skipPast(std::string_view marker, bool skipQuoted);
    bool declaration();
    Step element();
    Step plist(bool opening, bool empty);
    Step container(bool dictionary, bool empty);
    Step closing(std::string_view name);
    Step leaf(std::string_view name, bool empty);
    bool text(std::string_view name, bool skipLeadingSpace);
    std::string raw() const;
    Step value(quint32 object);
    bool place(std::size_t* entry);
    Step close();
    void forgetKey() { hasKey_ = false; }

    const char* pos_;
    const char* const end_;
    BinaryPropertyListWriter* const out_;  // null: the check alone, nothing is written
    const bool uids_;
    Problem problem_ = Problem::NotAPropertyList;
    std::vector<Level> levels_;  // libplist's path of open tags, <plist> wrappers included
    std::vector<Frame> frames_;  // the open containers
    std::vector<Entry> entries_;
    std::vector<Part> parts_;
    std::string scratch_;
    std::string key_;  // a key waiting for its value
    bool hasKey_ = false;
    bool hasRoot_ = false;
    bool hasContent_ = false;  // since the last <plist>, as libplist refuses an empty one
    quint32 root_ = 0;
};

// Moves to the first of `stops`, stepping over double-quoted values when asked; at the end
// when there is none.
void Reader::scan(std::string_view stops, bool skipQuoted) {
    while (pos_ < end_) {
        if (skipQuoted && *pos_ == '"') {
            const void* quote = std::memchr(pos_ + 1, '"', std::size_t(end_ - pos_ - 1));
            if (!quote) {
                pos_ = end_;
                return;
            }
            pos_ = static_cast<const char*>(quote);
        }
        if (stops.find(*pos_) != std::string_view::npos) return;
        ++pos_;
    }
}

// Moves past the first `marker` at or after the current place.
bool Reader::skipPast(std::string_view marker, bool skipQuoted) {
    if (!skipQuoted) {
        const void* found = memmem(pos_, std::size_t(end_ - pos_), marker.data(), marker.size());
        if (!found) return false;
        pos_ = static_cast<const char*>(found) + marker.size();
        return true;
    }
    while (std::size_t(end_ - pos_) > marker.size()) {
        if (std::memcmp(pos_, marker.data(), marker.size()) == 0) break;
        if (*pos_ == '"') {
            const void* quote = std::memchr(pos_ + 1, '"', std::size_t(end_ - pos_ - 1));
            if (!quote) return false;
            pos_ = static_cast<const char*>(quote);
        }
        ++pos_;
    }
    if (std::size_t(end_ - pos_) < marker.size() || std::memcmp(pos_, marker.data(), marker.size()) != 0)
        return false;
    pos_ += marker.size();
    return true;
}

// A comment or a document type at the top level ('<' read, at the '!').
bool Reader::declaration() {
    if (end_ - pos_ > 3 && std::memcmp(pos_, "!--", 3) == 0) {
        pos_ += 3;
        return skipPast("-->", false);
    }
    if (end_ - pos_ > 8 && std::memcmp(pos_, "!DOCTYPE", 8) == 0) {
        pos_ += 8;
        while (pos_ < end_) {
            scan(" \t\r\n[>", true);
            if (pos_ >= end_) return false;
            // Declarations of its own are stepped over unread, as libplist does: it expands
            // no entity.
            if (*pos_ == '[') return skipPast("]>", true);
            if (*pos_ == '>') {
                ++pos_;
                return true;
            }
            skipSpace();
        }
        return true;
    }
    return false;
}

Problem Reader::run() {
    // libplist reads nothing shorter than eight bytes.
    if (end_ - pos_ < 8 || std::memchr(pos_, '\0', std::size_t(end_ - pos_)))
        return Problem::NotAPropertyList;
    Step step = Step::Next;
    while (step == Step::Next && pos_ < end_) {
        skipSpace();
        if (pos_ >= end_) break;
        if (*pos_ != '<' || ++pos_ >= end_) return Problem::NotAPropertyList;
        if (*pos_ == '?') {
            if (!skipPast("?>", true)) return Problem::NotAPropertyList;
        } else if (*pos_ == '!') {
            if (!declaration()) return Problem::NotAPropertyList;
        } else {
            step = element();
        }
    }
    if (step == Step::Failed) return problem_;
    if (step == Step::Next && (!levels_.empty() || !hasRoot_)) return Problem::NotAPropertyList;
    // A root container written empty ("<dict/>") takes what follows it until the end, as
    // libplist's does; it is the only one still open here.
    if (!frames_.empty() && (frames_.size() != 1 || close() != Step::Done)) return Problem::NotAPropertyList;
    return Problem::None;
}

Reader::Step Reader::element() {
    const char* name = pos_;
    scan(" \r\n\t<>", false);
    if (pos_ >= end_) return failed();
    std::size_t nameLength = std::size_t(pos_ - name);
    if (*pos_ != '>') scan("<>", true);
    if (pos_ >= end_ || *pos_ != '>') return failed();
    const bool empty = pos_[-1] == '/';
    if (empty) nameLength = std::min(nameLength, std::size_t(pos_ - name - 1));
    ++pos_;
    const std::string_view tag(name, nameLength);
    if (tag == "plist" || tag == "/plist") return plist(tag[0] != '/', empty);
    hasContent_ = true;
    if (tag == "dict" || tag == "array") return container(tag == "dict", empty);
    if (tag.starts_with('/')) return closing(tag.substr(1));
    return leaf(tag, empty);
}

// <plist> wraps anything anywhere, even inside a dictionary; a second one at the top ends the
// reading.
Reader::Step Reader::plist(bool opening, bool empty) {
    if (opening) {
        hasContent_ = false;
        if (levels_.empty() && hasRoot_) return Step::Done;
        if (empty) return failed();
        levels_.push_back(Level::Plist);
        return Step::Next;
    }
    if (!hasContent_ || levels_.empty() || levels_.back() != Level::Plist) return failed();
    levels_.pop_back();
    return Step::Next;
}

Reader::Step Reader::container(bool dictionary, bool empty) {
    ++counted.nodes;
    if (!hasRoot_) {
        hasRoot_ = true;
        frames_.push_back({dictionary, entries_.size(), kNoEntry, nullptr});
        if (!empty) levels_.push_back(dictionary ? Level::Dictionary : Level::Array);
        forgetKey();
        return Step::Next;
    }
    std::size_t entry = kNoEntry;
    if (!place(&entry)) return failed();
    forgetKey();
    // The tree's containers are what is bounded, however they are written ("<array/>" too).
    if (frames_.size() + 1 > std::size_t(PropertyListCheck::kMaxDepth)) return failed(Problem::TooDeep);
    if (empty) {
        if (out_) entries_[entry].value = dictionary ? out_->dictionary(nullptr, 0) : out_->array(nullptr, 0);
        return Step::Next;
    }
    frames_.push_back({dictionary, entries_.size(), entry, nullptr});
    levels_.push_back(dictionary ? Level::Dictionary : Level::Array);
    return Step::Next;
}

Reader::Step Reader::closing(std::string_view name) {
    if (levels_.empty()) return failed();
    const Level level = levels_.back();
    if (name != (level == Level::Dictionary ? "dict" : level == Level::Array ? "array" : "plist"))
        return failed();
    levels_.pop_back();
    forgetKey();
    return close();
}

// Ends the innermost open container: written, and named in its parent's entry.
Reader::Step Reader::close() {
    const Frame frame = std::move(frames_.back());
    frames_.pop_back();
    quint32 object = 0;
    if (out_) {
        const Entry* entries = entries_.data() + frame.firstEntry;
        const std::size_t count = entries_.size() - frame.firstEntry;
        std::optional<quint64> uid;
        if (frame.dictionary && uids_ && frame.parentEntry != kNoEntry && count == 1 &&
            out_->textOf(entries[0].key) == "CF$UID")
            uid = out_->integerOf(entries[0].value);
        // A UID past 32 bits names no object of any archive; libplist's binary parser refuses one.
        if (uid)
            object = out_->uid(quint32(std::min<quint64>(*uid, std::numeric_limits<quint32>::max())));
        else
            object = frame.dictionary ? out_->dictionary(entries, count) : out_->array(entries, count);
        entries_.resize(frame.firstEntry);
    }
    if (frame.parentEntry == kNoEntry) {
        root_ = object;
        return Step::Done;
    }
    if (out_) entries_[frame.parentEntry].value = object;
    return Step::Next;
}

// The entry a new value takes in the open container; false when a dictionary has no key for
// it. A key already in the dictionary gives its entry again, as libplist's replacement does.
bool Reader::place(std::size_t* entry) {
    Frame& frame = frames_.back();
    if (frame.dictionary && !hasKey_) return false;
    if (!out_) {
        *entry = 0;  // nothing is kept, but the container is not taken for the root
        return true;
    }
    if (!frame.dictionary) {
        entries_.push_back({0, 0});
        *entry = entries_.size() - 1;
        return true;
    }
    const quint32 key = out_->text(key_);
    const std::size_t next = entries_.size();
    if (frame.keys) {
        const auto [found, added] = frame.keys->try_emplace(key, next);
        if (!added) {
            out_->dropLast();
            *entry = found->second;
            return true;
        }
    } else {
        for (std::size_t i = frame.firstEntry; i < next; ++i) {
            if (out_->textOf(entries_[i].key) == std::string_view(key_)) {
                out_->dropLast();
                *entry = i;
                return true;
            }
        }
        if (next + 1 - frame.firstEntry > kScannedKeys) {
            frame.keys = std::make_unique<KeyIndex>(0, KeyHash{out_}, KeyEqual{out_});
            for (std::size_t i = frame.firstEntry; i < next; ++i) frame.keys->emplace(entries_[i].key, i);
            frame.keys->emplace(key, next);
        }
    }
    entries_.push_back({key, 0});
    *entry = next;
    return true;
}

// A leaf's object goes to its parent, or is the whole list.
Reader::Step Reader::value(quint32 object) {
    if (!hasRoot_) {
        hasRoot_ = true;
        root_ = object;
        return Step::Done;
    }
    std::size_t entry = kNoEntry;
    if (!place(&entry)) return failed();
    if (out_) entries_[entry].value = object;
    forgetKey();
    return Step::Next;
}

// The text of the element just opened, up to its closing tag, as parts_.
bool Reader::text(std::string_view name, bool skipLeadingSpace) {
    parts_.clear();
    if (skipLeadingSpace) skipSpace();
    const char* run = pos_;
    const char* tag = nullptr;
    for (;;) {
        run = pos_;
        tag = static_cast<const char*>(std::memchr(pos_, '<', std::size_t(end_ - pos_)));
        if (!tag) return false;
        pos_ = tag + 1;
        if (pos_ >= end_) return false;
        if (*pos_ == '/') break;
        if (*pos_ != '!' || end_ - ++pos_ <= 1) return false;
        if (pos_[0] == '-' && pos_[1] == '-') {
            parts_.push_back({run, std::size_t(tag - run), false});
            pos_ += 2;
            if (!skipPast("-->", false)) return false;
        } else if (pos_[0] == '[') {
            ++pos_;
            if (end_ - pos_ <= 8 || std::memcmp(pos_, "CDATA[", 6) != 0) return false;
            if (tag > run) parts_.push_back({run, std::size_t(tag - run), false});
            pos_ += 6;
            const char* data = pos_;
            if (!skipPast("]]>", false)) return false;
            parts_.push_back({data, std::size_t(pos_ - 3 - data), true});
        } else {
            return false;
        }
    }
    ++pos_;
    if (std::size_t(end_ - pos_) <= name.size() || std::memcmp(pos_, name.data(), name.size()) != 0)
        return false;
    pos_ += name.size();
    skipSpace();
    if (pos_ >= end_ || *pos_ != '>') return false;
    ++pos_;
    if (tag > run) parts_.push_back({run, std::size_t(tag - run), false});
    return true;
}

// The parts as they stand, one after the other (numbers, dates and data read no entities).
std::string Reader::raw() const {
    std::string joined;
    for (const Part& part : parts_) joined.append(part.begin, part.length);
    return joined;
}

Reader::Step Reader::leaf(std::string_view name, bool empty) {
    const bool isKey = name == "key";
    if (isKey || name == "string") {
        ++counted.nodes;
        scratch_.clear();
        if (!empty) {
            if (!text(name, false)) return failed();
            for (const Part& part : parts_) {
                counted.bytes += part.length;
                if (part.characterData)
                    scratch_.append(part.begin, part.length);
                else if (!appendUnescaped(scratch_, part.begin, part.length))
                    return failed();
            }
            // An empty <key/> is a text; so is a key where no dictionary waits for one.
            if (isKey && !hasKey_ && !frames_.empty() && frames_.back().dictionary) {
                key_.swap(scratch_);
                hasKey_ = true;
                return Step::Next;
            }
        }
        return value(out_ ? out_->text(scratch_) : 0);
    }
    const bool isTrue = name == "true";
    if (isTrue || name == "false") {
        ++counted.nodes;
        if (!empty && !text(name, true)) return failed();
        return value(out_ ? out_->boolean(isTrue) : 0);
    }
    if (name != "integer" && name != "real" && name != "data" && name != "date") return failed();
    ++counted.nodes;
    if (!empty && !text(name, true)) return failed();
    const bool hasText = !empty && !parts_.empty();
    if (name == "data") {
        for (const Part& part : parts_) counted.bytes += part.length;
        if (!out_) return value(0);
        // libplist decodes as many characters as the first part holds, from the parts joined.
        const std::string joined = hasText ? raw() : std::string();
        return value(
            out_->data(hasText ? fromBase64(std::string_view(joined).substr(0, parts_[0].length)) : ""));
    }
    if (!out_) return value(0);
    if (name == "integer") {
        quint64 number = 0;
        bool wide = false;
        if (hasText) {
            const std::string joined = raw();
            const char* digits = joined.c_str();
            const bool negative = *digits == '-';
            if (negative || *digits == '+') ++digits;
            number = strtoull_l(digits, nullptr, 0, cLocale());
            if (negative) number = quint64(0) - number;
            wide = !negative && number > quint64(std::numeric_limits<qint64>::max());
        }
        return value(out_->integer(number, wide));
    }
    if (name == "real") return value(out_->real(hasText ? strtod_l(raw().c_str(), nullptr, cLocale()) : 0.0));
    // A date: "<date/>" is the epoch itself; any other that does not read is 1970-01-01.
    if (empty) return value(out_->date(0));
    qint64 seconds = 0;
    const std::string joined = hasText ? raw() : std::string();
    if (joined.size() >= 11 && joined.size() < 32) {
        // libplist ends the text it hands strptime after the first part.
        const std::string first = joined.substr(0, parts_[0].length);
        struct tm fields {};
        strptime(first.c_str(), "%Y-%m-%dT%H:%M:%SZ", &fields);
        seconds =
            (daysToMonth(qint64(fields.tm_year) + 1900, fields.tm_mon + 1) + fields.tm_mday - 1) * 86400 +
            qint64(fields.tm_hour) * 3600 + qint64(fields.tm_min) * 60 + fields.tm_sec;
    }
    return value(out_->date(double(seconds - kPlistEpoch)));
}

}  // namespace

PropertyListCheck::Problem PropertyListXml::read(const QByteArray& xml, QByteArray* binary, Uids uids,
                                                 PropertyListCheck::Unfolded* unfolded) {
    // No reference is wider than the count of tags can need: every object stands for one.
    std::unique_ptr<BinaryPropertyListWriter> out;
    if (binary) out = std::make_unique<BinaryPropertyListWriter>(quint64(xml.size()), xml.size() / 2);
    Reader reader(xml, out.get(), uids == Uids::AsUids);
    const Problem problem = reader.run();
    if (problem != Problem::None) return problem;
    if (unfolded) *unfolded = reader.counted;
    if (binary) {
        *binary = out->finish(reader.root());
        if (binary->isEmpty()) return Problem::NotAPropertyList;
    }
    return Problem::None;
}
