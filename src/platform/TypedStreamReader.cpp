#include "platform/TypedStreamReader.h"

#include <QVarLengthArray>

#include <cstring>

namespace {

// Head bytes, read as signed. Values from -128 to -111 are reserved for tags; every other
// byte is a small integer in itself, and back-references count up from -110.
constexpr int kTagInteger2 = -127;
constexpr int kTagInteger4 = -126;
constexpr int kTagFloat = -125;
constexpr int kTagNew = -124;
constexpr int kTagNil = -123;
constexpr int kTagEndOfObject = -122;
constexpr int kFirstTag = -128;
constexpr int kLastTag = -111;
constexpr int kFirstReference = -110;

constexpr int kStreamerVersion = 4;
constexpr char kSignatureLittle[] = "streamtyped";
constexpr char kSignatureBig[] = "typedstream";
constexpr int kSignatureLength = 11;

struct Damaged {};

using Value = TypedStreamReader::Value;
using Entry = TypedStreamReader::Entry;

class Parser {
public:
    // Strings are read as views into `data`, which outlives the parser; only what the result
    // keeps (class names, C strings, byte strings) is copied out of it.
    Parser(const QByteArray& data, QList<Entry>& table)
        : data_(data.constData()),
          size_(data.size()),
          table_(table),
          // Every value but an ignored field or an empty struct takes a byte, so this bounds
          // the work a small hostile stream of nested zero-byte arrays could ask for.
          budget_(data.size() + 1024) {}

    QList<Value> readRootGroup() {
        readHeader();
        QList<Value> values;
        readGroup(head(), 0, values);
        return values;
    }

private:
    int head() { return static_cast<signed char>(byte()); }

    quint8 byte() {
        if (pos_ >= size_) throw Damaged{};
        return static_cast<quint8>(data_[pos_++]);
    }

    QByteArrayView take(qint64 count) {
        if (count < 0 || count > size_ - pos_) throw Damaged{};
        const QByteArrayView bytes(data_ + pos_, count);
        pos_ += count;
        return bytes;
    }

    // A fixed-size number in the stream's byte order.
    quint64 fixed(int size) {
        const QByteArrayView bytes = take(size);
        quint64 value = 0;
        for (int i = 0; i < size; ++i) {
            const int at = bigEndian_ ? i : size - 1 - i;
            value = (value << 8) | static_cast<quint8>(bytes[at]);
        }
        return value;
    }

    void readHeader() {
        if (byte() != kStreamerVersion) throw Damaged{};
        if (byte() != kSignatureLength) throw Damaged{};
        const QByteArrayView signature = take(kSignatureLength);
        if (signature == QByteArrayView(kSignatureLittle, kSignatureLength))
            bigEndian_ = false;
        else if (signature == QByteArrayView(kSignatureBig, kSignatureLength))
            bigEndian_ = true;
        else
            throw Damaged{};
        integer(head(), false);  // system version: nothing depends on it
    }

    qint64 integer(int h, bool isSigned) {
        if (h < kFirstTag || h > kLastTag) return isSigned ? h : (h & 0xff);
        if (h == kTagInteger2) {
            const quint64 v = fixed(2);
            return isSigned ? static_cast<qint16>(v) : static_cast<qint64>(v);
        }
        if (h == kTagInteger4) {
            const quint64 v = fixed(4);
            return isSigned ? static_cast<qint32>(v) : static_cast<qint64>(v);
        }
        throw Damaged{};
    }

    qsizetype reference(int h, qsizetype tableSize) {
        const qint64 index = integer(h, true) - kFirstReference;
        if (index < 0 || index >= tableSize) throw Damaged{};
        return static_cast<qsizetype>(index);
    }

    // Length-prefixed bytes; nothing for nil.
    std::optional<QByteArrayView> unsharedString(int h) {
        if (h == kTagNil) return std::nullopt;
        return take(integer(h, false));
    }

    // Type encodings, class names and C-string contents: written once, then referred to.
    std::optional<QByteArrayView> sharedString(int h) {
        if (h == kTagNil) return std::nullopt;
        if (h == kTagNew) {
            std::optional<QByteArrayView> s = unsharedString(head());
            if (!s) throw Damaged{};
            strings_.append(*s);
            return s;
        }
        return strings_[reference(h, strings_.size())];
    }

    void spend() {
        if (--budget_ < 0) throw Damaged{};
    }

