// The one engine of the API messages: every operation of Engine<M> as a fold over M's field table.
// Included only by the .cc file that holds a package's tables, whose TREVALON_TABLE line (schema.h)
// defines each message's SchemaOf<M> and instantiates its engine, and which registers them
// (Register<DeviceIdentifier, Device>()).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/wire/descriptor_path.h"
#include "api/wire/message.h"
#include "api/wire/registry.h"
#include "api/wire/schema.h"
#include "api/wire/wire.h"

namespace trevalon::api::wire {
namespace internal {

// Decodes one field of the table whose number is `n`: the wire type is checked, then the kind
// reads.
template <class F, class M>
Error DecodeField(
    const F& f, M& m, Reader& r, std::int32_t n, int wire_type, const DecodeContext& ctx) {
  if constexpr (requires { f.Decode(m, r, n, wire_type, ctx); }) {
    return f.Decode(m, r, n, wire_type, ctx);
  } else {
    if (!f.Accepts(wire_type)) return WrongWireTypeError(f.name, wire_type);
    return f.Read(m, r, wire_type, ctx);
  }
}

// Calls fn on the table's field at `index`.
template <class Tuple, class Fn>
void VisitAt(const Tuple& fields, std::size_t index, Fn&& fn) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((index == I ? (fn(std::get<I>(fields)), true) : false) || ...);
  }
  (std::make_index_sequence<std::tuple_size_v<Tuple>>());
}

// Calls fn on each field in declaration order until it returns true; true when one did.
template <class S, class Fn>
bool AnyInDeclaredOrder(const S& schema, Fn&& fn) {
  if (schema.declared_in_number_order) {
    return std::apply([&](const auto&... f) { return (fn(f) || ...); }, schema.fields);
  }
  for (std::size_t i : schema.declared_order) {
    bool hit = false;
    VisitAt(schema.fields, i, [&](const auto& f) { hit = fn(f); });
    if (hit) return true;
  }
  return false;
}

// A jump table from field number to the decoder of its row, for the numbers below kSize; larger
// numbers are looked up by a search of the table. A decoder takes the position after the field's
// key and returns the position after the field, or null with *err set; the cursor so passes
// through the call in registers, and the error is written only when there is one.
template <class M>
struct Dispatch {
  using Fn = const std::uint8_t* (*)(M&,
                                     const std::uint8_t*,
                                     const std::uint8_t*,
                                     std::uint64_t,
                                     const DecodeContext&,
                                     Error*);
  static constexpr std::int32_t kSize = 64;

  template <std::size_t I>
  [[gnu::always_inline]] static const std::uint8_t* Decode(M& m,
                                                           const std::uint8_t* p,
                                                           const std::uint8_t* end,
                                                           std::uint64_t key,
                                                           const DecodeContext& ctx,
                                                           Error* err) {
    Reader r(p, end);
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 3));
    const int wire_type = static_cast<int>(key & 7U);
    if (Error e =
            DecodeField(std::get<I>(SchemaOf<M>::kValue.fields), m, r, number, wire_type, ctx);
        e) {
      *err = std::move(e);
      return nullptr;
    }
    return r.Position();
  }

  static constexpr std::array<Fn, kSize> Make() {
    std::array<Fn, kSize> table{};
    const auto& fields = SchemaOf<M>::kValue.fields;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            for (std::int32_t n = 1; n < kSize; ++n) {
              if (std::get<I>(fields).Matches(n)) table[static_cast<std::size_t>(n)] = &Decode<I>;
            }
          }(),
          ...);
    }
    (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>>());
    return table;
  }

  static constexpr std::array<Fn, kSize> kTable = Make();
};

