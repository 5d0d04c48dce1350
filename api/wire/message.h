// The operations every API message offers. A message is a plain struct (an aggregate, filled with
// designated initializers) whose one line TREVALON_MESSAGE(Name) gives it the operations of the one
// engine (engine.h), driven by its field table (SchemaOf<M>, see schema.h). Users of a message
// include only this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::api::wire {

// The field table of a message; specialised next to the message's engine instantiation.
template <class M>
struct SchemaOf;

struct DecodeContext;

template <class M>
struct Engine;

// An owned message that may be absent: a reference that may be null, copied deeply. A message made
// absent is emptied at once, so that everything it held is let go (messages shared by reference
// among them); only its empty storage, the memory of its texts and lists, is kept (never seen,
// never copied) and reused by the next emplace, so that decoding into a reset message allocates
// no new one.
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
    reset();
    return *this;
  }
  ~Owned() = default;

  T* get() const { return p_.get(); }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_.get(); }
  explicit operator bool() const { return p_ != nullptr; }
  // Makes the message present and empty, replacing what was there; returns it.
  T& emplace() {
    if (p_) {
      MakeEmpty(*p_);
    } else if (spare_) {
      p_ = std::move(spare_);
    } else {
      p_ = std::make_unique<T>();
    }
    return *p_;
  }
  void reset() {
    if (!p_) return;
    MakeEmpty(*p_);
    if (!spare_) spare_ = std::move(p_);
    p_.reset();
  }

 private:
  static void MakeEmpty(T& v) {
    // A message empties itself field by field, keeping the memory of its texts and lists.
    if constexpr (requires { v.Reset(); }) {
      v.Reset();
    } else {
      v = T();
    }
  }

  std::unique_ptr<T> p_;
  std::unique_ptr<T> spare_;
};

// A list of messages held by value: a std::vector whose elements, when the list is emptied by
// its message's Reset, are emptied one by one (each letting go of what it held, messages shared
// by reference among them) and kept out of sight, so that decoding into the reset message fills
// them again instead of making new ones with new texts and lists. The kept elements are never
// seen, copied or compared.
template <class S>
class List : public std::vector<S> {
  using Base = std::vector<S>;

 public:
  using Base::Base;
  List() = default;
  List(const List& other) : Base(other) {}
  List(List&&) noexcept = default;
  List& operator=(const List& other) {
    Base::operator=(other);
    return *this;
  }
  List& operator=(List&&) noexcept = default;
  List& operator=(std::initializer_list<S> list) {
    Base::operator=(list);
    return *this;
  }
  ~List() = default;

  // Empties the list, keeping its elements' storage for Append.
  void ResetKeepingStorage() {
    if (spare_.empty()) {
      // The whole list becomes the kept elements; the list goes on in their former storage.
      for (S& e : *this) Engine<S>::Reset(e);
      spare_.swap(static_cast<Base&>(*this));
      return;
    }
    while (!this->empty()) {
      Engine<S>::Reset(this->back());
      spare_.push_back(std::move(this->back()));
      this->pop_back();
    }
  }
  // Appends an empty element, taken from the kept ones where there is one.
  S& Append() {
    if (spare_.empty()) return this->emplace_back();
    this->push_back(std::move(spare_.back()));
    spare_.pop_back();
    return this->back();
  }

 private:
  Base spare_;
};

// A list of messages shared by reference: a std::vector of std::shared_ptr whose destruction
// releases chains of shared messages (a message whose list holds the only reference to another,
// whose list holds the only reference to a third, ...) one after the other instead of one inside
// the other, so that a chain of any length costs no stack to destroy.
template <class S>
class SharedList : public std::vector<std::shared_ptr<S>> {
  using Base = std::vector<std::shared_ptr<S>>;

 public:
  using Base::Base;
  SharedList() = default;
  SharedList(const SharedList&) = default;
  SharedList(SharedList&&) noexcept = default;
  SharedList& operator=(const SharedList&) = default;
  SharedList& operator=(SharedList&&) noexcept = default;
  SharedList& operator=(std::initializer_list<std::shared_ptr<S>> list) {
    Base::operator=(list);
    return *this;
  }

  // The outermost destruction of a list of S on this thread releases its own elements; every list
  // destroyed meanwhile (theirs, their parents' ...) hands the elements that it alone holds to the
  // outermost one, which releases them one by one after.
  ~SharedList() {
    if (release_ != nullptr) {
      for (std::shared_ptr<S>& p : *this) {
        if (p && p.use_count() == 1) release_->push_back(std::move(p));
      }
      return;
    }
    std::vector<std::shared_ptr<S>> pending;
    release_ = &pending;
    for (std::shared_ptr<S>& p : *this) p.reset();
    while (!pending.empty()) {
      std::shared_ptr<S> last = std::move(pending.back());
      pending.pop_back();
      last.reset();
    }
    release_ = nullptr;
  }

