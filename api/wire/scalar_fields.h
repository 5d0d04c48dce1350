// The scalar field kinds: integers and booleans, enumerations, floats, texts and byte strings.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api/wire/field.h"
#include "core/format/format.h"

namespace trevalon::api::wire {
namespace internal {

// Converts a member to and from the 64-bit value of a varint, and prints it. The primary template
// has no definition, so a VarintField of a type without a specialization does not compile.
template <class T>
struct VarintCodec;
template <>
struct VarintCodec<std::uint32_t> {
  static constexpr FieldKind kKind = FieldKind::kUint32;
  static constexpr std::string_view kName = "uint32";
  static std::uint64_t Encode(std::uint32_t v) { return v; }
  // Keeps the low 32 bits and reports no overflow: a varint of 2^32 + 5 decodes to 5.
  static std::uint32_t Decode(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
  static void Append(std::string& out, std::uint32_t v) {
    AppendDecimal(out, static_cast<std::uint64_t>(v));
  }
};
template <>
struct VarintCodec<std::int32_t> {
  static constexpr FieldKind kKind = FieldKind::kInt32;
  static constexpr std::string_view kName = "int32";
  // Sign-extended to 64 bits: a negative value takes ten bytes.
  static std::uint64_t Encode(std::int32_t v) {
    // For example, -1 becomes 0xFFFFFFFFFFFFFFFF, whose 64 bits make nine groups of seven and a
    // tenth of one bit.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
  }
  static std::int32_t Decode(std::uint64_t v) {
    // Drops the upper 32 bits, so both the sign-extended form of -1 and the shorter 0xFFFFFFFF
    // decode to -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  }
  static void Append(std::string& out, std::int32_t v) {
    AppendDecimal(out, static_cast<std::int64_t>(v));
  }
};
template <>
struct VarintCodec<std::uint64_t> {
  static constexpr FieldKind kKind = FieldKind::kUint64;
  static constexpr std::string_view kName = "uint64";
  static std::uint64_t Encode(std::uint64_t v) { return v; }
  static std::uint64_t Decode(std::uint64_t v) { return v; }
  static void Append(std::string& out, std::uint64_t v) { AppendDecimal(out, v); }
};
template <>
struct VarintCodec<std::int64_t> {
  static constexpr FieldKind kKind = FieldKind::kInt64;
  static constexpr std::string_view kName = "int64";
  // The two's complement bits go out unchanged, without zigzag, so a negative value takes ten
  // bytes here too.
  static std::uint64_t Encode(std::int64_t v) { return static_cast<std::uint64_t>(v); }
  static std::int64_t Decode(std::uint64_t v) { return static_cast<std::int64_t>(v); }
  static void Append(std::string& out, std::int64_t v) { AppendDecimal(out, v); }
};
template <>
struct VarintCodec<bool> {
  static constexpr FieldKind kKind = FieldKind::kBool;
  static constexpr std::string_view kName = "bool";
  static std::uint64_t Encode(bool v) { return v ? 1U : 0U; }
  // Any nonzero varint is true: a 2 on the wire reads as true and would be written back as 1.
  static bool Decode(std::uint64_t v) { return v != 0; }
  static void Append(std::string& out, bool v) { out.append(v ? "true" : "false"); }
};

// The size of a varint field holding `v` (its encoded form): nothing for zero, unless always
// written.
inline std::size_t VarintFieldSize(const KeyBytes& key, std::uint64_t v, Presence presence) {
  // Zero is kept away from the length helper. For example, 300 needs nine bits, so two groups of
  // seven: with a one-byte key the field takes three bytes.
  if (v != 0) return key.length + LengthOfNonZeroVarint(v);
  // A zero that must be written takes one byte after the key.
  return presence == Presence::kAlways ? key.length + 1U : 0U;
}

}  // namespace internal

// Integers and booleans (wire type 0): written when not zero, or always.
template <class M, class T>
struct VarintField : FieldBase<VarintField<M, T>, M, T, kVarint> {
  using Codec = internal::VarintCodec<T>;
  static constexpr FieldKind kKind = Codec::kKind;
  static constexpr std::string_view kName = Codec::kName;
  // Only kAlways is tested for; with another value a zero is left out.
  Presence presence;

