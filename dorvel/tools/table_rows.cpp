// The arena of a data page's rows.
#include "table_rows.h"

#include "sqlite_library.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <new>

#include <sys/mman.h>

namespace dorvel::tools {

namespace {

constexpr std::size_t firstChunkSize = 64 * 1024;
constexpr std::size_t largestChunkSize = 4 * 1024 * 1024;
// A row at least this large gets a chunk of its own instead of ending the current one early.
constexpr std::size_t ownChunkFrom = largestChunkSize / 4;
constexpr std::size_t directoryBlockBytes = 4 * 1024 * 1024;

constexpr std::size_t hugePage = 2 * 1024 * 1024;

// Left uninitialized on purpose: pages that are never written are never made resident. Blocks
// of whole huge pages ask for them: a read of a million rows then takes a few hundred page
// faults instead of tens of thousands.
template <typename T>
TTableRows::Block<T> uninitialized(std::size_t count)
{
    const std::size_t bytes = count * sizeof(T);
    if (bytes >= hugePage) {
        const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        if (void *memory = std::aligned_alloc(hugePage, rounded)) {
            madvise(memory, rounded, MADV_HUGEPAGE);
            return TTableRows::Block<T>(static_cast<T *>(memory));
        }
    }
    void *memory = std::malloc(std::max<std::size_t>(bytes, 1));
    if (!memory)
        throw std::bad_alloc();
    return TTableRows::Block<T>(static_cast<T *>(memory));
}

} // namespace

void TTableRows::Clear()
{
    rowCount_ = 0;
    columnCount_ = 0;
    columnNames_.clear();
    chunks_.clear();
    chunkBytes_ = 0;
    current_ = nullptr;
    currentSize_ = 0;
    currentUsed_ = 0;
    blocks_.clear();
    rowStride_ = 0;
    rowsPerBlock_ = 1;
}

char *TTableRows::allocate(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    if (currentUsed_ + bytes <= currentSize_) {
        char *place = current_ + currentUsed_;
        currentUsed_ += bytes;
        return place;
    }
    if (bytes >= ownChunkFrom) {
        chunks_.push_back(uninitialized<char>(bytes));
        chunkBytes_ += bytes;
        return chunks_.back().get();
    }
    // Chunks grow from small to large, so a small table costs little.
    const std::size_t size = std::max(bytes, std::min(largestChunkSize, std::max(firstChunkSize, currentSize_ * 2)));
    chunks_.push_back(uninitialized<char>(size));
    chunkBytes_ += size;
    current_ = chunks_.back().get();
    currentSize_ = size;
    currentUsed_ = bytes;
    return current_;
}

unsigned char *TTableRows::appendDirectoryEntry()
{
    const std::size_t inBlock = std::size_t(rowCount_) % rowsPerBlock_;
    if (inBlock == 0)
        blocks_.push_back(uninitialized<unsigned char>(rowsPerBlock_ * rowStride_));
    return blocks_.back().get() + inBlock * rowStride_;
}

const std::uint32_t *TTableRows::cellWords(int row) const
{
    const std::size_t r = std::size_t(row);
    const unsigned char *entry = blocks_[r / rowsPerBlock_].get() + (r % rowsPerBlock_) * rowStride_;
    return reinterpret_cast<const std::uint32_t *>(entry + sizeof(const char *));
}

const char *TTableRows::rowBytes(int row) const
{
    const char *bytes = nullptr;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char *>(cellWords(row)) - sizeof(const char *),
                sizeof bytes);
    return bytes;
}

QByteArrayView TTableRows::Bytes(int row, int column) const
{
    const std::uint32_t *words = cellWords(row);
    if (CellKind(words[column] >> kindShift) != CellKind::Text)
        return {};
    const std::uint32_t begin = column == 0 ? 0 : words[column - 1] & endMask;
    const std::uint32_t end = words[column] & endMask;
    return QByteArrayView(rowBytes(row) + begin, qsizetype(end - begin));
}