// A field numbered from Dispatch<M>::kSize on, or one of no row: found by a search of the table,
// or skipped. Out of the loop of DecodeFields, which so keeps its values in registers.
template <class M>
[[gnu::noinline]] Error DecodeRare(M& m,
                                   Reader& r,
                                   const std::uint8_t* field,
                                   std::uint64_t key,
                                   std::int32_t number,
                                   const DecodeContext& ctx) {
  const int wire_type = static_cast<int>(key & 7U);
  Error err;
  const bool known = number >= Dispatch<M>::kSize &&
                     std::apply(
                         [&](const auto&... f) {
                           return ((f.Matches(number) &&
                                    (err = DecodeField(f, m, r, number, wire_type, ctx), true)) ||
                                   ...);
                         },
                         SchemaOf<M>::kValue.fields);
  if (!known) err = r.SkipField(field, key, *ctx.package);
  return err;
}

// The places of M's rows. Each row is named by its place in the constant table itself rather than
// through a reference to the table, so that the compiler sees every row's number, key, member and
// presence as constants and folds them into the code.
template <class M>
using FieldIndices = std::make_index_sequence<
    std::tuple_size_v<std::remove_cvref_t<decltype(SchemaOf<M>::kValue.fields)>>>;

template <class M, std::size_t I>
constexpr const auto& FieldAt() {
  return std::get<I>(SchemaOf<M>::kValue.fields);
}

// Reads the fields at `p` that are the table's row I, found by the bytes of the row's key: one
// field, or every consecutive one of a list. False with `err` set when one fails to decode. A
// choice's rows are left to the loop of DecodeFields.
template <class M, std::size_t I>
[[gnu::always_inline]] inline bool ReadRowInOrder(
    M& m, const std::uint8_t*& p, const std::uint8_t* end, const DecodeContext& ctx, Error& err) {
  constexpr const auto& f = FieldAt<M, I>();
  if constexpr (requires { f.key; }) {
    constexpr KeyBytes key = f.key;
    constexpr FieldKind kind = std::remove_cvref_t<decltype(f)>::kKind;
    constexpr bool list = kind == FieldKind::kRepeatedFixed ||
                          kind == FieldKind::kRepeatedMessage ||
                          kind == FieldKind::kRepeatedString || kind == FieldKind::kPackedUint32 ||
                          kind == FieldKind::kStringMap;
    do {
      if (end - p < key.length) return true;
      for (std::uint8_t i = 0; i < key.length; ++i) {
        if (p[i] != key.bytes[i]) return true;
      }
      p = Dispatch<M>::template Decode<I>(
          m, p + key.length, end, MakeKey(f.number, key.bytes[0] & 7), ctx, &err);
      if (p == nullptr) return false;
    } while (list);
  }
  return true;
}

// The fields of one message's encoding, decoded with `ctx` (the message's own file and depth).
template <class M>
Error DecodeFields(M& m, std::span<const std::uint8_t> data, const DecodeContext& ctx) {
  const auto& s = SchemaOf<M>::kValue;
  const std::uint8_t* p = data.data();
  const std::uint8_t* const end = p + data.size();
  Error err;
  // Encoders write the fields in the table's order, and each row's key is known: such a run of
  // fields is read without decoding a key or calling through the jump table. The loop below takes
  // whatever follows (a field out of order, an unknown field, a key written in a longer form).
  const bool in_order = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (ReadRowInOrder<M, I>(m, p, end, ctx, err) && ...);
  }
  (FieldIndices<M>());
  if (!in_order) return err;
  while (p < end) {
    const std::uint8_t* const field = p;
    Reader r(p, end);
    std::uint64_t key = 0;
    if (Status st = r.ReadVarint(key); st != Status::kOk) return ToError(st, *ctx.package);
    p = r.Position();
    if ((key & 7U) == kEndGroup) return EndGroupError(s.short_name);
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 3));
    if (number <= 0) return IllegalTagError(s.short_name, number, static_cast<int>(key & 7U));
    if (number < Dispatch<M>::kSize) {
      if (auto decode = Dispatch<M>::kTable[static_cast<std::size_t>(number)]) {
        p = decode(m, p, end, key, ctx, &err);
        if (p == nullptr) return err;
        continue;
      }
    }
    Reader rest(p, end);
    TREVALON_RETURN_IF_ERROR(DecodeRare(m, rest, field, key, number, ctx));
    p = rest.Position();
  }
  return Error();
}