    // The class chain that starts here; -1 for nil.
    qsizetype readClass(int h) {
        QVarLengthArray<qsizetype, 8> chain;
        while (h == kTagNew) {
            std::optional<QByteArrayView> name = sharedString(head());
            if (!name) throw Damaged{};
            Entry cls;
            cls.kind = Entry::Kind::Class;
            cls.name = name->toByteArray();
            cls.version = integer(head(), true);
            chain.append(table_.size());
            table_.append(std::move(cls));
            h = head();
        }
        qsizetype last = -1;
        if (h != kTagNil) {
            last = reference(h, table_.size());
            if (table_.at(last).kind != Entry::Kind::Class) throw Damaged{};
        }
        for (qsizetype i = chain.size() - 1; i >= 0; --i) {
            table_[chain[i]].classRef = last;
            last = chain[i];
        }
        return last;
    }

    Value readObject(int h, int depth) {
        Value v;
        if (h == kTagNil) return v;
        v.kind = Value::Kind::Object;
        if (h != kTagNew) {
            v.ref = reference(h, table_.size());
            if (table_.at(v.ref).kind != Entry::Kind::Object) throw Damaged{};
            return v;
        }
        if (depth > TypedStreamReader::kMaxDepth) throw Damaged{};
        // The object takes its place in the table before its class does.
        v.ref = table_.size();
        table_.append(Entry{});
        const qsizetype cls = readClass(head());
        if (cls < 0) throw Damaged{};
        table_[v.ref].classRef = cls;
        QList<Value> members;
        for (int next = head(); next != kTagEndOfObject; next = head()) readGroup(next, depth + 1, members);
        table_[v.ref].members = std::move(members);
        return v;
    }

    // The end of the single type encoding that starts at `at`; -1 when it is malformed or
    // of a kind archives do not hold (pointers, unions, bit fields).
    static qsizetype typeEnd(QByteArrayView enc, qsizetype at, int depth) {
        if (at >= enc.size() || depth > TypedStreamReader::kMaxDepth) return -1;
        const char c = enc[at];
        if (c != '\0' && std::strchr("cCsSiIlLqQfdB*%:+#@!", c)) return at + 1;
        if (c == '[') {
            qsizetype p = at + 1;
            while (p < enc.size() && enc[p] >= '0' && enc[p] <= '9') ++p;
            if (p == at + 1) return -1;
            p = typeEnd(enc, p, depth + 1);
            if (p < 0 || p >= enc.size() || enc[p] != ']') return -1;
            return p + 1;
        }
        if (c == '{') {
            qsizetype p = at + 1;
            while (p < enc.size() && enc[p] != '=' && enc[p] != '}') ++p;
            if (p >= enc.size()) return -1;
            if (enc[p] == '=') {
                ++p;
                while (p < enc.size() && enc[p] != '}') {
                    p = typeEnd(enc, p, depth + 1);
                    if (p < 0) return -1;
                }
                if (p >= enc.size()) return -1;
            }
            return p + 1;
        }
        return -1;
    }

    // The values of the types that `enc` lists from `from` to `to`, one after another. A
    // malformed type is damage wherever it stands, so each is checked as it is reached.
    void readTypes(QByteArrayView enc, qsizetype from, qsizetype to, int depth, QList<Value>& out) {
        for (qsizetype p = from; p < to;) {
            const qsizetype end = typeEnd(enc, p, 0);
            if (end < 0 || end > to) throw Damaged{};
            out.append(readValue(enc.sliced(p, end - p), depth));
            p = end;
        }
    }

    void readGroup(int h, int depth, QList<Value>& out) {
        std::optional<QByteArrayView> enc = sharedString(h);
        if (!enc || enc->isEmpty()) throw Damaged{};
        readTypes(*enc, 0, enc->size(), depth, out);
    }