std::int64_t TTableRows::Size(int row, int column) const
{
    const std::uint32_t *words = cellWords(row);
    if (CellKind(words[column] >> kindShift) != CellKind::Size)
        return 0;
    const std::uint32_t begin = column == 0 ? 0 : words[column - 1] & endMask;
    std::int64_t size = 0;
    std::memcpy(&size, rowBytes(row) + begin, sizeof size);
    return size;
}

void TTableRows::SetNull(int row, int column)
{
    std::uint32_t &word = cellWords(row)[column];
    word = (word & endMask) | (std::uint32_t(CellKind::Null) << kindShift);
}

std::size_t TTableRows::MemoryUsed() const
{
    return chunkBytes_ + blocks_.size() * rowsPerBlock_ * rowStride_;
}

bool TTableRows::Read(sqlite3_stmt *stmt, const std::vector<bool> &sizeOnly)
{
    Clear();
    if (!stmt)
        return false;
    const auto &api = db::SQLite();
    columnCount_ = api.sqlite3_column_count(stmt);
    for (int column = 0; column < columnCount_; ++column)
        columnNames_.push_back(QString::fromUtf8(api.sqlite3_column_name(stmt, column)));
    // The row's pointer is copied in and out with memcpy, so entries need only the words'
    // alignment of 4 bytes.
    rowStride_ = sizeof(const char *) + sizeof(std::uint32_t) * std::size_t(columnCount_);
    rowsPerBlock_ = std::max<std::size_t>(1, directoryBlockBytes / rowStride_);

    struct Cell {
        const void *bytes;
        std::uint32_t length;
        CellKind kind;
        std::int64_t size;
    };
    std::vector<Cell> cells(static_cast<std::size_t>(columnCount_));
    int result = SQLITE_ROW;
    while ((result = api.sqlite3_step(stmt)) == SQLITE_ROW) {
        std::size_t total = 0;
        for (int column = 0; column < columnCount_; ++column) {
            Cell &cell = cells[std::size_t(column)];
            const int type = api.sqlite3_column_type(stmt, column);
            if (type == SQLITE_NULL) {
                cell = {nullptr, 0, CellKind::Null, 0};
            } else if (std::size_t(column) < sizeOnly.size() && sizeOnly[std::size_t(column)]) {
                // Asking the byte count of a BLOB or text converts nothing and copies nothing.
                const std::int64_t size =
                    type == SQLITE_BLOB || type == SQLITE_TEXT ? api.sqlite3_column_bytes(stmt, column) : 0;
                cell = {nullptr, sizeof(std::int64_t), CellKind::Size, size};
            } else {
                const unsigned char *text = api.sqlite3_column_text(stmt, column);
                if (!text) { // the engine ran out of memory converting the value
                    result = SQLITE_NOMEM;
                    break;
                }
                cell = {text, std::uint32_t(api.sqlite3_column_bytes(stmt, column)), CellKind::Text, 0};
            }
            total += cell.length;
        }
        // A row's cells are addressed by 30-bit offsets: a row of a gigabyte or more is refused
        // like a failing read, as are more rows than a grid can count.
        if (result != SQLITE_ROW || total > endMask || rowCount_ == std::numeric_limits<int>::max()) {
            result = SQLITE_NOMEM;
            break;
        }
        char *bytes = allocate(total);
        unsigned char *entry = appendDirectoryEntry();
        std::memcpy(entry, &bytes, sizeof bytes);
        auto *words = reinterpret_cast<std::uint32_t *>(entry + sizeof(const char *));
        std::uint32_t end = 0;
        for (int column = 0; column < columnCount_; ++column) {
            const Cell &cell = cells[std::size_t(column)];
            if (cell.kind == CellKind::Text)
                std::memcpy(bytes + end, cell.bytes, cell.length);
            else if (cell.kind == CellKind::Size)
                std::memcpy(bytes + end, &cell.size, sizeof cell.size);
            end += cell.length;
            words[column] = end | (std::uint32_t(cell.kind) << kindShift);
        }
        ++rowCount_;
    }
    if (result != SQLITE_DONE) {
        const int columns = columnCount_;
        std::vector<QString> names = std::move(columnNames_);
        Clear();
        columnCount_ = columns;
        columnNames_ = std::move(names);
        return false;
    }
    return true;
}

} // namespace dorvel::tools
