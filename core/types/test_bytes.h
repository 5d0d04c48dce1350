// Test helper: bytes written as hex pairs with blanks between groups ("07 B6 00 00 00").
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace trevalon::core::testing {

inline std::vector<std::uint8_t> HexBytes(std::string_view text) {
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
  };
  std::vector<std::uint8_t> bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    if (high < 0) {
      high = value(c);
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | value(c)));
      high = -1;
    }
  }
  return bytes;
}

}  // namespace trevalon::core::testing
