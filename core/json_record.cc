/*
 * Writes JSON by appending to one string, and holds helpers for the reading side: base64 both
 * ways, key lookup and the texts of type errors. Each value or key first passes through one method
 * that decides on the comma, using a stack with one flag per open container. Errors do not stop
 * the writing: the first is kept, and Finish returns it in place of the text. Begin and End calls
 * must pair up, and inside an object each value must follow its Key.
 */
#include "core/json_record.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/format/format.h"

namespace trevalon::core::json {

// Puts the comma where one is due. For {"a":1,"b":2}, Key("a") finds the flag true and clears it,
// the 1 comes right after a key and gets no comma, and Key("b") finds the flag false and writes
// one. At the top level the stack is empty and nothing is written.
void Writer::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_.push_back(',');
    first_.back() = false;
  }
}

void Writer::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  // Pushed only after BeforeValue, which must work on the flag of the enclosing container, not on
  // the new one.
  first_.push_back(true);
}

void Writer::EndObject() {
  out_.push_back('}');
  // Uncovers the flag of the enclosing container, already cleared when this object began, so a
  // next sibling gets its comma. The stack must not be empty here.
  first_.pop_back();
}

void Writer::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  first_.push_back(true);
}

void Writer::EndArray() {
  out_.push_back(']');
  first_.pop_back();
}

void Writer::Key(std::string_view name) {
  BeforeValue();
  format::AppendQuoteJSON(out_, name);
  out_.push_back(':');
  // Makes the next BeforeValue skip the comma: the value belongs to the member this key has begun.
  after_key_ = true;
}

void Writer::String(std::string_view value) {
  BeforeValue();
  format::AppendQuoteJSON(out_, value);
}

void Writer::Bool(bool value) {
  BeforeValue();
  out_.append(format::FormatBool(value));
}

void Writer::Uint(std::uint64_t value) {
  BeforeValue();
  fmt::format_to(std::back_inserter(out_), "{}", value);
}

void Writer::Int(std::int64_t value) {
  BeforeValue();
  fmt::format_to(std::back_inserter(out_), "{}", value);
}

void Writer::Float32(float value) {
  BeforeValue();
  // The width goes along because a float and a double need different digits to read back the same.
  // A failure leaves the member without a value, but Finish then gives out no text.
  if (auto err = format::AppendJSONFloat(out_, value, 32); err && !err_) err_ = err;
}

void Writer::Float64(double value) {
  BeforeValue();
  if (auto err = format::AppendJSONFloat(out_, value, 64); err && !err_) err_ = err;
}

void Writer::Null() {
  BeforeValue();
  out_.append("null");
}

void Writer::Base64(std::span<const std::uint8_t> bytes) {
  BeforeValue();
  // Quoted without escaping, since no character of the base64 alphabet needs it in JSON.
  out_.push_back('"');
  out_.append(EncodeBase64(bytes));
  out_.push_back('"');
}

