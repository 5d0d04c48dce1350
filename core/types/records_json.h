// The JSON members of the application message records, shared by the records that embed others.
// Each record lists its fields once, in key order: the JSON key, the member, the type named in
// error texts and whether the key is left out when the member is zero. One writer and one reader
// walk that list. Used by the records' own .cc files and by the application client's device
// records.
#pragma once

#include <concepts>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/types/event_data.h"
#include "core/types/json_record.h"
#include "core/types/messages.h"

namespace trevalon::core::records_json {

void WriteMetadata(json::Writer& w, const Metadata& metadata);
void WriteDownlink(json::Writer& w, const DownlinkMessage& message);

[[nodiscard]] trevalon::Error ReadMetadata(const json::Doc& v, Metadata& metadata);
[[nodiscard]] trevalon::Error ReadDownlink(const json::Doc& v, DownlinkMessage& message);

// How each kind of member is written, tested for zero and read; numbers and flags by their type,
// the embedded records by their own field lists.
void WriteValue(json::Writer& w, const std::string& v);
void WriteValue(json::Writer& w, bool v);
void WriteValue(json::Writer& w, float v);
void WriteValue(json::Writer& w, const std::vector<std::uint8_t>& v);
// An absent list is written as null.
void WriteValue(json::Writer& w, const std::optional<std::vector<std::uint8_t>>& v);
void WriteValue(json::Writer& w, const PayloadFieldMap& v);
void WriteValue(json::Writer& w, const std::map<std::string, std::string>& v);
void WriteValue(json::Writer& w, const Metadata& v);
void WriteValue(json::Writer& w, const std::vector<GatewayMetadata>& v);
void WriteValue(json::Writer& w, const std::optional<DownlinkMessage>& v);
void WriteValue(json::Writer& w, const std::optional<DownlinkEventConfigInfo>& v);
template <std::unsigned_integral T>
requires(!std::same_as<T, bool>) void WriteValue(json::Writer& w, T v) { w.Uint(v); }
template <std::signed_integral T>
void WriteValue(json::Writer& w, T v) {
  w.Int(v);
}
template <JSONAsText T>
void WriteValue(json::Writer& w, const T& v) {
  w.String(v.String());
}

template <class T>
bool IsZero(const T& v) {
  if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return v == T{};
  }
}
// Absent, or present and empty.
template <class T>
bool IsZero(const std::optional<T>& v) {
  if constexpr (requires { v->empty(); }) {
    return !v || v->empty();
  } else {
    return !v;
  }
}

[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v,
                                        std::string& out,
                                        const json::Target& t);
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v, bool& out, const json::Target& t);
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v, float& out, const json::Target& t);
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v,
                                        std::vector<std::uint8_t>& out,
                                        const json::Target& t);
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v,
                                        std::optional<std::vector<std::uint8_t>>& out,
                                        const json::Target& t);
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v,
                                        PayloadFieldMap& out,
                                        const json::Target& t);
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v,
                                        std::map<std::string, std::string>& out,
                                        const json::Target& t);
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v, Metadata& out, const json::Target& t);
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v,
                                        std::vector<GatewayMetadata>& out,
                                        const json::Target& t);
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v,
                                        std::optional<DownlinkMessage>& out,
                                        const json::Target& t);
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v,
                                        std::optional<DownlinkEventConfigInfo>& out,
                                        const json::Target& t);
template <std::unsigned_integral T>
requires(!std::same_as<T, bool>) [[nodiscard]] trevalon::Error
    ReadValue(const json::Doc& v, T& out, const json::Target& t) {
  return json::ReadUnsigned(v, out, t);
}
template <std::signed_integral T>
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v, T& out, const json::Target& t) {
  return json::ReadSigned(v, out, t);
}
template <JSONAsText T>
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v, T& out, const json::Target& t) {
  return json::ReadText(v, out, t);
}

enum class Omit { kNever, kWhenZero };

// An identifier or key that may be absent: its text, or null when absent; null reads as absent.
template <JSONAsText T>
void WriteValue(json::Writer& w, const std::optional<T>& v) {
  if (v) {
    w.String(v->String());
  } else {
    w.Null();
  }
}
template <JSONAsText T>
[[nodiscard]] trevalon::Error ReadValue(const json::Doc& v,
                                        std::optional<T>& out,
                                        const json::Target& t) {
  if (v.is_null()) {
    out.reset();
    return trevalon::Error();
  }
  T value = out.value_or(T());
  if (auto err = json::ReadText(v, value, t); err) return err;
  out = value;
  return trevalon::Error();
}