 private:
  static inline constinit thread_local std::vector<std::shared_ptr<S>>* release_ = nullptr;
};

// A compressed file descriptor and a message's index path in it.
struct DescriptorRef {
  std::span<const std::uint8_t> file;
  std::vector<int> index;
};

// Every operation of the engine on a message M, as static functions; defined in engine.h.
//
// Each package instantiates Engine<M> for its messages once, in its own .cc file (`template struct
// wire::Engine<M>;`), and its header declares that with `extern template struct wire::Engine<M>;`.
// The declaration is needed because the .cc files that include engine.h for their own messages see
// every member's definition: without it, a message that holds another package's message would
// instantiate that message's engine again, which needs the other package's table (SchemaOf), known
// only in that package's .cc file, and would compile every nested engine once per user.
template <class M>
struct Engine {
  // The number of bytes MarshalTo writes.
  static std::size_t Size(const M& m);
  // Writes the encoding at the start of `out` and returns its length; ErrShortBuffer() when `out`
  // is shorter than Size(), ErrNestedTooDeep() when shared messages are chained deeper than
  // kMaxMessageDepth (nothing is written then). Never writes past `out`.
  static Result<std::size_t> MarshalTo(const M& m, std::span<std::uint8_t> out);
  // One buffer of exactly Size() bytes holding the encoding; ErrNestedTooDeep() as MarshalTo.
  static Result<std::vector<std::uint8_t>> Marshal(const M& m);
  // Decodes into the current content: fields that occur replace earlier values, list elements are
  // appended, map entries added. Returns the first error; what was decoded before it stays.
  static Error Unmarshal(M& m, std::span<const std::uint8_t> data);
  // Back to the zero message.
  static void Reset(M& m);
  // The text form, "&Name{Field:value,...}"; "nil" for an absent message.
  static std::string String(const M* m);
  // Equal when both are absent or both are present and equal.
  static bool Equal(const M* a, const M* b);
  // As Equal, with the first difference as the error; either side may be absent.
  static Error VerboseEqual(const M* a, const M* b);
  // The compressed descriptor of the message's file and its index path there, found by the
  // message's full name in that descriptor on first use. The file's start-up must have run.
  static DescriptorRef Descriptor();

  // Used by the engine of enclosing messages.
  // Writes exactly Size() bytes at `p` (the caller has checked the room); returns the end.
  static std::uint8_t* WriteTo(const M& m, std::uint8_t* p);
  // Decodes a message nested in the one that `outer` decodes; fails when it is nested too deeply.
  static Error DecodeNested(M& m, std::span<const std::uint8_t> data, const DecodeContext& outer);
  // The text form appended to `out`; `name` replaces the type name in the opening, and the leading
  // "&" is left out unless `ampersand`.
  static void AppendString(const M& m, std::string& out, bool ampersand, std::string_view name);
  // The plain record form, "{v1 v2 ...}": the field values without names, in declaration order.
  static void AppendRecord(const M& m, std::string& out);
};

// The error of VerboseEqual(nullptr) on a present message: "that == nil && this != nil".
Error ThatIsNilError();

// The one line in a message's struct that gives it its operations. The type is named with
// `struct`, because a member may carry the message's own name (handler.Device has a member Device).
#define TREVALON_MESSAGE(M)                                                                    \
  std::size_t Size() const { return ::trevalon::api::wire::Engine<struct M>::Size(*this); }    \
  ::trevalon::Result<std::size_t> MarshalTo(std::span<std::uint8_t> out) const {               \
    return ::trevalon::api::wire::Engine<struct M>::MarshalTo(*this, out);                     \
  }                                                                                            \
  ::trevalon::Result<std::vector<std::uint8_t>> Marshal() const {                              \
    return ::trevalon::api::wire::Engine<struct M>::Marshal(*this);                            \
  }                                                                                            \
  ::trevalon::Error Unmarshal(std::span<const std::uint8_t> data) {                            \
    return ::trevalon::api::wire::Engine<struct M>::Unmarshal(*this, data);                    \
  }                                                                                            \
  void Reset() { ::trevalon::api::wire::Engine<struct M>::Reset(*this); }                      \
  std::string String() const { return ::trevalon::api::wire::Engine<struct M>::String(this); } \
  /* `that` may be a pointer (null is a null reference of this type), a value, or nullptr. */  \
  bool Equal(const struct M* that) const {                                                     \
    return that != nullptr && ::trevalon::api::wire::Engine<struct M>::Equal(this, that);      \
  }                                                                                            \
  bool Equal(const struct M& that) const { return Equal(&that); }                              \
  bool Equal(std::nullptr_t) const { return false; }                                           \
  /* No error when equal, else an error naming the first difference. */                        \
  ::trevalon::Error VerboseEqual(const struct M* that) const {                                 \
    return ::trevalon::api::wire::Engine<struct M>::VerboseEqual(this, that);                  \
  }                                                                                            \
  ::trevalon::Error VerboseEqual(const struct M& that) const { return VerboseEqual(&that); }   \
  ::trevalon::Error VerboseEqual(std::nullptr_t) const {                                       \
    return ::trevalon::api::wire::ThatIsNilError();                                            \
  }                                                                                            \
  static ::trevalon::api::wire::DescriptorRef Descriptor() {                                   \
    return ::trevalon::api::wire::Engine<struct M>::Descriptor();                              \
  }

