// libFuzzer target of the deleted-row scanner: the input is a database image. Every row the
// scan finds is encoded as its JSON text, so the column reads and the overflow assembly run
// too. Built with -DPAVRONDEL_FUZZ=ON and clang (see tools/model/CMakeLists.txt).
#include "model/SqliteRecordCarver.h"
#include "model/SqliteRowJson.h"
#include "platform/CommandLineCheck.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    CommandLineCheck::checkFuzzerArguments(*argc, *argv,
                                           "usage: fuzz-sqlite-carver [-flag=value ...] [CORPUS_FOLDER ...]\n"
                                           "  libFuzzer's flags; -help=1 lists them\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's length, so that AddressSanitizer sees any read past it.
    std::vector<std::uint8_t> image(data, data + size);
    SqliteRecordCarver carver(image.data(), image.size());
    carver.setDiagnostics(nullptr);
    static volatile std::size_t sink = 0;
    std::size_t total = 0;
    carver.scan([](std::uint64_t) { return false; },
                [&](const CarvedRow& row) {
                    for (std::size_t i = 0; i < row.columnCount; ++i) {
                        const CarvedColumn& c = row.columns[i];
                        // Touch every byte a column claims.
                        for (std::size_t b = 0; b < c.length; ++b) total += c.bytes[b];
                    }
                    total += carvedRowJson(row).size();
                });
    sink = sink + total;  // keeps the reads from being optimised away
    return 0;
}
