// The one engine of the API messages: every operation of Message<M> as a fold over M's field table.
// Included only by the .cc file that instantiates a package's messages:
//
//   template class wire::Message<Device>;   // after SchemaOf<Device> is defined
//
// and registers them (Register<Device>()).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/wire/message.h"
#include "api/wire/registry.h"
#include "api/wire/schema.h"
#include "api/wire/wire.h"

namespace trevalon::api::wire {
namespace internal {

// Decodes one field of the table whose number is `n`: the wire type is checked, then the kind reads.
template <class F, class M>
Error DecodeField(const F& f, M& m, Reader& r, std::int32_t n, int wire_type,
                  const Package& package) {
  if constexpr (requires { f.Decode(m, r, n, wire_type, package); }) {
    return f.Decode(m, r, n, wire_type, package);
  } else {
    if (!f.Accepts(wire_type)) return WrongWireTypeError(f.name, wire_type);
    return f.Read(m, r, wire_type, package);
  }
}

// Calls fn on the table's field at `index`.
template <class Tuple, class Fn>
void VisitAt(const Tuple& fields, std::size_t index, Fn&& fn) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((index == I ? (fn(std::get<I>(fields)), true) : false) || ...);
  }(std::make_index_sequence<std::tuple_size_v<Tuple>>());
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
// numbers are looked up by a search of the table.
template <class M>
struct Dispatch {
  using Fn = Error (*)(M&, Reader&, std::int32_t, int, const Package&);
  static constexpr std::int32_t kSize = 64;

  template <std::size_t I>
  static Error Decode(M& m, Reader& r, std::int32_t n, int wire_type, const Package& package) {
    return DecodeField(std::get<I>(SchemaOf<M>::kValue.fields), m, r, n, wire_type, package);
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
    }(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>>());
    return table;
  }

  static constexpr std::array<Fn, kSize> kTable = Make();
};

template <class M>
std::string TypeText(std::string_view before, std::string_view after) {
  std::string text(before);
  text.append(SchemaOf<M>::kValue.code_name).append(after);
  return text;
}

}  // namespace internal

template <class M>
std::size_t Message<M>::Size() const {
  const auto& s = SchemaOf<M>::kValue;
  return std::apply([this](const auto&... f) { return (std::size_t{0} + ... + f.Size(self())); },
                    s.fields);
}

template <class M>
std::uint8_t* Message<M>::WriteTo(std::uint8_t* p) const {
  const auto& s = SchemaOf<M>::kValue;
  std::apply([&](const auto&... f) { ((p = f.Write(self(), p)), ...); }, s.fields);
  return p;
}

template <class M>
Result<std::size_t> Message<M>::MarshalTo(std::span<std::uint8_t> out) const {
  const std::size_t n = Size();
  if (out.size() < n) return ErrShortBuffer();
  std::uint8_t* end = WriteTo(out.data());
  if (static_cast<std::size_t>(end - out.data()) != n) {
    Panic("api/wire: a message wrote another length than its size");
  }
  return n;
}

template <class M>
Result<std::vector<std::uint8_t>> Message<M>::Marshal() const {
  const std::size_t n = Size();
  std::vector<std::uint8_t> out(n);
  std::uint8_t* end = WriteTo(out.data());
  if (static_cast<std::size_t>(end - out.data()) != n) {
    Panic("api/wire: a message wrote another length than its size");
  }
  return out;
}

template <class M>
Error Message<M>::Unmarshal(std::span<const std::uint8_t> data) {
  const auto& s = SchemaOf<M>::kValue;
  const Package& package = *s.package;
  Reader r(data);
  while (!r.AtEnd()) {
    std::uint64_t key = 0;
    if (Status st = r.ReadVarint(key); st != Status::kOk) return ToError(st, package);
    const int wire_type = static_cast<int>(key & 7U);
    if (wire_type == kEndGroup) return EndGroupError(s.short_name);
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 3));
    if (number <= 0) return IllegalTagError(s.short_name, number, wire_type);
    Error err;
    bool known = false;
    if (number < internal::Dispatch<M>::kSize) {
      if (auto decode = internal::Dispatch<M>::kTable[static_cast<std::size_t>(number)]) {
        known = true;
        err = decode(self(), r, number, wire_type, package);
      }
    } else {
      known = std::apply(
          [&](const auto&... f) {
            return ((f.Matches(number) &&
                     (err = internal::DecodeField(f, self(), r, number, wire_type, package),
                      true)) ||
                    ...);
          },
          s.fields);
    }
    if (!known) err = r.SkipField(key, package);
    if (err) return err;
  }
  return Error();
}

