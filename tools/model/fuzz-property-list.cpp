// libFuzzer target of the walk that runs before any property-list parser: whatever bytes it
// lets through, libplist must build a tree no deeper than the walk's limit and with no more
// nodes than it allows, or the walk and the parser disagree about the bytes and the stack
// guard is void; and every key and text of the tree must read without tripping libplist's own
// assertions, as the program's converters read them. Built with -DPAVRONDEL_FUZZ=ON and clang
// (see tools/model/CMakeLists.txt).
#include "model/PropertyListCheck.h"
#include "platform/CommandLineCheck.h"

#include <plist/plist.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
    // The tree's container depth and node count, walked with a stack of our own.
    std::vector<std::pair<plist_t, int>> pending{{root, 1}};
    std::uint64_t nodes = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        ++nodes;
        const plist_type type = plist_get_node_type(node);
        if (type == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            std::free(text);
        }
        if (type != PLIST_ARRAY && type != PLIST_DICT) continue;
        if (depth > PropertyListCheck::kMaxDepth) std::abort();
        if (type == PLIST_ARRAY) {
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
                pending.emplace_back(plist_array_get_item(node, i), depth + 1);
        } else {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                std::free(key);
                if (!item) break;
                pending.emplace_back(item, depth + 1);
            }
            std::free(it);
        }
    }
    if (nodes > std::uint64_t(size) + PropertyListCheck::kSpareNodes + 1) std::abort();
    plist_free(root);
    return 0;
}
