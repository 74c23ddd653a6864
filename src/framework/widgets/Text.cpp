#include "framework/widgets/Text.h"

#include "framework/Exceptions.h"

#include <charconv>

namespace framework {

std::string Int64ToString(std::int64_t value) {
    return std::to_string(value);
}

std::int64_t StringToInteger(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);

    // from_chars takes no "+" and no white space of its own, which is exactly the strictness we want.
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value, 10);
    if (text.empty() || error != std::errc() || stop != end)
        throw UnsupportedFormatException("To nie jest liczba całkowita: \"" + std::string(text.substr(0, 40)) + "\"");
    return value;
}

}  // namespace framework
