// The operations every API message offers. A message is a plain struct deriving from Message<M>;
// its field table (SchemaOf<M>, see schema.h) drives one engine (engine.h) that the message's
// package instantiates in its own .cc file, so users of a message include only this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::api::wire {

// The field table of a message; specialised next to the message's engine instantiation.
template <class M>
struct SchemaOf;

// An owned message that may be absent: a reference that may be null, copied deeply.
template <class T>
class Owned {
 public:
  Owned() = default;
  Owned(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  explicit Owned(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Owned(const Owned& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Owned(Owned&&) noexcept = default;
  Owned& operator=(const Owned& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  Owned& operator=(Owned&&) noexcept = default;
  Owned& operator=(std::nullptr_t) {
    p_.reset();
    return *this;
  }
  ~Owned() = default;

  T* get() const { return p_.get(); }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_.get(); }
  explicit operator bool() const { return p_ != nullptr; }
  // Makes the message present and empty, replacing what was there; returns it.
  T& emplace() {
    p_ = std::make_unique<T>();
    return *p_;
  }
  void reset() { p_.reset(); }

 private:
  std::unique_ptr<T> p_;
};

// A compressed file descriptor and a message's index path in it.
struct DescriptorRef {
  std::span<const std::uint8_t> file;
  std::vector<int> index;
};

// The base of every API message M (CRTP). All members are defined in engine.h.
template <class M>
class Message {
 public:
  // The number of bytes MarshalTo writes.
  std::size_t Size() const;
  // Writes the encoding at the start of `out` and returns its length; ErrShortBuffer() when `out`
  // is shorter than Size(). Never writes past `out`.
  Result<std::size_t> MarshalTo(std::span<std::uint8_t> out) const;
  // One buffer of exactly Size() bytes holding the encoding.
  Result<std::vector<std::uint8_t>> Marshal() const;
  // Decodes into the current content: fields that occur replace earlier values, list elements are
  // appended, map entries added. Returns the first error; what was decoded before it stays.
  Error Unmarshal(std::span<const std::uint8_t> data);
  // Back to the zero message.
  void Reset();
  // The text form, "&Name{Field:value,...}".
  std::string String() const;

  // `that` may be a pointer (null is a null reference of this type), a value, or nullptr (no value).
  bool Equal(const M* that) const;
  bool Equal(const M& that) const { return Equal(&that); }
  bool Equal(std::nullptr_t) const { return false; }
  // No error when equal, else an error naming the first difference.
  Error VerboseEqual(const M* that) const;
  Error VerboseEqual(const M& that) const { return VerboseEqual(&that); }
  Error VerboseEqual(std::nullptr_t) const;
  // Both sides may be absent.
  static Error VerboseEqualOf(const M* a, const M* b);

  // The compressed descriptor of the message's file and its index path there.
  static DescriptorRef Descriptor();

  // Used by the engine of enclosing messages: writes exactly Size() bytes at `p` (the caller has
  // checked the room) and returns the position after them.
  std::uint8_t* WriteTo(std::uint8_t* p) const;
  // The text form appended to `out`; `name` replaces the type name in the opening, and the leading
  // "&" is left out unless `ampersand`.
  void AppendString(std::string& out, bool ampersand = true, std::string_view name = {}) const;
  // The plain record form, "{v1 v2 ...}": the field values without names, in declaration order.
  void AppendRecord(std::string& out) const;

 private:
  const M& self() const { return static_cast<const M&>(*this); }
  M& self() { return static_cast<M&>(*this); }
};

// The forms that work on an absent message.

// "nil" for an absent message, else its text form.
template <class M>
std::string String(const M* m) {
  return m == nullptr ? std::string("nil") : m->String();
}

// Equal when both are absent or both are present and equal.
template <class M>
bool Equal(const M* a, const M* b) {
  if (a == nullptr) return b == nullptr;
  return a->Equal(b);
}

// As Equal, with the first difference as the error.
template <class M>
Error VerboseEqual(const M* a, const M* b) {
  return Message<M>::VerboseEqualOf(a, b);
}

template <class T>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
  using Class = C;
  using Type = T;
};

// A getter that works on an absent message: the member's value, or its zero value.
template <auto Member>
const typename MemberTraits<decltype(Member)>::Type& Get(
    const typename MemberTraits<decltype(Member)>::Class* m) {
  static const typename MemberTraits<decltype(Member)>::Type kZero{};
  return m == nullptr ? kZero : m->*Member;
}

// A getter of an optional member (std::optional or Owned): a copy of the value, or the zero value
// when the message or the value is absent.
template <auto Member>
auto GetValue(const typename MemberTraits<decltype(Member)>::Class* m) {
  using Opt = typename MemberTraits<decltype(Member)>::Type;
  using T = std::remove_cvref_t<decltype(*std::declval<const Opt&>())>;
  if (m == nullptr || !(m->*Member)) return T{};
  return T(*(m->*Member));
}

}  // namespace trevalon::api::wire
