#include "model/PropertyListCheck.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr qsizetype kTrailerSize = 32;
constexpr qsizetype kHeaderSize = 8;

// The XML form wraps the containers in <plist> and ends them in a leaf element: the room a
// well-formed file needs above its containers.
constexpr int kXmlWrapperLevels = 2;

quint64 bigEndian(const uchar* at, int size) {
    quint64 value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | at[i];
    return value;
}

// The object table of a binary property list, every read checked against its bounds.
struct BinaryTable {
    const uchar* data = nullptr;
    quint64 tableStart = 0;  // objects lie between the header and the offset table
    int offsetSize = 0;
    int refSize = 0;
    quint64 objects = 0;

    enum class Kind { Leaf, Container, Damaged };

    // One object as the walk needs it.
    struct Object {
        Kind kind = Kind::Damaged;
        quint64 contentAt = 0;  // its references, or its text's units
        quint64 refCount = 0;   // references to read (a dictionary lists its keys, then its values)
        quint64 units = 0;      // units of a UTF-16 text (zero for any other object)
        quint64 bytes = 0;      // what a leaf's text or data takes once built
    };

    // What object `index` is, every count checked against the bytes that must hold it.
    Object look(quint64 index) const {
        Object object;
        const quint64 at = bigEndian(data + tableStart + index * quint64(offsetSize), offsetSize);
        if (at < quint64(kHeaderSize) || at >= tableStart) return object;
        const uchar type = data[at] & 0xF0;
        const bool container = type == 0xA0 || type == 0xB0 || type == 0xC0 || type == 0xD0;
        const bool text = type == 0x40 || type == 0x50 || type == 0x60;  // data, ASCII, UTF-16
        if (!container && !text) {
            object.kind = Kind::Leaf;
            return object;
        }
        quint64 count = 0, next = 0;
        if (!countOf(at, &count, &next)) return object;
        const quint64 room = tableStart - next;
        object.contentAt = next;
        if (container) {
            // Arrays, both kinds of set, and dictionaries.
            const quint64 perEntry = type == 0xD0 ? 2 : 1;
            if (count > room / quint64(refSize) / perEntry) return object;
            object.kind = Kind::Container;
            object.refCount = count * perEntry;
        } else if (type == 0x60) {
            // Also damage: a text running past the objects (into the zeros of the offset table).
            if (count > room / 2) return object;
            object.kind = Kind::Leaf;
            object.units = count;
            object.bytes = 3 * count;  // libplist turns it into UTF-8
        } else {
            if (count > room) return object;
            object.kind = Kind::Leaf;
            object.bytes = count;
        }
        return object;
    }

    // The count of the object at `at` and where its contents start.
    bool countOf(quint64 at, quint64* countOut, quint64* nextOut) const {
        quint64 count = data[at] & 0x0F;
        quint64 next = at + 1;
        if (count == 0x0F) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (next >= tableStart || (data[next] & 0xF0) != 0x10) return false;
            const int width = 1 << (data[next] & 0x0F);
            ++next;
            if (width > 8 || quint64(width) > tableStart - next) return false;
            count = bigEndian(data + next, width);
            next += quint64(width);
        }
        *countOut = count;
        *nextOut = next;
        return true;
    }

    // libplist keeps a UTF-16 text with a NUL character at its full length, and its own getters
    // then abort the program on the mismatch with the C string.
    bool utf16HoldsNul(const Object& object) const {
        const uchar* units = data + object.contentAt;
        for (quint64 i = 0; i < object.units; ++i)
            if (units[2 * i] == 0 && units[2 * i + 1] == 0) return true;
        return false;
    }

    quint64 refAt(quint64 at) const { return bigEndian(data + at, refSize); }
};

bool startsWith(const char* at, const char* end, const char* text) {
    const size_t length = std::strlen(text);
    return size_t(end - at) >= length && std::memcmp(at, text, length) == 0;
}

// The first occurrence of `text` at or after `from`; null when there is none.
const char* find(const char* from, const char* end, const char* text) {
    const size_t length = std::strlen(text);
    for (const char* at = from; size_t(end - at) >= length; ++at) {
        at = static_cast<const char*>(std::memchr(at, text[0], size_t(end - at)));
        if (!at || size_t(end - at) < length) return nullptr;
        if (std::memcmp(at, text, length) == 0) return at;
    }
    return nullptr;
}

bool isNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

