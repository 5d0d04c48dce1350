// Bytes written as hex in tests, with blanks between field groups: Hex("0A08 0102030405060708").
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace trevalon::api::wire::conformance {

// Hex digits of either case; every other character is ignored.
std::vector<std::uint8_t> Hex(std::string_view hex);

}  // namespace trevalon::api::wire::conformance
