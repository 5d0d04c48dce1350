/*
 * Writes JSON text and decodes parsed Doc values. Writer appends to one string: BeforeValue places
 * the commas from a stack with one flag per open container, and a float that fails is remembered
 * until Finish. On the reading side Parse turns text into a Doc of bounded depth, and the Read
 * functions check a value's kind and range before they store it, naming the Target in the error.
 * Null leaves strings, bools and numbers as they are but empties bytes and maps.
 */
#include "core/types/json_record.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>

#include "core/format/format.h"

namespace trevalon::core::json {

namespace {
// Thrown by Parse's callback to stop the parser. It does not derive from std::exception, so the
// handler for the parser's own errors does not catch it.
struct TooDeep {};
}  // namespace

// Runs ahead of keys and values to place the comma. first_ holds one flag per open container, true
// until its first member. For {"a":1,"b":2} the key a finds true and writes no comma, 1 follows a
// key and returns early, and b finds false and writes the comma. At the top level first_ is empty
// and nothing is written.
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
  // Before the push, so that the comma and the flag belong to the enclosing container.
  BeforeValue();
  out_.push_back('{');
  first_.push_back(true);
}

void Writer::EndObject() {
  out_.push_back('}');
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
  // The comma goes before the key; the flag set below keeps the value from adding another. A value
  // must follow before the next key or the end of the object.
  BeforeValue();
  format::AppendQuoteJSON(out_, name);
  out_.push_back(':');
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
  // Only the first failure is kept and writing goes on; Finish then refuses the text as a whole.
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
  // The Base64 alphabet needs no escaping in JSON, so the quotes are written directly.
  out_.push_back('"');
  out_.append(EncodeBase64(bytes));
  out_.push_back('"');
}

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

// Moves the text out, so this is the last call on a Writer; open containers must be closed by
// then.
Result<std::string> Writer::Finish() {
  if (err_) return err_;
  return std::move(out_);
}

Result<Doc> Parse(std::string_view text) {
  try {
    // Values are walked recursively later, so the nesting is bounded here.
    return Doc::parse(text, [](int depth, Doc::parse_event_t, Doc&) {
      // Throws because returning false would only drop the value and parse on. The outermost value
      // has depth 0.
      if (depth > kMaxDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return trevalon::Error::New("json: exceeded max depth");
  } catch (const std::exception& e) {
    return trevalon::Error::New(std::string("json: ") + e.what());
  }
}

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// nlohmann calls this kind "boolean"; errors here say "bool", as JSONReader::KindName does.
std::string_view TypeName(const Doc& v) { return v.is_boolean() ? "bool" : v.type_name(); }

// Only A to Z are folded; other bytes, including those of UTF-8 letters, must match exactly.
bool AsciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A parsed value with every number turned into a float64, as numbers of unknown type read.
nlohmann::json Generic(const Doc& v) {
  switch (v.type()) {
    case Doc::value_t::number_integer:
      return static_cast<double>(v.get<std::int64_t>());
    case Doc::value_t::number_unsigned:
      return static_cast<double>(v.get<std::uint64_t>());
    case Doc::value_t::array: {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& element : v) out.push_back(Generic(element));
      return out;
    }
    case Doc::value_t::object: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [key, element] : v.items()) out[key] = Generic(element);
      return out;
    }
    default:
      return nlohmann::json(v);
  }
}

