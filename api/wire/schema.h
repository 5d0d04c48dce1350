// The table of a message: its rows, one per field (a choice is one row), and the row makers.
// Included by the .cc file that defines a message's SchemaOf<M> and instantiates its engine
// (engine.h); users of the message never need it.
//
// Each kind (in scalar_fields.h, identifier_fields.h, message_fields.h, list_fields.h) knows, for
// its member: its size and encoding, its decoding (the key already read), its comparison and
// difference text, its value in the text form and in the plain record form. The engine only folds
// over the table, so adding a kind touches its family's header and a row maker here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "api/wire/field.h"
#include "api/wire/identifier_fields.h"
#include "api/wire/list_fields.h"
#include "api/wire/message_fields.h"
#include "api/wire/scalar_fields.h"

namespace trevalon::api::wire {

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

  // The name that decoding errors use, where it differs from the last part of the full name.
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
};

namespace internal {

// The name after the last "::" of a type as a table names it ("lorawan::MHDR" gives "MHDR").
constexpr std::string_view LastName(std::string_view qualified) {
  const std::size_t colon = qualified.rfind("::");
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 2);
}

// The name that M's decoding errors use: the last part of its full name ("lorawan.PrefixesResponse.
// PrefixMapping" gives "PrefixMapping"), or, for a message without one, its code name.
template <class M>
constexpr std::string_view ShortName(std::string_view code_name) {
  if constexpr (requires { M::kTypeName; }) {
    const std::string_view full = M::kTypeName;
    return full.substr(full.rfind('.') + 1);
  } else {
    return code_name;
  }
}

// The name that a message row's text form gives its nested type: the type's full name when it
// belongs to another package than the table's, else none (the type's own code name).
constexpr std::string_view ForeignName(std::string_view full_name, std::string_view package) {
  const bool own = full_name.size() > package.size() && full_name.starts_with(package) &&
                   full_name[package.size()] == '.';
  return own ? std::string_view() : full_name;
}

template <class F>
constexpr void NameForeignType(F& f, std::string_view package) {
  if constexpr (requires { f.text_name; }) {
    if (f.text_name.empty()) f.text_name = ForeignName(f.TypeName(), package);
  }
}

}  // namespace internal

// A table: the code name, the file's package and the rows. Decoding errors take the last part of
// the message's full name, and message rows whose type belongs to another package print the
// type's full name, unless a row gives a name of its own.
template <class M, class... F>
constexpr Schema<M, F...> MakeSchema(std::string_view code_name,
                                     const Package& package,
                                     F... fields) {
  static_assert((FieldKindOf<F, M> && ...), "every row of a table is of a field kind");
  Schema<M, F...> s{.code_name = code_name,
                    .short_name = internal::ShortName<M>(code_name),
                    .package = &package,
                    .fields = std::tuple<F...>(fields...)};
  std::apply([&](auto&... f) { (internal::NameForeignType(f, package.name), ...); }, s.fields);
  for (std::size_t i = 0; i < sizeof...(F); ++i) s.declared_order[i] = i;
  return s;
}

