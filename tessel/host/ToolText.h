// Text and number helpers behind the tool and application functions of scripts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tooltext {

// The path shortened to fit 259 characters: leading folders are dropped first; a single name
// that is still too long keeps its middle with ".." at both ends.
std::string compactPath(std::string_view path);

// ISO 8601 week number of a date (weeks start on Monday; week 1 holds the first Thursday).
int weekNum(int year, int month, int day);

// The text with its trailing number increased by 1 ("AB129" -> "AB130", "ABC" -> "ABC1").
std::string incRefNum(std::string_view text);

// Sum of the numbers that directly follow each ":"; a number followed by "_" is divided by
// the divisor (unless the divisor is 0).
double getTextTotal(std::string_view text, double divisor);

// The text between two delimiters, with every delimiter or escape character inside preceded
// by the escape character.
std::string quoted(std::string_view text, char delimiter, char escape);

// Low and high 16 bits of a 32-bit value.
std::pair<std::uint32_t, std::uint32_t> lohi(std::uint32_t value);

}  // namespace tooltext
