/*
 * Appends floats, quoted strings and shortened peer texts to strings, keeping no state between
 * calls. Both float styles start from ShortestDecimal, which splits a value into sign, digits and
 * decimal point; AppendShortest and AppendJSONFloat then choose between AppendPlainForm and
 * AppendExponentForm at different thresholds. The two quoting loops consume non-ASCII input
 * through DecodeRune, whose width is at least 1 for non-empty text, so they always advance.
 */
#include "core/format/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <system_error>

namespace trevalon::core::format {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// The shortest round-trip digits of a finite value: value = 0.d1d2d3... x 10^point.
struct Decimal {
  // Kept apart from the digits because negative zero has none, yet still prints its sign.
  bool negative = false;
  std::string digits;  // no leading or trailing zeros; empty for zero
  int point = 0;
};

// Takes finite values only, since the text of an infinity or NaN has no 'e' to split at. F decides
// how many digits are needed: 0.1F gives "1", but the same value widened to double needs
// "10000000149011612".
template <class F>
Decimal ShortestDecimal(F value) {
  Decimal d;
  d.negative = std::signbit(value);
  // Zero leaves digits empty and point at 0, which both layouts handle.
  if (value == 0) return d;
  // Scientific form gives the shortest digits and the exponent directly: "d.ddde+XX".
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(
      buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::scientific);
  (void)ec;  // the buffer always suffices
  std::string_view text(buf.data(), static_cast<std::size_t>(end - buf.data()));
  std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  // The sign is taken off by hand because std::from_chars does not accept a leading '+'.
  bool exp_negative = exp_text.front() == '-';
  exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  // Scientific form has the point after the first digit, Decimal before it, hence the 1: 1234567
  // is "1.234567e+06", so point is 7, and 1e-05 gives -4.
  d.point = (exp_negative ? -exponent : exponent) + 1;
  return d;
}

// Exponent layout with every digit: "1.5e+06".
void AppendExponentForm(std::string& out, const Decimal& d) {
  if (d.negative) out.push_back('-');
  if (d.digits.empty()) {
    out.append("0e+00");
    return;
  }
  out.push_back(d.digits[0]);
  if (d.digits.size() > 1) {
    out.push_back('.');
    out.append(d.digits, 1);
  }
  int exponent = d.point - 1;
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  if (exponent < 0) exponent = -exponent;
  // Pads to at least two digits: 6 becomes "06", while 100 stays "100".
  if (exponent < 10) out.push_back('0');
  out.append(std::to_string(exponent));
}

// Plain decimal layout with every digit: "123456", "0.0001".
void AppendPlainForm(std::string& out, const Decimal& d) {
  if (d.negative) out.push_back('-');
  const int count = static_cast<int>(d.digits.size());
  // Positions outside the stored digits read as '0', which supplies the zeros on either side. For
  // 1e6, digits "1" with point 7 gives "1000000".
  auto digit = [&](int i) {
    return i >= 0 && i < count ? d.digits[static_cast<std::size_t>(i)] : '0';
  };
  if (d.point > 0) {
    for (int i = 0; i < d.point; ++i) out.push_back(digit(i));
  } else {
    out.push_back('0');
  }
  // Negative point values lengthen the fraction: 0.0001 has digits "1" and point -3, so four
  // places are read from index -3 to 0, giving "0001".
  int fraction = std::max(count - d.point, 0);
  if (fraction > 0) {
    out.push_back('.');
    for (int i = 0; i < fraction; ++i) out.push_back(digit(d.point + i));
  }
}

template <class F>
void AppendShortest(std::string& out, F value) {
  if (std::isnan(value)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(value)) {
    out.append(value > 0 ? "+Inf" : "-Inf");
    return;
  }
  Decimal d = ShortestDecimal(value);
  int exponent = d.digits.empty() ? 0 : d.point - 1;
  // The test is on the decimal exponent, not the digit count: 123456 has exponent 5 and stays
  // plain, 1e6 has 6 and does not.
  if (exponent < -4 || exponent >= 6) {
    AppendExponentForm(out, d);
  } else {
    AppendPlainForm(out, d);
  }
}

// Writes exactly `digits` digits from the highest down, with leading zeros; higher bits of the
// value are dropped.
void AppendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kLowerHex[(value >> shift) & 0xF]);
  }
}