trevalon::Error CheckFinite(const Doc& v, const Target& t) {
  if (v.is_number_float() && !std::isfinite(v.get<double>())) {
    return CannotUnmarshal("number " + v.dump(), t);
  }
  if (v.is_structured()) {
    for (const auto& element : v) {
      if (auto err = CheckFinite(element, t); err) return err;
    }
  }
  return trevalon::Error();
}

}  // namespace

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounded up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint32_t>(bytes[i]) << 16 |
                      static_cast<std::uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
    out.push_back(kBase64[n >> 18 & 63]);
    out.push_back(kBase64[n >> 12 & 63]);
    out.push_back(kBase64[n >> 6 & 63]);
    out.push_back(kBase64[n & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two bytes are left and fill the group from the top, with zero bits below. The single
    // byte 0x41 gives the indexes 16 and 16, hence QQ==.
    std::uint32_t n = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    out.push_back(kBase64[n >> 18 & 63]);
    out.push_back(kBase64[n >> 12 & 63]);
    out.push_back(rest == 2 ? kBase64[n >> 6 & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Collects four characters in `values` and turns each full group into three bytes. Line breaks are
// skipped wherever they stand, but they count in the position that an error names.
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
    if (ended) return illegal(i);
    if (c == '=') {
      // Padding completes a quantum of two or three characters.
      if (count < 2) return illegal(i);
      // Two characters need a second =, which may come after line breaks; i jumps to it so that
      // the loop does not meet it again.
      if (count == 2) {
        std::size_t j = i + 1;
        while (j < text.size() && (text[j] == '\r' || text[j] == '\n')) ++j;
        if (j >= text.size()) return illegal(text.size());
        if (text[j] != '=') return illegal(j - 1);
        i = j;
      }
      // Two characters hold one byte and three hold two: QUI= has the values 16, 20 and 8, so n is
      // 0x414200 and the bytes are 0x41 and 0x42.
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
  // An unpadded group is left over: QUJDRA has two characters after QUJD, and the error names byte
  // 6 - 2 = 4.
  if (count != 0) return illegal(text.size() - static_cast<std::size_t>(count));
  return out;
}

// `what` is a kind, or "number" followed by its text. Without a record it is cut at the first
// blank, so "number 300" shows as "number".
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

trevalon::Error NotAnObject(const Doc& value, std::string_view record) {
  return trevalon::Error::New(
      fmt::format("json: cannot unmarshal {} into value of type {}", TypeName(value), record));
}

// An exact match wins over one that ignores case, even if it stands later: with the names Name and
// name, the key name gives 1. No match gives names.size(), which must be tested before it is used
// as an index.
std::size_t FindField(std::span<const std::string_view> names, std::string_view key) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return i;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (AsciiEqualFold(names[i], key)) return i;
  }
  return names.size();
}

trevalon::Error ReadString(const Doc& v, std::string& out, const Target& t) {
  // Null counts as absent: it succeeds and keeps what `out` holds. ReadBool and the number readers
  // do the same.
  if (v.is_null()) return trevalon::Error();
  if (!v.is_string()) return CannotUnmarshal(TypeName(v), t);
  out = v.get_ref<const std::string&>();
  return trevalon::Error();
}

trevalon::Error ReadBool(const Doc& v, bool& out, const Target& t) {
  if (v.is_null()) return trevalon::Error();
  if (!v.is_boolean()) return CannotUnmarshal(TypeName(v), t);
  out = v.get<bool>();
  return trevalon::Error();
}

trevalon::Error ReadUint(const Doc& v, std::uint64_t max, std::uint64_t& out, const Target& t) {
  if (v.is_null()) return trevalon::Error();
  if (!v.is_number()) return CannotUnmarshal(TypeName(v), t);
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= max) {
    out = v.get<std::uint64_t>();
    return trevalon::Error();
  }
  // is_number_integer is true for unsigned values too, hence the second test. This branch serves
  // signed values from zero up, such as -0, which the parser stores as a signed 0.
  if (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() >= 0 &&
      static_cast<std::uint64_t>(v.get<std::int64_t>()) <= max) {
    out = static_cast<std::uint64_t>(v.get<std::int64_t>());
    return trevalon::Error();
  }
  return CannotUnmarshal("number " + v.dump(), t);
}

trevalon::Error ReadInt(
    const Doc& v, std::int64_t min, std::int64_t max, std::int64_t& out, const Target& t) {
  if (v.is_null()) return trevalon::Error();
  if (!v.is_number()) return CannotUnmarshal(TypeName(v), t);
  if (v.is_number_unsigned()) {
    // Compared as unsigned, since a value above the int64 range would turn negative if cast first.
    // `max` must not be negative, or its own cast would give a huge bound.
    if (v.get<std::uint64_t>() <= static_cast<std::uint64_t>(max)) {
      out = static_cast<std::int64_t>(v.get<std::uint64_t>());
      return trevalon::Error();
    }
  } else if (v.is_number_integer()) {
    std::int64_t n = v.get<std::int64_t>();
    if (n >= min && n <= max) {
      out = n;
      return trevalon::Error();
    }
  }
  return CannotUnmarshal("number " + v.dump(), t);
}

trevalon::Error ReadFloat32(const Doc& v, float& out, const Target& t) {
  if (v.is_null()) return trevalon::Error();
  if (!v.is_number()) return CannotUnmarshal(TypeName(v), t);
  double d = v.get<double>();
  // Beyond the midpoint between the largest float32 and 2^128 a value rounds to infinity.
  if (!std::isfinite(d) || std::fabs(d) >= 0x1.ffffffp127) {
    return CannotUnmarshal("number " + v.dump(), t);
  }
  out = static_cast<float>(d);
  return trevalon::Error();
}

// Null and an empty string stay apart here: null resets the optional, while "" gives an empty
// vector inside it.
trevalon::Error ReadBytes(const Doc& v,
                          std::optional<std::vector<std::uint8_t>>& out,
                          const Target& t) {
  if (v.is_null()) {
    out.reset();
    return trevalon::Error();
  }
  if (!v.is_string()) return CannotUnmarshal(TypeName(v), t);
  auto bytes = DecodeBase64(v.get_ref<const std::string&>());
  if (!bytes.ok()) return bytes.error();
  out = std::move(*bytes);
  return trevalon::Error();
}

trevalon::Error ReadBytes(const Doc& v, std::vector<std::uint8_t>& out, const Target& t) {
  std::optional<std::vector<std::uint8_t>> bytes;
  if (auto err = ReadBytes(v, bytes, t); err) return err;
  out = bytes ? std::move(*bytes) : std::vector<std::uint8_t>();
  return trevalon::Error();
}

trevalon::Error ReadAnyMap(const Doc& v,
                           std::map<std::string, nlohmann::json>& out,
                           const Target& t) {
  if (v.is_null()) {
    out.clear();
    return trevalon::Error();
  }
  if (!v.is_object()) return CannotUnmarshal(TypeName(v), t);
  // The whole value is checked before the first write, so this failure leaves `out` as it was.
  if (auto err = CheckFinite(v, t); err) return err;
  // Keys already in `out` but missing from `v` stay; only null clears the map.
  for (const auto& [key, element] : v.items()) out[key] = Generic(element);
  return trevalon::Error();
}

trevalon::Error ReadStringMap(const Doc& v,
                              std::map<std::string, std::string>& out,
                              const Target& t) {
  if (v.is_null()) {
    out.clear();
    return trevalon::Error();
  }
  if (!v.is_object()) return CannotUnmarshal(TypeName(v), t);
  for (const auto& [key, element] : v.items()) {
    // Fresh for each member, so a null member is stored as "" and not as the text of the one
    // before.
    std::string value;
    if (auto err = ReadString(element, value, t); err) return err;
    out[key] = std::move(value);
  }
  return trevalon::Error();
}

}  // namespace trevalon::core::json
