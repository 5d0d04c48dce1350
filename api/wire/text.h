// The pieces of the text forms of API messages: values as the "%v" of the texts prints them, and
// the difference texts of VerboseEqual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trevalon::api::wire {

void AppendDecimal(std::string& out, std::int64_t value);
void AppendDecimal(std::string& out, std::uint64_t value);
// "[1 2 3]": the bytes in decimal, separated by blanks; "[]" when empty.
void AppendByteList(std::string& out, std::span<const std::uint8_t> bytes);

// "Name this(a) Not Equal that(b)".
std::string NotEqualText(std::string_view name, std::string_view a, std::string_view b);
// "Name this[i](a) Not Equal that[i](b)"; `index` is printed as given (a number or a map key).
std::string ElementNotEqualText(std::string_view name,
                                std::string_view index,
                                std::string_view a,
                                std::string_view b);

}  // namespace trevalon::api::wire
