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

// Chunks start at 64 KiB and double with each new chunk up to 4 MiB (see allocate).
constexpr std::size_t firstChunkSize = 64 * 1024;
constexpr std::size_t largestChunkSize = 4 * 1024 * 1024;
// A row at least this large gets a chunk of its own instead of ending the current one early.
constexpr std::size_t ownChunkFrom = largestChunkSize / 4;
// Each block of the row directory holds as many whole entries as fit into 4 MiB.
constexpr std::size_t directoryBlockBytes = 4 * 1024 * 1024;

constexpr std::size_t hugePage = 2 * 1024 * 1024;

// Left uninitialized on purpose: pages that are never written are never made resident. Blocks
// of whole huge pages ask for them: a read of a million rows then takes a few hundred page
// faults instead of tens of thousands.
template <typename T>
TTableRows::Block<T> uninitialized(std::size_t count)
{
    // At 2 MiB or more the size is rounded up to whole huge pages, since aligned_alloc wants a
    // multiple of the alignment; for example, 3 MiB becomes 4 MiB. If aligned_alloc fails, the
    // plain malloc below is tried.
    const std::size_t bytes = count * sizeof(T);
    if (bytes >= hugePage) {
        const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        if (void *memory = std::aligned_alloc(hugePage, rounded)) {
            madvise(memory, rounded, MADV_HUGEPAGE);
            return TTableRows::Block<T>(static_cast<T *>(memory));
        }
    }
    // At least one byte is asked for, so a zero count still gives a non-null block; a failing
    // malloc throws std::bad_alloc.
    void *memory = std::malloc(std::max<std::size_t>(bytes, 1));
    if (!memory)
        throw std::bad_alloc();
    return TTableRows::Block<T>(static_cast<T *>(memory));
}

} // namespace

// Freeing the blocks returns their memory through FreeBlock. rowsPerBlock_ goes back to 1 so the
// modulo in appendDirectoryEntry never divides by zero.
void TTableRows::Clear()
{
    rowCount_ = 0;
    columnCount_ = 0;
    layout_ = Layout();
    fingerprinted_ = false;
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

// A bump allocator. A row with no bytes, such as one made only of NULL cells, gets nullptr. A row
// that fits in the current chunk takes its next bytes.
char *TTableRows::allocate(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    if (currentUsed_ + bytes <= currentSize_) {
        char *place = current_ + currentUsed_;
        currentUsed_ += bytes;
        return place;
    }
    // A large row gets an exactly sized chunk of its own. current_ stays as it was, so the rest of
    // the current chunk still serves later small rows.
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
    // Whatever was left of the previous chunk is abandoned.
    currentUsed_ = bytes;
    return current_;
}

// Returns the entry for row rowCount_, starting a new block when rowCount_ is a multiple of
// rowsPerBlock_. It must therefore be called before ++rowCount_, as Read does.
unsigned char *TTableRows::appendDirectoryEntry()
{
    const std::size_t inBlock = std::size_t(rowCount_) % rowsPerBlock_;
    if (inBlock == 0)
        blocks_.push_back(uninitialized<unsigned char>(rowsPerBlock_ * rowStride_));
    return blocks_.back().get() + inBlock * rowStride_;
}

// An entry is the row's byte pointer followed by its cell words. Row r lies in block r /
// rowsPerBlock_ at byte offset (r % rowsPerBlock_) * rowStride_.
const std::uint32_t *TTableRows::cellWords(int row) const
{
    const std::size_t r = std::size_t(row);
    const unsigned char *entry = blocks_[r / rowsPerBlock_].get() + (r % rowsPerBlock_) * rowStride_;
    return reinterpret_cast<const std::uint32_t *>(entry + sizeof(const char *));
}

// Entries are only 4-byte aligned, so the pointer is copied out with memcpy rather than
// dereferenced.
const char *TTableRows::rowBytes(int row) const
{
    const char *bytes = nullptr;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char *>(cellWords(row)) - sizeof(const char *),
                sizeof bytes);
    return bytes;
}

