// The JSON records of the tree: each record lists its fields once (the JSON key, the member's type
// as error texts name it, whether the key is left out when the member is empty, whether the
// member is required), and one writer, one reader and one validator walk that list. Records are
// read straight from the JSON reader, token by token.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json_reader.h"
#include "core/json_record.h"
#include "core/json_text.h"
#include "core/json_time.h"
#include "utils/errors/error.h"

namespace trevalon::core::json {

// How a field is written when its member is empty: as it is, left out, or as null.
enum class Omit { kNever, kWhenEmpty, kNullWhenEmpty };

// The validator's rule of a field: a required field names its member for the error text
// ("<record>.<member> is required"); without a name the field is not required.
struct Rule {
  std::string_view required;
};
constexpr Rule Required(std::string_view member) { return Rule{member}; }

// One field of record R.
template <class R>
struct Field {
  std::string_view key;   // the JSON key
  std::string_view type;  // the member's type as error texts name it
  Omit omit;
  Rule rule;
  bool (*is_empty)(const R&);  // may be null for a field that is never left out nor required
  void (*write)(Writer&, const R&);
  trevalon::Error (*read)(JSONReader&, R&, const Target&);
};

// A record: a type that lists its fields and names itself.
template <class R>
concept Record = requires {
  { R::kRecord } -> std::convertible_to<std::string_view>;
  { R::JSONFields() } -> std::convertible_to<std::span<const Field<R>>>;
};

// Emptiness as the "left out when empty" and "required" rules see it: an empty text, list or map,
// false, zero, an absent value or one present and empty, a record that says it is empty.
template <class T>
bool IsEmpty(const T& v) {
  if constexpr (requires { v.has_value(); }) {
    if constexpr (requires { v->empty(); }) {
      return !v.has_value() || v->empty();
    } else {
      return !v.has_value();
    }
  } else if constexpr (requires { v.IsEmptyJSON(); }) {
    return v.IsEmptyJSON();
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return v == T{};
  }
}

// Writers of single values: floats in their own width, byte strings in Base64.
void WriteValue(Writer& w, const std::string& v);
void WriteValue(Writer& w, bool v);
void WriteValue(Writer& w, float v);
void WriteValue(Writer& w, double v);
void WriteValue(Writer& w, const std::vector<std::uint8_t>& v);
// A time outside years 0 to 9999 in UTC has no RFC 3339 text: the writer fails (CheckYear).
void WriteValue(Writer& w, const JSONTime& v);
template <std::integral T>
requires(!std::same_as<T, bool>) void WriteValue(Writer& w, T v) {
  if constexpr (std::is_signed_v<T>) {
    w.Int(v);
  } else {
    w.Uint(v);
  }
}
// Any JSON value (object keys in ascending order).
template <std::same_as<nlohmann::json> T>
void WriteValue(Writer& w, const T& v) {
  w.Any(v);
}
template <JSONAsText T>
void WriteValue(Writer& w, const T& v) {
  w.String(v.String());
}
template <Record R>
void WriteValue(Writer& w, const R& r);
template <class T>
void WriteValue(Writer& w, const std::vector<T>& v) {
  w.BeginArray();
  for (const T& e : v) WriteValue(w, e);
  w.EndArray();
}
template <class T>
void WriteValue(Writer& w, const std::map<std::string, T>& v) {
  w.BeginObject();
  for (const auto& [key, value] : v) {
    w.Key(key);
    WriteValue(w, value);
  }
  w.EndObject();
}
// An absent value is null.
template <class T>
void WriteValue(Writer& w, const std::optional<T>& v) {
  if (!v) {
    w.Null();
    return;
  }
  WriteValue(w, *v);
}

// Readers of single values, straight from the reader; null leaves the value as it was, except
// where noted. A value of the wrong kind fails without being consumed.
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in, std::string& out, const Target& t);
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in, bool& out, const Target& t);
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in, double& out, const Target& t);
// A number is rounded once from its text; one too small for the type reads as zero, one too large
// fails.
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in, float& out, const Target& t);
// A Base64 string; null empties the list.
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in,
                                        std::vector<std::uint8_t>& out,
                                        const Target& t);
