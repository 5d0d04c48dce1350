// The field kinds of a message's table and the table itself. Included by the .cc file that defines a
// message's SchemaOf<M> and instantiates its engine (engine.h); users of the message never need it.
//
// Each kind knows, for its member: its size and encoding, its decoding (the key already read), its
// comparison and difference text, its value in the text form and in the plain record form. The
// engine only folds over the table, so adding a kind touches this file alone.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "api/wire/message.h"
#include "api/wire/registry.h"
#include "api/wire/text.h"
#include "api/wire/wire.h"
#include "core/format/format.h"

namespace trevalon::api::wire {

// A fixed-length identifier or key type (EUIs, addresses, keys, nonces): it knows its length,
// writes and reads its bytes (Unmarshal clears the value, then requires exactly its length) and its
// text form.
template <class T>
concept Identifier = requires(T v, const T c, std::span<std::uint8_t> out,
                              std::span<const std::uint8_t> in) {
  { c.Size() } -> std::convertible_to<std::size_t>;
  c.MarshalTo(out);
  { v.Unmarshal(in) } -> std::convertible_to<Error>;
  { c.String() } -> std::convertible_to<std::string>;
  { c == c } -> std::convertible_to<bool>;
};

// Writes an identifier's bytes at `p` (room for n checked by the caller).
template <Identifier T>
std::uint8_t* PutIdentifier(const T& v, std::uint8_t* p, std::size_t n) {
  if constexpr (requires { { v.data() } -> std::convertible_to<const std::uint8_t*>; }) {
    std::memcpy(p, v.data(), n);
  } else {
    (void)v.MarshalTo(std::span<std::uint8_t>(p, n));
  }
  return p + n;
}

// The common part of every row: number, name, member and key.
template <class M, class T>
struct FieldBase {
  std::uint32_t number;
  std::string_view name;
  T M::*member;
  KeyBytes key;

  constexpr FieldBase(std::uint32_t n, std::string_view field_name, T M::*m, int wire_type)
      : number(n), name(field_name), member(m), key(n, wire_type) {}

  constexpr bool Matches(std::int32_t n) const {
    return n > 0 && static_cast<std::uint32_t>(n) == number;
  }
  const T& Of(const M& m) const { return m.*member; }
  T& Of(M& m) const { return m.*member; }
};

namespace internal {

inline std::size_t DelimitedSize(const KeyBytes& key, std::size_t n) {
  return key.length + LengthOfVarint(n) + n;
}

inline std::uint8_t* PutDelimited(const KeyBytes& key, std::uint8_t* p, const void* data,
                                  std::size_t n) {
  p = key.Put(p);
  p = PutVarint(p, n);
  if (n > 0) std::memcpy(p, data, n);
  return p + n;
}

// The difference text of a field whose values print as `F::Record`.
template <class F, class M>
bool DiffByRecord(const F& f, const M& a, const M& b, std::string& text) {
  if (f.Equal(a, b)) return false;
  std::string x, y;
  f.Record(a, x);
  f.Record(b, y);
  text = NotEqualText(f.name, x, y);
  return true;
}

// Lengths first, then the first differing element.
template <class V, class Eq, class Print>
bool DiffList(std::string_view name, const V& a, const V& b, std::string& text, Eq eq,
              Print print) {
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

template <class T>
struct VarintCodec;
template <>
struct VarintCodec<std::uint32_t> {
  static constexpr FieldKind kKind = FieldKind::kUint32;
  static std::uint64_t Encode(std::uint32_t v) { return v; }
  static std::uint32_t Decode(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
  static void Append(std::string& out, std::uint32_t v) {
    AppendDecimal(out, static_cast<std::uint64_t>(v));
  }
};
template <>
struct VarintCodec<std::int32_t> {
  static constexpr FieldKind kKind = FieldKind::kInt32;
  // Sign-extended to 64 bits: a negative value takes ten bytes.
  static std::uint64_t Encode(std::int32_t v) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
  }
  static std::int32_t Decode(std::uint64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  }
  static void Append(std::string& out, std::int32_t v) {
    AppendDecimal(out, static_cast<std::int64_t>(v));
  }
};
template <>
struct VarintCodec<std::uint64_t> {
  static constexpr FieldKind kKind = FieldKind::kUint64;
  static std::uint64_t Encode(std::uint64_t v) { return v; }
  static std::uint64_t Decode(std::uint64_t v) { return v; }
  static void Append(std::string& out, std::uint64_t v) { AppendDecimal(out, v); }
};
template <>
struct VarintCodec<std::int64_t> {
  static constexpr FieldKind kKind = FieldKind::kInt64;
  static std::uint64_t Encode(std::int64_t v) { return static_cast<std::uint64_t>(v); }
  static std::int64_t Decode(std::uint64_t v) { return static_cast<std::int64_t>(v); }
  static void Append(std::string& out, std::int64_t v) { AppendDecimal(out, v); }
};
template <>
struct VarintCodec<bool> {
  static constexpr FieldKind kKind = FieldKind::kBool;
  static std::uint64_t Encode(bool v) { return v ? 1U : 0U; }
  static bool Decode(std::uint64_t v) { return v != 0; }
  static void Append(std::string& out, bool v) { out.append(v ? "true" : "false"); }
};

}  // namespace internal

// Integers and booleans (wire type 0): written when not zero (or always, for a choice member).
template <class M, class T>
struct VarintField : FieldBase<M, T> {
  using Codec = internal::VarintCodec<T>;
  static constexpr FieldKind kKind = Codec::kKind;
  bool always = false;

  constexpr VarintField(std::uint32_t n, std::string_view field_name, T M::*m, bool write_always)
      : FieldBase<M, T>(n, field_name, m, kVarint), always(write_always) {}