// Field by field, so that texts and lists keep their memory for the next decoding.
template <class M>
void Message<M>::Reset() {
  std::apply([this](const auto&... f) { (f.Clear(self()), ...); }, SchemaOf<M>::kValue.fields);
}

template <class M>
void Message<M>::AppendString(std::string& out, bool ampersand, std::string_view name) const {
  const auto& s = SchemaOf<M>::kValue;
  if (ampersand) out.push_back('&');
  out.append(name.empty() ? s.code_name : name).push_back('{');
  std::apply(
      [&](const auto&... f) {
        ((out.append(f.name).push_back(':'), f.Text(self(), out), out.push_back(',')), ...);
      },
      s.fields);
  out.push_back('}');
}

template <class M>
std::string Message<M>::String() const {
  std::string out;
  AppendString(out);
  return out;
}

template <class M>
void Message<M>::AppendRecord(std::string& out) const {
  const auto& s = SchemaOf<M>::kValue;
  out.push_back('{');
  bool first = true;
  internal::AnyInDeclaredOrder(s, [&](const auto& f) {
    if (!first) out.push_back(' ');
    first = false;
    f.Record(self(), out);
    return false;
  });
  out.push_back('}');
}

template <class M>
bool Message<M>::Equal(const M* that) const {
  if (that == nullptr) return false;
  const auto& s = SchemaOf<M>::kValue;
  return !internal::AnyInDeclaredOrder(s, [&](const auto& f) { return !f.Equal(self(), *that); });
}

template <class M>
Error Message<M>::VerboseEqual(const M* that) const {
  if (that == nullptr) return Error::New(internal::TypeText<M>("that is type *", " but is nil && this != nil"));
  const auto& s = SchemaOf<M>::kValue;
  std::string text;
  if (internal::AnyInDeclaredOrder(s, [&](const auto& f) { return f.Diff(self(), *that, text); })) {
    return Error::New(std::move(text));
  }
  return Error();
}

template <class M>
Error Message<M>::VerboseEqual(std::nullptr_t) const {
  return Error::New("that == nil && this != nil");
}

template <class M>
Error Message<M>::VerboseEqualOf(const M* a, const M* b) {
  if (a != nullptr) return a->VerboseEqual(b);
  if (b == nullptr) return Error();
  return Error::New(internal::TypeText<M>("that is type *", " but is not nil && this == nil"));
}

template <class M>
DescriptorRef Message<M>::Descriptor() {
  const auto& s = SchemaOf<M>::kValue;
  DescriptorRef ref{FileDescriptor(s.file), {}};
  ref.index.assign(s.index.begin(), s.index.begin() + static_cast<std::ptrdiff_t>(s.index_depth));
  return ref;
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
      M::kTypeName,
      []() -> void* { return new M(); },
      [](void* m) { delete static_cast<M*>(m); },
      [](const void* m) { return static_cast<const M*>(m)->Size(); },
      [](const void* m) { return static_cast<const M*>(m)->Marshal(); },
      [](void* m, std::span<const std::uint8_t> data) { return static_cast<M*>(m)->Unmarshal(data); },
      [](void* m) { static_cast<M*>(m)->Reset(); },
      [](const void* m) { return static_cast<const M*>(m)->String(); },
      [](const void* a, const void* b) {
        return static_cast<const M*>(a)->Equal(static_cast<const M*>(b));
      },
      [](const void* a, const void* b) {
        return static_cast<const M*>(a)->VerboseEqual(static_cast<const M*>(b));
      },
      &FieldsOf<M>,
  };
  return kType;
}

// Adds M to the registry under its full name.
template <class M>
void Register() {
  RegisterType(TypeOf<M>());
}

}  // namespace trevalon::api::wire
