#include "model/SqliteRecordCarver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <new>

namespace {

// Header of a table b-tree leaf page.
constexpr std::uint8_t kTableLeafPage = 13;
constexpr std::size_t kFileHeaderLength = 100;
// The header of a b-tree leaf page, before its cell pointer array.
constexpr std::size_t kLeafHeaderLength = 8;
// The last bytes of a page that are never the start of a candidate.
constexpr std::size_t kPageTail = 10;

inline std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }

inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The hot path of the byte-by-byte slide: most positions are rejected after one or two
// one-byte varints, so that case is kept to a compare and a load.
inline unsigned readVarint(const std::uint8_t* image, std::size_t length, std::size_t pos,
                           std::uint64_t* value) {
    if (pos >= length) return 0;
    std::uint8_t byte = image[pos];
    if (byte < 0x80) {
        *value = byte;
        return 1;
    }
    const std::size_t available = length - pos;
    std::uint64_t v = byte & 0x7f;
    for (unsigned i = 1; i < 8; ++i) {
        if (i >= available) return 0;
        byte = image[pos + i];
        v = (v << 7) | (byte & 0x7f);
        if (byte < 0x80) {
            *value = v;
            return i + 1;
        }
    }
    if (available < 9) return 0;
    *value = (v << 8) | image[pos + 8];
    return 9;
}

// Data bytes of a serial type; ~0 for the reserved types 10 and 11.
inline std::uint64_t serialTypeSize(std::uint64_t type) {
    static constexpr std::uint8_t kSmall[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0xff, 0xff};
    if (type < 12) return kSmall[type] == 0xff ? ~std::uint64_t(0) : kSmall[type];
    return (type - 12) / 2;
}

// Data bytes of the one-byte serial types, for the quick rejection of a position; the
// reserved types 10 and 11 get a size no payload can hold.
constexpr auto kOneByteTypeSize = [] {
    std::array<std::uint32_t, 128> sizes{};
    constexpr std::uint8_t small[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    for (std::uint32_t t = 0; t < 128; ++t) sizes[t] = t < 12 ? small[t] : (t - 12) / 2;
    sizes[10] = sizes[11] = 1u << 24;
    return sizes;
}();

inline std::uint8_t serialTypeKind(std::uint64_t type) {
    if (type < 12) return std::uint8_t(type);
    return (type & 1) ? 13 : 12;
}

std::int64_t readSignedBigEndian(const std::uint8_t* p, unsigned width) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v = (v << 8) | p[i];
    const unsigned shift = 64 - 8 * width;
    // Shift the sign bit of the stored width into bit 63, then back with sign extension.
    return std::int64_t(v << shift) >> shift;
}

}  // namespace

SqliteRecordCarver::SqliteRecordCarver(const std::uint8_t* image, std::size_t length)
    : image_(image), length_(image ? length : 0) {
    columns_.resize(kMaxColumnIndex + 1);
    carved_.resize(kMaxColumnIndex + 1);
    if (length_ < kFileHeaderLength) return;
    const std::uint32_t raw = be16(image_ + 16);
    const std::uint32_t pageSize = raw == 1 ? 65536 : raw;
    if (pageSize < 512 || pageSize > 65536 || !std::has_single_bit(pageSize)) return;
    // Reserved bytes at the end of each page shorten what overflow pages carry; the format
    // requires at least 480 usable bytes, below which the overflow arithmetic breaks down.
    const std::uint32_t usable = pageSize - image_[20];
    if (usable < 480) return;
    pageSize_ = pageSize;
    usableSize_ = usable;
    pageCount_ = be32(image_ + 28);
    valid_ = true;
}

unsigned SqliteRecordCarver::carver_read_varint(const std::uint8_t* image, std::size_t length,
                                                std::size_t pos, std::uint64_t* value) {
    if (!image) return 0;
    return readVarint(image, length, pos, value);
}

void SqliteRecordCarver::trace(const char* format, ...) const {
    if (!debug_ || !diagnostics_) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(diagnostics_, format, args);
    va_end(args);
}

bool SqliteRecordCarver::pageInFile(std::uint64_t pageNumber) const {
    return pageNumber >= 1 && pageNumber <= length_ / pageSize_;
}

