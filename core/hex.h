// The hex text of the identifier and key types: parsing a fixed number of bytes from hex digits and
// printing bytes as upper-case hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::core {

// Parses exactly 2n hex digits of either case into n bytes (the first pair is byte 0), and the
// empty text into n zero bytes. Anything else fails with "Invalid input: %s is not hex".
[[nodiscard]] Result<std::vector<std::uint8_t>> ParseHEX(std::string_view text, std::size_t n);

// ParseHEX into `out` (n = out.size()); on failure `out` is left as it was.
[[nodiscard]] Error ParseHEXInto(std::string_view text, std::span<std::uint8_t> out);

// Two upper-case hex digits per byte, byte 0 first.
std::string UpperHex(std::span<const std::uint8_t> bytes);

}  // namespace trevalon::core