// Writes a whole tree by calling itself for each element, so the stack use grows with the nesting.
// A discarded value is written as null.
void Writer::Any(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      Null();
      return;
    case nlohmann::json::value_t::boolean:
      Bool(value.get<bool>());
      return;
    case nlohmann::json::value_t::number_integer:
      Int(value.get<std::int64_t>());
      return;
    // Kept apart from the signed case, so numbers above the int64 maximum keep their value.
    case nlohmann::json::value_t::number_unsigned:
      Uint(value.get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::number_float:
      Float64(value.get<double>());
      return;
    case nlohmann::json::value_t::string:
      String(value.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::binary:
      Base64(value.get_binary());
      return;
    case nlohmann::json::value_t::array:
      BeginArray();
      for (const auto& element : value) Any(element);
      EndArray();
      return;
    case nlohmann::json::value_t::object:
      // nlohmann::json keeps its object keys sorted.
      BeginObject();
      for (const auto& [key, element] : value.items()) {
        Key(key);
        Any(element);
      }
      EndObject();
      return;
  }
}

void Writer::Fail(trevalon::Error err) {
  if (!err_) err_ = std::move(err);
}

// Moves the text out, so it is to be called once, after the last End.
Result<std::string> Writer::Finish() {
  if (err_) return err_;
  return std::move(out_);
}

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64: the 6-bit value of a character, or -1 for one outside the alphabet, '='
// included.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the key is the (ASCII) name without regard to case. Besides the ASCII letters, the long
// s (U+017F) folds to s and the Kelvin sign (U+212A) to k, the only other letters that do.
bool EqualFold(std::string_view name, std::string_view key) {
  constexpr std::string_view kLongS = "\xC5\xBF";
  constexpr std::string_view kKelvin = "\xE2\x84\xAA";
  std::size_t j = 0;
  for (char c : name) {
    if (j == key.size()) return false;
    const char lower = Lower(c);
    if (lower == 's' && key.substr(j).starts_with(kLongS)) {
      j += kLongS.size();
    } else if (lower == 'k' && key.substr(j).starts_with(kKelvin)) {
      j += kKelvin.size();
    } else if (Lower(key[j]) == lower) {
      ++j;
    } else {
      return false;
    }
  }
  // Bytes left in the key mean it is longer than the name.
  return j == key.size();
}

}  // namespace

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
  std::string out;
  // The exact length, with each started group of three counted in full: 4 bytes give 6 / 3 * 4 = 8
  // characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indexes from the top: 4D 61 6E gives 19, 22,
    // 5, 46, which is "TWFu".
    std::uint32_t n = static_cast<std::uint32_t>(bytes[i]) << 16 |
                      static_cast<std::uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
    out.push_back(kBase64[n >> 18 & 63]);
    out.push_back(kBase64[n >> 12 & 63]);
    out.push_back(kBase64[n >> 6 & 63]);
    out.push_back(kBase64[n & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits, and '=' fills the group up to four: 4D alone gives
    // "TQ==", 4D 61 gives "TWE=".
    std::uint32_t n = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    out.push_back(kBase64[n >> 18 & 63]);
    out.push_back(kBase64[n >> 12 & 63]);
    out.push_back(rest == 2 ? kBase64[n >> 6 & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Strict about padding: a short last group must be filled with '='. Line breaks are skipped
// wherever they stand, and an error names a byte offset in the text as given, line breaks
// included.
Result<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  int values[4] = {};
  int count = 0;
  bool ended = false;
  auto illegal = [](std::size_t at) {
    return trevalon::Error::New(fmt::format("illegal base64 data at input byte {}", at));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    // After the padding only line breaks may follow.
    if (ended) return illegal(i);
    if (c == '=') {
      // Padding completes a quantum of two or three characters.
      if (count < 2) return illegal(i);
      if (count == 2) {
        // Two characters need a second '=', which may stand after line breaks.
        std::size_t j = i + 1;
        while (j < text.size() && (text[j] == '\r' || text[j] == '\n')) ++j;
        if (j >= text.size()) return illegal(text.size());
        if (text[j] != '=') return illegal(j - 1);
        i = j;
      }
      // Two characters carry 12 bits for one byte and three carry 18 for two; the spare low bits
      // are dropped, so "TR==" gives the same byte as "TQ==".
      std::uint32_t n =
          static_cast<std::uint32_t>(values[0]) << 18 | static_cast<std::uint32_t>(values[1]) << 12;
      if (count == 3) n |= static_cast<std::uint32_t>(values[2]) << 6;
      out.push_back(static_cast<std::uint8_t>(n >> 16));
      if (count == 3) out.push_back(static_cast<std::uint8_t>(n >> 8 & 0xFF));
      count = 0;
      ended = true;
      continue;
    }
    int v = Base64Value(c);
    if (v < 0) return illegal(i);
    values[count] = v;
    if (++count == 4) {
      std::uint32_t n = static_cast<std::uint32_t>(values[0]) << 18 |
                        static_cast<std::uint32_t>(values[1]) << 12 |
                        static_cast<std::uint32_t>(values[2]) << 6 |
                        static_cast<std::uint32_t>(values[3]);
      out.push_back(static_cast<std::uint8_t>(n >> 16));
      out.push_back(static_cast<std::uint8_t>(n >> 8 & 0xFF));
      out.push_back(static_cast<std::uint8_t>(n & 0xFF));
      count = 0;
    }
  }
  // The text ended inside a group without padding: "TQ" is reported at byte 0.
  if (count != 0) return illegal(text.size() - static_cast<std::size_t>(count));
  return out;
}

// An empty record name means a value outside any field. There `what` is cut at its first space, so
// "number 1.5" shows as "number"; a text without a space stays whole.
trevalon::Error CannotUnmarshal(std::string_view what, const Target& target) {
  if (target.record.empty()) {
    return trevalon::Error::New(fmt::format("json: cannot unmarshal {} into value of type {}",
                                            what.substr(0, what.find(' ')),
                                            target.type));
  }
  return trevalon::Error::New(fmt::format("json: cannot unmarshal {} into field {}.{} of type {}",
                                          what,
                                          target.record,
                                          target.key,
                                          target.type));
}

// Keeps a very long number from filling the error: past 64 bytes only the first 64 are shown, with
// the full length.
std::string NumberShown(std::string_view text) {
  constexpr std::size_t kShown = 64;
  if (text.size() <= kShown) return fmt::format("number {}", text);
  return fmt::format("number {}... ({} bytes)", text.substr(0, kShown), text.size());
}

// Returns the index of the field, or names.size() if there is none. Exact matches are tried over
// all names first: with "ID" and "id" in the table, the key "id" gives 1, where a single folding
// pass would stop at 0.
std::size_t FindField(std::span<const std::string_view> names, std::string_view key) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return i;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (EqualFold(names[i], key)) return i;
  }
  return names.size();
}

}  // namespace trevalon::core::json
