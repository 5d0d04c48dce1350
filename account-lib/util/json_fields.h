// The JSON records of the account server's requests and answers: each record lists its fields once
// (key, member, whether it is left out when empty, whether it is required), and one writer, one
// reader and one validator walk that list.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "account-lib/util/json_reader.h"
#include "core/types/access_key.h"
#include "core/types/json_record.h"
#include "core/types/json_text.h"
#include "utils/errors/error.h"

namespace trevalon::util {

using Writer = core::json::Writer;
using Target = core::json::Target;

enum class Omit { kNever, kWhenEmpty };
enum class Rule { kNone, kRequired };

// One field of record R.
template <class R>
struct Field {
  std::string_view key;     // the JSON key
  std::string_view member;  // the member's name, for the validator's text
  std::string_view type;    // the member's type as decoding errors name it
  Omit omit;
  Rule rule;
  bool (*is_empty)(const R&);
  void (*write)(Writer&, const R&);
  Error (*read)(JSONReader&, R&, const Target&);
};

// A record: a type that lists its fields and names itself.
template <class R>
concept Record = requires {
  { R::kRecord } -> std::convertible_to<std::string_view>;
  { R::JSONFields() } -> std::convertible_to<std::span<const Field<R>>>;
};

// Emptiness as the "omit when empty" and "required" rules see it: empty text or list, false,
// zero, an absent reference.
template <class T>
bool IsEmpty(const T& v) {
  if constexpr (requires { v.has_value(); }) {
    return !v.has_value();
  } else if constexpr (requires { v.IsEmptyJSON(); }) {
    return v.IsEmptyJSON();
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else if constexpr (requires { v.IsZero(); }) {
    return v.IsZero();
  } else if constexpr (requires { v.IsEmpty(); }) {
    return v.IsEmpty();
  } else {
    return v == T{};
  }
}

// Writers of single values.
void WriteValue(Writer& w, const std::string& v);
void WriteValue(Writer& w, bool v);
void WriteValue(Writer& w, double v);
void WriteValue(Writer& w, std::int64_t v);
void WriteValue(Writer& w, std::uint64_t v);
void WriteValue(Writer& w, const core::AccessKey& v);
void WriteValue(Writer& w, const std::map<std::string, std::string>& v);
void WriteValue(Writer& w, const std::map<std::string, nlohmann::json>& v);
template <core::JSONAsText T>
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
[[nodiscard]] Error ReadValue(JSONReader& in, std::string& out, const Target& t);
[[nodiscard]] Error ReadValue(JSONReader& in, bool& out, const Target& t);
[[nodiscard]] Error ReadValue(JSONReader& in, double& out, const Target& t);
[[nodiscard]] Error ReadValue(JSONReader& in, std::int64_t& out, const Target& t);
[[nodiscard]] Error ReadValue(JSONReader& in, std::uint64_t& out, const Target& t);
[[nodiscard]] Error ReadValue(JSONReader& in, core::AccessKey& out, const Target& t);
// Any JSON value, every number as a float64.
[[nodiscard]] Error ReadValue(JSONReader& in, nlohmann::json& out, const Target& t);
// "json: cannot unmarshal <kind> into field <record>.<key> of type <type>".
[[nodiscard]] Error WrongKind(JSONReader::Kind kind, const Target& t);
// The kind of the next value; true when it is null, which is then read.
[[nodiscard]] Result<JSONReader::Kind> PeekNonNull(JSONReader& in, bool& null);
template <core::JSONAsText T>
[[nodiscard]] Error ReadValue(JSONReader& in, T& out, const Target& t) {
  bool null = false;
  auto kind = PeekNonNull(in, null);
  if (!kind.ok() || null) return kind.error();
  if (*kind != JSONReader::Kind::kString) return WrongKind(*kind, t);
  std::string text;
  if (auto err = in.ReadString(text); err) return err;
  return out.UnmarshalText(text);
}
template <Record R>
[[nodiscard]] Error ReadValue(JSONReader& in, R& r, const Target& t);
// null empties the list; elements are read anew.
template <class T>
[[nodiscard]] Error ReadValue(JSONReader& in, std::vector<T>& out, const Target& t) {
  bool null = false;
  auto kind = PeekNonNull(in, null);
  if (!kind.ok()) return kind.error();
  if (null) {
    out.clear();
    return Error();
  }
  if (*kind != JSONReader::Kind::kArray) return WrongKind(*kind, t);
  if (auto err = in.BeginArray(); err) return err;
  std::vector<T> list;
  for (;;) {
    auto more = in.NextElement();
    if (!more.ok()) return more.error();
    if (!*more) break;
    if (auto err = ReadValue(in, list.emplace_back(), t); err) return err;
  }
  out = std::move(list);
  return Error();
}
// null empties the table; each key's value is read anew.
template <class T>
[[nodiscard]] Error ReadValue(JSONReader& in, std::map<std::string, T>& out, const Target& t) {
  bool null = false;
  auto kind = PeekNonNull(in, null);
  if (!kind.ok()) return kind.error();
  if (null) {
    out.clear();
    return Error();
  }
  if (*kind != JSONReader::Kind::kObject) return WrongKind(*kind, t);
  if (auto err = in.BeginObject(); err) return err;
  std::string key;
  for (;;) {
    auto more = in.NextKey(key);
    if (!more.ok()) return more.error();
    if (!*more) break;
    T element{};
    if (auto err = ReadValue(in, element, t); err) return err;
    out[key] = std::move(element);
  }
  return Error();
}
// null makes the value absent.
template <class T>
[[nodiscard]] Error ReadValue(JSONReader& in, std::optional<T>& out, const Target& t) {
  auto kind = in.Peek();
  if (!kind.ok()) return kind.error();
  if (*kind == JSONReader::Kind::kNull) {
    out.reset();
    return in.ReadNull();
  }
  if (!out) out.emplace();
  return ReadValue(in, *out, t);
}

// The field of R held in member M.
template <class R, auto M>
constexpr Field<R> F(std::string_view key,
                     std::string_view member,
                     std::string_view type,
                     Omit omit = Omit::kNever,
                     Rule rule = Rule::kNone) {
  return Field<R>{key,
                  member,
                  type,
                  omit,
                  rule,
                  +[](const R& r) { return IsEmpty(r.*M); },
                  +[](Writer& w, const R& r) { WriteValue(w, r.*M); },
                  +[](JSONReader& in, R& r, const Target& t) { return ReadValue(in, r.*M, t); }};
}

// Writes the record as one object, fields in their listed order.
template <Record R>
void WriteValue(Writer& w, const R& r) {
  w.BeginObject();
  for (const Field<R>& f : R::JSONFields()) {
    if (f.omit == Omit::kWhenEmpty && f.is_empty(r)) continue;
    w.Key(f.key);
    f.write(w, r);
  }
  w.EndObject();
}

// "json: cannot unmarshal <kind> into value of type <record>".
[[nodiscard]] Error NotAnObject(JSONReader::Kind kind, std::string_view record);

// The field that a key names: an exact match first, else the first equal without regard to case.
template <class R>
const Field<R>* FindField(std::span<const Field<R>> fields, std::string_view key) {
  for (const Field<R>& f : fields) {
    if (f.key == key) return &f;
  }
  for (const Field<R>& f : fields) {
    if (core::json::FindField({&f.key, 1}, key) == 0) return &f;
  }
  return nullptr;
}

// Reads an object into the record key by key in document order; null reads nothing, unknown keys
// are skipped.
template <class R>
[[nodiscard]] Error ReadFields(JSONReader& in,
                               R& r,
                               std::string_view record,
                               std::type_identity_t<std::span<const Field<R>>> fields) {
  bool null = false;
  auto kind = PeekNonNull(in, null);
  if (!kind.ok() || null) return kind.error();
  if (*kind != JSONReader::Kind::kObject) return NotAnObject(*kind, record);
  if (auto err = in.BeginObject(); err) return err;
  std::string key;
  for (;;) {
    auto more = in.NextKey(key);
    if (!more.ok()) return more.error();
    if (!*more) return Error();
    const Field<R>* f = FindField(fields, key);
    if (f == nullptr) {
      if (auto err = in.Skip(); err) return err;
      continue;
    }
    if (auto err = f->read(in, r, {record, f->key, f->type}); err) return err;
  }
}

template <Record R>
Error ReadValue(JSONReader& in, R& r, const Target& /*t*/) {
  return ReadFields<R>(in, r, R::kRecord, R::JSONFields());
}

// The "required" rule of a record's fields: the first required field that is empty fails with
// "<record>.<member> is required".
Error RequiredMissing(std::string_view record, std::string_view member);
template <Record R>
[[nodiscard]] Error ValidateRecord(const R& r) {
  for (const Field<R>& f : R::JSONFields()) {
    if (f.rule == Rule::kRequired && f.is_empty(r)) return RequiredMissing(R::kRecord, f.member);
  }
  return Error();
}

// Checks a request body before it is sent and a decoded answer before it is returned: a record by
// its rules, a list element by element ("In slice at index %v: %s"), a present reference by what
// it holds; every other value passes.
template <class T>
[[nodiscard]] Error Validate(const T& value);

// "In slice at index %v: %s" of the index and the element's error.
Error InSlice(std::size_t index, const Error& err);

template <class T>
[[nodiscard]] Error ValidateSlice(const std::vector<T>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (auto err = Validate(list[i]); err) return InSlice(i, err);
  }
  return Error();
}

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
Error Validate(const T& value) {
  if constexpr (Record<T>) {
    return ValidateRecord(value);
  } else if constexpr (requires { value.has_value(); }) {
    return value ? Validate(*value) : Error();
  } else if constexpr (IsVector<T>::value) {
    return ValidateSlice(value);
  } else {
    return Error();
  }
}

// The value as compact JSON followed by one line feed.
template <class T>
[[nodiscard]] Result<std::string> EncodeJSON(const T& value) {
  Writer w;
  WriteValue(w, value);
  auto text = w.Finish();
  if (!text.ok()) return text.error();
  text->push_back('\n');
  return text;
}

// Decodes the first JSON value of the text into the value, which keeps what the text does not set;
// blank text gives EOF.
template <class T>
[[nodiscard]] Error DecodeJSON(std::string_view text, T& out) {
  JSONReader in(text);
  return ReadValue(in, out, Target{"", "", "value"});
}

}  // namespace trevalon::util