// The low 30 bits of a word hold where its cell ends within the row's bytes; the top two bits hold
// the CellKind. A cell begins where the previous one ends, and column 0 begins at 0. For example,
// ends of 5 and 12 give column 1 the bytes 5 to 12, which is 7 bytes.
QByteArrayView TTableRows::Bytes(int row, int column) const
{
    const std::uint32_t *words = cellWords(row);
    if (CellKind(words[column] >> kindShift) != CellKind::Text)
        return {};
    const std::uint32_t begin = column == 0 ? 0 : words[column - 1] & endMask;
    const std::uint32_t end = words[column] & endMask;
    return QByteArrayView(rowBytes(row) + begin, qsizetype(end - begin));
}

// A size cell is 8 bytes at an arbitrary offset, so it is copied out rather than read through a
// cast pointer.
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

// Only the kind bits change. The end offset stays, so the cells after this one still find where
// they begin.
void TTableRows::SetNull(int row, int column)
{
    std::uint32_t &word = cellWords(row)[column];
    word = (word & endMask) | (std::uint32_t(CellKind::Null) << kindShift);
}

// Counts whole chunks, including their unused tails, and whole directory blocks, including the
// unused entries of the last one.
std::size_t TTableRows::MemoryUsed() const
{
    return chunkBytes_ + blocks_.size() * rowsPerBlock_ * rowStride_;
}

struct TTableRows::Cell {
    const void *bytes;
    std::uint32_t length;
    CellKind kind;
    std::int64_t size;           // Size cells; the fingerprint
    std::uint8_t exactType;      // Exact cells: the storage class, stored before the payload
    unsigned char scalar[8];     // Exact cells: an integer's or a double's bytes
};

// Fills one Cell per result column, plus the fingerprint at index columnCount_ when there is one.
// total is the byte count that storeCells will write, and it must fit into 30 bits.
bool TTableRows::readCells(sqlite3_stmt *stmt, std::vector<Cell> &cells, std::size_t &total) const
{
    const auto &api = db::SQLite();
    total = 0;
    // The fingerprint, and the exact cells below, must see the values before any text
    // conversion of theirs.
    if (fingerprinted_) {
        // The fingerprint is a Size-kind cell of 8 bytes. It is stored after every result cell, so
        // Fingerprint finds it at the end offset of the last column.
        Cell &cell = cells[std::size_t(columnCount_)];
        cell = {nullptr, sizeof(std::int64_t), CellKind::Size,
                std::int64_t(db::RowFingerprint(stmt, layout_.fingerprintFirst, layout_.fingerprintCount)), 0, {}};
        total += cell.length;
    }
    for (int column = 0; column < columnCount_; ++column) {
        Cell &cell = cells[std::size_t(column)];
        const ColumnMode mode = std::size_t(column) < layout_.modes.size() ? layout_.modes[std::size_t(column)]
                                                                           : ColumnMode::Text;
        const int type = api.sqlite3_column_type(stmt, column);
        // A NULL takes no bytes, whatever its column's mode.
        if (type == SQLITE_NULL) {
            cell = {nullptr, 0, CellKind::Null, 0, 0, {}};
        } else if (mode == ColumnMode::Size) {
            // Asking the byte count of a BLOB or text converts nothing and copies nothing.
            const std::int64_t size =
                type == SQLITE_BLOB || type == SQLITE_TEXT ? api.sqlite3_column_bytes(stmt, column) : 0;
            cell = {nullptr, sizeof(std::int64_t), CellKind::Size, size, 0, {}};
        } else if (mode == ColumnMode::Exact) {
            // An exact cell is one byte holding the storage class, then 8 bytes for an integer or
            // float, or the raw bytes otherwise. For example, an integer takes 9 bytes and a
            // 3-byte text takes 4.
            cell = {nullptr, 1, CellKind::Exact, 0, std::uint8_t(type), {}};
            if (type == SQLITE_INTEGER) {
                const std::int64_t value = api.sqlite3_column_int64(stmt, column);
                std::memcpy(cell.scalar, &value, 8);
                cell.length += 8;
            } else if (type == SQLITE_FLOAT) {
                const double value = api.sqlite3_column_double(stmt, column);
                std::memcpy(cell.scalar, &value, 8);
                cell.length += 8;
            } else {
                // Reading the value as a BLOB gives its stored bytes without text conversion; a
                // null pointer with a positive length means the engine failed.
                cell.bytes = api.sqlite3_column_blob(stmt, column);
                const int length = api.sqlite3_column_bytes(stmt, column);
                if (!cell.bytes && length > 0)
                    return false;
                cell.length += std::uint32_t(length);
            }
        } else {
            // The pointer stays valid only until the statement is stepped again, so storeCells
            // copies the bytes before Read steps on.
            const unsigned char *text = api.sqlite3_column_text(stmt, column);
            if (!text) // the engine ran out of memory converting the value
                return false;
            cell = {text, std::uint32_t(api.sqlite3_column_bytes(stmt, column)), CellKind::Text, 0, 0, {}};
        }
        total += cell.length;
    }
    // A row's cells are addressed by 30-bit offsets: a row of a gigabyte or more is refused.
    return total <= endMask;
}