// The forms that work on an absent message.

// "nil" for an absent message, else its text form.
template <class M>
std::string String(const M* m) {
  return Engine<M>::String(m);
}

// Equal when both are absent or both are present and equal.
template <class M>
bool Equal(const M* a, const M* b) {
  return Engine<M>::Equal(a, b);
}

// As Equal, with the first difference as the error.
template <class M>
Error VerboseEqual(const M* a, const M* b) {
  return Engine<M>::VerboseEqual(a, b);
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

template <class T>
inline constexpr bool kIsOwned = false;
template <class T>
inline constexpr bool kIsOwned<Owned<T>> = true;

// A getter of a choice's member: the member `Member` of the variant that holds it when the choice
// `Choice` holds that variant, on a message that may be absent. A message member is handed out as
// a pointer (null when not chosen, or when an Owned member holds none); any other member as a copy
// of its value, or its zero value when not chosen.
template <auto Choice, auto Member>
auto GetChosen(const typename MemberTraits<decltype(Choice)>::Class* m) {
  using Variant = typename MemberTraits<decltype(Member)>::Class;
  using T = typename MemberTraits<decltype(Member)>::Type;
  const Variant* v = m == nullptr ? nullptr : std::get_if<Variant>(&(m->*Choice));
  if constexpr (kIsOwned<T>) {
    using S = std::remove_pointer_t<decltype((v->*Member).get())>;
    return v == nullptr ? static_cast<const S*>(nullptr) : (v->*Member).get();
  } else if constexpr (requires { T::Descriptor(); }) {
    return v == nullptr ? static_cast<const T*>(nullptr) : &(v->*Member);
  } else {
    return v == nullptr ? T{} : v->*Member;
  }
}

// The message, or its zero value when it is absent: where a read-through getter starts.
template <class M>
const M& OrZero(const M* m) {
  static const M kZero{};
  return m == nullptr ? kZero : *m;
}

}  // namespace trevalon::api::wire

// A package's getters, one line per field, each a free function Get<Field>(const M* m) that works
// on an absent message. The line says what the getter hands out:
// - TREVALON_GET_REF: the member itself, by reference; the zero value when the message is absent.
// - TREVALON_GET_COPY: a copy of the member, or its zero value.
// - TREVALON_GET_OWNED: the record an Owned member holds, or null when it or the message is absent.
// - TREVALON_GET_OPTIONAL: as GetValue, a copy of an optional member's value, or the zero value.
// - TREVALON_GET_CHOICE: as GetChosen, the member F of the variant V when the choice C holds V.
// - TREVALON_GET_THROUGH: a member F read through embedded messages (`Path`, as `FHDR.FCtrl`), by
//   reference; the zero value when the message is absent.
#define TREVALON_GET_REF(M, F) \
  inline const auto& Get##F(const M* m) { return ::trevalon::api::wire::Get<&M::F>(m); }
#define TREVALON_GET_COPY(M, F) \
  inline auto Get##F(const M* m) { return ::trevalon::api::wire::Get<&M::F>(m); }
#define TREVALON_GET_OWNED(M, F) \
  inline const auto* Get##F(const M* m) { return m ? m->F.get() : nullptr; }
#define TREVALON_GET_OPTIONAL(M, F) \
  inline auto Get##F(const M* m) { return ::trevalon::api::wire::GetValue<&M::F>(m); }
#define TREVALON_GET_CHOICE(M, C, V, F) \
  inline auto Get##F(const M* m) { return ::trevalon::api::wire::GetChosen<&M::C, &V::F>(m); }
#define TREVALON_GET_THROUGH(M, Path, F) \
  inline const auto& Get##F(const M* m) { return ::trevalon::api::wire::OrZero(m).Path.F; }