  void Clear(M& m) const { this->Of(m) = T{}; }
  bool Accepts(int wire_type) const { return wire_type == kVarint; }
  bool Present(const M& m) const { return always || this->Of(m) != T{}; }
  std::size_t Size(const M& m) const {
    return Present(m) ? this->key.length + LengthOfVarint(Codec::Encode(this->Of(m))) : 0;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    if (!Present(m)) return p;
    return PutVarint(this->key.Put(p), Codec::Encode(this->Of(m)));
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::uint64_t v = 0;
    if (Status s = r.ReadVarint(v); s != Status::kOk) return ToError(s, package);
    this->Of(m) = Codec::Decode(v);
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffByRecord(*this, a, b, text);
  }
  void Text(const M& m, std::string& out) const { Codec::Append(out, this->Of(m)); }
  void Record(const M& m, std::string& out) const { Text(m, out); }
  FieldInfo Info() const { return {this->number, this->name, kKind, {}, 0, {}}; }
};

// An enumeration (32-bit, wire type 0, sign-extended); prints its name, or its number without one.
template <class M, class E>
struct EnumField : FieldBase<M, E> {
  static constexpr FieldKind kKind = FieldKind::kEnum;
  std::span<const EnumValue> values;
  std::string_view type_name;  // full name of the enumeration
  bool always = false;

  constexpr EnumField(std::uint32_t n, std::string_view field_name, E M::*m,
                      std::span<const EnumValue> names, std::string_view full_name, bool write_always)
      : FieldBase<M, E>(n, field_name, m, kVarint), values(names), type_name(full_name),
        always(write_always) {}

  static std::int32_t Value(E e) { return static_cast<std::int32_t>(e); }
  void Clear(M& m) const { this->Of(m) = E{}; }
  bool Accepts(int wire_type) const { return wire_type == kVarint; }
  bool Present(const M& m) const { return always || Value(this->Of(m)) != 0; }
  std::size_t Size(const M& m) const {
    return Present(m) ? this->key.length + LengthOfVarint(internal::VarintCodec<std::int32_t>::Encode(
                                               Value(this->Of(m))))
                      : 0;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    if (!Present(m)) return p;
    return PutVarint(this->key.Put(p),
                     internal::VarintCodec<std::int32_t>::Encode(Value(this->Of(m))));
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::uint64_t v = 0;
    if (Status s = r.ReadVarint(v); s != Status::kOk) return ToError(s, package);
    this->Of(m) = static_cast<E>(internal::VarintCodec<std::int32_t>::Decode(v));
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffByRecord(*this, a, b, text);
  }
  void Text(const M& m, std::string& out) const {
    const std::int32_t v = Value(this->Of(m));
    for (const EnumValue& e : values) {
      if (e.value == v) {
        out.append(e.name);
        return;
      }
    }
    AppendDecimal(out, static_cast<std::int64_t>(v));
  }
  void Record(const M& m, std::string& out) const { Text(m, out); }
  FieldInfo Info() const { return {this->number, this->name, kKind, type_name, 0, {}}; }
};

// A 32-bit float (wire type 5): written when it compares unequal to zero (NaN is written, -0 not),
// compared numerically.
template <class M>
struct FloatField : FieldBase<M, float> {
  static constexpr FieldKind kKind = FieldKind::kFloat;

  constexpr FloatField(std::uint32_t n, std::string_view field_name, float M::*m)
      : FieldBase<M, float>(n, field_name, m, kFixed32) {}

  void Clear(M& m) const { this->Of(m) = 0.0F; }
  bool Accepts(int wire_type) const { return wire_type == kFixed32; }
  bool Present(const M& m) const { return this->Of(m) != 0.0F; }
  std::size_t Size(const M& m) const { return Present(m) ? this->key.length + 4U : 0U; }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    if (!Present(m)) return p;
    p = this->key.Put(p);
    const auto bits = std::bit_cast<std::uint32_t>(this->Of(m));
    for (int i = 0; i < 4; ++i) *p++ = static_cast<std::uint8_t>(bits >> (8 * i));
    return p;
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::uint32_t bits = 0;
    if (Status s = r.ReadFixed32(bits); s != Status::kOk) return ToError(s, package);
    this->Of(m) = std::bit_cast<float>(bits);
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffByRecord(*this, a, b, text);
  }
  void Text(const M& m, std::string& out) const { format::AppendFloat32(out, this->Of(m)); }
  void Record(const M& m, std::string& out) const { Text(m, out); }
  FieldInfo Info() const { return {this->number, this->name, kKind, {}, 0, {}}; }
};

// A text (wire type 2), taken as it comes: written when not empty (or always, for a choice member).
template <class M>
struct StringField : FieldBase<M, std::string> {
  static constexpr FieldKind kKind = FieldKind::kString;
  bool always = false;

  constexpr StringField(std::uint32_t n, std::string_view field_name, std::string M::*m,
                        bool write_always)
      : FieldBase<M, std::string>(n, field_name, m, kBytes), always(write_always) {}

  void Clear(M& m) const { this->Of(m).clear(); }
  bool Accepts(int wire_type) const { return wire_type == kBytes; }
  bool Present(const M& m) const { return always || !this->Of(m).empty(); }
  std::size_t Size(const M& m) const {
    return Present(m) ? internal::DelimitedSize(this->key, this->Of(m).size()) : 0;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    if (!Present(m)) return p;
    const std::string& v = this->Of(m);
    return internal::PutDelimited(this->key, p, v.data(), v.size());
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::span<const std::uint8_t> bytes;
    if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, package);
    this->Of(m).assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    if (Equal(a, b)) return false;
    text = NotEqualText(this->name, this->Of(a), this->Of(b));
    return true;
  }
  void Text(const M& m, std::string& out) const { out.append(this->Of(m)); }
  void Record(const M& m, std::string& out) const { Text(m, out); }
  FieldInfo Info() const { return {this->number, this->name, kKind, {}, 0, {}}; }
};