// One field of record R.
template <class R>
struct Field {
  std::string_view key;
  std::string_view type;      // the member's type as error texts name it
  bool (*is_zero)(const R&);  // null: always written
  void (*write)(json::Writer&, const R&);
  trevalon::Error (*read)(const json::Doc&, R&, const json::Target&);
};

// The field of R held in member M (which may be a member of a base of R).
template <class R, auto M>
constexpr Field<R> F(std::string_view key, std::string_view type, Omit omit = Omit::kWhenZero) {
  return Field<R>{
      key,
      type,
      omit == Omit::kNever ? nullptr : +[](const R& r) { return IsZero(r.*M); },
      +[](json::Writer& w, const R& r) { WriteValue(w, r.*M); },
      +[](const json::Doc& v, R& r, const json::Target& t) { return ReadValue(v, r.*M, t); }};
}

// Writes the members of the fields, without the braces.
template <class R>
void WriteFields(json::Writer& w,
                 const R& r,
                 std::type_identity_t<std::span<const Field<R>>> fields) {
  for (const Field<R>& f : fields) {
    if (f.is_zero != nullptr && f.is_zero(r)) continue;
    w.Key(f.key);
    f.write(w, r);
  }
}

// The field that a key names (the keys of a record differ even without regard to case, so the
// first match is the one an exact match would find); null when none.
template <class R>
const Field<R>* FindField(std::span<const Field<R>> fields, std::string_view key) {
  for (const Field<R>& f : fields) {
    if (json::FindField({&f.key, 1}, key) == 0) return &f;
  }
  return nullptr;
}

// The location keys that the records holding a location write inline after their own keys.
template <class R>
inline constexpr Field<R> kLocationFields[] = {
    F<R, &LocationMetadata::Latitude>("latitude", "float32"),
    F<R, &LocationMetadata::Longitude>("longitude", "float32"),
    F<R, &LocationMetadata::Altitude>("altitude", "int32"),
    F<R, &LocationMetadata::Accuracy>("location_accuracy", "int32"),
    F<R, &LocationMetadata::Source>("location_source", "string"),
};

// How the errors of a field's value name it: "field <record>.<key> of type <type>", or only
// "value of type <type>" (the application client's device records).
enum class Naming { kField, kValue };

// Reads an object into the record, key by key in document order: null reads nothing, unknown
// keys are ignored. `inline_fields` are looked up after `fields`.
template <class R>
[[nodiscard]] trevalon::Error ReadFields(
    const json::Doc& v,
    R& r,
    std::string_view record,
    std::type_identity_t<std::span<const Field<R>>> fields,
    std::type_identity_t<std::span<const Field<R>>> inline_fields = {},
    Naming naming = Naming::kField) {
  if (v.is_null()) return trevalon::Error();
  if (!v.is_object()) return json::NotAnObject(v, record);
  const std::string_view target_record = naming == Naming::kField ? record : std::string_view();
  for (const auto& [key, value] : v.items()) {
    const Field<R>* f = FindField(fields, key);
    if (f == nullptr) f = FindField(inline_fields, key);
    if (f == nullptr) continue;
    if (auto err = f->read(value, r, {target_record, f->key, f->type}); err) return err;
  }
  return trevalon::Error();
}

// The record as one JSON object.
template <class R>
[[nodiscard]] Result<std::string> MarshalFields(
    const R& r, std::type_identity_t<std::span<const Field<R>>> fields) {
  json::Writer w;
  w.BeginObject();
  WriteFields<R>(w, r, fields);
  w.EndObject();
  return w.Finish();
}

// Parses the text and reads the object in it into the record.
template <class R>
[[nodiscard]] trevalon::Error UnmarshalFields(
    std::string_view text,
    R& r,
    std::string_view record,
    std::type_identity_t<std::span<const Field<R>>> fields) {
  auto doc = json::Parse(text);
  if (!doc.ok()) return doc.error();
  return ReadFields<R>(*doc, r, record, fields);
}

}  // namespace trevalon::core::records_json
