// The deleted-row scanner's time on images laid out to make it work hard, beside its time on
// random bytes of the same size (the bare baseline), measured in the same run at growing sizes:
// with linear work the seconds per megabyte stay flat as the image grows. Each row found is
// encoded as its JSON text, as the readers and pavrondel-carve get it, and the text's size is
// shown: it too must grow with the image, not faster.
//   overflow cells: every 48th byte of free space starts a cell whose payload claims nearly the
//                   whole image, its overflow page inside the file (each one's buffer as large
//                   as the image);
//   cells to end:   every 48th byte of free space starts a cell whose text claims the rest of
//                   the image, past the local limit, with no overflow page named;
//   block chains:   65,536-byte table leaf pages whose free-block chains link every 4 bytes to
//                   blocks reaching the page's end (each block's walk as long as the page).
// Usage: bench-carver-hostile [--max-mb N]  (default 32: images of 1, 2, 4, ... 32 MB)
#include "model/SqliteRecordCarver.h"
#include "model/SqliteRowJson.h"
#include "platform/CommandLineCheck.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

void putBe16(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) {
    image[at] = std::uint8_t(v >> 8);
    image[at + 1] = std::uint8_t(v);
}

void putBe32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// A database header of `pageSize` and the page count of `bytes`, then `bytes` of zeros.
std::vector<std::uint8_t> headerOnly(std::uint32_t pageSize, std::size_t bytes) {
    std::vector<std::uint8_t> image(bytes, 0);
    std::memcpy(image.data(), "SQLite format 3", 16);
    putBe16(image, 16, pageSize == 65536 ? 1 : pageSize);
    image[18] = image[19] = 1;
    image[21] = 64;
    image[22] = image[23] = 32;
    putBe32(image, 28, std::uint32_t(bytes / pageSize));
    return image;
}

std::vector<std::uint8_t> randomImage(std::size_t bytes) {
    std::vector<std::uint8_t> image = headerOnly(4096, bytes);
    std::mt19937_64 random(7);
    for (std::size_t i = 4096; i + 8 <= bytes; i += 8) {
        const std::uint64_t v = random();
        std::memcpy(image.data() + i, &v, 8);
    }
    return image;
}

// A varint of exactly `width` bytes (leading groups of zeros), so that every slot is alike.
void putVarint(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) out.push_back(std::uint8_t((v >> (7 * i)) & 0x7f) | (i ? 0x80 : 0));
}

std::vector<std::uint8_t> overflowCells(std::size_t bytes) {
    constexpr std::uint32_t ps = 512;
    std::vector<std::uint8_t> image = headerOnly(ps, bytes);
    // With 512-byte pages a payload whose remainder past 39 modulo 508 exceeds 438 keeps 39
    // bytes on its page, and the overflow page's number follows them.
    std::uint64_t payload = bytes - 1000;
    while ((payload - 39) % 508 <= 438) --payload;
    std::vector<std::uint8_t> slot;
    putVarint(slot, payload, 4);
    slot.insert(slot.end(), {1, 8, 0, 0});  // row id; header size; two NULLs
    putVarint(slot, 2 * (payload - 8) + 12, 5);
    slot.resize(44, 0);
    slot.insert(slot.end(), {0, 0, 0, 2});
    for (std::size_t page = ps; page + ps <= bytes; page += ps)
        for (std::size_t at = 16; at + slot.size() <= ps; at += 48)
            std::memcpy(image.data() + page + at, slot.data(), slot.size());
    return image;
}

std::vector<std::uint8_t> cellsToTheEnd(std::size_t bytes) {
    constexpr std::uint32_t ps = 512;
    std::vector<std::uint8_t> image = headerOnly(ps, bytes);
    for (std::size_t page = ps; page + ps <= bytes; page += ps) {
        for (std::size_t at = 16; at + 48 <= ps; at += 48) {
            // The longest payload from here to the image's end that keeps 39 bytes on the page;
            // the overflow page's number after them is left zero.
            std::uint64_t payload = bytes - (page + at) - 5;
            while ((payload - 39) % 508 <= 438) --payload;
            std::vector<std::uint8_t> slot;
            putVarint(slot, payload, 4);
            slot.insert(slot.end(), {1, 8, 0, 0});  // row id; header size; two NULLs
            putVarint(slot, 2 * (payload - 8) + 13, 5);
            slot.resize(48, 'a');
            std::fill(slot.end() - 4, slot.end(), 0);
            std::memcpy(image.data() + page + at, slot.data(), slot.size());
        }
    }
    return image;
}

std::vector<std::uint8_t> blockChains(std::size_t bytes) {
    constexpr std::uint32_t ps = 65536;
    std::vector<std::uint8_t> image = headerOnly(ps, bytes);
    for (std::size_t page = ps; page + ps <= bytes; page += ps) {
        image[page] = 13;
        putBe16(image, page + 1, 8);
        for (std::uint32_t block = 8; block + 8 < ps; block += 4) {
            putBe16(image, page + block, block + 4);
            putBe16(image, page + block + 2, ps - block);
        }
    }
    return image;
}

struct Figure {
    double seconds;
    unsigned long long rows;
    unsigned long long assembled;
    unsigned long long json;
};

Figure timeScan(const std::vector<std::uint8_t>& image) {
    SqliteRecordCarver carver(image.data(), image.size());
    carver.setDiagnostics(nullptr);
    unsigned long long rows = 0, json = 0;
    const auto start = std::chrono::steady_clock::now();
    carver.scan({}, [&](const CarvedRow& row) {
        ++rows;
        json += carvedRowJson(row).size() + 1;
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, rows, carver.assembledBytes(), json};
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineCheck commandLine(
        "usage: bench-carver-hostile [--max-mb N]\n"
        "  times the deleted-row scanner (with the rows' JSON texts) on crafted images of 1 MB up\n"
        "  to N MB (default 32), each beside random bytes of the same size\n",
        {{"--max-mb", true}});
    if (const int exitCode = commandLine.check(argc, argv); exitCode >= 0) return exitCode;
    std::size_t maxMb = 32;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--max-mb") == 0 && i + 1 < argc)
            maxMb = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strncmp(argv[i], "--max-mb=", 9) == 0)
            maxMb = std::strtoul(argv[i] + 9, nullptr, 10);
    }
    if (maxMb < 1 || maxMb > 4096) {
        std::fputs(commandLine.usage().c_str(), stderr);
        return 2;
    }
    std::printf("%-16s %6s %9s %9s %10s %13s %10s\n", "image", "MB", "seconds", "s per MB", "rows",
                "assembled MB", "JSON MB");
    for (std::size_t mb = 1; mb <= maxMb; mb *= 2) {
        const std::size_t bytes = mb << 20;
        const struct {
            const char* name;
            std::vector<std::uint8_t> (*make)(std::size_t);
        } images[] = {{"random (bare)", randomImage},
                      {"overflow cells", overflowCells},
                      {"cells to end", cellsToTheEnd},
                      {"block chains", blockChains}};
        for (const auto& kind : images) {
            // Pages of 65,536 bytes need an image of two at least.
            if (kind.make == blockChains && bytes < (std::size_t(2) << 16)) continue;
            const Figure f = timeScan(kind.make(bytes));
            std::printf("%-16s %6zu %9.3f %9.4f %10llu %13.1f %10.1f\n", kind.name, mb, f.seconds,
                        f.seconds / double(mb), f.rows, double(f.assembled) / double(1 << 20),
                        double(f.json) / double(1 << 20));
        }
    }
    return 0;
}