// A byte string (wire type 2): written when not empty (or always), printed as "[1 2]".
template <class M>
struct BytesField : FieldBase<M, std::vector<std::uint8_t>> {
  static constexpr FieldKind kKind = FieldKind::kBytes;
  bool always = false;

  constexpr BytesField(std::uint32_t n, std::string_view field_name, std::vector<std::uint8_t> M::*m,
                       bool write_always)
      : FieldBase<M, std::vector<std::uint8_t>>(n, field_name, m, kBytes), always(write_always) {}

  void Clear(M& m) const { this->Of(m).clear(); }
  bool Accepts(int wire_type) const { return wire_type == kBytes; }
  bool Present(const M& m) const { return always || !this->Of(m).empty(); }
  std::size_t Size(const M& m) const {
    return Present(m) ? internal::DelimitedSize(this->key, this->Of(m).size()) : 0;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    if (!Present(m)) return p;
    const auto& v = this->Of(m);
    return internal::PutDelimited(this->key, p, v.data(), v.size());
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::span<const std::uint8_t> bytes;
    if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, package);
    this->Of(m).assign(bytes.begin(), bytes.end());
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffByRecord(*this, a, b, text);
  }
  void Text(const M& m, std::string& out) const { AppendByteList(out, this->Of(m)); }
  void Record(const M& m, std::string& out) const { Text(m, out); }
  FieldInfo Info() const { return {this->number, this->name, kKind, {}, 0, {}}; }
};

// A byte string that is absent or present (a present one may be empty). Decoding makes it present.
// Written when it holds bytes, or, with `when_present`, whenever present. Absent equals empty.
template <class M>
struct OptionalBytesField : FieldBase<M, std::optional<std::vector<std::uint8_t>>> {
  using Value = std::optional<std::vector<std::uint8_t>>;
  static constexpr FieldKind kKind = FieldKind::kOptionalBytes;
  bool when_present = false;

  constexpr OptionalBytesField(std::uint32_t n, std::string_view field_name, Value M::*m,
                               bool write_when_present)
      : FieldBase<M, Value>(n, field_name, m, kBytes), when_present(write_when_present) {}

  static std::span<const std::uint8_t> View(const Value& v) {
    return v ? std::span<const std::uint8_t>(*v) : std::span<const std::uint8_t>();
  }
  void Clear(M& m) const { this->Of(m).reset(); }
  bool Accepts(int wire_type) const { return wire_type == kBytes; }
  bool Present(const M& m) const {
    const Value& v = this->Of(m);
    return v.has_value() && (when_present || !v->empty());
  }
  std::size_t Size(const M& m) const {
    return Present(m) ? internal::DelimitedSize(this->key, this->Of(m)->size()) : 0;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    if (!Present(m)) return p;
    const auto& v = *this->Of(m);
    return internal::PutDelimited(this->key, p, v.data(), v.size());
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::span<const std::uint8_t> bytes;
    if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, package);
    this->Of(m).emplace(bytes.begin(), bytes.end());
    return Error();
  }
  bool Equal(const M& a, const M& b) const {
    auto x = View(this->Of(a));
    auto y = View(this->Of(b));
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffByRecord(*this, a, b, text);
  }
  void Text(const M& m, std::string& out) const { AppendByteList(out, View(this->Of(m))); }
  void Record(const M& m, std::string& out) const { Text(m, out); }
  FieldInfo Info() const { return {this->number, this->name, kKind, {}, 0, {}}; }
};

// A fixed-length identifier held by value: always written, also when all zero.
template <class M, Identifier T>
struct FixedField : FieldBase<M, T> {
  static constexpr FieldKind kKind = FieldKind::kFixed;

  constexpr FixedField(std::uint32_t n, std::string_view field_name, T M::*m)
      : FieldBase<M, T>(n, field_name, m, kBytes) {}

  void Clear(M& m) const { this->Of(m) = T{}; }
  bool Accepts(int wire_type) const { return wire_type == kBytes; }
  std::size_t Size(const M& m) const {
    return internal::DelimitedSize(this->key, this->Of(m).Size());
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    const T& v = this->Of(m);
    const std::size_t n = v.Size();
    return PutIdentifier(v, PutVarint(this->key.Put(p), n), n);
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::span<const std::uint8_t> bytes;
    if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, package);
    return this->Of(m).Unmarshal(bytes);
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffByRecord(*this, a, b, text);
  }
  void Text(const M& m, std::string& out) const { out.append(this->Of(m).String()); }
  void Record(const M& m, std::string& out) const { Text(m, out); }
  FieldInfo Info() const { return {this->number, this->name, kKind, {}, T{}.Size(), {}}; }
};

// An identifier that may be absent: written when present (also when all zero). Decoding makes it
// present and zero first, so a wrong length leaves it present and zero.
template <class M, Identifier T>
struct OptionalFixedField : FieldBase<M, std::optional<T>> {
  static constexpr FieldKind kKind = FieldKind::kOptionalFixed;

  constexpr OptionalFixedField(std::uint32_t n, std::string_view field_name, std::optional<T> M::*m)
      : FieldBase<M, std::optional<T>>(n, field_name, m, kBytes) {}