void appendUtf8(std::string& out, quint32 code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The key libplist makes of a key element's raw content, when that content is plain: no markup
// inside, and no entity but the five named ones and numeric references written the usual way.
// Nothing for any other content, which libplist reads too (it accepts entities spelt in ways of
// its own, comments and CDATA) but which this walk does not try to read as it does.
std::optional<std::string> plainKey(const char* from, const char* to) {
    std::string key;
    key.reserve(size_t(to - from));
    for (const char* at = from; at < to; ++at) {
        if (*at == '<') return std::nullopt;
        if (*at != '&') {
            key += *at;
            continue;
        }
        const char* semicolon = static_cast<const char*>(std::memchr(at, ';', size_t(to - at)));
        if (!semicolon) return std::nullopt;
        const std::string_view entity(at + 1, size_t(semicolon - at - 1));
        if (entity == "amp") {
            key += '&';
        } else if (entity == "lt") {
            key += '<';
        } else if (entity == "gt") {
            key += '>';
        } else if (entity == "quot") {
            key += '"';
        } else if (entity == "apos") {
            key += '\'';
        } else if (entity.size() >= 2 && entity.size() <= 8 && entity[0] == '#') {
            // At most seven decimal or six hexadecimal digits: the value cannot overflow.
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            if (digits.empty()) return std::nullopt;
            quint32 code = 0;
            for (const char c : digits) {
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0) return std::nullopt;
                code = code * (hex ? 16 : 10) + quint32(digit);
            }
            if (code == 0 || code > 0x10FFFF) return std::nullopt;
            appendUtf8(key, code);
        } else {
            return std::nullopt;
        }
        at = semicolon;
    }
    return key;
}

// The keys met so far in one open dictionary of the XML form.
struct DictionaryKeys {
    std::unordered_set<std::string> plain;
    quint64 count = 0;
    quint64 unplain = 0;  // keys whose text the walk does not read (see plainKey)
};

// libplist replaces a repeated key of an XML dictionary in place, walking the dictionary's list
// of entries each time: a dictionary repeating its keys takes quadratic time to parse (20,000
// entries, 700 kilobytes, take half a minute). A repeated plain key is refused; keys the walk
// cannot compare may each repeat another, so their number times the dictionary's is bounded.
constexpr quint64 kUnplainKeyWork = quint64(1) << 22;

}  // namespace

PropertyListCheck::Problem PropertyListCheck::check(const QByteArray& bytes, Unfolded* unfolded) {
    if (bytes.startsWith("bplist")) return checkBinary(bytes, unfolded);
    return checkXml(bytes, unfolded);
}

QString PropertyListCheck::describe(Problem problem) {
    switch (problem) {
        case Problem::None:
            return {};
        case Problem::NotAPropertyList:
            return QStringLiteral("it is no readable property list");
        case Problem::TooDeep:
            return QStringLiteral("its property list nests deeper than %1 levels").arg(kMaxDepth);
        case Problem::TooManyValues:
            return QStringLiteral("its property list repeats its own parts, unfolding far past its own size");
    }
    return {};
}

PropertyListCheck::Unfolded PropertyListCheck::budgetFor(quint64 inputSize) {
    return {inputSize + kSpareNodes, kBytesPerInputByte * inputSize + kSpareBytes};
}

