/*
 * Turns log values into text and keeps the ordered field sets that loggers carry. AppendText
 * visits the held variant and writes it at the end of the caller's string, and Text is the same on
 * an empty string. Fields is a plain vector searched by name, and its constructor and Merge both
 * go through Set, which is what keeps names unique.
 */
#include "shared-utils/log/value.h"

#include <fmt/format.h>

#include <charconv>
#include <type_traits>

#include "core/format/duration.h"
#include "core/format/format.h"

namespace trevalon::log {

namespace {

void AppendUpperHex(std::string& out, std::span<const std::uint8_t> bytes) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (std::uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
}

}  // namespace

// Byte 0 is written without padding, so 0x0A gives "A-", while the other 20 bytes take two digits
// each in groups of 8, 8 and 4. The result is held as a Stringer, so IsText is false for it.
Value::Value(const std::array<std::uint8_t, 21>& v) {
  std::string text = fmt::format("{:X}-", v[0]);
  std::span<const std::uint8_t> bytes(v);
  AppendUpperHex(text, bytes.subspan(1, 8));
  text.push_back('-');
  AppendUpperHex(text, bytes.subspan(9, 8));
  text.push_back('-');
  AppendUpperHex(text, bytes.subspan(17, 4));
  v_ = Stringer{std::move(text)};
}

void Value::AppendText(std::string& out) const {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out.append("<nil>");
        } else if constexpr (std::is_same_v<T, std::string>) {
          out.append(v);
        } else if constexpr (std::is_same_v<T, Stringer>) {
          out.append(v.text);
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
          // The longest 64-bit decimals, such as -9223372036854775808, take 20 characters, so the
          // conversion always fits. to_chars writes no terminator, hence the append up to the
          // returned end.
          char digits[24];
          out.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
        } else if constexpr (std::is_same_v<T, double>) {
          core::format::AppendFloat64(out, v);
        } else if constexpr (std::is_same_v<T, float>) {
          core::format::AppendFloat32(out, v);
        } else if constexpr (std::is_same_v<T, bool>) {
          out.append(core::format::FormatBool(v));
        } else if constexpr (std::is_same_v<T, Bytes>) {
          out.push_back('[');
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out.push_back(' ');
            fmt::format_to(std::back_inserter(out), "{}", v[i]);
          }
          out.push_back(']');
        } else if constexpr (std::is_same_v<T, Duration>) {
          core::format::AppendDuration(out, v);
        } else {
          // A kind added to Variant without a branch above stops the build here.
          static_assert(std::is_same_v<T, Error>);
          out.append(v ? std::string_view(v.Text()) : std::string_view("<nil>"));
        }
      },
      v_);
}

std::string Value::Text() const {
  std::string out;
  AppendText(out);
  return out;
}

std::string_view Value::TypeName() const {
  // Indexed by the variant's position, so the names must stand in the order of Variant. The
  // assertion below compares only the counts.
  static constexpr std::string_view kNames[] = {
      "<nil>",
      "string",
      "fmt.Stringer",
      "int",
      "uint",
      "float64",
      "float32",
      "bool",
      "[]uint8",
      "time.Duration",
      "error",
  };
  static_assert(std::size(kNames) == std::variant_size_v<Variant>);
  return kNames[v_.index()];
}

Fields::Fields(std::initializer_list<Field> fields) {
  fields_.reserve(fields.size());
  for (const Field& f : fields) Set(f.name, f.value);
}

// Replacing a value leaves the field at its first position, so the order of fields is that in
// which names first appeared.
void Fields::Set(std::string_view name, Value value) {
  for (Field& f : fields_) {
    if (f.name == name) {
      f.value = std::move(value);
      return;
    }
  }
  // Made in place: a field made first and moved in would move its value twice.
  fields_.emplace_back(name, std::move(value));
}

void Fields::Merge(const Fields& other) {
  // Reserves for the case where no name is shared, so that no Set below reallocates.
  fields_.reserve(fields_.size() + other.size());
  for (const Field& f : other) Set(f.name, f.value);
}

// The pointer refers into the vector and stays valid only until a Set or Merge that makes it grow.
const Value* Fields::Find(std::string_view name) const {
  for (const Field& f : fields_) {
    if (f.name == name) return &f.value;
  }
  return nullptr;
}

}  // namespace trevalon::log