    Value readValue(QByteArrayView type, int depth) {
        spend();
        Value v;
        const char c = type[0];
        switch (c) {
            case 'c':
            case 'C':
            case 'B': {
                // Chars and booleans are stored as the byte itself, tags do not apply.
                const quint8 b = byte();
                v.kind = Value::Kind::Integer;
                v.integer = c == 'c' ? static_cast<signed char>(b) : b;
                return v;
            }
            case 's':
            case 'i':
            case 'l':
            case 'q':
            case 'S':
            case 'I':
            case 'L':
            case 'Q':
                v.kind = Value::Kind::Integer;
                v.integer = integer(head(), c == 's' || c == 'i' || c == 'l' || c == 'q');
                return v;
            case 'f':
            case 'd': {
                v.kind = Value::Kind::Real;
                const int h = head();
                if (h != kTagFloat) {
                    v.real = static_cast<double>(integer(h, true));
                } else if (c == 'f') {
                    const quint32 bits = static_cast<quint32>(fixed(4));
                    float f;
                    std::memcpy(&f, &bits, sizeof f);
                    v.real = f;
                } else {
                    const quint64 bits = fixed(8);
                    std::memcpy(&v.real, &bits, sizeof v.real);
                }
                return v;
            }
            case '*': {
                const int h = head();
                if (h == kTagNil) return v;
                v.kind = Value::Kind::CString;
                if (h == kTagNew) {
                    std::optional<QByteArrayView> s = sharedString(head());
                    if (!s) throw Damaged{};
                    Entry e;
                    e.kind = Entry::Kind::CString;
                    e.name = s->toByteArray();
                    v.bytes = e.name;
                    table_.append(std::move(e));
                } else {
                    const qsizetype ref = reference(h, table_.size());
                    if (table_.at(ref).kind != Entry::Kind::CString) throw Damaged{};
                    v.bytes = table_.at(ref).name;
                }
                return v;
            }
            case '%':
            case ':': {
                std::optional<QByteArrayView> s = sharedString(head());
                if (!s) return v;
                v.kind = c == ':' ? Value::Kind::Selector : Value::Kind::CString;
                v.bytes = s->toByteArray();
                return v;
            }
            case '+': {
                std::optional<QByteArrayView> s = unsharedString(head());
                if (!s) return v;
                v.kind = Value::Kind::Bytes;
                v.bytes = s->toByteArray();
                return v;
            }
            case '#':
                v.ref = readClass(head());
                if (v.ref >= 0) v.kind = Value::Kind::Class;
                return v;
            case '@':
                return readObject(head(), depth);
            case '!':
                // An ignored field: its type is written, no data.
                v.kind = Value::Kind::Ignored;
                return v;
            case '[':
                return readArray(type, depth);
            case '{':
                return readStruct(type, depth);
            default:
                throw Damaged{};
        }
    }

    Value readArray(QByteArrayView type, int depth) {
        if (depth > TypedStreamReader::kMaxDepth) throw Damaged{};
        qsizetype p = 1;
        qint64 count = 0;
        while (type[p] >= '0' && type[p] <= '9') {
            count = count * 10 + (type[p] - '0');
            // No array can hold more elements than the stream has bytes left.
            if (count > size_) throw Damaged{};
            ++p;
        }
        const QByteArrayView element = type.sliced(p, type.size() - 1 - p);
        Value v;
        if (element.size() == 1 && (element[0] == 'c' || element[0] == 'C')) {
            v.kind = Value::Kind::Bytes;
            v.bytes = take(count).toByteArray();
            return v;
        }
        v.kind = Value::Kind::Array;
        for (qint64 i = 0; i < count; ++i) v.items.append(readValue(element, depth + 1));
        return v;
    }

    Value readStruct(QByteArrayView type, int depth) {
        if (depth > TypedStreamReader::kMaxDepth) throw Damaged{};
        Value v;
        v.kind = Value::Kind::Struct;
        const qsizetype eq = type.indexOf('=');
        if (eq < 0) return v;
        readTypes(type, eq + 1, type.size() - 1, depth + 1, v.items);
        return v;
    }

    const char* data_;
    qsizetype size_;
    QList<Entry>& table_;
    // The shared strings met so far; views into the data.
    QVarLengthArray<QByteArrayView, 16> strings_;
    qsizetype pos_ = 0;
    bool bigEndian_ = false;
    qint64 budget_;
};

}  // namespace

bool TypedStreamReader::read(const QByteArray& data) {
    table_.clear();
    root_.clear();
    try {
        Parser parser(data, table_);
        root_ = parser.readRootGroup();
        return true;
    } catch (const Damaged&) {
        table_.clear();
        root_.clear();
        return false;
    }
}

const TypedStreamReader::Entry* TypedStreamReader::entry(qsizetype ref) const {
    return ref >= 0 && ref < table_.size() ? &table_.at(ref) : nullptr;
}

