// The layout record of a list view's header (column order and widths) in the settings'
// section "Grid_Layout": written when a table sheet's grid goes and by the list views'
// saveLayout, read at the grid's start and by restoreLayout.
#pragma once

#include <string>

class QHeaderView;

namespace listlayout {

std::string recordOf(const QHeaderView& header);
// True when the record fits the header's columns and was applied.
bool apply(QHeaderView& header, const std::string& record);

void save(const QHeaderView& header, const std::string& key);
bool restore(QHeaderView& header, const std::string& key);

}  // namespace listlayout