// Writes the byte pointer into the entry. Then, for each cell in readCells' order, it copies the
// payload at a running offset and writes the word as end | kind << 30. bytes must have room for
// the total that readCells computed.
void TTableRows::storeCells(unsigned char *entry, char *bytes, const std::vector<Cell> &cells) const
{
    std::memcpy(entry, &bytes, sizeof bytes);
    auto *words = reinterpret_cast<std::uint32_t *>(entry + sizeof(const char *));
    std::uint32_t end = 0;
    for (std::size_t column = 0; column < cells.size(); ++column) {
        const Cell &cell = cells[column];
        if (cell.kind == CellKind::Text) {
            std::memcpy(bytes + end, cell.bytes, cell.length);
        } else if (cell.kind == CellKind::Size) {
            std::memcpy(bytes + end, &cell.size, sizeof cell.size);
        } else if (cell.kind == CellKind::Exact) {
            bytes[end] = char(cell.exactType);
            if (cell.exactType == SQLITE_INTEGER || cell.exactType == SQLITE_FLOAT)
                std::memcpy(bytes + end + 1, cell.scalar, 8);
            else if (cell.length > 1)
                std::memcpy(bytes + end + 1, cell.bytes, cell.length - 1);
        }
        end += cell.length;
        words[column] = end | (std::uint32_t(cell.kind) << kindShift);
    }
}

// Builds a layout with no exact columns and no fingerprint, so rows keep only text, size or NULL
// cells.
bool TTableRows::Read(sqlite3_stmt *stmt, const std::vector<bool> &sizeOnly)
{
    Layout layout;
    for (const bool size : sizeOnly)
        layout.modes.push_back(size ? ColumnMode::Size : ColumnMode::Text);
    return Read(stmt, layout);
}

