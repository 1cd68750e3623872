// Edit distance between two byte strings, where swapping two neighbouring characters costs 1.
#pragma once

#include <string_view>

// Insertions, deletions and substitutions cost 1 each; a swap of two neighbouring characters
// costs 1 from the third character of both texts on (so "xab"/"xba" are 1 apart, "ab"/"ba" 2).
// Counted on bytes.
int stringDistance(std::string_view a, std::string_view b);
