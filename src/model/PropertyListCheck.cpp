#include "model/PropertyListCheck.h"

#include "model/PropertyListXml.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr qsizetype kTrailerSize = 32;
constexpr qsizetype kHeaderSize = 8;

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

}  // namespace

PropertyListCheck::Problem PropertyListCheck::check(const QByteArray& bytes, Unfolded* unfolded) {
    if (bytes.startsWith("bplist")) return checkBinary(bytes, unfolded);
    return PropertyListXml::read(bytes, nullptr, PropertyListXml::Uids::AsDictionaries, unfolded);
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
