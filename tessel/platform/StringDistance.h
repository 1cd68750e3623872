// The edit distance that picks the closest of several names (tool.stringDistance, the font
// family of pdf.setFont).
#pragma once

#include <string_view>

// Edit distance counted on bytes: insertions, deletions and substitutions cost 1, and so does
// the swap of two neighbouring characters from the third character of both texts on (xab and
// xba are 1 apart, ab and ba 2). The cells are signed 8-bit numbers, so a distance of 128 or
// more comes out wrapped.
int stringDistance(std::string_view a, std::string_view b);
