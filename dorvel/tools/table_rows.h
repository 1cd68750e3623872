// The rows of a table window's data page: the whole result of one query held in one arena.
#pragma once

#include "exact_value.h"

#include <sqlite3.h>

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace dorvel::tools {

// Every cell of a result, kept lean: the UTF-8 bytes of all cells of a row lie together in
// large shared chunks, and each row has one pointer to its bytes plus one 32-bit word per
// cell (where the cell ends within the row, and its kind). No heap string per cell, nothing
// per row but that directory entry; 1,000,000 rows of 7 cells cost 36 MB besides their text.
// Large blocks ask for huge pages, so reading a big table does not drown in page faults.
// A cell of a BLOB-size column holds only the size of its value, never its bytes. The cells of
// a row's key are kept exactly (storage class and bytes), and each row may keep the fingerprint
// of its shown values, so that a change can find the row again and prove it unchanged.
class TTableRows {
public:
    enum class CellKind : std::uint8_t { Null, Text, Size, Exact };
    // How a result column is kept: its text, the byte size of its value, or the value itself.
    enum class ColumnMode : std::uint8_t { Text, Size, Exact };
    struct Layout {
        std::vector<ColumnMode> modes; // per result column; missing ones are kept as text
        int fingerprintFirst = -1;     // the fingerprinted result columns; -1: no fingerprint
        int fingerprintCount = 0;
    };
    // A block of the arena or of the row directory (allocated with malloc or aligned_alloc).
    struct FreeBlock {
        void operator()(void *memory) const { std::free(memory); }
    };
    template <typename T>
    using Block = std::unique_ptr<T[], FreeBlock>;

    TTableRows() = default;
    TTableRows(const TTableRows &) = delete;
    TTableRows &operator=(const TTableRows &) = delete;
    TTableRows(TTableRows &&) noexcept = default;
    TTableRows &operator=(TTableRows &&) noexcept = default;

    // Steps stmt to its end and keeps every row. Result columns whose flag in sizeOnly is set
    // keep only the byte size of a text or BLOB value (0 for any other value; NULL stays NULL).
    // True when the statement ran to its end; on an error nothing is kept (no rows, and the
    // columns of the statement).
    bool Read(sqlite3_stmt *stmt, const std::vector<bool> &sizeOnly);
    // Steps stmt to its end keeping each column as layout says (an error keeps nothing).
    bool Read(sqlite3_stmt *stmt, const Layout &layout);
    // Replaces a row by the statement's current row, a row of the same columns read again.
    // False when the row is too large to keep; the row then stays as it was.
    bool ReplaceRow(int row, sqlite3_stmt *stmt);
    void Clear();

    int RowCount() const { return rowCount_; }
    int ColumnCount() const { return columnCount_; }
    const QString &ColumnName(int column) const { return columnNames_[std::size_t(column)]; }

    // Cells by 0-based row (in read order) and result column; nothing is checked.
    CellKind Kind(int row, int column) const { return CellKind(word(row, column) >> kindShift); }
    bool IsNull(int row, int column) const { return Kind(row, column) == CellKind::Null; }
    // The cell's UTF-8 bytes (empty for NULL and for a size cell).
    QByteArrayView Bytes(int row, int column) const;
    // The size kept by a size cell; 0 for any other cell.
    std::int64_t Size(int row, int column) const;
    // The value of an Exact column's cell (NULL for any other cell).
    db::TExactValue ExactValue(int row, int column) const;
    // The fingerprint of the row's fingerprinted columns as read; 0 without one.
    std::uint64_t Fingerprint(int row) const;
    // Makes a cell NULL (its bytes stay in the arena, unused).
    void SetNull(int row, int column);

    // Bytes held by the arena and the row directory (for the benchmark).
    std::size_t MemoryUsed() const;

private:
    struct Cell;
    // The cells of the statement's current row; false when the engine failed or ran out of
    // memory. total is their byte count.
    bool readCells(sqlite3_stmt *stmt, std::vector<Cell> &cells, std::size_t &total) const;
    void storeCells(unsigned char *entry, char *bytes, const std::vector<Cell> &cells) const;

    static constexpr int kindShift = 30;
    static constexpr std::uint32_t endMask = (1u << kindShift) - 1;

    std::uint32_t word(int row, int column) const { return cellWords(row)[column]; }
    const std::uint32_t *cellWords(int row) const;
    std::uint32_t *cellWords(int row) { return const_cast<std::uint32_t *>(std::as_const(*this).cellWords(row)); }
    const char *rowBytes(int row) const;
    char *allocate(std::size_t bytes);
    unsigned char *appendDirectoryEntry();

    int rowCount_ = 0;
    int columnCount_ = 0;
    Layout layout_;
    bool fingerprinted_ = false; // each row has one more cell: its fingerprint
    std::vector<QString> columnNames_;

    // Text chunks: never moved once allocated, so a row keeps a plain pointer to its bytes.
    std::vector<Block<char>> chunks_;
    std::size_t chunkBytes_ = 0;  // all chunks
    char *current_ = nullptr;     // the chunk being filled
    std::size_t currentSize_ = 0;
    std::size_t currentUsed_ = 0;

    // Row directory in blocks of rowsPerBlock_ rows: per row a pointer and the cell words.
    std::vector<Block<unsigned char>> blocks_;
    std::size_t rowStride_ = 0;
    std::size_t rowsPerBlock_ = 1;
};

} // namespace dorvel::tools