std::uint64_t SqliteRecordCarver::scan(const PageHook& pageHook, const RowSink& sink) {
    if (!valid_) return 0;
    freeBlockRowCounter_ = 0;
    assembled_ = 0;
    assemblyLimit_ = kAssemblyFactor * std::uint64_t(length_) + kAssemblyAllowance;
    if (diagnostics_) {
        std::fprintf(diagnostics_, "page size: %u\n", pageSize_);
        std::fprintf(diagnostics_, "page count: %u\n", pageCount_);
    }
    std::uint64_t pagesFinished = 0;
    for (std::size_t start = 0; length_ - start >= pageSize_; start += pageSize_) {
        if (pageHook && pageHook(start)) {
            trace("stop requested before page at %zu\n", start);
            break;
        }
        carver_scan_page(start, sink);
        ++pagesFinished;
    }
    if (diagnostics_) {
        std::fprintf(diagnostics_, "pages scanned: %llu\n", static_cast<unsigned long long>(pagesFinished));
        std::fflush(diagnostics_);
    }
    return pagesFinished;
}

void SqliteRecordCarver::carver_scan_page(std::size_t pageStart, const RowSink& sink) {
    const std::uint8_t* page = image_ + pageStart;
    const bool tableLeaf = page[0] == kTableLeafPage;
    const std::uint32_t firstFreeBlock = tableLeaf ? be16(page + 1) : 0;
    const bool freeBlockMode = firstFreeBlock != 0 && firstFreeBlock + 4 <= pageSize_;
    trace("page at %zu: %s mode\n", pageStart, freeBlockMode ? "free-block" : "unallocated");
    const std::size_t last = pageStart + pageSize_ - kPageTail - 1;

    if (freeBlockMode && freeBlockWalk_ == FreeBlockWalk::WholePage) {
        scanFreeBlock(pageStart, pageStart, be16(page + firstFreeBlock + 2), sink);
        return;
    }
    if (freeBlockMode) {
        // The free blocks are where single deleted rows lie: SQLite writes a block's 4-byte
        // header (next block, size) over the first bytes of the freed cell and leaves the rest.
        // The chain is walked in its own order; it ends at 0, at a block whose header would lie
        // outside the page, or at a link that does not move past the block just walked (blocks
        // never overlap in a real chain), so that a hostile chain can neither loop, nor leave
        // the page, nor have a page's bytes walked more than once.
        std::uint32_t block = firstFreeBlock;
        while (true) {
            const std::uint32_t size = be16(page + block + 2);
            const std::uint32_t next = be16(page + block);
            trace("free block at %u: %u bytes, next %u\n", block, size, next);
            scanFreeBlock(pageStart, pageStart + block + 4, size, sink);
            if (next == 0 || next < block + std::max<std::uint32_t>(size, 4) || next + 4 > pageSize_) break;
            block = next;
        }
    }
    const std::uint32_t gapStart = std::uint32_t(kLeafHeaderLength + 2 * std::size_t(be16(page + 3)));
    const std::uint32_t contentStart = be16(page + 5) == 0 ? 65536 : be16(page + 5);
    if (tableLeaf && freeBlockWalk_ == FreeBlockWalk::Chain) {
        // A freed cell at the start of the cell content area gets a free block's header like
        // any other, but the content area's start then moves past it instead of the chain
        // taking it: the newest rows of a page, deleted, lie in the page's unused gap (between
        // the cell pointers and the cells), whether or not the page has a chain at all. The
        // block freed last ends where the content area starts now, the one freed before it
        // where that one starts, and so on down the gap.
        std::uint32_t end = std::min(contentStart, pageSize_);
        while (end >= gapStart + 4 + kMinPayloadLength) {
            std::uint32_t found = 0;  // never a block's start: the gap starts after the page header
            // The nearest start whose block reaches `end` and links on to 0 or past it.
            for (std::uint32_t q = end - 4 - kMinPayloadLength; q >= gapStart; --q) {
                const std::uint32_t next = be16(page + q);
                if (be16(page + q + 2) == end - q && (next == 0 || next >= end)) {
                    found = q;
                    break;
                }
            }
            if (found == 0) break;
            trace("freed block in the gap at %u: %u bytes\n", found, end - found);
            scanFreeBlock(pageStart, pageStart + found + 4, end - found, sink);
            end = found;
        }
    }
    if (freeBlockMode) {
        // Cells the page let go of without freeing them one by one stay whole in the gap.
        if (gapStart < contentStart) {
            const std::size_t gapEnd = std::min<std::size_t>(pageStart + contentStart, last + 1);
            scanUnallocated(pageStart + gapStart, gapEnd, pageStart, sink);
        }
        return;
    }
    scanUnallocated(pageStart, last + 1, pageStart, sink);
}

