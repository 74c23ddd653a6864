#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace framework {

// Plain decimal, "-" before a negative, no grouping, whatever the locale.
std::string Int64ToString(std::int64_t value);

// Reads what Int64ToString writes. Strict: an optional "-" and decimal digits, white space around them
// tolerated; anything else, an empty text or a value outside 64 bits raises UnsupportedFormatException.
std::int64_t StringToInteger(std::string_view text);

// The platform's line ending, as a text area reports line breaks.
inline constexpr std::string_view EndOfLine = "\n";

}  // namespace framework
