// libFuzzer target of the walk that runs before any property-list parser: whatever bytes it
// lets through, libplist must build a tree no deeper than the walk's limit and no larger than its
// budget (nodes, and bytes of texts, keys and data, every copy counted), or the walk and the
// parser disagree about the bytes and the guards are void; and every key and text of the tree
// must read without tripping libplist's own assertions, as the program's converters read them.
// Built with -DPAVRONDEL_FUZZ=ON and clang (see tools/model/CMakeLists.txt).
#include "model/PropertyListCheck.h"
#include "platform/CommandLineCheck.h"

#include <plist/plist.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    CommandLineCheck::checkFuzzerArguments(*argc, *argv,
                                           "usage: fuzz-property-list [-flag=value ...] [CORPUS_FOLDER ...]\n"
                                           "  libFuzzer's flags; -help=1 lists them\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.isEmpty() || PropertyListCheck::check(bytes) != PropertyListCheck::Problem::None) return 0;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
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
