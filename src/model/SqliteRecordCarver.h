#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

// One table row carved out of a database image, handed to the row sink of
// SqliteRecordCarver::scan. Text bytes point into the scanned image (or into the carver's
// overflow buffer) and stay valid only for the duration of the sink call.
struct CarvedColumn {
    // The serial type, with every even value from 12 up folded to 12 (blob) and every odd
    // value from 13 up to 13 (text).
    std::uint8_t kind = 0;
    std::int64_t integer = 0;             // kinds 1-6 (sign-extended), 8 (0) and 9 (1)
    double real = 0.0;                    // kind 7
    const std::uint8_t* bytes = nullptr;  // kinds 12 and 13
    std::size_t length = 0;
};

struct CarvedRow {
    bool freeBlock = false;  // true: "FREESPACE", false: "UNALLOCATE"
    std::int64_t rowId = 0;  // the free-block row counter, or the row id read from the cell
    const CarvedColumn* columns = nullptr;
    std::size_t columnCount = 0;
};

// Scans the image of an SQLite database file, page by page and byte by byte, for table rows
// the database no longer lists (in the free blocks of table leaf pages and anywhere else),
// and hands each candidate to a sink. It knows only the record format: whether a row is a
// message is the readers' business.
//
// The image is only read, and every read is checked against its end, so that a truncated or
// hostile file can neither make the scan read outside it nor loop without end. A candidate
// takes no more bytes than its page and a followed overflow chain hold: one whose payload
// they cannot hold (past its page without a chain, past the local limit with no chain named
// or one given up) is no candidate, and the scan goes on with the next byte, never ends on one
// cell. The work and the rows posted stay linear in the image's length whatever its bytes:
// free-block chains only move forward past the block just walked, and the overflow buffers of
// one scan hold at most kAssemblyFactor times the image's length plus kAssemblyAllowance bytes
// together (each candidate's payload is at most the image's length). One object serves one
// scan on one thread.
class SqliteRecordCarver {
public:
    // Called before each page with the page's byte offset; answering true ends the scan.
    using PageHook = std::function<bool(std::uint64_t pageOffset)>;
    using RowSink = std::function<void(const CarvedRow& row)>;

    SqliteRecordCarver(const std::uint8_t* image, std::size_t length);

    // False when the image is shorter than the database header or its page size (or usable
    // page size) is none that the format allows: such an image is not scanned at all.
    bool valid() const { return valid_; }
    std::uint32_t pageSize() const { return pageSize_; }
    std::uint32_t pageCount() const { return pageCount_; }

    // Where the diagnostic lines go (page size and count at the start, pages scanned at the
    // end); nullptr for none. Standard output by default.
    void setDiagnostics(std::FILE* stream) { diagnostics_ = stream; }
    // When on, every decision is traced to the diagnostics stream.
    void setDebugOutput(bool on) { debug_ = on; }

    // How a table leaf page with free blocks is walked. Chain (the default) walks each block of
    // the page's free-block chain from just past its 4-byte header, with its size as budget,
    // then the blocks freed into the page's unused gap (between the cell pointers and the cells;
    // on every table leaf page, chain or none), then that gap in unallocated mode (the whole
    // page when it has no chain). A block whose first cell lost its header-size byte to the
    // block's header is read from its serial types when that cell fills it exactly.
    // WholePage is the earlier walk, kept as the benchmark's baseline: the page from its first
    // byte with the first block's size as budget, which misses most single deleted rows and
    // takes page headers and live cells for rows.
    enum class FreeBlockWalk { Chain, WholePage };
    void setFreeBlockWalk(FreeBlockWalk walk) { freeBlockWalk_ = walk; }

    // Scans every whole page in order; returns the number of pages finished.
    std::uint64_t scan(const PageHook& pageHook, const RowSink& sink);

    // Bytes put into overflow buffers (copied from pages or filled) by the last scan: the
    // costly part of a candidate, and what a hostile image would multiply.
    std::uint64_t assembledBytes() const { return assembled_; }

    // One SQLite varint at `pos`: big-endian 7-bit groups, the ninth byte giving all 8 bits.
    // Returns the bytes it took, or 0 when the varint would run past the end of the image.
    static unsigned carver_read_varint(const std::uint8_t* image, std::size_t length, std::size_t pos,
                                       std::uint64_t* value);

    static constexpr unsigned kMaxColumnIndex = 1000;
    static constexpr unsigned kMinLastColumnIndex = 2;
    static constexpr std::uint64_t kMinPayloadLength = 10;
    static constexpr unsigned kMaxOverflowLinks = 1000;
    // A real database's overflowing rows are assembled about once each, so together less than
    // the image; the rest is room for the stray candidates of an ordinary file.
    static constexpr std::uint64_t kAssemblyFactor = 4;
    static constexpr std::uint64_t kAssemblyAllowance = std::uint64_t(64) << 20;

private:
    enum class Mode { Unallocated, FreeBlock };
    enum class DumpResult { Posted, Dropped };

    struct Column {
        std::uint8_t kind;
        std::uint64_t offset;  // from the candidate's start
        std::uint64_t length;
    };

    // Scans the page at `pageStart`.
    void carver_scan_page(std::size_t pageStart, const RowSink& sink);
    void scanUnallocated(std::size_t from, std::size_t end, std::size_t pageStart, const RowSink& sink);
    void scanFreeBlock(std::size_t pageStart, std::size_t from, std::uint64_t budget, const RowSink& sink);
    // Is there a candidate at `pos`? Fills the candidate fields below.
    bool decode_row(std::size_t pos, std::size_t pageStart, Mode mode, std::uint64_t budget);
    // The same for a freed cell whose header-size byte the free block's header covers.
    bool decode_row_covered_header(std::size_t pos, std::size_t pageStart, std::uint64_t blockSize);
    enum class Chain { Followed, GivenUp, LeavesFile };
    Chain followOverflow(std::uint32_t first, std::uint64_t rest);
    DumpResult dump_row(std::size_t pos, Mode mode, const RowSink& sink);
    bool pageInFile(std::uint64_t pageNumber) const;
    void trace(const char* format, ...) const;

    const std::uint8_t* image_;
    std::size_t length_;
    bool valid_ = false;
    std::uint32_t pageSize_ = 0;
    std::uint32_t usableSize_ = 0;
    std::uint32_t pageCount_ = 0;
    std::uint64_t freeBlockRowCounter_ = 0;
    std::FILE* diagnostics_ = stdout;
    bool debug_ = false;
    FreeBlockWalk freeBlockWalk_ = FreeBlockWalk::Chain;
    std::uint64_t assembled_ = 0;
    std::uint64_t assemblyLimit_ = 0;

    // The current candidate.
    std::size_t headerOffset_ = 0;     // from the candidate's start to the record header
    std::uint64_t payloadLength_ = 0;  // the whole payload, record header included
    std::int64_t rowId_ = 0;
    std::uint64_t headerSize_ = 0;
    std::uint64_t dataSize_ = 0;
    unsigned lastColumnIndex_ = 0;
    std::uint32_t localSize_ = 0;  // payload bytes on the page when the row overflows
    std::uint32_t firstOverflowPage_ = 0;
    std::vector<std::uint32_t> overflowChain_;  // pages after the first
    std::vector<Column> columns_;
    std::vector<CarvedColumn> carved_;
    std::vector<std::uint8_t> buffer_;  // payload assembled from an overflow chain
};