  constexpr VarintField(std::uint32_t n, std::string_view field_name, T M::*m, Presence p)
      : FieldBase<VarintField, M, T, kVarint>(n, field_name, m), presence(p) {}

  void Clear(M& m) const { this->Of(m) = T{}; }
  // Must agree with VarintFieldSize, which decides by the encoded value instead of calling this.
  // It does, because each codec encodes T{} as zero and every other value as nonzero.
  bool Present(const M& m) const { return presence == Presence::kAlways || this->Of(m) != T{}; }
  std::size_t Size(const M& m) const {
    return internal::VarintFieldSize(this->key, Codec::Encode(this->Of(m)), presence);
  }
  // Returns the position after the field, or `p` itself when the field is left out. There is no
  // bounds check, so the caller must provide at least Size(m) bytes.
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    if (!Present(m)) return p;
    return PutVarint(this->key.Put(p), Codec::Encode(this->Of(m)));
  }
  // A number is set to zero and takes the varint's groups as they are read, so that after a
  // varint cut off or too long it holds the groups read up to there; a boolean is set only by a
  // whole varint.
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::uint64_t v = 0;
    const Status s = r.ReadVarint(v);
    // Runs before the status is looked at. Since `v` starts at zero, the member's earlier value is
    // gone even when the read fails.
    if constexpr (!std::is_same_v<T, bool>) this->Of(m) = Codec::Decode(v);
    if (s != Status::kOk) return ToError(s, *ctx.package);
    // Reached only after a whole varint, so a failed read leaves the boolean as it was.
    if constexpr (std::is_same_v<T, bool>) this->Of(m) = Codec::Decode(v);
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  void Text(const M& m, std::string& out) const { Codec::Append(out, this->Of(m)); }
};

// An enumeration (32-bit, wire type 0, sign-extended); prints its name, or its number without one.
template <class M, class E>
struct EnumField : FieldBase<EnumField<M, E>, M, E, kVarint> {
  using Codec = internal::VarintCodec<std::int32_t>;
  static constexpr FieldKind kKind = FieldKind::kEnum;
  static constexpr std::string_view kName = "enum";
  // Not owned: the table of names must outlive this row.
  std::span<const EnumValue> values;
  std::string_view type_name;  // full name of the enumeration
  Presence presence;

  constexpr EnumField(std::uint32_t n,
                      std::string_view field_name,
                      E M::*m,
                      std::span<const EnumValue> names,
                      std::string_view full_name,
                      Presence p)
      : FieldBase<EnumField, M, E, kVarint>(n, field_name, m),
        values(names),
        type_name(full_name),
        presence(p) {}

  static std::int32_t Value(E e) { return static_cast<std::int32_t>(e); }
  constexpr std::string_view TypeName() const { return type_name; }
  void Clear(M& m) const { this->Of(m) = E{}; }
  bool Present(const M& m) const {
    // Tests the same 32-bit number that Size and Write encode, so the three agree on when the
    // field is left out.
    return presence == Presence::kAlways || Value(this->Of(m)) != 0;
  }
  std::size_t Size(const M& m) const {
    return internal::VarintFieldSize(this->key, Codec::Encode(Value(this->Of(m))), presence);
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    if (!Present(m)) return p;
    return PutVarint(this->key.Put(p), Codec::Encode(Value(this->Of(m))));
  }
  // Like a number: after a failed varint it holds the groups read up to there.
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::uint64_t v = 0;
    const Status s = r.ReadVarint(v);
    // The number is not checked against `values`; one without a name is no error here, and Text
    // prints its digits.
    this->Of(m) = static_cast<E>(Codec::Decode(v));
    if (s != Status::kOk) return ToError(s, *ctx.package);
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  void Text(const M& m, std::string& out) const {
    const std::int32_t v = Value(this->Of(m));
    // The first row with the number wins, so of several names for one value the earliest in the
    // table is printed.
    for (const EnumValue& e : values) {
      if (e.value == v) {
        out.append(e.name);
        return;
      }
    }
    // A value of 7 with no row in `values` prints as "7".
    AppendDecimal(out, static_cast<std::int64_t>(v));
  }
};

// A 32-bit float (wire type 5): written when it compares unequal to zero (NaN is written, -0 not),
// compared numerically.
template <class M>
struct FloatField : FieldBase<FloatField<M>, M, float, kFixed32> {
  static constexpr FieldKind kKind = FieldKind::kFloat;
  static constexpr std::string_view kName = "float";