// Unallocated mode over the positions [from, end) of the page at `pageStart`.
void SqliteRecordCarver::scanUnallocated(std::size_t from, std::size_t end, std::size_t pageStart,
                                         const RowSink& sink) {
    for (std::size_t pos = from; pos < end; ++pos) {
        // Most positions fail on their first bytes. When the length, row id, header size
        // and first three serial types are one byte each (text, zeros), a row needs
        // length >= 10, a row id, a header of at least those three types, and room in the
        // length for the header and those three columns: tested in one branch, and only
        // positions that pass take the full test. (pos + 6 lies inside the page.)
        const std::uint8_t* b = image_ + pos;
        if (((b[0] | b[1] | b[2] | b[3] | b[4] | b[5]) & 0x80) == 0) {
            const std::uint32_t need =
                b[2] + kOneByteTypeSize[b[3]] + kOneByteTypeSize[b[4]] + kOneByteTypeSize[b[5]];
            if ((b[0] < kMinPayloadLength) | (b[1] == 0) | (b[2] < 4) | (need > b[0])) continue;
        }
        if (decode_row(pos, pageStart, Mode::Unallocated, 0)) dump_row(pos, Mode::Unallocated, sink);
    }
}

// Free-block mode from `from` with `budget` (a free block's size): every candidate uses up its
// length (its header, its data and the 4 bytes of the free block's header that cover its cell's
// start) and the walk goes on right after its data; the walk ends at the block's end.
void SqliteRecordCarver::scanFreeBlock(std::size_t pageStart, std::size_t from, std::uint64_t budget,
                                       const RowSink& sink) {
    const std::size_t pageLast = pageStart + pageSize_ - kPageTail - 1;
    // The earlier walk slid over the whole page; a block ends at its size, or at the page's end
    // when its size says more.
    const std::size_t last = freeBlockWalk_ == FreeBlockWalk::WholePage
                                 ? pageLast
                                 : std::min<std::size_t>(pageLast, from - 4 + budget - 1);
    // Below this budget no row fits, and the rest of the block needs no look.
    constexpr std::uint64_t kMinBudget = 4 + kMinPayloadLength;
    std::size_t pos = from;
    // A cell whose length took two bytes and its row id one lost its header-size byte to the
    // block's header, and its serial types start right at the block's fourth byte. Such a row
    // is taken when its record fills the block exactly and no row with its header there does.
    if (freeBlockWalk_ == FreeBlockWalk::Chain && pos <= last && budget >= kMinBudget) {
        const bool whole =
            decode_row(pos, pageStart, Mode::FreeBlock, budget) && headerSize_ + dataSize_ + 4 == budget;
        if (!whole && decode_row_covered_header(pos, pageStart, budget)) {
            dump_row(pos, Mode::FreeBlock, sink);
            return;
        }
    }
    while (pos <= last && budget >= kMinBudget) {
        // The quick rejection of the unallocated mode, for a record header at pos: its size,
        // then three one-byte serial types whose data must fit the budget.
        const std::uint8_t* b = image_ + pos;
        if (((b[0] | b[1] | b[2] | b[3]) & 0x80) == 0) {
            const std::uint64_t need =
                b[0] + kOneByteTypeSize[b[1]] + kOneByteTypeSize[b[2]] + kOneByteTypeSize[b[3]];
            if (b[0] < 4 || need > budget - 4) {
                ++pos;
                continue;
            }
        }
        if (!decode_row(pos, pageStart, Mode::FreeBlock, budget)) {
            ++pos;
            continue;
        }
        dump_row(pos, Mode::FreeBlock, sink);
        const std::uint64_t used = headerSize_ + dataSize_ + 4;
        if (used >= budget) break;
        budget -= used;
        // Adjacent freed cells share one block: the next one's cell starts where this data ends.
        pos += freeBlockWalk_ == FreeBlockWalk::WholePage ? used : headerSize_ + dataSize_;
    }
}

