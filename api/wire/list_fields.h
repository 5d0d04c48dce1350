// The list field kinds of scalars: lists of texts, packed lists of integers, and maps from text to
// text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/wire/field.h"

namespace trevalon::api::wire {

// A list of texts: one field per element, also an empty one.
template <class M>
struct RepeatedStringField
    : FieldBase<RepeatedStringField<M>, M, std::vector<std::string>, kBytes> {
  static constexpr FieldKind kKind = FieldKind::kRepeatedString;
  static constexpr std::string_view kName = "repeated string";

  constexpr RepeatedStringField(std::uint32_t n,
                                std::string_view field_name,
                                std::vector<std::string> M::*m)
      : FieldBase<RepeatedStringField, M, std::vector<std::string>, kBytes>(n, field_name, m) {}

  static void PrintElement(const std::string& v, std::string& out, std::size_t) { out.append(v); }
  void Clear(M& m) const { this->Of(m).clear(); }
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
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::span<const std::uint8_t> bytes;
    TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(r, ctx, bytes));
    this->Of(m).emplace_back(internal::AsText(bytes));
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffList(
        this->name,
        this->Of(a),
        this->Of(b),
        text,
        [](const std::string& x, const std::string& y) { return x == y; },
        PrintElement);
  }
  void Text(const M& m, std::string& out) const {
    internal::AppendList(out, this->Of(m), PrintElement);
  }
};

// A packed list of unsigned 32-bit integers: one field holding every element's varint, written
// when the list is not empty. Decoding takes packed runs and single unpacked elements alike.
template <class M>
struct PackedUint32Field : FieldBase<PackedUint32Field<M>, M, std::vector<std::uint32_t>, kBytes> {
  static constexpr FieldKind kKind = FieldKind::kPackedUint32;
  static constexpr std::string_view kName = "packed uint32";

  constexpr PackedUint32Field(std::uint32_t n,
                              std::string_view field_name,
                              std::vector<std::uint32_t> M::*m)
      : FieldBase<PackedUint32Field, M, std::vector<std::uint32_t>, kBytes>(n, field_name, m) {}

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
  Error Read(M& m, Reader& r, int wire_type, const DecodeContext& ctx) const {
    auto& list = this->Of(m);
    std::uint64_t v = 0;
    if (wire_type == kVarint) {
      TREVALON_RETURN_IF_ERROR(internal::ReadVarint(r, ctx, v));
      list.push_back(static_cast<std::uint32_t>(v));
      return Error();
    }
    std::span<const std::uint8_t> bytes;
    TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(r, ctx, bytes));
    Reader run(bytes);
    while (!run.AtEnd()) {
      // An element that runs past its run is cut off like any truncated varint.
      TREVALON_RETURN_IF_ERROR(internal::ReadVarint(run, ctx, v));
      list.push_back(static_cast<std::uint32_t>(v));
    }
    return Error();
  }
  bool Equal(const M& a, const M& b) const { return this->Of(a) == this->Of(b); }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffList(
        this->name,
        this->Of(a),
        this->Of(b),
        text,
        [](std::uint32_t x, std::uint32_t y) { return x == y; },
        PrintElement);
  }
  void Text(const M& m, std::string& out) const {
    internal::AppendList(out, this->Of(m), PrintElement);
  }
};

// A map from text to text: one entry field per pair (key 1, value 2, both always written). An entry
// is decoded as a message of its own length: the key's and the value's last occurrences win, parts
// of other numbers or wire types are skipped, and nothing is read past the entry. The text form
// sorts the keys: "map[string]string{a: 1,b: 2,}". A key missing on one side differs; with equal
// counts, the difference text names the first key of this side, in key order, that the other side
// lacks (its value printed as the empty text) or maps to another value.
template <class M>
struct StringMapField
    : FieldBase<StringMapField<M>, M, std::map<std::string, std::string>, kBytes> {
  using Map = std::map<std::string, std::string>;
  static constexpr FieldKind kKind = FieldKind::kStringMap;
  static constexpr std::string_view kName = "map<string, string>";
  static constexpr KeyBytes kKeyKey{1, kBytes};
  static constexpr KeyBytes kValueKey{2, kBytes};

  constexpr StringMapField(std::uint32_t n, std::string_view field_name, Map M::*m)
      : FieldBase<StringMapField, M, Map, kBytes>(n, field_name, m) {}

  static std::size_t EntrySize(const Map::value_type& e) {
    return internal::DelimitedSize(kKeyKey, e.first.size()) +
           internal::DelimitedSize(kValueKey, e.second.size());
  }
  void Clear(M& m) const { this->Of(m).clear(); }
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
  // An entry is read by its parts' numbers within its own length; other parts are skipped.
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::span<const std::uint8_t> bytes;
    TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(r, ctx, bytes));
    Reader entry(bytes);
    std::string entry_key, entry_value;
    while (!entry.AtEnd()) {
      const std::uint8_t* part_start = entry.Position();
      std::uint64_t k = 0;
      TREVALON_RETURN_IF_ERROR(internal::ReadVarint(entry, ctx, k));
      const auto part_number = static_cast<std::int32_t>(static_cast<std::uint32_t>(k >> 3));
      if ((part_number == 1 || part_number == 2) && (k & 7U) == kBytes) {
        std::span<const std::uint8_t> part;
        TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(entry, ctx, part));
        (part_number == 1 ? entry_key : entry_value).assign(internal::AsText(part));
      } else {
        TREVALON_RETURN_IF_ERROR(entry.SkipField(part_start, k, *ctx.package));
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
};

}  // namespace trevalon::api::wire
