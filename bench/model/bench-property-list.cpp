// Property lists read through the program's own reading beside libplist's own parse of the same
// bytes (the bare baseline), measured in the same run at growing sizes: binary lists, which
// libplist builds without an index, so any reading that finds items by their position grows
// with the square of the list. With reading in a straight line, the microseconds per item stay
// flat as the list grows, and so does the ratio to the parse.
//   list:  {"items": [0, 1, ... n-1]}, n distinct integers, read by PropertyList::fromData
//          (the depth and size check, libplist's parse, the conversion into Qt values);
//   keyed: a keyed archive whose root is a dictionary of n paths to n data objects, read as the
//          archive reader reads one: PropertyList::parse, the objects table, the dictionary
//          walker and the data walker for every value. Beside it, the hash table that walker
//          fills, alone: the part of the keyed figures that grows as memory outgrows the caches.
// XML lists, one dictionary of n keys (n from 20,000 up), each key's value an integer, read by
// PropertyList::parse (the program's XML reading, then libplist's binary parse of what it read,
// the tree freed) beside libplist's own XML parse of n ordinary distinct keys of the same size
// (the baseline), for each way of writing the keys (see tests/support/CrowdedPropertyList.h):
// distinct, quoted repeats, one bucket of libplist's hash, character data, entities. The check
// alone (PropertyListCheck::check: the reading without the tree) is printed beside it. No form
// costs more than twice the baseline at any size, and the check costs at most a quarter of it.
// Memory freed by one run is kept for the next (mallopt): otherwise a list's larger buffers are
// fresh pages on every run, whose cost on a virtual machine is high and erratic and would hide
// the reading behind it. The parse and the program's read are measured alike.
// Usage: bench-property-list [--max N]  (default 1000000: lists of 20,000 up to N items)
#include "model/PropertyList.h"
#include "model/PropertyListCheck.h"
#include "model/commonController.h"
#include "platform/CommandLineCheck.h"
#include "support/CrowdedPropertyList.h"
#include "support/LongPropertyList.h"

#include <plist/plist.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of three runs, so that a hiccup of the machine does not bend the line.
double bestOf(const std::function<void()>& work) {
    return std::min({secondsOf(work), secondsOf(work), secondsOf(work)});
}

QByteArray listOf(quint64 items) { return LongPropertyList::withDistinctIntegers({}, "items", items); }

// {"$top": {"root": UID 1}, "$objects": ["$null", dictionary, class, n paths, n data]}.
QByteArray keyedArchiveOf(quint64 entries) {
    LongPropertyList::Writer w;
    std::vector<quint64> objects = w.keyedDictionaryHead(3, entries, "NSMutableDictionary");
    for (quint64 i = 0; i < entries; ++i) objects.push_back(w.text("attachment/f" + QByteArray::number(i)));
    for (quint64 i = 0; i < entries; ++i) objects.push_back(w.data("file " + QByteArray::number(i)));
    const quint64 top = w.dictionary({{"root", w.uid(1)}});
    return w.finish(w.dictionary({{"$top", top}, {"$objects", w.array(objects)}}));
}

// libplist's parse alone, the tree freed.
void bareParse(const QByteArray& bytes) {
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root) std::abort();
    plist_free(root);
}

// The program's reading of an XML list of n keys, the tree freed.
void readXml(const QByteArray& bytes) {
    plist_t parsed = PropertyList::parse(bytes);
    if (!parsed) std::abort();
    plist_free(parsed);
}

void checkXml(const QByteArray& bytes) {
    if (PropertyListCheck::check(bytes) != PropertyListCheck::Problem::None) std::abort();
}

void readList(const QByteArray& bytes, quint64 items) {
    const std::optional<QVariant> value = PropertyList::fromData(bytes);
    if (!value || quint64(value->toMap().value(QStringLiteral("items")).toList().size()) != items) std::abort();
}

void walkKeyedArchive(const QByteArray& bytes, quint64 entries) {
    plist_t parsed = PropertyList::parse(bytes);
    if (!parsed) std::abort();
    {
        const KeyedArchiveObjects objects(plist_dict_get_item(parsed, "$objects"));
        plist_t rootUID = plist_dict_get_item(plist_dict_get_item(parsed, "$top"), "root");
        std::optional<QHash<QString, plist_t>> dictionary;
        if (!commonController::kaGetValueFromUID_NSDictionary(rootUID, objects, dictionary)) std::abort();
        quint64 read = 0;
        for (plist_t value : *dictionary) {
            std::optional<QByteArray> data;
            read += commonController::kaGetValueFromObject_NSData(value, objects, data);
        }
        if (read != entries) std::abort();
    }
    plist_free(parsed);
}