// A Base64 string; null makes the list absent. A failed read leaves the value as it was.
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in,
                                        std::optional<std::vector<std::uint8_t>>& out,
                                        const Target& t);
// Any JSON value, every number as a float64.
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in, nlohmann::json& out, const Target& t);
// Integers within [min, max]; anything else fails with the number's text.
[[nodiscard]] trevalon::Error ReadInt(
    JSONReader& in, std::int64_t min, std::int64_t max, std::int64_t& out, const Target& t);
[[nodiscard]] trevalon::Error ReadUint(JSONReader& in,
                                       std::uint64_t max,
                                       std::uint64_t& out,
                                       const Target& t);
template <std::integral T>
requires(!std::same_as<T, bool>) [[nodiscard]] trevalon::Error
    ReadValue(JSONReader& in, T& out, const Target& t) {
  if constexpr (std::is_signed_v<T>) {
    std::int64_t value = out;
    auto err = ReadInt(in, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), value, t);
    out = static_cast<T>(value);
    return err;
  } else {
    std::uint64_t value = out;
    auto err = ReadUint(in, std::numeric_limits<T>::max(), value, t);
    out = static_cast<T>(value);
    return err;
  }
}
// "json: cannot unmarshal <kind> into field <record>.<key> of type <type>" (CannotUnmarshal).
[[nodiscard]] trevalon::Error WrongKind(JSONReader::Kind kind, const Target& t);
// The kind of the next value; true when it is null, which is then read.
[[nodiscard]] Result<JSONReader::Kind> PeekNonNull(JSONReader& in, bool& null);
// A string read with UnmarshalText, whose error is returned unchanged.
template <JSONAsText T>
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in, T& out, const Target& t) {
  bool null = false;
  auto kind = PeekNonNull(in, null);
  if (!kind.ok() || null) return kind.error();
  if (*kind != JSONReader::Kind::kString) return WrongKind(*kind, t);
  std::string text;
  TREVALON_RETURN_IF_ERROR(in.ReadString(text));
  return out.UnmarshalText(text);
}
template <Record R>
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in, R& r, const Target& t);
// Reads the value with `read`. Over a source, where the text is not held, a value at the checked
// depth is read into a copy that replaces the value only when the whole value read; a syntax
// error anywhere in it (or after it, for the whole text) is the error, as over a whole text.
template <class T, class Read>
[[nodiscard]] trevalon::Error ReadStreamed(JSONReader& in, T& out, Read&& read) {
  if (!in.BeginsStreamedValue()) return read(out);
  const std::size_t depth = in.Depth();
  T copy = out;
  trevalon::Error err = in.FinishStreamedValue(depth, read(copy));
  if (!err) out = std::move(copy);
  return err;
}
// null empties the list; elements are read anew, and a list that fails leaves the old one.
template <class T>
[[nodiscard]] trevalon::Error ReadList(JSONReader& in, std::vector<T>& out, const Target& t) {
  bool null = false;
  TREVALON_ASSIGN_OR_RETURN(auto kind, PeekNonNull(in, null));
  if (null) {
    out.clear();
    return trevalon::Error();
  }
  if (kind != JSONReader::Kind::kArray) return WrongKind(kind, t);
  TREVALON_RETURN_IF_ERROR(in.BeginArray());
  std::vector<T> list;
  for (;;) {
    TREVALON_ASSIGN_OR_RETURN(auto more, in.NextElement());
    if (!more) break;
    TREVALON_RETURN_IF_ERROR(ReadValue(in, list.emplace_back(), t));
  }
  out = std::move(list);
  return trevalon::Error();
}
template <class T>
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in, std::vector<T>& out, const Target& t) {
  return ReadStreamed(in, out, [&](std::vector<T>& list) { return ReadList(in, list, t); });
}
// null empties the table; each key's value is read anew and added.
template <class T>
[[nodiscard]] trevalon::Error ReadTable(JSONReader& in,
                                        std::map<std::string, T>& out,
                                        const Target& t) {
  bool null = false;
  TREVALON_ASSIGN_OR_RETURN(auto kind, PeekNonNull(in, null));
  if (null) {
    out.clear();
    return trevalon::Error();
  }
  if (kind != JSONReader::Kind::kObject) return WrongKind(kind, t);
  TREVALON_RETURN_IF_ERROR(in.BeginObject());
  std::string key;
  for (;;) {
    TREVALON_ASSIGN_OR_RETURN(auto more, in.NextKey(key));
    if (!more) break;
    T element{};
    TREVALON_RETURN_IF_ERROR(ReadValue(in, element, t));
    out[key] = std::move(element);
  }
  return trevalon::Error();
}
template <class T>
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in,
                                        std::map<std::string, T>& out,
                                        const Target& t) {
  return ReadStreamed(
      in, out, [&](std::map<std::string, T>& table) { return ReadTable(in, table, t); });
}
// null makes the value absent; anything else fills the value, made empty if absent.
template <class T>
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in, std::optional<T>& out, const Target& t) {
  TREVALON_ASSIGN_OR_RETURN(auto kind, in.Peek());
  if (kind == JSONReader::Kind::kNull) {
    out.reset();
    return in.ReadNull();
  }
  if (!out) out.emplace();
  return ReadValue(in, *out, t);
}