  void Clear(M& m) const { this->Of(m).reset(); }
  bool Accepts(int wire_type) const { return wire_type == kBytes; }
  std::size_t Size(const M& m) const {
    const auto& v = this->Of(m);
    return v ? internal::DelimitedSize(this->key, v->Size()) : 0;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    const auto& v = this->Of(m);
    if (!v) return p;
    const std::size_t n = v->Size();
    return PutIdentifier(*v, PutVarint(this->key.Put(p), n), n);
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::span<const std::uint8_t> bytes;
    if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, package);
    return this->Of(m).emplace().Unmarshal(bytes);
  }
  bool Equal(const M& a, const M& b) const {
    const auto& x = this->Of(a);
    const auto& y = this->Of(b);
    if (!x || !y) return !x && !y;
    return *x == *y;
  }
  bool Diff(const M& a, const M& b, std::string& text) const {
    if (Equal(a, b)) return false;
    if (this->Of(a) && !this->Of(b)) {
      text = "this.";
      text.append(this->name).append(" != nil && that1.").append(this->name).append(" == nil");
      return true;
    }
    return internal::DiffByRecord(*this, a, b, text);
  }
  void Text(const M& m, std::string& out) const {
    const auto& v = this->Of(m);
    out.append(v ? v->String() : std::string("<nil>"));
  }
  void Record(const M& m, std::string& out) const { Text(m, out); }
  FieldInfo Info() const { return {this->number, this->name, kKind, {}, T{}.Size(), {}}; }
};

// A list of identifiers: one field per element, in order (not packed).
template <class M, Identifier T>
struct RepeatedFixedField : FieldBase<M, std::vector<T>> {
  static constexpr FieldKind kKind = FieldKind::kRepeatedFixed;

  constexpr RepeatedFixedField(std::uint32_t n, std::string_view field_name, std::vector<T> M::*m)
      : FieldBase<M, std::vector<T>>(n, field_name, m, kBytes) {}

  static void PrintElement(const T& v, std::string& out, std::size_t) { out.append(v.String()); }
  void Clear(M& m) const { this->Of(m).clear(); }
  bool Accepts(int wire_type) const { return wire_type == kBytes; }
  std::size_t Size(const M& m) const {
    std::size_t n = 0;
    for (const T& v : this->Of(m)) n += internal::DelimitedSize(this->key, v.Size());
    return n;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    for (const T& v : this->Of(m)) {
      const std::size_t n = v.Size();
      p = PutIdentifier(v, PutVarint(this->key.Put(p), n), n);
    }
    return p;
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::span<const std::uint8_t> bytes;
    if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, package);
    return this->Of(m).emplace_back().Unmarshal(bytes);
  }
  bool Equal(const M& a, const M& b) const {
    const auto& x = this->Of(a);
    const auto& y = this->Of(b);
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffList(
        this->name, this->Of(a), this->Of(b), text, [](const T& x, const T& y) { return x == y; },
        PrintElement);
  }
  void Text(const M& m, std::string& out) const {
    internal::AppendList(out, this->Of(m), PrintElement);
  }
  void Record(const M& m, std::string& out) const { Text(m, out); }
  FieldInfo Info() const { return {this->number, this->name, kKind, {}, T{}.Size(), {}}; }
};

// The length of a nested message and the message, checking that it wrote what it measured.
template <class S>
std::uint8_t* PutNested(const S& sub, std::uint8_t* p) {
  const std::size_t n = sub.Size();
  p = PutVarint(p, n);
  std::uint8_t* end = sub.WriteTo(p);
  if (static_cast<std::size_t>(end - p) != n) {
    Panic("api/wire: a nested message wrote another length than its size");
  }
  return end;
}

// A message held by value: always written, also when empty; decoding merges into it. In the text
// form it prints as its own text without the "&"; in difference texts in the plain record form.
template <class M, class S>
struct EmbeddedField : FieldBase<M, S> {
  static constexpr FieldKind kKind = FieldKind::kEmbedded;
  std::string_view text_name;  // replaces the type's name in the text form, e.g. "protocol.RxMetadata"

  constexpr EmbeddedField(std::uint32_t n, std::string_view field_name, S M::*m, std::string_view as)
      : FieldBase<M, S>(n, field_name, m, kBytes), text_name(as) {}

  void Clear(M& m) const { this->Of(m).Reset(); }
  bool Accepts(int wire_type) const { return wire_type == kBytes; }
  std::size_t Size(const M& m) const {
    return internal::DelimitedSize(this->key, this->Of(m).Size());
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    return PutNested(this->Of(m), this->key.Put(p));
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::span<const std::uint8_t> bytes;
    if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, package);
    return this->Of(m).Unmarshal(bytes);
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a).Equal(&this->Of(b)); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffByRecord(*this, a, b, text);
  }
  void Text(const M& m, std::string& out) const {
    this->Of(m).AppendString(out, false, text_name);
  }
  void Record(const M& m, std::string& out) const { this->Of(m).AppendRecord(out); }
  FieldInfo Info() const { return {this->number, this->name, kKind, S::kTypeName, 0, {}}; }
};


// A message that may be absent: written when present (also when empty); decoding makes it present
// when absent and merges into it. Prints its text form, "nil" when absent.
template <class M, class S>
struct OptionalMessageField : FieldBase<M, Owned<S>> {
  static constexpr FieldKind kKind = FieldKind::kOptionalMessage;
  std::string_view text_name;

  constexpr OptionalMessageField(std::uint32_t n, std::string_view field_name, Owned<S> M::*m,
                                 std::string_view as)
      : FieldBase<M, Owned<S>>(n, field_name, m, kBytes), text_name(as) {}