bool SqliteRecordCarver::decode_row(std::size_t pos, std::size_t pageStart, Mode mode, std::uint64_t budget) {
    const std::uint8_t* image = image_;
    const std::size_t length = length_;

    std::uint64_t payload;
    std::size_t headerStart;
    std::int64_t rowId;
    if (mode == Mode::Unallocated) {
        std::uint64_t v;
        const unsigned k = readVarint(image, length, pos, &v);
        if (k == 0 || v < kMinPayloadLength || v > length) return false;
        payload = v;
        const unsigned r = readVarint(image, length, pos + k, &v);
        if (r == 0 || v == 0) return false;
        rowId = std::int64_t(v);
        headerStart = pos + k + r;
    } else {
        // The free block's own 4-byte header has overwritten the cell's length and row id.
        if (budget < 4 + kMinPayloadLength) return false;
        payload = budget - 4;
        if (payload > length) return false;
        rowId = 1;
        headerStart = pos;
    }

    std::uint64_t headerSize;
    const unsigned hk = readVarint(image, length, headerStart, &headerSize);
    if (hk == 0 || headerSize < 2 || headerSize > pageSize_ || headerSize > payload) return false;
    const std::size_t headerEnd = headerStart + headerSize;
    if (headerEnd > length) return false;
    // The room left for the column data: exactly filled by a row in the unallocated mode,
    // an upper bound in free-block mode (where the payload length is only the free block's).
    const std::uint64_t dataLimit = payload - headerSize;
    const std::uint64_t dataBase = (headerStart - pos) + headerSize;

    // Overflow after the file format: with U usable bytes a page keeps at most U-35 bytes of
    // a table row's payload (header included) and spills the rest into a chain of pages, the
    // first of which is named by the 4 bytes right after the part kept on the page. That page
    // number is checked before the serial types: a long payload read from stray bytes rarely
    // survives it, and its serial types would be the costly part of the test.
    std::uint64_t local = 0;
    std::uint32_t overflowPage = 0;
    const std::uint64_t usable = usableSize_;
    const std::uint64_t maxLocal = usable - 35;
    if (payload > maxLocal) {
        const std::uint64_t minLocal = (usable - 12) * 32 / 255 - 23;
        const std::uint64_t k = minLocal + (payload - minLocal) % (usable - 4);
        local = k <= maxLocal ? k : minLocal;
        const std::size_t pointer = headerStart + local;
        // A real cell lies wholly inside its page.
        if (pointer + 4 > pageStart + pageSize_) return false;
        overflowPage = be32(image + pointer);
        // Also a page the header counts but the file does not hold: its candidate could only
        // be dropped, after the costly part.
        if (overflowPage > pageCount_ || (overflowPage != 0 && !pageInFile(overflowPage))) return false;
        // A cell's payload past the local limit lives in its chain: with none named, the rest
        // is nowhere, and the bytes after the cell are other cells and pages. (A free block's
        // payload is only its size, an upper bound: its row may well be shorter and local.)
        if (overflowPage == 0 && mode == Mode::Unallocated) return false;
    }

    std::size_t q = headerStart + hk;
    std::uint64_t data = 0;
    unsigned column = 0;
    while (q < headerEnd) {
        if (column > kMaxColumnIndex) return false;
        std::uint64_t type;
        unsigned tk;
        const std::uint8_t b = image[q];
        if (b < 0x80) {
            type = b;
            tk = 1;
        } else {
            tk = readVarint(image, length, q, &type);
            if (tk == 0 || tk > 8) return false;
        }
        q += tk;
        if (q > headerEnd) return false;
        const std::uint64_t size = serialTypeSize(type);
        if (size > length) return false;  // also rejects the reserved types 10 and 11
        Column& c = columns_[column];
        c.kind = serialTypeKind(type);
        c.offset = dataBase + data;
        c.length = size;
        data += size;
        if (data > dataLimit) return false;
        ++column;
    }
    if (column < kMinLastColumnIndex + 1) return false;
    if (mode == Mode::Unallocated && data != dataLimit) return false;

    headerOffset_ = headerStart - pos;
    payloadLength_ = payload;
    rowId_ = rowId;
    headerSize_ = headerSize;
    dataSize_ = data;
    lastColumnIndex_ = column - 1;
    localSize_ = 0;
    firstOverflowPage_ = 0;
    overflowChain_.clear();

    if (overflowPage != 0) {
        // The buffer holds the whole payload, so what the scan may still assemble is checked
        // before the chain is followed.
        if (headerOffset_ + payload > assemblyLimit_ - assembled_) {
            trace("candidate at %zu: overflow buffers of the scan spent\n", pos);
            return false;
        }
        switch (followOverflow(overflowPage, payload - local)) {
            case Chain::Followed:
                localSize_ = std::uint32_t(local);
                break;
            case Chain::GivenUp:
                // Its payload cannot be put together; what its page holds stands for it only
                // in free-block mode, where the row may be shorter than the payload assumed.
                trace("candidate at %zu: overflow chain given up\n", pos);
                if (mode == Mode::Unallocated) return false;
                break;
            case Chain::LeavesFile:
                trace("candidate at %zu: overflow chain leaves the file\n", pos);
                return false;
        }
    }
    // Without overflow the columns are the page's bytes from the candidate on: a real cell lies
    // wholly inside its page, so a payload that claims more is no row, and the scan goes on
    // with the next byte. (Taking the file's bytes past the page let one cell post a column as
    // long as the file, and every byte of crafted free space start another.)
    if (firstOverflowPage_ == 0 &&
        dataBase + data > std::min<std::size_t>(pageStart + pageSize_, length) - pos) {
        trace("candidate at %zu: payload past the end of its page\n", pos);
        return false;
    }
    trace("candidate at %zu: payload %llu, row id %lld, header %llu, %u columns, overflow page %u\n", pos,
          static_cast<unsigned long long>(payloadLength_), static_cast<long long>(rowId_),
          static_cast<unsigned long long>(headerSize_), lastColumnIndex_ + 1, firstOverflowPage_);
    return true;
}

