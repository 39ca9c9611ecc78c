#pragma once

// Field-table serialisation of the link's Thrift types, written over TProtocol by hand.
//
// The generated C++ code of the Thrift compiler neither range-checks enumerations nor names the
// missing field in its error, and the phone app relies on both; so every struct of the service
// lists its fields once (id, name, codec, member) and the templates below read, write, compare,
// hash and describe it from that table.

#include <thrift/protocol/TProtocol.h>
#include <thrift/protocol/TProtocolException.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ThriftWire {

using apache::thrift::protocol::TProtocol;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;

// The error of a field that did not arrive (or arrived only with another wire type).
[[noreturn]] void throwMissingField(const char* name);
// The error of an enumeration value outside its range.
[[noreturn]] void throwInvalidEnum(int32_t value, const char* enumName);
// The error of a map whose element wire types are not the declared ones.
[[noreturn]] void throwMapTypes();

inline std::size_t hashCombine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// ---- codecs: one per IDL type, giving its wire type and how a value is read and written.

template <class T, TType Wire>
struct ScalarCodec {
    using value_type = T;
    static constexpr TType wireType = Wire;
};

struct I32 : ScalarCodec<int32_t, apache::thrift::protocol::T_I32> {
    static uint32_t read(TProtocol& p, int32_t& v) { return p.readI32(v); }
    static uint32_t write(TProtocol& p, int32_t v) { return p.writeI32(v); }
    static void print(std::ostream& out, int32_t v) { out << v; }
};

struct I64 : ScalarCodec<int64_t, apache::thrift::protocol::T_I64> {
    static uint32_t read(TProtocol& p, int64_t& v) { return p.readI64(v); }
    static uint32_t write(TProtocol& p, int64_t v) { return p.writeI64(v); }
    static void print(std::ostream& out, int64_t v) { out << v; }
};

struct Double : ScalarCodec<double, apache::thrift::protocol::T_DOUBLE> {
    static uint32_t read(TProtocol& p, double& v) { return p.readDouble(v); }
    static uint32_t write(TProtocol& p, double v) { return p.writeDouble(v); }
    static void print(std::ostream& out, double v) { out << v; }
};

struct Bool : ScalarCodec<bool, apache::thrift::protocol::T_BOOL> {
    static uint32_t read(TProtocol& p, bool& v) { return p.readBool(v); }
    static uint32_t write(TProtocol& p, bool v) { return p.writeBool(v); }
    static void print(std::ostream& out, bool v) { out << (v ? "true" : "false"); }
};

struct String : ScalarCodec<std::string, apache::thrift::protocol::T_STRING> {
    static uint32_t read(TProtocol& p, std::string& v) { return p.readString(v); }
    static uint32_t write(TProtocol& p, const std::string& v) { return p.writeString(v); }
    static void print(std::ostream& out, const std::string& v) { out << v; }
};

// Byte strings travel like strings in the binary and compact protocols; the distinct codec keeps
// the distinction for protocols that encode them differently.
struct Binary : ScalarCodec<std::string, apache::thrift::protocol::T_STRING> {
    static uint32_t read(TProtocol& p, std::string& v) { return p.readBinary(v); }
    static uint32_t write(TProtocol& p, const std::string& v) { return p.writeBinary(v); }
    static void print(std::ostream& out, const std::string& v) { out << v; }
};

// Enumerations travel as i32; a value outside the enumeration fails the read. E provides
// enumTraits(E{}) with name, valid(int32_t) and valueName(E).
template <class E>
struct Enum : ScalarCodec<E, apache::thrift::protocol::T_I32> {
    static uint32_t read(TProtocol& p, E& v) {
        int32_t raw = 0;
        const uint32_t n = p.readI32(raw);
        if (!enumTraits(E{}).valid(raw)) {
            throwInvalidEnum(raw, enumTraits(E{}).name);
        }
        v = static_cast<E>(raw);
        return n;
    }
    static uint32_t write(TProtocol& p, E v) { return p.writeI32(static_cast<int32_t>(v)); }
    static void print(std::ostream& out, E v) { out << enumTraits(E{}).valueName(v); }
};

