// What every field kind of a message's table shares: the row's number, name, member and key, the
// presence rules, the common members a kind may replace, and the interface each kind meets (the
// concept FieldKindOf, checked for every row of every table).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/wire/message.h"
#include "api/wire/registry.h"
#include "api/wire/text.h"
#include "api/wire/wire.h"

namespace trevalon::api::wire {

// When a scalar, a text or a byte string is written.
enum class Presence : std::uint8_t {
  kUnlessZero,   // only when not zero or empty
  kAlways,       // also when zero: a choice's member, whose being chosen is its presence
  kWhenPresent,  // an optional byte string: whenever present, also when empty
};

// A kind's interface as the engine uses it, for a row of M's table: matching a field number,
// clearing, sizing and writing its member, decoding it (a kind reads one field whose key has been
// read, or a choice decodes the field of any of its members), comparing it, its difference text,
// its text and record forms, and its rows as the conformance checks see them.
template <class F, class M>
concept FieldKindOf = requires(const F& f,
                               M& m,
                               const M& c,
                               Reader& r,
                               std::uint8_t* p,
                               std::string& out,
                               std::vector<FieldInfo>& infos,
                               std::int32_t n,
                               int wire_type,
                               const DecodeContext& ctx) {
  { f.Matches(n) } -> std::same_as<bool>;
  f.Clear(m);
  { f.Size(c) } -> std::same_as<std::size_t>;
  { f.Write(c, p) } -> std::same_as<std::uint8_t*>;
  requires(
      requires {
        { f.Accepts(wire_type) } -> std::same_as<bool>;
        { f.Read(m, r, wire_type, ctx) } -> std::same_as<Error>;
        { f.Info() } -> std::same_as<FieldInfo>;
      } ||
      requires {
        { f.Decode(m, r, n, wire_type, ctx) } -> std::same_as<Error>;
        f.AppendInfo(infos);
      });
  { f.Equal(c, c) } -> std::same_as<bool>;
  { f.Diff(c, c, out) } -> std::same_as<bool>;
  f.Text(c, out);
  f.Record(c, out);
  { f.name } -> std::convertible_to<std::string_view>;
};

// A fixed-length identifier or key type (EUIs, addresses, keys, nonces): it knows its length,
// writes and reads its bytes (Unmarshal clears the value, then requires exactly its length) and its
// text form.
template <class T>
concept Identifier =
    requires(T v, const T c, std::span<std::uint8_t> out, std::span<const std::uint8_t> in) {
  { c.Size() } -> std::convertible_to<std::size_t>;
  c.MarshalTo(out);
  { v.Unmarshal(in) } -> std::convertible_to<Error>;
  { c.String() } -> std::convertible_to<std::string>;
  { c == c } -> std::convertible_to<bool>;
};

namespace internal {

inline std::size_t DelimitedSize(const KeyBytes& key, std::size_t n) {
  // A length below 128, the common case, takes one byte without being measured.
  return key.length + (n < 0x80U ? 1U : LengthOfVarint(n)) + n;
}

inline std::uint8_t* PutDelimited(const KeyBytes& key,
                                  std::uint8_t* p,
                                  const void* data,
                                  std::size_t n) {
  p = key.Put(p);
  p = PutVarint(p, n);
  if (n > 0) std::memcpy(p, data, n);
  return p + n;
}

// Reads a length and that many bytes into `bytes`; the file's error when that fails.
[[gnu::always_inline]] inline Error ReadDelimited(Reader& r,
                                                  const DecodeContext& ctx,
                                                  std::span<const std::uint8_t>& bytes) {
  if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, *ctx.package);
  return Error();
}

[[gnu::always_inline]] inline Error ReadVarint(Reader& r,
                                               const DecodeContext& ctx,
                                               std::uint64_t& v) {
  if (Status s = r.ReadVarint(v); s != Status::kOk) return ToError(s, *ctx.package);
  return Error();
}

inline std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Lengths first, then the first differing element.
template <class V, class Eq, class Print>
bool DiffList(
    std::string_view name, const V& a, const V& b, std::string& text, Eq eq, Print print) {
  if (a.size() != b.size()) {
    std::string x, y;
    AppendDecimal(x, static_cast<std::uint64_t>(a.size()));
    AppendDecimal(y, static_cast<std::uint64_t>(b.size()));
    text = NotEqualText(name, x, y);
    return true;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (eq(a[i], b[i])) continue;
    std::string index, x, y;
    AppendDecimal(index, static_cast<std::uint64_t>(i));
    print(a[i], x, i);
    print(b[i], y, i);
    text = ElementNotEqualText(name, index, x, y);
    return true;
  }
  return false;
}

template <class V, class Print>
void AppendList(std::string& out, const V& list, Print print) {
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.push_back(' ');
    print(list[i], out, i);
  }
  out.push_back(']');
}

}  // namespace internal

// The common part of every row of kind K (which names itself, kKind and kName): number, name,
// member and key, and the members a kind replaces only where it differs. A field is taken on its
// kind's wire type; its record form is its text form; its difference text shows both record
// forms; its row for the conformance checks has its kind, plus the type name (TypeName()) and the
// identifier length (FixedLength()) of the kinds that have one.
template <class K, class M, class T, int kWireType>
struct FieldBase {
  std::uint32_t number;
  std::string_view name;
  T M::*member;
  KeyBytes key;

  constexpr FieldBase(std::uint32_t n, std::string_view field_name, T M::*m)
      : number(n), name(field_name), member(m), key(n, kWireType) {}

  constexpr bool Matches(std::int32_t n) const {
    return n > 0 && static_cast<std::uint32_t>(n) == number;
  }
  const T& Of(const M& m) const { return m.*member; }
  T& Of(M& m) const { return m.*member; }

  bool Accepts(int wire_type) const { return wire_type == kWireType; }
  void Record(const M& m, std::string& out) const { Kind().Text(m, out); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    if (Kind().Equal(a, b)) return false;
    std::string x, y;
    Kind().Record(a, x);
    Kind().Record(b, y);
    text = NotEqualText(name, x, y);
    return true;
  }
  FieldInfo Info() const {
    FieldInfo info{.number = number, .name = name, .kind = K::kKind, .kind_name = K::kName};
    if constexpr (requires { Kind().TypeName(); }) info.type_name = Kind().TypeName();
    if constexpr (requires { Kind().FixedLength(); }) info.fixed_length = Kind().FixedLength();
    return info;
  }

 private:
  const K& Kind() const { return static_cast<const K&>(*this); }
};

}  // namespace trevalon::api::wire