// Both ends are inclusive. The table below must stay sorted and free of overlaps, because IsPrint
// searches it by halves.
struct RuneRange {
  char32_t first;
  char32_t last;
};

// Non-ASCII code points that do not print: C1 controls and the no-break space, the other spaces
// and separators, format characters, surrogates and private use, and the non-characters.
constexpr RuneRange kNotPrint[] = {
    {0x0080, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},    {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},    {0x08E2, 0x08E2},
    {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},    {0x2028, 0x202F},
    {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},    {0xD800, 0xF8FF},
    {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x13438}, {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
};

}  // namespace

// The overloads differ only in the type passed on, which selects the precision of the shortest
// digits.
void AppendFloat64(std::string& out, double value) { AppendShortest(out, value); }
void AppendFloat32(std::string& out, float value) { AppendShortest(out, value); }

std::string FormatFloat64(double value) {
  std::string out;
  AppendFloat64(out, value);
  return out;
}

std::string FormatFloat32(float value) {
  std::string out;
  AppendFloat32(out, value);
  return out;
}

// On an error nothing is appended to out. A `bits` other than 32 is handled as 64.
Error AppendJSONFloat(std::string& out, double value, int bits) {
  if (!std::isfinite(value)) {
    std::string text = "json: unsupported value: ";
    if (bits == 32) {
      AppendFloat32(text, static_cast<float>(value));
    } else {
      AppendFloat64(text, value);
    }
    return Error::New(std::move(text));
  }
  // Narrowing has to come before the digits are found, or a 32-bit value would print the extra
  // digits of its double.
  Decimal d = bits == 32 ? ShortestDecimal(static_cast<float>(value)) : ShortestDecimal(value);
  bool exponent_form = false;
  if (bits == 32) {
    // The comparison stays in float so that value and limit are rounded alike: 1e-6F widened to
    // double is slightly below 1e-6 and would wrongly count as smaller.
    float magnitude = std::fabs(static_cast<float>(value));
    exponent_form = magnitude != 0 && (magnitude < 1e-6F || magnitude >= 1e21F);
  } else {
    double magnitude = std::fabs(value);
    exponent_form = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  }
  if (!exponent_form) {
    AppendPlainForm(out, d);
    return Error();
  }
  std::size_t start = out.size();
  AppendExponentForm(out, d);
  // JSON numbers carry no padded exponent: "e-07" becomes "e-7".
  std::size_t n = out.size() - start;
  // Only negative exponents can be padded here, as positive ones start at 21. "1e-07" loses its
  // '0'; "1e-10" has '1' in that place and is kept.
  if (n >= 4 && out[out.size() - 4] == 'e' && out[out.size() - 3] == '-' &&
      out[out.size() - 2] == '0') {
    out.erase(out.size() - 2, 1);
  }
  return Error();
}

Result<std::string> FormatJSONFloat(double value, int bits) {
  std::string out;
  TREVALON_RETURN_IF_ERROR(AppendJSONFloat(out, value, bits));
  return out;
}

DecodedRune DecodeRune(std::string_view text) {
  if (text.empty()) return {kRuneError, 0};
  auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t width = 0;
  char32_t rune = 0;
  char32_t min = 0;
  // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only values
  // past U+10FFFF, so they fall through to the error.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    width = 2;
    rune = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    width = 3;
    rune = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    width = 4;
    rune = b0 & 0x07;
    min = 0x10000;
  } else {
    return {kRuneError, 1};
  }
  if (text.size() < width) return {kRuneError, 1};
  for (std::size_t i = 1; i < width; ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return {kRuneError, 1};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    rune = (rune << 6) | (b & 0x3F);
  }
  // Some bad values pass the lead-byte test: E0 80 80 is overlong, ED A0 80 is the surrogate
  // 0xD800 and F4 90 80 80 is 0x110000.
  if (rune < min || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) {
    return {kRuneError, 1};
  }
  return {rune, width};
}