// The dictionary the walker gives, alone: the same n paths into a hash table, each value then
// visited in the table's order. Its cost per item grows as the table outgrows the processor's
// caches, with no reading at all; the keyed walk's does the same.
void hashTableAlone(quint64 entries) {
    QHash<QString, plist_t> table;
    table.reserve(qsizetype(entries));
    for (quint64 i = 0; i < entries; ++i)
        table.insert(QString::fromUtf8("attachment/f" + QByteArray::number(i)), &table);
    quint64 visited = 0;
    for (plist_t value : table) visited += value != nullptr;
    if (visited != entries) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: bench-property-list [--max N]\n"
        "  times binary property lists of 20,000 up to N items (default 1000000) read through\n"
        "  PropertyList and through the keyed-archive walkers, each beside libplist's own parse\n"
        "  of the same bytes; then XML dictionaries of as many keys, written in ways that cost\n"
        "  libplist's XML parser the most, read through PropertyList beside libplist's parse of\n"
        "  ordinary keys\n",
        {{"--max", true}});
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    quint64 maxItems = 1000000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--max") == 0 && i + 1 < argc)
            maxItems = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strncmp(argv[i], "--max=", 6) == 0)
            maxItems = std::strtoull(argv[i] + 6, nullptr, 10);
    }
    if (maxItems < 20000 || maxItems > 20000000) {
        std::fputs(commandLine.usage().c_str(), stderr);
        return 2;
    }
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::printf("%-6s %9s %7s %15s %8s %15s %8s %8s %13s %8s\n", "list", "items", "MB", "libplist parse",
                "us/item", "program's read", "us/item", "x parse", "hash table", "us/item");
    const quint64 sizes[] = {20000,   50000,   100000,  200000,   500000,
                             1000000, 2000000, 5000000, 10000000, 20000000};
    for (const char* kind : {"list", "keyed"}) {
        for (const quint64 items : sizes) {
            if (items > maxItems) break;
            const bool keyed = std::strcmp(kind, "keyed") == 0;
            const QByteArray bytes = keyed ? keyedArchiveOf(items) : listOf(items);
            const double parse = bestOf([&] { bareParse(bytes); });
            const double read =
                bestOf([&] { keyed ? walkKeyedArchive(bytes, items) : readList(bytes, items); });
            std::printf("%-6s %9llu %7.1f %15.3f %8.3f %15.3f %8.3f %8.1f", kind, (unsigned long long)items,
                        double(bytes.size()) / double(1 << 20), parse, parse * 1e6 / double(items), read,
                        read * 1e6 / double(items), read / parse);
            if (keyed) {
                const double hash = bestOf([&] { hashTableAlone(items); });
                std::printf(" %13.3f %8.3f", hash, hash * 1e6 / double(items));
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    using CrowdedPropertyList::Kind;
    const struct {
        const char* name;
        Kind kind;
    } forms[] = {{"distinct", Kind::Distinct},
                 {"quoted", Kind::QuotedRepeats},
                 {"bucket", Kind::OneBucket},
                 {"cdata", Kind::CharacterData},
                 {"entity", Kind::Entities}};
    std::printf(
        "\nXML dictionaries: the program's read and its check beside libplist's parse of ordinary keys\n");
    std::printf("%-8s %9s %7s %15s %8s %15s %8s %8s %10s %8s\n", "keys", "count", "MB", "libplist parse",
                "us/key", "program's read", "us/key", "x parse", "check", "x parse");
    for (const quint64 keys : sizes) {
        if (keys > maxItems) break;
        const QByteArray plain = CrowdedPropertyList::xml(Kind::Distinct, keys);
        const double parse = bestOf([&] { bareParse(plain); });
        for (const auto& form : forms) {
            const QByteArray bytes = CrowdedPropertyList::xml(form.kind, keys);
            const double read = bestOf([&] { readXml(bytes); });
            const double check = bestOf([&] { checkXml(bytes); });
            std::printf("%-8s %9llu %7.1f %15.3f %8.3f %15.3f %8.3f %8.2f %10.3f %8.2f\n", form.name,
                        (unsigned long long)keys, double(bytes.size()) / double(1 << 20), parse,
                        parse * 1e6 / double(keys), read, read * 1e6 / double(keys), read / parse,
                        check * 1e6 / double(keys), check / parse);
            std::fflush(stdout);
        }
    }
    return 0;
}