PropertyListCheck::Problem PropertyListCheck::checkBinary(const QByteArray& bytes, Unfolded* unfolded) {
    if (bytes.size() < kHeaderSize + kTrailerSize || !bytes.startsWith("bplist00"))
        return Problem::NotAPropertyList;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const quint64 size = quint64(bytes.size());
    const uchar* trailer = data + size - kTrailerSize;
    BinaryTable table;
    table.data = data;
    table.offsetSize = trailer[6];
    table.refSize = trailer[7];
    table.objects = bigEndian(trailer + 8, 8);
    const quint64 root = bigEndian(trailer + 16, 8);
    table.tableStart = bigEndian(trailer + 24, 8);
    if (table.offsetSize < 1 || table.offsetSize > 8 || table.refSize < 1 || table.refSize > 8)
        return Problem::NotAPropertyList;
    if (table.objects == 0 || root >= table.objects) return Problem::NotAPropertyList;
    if (table.tableStart < quint64(kHeaderSize) || table.tableStart > size - kTrailerSize)
        return Problem::NotAPropertyList;
    if (table.objects > (size - kTrailerSize - table.tableStart) / quint64(table.offsetSize))
        return Problem::NotAPropertyList;

    // Each object is looked at once: a container met again through another reference brings its
    // measured height and unfolded counts, so shared objects cost nothing more. One still being
    // walked is a cycle. Counts are refused as soon as they pass the budget, so each fits in four
    // bytes an object and no sum overflows.
    const Unfolded budget = budgetFor(size);
    const quint64 maxNodes = std::min<quint64>(budget.nodes, std::numeric_limits<quint32>::max());
    const quint64 maxBytes = std::min<quint64>(budget.bytes, std::numeric_limits<quint32>::max());
    enum : uchar { kNew, kOpen, kDone };
    std::vector<uchar> state(table.objects, kNew);
    std::vector<quint16> height(table.objects, 0);  // containers on the longest path down
    std::vector<quint32> nodes(table.objects, 1);   // nodes of the unfolded tree below and with it
    std::vector<quint32> built(table.objects, 0);   // bytes of its texts, keys and data
    struct Frame {
        quint64 index;
        quint64 next;  // the next reference to read
        quint64 left;  // references still to read
        int height;
        quint64 nodes;
        quint64 bytes;
    };
    std::vector<Frame> path;
    path.reserve(kMaxDepth + 1);
    // Bytes of the leaves looked at so far, each once: all are in the tree, so the sum is refused
    // before the texts are read through, and reading them stays linear however many offsets
    // name one text.
    quint64 leafBytes = 0;

    // Looks at an object not seen before: a leaf is done at once, a container is walked next.
    auto enter = [&](quint64 index) -> Problem {
        const BinaryTable::Object object = table.look(index);
        switch (object.kind) {
            case BinaryTable::Kind::Damaged:
                return Problem::NotAPropertyList;
            case BinaryTable::Kind::Leaf:
                leafBytes += object.bytes;
                if (leafBytes > maxBytes) return Problem::TooManyValues;
                if (table.utf16HoldsNul(object)) return Problem::NotAPropertyList;
                state[index] = kDone;
                built[index] = quint32(object.bytes);
                return Problem::None;
            case BinaryTable::Kind::Container:
                break;
        }
        if (path.size() + 1 > size_t(kMaxDepth)) return Problem::TooDeep;
        state[index] = kOpen;
        path.push_back({index, object.contentAt, object.refCount, 1, 1, 0});
        return Problem::None;
    };
    // Adds a child's unfolded counts to the container being walked.
    auto count = [&](Frame& frame, quint64 childNodes, quint64 childBytes) {
        frame.nodes += childNodes;
        frame.bytes += childBytes;
        return frame.nodes > maxNodes || frame.bytes > maxBytes ? Problem::TooManyValues : Problem::None;
    };

    if (const Problem problem = enter(root); problem != Problem::None) return problem;
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.left == 0) {
            const Frame done = top;
            state[done.index] = kDone;
            height[done.index] = quint16(done.height);
            nodes[done.index] = quint32(done.nodes);
            built[done.index] = quint32(done.bytes);
            path.pop_back();
            if (!path.empty()) {
                path.back().height = std::max(path.back().height, done.height + 1);
                if (const Problem problem = count(path.back(), done.nodes, done.bytes);
                    problem != Problem::None)
                    return problem;
            }
            continue;
        }
        const quint64 child = table.refAt(top.next);
        top.next += quint64(table.refSize);
        --top.left;
        if (child >= table.objects) return Problem::NotAPropertyList;
        switch (state[child]) {
            case kOpen:
                return Problem::NotAPropertyList;
            case kDone:
                if (path.size() + height[child] > size_t(kMaxDepth)) return Problem::TooDeep;
                top.height = std::max(top.height, height[child] + 1);
                if (const Problem problem = count(top, nodes[child], built[child]); problem != Problem::None)
                    return problem;
                break;
            default:
                if (const Problem problem = enter(child); problem != Problem::None) return problem;
                // A leaf counts here (nothing was pushed, so `top` still stands); a container
                // once its walk ends.
                if (state[child] == kDone)
                    if (const Problem problem = count(top, 1, built[child]); problem != Problem::None)
                        return problem;
                break;
        }
    }
    if (unfolded) *unfolded = {nodes[root], built[root]};
    return Problem::None;
}