  void Clear(M& m) const { this->Of(m).reset(); }
  bool Accepts(int wire_type) const { return wire_type == kBytes; }
  std::size_t Size(const M& m) const {
    const auto& v = this->Of(m);
    return v ? internal::DelimitedSize(this->key, v->Size()) : 0;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    const auto& v = this->Of(m);
    if (!v) return p;
    return PutNested(*v, this->key.Put(p));
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::span<const std::uint8_t> bytes;
    if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, package);
    auto& v = this->Of(m);
    if (!v) v.emplace();
    return v->Unmarshal(bytes);
  }
  bool Equal(const M& a, const M& b) const {
    return wire::Equal(this->Of(a).get(), this->Of(b).get());
  }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffByRecord(*this, a, b, text);
  }
  void Text(const M& m, std::string& out) const {
    const auto& v = this->Of(m);
    if (v) {
      v->AppendString(out, true, text_name);
    } else {
      out.append("nil");
    }
  }
  // Difference texts and record forms print the plain text form, without `text_name`.
  void Record(const M& m, std::string& out) const {
    const auto& v = this->Of(m);
    if (v) {
      v->AppendString(out);
    } else {
      out.append("nil");
    }
  }
  FieldInfo Info() const { return {this->number, this->name, kKind, S::kTypeName, 0, {}}; }
};

// A list of messages: one field per element (also an empty one). Elements print in their text form
// (a list of references) or, with `records`, in the plain record form (a list of values).
// `text_name` qualifies the first element's type name only, as a replace-first of the list's text.
template <class M, class S>
struct RepeatedMessageField : FieldBase<M, std::vector<S>> {
  static constexpr FieldKind kKind = FieldKind::kRepeatedMessage;
  bool records = false;
  std::string_view text_name;

  constexpr RepeatedMessageField(std::uint32_t n, std::string_view field_name, std::vector<S> M::*m,
                                 bool as_records, std::string_view as)
      : FieldBase<M, std::vector<S>>(n, field_name, m, kBytes), records(as_records), text_name(as) {}

  void PrintElement(const S& v, std::string& out, bool qualified) const {
    if (records) {
      v.AppendRecord(out);
    } else {
      v.AppendString(out, true, qualified ? text_name : std::string_view());
    }
  }
  void Clear(M& m) const { this->Of(m).clear(); }
  bool Accepts(int wire_type) const { return wire_type == kBytes; }
  std::size_t Size(const M& m) const {
    std::size_t n = 0;
    for (const S& v : this->Of(m)) n += internal::DelimitedSize(this->key, v.Size());
    return n;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    for (const S& v : this->Of(m)) p = PutNested(v, this->key.Put(p));
    return p;
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::span<const std::uint8_t> bytes;
    if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, package);
    return this->Of(m).emplace_back().Unmarshal(bytes);
  }
  bool Equal(const M& a, const M& b) const {
    const auto& x = this->Of(a);
    const auto& y = this->Of(b);
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const S& e, const S& f) { return e.Equal(&f); });
  }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffList(
        this->name, this->Of(a), this->Of(b), text,
        [](const S& e, const S& f) { return e.Equal(&f); },
        [this](const S& v, std::string& out, std::size_t) { PrintElement(v, out, false); });
  }
  void Text(const M& m, std::string& out) const {
    internal::AppendList(out, this->Of(m), [this](const S& v, std::string& o, std::size_t i) {
      PrintElement(v, o, i == 0);
    });
  }
  void Record(const M& m, std::string& out) const {
    internal::AppendList(out, this->Of(m), [this](const S& v, std::string& o, std::size_t) {
      PrintElement(v, o, false);
    });
  }
  FieldInfo Info() const { return {this->number, this->name, kKind, S::kTypeName, 0, {}}; }
};

// A list of texts: one field per element, also an empty one.
template <class M>
struct RepeatedStringField : FieldBase<M, std::vector<std::string>> {
  static constexpr FieldKind kKind = FieldKind::kRepeatedString;

  constexpr RepeatedStringField(std::uint32_t n, std::string_view field_name,
                                std::vector<std::string> M::*m)
      : FieldBase<M, std::vector<std::string>>(n, field_name, m, kBytes) {}

  static void PrintElement(const std::string& v, std::string& out, std::size_t) { out.append(v); }
  void Clear(M& m) const { this->Of(m).clear(); }
  bool Accepts(int wire_type) const { return wire_type == kBytes; }
  std::size_t Size(const M& m) const {
    std::size_t n = 0;
    for (const std::string& v : this->Of(m)) n += internal::DelimitedSize(this->key, v.size());
    return n;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    for (const std::string& v : this->Of(m)) {
      p = internal::PutDelimited(this->key, p, v.data(), v.size());
    }
    return p;
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::span<const std::uint8_t> bytes;
    if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, package);
    this->Of(m).emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffList(
        this->name, this->Of(a), this->Of(b), text,
        [](const std::string& x, const std::string& y) { return x == y; }, PrintElement);
  }
  void Text(const M& m, std::string& out) const {
    internal::AppendList(out, this->Of(m), PrintElement);
  }
  void Record(const M& m, std::string& out) const { Text(m, out); }
  FieldInfo Info() const { return {this->number, this->name, kKind, {}, 0, {}}; }
};

// A packed list of unsigned 32-bit integers: one field holding every element's varint, written
// when the list is not empty. Decoding takes packed runs and single unpacked elements alike.
template <class M>
struct PackedUint32Field : FieldBase<M, std::vector<std::uint32_t>> {
  static constexpr FieldKind kKind = FieldKind::kPackedUint32;

  constexpr PackedUint32Field(std::uint32_t n, std::string_view field_name,
                              std::vector<std::uint32_t> M::*m)
      : FieldBase<M, std::vector<std::uint32_t>>(n, field_name, m, kBytes) {}