template <class S>
struct Struct : ScalarCodec<S, apache::thrift::protocol::T_STRUCT> {
    static uint32_t read(TProtocol& p, S& v) { return v.read(&p); }
    static uint32_t write(TProtocol& p, const S& v) { return v.write(&p); }
    static void print(std::ostream& out, const S& v) { v.printTo(out); }
};

// Maps are held ordered, so equality and hashing do not depend on arrival order. A key that
// comes twice keeps its last value.
template <class K, class V>
struct Map
    : ScalarCodec<std::map<typename K::value_type, typename V::value_type>, apache::thrift::protocol::T_MAP> {
    using value_type = std::map<typename K::value_type, typename V::value_type>;
    static uint32_t read(TProtocol& p, value_type& v) {
        TType keyType{};
        TType valueType{};
        uint32_t size = 0;
        uint32_t n = p.readMapBegin(keyType, valueType, size);
        // An empty compact map carries no element types, so only a non-empty one is checked;
        // reading elements of another type as ours would only produce garbage.
        if (size > 0 && (keyType != K::wireType || valueType != V::wireType)) {
            throwMapTypes();
        }
        v.clear();
        for (uint32_t i = 0; i < size; ++i) {
            typename K::value_type key{};
            typename V::value_type value{};
            n += K::read(p, key);
            n += V::read(p, value);
            v.insert_or_assign(std::move(key), std::move(value));
        }
        return n + p.readMapEnd();
    }
    static uint32_t write(TProtocol& p, const value_type& v) {
        uint32_t n = p.writeMapBegin(K::wireType, V::wireType, static_cast<uint32_t>(v.size()));
        for (const auto& [key, value] : v) {
            n += K::write(p, key);
            n += V::write(p, value);
        }
        return n + p.writeMapEnd();
    }
    static void print(std::ostream& out, const value_type& v) {
        out << '{';
        bool first = true;
        for (const auto& [key, value] : v) {
            out << (first ? "" : ", ");
            K::print(out, key);
            out << ": ";
            V::print(out, value);
            first = false;
        }
        out << '}';
    }
};

// ---- field tables

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class C, class Owner, class M>
struct Field {
    using Codec = C;
    static constexpr bool optional = IsOptional<M>::value;
    int16_t id;
    const char* name;
    M Owner::*member;
};

// A field of struct Owner: required when the member is a plain value, optional when it is a
// std::optional.
template <class C, class Owner, class M>
constexpr Field<C, Owner, M> field(int16_t id, const char* name, M Owner::*member) {
    return {id, name, member};
}

template <class S>
concept ThriftStruct = requires {
    { S::kTypeName } -> std::convertible_to<const char*>;
    S::fields();
};

template <ThriftStruct S>
uint32_t writeStruct(TProtocol& p, const S& s) {
    apache::thrift::protocol::TOutputRecursionTracker tracker(p);
    uint32_t n = p.writeStructBegin(S::kTypeName);
    std::apply(
        [&](const auto&... f) {
            [[maybe_unused]] auto one = [&](const auto& fd) {
                using FD = std::decay_t<decltype(fd)>;
                const auto& member = s.*(fd.member);
                if constexpr (FD::optional) {
                    if (!member) {
                        return;  // absent optional fields are left out entirely
                    }
                    n += p.writeFieldBegin(fd.name, FD::Codec::wireType, fd.id);
                    n += FD::Codec::write(p, *member);
                } else {
                    n += p.writeFieldBegin(fd.name, FD::Codec::wireType, fd.id);
                    n += FD::Codec::write(p, member);
                }
                n += p.writeFieldEnd();
            };
            (one(f), ...);
        },
        S::fields());
    n += p.writeFieldStop();
    return n + p.writeStructEnd();
}

