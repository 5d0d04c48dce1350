// The JSON machinery of the application message records: a writer of compact JSON that writes
// numbers, strings and byte strings exactly as the network's peers do, and the readers of single
// values with their error texts. Used by the records' MarshalJSON and UnmarshalJSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/json_text.h"
#include "utils/errors/error.h"

namespace trevalon::core::json {

// Compact JSON: no blanks, strings with <, >, & and the controls escaped, float32 and float64 in
// their shortest round-trip form, byte strings in standard padded Base64. NaN and the infinities
// are errors (JSON has no form for them); the first error is kept and returned by Finish.
class Writer {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view name);

  void String(std::string_view value);
  void Bool(bool value);
  void Uint(std::uint64_t value);
  void Int(std::int64_t value);
  void Float32(float value);
  void Float64(double value);
  void Null();
  void Base64(std::span<const std::uint8_t> bytes);
  // Any JSON value: object keys in ascending byte order, integers as integers, other numbers as
  // float64.
  void Any(const nlohmann::json& value);

  [[nodiscard]] Result<std::string> Finish();

 private:
  void BeforeValue();

  std::string out_;
  std::vector<bool> first_;  // per open object or array: no member written yet
  bool after_key_ = false;
  trevalon::Error err_;
};

// The parsed document: keys in document order, so that a later key wins as it does when reading
// a stream.
using Doc = nlohmann::ordered_json;

// The deepest nesting of arrays and objects that Parse accepts.
inline constexpr int kMaxDepth = 1000;

// Parses JSON text; malformed text fails with "json: " and the parser's reason, nesting deeper
// than kMaxDepth with "json: exceeded max depth".
[[nodiscard]] Result<Doc> Parse(std::string_view text);

// Standard Base64 with padding.
std::string EncodeBase64(std::span<const std::uint8_t> bytes);
// Line ends are skipped; anything else that is not valid padded Base64 fails with
// "illegal base64 data at input byte %d".
[[nodiscard]] Result<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

// Where a value is read into, for error texts: "UplinkMessage.port" of type "uint8". Without a
// record the value's errors name only the type read into.
struct Target {
  std::string_view record;
  std::string_view key;
  std::string_view type;
};

// "json: cannot unmarshal <what> into field <record>.<key> of type <type>"; `what` is the JSON
// type's name, or "number <text>" for a number out of the type's range. Without a record:
// "json: cannot unmarshal <JSON type> into value of type <type>", the number itself left out.
trevalon::Error CannotUnmarshal(std::string_view what, const Target& target);
// "json: cannot unmarshal <JSON type> into value of type <record>".
trevalon::Error NotAnObject(const Doc& value, std::string_view record);

// The index of the field that a key names: an exact match first, else the first name equal to the
// key without regard to ASCII case; names.size() when none.
std::size_t FindField(std::span<const std::string_view> names, std::string_view key);

// Readers of single values. A JSON null leaves the value as it was, except where noted.
[[nodiscard]] trevalon::Error ReadString(const Doc& v, std::string& out, const Target& t);
[[nodiscard]] trevalon::Error ReadBool(const Doc& v, bool& out, const Target& t);
[[nodiscard]] trevalon::Error ReadUint(const Doc& v,
                                       std::uint64_t max,
                                       std::uint64_t& out,
                                       const Target& t);
[[nodiscard]] trevalon::Error ReadInt(
    const Doc& v, std::int64_t min, std::int64_t max, std::int64_t& out, const Target& t);
[[nodiscard]] trevalon::Error ReadFloat32(const Doc& v, float& out, const Target& t);
// null makes the list absent.
[[nodiscard]] trevalon::Error ReadBytes(const Doc& v,
                                        std::optional<std::vector<std::uint8_t>>& out,
                                        const Target& t);
// null empties the list.
[[nodiscard]] trevalon::Error ReadBytes(const Doc& v,
                                        std::vector<std::uint8_t>& out,
                                        const Target& t);
// Keys are added to the map (null empties it); every number becomes a float64.
[[nodiscard]] trevalon::Error ReadAnyMap(const Doc& v,
                                         std::map<std::string, nlohmann::json>& out,
                                         const Target& t);
// Keys are added to the map (null empties it).
[[nodiscard]] trevalon::Error ReadStringMap(const Doc& v,
                                            std::map<std::string, std::string>& out,
                                            const Target& t);

template <class T>
[[nodiscard]] trevalon::Error ReadUnsigned(const Doc& v, T& out, const Target& t) {
  std::uint64_t value = out;
  if (auto err = ReadUint(v, std::numeric_limits<T>::max(), value, t); err) return err;
  out = static_cast<T>(value);
  return trevalon::Error();
}

template <class T>
[[nodiscard]] trevalon::Error ReadSigned(const Doc& v, T& out, const Target& t) {
  std::int64_t value = out;
  if (auto err = ReadInt(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), value, t);
      err) {
    return err;
  }
  out = static_cast<T>(value);
  return trevalon::Error();
}

// A value whose JSON form is its text (identifiers, JSONTime): a string read with UnmarshalText,
// whose error is returned unchanged.
template <JSONAsText T>
[[nodiscard]] trevalon::Error ReadText(const Doc& v, T& out, const Target& t) {
  if (v.is_null()) return trevalon::Error();
  if (!v.is_string()) return CannotUnmarshal(v.is_boolean() ? "bool" : v.type_name(), t);
  return out.UnmarshalText(v.get_ref<const std::string&>());
}

}  // namespace trevalon::core::json