// Calls fn on each field of M's table in table order.
template <class M, class Fn>
void ForEachField(Fn&& fn) {
  [&]<std::size_t... I>(std::index_sequence<I...>) { (fn(FieldAt<M, I>()), ...); }
  (FieldIndices<M>());
}

template <class M>
std::string TypeText(std::string_view before, std::string_view after) {
  std::string text(before);
  text.append(SchemaOf<M>::kValue.code_name).append(after);
  return text;
}

}  // namespace internal

template <class M>
std::size_t Engine<M>::Size(const M& m) {
  return [&m]<std::size_t... I>(std::index_sequence<I...>) {
    return (std::size_t{0} + ... + internal::FieldAt<M, I>().Size(m));
  }
  (internal::FieldIndices<M>());
}

template <class M>
std::uint8_t* Engine<M>::WriteTo(const M& m, std::uint8_t* p) {
  return [&m]<std::size_t... I>(std::uint8_t * q, std::index_sequence<I...>) {
    ((q = internal::FieldAt<M, I>().Write(m, q)), ...);
    return q;
  }
  (p, internal::FieldIndices<M>());
}

// Both encoders measure first; a walk cut during the measuring means the message is chained too
// deeply to be written whole, and nothing is written.
template <class M>
Result<std::size_t> Engine<M>::MarshalTo(const M& m, std::span<std::uint8_t> out) {
  const std::uint64_t cut = internal::CutWalks();
  const std::size_t n = Size(m);
  if (internal::CutWalks() != cut) return ErrNestedTooDeep();
  if (out.size() < n) return ErrShortBuffer();
  std::uint8_t* end = WriteTo(m, out.data());
  if (static_cast<std::size_t>(end - out.data()) != n) {
    Panic("api/wire: a message wrote another length than its size");
  }
  return n;
}

template <class M>
Result<std::vector<std::uint8_t>> Engine<M>::Marshal(const M& m) {
  const std::uint64_t cut = internal::CutWalks();
  const std::size_t n = Size(m);
  if (internal::CutWalks() != cut) return ErrNestedTooDeep();
  std::vector<std::uint8_t> out(n);
  std::uint8_t* end = WriteTo(m, out.data());
  if (static_cast<std::size_t>(end - out.data()) != n) {
    Panic("api/wire: a message wrote another length than its size");
  }
  return out;
}

template <class M>
Error Engine<M>::Unmarshal(M& m, std::span<const std::uint8_t> data) {
  return internal::DecodeFields(m, data, DecodeContext{SchemaOf<M>::kValue.package, 0});
}

template <class M>
Error Engine<M>::DecodeNested(M& m,
                              std::span<const std::uint8_t> data,
                              const DecodeContext& outer) {
  if (outer.depth >= kMaxMessageDepth) return ToError(Status::kInvalidLength, *outer.package);
  return internal::DecodeFields(
      m, data, DecodeContext{SchemaOf<M>::kValue.package, outer.depth + 1});
}

// Field by field, so that texts and lists keep their memory for the next decoding.
template <class M>
void Engine<M>::Reset(M& m) {
  internal::ForEachField<M>([&m](const auto& f) { f.Clear(m); });
}

template <class M>
void Engine<M>::AppendString(const M& m, std::string& out, bool ampersand, std::string_view name) {
  const auto& s = SchemaOf<M>::kValue;
  if (ampersand) out.push_back('&');
  out.append(name.empty() ? s.code_name : name).push_back('{');
  std::apply(
      [&](const auto&... f) {
        ((out.append(f.name).push_back(':'), f.Text(m, out), out.push_back(',')), ...);
      },
      s.fields);
  out.push_back('}');
}

