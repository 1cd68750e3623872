// The layout record of a table sheet's grid (column order and widths), read back from a
// settings file that anyone may have edited.
// Checks: a record that fits names every column once and gives a width of 16 bits for each,
// and its encoding reads back as the same record.
#include "FuzzSupport.h"
#include "GridLayoutRecord.h"

#include <vector>

namespace {

void checkGridRecord(std::string_view text, int columns) {
    const auto record = GridLayoutRecord::parse(std::string(text), columns);
    if (!record)
        return;
    FUZZ_CHECK(record->order.size() == static_cast<std::size_t>(columns));
    FUZZ_CHECK(record->widths.size() == static_cast<std::size_t>(columns));
    std::vector<bool> seen(static_cast<std::size_t>(columns), false);
    for (int column : record->order) {
        FUZZ_CHECK(column >= 0 && column < columns && !seen[static_cast<std::size_t>(column)]);
        seen[static_cast<std::size_t>(column)] = true;
    }
    for (int width : record->widths)
        FUZZ_CHECK(width >= 0 && width <= 0xFFFF);
    const auto again = GridLayoutRecord::parse(record->encode(), columns);
    FUZZ_CHECK(again && again->order == record->order && again->widths == record->widths);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const int columns = input.byte() % 40;
    checkGridRecord(input.rest(), columns);
    return 0;
}
