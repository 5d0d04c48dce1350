// Text forms shared by every package: floats in their shortest round-trip decimal form, quoted
// texts and JSON strings and numbers, written byte for byte as the network's peers write them.
// Durations have their own header, duration.h.
#pragma once

#include <cstddef>
#include <cstdint>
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
std::size_t PrintableASCIIPrefix(std::string_view text);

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