PropertyListCheck::Problem PropertyListCheck::checkXml(const QByteArray& bytes, Unfolded* unfolded) {
    const char* at = bytes.constData();
    const char* const end = at + bytes.size();
    // No XML holds a NUL; libplist takes one into a text and then aborts the program reading it.
    if (std::memchr(at, '\0', size_t(end - at))) return Problem::NotAPropertyList;
    // The open elements, by where their names lie in the bytes.
    struct Open {
        const char* name;
        qsizetype length;
        bool container;
        const char* text;  // where a text's, key's or data's content starts; null for others
        bool dictionary;
        bool key;
    };
    std::vector<Open> open;
    std::vector<DictionaryKeys> dictionaries;  // one for each open dictionary
    int containers = 0;
    // XML names nothing twice, so these stay within the budget; counted all the same, as upper
    // bounds: every element but the wrapper as a node, and the raw content of each text, key
    // and data (entities and Base64 only shrink when read).
    Unfolded counted;
    while ((at = static_cast<const char*>(std::memchr(at, '<', size_t(end - at))))) {
        const char* close = nullptr;
        if (startsWith(at, end, "<?")) {
            close = find(at + 2, end, "?>");
            if (!close) return Problem::NotAPropertyList;
            at = close + 2;
        } else if (startsWith(at, end, "<!--")) {
            close = find(at + 4, end, "-->");
            if (!close) return Problem::NotAPropertyList;
            at = close + 3;
        } else if (startsWith(at, end, "<![CDATA[")) {
            close = find(at + 9, end, "]]>");
            if (!close) return Problem::NotAPropertyList;
            at = close + 3;
        } else if (startsWith(at, end, "<!DOCTYPE")) {
            // A document type with declarations of its own ("[...]") is no property list a
            // phone or this program writes, and parsers differ on where it ends.
            close = static_cast<const char*>(std::memchr(at, '>', size_t(end - at)));
            if (!close || std::memchr(at, '[', size_t(close - at))) return Problem::NotAPropertyList;
            at = close + 1;
        } else if (startsWith(at, end, "<!")) {
            return Problem::NotAPropertyList;
        } else {
            // A tag ends at its first '>', as the parser reads it (a quoted '>' ends it too).
            close = static_cast<const char*>(std::memchr(at + 1, '>', size_t(end - at - 1)));
            if (!close || std::memchr(at + 1, '<', size_t(close - at - 1))) return Problem::NotAPropertyList;
            const bool closing = at[1] == '/';
            const char* name = at + (closing ? 2 : 1);
            const char* nameEnd = name;
            while (nameEnd < close && !isNameEnd(*nameEnd)) ++nameEnd;
            const qsizetype length = nameEnd - name;
            if (length == 0) return Problem::NotAPropertyList;
            if (closing) {
                // Every closing tag must end the element open last: the walk and the parser then
                // agree on every level, and no stray closing tag can hide depth from the count.
                if (open.empty() || open.back().length != length ||
                    std::memcmp(open.back().name, name, size_t(length)) != 0)
                    return Problem::NotAPropertyList;
                if (open.back().container) --containers;
                if (open.back().text) counted.bytes += quint64(at - open.back().text);
                const Open ended = open.back();
                open.pop_back();
                if (ended.dictionary) {
                    const DictionaryKeys& keys = dictionaries.back();
                    if (keys.unplain > 0 && keys.unplain * keys.count > kUnplainKeyWork)
                        return Problem::NotAPropertyList;
                    dictionaries.pop_back();
                } else if (ended.key && !open.empty() && open.back().dictionary) {
                    DictionaryKeys& keys = dictionaries.back();
                    ++keys.count;
                    if (std::optional<std::string> key = plainKey(ended.text, at)) {
                        if (!keys.plain.insert(std::move(*key)).second) return Problem::NotAPropertyList;
                    } else {
                        ++keys.unplain;
                    }
                }
            } else {
                const auto named = [&](const char* what) {
                    return size_t(length) == std::strlen(what) &&
                           std::memcmp(name, what, size_t(length)) == 0;
                };
                if (!named("plist")) ++counted.nodes;
                if (close[-1] != '/') {
                    const bool container = named("array") || named("dict");
                    if (container && ++containers > kMaxDepth) return Problem::TooDeep;
                    const bool key = named("key");
                    const bool text = named("string") || key || named("data");
                    const bool dictionary = named("dict");
                    open.push_back({name, length, container, text ? close + 1 : nullptr, dictionary, key});
                    if (dictionary) dictionaries.emplace_back();
                    if (open.size() > size_t(kMaxDepth + kXmlWrapperLevels)) return Problem::TooDeep;
                }
            }
            at = close + 1;
        }
    }
    // Elements left open at the end are the parser's to refuse: their depth is already known.
    const Unfolded budget = budgetFor(quint64(bytes.size()));
    if (counted.nodes > budget.nodes || counted.bytes > budget.bytes) return Problem::TooManyValues;
    if (unfolded) *unfolded = counted;
    return Problem::None;
}