// The record of a freed cell starting one byte before `pos`, where its header-size byte lay:
// its serial types are read from `pos` until header and data fill the block of `blockSize`
// bytes less the three bytes of length and row id. Header and data grow with every type, so
// at most one reading fits. Only a record of a two-byte length (128 bytes up to 16383) and a
// one-byte row id is read so: with a one-byte length and a one-byte row id the block's header
// also covers the first serial type, and a record that lost a first column of no data bytes
// fits the same block, every column one place early; which of the two lies there, no byte
// tells. The record must stay on the page, its header size must take one byte.
bool SqliteRecordCarver::decode_row_covered_header(std::size_t pos, std::size_t pageStart,
                                                   std::uint64_t blockSize) {
    constexpr std::uint64_t kCoveredPrefix = 3;
    constexpr std::uint64_t kOneByteMax = 127;
    constexpr std::uint64_t kTwoByteLimit = 16384;
    if (blockSize < kCoveredPrefix + kOneByteMax + 1) return false;
    const std::uint64_t payload = blockSize - kCoveredPrefix;
    const std::size_t pageEnd = pageStart + pageSize_;
    if (payload >= kTwoByteLimit || payload > usableSize_ - 35 || pos < pageStart + 1 ||
        pos - 1 + payload > pageEnd)
        return false;

    std::size_t q = pos;
    std::uint64_t data = 0;
    unsigned column = 0;
    while (true) {
        if (column > kMaxColumnIndex) return false;
        std::uint64_t type;
        const unsigned tk = readVarint(image_, pageEnd, q, &type);
        if (tk == 0 || tk > 8) return false;
        const std::uint64_t size = serialTypeSize(type);
        if (size > payload) return false;  // also rejects the reserved types 10 and 11
        q += tk;
        Column& c = columns_[column++];
        c.kind = serialTypeKind(type);
        c.offset = data;  // from the data's start until the header's length is known
        c.length = size;
        data += size;
        const std::uint64_t headerSize = 1 + (q - pos);
        if (headerSize > kOneByteMax || headerSize + data > payload) return false;
        if (headerSize + data == payload) break;
    }
    if (column < kMinLastColumnIndex + 1) return false;
    for (unsigned i = 0; i < column; ++i) columns_[i].offset += q - pos;

    headerOffset_ = 0;
    payloadLength_ = payload;
    rowId_ = 1;
    headerSize_ = 1 + (q - pos);
    dataSize_ = data;
    lastColumnIndex_ = column - 1;
    localSize_ = 0;
    firstOverflowPage_ = 0;
    overflowChain_.clear();
    trace("candidate at %zu: header size covered, payload %llu, %u columns\n", pos,
          static_cast<unsigned long long>(payload), column);
    return true;
}

