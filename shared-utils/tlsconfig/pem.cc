#include "shared-utils/tlsconfig/pem.h"

#include <array>
#include <cstdint>

namespace trevalon::tlsconfig {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Splits off the first line (without its "\n"); `rest` becomes what follows the line.
std::string_view TakeLine(std::string_view& rest) {
  std::size_t nl = rest.find('\n');
  std::string_view line = rest.substr(0, nl);
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  return line;
}

// Position of `marker` at the start of `text` or of one of its lines.
std::size_t FindAtLineStart(std::string_view text, std::string_view marker) {
  if (text.starts_with(marker)) return 0;
  std::string nl_marker = "\n";
  nl_marker.append(marker);
  std::size_t at = text.find(nl_marker);
  return at == std::string_view::npos ? at : at + 1;
}

// Strict standard base64 with padding; line breaks, blanks and tabs are ignored.
std::optional<std::string> DecodeBase64(std::string_view text) {
  static const auto kValues = [] {
    std::array<std::int8_t, 256> v{};
    v.fill(-1);
    for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
      v[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return v;
  }();
  // Decoded as it is read, into room for the most that the text can hold.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  char* o = out.data();
  std::uint32_t group = 0;
  int digits = 0;      // of the group being read
  int pad = 0;         // '=' seen, only in the last group's last two places
  bool ended = false;  // a padded group was read, which must be the last
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Whole groups of four digits, the bulk of a line, go at once.
    if (digits == 0 && !ended) {
      while (i + 4 <= text.size()) {
        const std::int8_t a = kValues[bytes[i]], b = kValues[bytes[i + 1]],
                          c = kValues[bytes[i + 2]], d = kValues[bytes[i + 3]];
        if ((a | b | c | d) < 0) break;
        const auto whole = static_cast<std::uint32_t>(a) << 18 |
                           static_cast<std::uint32_t>(b) << 12 |
                           static_cast<std::uint32_t>(c) << 6 | static_cast<std::uint32_t>(d);
        *o++ = static_cast<char>(whole >> 16);
        *o++ = static_cast<char>((whole >> 8) & 0xFFu);
        *o++ = static_cast<char>(whole & 0xFFu);
        i += 4;
      }
      if (i == text.size()) break;
    }
    const char c = text[i];
    if (c == '\n' || IsBlank(c)) continue;
    if (ended) return std::nullopt;
    std::uint32_t value = 0;
    if (c == '=') {
      if (digits < 2) return std::nullopt;
      ++pad;
    } else {
      const std::int8_t v = kValues[static_cast<unsigned char>(c)];
      if (v < 0 || pad > 0) return std::nullopt;
      value = static_cast<std::uint8_t>(v);
    }
    group = group << 6 | value;
    if (++digits < 4) continue;
    // Bits that padding drops must be zero, so that every content has exactly one encoding.
    if ((pad == 1 && (group & 0xFFu) != 0) || (pad == 2 && (group & 0xFFFFu) != 0)) {
      return std::nullopt;
    }
    *o++ = static_cast<char>(group >> 16);
    if (pad < 2) *o++ = static_cast<char>((group >> 8) & 0xFFu);
    if (pad < 1) *o++ = static_cast<char>(group & 0xFFu);
    ended = pad > 0;
    group = 0;
    digits = 0;
  }
  if (digits != 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      group <<= 8;
      if (j < n) group |= static_cast<unsigned char>(bytes[i + j]);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      if (j <= n) {
        out.push_back(kBase64Alphabet[(group >> (18 - 6 * j)) & 0x3Fu]);
      } else {
        out.push_back('=');
      }
    }
  }
  return out;
}

// Reads one block from `after_begin`, the text right behind a "-----BEGIN " marker; nothing when
// it is not well formed. On success `after_begin` moves past the block's end line.
std::optional<PemBlock> ReadBlock(std::string_view& after_begin) {
  std::string_view rest = after_begin;
  std::string_view type_line = TakeLine(rest);
  while (!type_line.empty() && IsBlank(type_line.back())) type_line.remove_suffix(1);
  if (!type_line.ends_with(kDashes)) return std::nullopt;
  PemBlock block;
  block.type = std::string(type_line.substr(0, type_line.size() - kDashes.size()));

  // Header lines come first; base64 never holds a colon.
  for (;;) {
    std::string_view next = rest;
    std::string_view line = TakeLine(next);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) break;
    block.headers.emplace_back(TrimBlanks(line.substr(0, colon)),
                               TrimBlanks(line.substr(colon + 1)));
    rest = next;
  }

  std::size_t end_at = FindAtLineStart(rest, kEnd);
  if (end_at == std::string_view::npos) return std::nullopt;
  std::string_view after_end = rest.substr(end_at + kEnd.size());
  std::string_view end_line = TakeLine(after_end);
  while (!end_line.empty() && IsBlank(end_line.back())) end_line.remove_suffix(1);
  if (end_line.size() != block.type.size() + kDashes.size() || !end_line.starts_with(block.type) ||
      !end_line.ends_with(kDashes)) {
    return std::nullopt;
  }
  std::optional<std::string> bytes = DecodeBase64(rest.substr(0, end_at));
  if (!bytes) return std::nullopt;
  block.bytes = std::move(*bytes);
  after_begin = after_end;
  return block;
}

}  // namespace

std::optional<PemBlock> NextPemBlock(std::string_view& text) {
  for (;;) {
    std::size_t begin_at = FindAtLineStart(text, kBegin);
    if (begin_at == std::string_view::npos) {
      text = {};
      return std::nullopt;
    }
    std::string_view after_begin = text.substr(begin_at + kBegin.size());
    if (auto block = ReadBlock(after_begin)) {
      text = after_begin;
      return block;
    }
    // A block that only looked like one: search again behind its begin line.
    TakeLine(after_begin);
    text = after_begin;
  }
}

std::string EncodePem(std::string_view type, std::string_view bytes) {
  std::string out;
  out.append(kBegin).append(type).append(kDashes).push_back('\n');
  std::string digits = EncodeBase64(bytes);
  for (std::size_t i = 0; i < digits.size(); i += 64) {
    out.append(std::string_view(digits).substr(i, 64)).push_back('\n');
  }
  out.append(kEnd).append(type).append(kDashes).push_back('\n');
  return out;
}

}  // namespace trevalon::tlsconfig