bool TTableRows::Read(sqlite3_stmt *stmt, const Layout &layout)
{
    // Clears first, so the previous rows go even when stmt is null.
    Clear();
    if (!stmt)
        return false;
    const auto &api = db::SQLite();
    layout_ = layout;
    columnCount_ = api.sqlite3_column_count(stmt);
    // A fingerprint is kept only when its column range lies inside the result: for example, first
    // 2 with count 3 needs at least 5 columns. Otherwise rows get no extra cell.
    fingerprinted_ = layout.fingerprintFirst >= 0 && layout.fingerprintFirst + layout.fingerprintCount <= columnCount_;
    for (int column = 0; column < columnCount_; ++column)
        columnNames_.push_back(QString::fromUtf8(api.sqlite3_column_name(stmt, column)));
    const std::size_t cellCount = std::size_t(columnCount_) + (fingerprinted_ ? 1 : 0);
    // The row's pointer is copied in and out with memcpy, so entries need only the words'
    // alignment of 4 bytes.
    rowStride_ = sizeof(const char *) + sizeof(std::uint32_t) * cellCount;
    rowsPerBlock_ = std::max<std::size_t>(1, directoryBlockBytes / rowStride_);

    std::vector<Cell> cells(cellCount);
    int result = SQLITE_ROW;
    while ((result = api.sqlite3_step(stmt)) == SQLITE_ROW) {
        std::size_t total = 0;
        // More rows than a grid can count are refused like a failing read.
        if (!readCells(stmt, cells, total) || rowCount_ == std::numeric_limits<int>::max()) {
            result = SQLITE_NOMEM;
            break;
        }
        char *bytes = allocate(total);
        storeCells(appendDirectoryEntry(), bytes, cells);
        ++rowCount_;
    }
    // Any end other than SQLITE_DONE drops every row and chunk but keeps the column count, names
    // and layout, so the columns stay known after a failed read.
    if (result != SQLITE_DONE) {
        const int columns = columnCount_;
        std::vector<QString> names = std::move(columnNames_);
        Layout kept = std::move(layout_);
        Clear();
        columnCount_ = columns;
        columnNames_ = std::move(names);
        layout_ = std::move(kept);
        return false;
    }
    return true;
}

// Does not step stmt, so the statement must already be on a row. A row outside the range, a
// different column count or a refused read leaves the old entry untouched.
bool TTableRows::ReplaceRow(int row, sqlite3_stmt *stmt)
{
    if (row < 0 || row >= rowCount_ || db::SQLite().sqlite3_column_count(stmt) != columnCount_)
        return false;
    std::vector<Cell> cells(std::size_t(columnCount_) + (fingerprinted_ ? 1 : 0));
    std::size_t total = 0;
    if (!readCells(stmt, cells, total))
        return false;
    // The old bytes stay in the arena, unused, as after SetNull.
    const std::size_t r = std::size_t(row);
    // The entry is rewritten in place, so the row keeps its place in read order. The new bytes may
    // open a new chunk.
    unsigned char *entry = blocks_[r / rowsPerBlock_].get() + (r % rowsPerBlock_) * rowStride_;
    storeCells(entry, allocate(total), cells);
    return true;
}

// The first byte of an exact cell is its storage class. Text and BLOB bytes are the remaining end
// - begin - 1 bytes, copied into a QByteArray.
db::TExactValue TTableRows::ExactValue(int row, int column) const
{
    db::TExactValue value;
    const std::uint32_t *words = cellWords(row);
    if (CellKind(words[column] >> kindShift) != CellKind::Exact)
        return value;
    const std::uint32_t begin = column == 0 ? 0 : words[column - 1] & endMask;
    const std::uint32_t end = words[column] & endMask;
    const char *bytes = rowBytes(row) + begin;
    value.type = static_cast<unsigned char>(bytes[0]);
    if (value.type == SQLITE_INTEGER)
        std::memcpy(&value.integer, bytes + 1, 8);
    else if (value.type == SQLITE_FLOAT)
        std::memcpy(&value.real, bytes + 1, 8);
    else
        value.bytes = QByteArray(bytes + 1, qsizetype(end - begin - 1));
    return value;
}

// The fingerprint begins where the last result column ends, or at 0 when the result has no
// columns.
std::uint64_t TTableRows::Fingerprint(int row) const
{
    if (!fingerprinted_)
        return 0;
    const std::uint32_t *words = cellWords(row);
    const std::uint32_t begin = columnCount_ == 0 ? 0 : words[columnCount_ - 1] & endMask;
    std::uint64_t fingerprint = 0;
    std::memcpy(&fingerprint, rowBytes(row) + begin, sizeof fingerprint);
    return fingerprint;
}

} // namespace dorvel::tools