  static void PrintElement(std::uint32_t v, std::string& out, std::size_t) {
    AppendDecimal(out, static_cast<std::uint64_t>(v));
  }
  static std::size_t RunLength(const std::vector<std::uint32_t>& list) {
    std::size_t n = 0;
    for (std::uint32_t v : list) n += LengthOfVarint(v);
    return n;
  }
  void Clear(M& m) const { this->Of(m).clear(); }
  bool Accepts(int wire_type) const { return wire_type == kBytes || wire_type == kVarint; }
  std::size_t Size(const M& m) const {
    const auto& list = this->Of(m);
    return list.empty() ? 0 : internal::DelimitedSize(this->key, RunLength(list));
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    const auto& list = this->Of(m);
    if (list.empty()) return p;
    p = PutVarint(this->key.Put(p), RunLength(list));
    for (std::uint32_t v : list) p = PutVarint(p, v);
    return p;
  }
  Error Read(M& m, Reader& r, int wire_type, const Package& package) const {
    auto& list = this->Of(m);
    std::uint64_t v = 0;
    if (wire_type == kVarint) {
      if (Status s = r.ReadVarint(v); s != Status::kOk) return ToError(s, package);
      list.push_back(static_cast<std::uint32_t>(v));
      return Error();
    }
    std::span<const std::uint8_t> bytes;
    if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, package);
    Reader run(bytes);
    while (!run.AtEnd()) {
      // An element that runs past its run is cut off like any truncated varint.
      if (Status s = run.ReadVarint(v); s != Status::kOk) return ToError(s, package);
      list.push_back(static_cast<std::uint32_t>(v));
    }
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffList(
        this->name, this->Of(a), this->Of(b), text,
        [](std::uint32_t x, std::uint32_t y) { return x == y; }, PrintElement);
  }
  void Text(const M& m, std::string& out) const {
    internal::AppendList(out, this->Of(m), PrintElement);
  }
  void Record(const M& m, std::string& out) const { Text(m, out); }
  FieldInfo Info() const { return {this->number, this->name, kKind, {}, 0, {}}; }
};

// A map from text to text: one entry field per pair (key 1, value 2, both always written). The
// text form sorts the keys: "map[string]string{a: 1,b: 2,}". A key missing on one side differs.
template <class M>
struct StringMapField : FieldBase<M, std::map<std::string, std::string>> {
  using Map = std::map<std::string, std::string>;
  static constexpr FieldKind kKind = FieldKind::kStringMap;
  static constexpr KeyBytes kKeyKey{1, kBytes};
  static constexpr KeyBytes kValueKey{2, kBytes};

  constexpr StringMapField(std::uint32_t n, std::string_view field_name, Map M::*m)
      : FieldBase<M, Map>(n, field_name, m, kBytes) {}

  static std::size_t EntrySize(const Map::value_type& e) {
    return internal::DelimitedSize(kKeyKey, e.first.size()) +
           internal::DelimitedSize(kValueKey, e.second.size());
  }
  void Clear(M& m) const { this->Of(m).clear(); }
  bool Accepts(int wire_type) const { return wire_type == kBytes; }
  std::size_t Size(const M& m) const {
    std::size_t n = 0;
    for (const auto& e : this->Of(m)) n += internal::DelimitedSize(this->key, EntrySize(e));
    return n;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    for (const auto& e : this->Of(m)) {
      p = PutVarint(this->key.Put(p), EntrySize(e));
      p = internal::PutDelimited(kKeyKey, p, e.first.data(), e.first.size());
      p = internal::PutDelimited(kValueKey, p, e.second.data(), e.second.size());
    }
    return p;
  }
  Error Read(M& m, Reader& r, int, const Package& package) const {
    std::span<const std::uint8_t> bytes;
    if (Status s = r.ReadBytes(bytes); s != Status::kOk) return ToError(s, package);
    Reader entry(bytes);
    std::string entry_key, entry_value;
    while (!entry.AtEnd()) {
      std::uint64_t k = 0;
      if (Status s = entry.ReadVarint(k); s != Status::kOk) return ToError(s, package);
      const auto part_number = static_cast<std::int32_t>(static_cast<std::uint32_t>(k >> 3));
      if ((part_number == 1 || part_number == 2) && (k & 7U) == kBytes) {
        std::span<const std::uint8_t> part;
        if (Status s = entry.ReadBytes(part); s != Status::kOk) return ToError(s, package);
        (part_number == 1 ? entry_key : entry_value).assign(reinterpret_cast<const char*>(part.data()), part.size());
      } else if (Error err = entry.SkipField(k, package); err) {
        return err;
      }
    }
    this->Of(m).insert_or_assign(std::move(entry_key), std::move(entry_value));
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    const Map& x = this->Of(a);
    const Map& y = this->Of(b);
    if (x.size() != y.size()) {
      std::string s, t;
      AppendDecimal(s, static_cast<std::uint64_t>(x.size()));
      AppendDecimal(t, static_cast<std::uint64_t>(y.size()));
      text = NotEqualText(this->name, s, t);
      return true;
    }
    for (const auto& [k, v] : x) {
      auto it = y.find(k);
      if (it != y.end() && it->second == v) continue;
      text = ElementNotEqualText(this->name, k, v, it == y.end() ? std::string() : it->second);
      return true;
    }
    return false;
  }
  void Text(const M& m, std::string& out) const {
    out.append("map[string]string{");
    for (const auto& [k, v] : this->Of(m)) out.append(k).append(": ").append(v).append(",");
    out.append("}");
  }
  void Record(const M& m, std::string& out) const {
    out.append("map[");
    bool first = true;
    for (const auto& [k, v] : this->Of(m)) {
      if (!first) out.push_back(' ');
      first = false;
      out.append(k).append(":").append(v);
    }
    out.append("]");
  }
  FieldInfo Info() const { return {this->number, this->name, kKind, {}, 0, {}}; }
};

template <class V>
struct IsChoice : std::false_type {};
template <class... W>
struct IsChoice<std::variant<std::monostate, W...>> : std::true_type {};