// Reads into a fresh value and assigns it only when the read succeeded, so a failed read leaves
// nothing of the struct behind.
template <ThriftStruct S>
uint32_t readStruct(TProtocol& p, S& out) {
    apache::thrift::protocol::TInputRecursionTracker tracker(p);
    constexpr std::size_t count = std::tuple_size_v<decltype(S::fields())>;
    S value{};
    std::array<bool, count + 1> seen{};  // +1: a struct without fields
    std::string name;
    uint32_t n = p.readStructBegin(name);
    for (;;) {
        TType type{};
        int16_t id = 0;
        n += p.readFieldBegin(name, type, id);
        if (type == apache::thrift::protocol::T_STOP) {
            break;
        }
        bool handled = false;
        std::apply(
            [&](const auto&... f) {
                std::size_t index = 0;
                [[maybe_unused]] auto one = [&](const auto& fd) {
                    using FD = std::decay_t<decltype(fd)>;
                    if (!handled && fd.id == id && FD::Codec::wireType == type) {
                        auto& member = value.*(fd.member);
                        if constexpr (FD::optional) {
                            typename FD::Codec::value_type v{};
                            n += FD::Codec::read(p, v);
                            member = std::move(v);
                        } else {
                            n += FD::Codec::read(p, member);
                        }
                        seen[index] = true;
                        handled = true;
                    }
                    ++index;
                };
                (one(f), ...);
            },
            S::fields());
        if (!handled) {
            n += p.skip(type);
        }
        n += p.readFieldEnd();
    }
    n += p.readStructEnd();
    std::apply(
        [&](const auto&... f) {
            std::size_t index = 0;
            [[maybe_unused]] auto one = [&](const auto& fd) {
                if (!std::decay_t<decltype(fd)>::optional && !seen[index]) {
                    throwMissingField(fd.name);
                }
                ++index;
            };
            (one(f), ...);
        },
        S::fields());
    out = std::move(value);
    return n;
}

// ---- hashing and description

template <class T>
std::size_t hashValue(const T& v);

template <class K, class V>
std::size_t hashValue(const std::map<K, V>& m) {
    std::size_t seed = m.size();
    for (const auto& [key, value] : m) {
        seed = hashCombine(seed, hashValue(key));
        seed = hashCombine(seed, hashValue(value));
    }
    return seed;
}

template <class T>
std::size_t hashValue(const std::optional<T>& v) {
    std::size_t seed = v.has_value() ? 1 : 0;
    return v ? hashCombine(seed, hashValue(*v)) : seed;
}

template <class T>
std::size_t hashValue(const T& v) {
    if constexpr (ThriftStruct<T>) {
        return v.hash();
    } else if constexpr (std::is_enum_v<T>) {
        return std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(v));
    } else {
        return std::hash<T>{}(v);
    }
}

template <ThriftStruct S>
std::size_t hashStruct(const S& s) {
    std::size_t seed = 0;
    std::apply([&](const auto&... f) { ((seed = hashCombine(seed, hashValue(s.*(f.member)))), ...); },
               S::fields());
    return seed;
}

// "Name(field=value, field=value)"; an absent optional field prints as "<null>".
template <ThriftStruct S>
void describeStruct(std::ostream& out, const S& s) {
    out << S::kTypeName << '(';
    bool first = true;
    std::apply(
        [&](const auto&... f) {
            [[maybe_unused]] auto one = [&](const auto& fd) {
                using FD = std::decay_t<decltype(fd)>;
                out << (first ? "" : ", ") << fd.name << '=';
                first = false;
                const auto& member = s.*(fd.member);
                if constexpr (FD::optional) {
                    if (member) {
                        FD::Codec::print(out, *member);
                    } else {
                        out << "<null>";
                    }
                } else {
                    FD::Codec::print(out, member);
                }
            };
            (one(f), ...);
        },
        S::fields());
    out << ')';
}

template <ThriftStruct S>
std::string describe(const S& s) {
    std::ostringstream out;
    describeStruct(out, s);
    return out.str();
}

}  // namespace ThriftWire

// The members every struct of the service declares; the table itself comes from fields().
#define THRIFT_WIRE_STRUCT(Type)                                       \
    static constexpr const char* kTypeName = #Type;                    \
    bool operator==(const Type&) const = default;                      \
    uint32_t read(apache::thrift::protocol::TProtocol* iprot) {        \
        return ThriftWire::readStruct(*iprot, *this);                  \
    }                                                                  \
    uint32_t write(apache::thrift::protocol::TProtocol* oprot) const { \
        return ThriftWire::writeStruct(*oprot, *this);                 \
    }                                                                  \
    std::size_t hash() const { return ThriftWire::hashStruct(*this); } \
    void printTo(std::ostream& out) const { ThriftWire::describeStruct(out, *this); }

template <ThriftWire::ThriftStruct S>
struct std::hash<S> {
    std::size_t operator()(const S& s) const { return s.hash(); }
};