// The table of message `Type` and the instantiation of its engine, in a .cc file inside namespace
// trevalon::api::wire: `TREVALON_TABLE(lorawan::MHDR, kPackage, TREVALON_FIELD(Enum, 1, MType),
// ...);`. The code name is the type's own name; the rows name the members of `M`, the message.
#define TREVALON_TABLE(Type, package, ...)                                                         \
  template <>                                                                                      \
  struct SchemaOf<Type> {                                                                          \
    using M = Type;                                                                                \
    static constexpr auto kValue = MakeSchema<M>(::trevalon::api::wire::internal::LastName(#Type), \
                                                 package __VA_OPT__(, ) __VA_ARGS__);              \
  };                                                                                               \
  template struct Engine<Type>
// The same for a message whose declaration order differs from its number order: `order` is the
// parenthesised list of the field names in declaration order, `({"B", "A"})`.
#define TREVALON_TABLE_IN_ORDER(Type, order, package, ...)                                         \
  template <>                                                                                      \
  struct SchemaOf<Type> {                                                                          \
    using M = Type;                                                                                \
    static constexpr auto kValue = MakeSchema<M>(::trevalon::api::wire::internal::LastName(#Type), \
                                                 package __VA_OPT__(, ) __VA_ARGS__)               \
                                       .DeclaredOrder order;                                       \
  };                                                                                               \
  template struct Engine<Type>
// A row of the table of M that names its member once: `TREVALON_FIELD(Enum, 1, MType)` is
// `Enum(1, "MType", &M::MType)`, with any further arguments of the row maker after the member.
#define TREVALON_FIELD(kind, number, member, ...) \
  kind(number, #member, &M::member __VA_OPT__(, ) __VA_ARGS__)
// The row of a choice (oneof) of M.
#define TREVALON_ONEOF(member) Oneof(#member, &M::member)

// Row makers. Every row names its field as the API names it.

template <class M>
constexpr auto Uint32(std::uint32_t n,
                      std::string_view name,
                      std::uint32_t M::*m,
                      Presence presence = Presence::kUnlessZero) {
  return VarintField<M, std::uint32_t>(n, name, m, presence);
}
template <class M>
constexpr auto Int32(std::uint32_t n,
                     std::string_view name,
                     std::int32_t M::*m,
                     Presence presence = Presence::kUnlessZero) {
  return VarintField<M, std::int32_t>(n, name, m, presence);
}
template <class M>
constexpr auto Uint64(std::uint32_t n,
                      std::string_view name,
                      std::uint64_t M::*m,
                      Presence presence = Presence::kUnlessZero) {
  return VarintField<M, std::uint64_t>(n, name, m, presence);
}
template <class M>
constexpr auto Int64(std::uint32_t n,
                     std::string_view name,
                     std::int64_t M::*m,
                     Presence presence = Presence::kUnlessZero) {
  return VarintField<M, std::int64_t>(n, name, m, presence);
}
template <class M>
constexpr auto Bool(std::uint32_t n,
                    std::string_view name,
                    bool M::*m,
                    Presence presence = Presence::kUnlessZero) {
  return VarintField<M, bool>(n, name, m, presence);
}
// `values` names the enumeration's values; `full_name` is its registered name ("lorawan.MType").
template <class M, class E>
constexpr auto Enum(std::uint32_t n,
                    std::string_view name,
                    E M::*m,
                    std::span<const EnumValue> values,
                    std::string_view full_name,
                    Presence presence = Presence::kUnlessZero) {
  return EnumField<M, E>(n, name, m, values, full_name, presence);
}
// The same with the enumeration's full name and values from its package (EnumTypeOf, by argument-
// dependent lookup: `constexpr wire::EnumType EnumTypeOf(MType)`).
template <class M, class E>
constexpr auto Enum(std::uint32_t n,
                    std::string_view name,
                    E M::*m,
                    Presence presence = Presence::kUnlessZero) {
  constexpr EnumType type = EnumTypeOf(E{});
  return EnumField<M, E>(n, name, m, type.values, type.full_name, presence);
}
template <class M>
constexpr auto Float(std::uint32_t n, std::string_view name, float M::*m) {
  return FloatField<M>(n, name, m);
}
template <class M>
constexpr auto Text(std::uint32_t n,
                    std::string_view name,
                    std::string M::*m,
                    Presence presence = Presence::kUnlessZero) {
  return StringField<M>(n, name, m, presence);
}
template <class M>
constexpr auto Bytes(std::uint32_t n,
                     std::string_view name,
                     std::vector<std::uint8_t> M::*m,
                     Presence presence = Presence::kUnlessZero) {
  return BytesField<M>(n, name, m, presence);
}
template <class M>
constexpr auto OptionalBytes(std::uint32_t n,
                             std::string_view name,
                             std::optional<std::vector<std::uint8_t>> M::*m,
                             Presence presence = Presence::kUnlessZero) {
  return OptionalBytesField<M>(n, name, m, presence);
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
constexpr auto Embedded(std::uint32_t n,
                        std::string_view name,
                        S M::*m,
                        std::string_view text_name = {}) {
  return EmbeddedField<M, S>(n, name, m, text_name);
}
// The message that a choice's member carries, held by value so that a chosen member always holds
// one: always written (an empty one as its key and a zero length), printed as "&" and its text
// form, with `text_name` in place of its type's name ("lorawan.Metadata").
template <class M, class S>
constexpr auto Carried(std::uint32_t n,
                       std::string_view name,
                       S M::*m,
                       std::string_view text_name = {}) {
  return EmbeddedField<M, S>(n, name, m, text_name, true);
}
template <class M, class S>
constexpr auto OptionalMessage(std::uint32_t n,
                               std::string_view name,
                               Owned<S> M::*m,
                               std::string_view text_name = {}) {
  return OptionalMessageField<M, S>(n, name, m, text_name);
}
// Elements print in their text form ("&X{...}").
template <class M, class S>
constexpr auto RepeatedMessage(std::uint32_t n,
                               std::string_view name,
                               List<S> M::*m,
                               std::string_view text_name = {}) {
  return RepeatedMessageField<M, S>(n, name, m, false, text_name);
}
// Elements are values and print in the plain record form ("{3 [1 2]}").
template <class M, class S>
constexpr auto RepeatedRecord(std::uint32_t n, std::string_view name, List<S> M::*m) {
  return RepeatedMessageField<M, S>(n, name, m, true, {});
}
// Elements are shared references (SharedList) and print in their text form.
template <class M, class S>
constexpr auto SharedMessages(std::uint32_t n,
                              std::string_view name,
                              SharedList<S> M::*m,
                              std::string_view text_name = {}) {
  return SharedMessageListField<M, S>(n, name, m, text_name);
}
template <class M>
constexpr auto RepeatedText(std::uint32_t n,
                            std::string_view name,
                            std::vector<std::string> M::*m) {
  return RepeatedStringField<M>(n, name, m);
}
template <class M>
constexpr auto PackedUint32(std::uint32_t n,
                            std::string_view name,
                            std::vector<std::uint32_t> M::*m) {
  return PackedUint32Field<M>(n, name, m);
}
template <class M>
constexpr auto StringMap(std::uint32_t n,
                         std::string_view name,
                         std::map<std::string, std::string> M::*m) {
  return StringMapField<M>(n, name, m);
}
template <class M, class V>
requires IsChoice<V>::value constexpr auto Oneof(std::string_view name, V M::*m) {
  return OneofField<M, V>(name, m);
}

// Every kind meets the kind interface; checked here on a probe message with a member of each.
namespace internal::probe {
struct ID {
  std::size_t Size() const;
  Result<std::size_t> MarshalTo(std::span<std::uint8_t> out) const;
  Error Unmarshal(std::span<const std::uint8_t> in);
  std::string String() const;
  bool operator==(const ID&) const;
};
struct Sub {
  static constexpr std::string_view kTypeName = "probe.Sub";
};
struct M {
  std::int64_t i;
  float f;
  std::int32_t e;
  std::string s;
  std::vector<std::uint8_t> b;
  std::optional<std::vector<std::uint8_t>> ob;
  ID id;
  std::optional<ID> oid;
  std::vector<ID> ids;
  Sub sub;
  Owned<Sub> osub;
  std::vector<Sub> subs;
  SharedList<Sub> shared;
  std::vector<std::string> texts;
  std::vector<std::uint32_t> packed;
  std::map<std::string, std::string> map;
  std::variant<std::monostate, Sub> choice;
};
static_assert(FieldKindOf<VarintField<M, std::int64_t>, M>);
static_assert(FieldKindOf<FloatField<M>, M>);
static_assert(FieldKindOf<EnumField<M, std::int32_t>, M>);
static_assert(FieldKindOf<StringField<M>, M>);
static_assert(FieldKindOf<BytesField<M>, M>);
static_assert(FieldKindOf<OptionalBytesField<M>, M>);
static_assert(FieldKindOf<FixedField<M, ID>, M>);
static_assert(FieldKindOf<OptionalFixedField<M, ID>, M>);
static_assert(FieldKindOf<RepeatedFixedField<M, ID>, M>);
static_assert(FieldKindOf<EmbeddedField<M, Sub>, M>);
static_assert(FieldKindOf<OptionalMessageField<M, Sub>, M>);
static_assert(FieldKindOf<RepeatedMessageField<M, Sub>, M>);
static_assert(FieldKindOf<SharedMessageListField<M, Sub>, M>);
static_assert(FieldKindOf<RepeatedStringField<M>, M>);
static_assert(FieldKindOf<PackedUint32Field<M>, M>);
static_assert(FieldKindOf<StringMapField<M>, M>);
static_assert(FieldKindOf<OneofField<M, std::variant<std::monostate, Sub>>, M>);
}  // namespace internal::probe

}  // namespace trevalon::api::wire
