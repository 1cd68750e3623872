// Exact values and row fingerprints.
#include "exact_value.h"

#include "sqlite_library.h"

#include <cstring>

namespace dorvel::db {

namespace {

// The finalizer of MurmurHash3: every input bit reaches every output bit.
std::uint64_t mix(std::uint64_t x)
{
    // The shifts and the two odd multipliers can each be undone, so two different inputs never
    // give the same output.
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
}

// Eight bytes at a time, so a large BLOB costs about as much as reading it.
class THasher {
public:
    void word(std::uint64_t value)
    {
        // Adding the running count makes the same word hash differently at each position. A row
        // holding 5 then 7 and a row holding 7 then 5 feed different inputs to mix, so they get
        // different states.
        FState = (FState ^ mix(value + FCount++)) * 0x9E3779B97F4A7C15ull;
        FState ^= FState >> 29;
    }
    void bytes(const void *data, std::size_t length)
    {
        // The length goes in first, so byte runs split differently across columns still differ.
        // For 11 bytes this feeds the word 11, then one 8-byte chunk, then a 3-byte tail padded
        // with five zero bytes.
        word(length);
        const auto *at = static_cast<const unsigned char *>(data);
        for (; length >= 8; at += 8, length -= 8) {
            std::uint64_t chunk = 0;
            // memcpy reads the 8 bytes in the host's byte order without needing aligned data.
            std::memcpy(&chunk, at, 8);
            word(chunk);
        }
        if (length > 0) {
            std::uint64_t tail = 0;
            // A zero-padded tail alone cannot tell "a" from "a\0". The length word fed earlier (1
            // against 2) is what keeps those two apart.
            std::memcpy(&tail, at, length);
            word(tail);
        }
    }
    // A last mix spreads the final words' bits over the whole result.
    std::uint64_t result() const { return mix(FState); }

private:
    std::uint64_t FState = 0x243F6A8885A308D3ull;
    std::uint64_t FCount = 0;
};

} // namespace

bool TExactValue::operator==(const TExactValue &other) const
{
    // The storage class is compared first, so integer 1 never equals text "1".
    if (type != other.type)
        return false;
    switch (type) {
    case SQLITE_INTEGER:
        return integer == other.integer;
    case SQLITE_FLOAT:
        // memcmp compares bit patterns. So 0.0 and -0.0 differ, and a NaN equals a NaN with the
        // same bits.
        return std::memcmp(&real, &other.real, sizeof real) == 0;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return bytes == other.bytes;
    default:
        // Both are NULL or both have the same unknown class, and such values carry nothing more to
        // compare.
        return true;
    }
}

TExactValue TextValue(const QString &text)
{
    TExactValue value;
    value.type = SQLITE_TEXT;
    value.bytes = text.toUtf8();
    return value;
}

TExactValue ColumnValue(sqlite3_stmt *stmt, int column)
{
    const auto &api = SQLite();
    TExactValue value;
    // The storage class is taken before any other read of the column, while no conversion has
    // touched it yet.
    value.type = api.sqlite3_column_type(stmt, column);
    switch (value.type) {
    case SQLITE_INTEGER:
        value.integer = api.sqlite3_column_int64(stmt, column);
        break;
    case SQLITE_FLOAT:
        value.real = api.sqlite3_column_double(stmt, column);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        // The BLOB reading of a text gives its stored bytes without a conversion.
        const void *data = api.sqlite3_column_blob(stmt, column);
        const int length = api.sqlite3_column_bytes(stmt, column);
        // A zero-length value gives a null data pointer. Using "" makes bytes an empty array that
        // is not null.
        value.bytes = data ? QByteArray(static_cast<const char *>(data), length) : QByteArray("");
        break;
    }
    default:
        // An unknown class is stored as NULL, with integer, real and bytes left at their defaults.
        value.type = SQLITE_NULL;
        break;
    }
    return value;
}

int BindValue(sqlite3_stmt *stmt, int index, const TExactValue &value)
{
    const auto &api = SQLite();
    switch (value.type) {
    case SQLITE_INTEGER:
        // Each branch returns the engine's result code unchanged, for example SQLITE_RANGE for an
        // index outside the statement's parameters.
        return api.sqlite3_bind_int64(stmt, index, value.integer);
    case SQLITE_FLOAT:
        return api.sqlite3_bind_double(stmt, index, value.real);
    case SQLITE_TEXT:
        // With SQLITE_TRANSIENT the engine makes its own copy before it returns, so value may be
        // destroyed right after binding.
        return api.sqlite3_bind_text(stmt, index, value.bytes.constData(), int(value.bytes.size()), SQLITE_TRANSIENT);
    case SQLITE_BLOB:
        // A zero-length BLOB must stay a BLOB: a null pointer would bind NULL.
        return api.sqlite3_bind_blob(stmt, index, value.bytes.isEmpty() ? "" : value.bytes.constData(),
                                     int(value.bytes.size()), SQLITE_TRANSIENT);
    default:
        return api.sqlite3_bind_null(stmt, index);
    }
}

std::uint64_t RowFingerprint(sqlite3_stmt *stmt, int first, int count)
{
    const auto &api = SQLite();
    THasher hasher;
    for (int column = first; column < first + count; ++column) {
        const int type = api.sqlite3_column_type(stmt, column);
        // Every column begins with its type word. So integer 1 and text "1" hash apart, and so do
        // NULL and empty text; a NULL adds nothing beyond that word.
        hasher.word(std::uint64_t(type));
        switch (type) {
        case SQLITE_INTEGER:
            hasher.word(std::uint64_t(api.sqlite3_column_int64(stmt, column)));
            break;
        case SQLITE_FLOAT: {
            const double real = api.sqlite3_column_double(stmt, column);
            std::uint64_t bits = 0;
            // Hashing the raw bits keeps 0.0 and -0.0 apart, as operator== does.
            std::memcpy(&bits, &real, sizeof bits);
            hasher.word(bits);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            // Text is read through the BLOB call, so its stored bytes are hashed just as
            // ColumnValue keeps them.
            hasher.bytes(api.sqlite3_column_blob(stmt, column), std::size_t(api.sqlite3_column_bytes(stmt, column)));
            break;
        default:
            break;
        }
    }
    return hasher.result();
}

} // namespace dorvel::db