bool IsPrint(char32_t rune) {
  if (rune < 0x80) return rune >= 0x20 && rune != 0x7F;
  if (rune > 0x10FFFF) return false;
  if ((rune & 0xFFFE) == 0xFFFE) return false;  // U+xFFFE and U+xFFFF of every plane
  // Finds the first range that starts after rune, so only the one before it can contain rune.
  // U+3001 lands after the range of U+3000, whose last is smaller, and prints.
  auto it = std::upper_bound(
      std::begin(kNotPrint), std::end(kNotPrint), rune, [](char32_t r, const RuneRange& range) {
        return r < range.first;
      });
  if (it == std::begin(kNotPrint)) return true;
  --it;
  return rune > it->last;
}

void AppendQuote(std::string& out, std::string_view text) {
  out.push_back('"');
  while (!text.empty()) {
    auto [rune, width] = DecodeRune(text);
    // The width tells a bad byte from a properly encoded U+FFFD, which takes three bytes and is
    // copied as it is.
    if (rune == kRuneError && width == 1) {
      out.append("\\x");
      AppendHex(out, static_cast<unsigned char>(text[0]), 2);
      text.remove_prefix(1);
      continue;
    }
    std::string_view bytes = text.substr(0, width);
    text.remove_prefix(width);
    // Must precede the IsPrint test, since both characters are printable and would otherwise go
    // out unescaped.
    if (rune == '"' || rune == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(rune));
      continue;
    }
    if (IsPrint(rune)) {
      out.append(bytes);
      continue;
    }
    // Each `continue` resumes the outer loop; only the default case reaches the numeric escapes.
    switch (rune) {
      case '\a':
        out.append("\\a");
        continue;
      case '\b':
        out.append("\\b");
        continue;
      case '\f':
        out.append("\\f");
        continue;
      case '\n':
        out.append("\\n");
        continue;
      case '\r':
        out.append("\\r");
        continue;
      case '\t':
        out.append("\\t");
        continue;
      case '\v':
        out.append("\\v");
        continue;
      default:
        break;
    }
    if (rune < 0x20 || rune == 0x7F) {
      out.append("\\x");
      AppendHex(out, rune, 2);
    } else if (rune < 0x10000) {
      out.append("\\u");
      AppendHex(out, rune, 4);
    } else {
      out.append("\\U");
      AppendHex(out, rune, 8);
    }
  }
  out.push_back('"');
}

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendQuote(out, text);
  return out;
}

void AppendQuoteJSON(std::string& out, std::string_view text) {
  out.push_back('"');
  while (!text.empty()) {
    auto b = static_cast<unsigned char>(text[0]);
    if (b < 0x80) {
      text.remove_prefix(1);
      switch (b) {
        case '"':
          out.append("\\\"");
          continue;
        case '\\':
          out.append("\\\\");
          continue;
        case '\n':
          out.append("\\n");
          continue;
        case '\r':
          out.append("\\r");
          continue;
        case '\t':
          out.append("\\t");
          continue;
        default:
          break;
      }
      if (b < 0x20 || b == '<' || b == '>' || b == '&') {
        out.append("\\u00");
        AppendHex(out, b, 2);
      } else {
        out.push_back(static_cast<char>(b));
      }
      continue;
    }
    auto [rune, width] = DecodeRune(text);
    if (rune == kRuneError && width == 1) {
      out.append("\\ufffd");
    } else if (rune == 0x2028 || rune == 0x2029) {
      out.append("\\u");
      AppendHex(out, rune, 4);
    } else {
      out.append(text.substr(0, width));
    }
    text.remove_prefix(width);
  }
  out.push_back('"');
}

std::string QuoteJSON(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendQuoteJSON(out, text);
  return out;
}

// The byte examined is the first one dropped. For "ab€x" with max 4, bytes 4 and 3 continue the
// euro sign, so the cut moves back to 2. The note added after the cut is not counted in max.
std::string PeerText(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  // A byte of the form 10xxxxxx continues a character: the cut goes before its first byte.
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
  std::string out(text.substr(0, cut));
  out += "... (";
  out += std::to_string(text.size());
  out += " bytes in all)";
  return out;
}

}  // namespace trevalon::core::format