  constexpr FloatField(std::uint32_t n, std::string_view field_name, float M::*m)
      : FieldBase<FloatField, M, float, kFixed32>(n, field_name, m) {}

  void Clear(M& m) const { this->Of(m) = 0.0F; }
  // Unequal to zero: every value but 0 and -0, whose bits are zero but for the sign.
  bool Present(const M& m) const { return (std::bit_cast<std::uint32_t>(this->Of(m)) << 1) != 0; }
  // The value takes four bytes whatever it is, so only the key's length varies.
  std::size_t Size(const M& m) const { return Present(m) ? this->key.length + 4U : 0U; }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    if (!Present(m)) return p;
    p = this->key.Put(p);
    const auto bits = std::bit_cast<std::uint32_t>(this->Of(m));
    // Shifting puts the lowest byte first whatever the host's byte order: 1.0F has the bits
    // 0x3F800000 and goes out as 00 00 80 3F.
    for (int i = 0; i < 4; ++i) *p++ = static_cast<std::uint8_t>(bits >> (8 * i));
    return p;
  }
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::uint32_t bits = 0;
    // Returns before the member is touched, so unlike a varint number, a float keeps its old value
    // after a failed read.
    if (Status s = r.ReadFixed32(bits); s != Status::kOk) return ToError(s, *ctx.package);
    this->Of(m) = std::bit_cast<float>(bits);
    return Error();
  }
  // NaN differs from itself, so a message holding one is unequal even to its own copy. 0 and -0
  // are equal, in line with both being left out of the encoding.
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  void Text(const M& m, std::string& out) const { core::format::AppendFloat32(out, this->Of(m)); }
};

// A text (wire type 2), taken as it comes: written when not empty, or always.
template <class M>
struct StringField : FieldBase<StringField<M>, M, std::string, kBytes> {
  static constexpr FieldKind kKind = FieldKind::kString;
  static constexpr std::string_view kName = "string";
  // With kAlways an empty text is still written, as its key and a zero length.
  Presence presence;

  constexpr StringField(std::uint32_t n, std::string_view field_name, std::string M::*m, Presence p)
      : FieldBase<StringField, M, std::string, kBytes>(n, field_name, m), presence(p) {}

  void Clear(M& m) const { this->Of(m).clear(); }
  bool Present(const M& m) const { return presence == Presence::kAlways || !this->Of(m).empty(); }
  std::size_t Size(const M& m) const {
    // Uses the same Present test as Write, so the size counted and the bytes written agree.
    return Present(m) ? internal::DelimitedSize(this->key, this->Of(m).size()) : 0;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    if (!Present(m)) return p;
    const std::string& v = this->Of(m);
    return internal::PutDelimited(this->key, p, v.data(), v.size());
  }
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::span<const std::uint8_t> bytes;
    // An error returns here, before the member changes, so the earlier text survives a failed
    // read.
    TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(r, ctx, bytes));
    // Copies the bytes, so the member does not depend on the input buffer. It replaces and does
    // not append: when the field occurs twice in the input, the last one wins.
    this->Of(m).assign(internal::AsText(bytes));
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  void Text(const M& m, std::string& out) const { out.append(this->Of(m)); }
};

// A byte string (wire type 2): written when not empty, or always; printed as "[1 2]".
template <class M>
struct BytesField : FieldBase<BytesField<M>, M, std::vector<std::uint8_t>, kBytes> {
  static constexpr FieldKind kKind = FieldKind::kBytes;
  static constexpr std::string_view kName = "bytes";
  Presence presence;