// A choice (oneof): a std::variant of std::monostate (nothing chosen) and member records W, each a
// message with exactly one field in its table (the member's number, name and kind). The member
// writes itself; decoding makes a new member and replaces the choice only when that succeeds.
template <class M, class V>
struct OneofField {
  std::string_view name;
  V M::*member;

  constexpr OneofField(std::string_view choice_name, V M::*m) : name(choice_name), member(m) {}

  template <class W>
  static constexpr const auto& Alt() {
    return std::get<0>(SchemaOf<W>::kValue.fields);
  }
  template <std::size_t I>
  using AltType = std::variant_alternative_t<I, V>;
  static constexpr std::size_t kAlts = std::variant_size_v<V>;

  const V& Of(const M& m) const { return m.*member; }
  V& Of(M& m) const { return m.*member; }

  void Clear(M& m) const { Of(m) = V(); }
  constexpr bool Matches(std::int32_t n) const {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (Alt<AltType<I + 1>>().Matches(n) || ...);
    }(std::make_index_sequence<kAlts - 1>());
  }
  std::size_t Size(const M& m) const {
    return std::visit(
        [](const auto& w) -> std::size_t {
          using W = std::remove_cvref_t<decltype(w)>;
          if constexpr (std::is_same_v<W, std::monostate>) {
            return 0;
          } else {
            return w.Size();
          }
        },
        Of(m));
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    return std::visit(
        [p](const auto& w) -> std::uint8_t* {
          using W = std::remove_cvref_t<decltype(w)>;
          if constexpr (std::is_same_v<W, std::monostate>) {
            return p;
          } else {
            return w.WriteTo(p);
          }
        },
        Of(m));
  }
  Error Decode(M& m, Reader& r, std::int32_t n, int wire_type, const Package& package) const {
    Error err;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)(DecodeAlt<I + 1>(m, r, n, wire_type, package, err) || ...);
    }(std::make_index_sequence<kAlts - 1>());
    return err;
  }
  template <std::size_t I>
  bool DecodeAlt(M& m, Reader& r, std::int32_t n, int wire_type, const Package& package,
                 Error& err) const {
    using W = AltType<I>;
    const auto& alt = Alt<W>();
    if (!alt.Matches(n)) return false;
    if (!alt.Accepts(wire_type)) {
      err = WrongWireTypeError(alt.name, wire_type);
      return true;
    }
    W w;
    err = alt.Read(w, r, wire_type, package);
    if (!err) Of(m).template emplace<I>(std::move(w));
    return true;
  }
  bool Equal(const M& a, const M& b) const {
    const V& x = Of(a);
    const V& y = Of(b);
    if (x.index() != y.index()) return false;
    return std::visit(
        [&y](const auto& w) -> bool {
          using W = std::remove_cvref_t<decltype(w)>;
          if constexpr (std::is_same_v<W, std::monostate>) {
            return true;
          } else {
            return w.Equal(&std::get<W>(y));
          }
        },
        x);
  }
  bool Diff(const M& a, const M& b, std::string& text) const {
    const V& x = Of(a);
    const V& y = Of(b);
    const bool x_set = x.index() != 0;
    const bool y_set = y.index() != 0;
    if (!x_set && !y_set) return false;
    if (x_set != y_set) {
      text = "this.";
      text.append(name).append(x_set ? " != nil && that1." : " == nil && that1.").append(name);
      text.append(x_set ? " == nil" : " != nil");
      return true;
    }
    return std::visit(
        [&](const auto& w) -> bool {
          using W = std::remove_cvref_t<decltype(w)>;
          if constexpr (std::is_same_v<W, std::monostate>) {
            return false;
          } else {
            if (const W* other = std::get_if<W>(&y)) {
              Error err = w.VerboseEqual(other);
              if (!err) return false;
              text = err.Text();
              return true;
            }
            text = "that is not of type *";
            text.append(SchemaOf<W>::kValue.code_name);
            return true;
          }
        },
        x);
  }
  void Text(const M& m, std::string& out) const {
    std::visit(
        [&out](const auto& w) {
          using W = std::remove_cvref_t<decltype(w)>;
          if constexpr (std::is_same_v<W, std::monostate>) {
            out.append("<nil>");
          } else {
            w.AppendString(out);
          }
        },
        Of(m));
  }
  void Record(const M& m, std::string& out) const { Text(m, out); }
  void AppendInfo(std::vector<FieldInfo>& out) const {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            FieldInfo info = Alt<AltType<I + 1>>().Info();
            info.oneof = name;
            out.push_back(info);
          }(),
          ...);
    }(std::make_index_sequence<kAlts - 1>());
  }
};

// The table of a message: its names, its package's decoding errors, its fields in ascending number
// (the wire and text order) and, where it differs, the declaration order that comparison and the
// plain record form follow.
template <class M, class... F>
struct Schema {
  static constexpr std::size_t kFields = sizeof...(F);

  std::string_view code_name;   // the type texts' name, "PrefixesResponse_PrefixMapping"
  std::string_view short_name;  // the decoding errors' name, "PrefixMapping"
  const Package* package;
  std::tuple<F...> fields;
  std::array<std::size_t, kFields> declared_order{};
  bool declared_in_number_order = true;
  std::string_view file;  // registered file name of the message's schema
  std::array<int, 4> index{};
  std::size_t index_depth = 0;

