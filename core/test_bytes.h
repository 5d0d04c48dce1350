// Test helper: bytes written as hex pairs with blanks between groups ("07 B6 00 00 00"). Digits of
// either case; every other character is ignored.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace trevalon::core::testkit {

inline std::vector<std::uint8_t> HexBytes(std::string_view text) {
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  int high = -1;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return bytes;
}

}  // namespace trevalon::core::testkit
