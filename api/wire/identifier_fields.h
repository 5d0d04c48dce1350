// The identifier field kinds: fixed-length identifiers and keys held by value, optional, or in a
// list, each written as a byte string of exactly its length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/wire/field.h"

namespace trevalon::api::wire {

// Writes an identifier's bytes at `p` (room for n checked by the caller).
template <Identifier T>
std::uint8_t* PutIdentifier(const T& v, std::uint8_t* p, std::size_t n) {
  // The branch is picked at compile time: a type whose data() gives a byte pointer is copied in
  // one block, and any other type writes itself through MarshalTo into a span of exactly n bytes.
  if constexpr (requires {
                  { v.data() } -> std::convertible_to<const std::uint8_t*>;
                }) {
    std::memcpy(p, v.data(), n);
  } else {
    (void)v.MarshalTo(std::span<std::uint8_t>(p, n));
  }
  // Both branches end at p + n, whatever MarshalTo returns, so n has to be the length the type
  // really writes or the next field starts at the wrong place.
  return p + n;
}

namespace internal {
template <Identifier T>
std::uint8_t* PutIdentifierField(const KeyBytes& key, const T& v, std::uint8_t* p) {
  // One Size() call supplies both the length prefix and the byte count, so the two agree. With a
  // one-byte key and an 8-byte identifier, the field is 1 + 1 + 8 = 10 bytes, as DelimitedSize
  // computes.
  const std::size_t n = v.Size();
  return PutIdentifier(v, PutVarint(key.Put(p), n), n);
}
}  // namespace internal

// A fixed-length identifier held by value: always written, also when all zero.
template <class M, Identifier T>
struct FixedField : FieldBase<FixedField<M, T>, M, T, kBytes> {
  static constexpr FieldKind kKind = FieldKind::kFixed;
  static constexpr std::string_view kName = "identifier";

  constexpr FixedField(std::uint32_t n, std::string_view field_name, T M::*m)
      : FieldBase<FixedField, M, T, kBytes>(n, field_name, m) {}

  // Info() has no message at hand, so the length comes from a default value; this requires Size()
  // not to depend on the contents. FieldBase::Info() finds this method by its name.
  std::size_t FixedLength() const { return T{}.Size(); }
  void Clear(M& m) const { this->Of(m) = T{}; }
  // Must equal the distance Write advances, since both derive from the same key and Size().
  std::size_t Size(const M& m) const {
    return internal::DelimitedSize(this->key, this->Of(m).Size());
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    return internal::PutIdentifierField(this->key, this->Of(m), p);
  }
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::span<const std::uint8_t> bytes;
    // A failed read returns before the member is touched, so an earlier value stays.
    TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(r, ctx, bytes));
    // Unmarshal replaces the whole value, so the last occurrence of a repeated field wins.
    return this->Of(m).Unmarshal(bytes);
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  void Text(const M& m, std::string& out) const { out.append(this->Of(m).String()); }
};

// An identifier that may be absent: written when present (also when all zero). Decoding makes it
// present and zero first, so a wrong length leaves it present and zero.
template <class M, Identifier T>
struct OptionalFixedField : FieldBase<OptionalFixedField<M, T>, M, std::optional<T>, kBytes> {
  static constexpr FieldKind kKind = FieldKind::kOptionalFixed;
  static constexpr std::string_view kName = "optional identifier";

  constexpr OptionalFixedField(std::uint32_t n, std::string_view field_name, std::optional<T> M::*m)
      : FieldBase<OptionalFixedField, M, std::optional<T>, kBytes>(n, field_name, m) {}

  std::size_t FixedLength() const { return T{}.Size(); }
  void Clear(M& m) const { this->Of(m).reset(); }
  std::size_t Size(const M& m) const {
    const auto& v = this->Of(m);
    // Absent counts as 0 bytes, matching Write, which then returns p unmoved.
    return v ? internal::DelimitedSize(this->key, v->Size()) : 0;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    const auto& v = this->Of(m);
    return v ? internal::PutIdentifierField(this->key, *v, p) : p;
  }
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::span<const std::uint8_t> bytes;
    TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(r, ctx, bytes));
    return this->Of(m).emplace().Unmarshal(bytes);
  }
  bool Equal(const M& a, const M& b) const {
    const auto& x = this->Of(a);
    const auto& y = this->Of(b);
    // Two absent values are equal and one absent value differs; past this line both can be
    // dereferenced.
    if (!x || !y) return !x && !y;
    return *x == *y;
  }
  bool Diff(const M& a, const M& b, std::string& text) const {
    if (Equal(a, b)) return false;
    // Only present against absent has its own wording. Absent against present goes to the base,
    // which prints "<nil>" and the other side's text.
    if (this->Of(a) && !this->Of(b)) {
      text = "this.";
      text.append(this->name).append(" != nil && that1.").append(this->name).append(" == nil");
      return true;
    }
    // The base must be named, because this Diff hides it and a plain call would recurse.
    return FieldBase<OptionalFixedField, M, std::optional<T>, kBytes>::Diff(a, b, text);
  }
  void Text(const M& m, std::string& out) const {
    const auto& v = this->Of(m);
    out.append(v ? v->String() : std::string("<nil>"));
  }
};

// A list of identifiers: one field per element, in order (not packed).
template <class M, Identifier T>
struct RepeatedFixedField : FieldBase<RepeatedFixedField<M, T>, M, std::vector<T>, kBytes> {
  static constexpr FieldKind kKind = FieldKind::kRepeatedFixed;
  static constexpr std::string_view kName = "repeated identifier";

  constexpr RepeatedFixedField(std::uint32_t n, std::string_view field_name, std::vector<T> M::*m)
      : FieldBase<RepeatedFixedField, M, std::vector<T>, kBytes>(n, field_name, m) {}

  // The index is unused but belongs to the signature: DiffList and AppendList pass value, output
  // and index.
  static void PrintElement(const T& v, std::string& out, std::size_t) { out.append(v.String()); }
  std::size_t FixedLength() const { return T{}.Size(); }
  void Clear(M& m) const { this->Of(m).clear(); }
  std::size_t Size(const M& m) const {
    std::size_t n = 0;
    // The key and length are counted again for each element: three 8-byte identifiers under a
    // one-byte key take 3 * 10 = 30 bytes. An empty list takes none.
    for (const T& v : this->Of(m)) n += internal::DelimitedSize(this->key, v.Size());
    return n;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    for (const T& v : this->Of(m)) p = internal::PutIdentifierField(this->key, v, p);
    return p;
  }
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::span<const std::uint8_t> bytes;
    TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(r, ctx, bytes));
    // The element is appended before its length is checked, so a wrong length returns an error
    // with a zero element left at the end. Earlier elements are kept, so occurrences add up in the
    // order read.
    return this->Of(m).emplace_back().Unmarshal(bytes);
  }
  bool Equal(const M& a, const M& b) const {
    const auto& x = this->Of(a);
    const auto& y = this->Of(b);
    // Passing both end iterators makes lists of different lengths unequal, even when one is a
    // prefix of the other.
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffList(
        this->name,
        this->Of(a),
        this->Of(b),
        text,
        [](const T& x, const T& y) { return x == y; },
        PrintElement);
  }
  void Text(const M& m, std::string& out) const {
    // Gives "[a b]" for two elements and "[]" for none; Record uses the same form.
    internal::AppendList(out, this->Of(m), PrintElement);
  }
};

}  // namespace trevalon::api::wire