// Collects the overflow pages that carry `rest` payload bytes. GivenUp (more than
// kMaxOverflowLinks links) makes a cell no candidate, and leaves a free block's candidate to
// what its page holds; LeavesFile (a link to a page the file does not hold) makes it no
// candidate.
SqliteRecordCarver::Chain SqliteRecordCarver::followOverflow(std::uint32_t first, std::uint64_t rest) {
    const std::uint64_t perPage = usableSize_ - 4;
    const std::uint64_t pagesNeeded = (rest + perPage - 1) / perPage;
    std::uint64_t current = first;
    std::uint64_t pages = 1;
    // Only the pages the payload needs are followed: links past them belong to no row.
    while (pages < pagesNeeded) {
        if (!pageInFile(current)) return Chain::LeavesFile;
        const std::uint32_t next = be32(image_ + (current - 1) * std::uint64_t(pageSize_));
        if (next == 0) break;
        if (overflowChain_.size() >= kMaxOverflowLinks) {
            overflowChain_.clear();
            return Chain::GivenUp;
        }
        overflowChain_.push_back(next);
        current = next;
        ++pages;
    }
    if (!pageInFile(current)) return Chain::LeavesFile;
    firstOverflowPage_ = first;
    return Chain::Followed;
}

SqliteRecordCarver::DumpResult SqliteRecordCarver::dump_row(std::size_t pos, Mode mode, const RowSink& sink) {
    const std::uint8_t* base = image_ + pos;
    std::uint64_t baseLength = length_ - pos;

    if (firstOverflowPage_ != 0) {
        // The payload as the database held it: the part on the page, then each overflow
        // page's bytes after its link; bytes no page supplies read "X".
        const std::uint64_t total = headerOffset_ + payloadLength_;
        const std::uint64_t onPage = headerOffset_ + localSize_;
        assembled_ += total;
        try {
            buffer_.assign(total, 'X');
        } catch (const std::bad_alloc&) {
            trace("candidate at %zu dropped: no memory for %llu bytes\n", pos,
                  static_cast<unsigned long long>(total));
            return DumpResult::Dropped;
        }
        std::memcpy(buffer_.data(), base, std::min(onPage, total));
        std::uint64_t filled = std::min(onPage, total);
        const std::uint64_t perPage = usableSize_ - 4;
        std::uint64_t page = firstOverflowPage_;
        std::size_t next = 0;
        while (filled < total) {
            if (!pageInFile(page)) {
                trace("candidate at %zu dropped: overflow page %llu outside the file\n", pos,
                      static_cast<unsigned long long>(page));
                return DumpResult::Dropped;
            }
            const std::uint64_t take = std::min(perPage, total - filled);
            std::memcpy(buffer_.data() + filled, image_ + (page - 1) * std::uint64_t(pageSize_) + 4, take);
            filled += take;
            if (next >= overflowChain_.size()) break;
            page = overflowChain_[next++];
        }
        base = buffer_.data();
        baseLength = total;
    }

    for (unsigned i = 0; i <= lastColumnIndex_; ++i) {
        const Column& c = columns_[i];
        if (c.offset > baseLength || c.length > baseLength - c.offset) {
            // decode_row has kept the columns inside; one outside drops its candidate only.
            trace("candidate at %zu dropped: column %u outside the file\n", pos, i);
            return DumpResult::Dropped;
        }
        const std::uint8_t* bytes = base + c.offset;
        CarvedColumn& out = carved_[i];
        out.kind = c.kind;
        out.integer = 0;
        out.real = 0.0;
        out.bytes = nullptr;
        out.length = 0;
        switch (c.kind) {
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
                out.integer = readSignedBigEndian(bytes, unsigned(c.length));
                break;
            case 7: {
                std::uint64_t bits = 0;
                for (int b = 0; b < 8; ++b) bits = (bits << 8) | bytes[b];
                out.real = std::bit_cast<double>(bits);
                break;
            }
            case 9:
                out.integer = 1;
                break;
            case 12:
            case 13:
                out.bytes = bytes;
                out.length = c.length;
                break;
            default:
                break;
        }
    }

    CarvedRow row;
    row.freeBlock = mode == Mode::FreeBlock;
    row.rowId = row.freeBlock ? std::int64_t(freeBlockRowCounter_++) : rowId_;
    row.columns = carved_.data();
    row.columnCount = lastColumnIndex_ + 1;
    if (sink) sink(row);
    return DumpResult::Posted;
}