const TypedStreamReader::Entry* TypedStreamReader::object(const Value& value) const {
    if (value.kind != Value::Kind::Object) return nullptr;
    const Entry* e = entry(value.ref);
    return e && e->kind == Entry::Kind::Object ? e : nullptr;
}

QByteArrayList TypedStreamReader::classChain(const Entry& object) const {
    QByteArrayList chain;
    // Superclass links only ever point back to earlier entries, but a bound costs nothing.
    const Entry* cls = entry(object.classRef);
    while (cls && cls->kind == Entry::Kind::Class && chain.size() <= table_.size()) {
        chain.append(cls->name);
        cls = entry(cls->classRef);
    }
    return chain;
}

bool TypedStreamReader::isKindOf(const Entry& object, QByteArrayView className) const {
    // The walk and its bound are classChain's, without the list.
    const Entry* cls = entry(object.classRef);
    for (qsizetype names = 0; cls && cls->kind == Entry::Kind::Class && names <= table_.size(); ++names) {
        if (QByteArrayView(cls->name) == className) return true;
        cls = entry(cls->classRef);
    }
    return false;
}

std::optional<QString> TypedStreamReader::stringValue(const Value& value) const {
    const Entry* o = object(value);
    if (!o || !isKindOf(*o, "NSString")) return std::nullopt;
    for (const Value& member : o->members) {
        if (member.kind == Value::Kind::Bytes) return QString::fromUtf8(member.bytes);
    }
    return std::nullopt;
}

QVariant TypedStreamReader::plainValue(const Value& value) const {
    if (std::optional<QString> text = stringValue(value)) return *text;
    const Entry* o = object(value);
    if (!o || !isKindOf(*o, "NSNumber")) return {};
    // A number is its type as a C string, then the value in that type.
    for (const Value& member : o->members) {
        if (member.kind == Value::Kind::Integer) return member.integer;
        if (member.kind == Value::Kind::Real) return member.real;
    }
    return {};
}

std::optional<QVariantHash> TypedStreamReader::dictionaryValue(const Value& value) const {
    const Entry* o = object(value);
    if (!o || !isKindOf(*o, "NSDictionary")) return std::nullopt;
    // The count, then each key and its value.
    const QList<Value>& m = o->members;
    if (m.isEmpty() || m.first().kind != Value::Kind::Integer) return std::nullopt;
    const qint64 count = m.first().integer;
    if (count < 0 || count > (m.size() - 1) / 2) return std::nullopt;
    QVariantHash result;
    for (qint64 i = 0; i < count; ++i) {
        const std::optional<QString> key = stringValue(m.at(1 + 2 * i));
        const QVariant v = plainValue(m.at(2 + 2 * i));
        if (key && v.isValid()) result.insert(*key, v);
    }
    return result;
}

const TypedStreamReader::Entry* TypedStreamReader::attributedStringRoot(qsizetype& textMember,
                                                                        QString& text) const {
    if (!root()) return nullptr;
    const Entry* rootObject = object(*root());
    if (!rootObject || !isKindOf(*rootObject, "NSAttributedString")) return nullptr;
    // The string comes first; then the runs, each its attribute number and length, and the
    // attribute dictionary where a number appears for the first time.
    for (qsizetype i = 0; i < rootObject->members.size(); ++i) {
        if (std::optional<QString> found = stringValue(rootObject->members.at(i))) {
            textMember = i;
            text = *found;
            return rootObject;
        }
    }
    return nullptr;
}

std::optional<TypedStreamReader::AttributedString> TypedStreamReader::readAttributedString(
    const QByteArray& data) {
    TypedStreamReader reader;
    if (!reader.read(data)) return std::nullopt;
    AttributedString result;
    qsizetype i = 0;
    const Entry* root = reader.attributedStringRoot(i, result.text);
    if (!root) return std::nullopt;
    // The first run starts at character 0, so the first dictionary holds its attributes.
    for (++i; i < root->members.size(); ++i) {
        if (std::optional<QVariantHash> attributes = reader.dictionaryValue(root->members.at(i))) {
            result.attributesAtStart = *attributes;
            break;
        }
    }
    return result;
}

std::optional<QString> TypedStreamReader::readAttributedText(const QByteArray& data) {
    TypedStreamReader reader;
    if (!reader.read(data)) return std::nullopt;
    qsizetype i = 0;
    QString text;
    if (!reader.attributedStringRoot(i, text)) return std::nullopt;
    return text;
}
