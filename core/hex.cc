#include "core/hex.h"

#include <algorithm>

namespace trevalon::core {

namespace {

// The value of one hex digit, or -1. Only ASCII digits count, as in the text form's pattern.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A plain text that records no place, so that a logged parse error carries no "source".
Error NotHex(std::string_view text) {
  std::string message = "Invalid input: ";
  message.append(text).append(" is not hex");
  return Error::Plain(std::move(message));
}

}  // namespace

Error ParseHEXInto(std::string_view text, std::span<std::uint8_t> out) {
  if (text.empty()) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    return Error();
  }
  if (text.size() != 2 * out.size()) return NotHex(text);
  if (!std::all_of(text.begin(), text.end(), [](char c) { return HexValue(c) >= 0; })) {
    return NotHex(text);
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
  }
  return Error();
}

Result<std::vector<std::uint8_t>> ParseHEX(std::string_view text, std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  TREVALON_RETURN_IF_ERROR(ParseHEXInto(text, bytes));
  return bytes;
}

std::string UpperHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * bytes.size());
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

}  // namespace trevalon::core
