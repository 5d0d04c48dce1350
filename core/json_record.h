// The JSON machinery under the records (json_fields.h): a writer of compact JSON that writes
// numbers, strings and byte strings exactly as the network's peers do, Base64 and the error texts
// of values that do not read.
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

#include "core/json_text.h"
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

  // Keeps the first error, for a value that has no JSON form.
  void Fail(trevalon::Error err);

  [[nodiscard]] Result<std::string> Finish();

 private:
  void BeforeValue();

  std::string out_;
  std::vector<bool> first_;  // per open object or array: no member written yet
  bool after_key_ = false;
  trevalon::Error err_;
};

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
// type's name, or "number <text>" for a number out of the type's range (NumberShown). Without a
// record: "json: cannot unmarshal <JSON type> into value of type <type>", the number itself left
// out. The one maker of these texts.
trevalon::Error CannotUnmarshal(std::string_view what, const Target& target);
// "number <text>" as written, a text longer than 64 bytes cut to its first 64 and its length:
// "number 1234...(64 bytes)... (10000 bytes)".
std::string NumberShown(std::string_view text);
// The index of the field that a key names: an exact match first, else the first name equal to the
// key without regard to case; names.size() when none.
std::size_t FindField(std::span<const std::string_view> names, std::string_view key);

}  // namespace trevalon::core::json