template <class M>
std::string Engine<M>::String(const M* m) {
  if (m == nullptr) return "nil";
  std::string out;
  AppendString(*m, out, true, {});
  return out;
}

template <class M>
void Engine<M>::AppendRecord(const M& m, std::string& out) {
  const auto& s = SchemaOf<M>::kValue;
  out.push_back('{');
  bool first = true;
  internal::AnyInDeclaredOrder(s, [&](const auto& f) {
    if (!first) out.push_back(' ');
    first = false;
    f.Record(m, out);
    return false;
  });
  out.push_back('}');
}

template <class M>
bool Engine<M>::Equal(const M* a, const M* b) {
  if (a == nullptr || b == nullptr) return a == b;
  const auto& s = SchemaOf<M>::kValue;
  return !internal::AnyInDeclaredOrder(s, [&](const auto& f) { return !f.Equal(*a, *b); });
}

// The differences are plain errors: their text alone, with no place in the source.
template <class M>
Error Engine<M>::VerboseEqual(const M* a, const M* b) {
  if (a == nullptr) {
    if (b == nullptr) return Error();
    return Error::Plain(internal::TypeText<M>("that is type *", " but is not nil && this == nil"));
  }
  if (b == nullptr) {
    return Error::Plain(internal::TypeText<M>("that is type *", " but is nil && this != nil"));
  }
  const auto& s = SchemaOf<M>::kValue;
  std::string text;
  if (internal::AnyInDeclaredOrder(s, [&](const auto& f) { return f.Diff(*a, *b, text); })) {
    return Error::Plain(std::move(text));
  }
  return Error();
}

template <class M>
DescriptorRef Engine<M>::Descriptor() {
  if constexpr (requires { M::kTypeName; }) {
    const std::span<const std::uint8_t> file = FileDescriptor(SchemaOf<M>::kValue.package->file);
    if (file.empty()) Panic("api/wire: a descriptor was asked for before its file's start-up");
    static const std::vector<int> kIndex = MessagePath(file, M::kTypeName);
    return DescriptorRef{file, kIndex};
  } else {
    Panic("api/wire: the record of a choice has no descriptor");
  }
}

// The field table as the conformance checks see it.
template <class M>
std::vector<FieldInfo> FieldsOf() {
  std::vector<FieldInfo> out;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              if constexpr (requires { f.AppendInfo(out); }) {
                f.AppendInfo(out);
              } else {
                out.push_back(f.Info());
              }
            }(),
            ...);
      },
      SchemaOf<M>::kValue.fields);
  return out;
}

template <class M>
const MessageType& TypeOf() {
  static const MessageType kType{
      .full_name = M::kTypeName,
      .make = []() -> void* { return new M(); },
      .destroy = [](void* m) { delete static_cast<M*>(m); },
      .size = [](const void* m) { return Engine<M>::Size(*static_cast<const M*>(m)); },
      .marshal = [](const void* m) { return Engine<M>::Marshal(*static_cast<const M*>(m)); },
      .unmarshal =
          [](void* m, std::span<const std::uint8_t> data) {
            return Engine<M>::Unmarshal(*static_cast<M*>(m), data);
          },
      .reset = [](void* m) { Engine<M>::Reset(*static_cast<M*>(m)); },
      .to_string = [](const void* m) { return Engine<M>::String(static_cast<const M*>(m)); },
      .equal =
          [](const void* a, const void* b) {
            return Engine<M>::Equal(static_cast<const M*>(a), static_cast<const M*>(b));
          },
      .verbose_equal =
          [](const void* a, const void* b) {
            return Engine<M>::VerboseEqual(static_cast<const M*>(a), static_cast<const M*>(b));
          },
      .fields = &FieldsOf<M>,
      .descriptor = &Engine<M>::Descriptor,
  };
  return kType;
}

// Adds each of the types to the registry under its full name, in the order given.
template <class... M>
void Register() {
  (RegisterType(TypeOf<M>()), ...);
}

}  // namespace trevalon::api::wire