// A text value that may be absent: null makes it absent, and a read that fails leaves it as it was.
template <JSONAsText T>
[[nodiscard]] trevalon::Error ReadValue(JSONReader& in, std::optional<T>& out, const Target& t) {
  TREVALON_ASSIGN_OR_RETURN(auto kind, in.Peek());
  if (kind == JSONReader::Kind::kNull) {
    out.reset();
    return in.ReadNull();
  }
  T value = out.value_or(T());
  TREVALON_RETURN_IF_ERROR(ReadValue(in, value, t));
  out = value;
  return trevalon::Error();
}

// The field of R held in member M (which may be a member of a base of R).
template <class R, auto M>
constexpr Field<R> F(std::string_view key,
                     std::string_view type,
                     Omit omit = Omit::kNever,
                     Rule rule = {}) {
  return Field<R>{key,
                  type,
                  omit,
                  rule,
                  +[](const R& r) { return IsEmpty(r.*M); },
                  +[](Writer& w, const R& r) { WriteValue(w, r.*M); },
                  +[](JSONReader& in, R& r, const Target& t) { return ReadValue(in, r.*M, t); }};
}

// One table of the fields of two, in their order: a record that writes the keys of another
// inline after its own.
template <class R, std::size_t N, std::size_t M>
constexpr std::array<Field<R>, N + M> Join(const Field<R> (&first)[N],
                                           const Field<R> (&second)[M]) {
  std::array<Field<R>, N + M> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = first[i];
  for (std::size_t i = 0; i < M; ++i) out[N + i] = second[i];
  return out;
}

// Writes the members of the fields in their listed order, without the braces.
template <class R>
void WriteFields(Writer& w, const R& r, std::type_identity_t<std::span<const Field<R>>> fields) {
  for (const Field<R>& f : fields) {
    if (f.omit != Omit::kNever && f.is_empty(r)) {
      if (f.omit == Omit::kWhenEmpty) continue;
      w.Key(f.key);
      w.Null();
      continue;
    }
    w.Key(f.key);
    f.write(w, r);
  }
}

// Writes the record as one object.
template <Record R>
void WriteValue(Writer& w, const R& r) {
  w.BeginObject();
  WriteFields<R>(w, r, R::JSONFields());
  w.EndObject();
}

// "json: cannot unmarshal <kind> into value of type <record>".
[[nodiscard]] trevalon::Error NotAnObject(JSONReader::Kind kind, std::string_view record);

// The field that a key names: an exact match first, else the first equal without regard to case.
template <class R>
const Field<R>* FindField(std::span<const Field<R>> fields, std::string_view key) {
  for (const Field<R>& f : fields) {
    if (f.key == key) return &f;
  }
  for (const Field<R>& f : fields) {
    if (json::FindField({&f.key, 1}, key) == 0) return &f;
  }
  return nullptr;
}

// How the errors of a field's value name it: "field <record>.<key> of type <type>", or only
// "value of type <type>".
enum class Naming { kField, kValue };