  constexpr BytesField(std::uint32_t n,
                       std::string_view field_name,
                       std::vector<std::uint8_t> M::*m,
                       Presence p)
      : FieldBase<BytesField, M, std::vector<std::uint8_t>, kBytes>(n, field_name, m),
        presence(p) {}

  void Clear(M& m) const { this->Of(m).clear(); }
  bool Present(const M& m) const { return presence == Presence::kAlways || !this->Of(m).empty(); }
  std::size_t Size(const M& m) const {
    return Present(m) ? internal::DelimitedSize(this->key, this->Of(m).size()) : 0;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    // An omitted field writes neither key nor length and leaves the position where it was.
    if (!Present(m)) return p;
    const auto& v = this->Of(m);
    return internal::PutDelimited(this->key, p, v.data(), v.size());
  }
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::span<const std::uint8_t> bytes;
    TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(r, ctx, bytes));
    // Replaces the earlier contents, so a repeated occurrence overrides the one before; an empty
    // one leaves the member empty.
    this->Of(m).assign(bytes.begin(), bytes.end());
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  void Text(const M& m, std::string& out) const { AppendByteList(out, this->Of(m)); }
};

// A byte string that is absent or present (a present one may be empty). Decoding makes it present.
// Written when it holds bytes, or, with Presence::kWhenPresent, whenever present. Absent equals
// empty.
template <class M>
struct OptionalBytesField
    : FieldBase<OptionalBytesField<M>, M, std::optional<std::vector<std::uint8_t>>, kBytes> {
  using Value = std::optional<std::vector<std::uint8_t>>;
  static constexpr FieldKind kKind = FieldKind::kOptionalBytes;
  static constexpr std::string_view kName = "optional bytes";
  // Matters only for a present but empty value: kWhenPresent writes it, any other setting leaves
  // it out. An absent value is not written under any setting, kAlways included.
  Presence presence;

  constexpr OptionalBytesField(std::uint32_t n,
                               std::string_view field_name,
                               Value M::*m,
                               Presence p)
      : FieldBase<OptionalBytesField, M, Value, kBytes>(n, field_name, m), presence(p) {}

  // Maps an absent value to an empty span, which is how Equal and Text come to treat absent and
  // empty alike. The span points into `v` and must not outlive it or a change to its bytes.
  static std::span<const std::uint8_t> View(const Value& v) {
    return v ? std::span<const std::uint8_t>(*v) : std::span<const std::uint8_t>();
  }
  void Clear(M& m) const { this->Of(m).reset(); }
  bool Present(const M& m) const {
    const Value& v = this->Of(m);
    // has_value() comes first because `v->empty()` may only be evaluated on a present value.
    return v.has_value() && (presence == Presence::kWhenPresent || !v->empty());
  }
  std::size_t Size(const M& m) const {
    // Dereferencing is allowed because Present is false for an absent value; Write relies on the
    // same test.
    return Present(m) ? internal::DelimitedSize(this->key, this->Of(m)->size()) : 0;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    if (!Present(m)) return p;
    const auto& v = *this->Of(m);
    return internal::PutDelimited(this->key, p, v.data(), v.size());
  }
  // A present byte string takes the new bytes into the storage it holds.
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::span<const std::uint8_t> bytes;
    TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(r, ctx, bytes));
    Value& v = this->Of(m);
    if (v) {
      v->assign(bytes.begin(), bytes.end());
    } else {
      // Runs for a zero-length field as well, making the member present and empty. Unless presence
      // is kWhenPresent, encoding that again drops the field, and it then decodes as absent.
      v.emplace(bytes.begin(), bytes.end());
    }
    return Error();
  }
  bool Equal(const M& a, const M& b) const {
    auto x = View(this->Of(a));
    auto y = View(this->Of(b));
    // The form with four iterators also compares lengths, so a value that is a prefix of the other
    // is unequal. Absent and empty are equal here even under kWhenPresent, where their encodings
    // differ.
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  }
  void Text(const M& m, std::string& out) const { AppendByteList(out, View(this->Of(m))); }
};

}  // namespace trevalon::api::wire
