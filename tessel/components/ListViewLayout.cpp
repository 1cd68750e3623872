/*
 * Turns a header's visual order and section sizes into a GridLayoutRecord text and back. It keeps
 * that text under a key in the settings section, and an empty key neither saves nor restores.
 */
#include "ListViewLayout.h"

#include <QHeaderView>

#include "GridLayoutRecord.h"
#include "cIni.h"

namespace listlayout {

namespace {
constexpr const char* kSection = "Grid_Layout";
}

std::string recordOf(const QHeaderView& header) {
    GridLayoutRecord record;
    for (int place = 0; place < header.count(); ++place)
        record.order.push_back(header.logicalIndex(place));
    for (int column = 0; column < header.count(); ++column)
        record.widths.push_back(header.sectionSize(column));
    return record.encode();
}

bool apply(QHeaderView& header, const std::string& text) {
    const auto record = GridLayoutRecord::parse(text, header.count());
    if (!record)
        return false;
    // Places are filled from the left, and each move pulls a section from a later place, so the
    // places already set stay put.
    for (int place = 0; place < header.count(); ++place) {
        const int column = record->order[static_cast<std::size_t>(place)];
        if (header.visualIndex(column) != place)
            header.moveSection(header.visualIndex(column), place);
    }
    // Widths are indexed by logical column, while the order is indexed by visual place, the same
    // as in recordOf.
    for (int column = 0; column < header.count(); ++column)
        header.resizeSection(column, record->widths[static_cast<std::size_t>(column)]);
    return true;
}

void save(const QHeaderView& header, const std::string& key) {
    if (key.empty())
        return;
    appIni().setSection(kSection);
    appIni().write(key.c_str(), recordOf(header).c_str());
}

bool restore(QHeaderView& header, const std::string& key) {
    if (key.empty())
        return false;
    appIni().setSection(kSection);
    return listlayout::apply(header, appIni().read(key.c_str(), ""));
}

}  // namespace listlayout
