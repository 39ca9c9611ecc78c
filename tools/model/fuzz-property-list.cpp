// libFuzzer target of the program's property-list reading (PropertyList::parse: the walk before
// libplist's binary parser, and the program's own reading of the XML form): whatever bytes it
// reads must give a tree no deeper than the walk's limit and no larger than its budget (nodes,
// and bytes of texts, keys and data, every copy counted), or the guards are void; every key and
// text of the tree must read without tripping libplist's own assertions, as the program's
// converters read them; and an XML list must read exactly as libplist's own XML parser reads it
// (the same tree, or nothing from either), with the check alone agreeing with the reading.
// Built with -DPAVRONDEL_FUZZ=ON and clang (see tools/model/CMakeLists.txt).
#include "model/PropertyList.h"
#include "model/PropertyListCheck.h"
#include "platform/CommandLineCheck.h"

#include <plist/plist.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    CommandLineCheck::checkFuzzerArguments(*argc, *argv,
                                           "usage: fuzz-property-list [-flag=value ...] [CORPUS_FOLDER ...]\n"
                                           "  libFuzzer's flags; -help=1 lists them\n");
    return 0;
}

namespace {

// A tree as libplist writes it in the binary form (equal trees, equal bytes), the tree freed.
std::string binaryOf(plist_t node) {
    if (!node) return {};
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(node);
    return out;
}

// The program's reading of an XML list against libplist's own (small inputs: its slow cases
// cannot show at a fuzzer's sizes). Bytes holding a NUL, or nesting past the limit, are the
// program's to refuse whatever libplist makes of them.
void compareWithLibplist(const QByteArray& bytes) {
    PropertyListCheck::Problem problem = PropertyListCheck::Problem::None;
    const std::string ours = binaryOf(PropertyList::parse(bytes, &problem));
    if (PropertyListCheck::check(bytes) != problem) std::abort();
    if (problem == PropertyListCheck::Problem::TooDeep || bytes.contains('\0')) return;
    plist_t theirs = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &theirs);
    if (ours != binaryOf(theirs)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.isEmpty()) return 0;
    if (!bytes.startsWith("bplist")) compareWithLibplist(bytes);
    plist_t root = PropertyList::parse(bytes);
    if (!root) return 0;
    // The tree's container depth, node count and bytes, walked with a stack of our own.
    std::vector<std::pair<plist_t, int>> pending{{root, 1}};
    std::uint64_t nodes = 0;
    std::uint64_t bytesBuilt = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        ++nodes;
        const plist_type type = plist_get_node_type(node);
        if (type == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            if (text) bytesBuilt += std::strlen(text);
            std::free(text);
        } else if (type == PLIST_DATA) {
            uint64_t length = 0;
            plist_get_data_ptr(node, &length);
            bytesBuilt += length;
        }
        if (type != PLIST_ARRAY && type != PLIST_DICT) continue;
        if (depth > PropertyListCheck::kMaxDepth) std::abort();
        if (type == PLIST_ARRAY) {
            // The iterator, not plist_array_get_item: a parsed array has no index to jump in.
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            for (plist_t item = nullptr; it;) {
                plist_array_next_item(node, it, &item);
                if (!item) break;
                pending.emplace_back(item, depth + 1);
            }
            std::free(it);
        } else {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (key) {
                    bytesBuilt += std::strlen(key);
                    ++nodes;  // the key is a node of its own, as the walk counts it
                }
                std::free(key);
                if (!item) break;
                pending.emplace_back(item, depth + 1);
            }
            std::free(it);
        }
    }
    const PropertyListCheck::Unfolded budget = PropertyListCheck::budgetFor(size);
    if (nodes > budget.nodes || bytesBuilt > budget.bytes) std::abort();
    plist_free(root);
    return 0;
}