// Reads an object into the record key by key in document order; null reads nothing, unknown keys
// are skipped. A key given again is read into the same member: a record or table merges what it
// holds, anything else is replaced, so the last key that names a field wins.
template <class R>
[[nodiscard]] trevalon::Error ReadFields(JSONReader& in,
                                         R& r,
                                         std::string_view record,
                                         std::type_identity_t<std::span<const Field<R>>> fields,
                                         Naming naming = Naming::kField) {
  bool null = false;
  auto kind = PeekNonNull(in, null);
  if (!kind.ok() || null) return kind.error();
  if (*kind != JSONReader::Kind::kObject) return NotAnObject(*kind, record);
  TREVALON_RETURN_IF_ERROR(in.BeginObject());
  const std::string_view target_record = naming == Naming::kField ? record : std::string_view();
  std::string key;
  for (;;) {
    TREVALON_ASSIGN_OR_RETURN(auto more, in.NextKey(key));
    if (!more) return trevalon::Error();
    const Field<R>* f = FindField(fields, key);
    if (f == nullptr) {
      TREVALON_RETURN_IF_ERROR(in.Skip());
      continue;
    }
    TREVALON_RETURN_IF_ERROR(f->read(in, r, {target_record, f->key, f->type}));
  }
}

template <Record R>
trevalon::Error ReadValue(JSONReader& in, R& r, const Target& /*t*/) {
  return ReadStreamed(
      in, r, [&in](R& record) { return ReadFields<R>(in, record, R::kRecord, R::JSONFields()); });
}

// The "required" rule of a record's fields: the first required field that is empty fails with
// "<record>.<member> is required".
trevalon::Error RequiredMissing(std::string_view record, std::string_view member);
template <Record R>
[[nodiscard]] trevalon::Error ValidateRecord(const R& r) {
  for (const Field<R>& f : R::JSONFields()) {
    if (!f.rule.required.empty() && f.is_empty(r))
      return RequiredMissing(R::kRecord, f.rule.required);
  }
  return trevalon::Error();
}

// Checks a value by its records' rules: a record by its fields, a list element by element
// ("In slice at index %v: %s"), a present value by what it holds; every other value passes.
template <class T>
[[nodiscard]] trevalon::Error Validate(const T& value);

// "In slice at index %v: %s" of the index and the element's error.
trevalon::Error InSlice(std::size_t index, const trevalon::Error& err);

template <class T>
[[nodiscard]] trevalon::Error ValidateSlice(const std::vector<T>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (auto err = Validate(list[i]); err) return InSlice(i, err);
  }
  return trevalon::Error();
}

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
trevalon::Error Validate(const T& value) {
  if constexpr (Record<T>) {
    return ValidateRecord(value);
  } else if constexpr (requires { value.has_value(); }) {
    return value ? Validate(*value) : trevalon::Error();
  } else if constexpr (IsVector<T>::value) {
    return ValidateSlice(value);
  } else {
    return trevalon::Error();
  }
}

// The value as one compact JSON text.
template <class T>
[[nodiscard]] Result<std::string> Marshal(const T& value) {
  Writer w;
  WriteValue(w, value);
  return w.Finish();
}

// The value as compact JSON followed by one line feed.
template <class T>
[[nodiscard]] Result<std::string> EncodeJSON(const T& value) {
  auto text = Marshal(value);
  if (text.ok()) text->push_back('\n');
  return text;
}

// Reads the whole text, which must be one JSON value, into the value, which keeps what the text
// does not set. The text is checked before anything is read, so a malformed text changes nothing;
// blank text gives EOF.
// Errors of a value of the wrong kind name the type: a record or a text type by its name.
template <class T>
[[nodiscard]] trevalon::Error Unmarshal(std::string_view text, T& out) {
  JSONReader in(text);
  std::string_view type = "value";
  if constexpr (JSONAsText<T>) {
    type = T::kName;
  } else if constexpr (Record<T>) {
    type = T::kRecord;
  }
  return ReadValue(in, out, Target{"", "", type});
}

}  // namespace trevalon::core::json
