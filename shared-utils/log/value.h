// The value of a log field, and the field set that loggers carry. A value keeps the kind it was
// made from (text, integer, float, boolean, byte string, duration, error, or a type with its own
// text), so that a handler can print each kind in its own way.
#pragma once

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::log {

// A type with its own text form, printed as that text.
template <class T>
concept HasString = requires(const T& v) {
  { v.String() } -> std::convertible_to<std::string>;
};

class Value {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // The text of a type that has its own text form (an identifier, an address): it prints as that
  // text but, unlike a plain text, is not a string when values are joined.
  struct Stringer {
    std::string text;
  };
  using Duration = std::chrono::nanoseconds;

  // A missing value, printed as "<nil>".
  Value() = default;
  Value(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)

  Value(std::string v) : v_(std::move(v)) {}         // NOLINT(google-explicit-constructor)
  Value(std::string_view v) : v_(std::string(v)) {}  // NOLINT(google-explicit-constructor)
  Value(const char* v) : v_(std::string(v)) {}       // NOLINT(google-explicit-constructor)
  Value(bool v) : v_(v) {}                           // NOLINT(google-explicit-constructor)
  Value(double v) : v_(v) {}                         // NOLINT(google-explicit-constructor)
  Value(float v) : v_(v) {}                          // NOLINT(google-explicit-constructor)
  Value(Bytes v) : v_(std::move(v)) {}               // NOLINT(google-explicit-constructor)
  Value(std::span<const std::uint8_t> v) : v_(Bytes(v.begin(), v.end())) {}  // NOLINT
  Value(Error v) : v_(std::move(v)) {}     // NOLINT(google-explicit-constructor)
  Value(Stringer v) : v_(std::move(v)) {}  // NOLINT(google-explicit-constructor)

  template <std::signed_integral T>
  // NOLINTNEXTLINE(google-explicit-constructor)
  requires(!std::same_as<T, bool>) Value(T v) : v_(static_cast<std::int64_t>(v)) {}
  template <std::unsigned_integral T>
  // NOLINTNEXTLINE(google-explicit-constructor)
  requires(!std::same_as<T, bool>) Value(T v) : v_(static_cast<std::uint64_t>(v)) {}

  template <class Rep, class Period>
  Value(std::chrono::duration<Rep, Period> v)  // NOLINT(google-explicit-constructor)
      : v_(std::chrono::duration_cast<Duration>(v)) {}

  template <HasString T>
  // NOLINTNEXTLINE(google-explicit-constructor)
  requires(!std::same_as<T, Error>) Value(const T& v) : v_(Stringer{std::string(v.String())}) {}

  // A 21-byte array prints as four groups of upper-case hex: byte 0 as a number, then bytes 1 to 8,
  // 9 to 16 and 17 to 20 ("1-0102030405060708-...").
  Value(const std::array<std::uint8_t, 21>& v);  // NOLINT(google-explicit-constructor)

  bool IsNil() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }
  bool IsBytes() const { return std::holds_alternative<Bytes>(v_); }

  // The held value, or null when it holds another kind.
  template <class T>
  const T* Get() const {
    return std::get_if<T>(&v_);
  }

  // The default text form: texts as they are, integers in decimal, floats in their shortest form,
  // "true"/"false", byte strings as their decimal byte values in brackets ("[1 171]"), durations
  // compactly ("1.5s"), errors and texts of their own as that text, a missing value or no error as
  // "<nil>".
  std::string Text() const;
  void AppendText(std::string& out) const;

  // The name of the held kind, as printed in the text of a formatting mistake ("int", "string").
  std::string_view TypeName() const;

  using Variant = std::variant<std::monostate,
                               std::string,
                               Stringer,
                               std::int64_t,
                               std::uint64_t,
                               double,
                               float,
                               bool,
                               Bytes,
                               Duration,
                               Error>;
  const Variant& variant() const { return v_; }

 private:
  Variant v_;
};

struct Field {
  Field() = default;
  Field(std::string_view name, Value&& value) : name(name), value(std::move(value)) {}
  Field(std::string_view name, const Value& value) : name(name), value(value) {}

  std::string name;
  Value value;
};

// Named field values; a name occurs at most once, and setting it again replaces the value in place.
class Fields {
 public:
  Fields() = default;
  // Later pairs of the same name replace earlier ones.
  Fields(std::initializer_list<Field> fields);

  void Set(std::string_view name, Value value);
  // Makes room for n fields in all, so that setting up to n moves none.
  void reserve(std::size_t n) { fields_.reserve(n); }
  // Sets each field of `other` in turn.
  void Merge(const Fields& other);
  // The value of a field, or null.
  const Value* Find(std::string_view name) const;

  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  std::vector<Field> fields_;
};

}  // namespace trevalon::log
