// The small languages of the message and menu functions: msgBox's style tokens and button
// letters, menu's items and flags, and delay's limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "HostDialogs.h"

namespace toolstyle {

// The box type of a style such as "YN+?+2": the OR of the tokens' values; unknown tokens add
// nothing.
unsigned messageBoxType(std::string_view style);

// The letter of a pressed button (1 "o" ... 9 "e"); empty for other identifiers.
std::string buttonLetter(int id);

// The menu of tool.menu: "" and "-" are separators, other texts numbered 1, 2, ... among the
// non-separators; flag n > 0 disables item n, flag -n checks it.
std::vector<MenuItem> buildMenu(const std::vector<std::string>& items, const std::vector<std::int64_t>& flags);

// The limit of tool.delay: the argument as an unsigned 32-bit number, at most 10000 ms.
std::uint32_t delayLimitMs(std::int64_t argument);

}  // namespace toolstyle