  // The name that decoding errors use, where it differs from the type's code name.
  constexpr Schema ErrorName(std::string_view name) const {
    Schema s = *this;
    s.short_name = name;
    return s;
  }
  // The declaration order by field (or choice) names, where it differs from the number order.
  constexpr Schema DeclaredOrder(std::array<std::string_view, kFields> names) const {
    Schema s = *this;
    std::array<std::string_view, kFields> table_names{};
    std::size_t k = 0;
    std::apply([&](const auto&... f) { ((table_names[k++] = f.name), ...); }, fields);
    for (std::size_t i = 0; i < kFields; ++i) {
      for (std::size_t j = 0; j < kFields; ++j) {
        if (table_names[j] == names[i]) s.declared_order[i] = j;
      }
      if (s.declared_order[i] != i) s.declared_in_number_order = false;
    }
    return s;
  }
  // The file and index path of the message in the file's descriptor.
  constexpr Schema In(std::string_view file_name, std::initializer_list<int> path) const {
    Schema s = *this;
    s.file = file_name;
    s.index_depth = 0;
    for (int i : path) s.index[s.index_depth++] = i;
    return s;
  }
};

template <class M, class... F>
constexpr Schema<M, F...> MakeSchema(std::string_view code_name, const Package& package,
                                     F... fields) {
  Schema<M, F...> s{code_name, code_name, &package, std::tuple<F...>(fields...), {}, true, {}, {}, 0};
  for (std::size_t i = 0; i < sizeof...(F); ++i) s.declared_order[i] = i;
  return s;
}

// Row makers. Every row names its field as the API names it.

template <class M>
constexpr auto Uint32(std::uint32_t n, std::string_view name, std::uint32_t M::*m,
                      bool always = false) {
  return VarintField<M, std::uint32_t>(n, name, m, always);
}
template <class M>
constexpr auto Int32(std::uint32_t n, std::string_view name, std::int32_t M::*m,
                     bool always = false) {
  return VarintField<M, std::int32_t>(n, name, m, always);
}
template <class M>
constexpr auto Uint64(std::uint32_t n, std::string_view name, std::uint64_t M::*m,
                      bool always = false) {
  return VarintField<M, std::uint64_t>(n, name, m, always);
}
template <class M>
constexpr auto Int64(std::uint32_t n, std::string_view name, std::int64_t M::*m,
                     bool always = false) {
  return VarintField<M, std::int64_t>(n, name, m, always);
}
template <class M>
constexpr auto Bool(std::uint32_t n, std::string_view name, bool M::*m, bool always = false) {
  return VarintField<M, bool>(n, name, m, always);
}
// `values` names the enumeration's values; `full_name` is its registered name ("lorawan.MType").
template <class M, class E>
constexpr auto Enum(std::uint32_t n, std::string_view name, E M::*m,
                    std::span<const EnumValue> values, std::string_view full_name,
                    bool always = false) {
  return EnumField<M, E>(n, name, m, values, full_name, always);
}
template <class M>
constexpr auto Float(std::uint32_t n, std::string_view name, float M::*m) {
  return FloatField<M>(n, name, m);
}
template <class M>
constexpr auto Text(std::uint32_t n, std::string_view name, std::string M::*m,
                    bool always = false) {
  return StringField<M>(n, name, m, always);
}
template <class M>
constexpr auto Bytes(std::uint32_t n, std::string_view name, std::vector<std::uint8_t> M::*m,
                     bool always = false) {
  return BytesField<M>(n, name, m, always);
}
template <class M>
constexpr auto OptionalBytes(std::uint32_t n, std::string_view name,
                             std::optional<std::vector<std::uint8_t>> M::*m,
                             bool when_present = false) {
  return OptionalBytesField<M>(n, name, m, when_present);
}
template <class M, Identifier T>
constexpr auto Fixed(std::uint32_t n, std::string_view name, T M::*m) {
  return FixedField<M, T>(n, name, m);
}
template <class M, Identifier T>
constexpr auto OptionalFixed(std::uint32_t n, std::string_view name, std::optional<T> M::*m) {
  return OptionalFixedField<M, T>(n, name, m);
}
template <class M, Identifier T>
constexpr auto RepeatedFixed(std::uint32_t n, std::string_view name, std::vector<T> M::*m) {
  return RepeatedFixedField<M, T>(n, name, m);
}
// `text_name`, when given, replaces the type's name in the text form ("protocol.TxConfiguration").
template <class M, class S>
constexpr auto Embedded(std::uint32_t n, std::string_view name, S M::*m,
                        std::string_view text_name = {}) {
  return EmbeddedField<M, S>(n, name, m, text_name);
}
template <class M, class S>
constexpr auto OptionalMessage(std::uint32_t n, std::string_view name, Owned<S> M::*m,
                               std::string_view text_name = {}) {
  return OptionalMessageField<M, S>(n, name, m, text_name);
}
// Elements print in their text form ("&X{...}").
template <class M, class S>
constexpr auto RepeatedMessage(std::uint32_t n, std::string_view name, std::vector<S> M::*m,
                               std::string_view text_name = {}) {
  return RepeatedMessageField<M, S>(n, name, m, false, text_name);
}
// Elements are values and print in the plain record form ("{3 [1 2]}").
template <class M, class S>
constexpr auto RepeatedRecord(std::uint32_t n, std::string_view name, std::vector<S> M::*m) {
  return RepeatedMessageField<M, S>(n, name, m, true, {});
}
template <class M>
constexpr auto RepeatedText(std::uint32_t n, std::string_view name,
                            std::vector<std::string> M::*m) {
  return RepeatedStringField<M>(n, name, m);
}
template <class M>
constexpr auto PackedUint32(std::uint32_t n, std::string_view name,
                            std::vector<std::uint32_t> M::*m) {
  return PackedUint32Field<M>(n, name, m);
}
template <class M>
constexpr auto StringMap(std::uint32_t n, std::string_view name,
                         std::map<std::string, std::string> M::*m) {
  return StringMapField<M>(n, name, m);
}
template <class M, class V>
  requires IsChoice<V>::value
constexpr auto Oneof(std::string_view name, V M::*m) {
  return OneofField<M, V>(name, m);
}

}  // namespace trevalon::api::wire
