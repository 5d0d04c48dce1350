// Text forms shared by every package: floats in their shortest round-trip decimal form, quoted
// texts and JSON strings and numbers, written byte for byte as the network's peers write them.
// Durations have their own header, duration.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "utils/errors/error.h"

namespace trevalon::core::format {

// The shortest decimal text that reads back to the same value, in "%g" layout: exponent form when
// the decimal exponent is below -4 or at least 6 ("1e+06", "1.5e-05", "123456", "0.0001"), and
// "NaN", "+Inf", "-Inf", "-0" for the special values. This is the default text of a float.
std::string FormatFloat64(double value);
std::string FormatFloat32(float value);
void AppendFloat64(std::string& out, double value);
void AppendFloat32(std::string& out, float value);

// A JSON number: the shortest round-trip digits for a value of `bits` (32 or 64) bits, in plain
// decimal form, or in exponent form for magnitudes below 1e-6 and from 1e21 on ("1e-7", "1e+21").
// NaN and the infinities have no JSON form: the error "json: unsupported value: NaN" (or +Inf,
// -Inf).
[[nodiscard]] Error AppendJSONFloat(std::string& out, double value, int bits);
[[nodiscard]] Result<std::string> FormatJSONFloat(double value, int bits);

// The text in double quotes with Go's quoting rules: `"` and `\` escaped by a backslash, the
// controls \a \b \f \n \r \t \v by name, other non-printable characters as \xNN (below U+0080),
// \uNNNN or \UNNNNNNNN, and each byte that is not part of valid UTF-8 as \xNN.
std::string Quote(std::string_view text);
void AppendQuote(std::string& out, std::string_view text);

// Whether a code point is printable: letters, marks, numbers, punctuation, symbols and the ASCII
// blank. Controls, the other spaces, format characters, surrogates, private-use and non-characters
// are not. Code points that Unicode leaves unassigned count as printable.
bool IsPrint(char32_t rune);

// One code point decoded from the front of `text`: the code point and the bytes it took. Invalid or
// truncated UTF-8, surrogates and overlong forms give U+FFFD with a width of 1; empty text gives
// U+FFFD with a width of 0.
struct DecodedRune {
  char32_t rune;
  std::size_t width;
};
DecodedRune DecodeRune(std::string_view text);
inline constexpr char32_t kRuneError = 0xFFFD;

// The length of the run of printable ASCII (0x20 to 0x7E) that `text` starts with, read eight bytes
// at a time.
inline std::size_t PrintableASCIIPrefix(std::string_view text) {
  // A word is all printable when no byte has its top bit set, is below 0x20 (subtracting 0x20 from
  // each sets a top bit, at least at the lowest such byte) or is 0x7F (adding 1 sets it).
  auto printable = [](const char* at) {
    constexpr std::uint64_t kTops = 0x8080808080808080u;
    std::uint64_t w = 0;
    std::memcpy(&w, at, 8);
    return ((w | (w - 0x2020202020202020u) | (w + 0x0101010101010101u)) & kTops) == 0;
  };
  const std::size_t size = text.size();
  std::size_t n = 0;
  if (size >= 8) {
    while (n + 8 <= size && printable(text.data() + n)) n += 8;
    // The bytes after the last whole word, by the word that ends the text.
    if (n + 8 > size && printable(text.data() + size - 8)) return size;
  }
  while (n < size) {
    const auto b = static_cast<unsigned char>(text[n]);
    if (b < 0x20 || b >= 0x7F) break;
    ++n;
  }
  return n;
}

// A JSON string of the text in double quotes: `"`, `\`, \n, \r and \t escaped by a backslash, the
// other controls and <, >, & as \u00XX, U+2028 and U+2029 as \u2028 and \u2029, and every byte that
// is not part of valid UTF-8 as \ufffd.
std::string QuoteJSON(std::string_view text);
void AppendQuoteJSON(std::string& out, std::string_view text);

// The most bytes of a peer's text (a server's error message, a topic, a value of an answer) that
// an error or a log line holds.
inline constexpr std::size_t kMaxPeerText = 1024;

// The text unchanged when it has at most `max` bytes; otherwise its first `max` bytes or fewer, cut
// before a UTF-8 character that would be split, then "... (N bytes in all)". Keeps an error or a
// log line short whatever a peer sends.
std::string PeerText(std::string_view text, std::size_t max = kMaxPeerText);

// "true" or "false".
constexpr std::string_view FormatBool(bool value) { return value ? "true" : "false"; }

}  // namespace trevalon::core::format
