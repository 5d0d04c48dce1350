// The message field kinds: a nested message held by value, optional, in a list, or shared by
// reference in a list, and a choice (oneof) among member records. Nested messages are decoded one
// level deeper (DecodeNested).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "api/wire/field.h"

namespace trevalon::api::wire {
namespace internal {

// The key, the length and the nested message. The message is written first, one byte after the
// key, where a length below 128 fits, and moved up when its length takes more bytes: so it is
// measured once, by the Size of the outermost message, instead of once more for every level
// that it is nested in.
template <class S>
std::uint8_t* PutNested(const KeyBytes& key, const S& sub, std::uint8_t* p) {
  p = key.Put(p);
  std::uint8_t* const body = p + 1;
  std::uint8_t* const end = Engine<S>::WriteTo(sub, body);
  const auto n = static_cast<std::size_t>(end - body);
  if (n < 0x80U) {
    *p = static_cast<std::uint8_t>(n);
    return end;
  }
  const std::size_t length = LengthOfVarint(n);
  std::memmove(p + length, body, n);
  PutVarint(p, n);
  return p + length + n;
}

template <class S>
Error ReadNested(S& sub, Reader& r, const DecodeContext& ctx) {
  std::span<const std::uint8_t> bytes;
  TREVALON_RETURN_IF_ERROR(ReadDelimited(r, ctx, bytes));
  return Engine<S>::DecodeNested(sub, bytes, ctx);
}

// Messages shared by reference can be chained in memory to any length, so every walk through them
// (sizing, writing, comparing, printing) counts its levels on this thread and goes no deeper than
// kMaxMessageDepth, the depth decoding accepts. `cut` counts the walks that met the bound, so that
// MarshalTo and Marshal refuse a message they could not write whole.
struct WalkState {
  int depth = 0;
  std::uint64_t cut = 0;
};
inline constinit thread_local WalkState walk_state{};

// One level down into a shared message, for the scope of the object; false when that level is
// past the bound, which is then counted as a cut walk.
class Descent {
 public:
  Descent() : within_(++walk_state.depth <= kMaxMessageDepth) {
    if (!within_) ++walk_state.cut;
  }
  ~Descent() { --walk_state.depth; }
  Descent(const Descent&) = delete;
  Descent& operator=(const Descent&) = delete;
  explicit operator bool() const { return within_; }

 private:
  bool within_;
};

inline std::uint64_t CutWalks() { return walk_state.cut; }

}  // namespace internal

// A message held by value: always written, also when empty; decoding merges into it. In the text
// form it prints as its own text without the "&"; in difference texts in the plain record form.
// A carried message (`carried`, the one message of a choice's member that always holds one) prints
// like a reference instead: its text form with the "&", and its unqualified text form in difference
// texts.
template <class M, class S>
struct EmbeddedField : FieldBase<EmbeddedField<M, S>, M, S, kBytes> {
  static constexpr FieldKind kKind = FieldKind::kEmbedded;
  static constexpr std::string_view kName = "embedded message";
  std::string_view
      text_name;  // replaces the type's name in the text form, e.g. "protocol.RxMetadata"
  bool carried = false;

  constexpr EmbeddedField(std::uint32_t n,
                          std::string_view field_name,
                          S M::*m,
                          std::string_view as,
                          bool as_carried = false)
      : FieldBase<EmbeddedField, M, S, kBytes>(n, field_name, m),
        text_name(as),
        carried(as_carried) {}

  constexpr std::string_view TypeName() const { return S::kTypeName; }
  void Clear(M& m) const { Engine<S>::Reset(this->Of(m)); }
  std::size_t Size(const M& m) const {
    return internal::DelimitedSize(this->key, Engine<S>::Size(this->Of(m)));
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    return internal::PutNested(this->key, this->Of(m), p);
  }
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    return internal::ReadNested(this->Of(m), r, ctx);
  }
  bool Equal(const M& a, const M& b) const { return Engine<S>::Equal(&this->Of(a), &this->Of(b)); }
  void Text(const M& m, std::string& out) const {
    Engine<S>::AppendString(this->Of(m), out, carried, text_name);
  }
  void Record(const M& m, std::string& out) const {
    if (carried) {
      Engine<S>::AppendString(this->Of(m), out, true, {});
    } else {
      Engine<S>::AppendRecord(this->Of(m), out);
    }
  }
};

// A message that may be absent: written when present (also when empty); decoding makes it present
// when absent and merges into it. Prints its text form, "nil" when absent.
template <class M, class S>
struct OptionalMessageField : FieldBase<OptionalMessageField<M, S>, M, Owned<S>, kBytes> {
  static constexpr FieldKind kKind = FieldKind::kOptionalMessage;
  static constexpr std::string_view kName = "optional message";
  std::string_view text_name;

  constexpr OptionalMessageField(std::uint32_t n,
                                 std::string_view field_name,
                                 Owned<S> M::*m,
                                 std::string_view as)
      : FieldBase<OptionalMessageField, M, Owned<S>, kBytes>(n, field_name, m), text_name(as) {}

  constexpr std::string_view TypeName() const { return S::kTypeName; }
  void Clear(M& m) const { this->Of(m).reset(); }
  std::size_t Size(const M& m) const {
    const auto& v = this->Of(m);
    return v ? internal::DelimitedSize(this->key, Engine<S>::Size(*v)) : 0;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    const auto& v = this->Of(m);
    return v ? internal::PutNested(this->key, *v, p) : p;
  }
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    auto& v = this->Of(m);
    std::span<const std::uint8_t> bytes;
    TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(r, ctx, bytes));
    if (!v) v.emplace();
    return Engine<S>::DecodeNested(*v, bytes, ctx);
  }
  bool Equal(const M& a, const M& b) const {
    return Engine<S>::Equal(this->Of(a).get(), this->Of(b).get());
  }
  void Text(const M& m, std::string& out) const { Print(m, out, text_name); }
  // Difference texts and record forms print the plain text form, without `text_name`.
  void Record(const M& m, std::string& out) const { Print(m, out, {}); }

 private:
  void Print(const M& m, std::string& out, std::string_view as) const {
    const auto& v = this->Of(m);
    if (v) {
      Engine<S>::AppendString(*v, out, true, as);
    } else {
      out.append("nil");
    }
  }
};

// A list of messages (List): one field per element (also an empty one). Elements print in their
// text form (a list of references) or, with `records`, in the plain record form (a list of values).
// `text_name` qualifies the first element's type name only, as a replace-first of the list's text.
template <class M, class S>
struct RepeatedMessageField : FieldBase<RepeatedMessageField<M, S>, M, List<S>, kBytes> {
  static constexpr FieldKind kKind = FieldKind::kRepeatedMessage;
  static constexpr std::string_view kName = "repeated message";
  bool records = false;
  std::string_view text_name;

  constexpr RepeatedMessageField(std::uint32_t n,
                                 std::string_view field_name,
                                 List<S> M::*m,
                                 bool as_records,
                                 std::string_view as)
      : FieldBase<RepeatedMessageField, M, List<S>, kBytes>(n, field_name, m),
        records(as_records),
        text_name(as) {}

  static bool Same(const S& e, const S& f) { return Engine<S>::Equal(&e, &f); }
  constexpr std::string_view TypeName() const { return S::kTypeName; }
  void PrintElement(const S& v, std::string& out, bool qualified) const {
    if (records) {
      Engine<S>::AppendRecord(v, out);
    } else {
      Engine<S>::AppendString(v, out, true, qualified ? text_name : std::string_view());
    }
  }
  // The elements' storage is kept for the next decoding (List).
  void Clear(M& m) const { this->Of(m).ResetKeepingStorage(); }
  std::size_t Size(const M& m) const {
    std::size_t n = 0;
    for (const S& v : this->Of(m)) n += internal::DelimitedSize(this->key, Engine<S>::Size(v));
    return n;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    for (const S& v : this->Of(m)) p = internal::PutNested(this->key, v, p);
    return p;
  }
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::span<const std::uint8_t> bytes;
    TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(r, ctx, bytes));
    return Engine<S>::DecodeNested(this->Of(m).Append(), bytes, ctx);
  }
  bool Equal(const M& a, const M& b) const {
    const auto& x = this->Of(a);
    const auto& y = this->Of(b);
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), Same);
  }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffList(
        this->name,
        this->Of(a),
        this->Of(b),
        text,
        Same,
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
};

// A list of messages shared by reference (SharedList), for messages that link others without
// copying them: one field per element, as a list of messages is on the wire; decoding appends a new
// message and decodes into it. Elements are never absent (an absent one stops the process when the
// list is encoded). The same shared message equals itself without being compared further. Walks
// through the elements stop at kMaxMessageDepth levels of shared messages: deeper elements count
// and write nothing (MarshalTo and Marshal then fail with ErrNestedTooDeep), compare unequal unless
// they are the same message, and print as "...".
template <class M, class S>
struct SharedMessageListField : FieldBase<SharedMessageListField<M, S>, M, SharedList<S>, kBytes> {
  using List = SharedList<S>;
  static constexpr FieldKind kKind = FieldKind::kRepeatedMessage;
  static constexpr std::string_view kName = "repeated shared message";
  std::string_view text_name;

  constexpr SharedMessageListField(std::uint32_t n,
                                   std::string_view field_name,
                                   List M::*m,
                                   std::string_view as)
      : FieldBase<SharedMessageListField, M, List, kBytes>(n, field_name, m), text_name(as) {}

  static const S& Present(const std::shared_ptr<S>& v) {
    if (!v) Panic("api/wire: a list of shared messages holds an absent message");
    return *v;
  }
  static bool Same(const std::shared_ptr<S>& e, const std::shared_ptr<S>& f) {
    if (e == f) return true;
    internal::Descent down;
    return down && Engine<S>::Equal(e.get(), f.get());
  }
  static void PrintElement(const std::shared_ptr<S>& v, std::string& out, std::string_view as) {
    internal::Descent down;
    if (!down) {
      out.append("...");
    } else if (v) {
      Engine<S>::AppendString(*v, out, true, as);
    } else {
      out.append("nil");
    }
  }
  constexpr std::string_view TypeName() const { return S::kTypeName; }
  void Clear(M& m) const { this->Of(m).clear(); }
  std::size_t Size(const M& m) const {
    std::size_t n = 0;
    for (const auto& v : this->Of(m)) {
      internal::Descent down;
      if (down) n += internal::DelimitedSize(this->key, Engine<S>::Size(Present(v)));
    }
    return n;
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    for (const auto& v : this->Of(m)) {
      internal::Descent down;
      if (down) p = internal::PutNested(this->key, Present(v), p);
    }
    return p;
  }
  Error Read(M& m, Reader& r, int, const DecodeContext& ctx) const {
    std::span<const std::uint8_t> bytes;
    TREVALON_RETURN_IF_ERROR(internal::ReadDelimited(r, ctx, bytes));
    // Refused before anything is appended, so that what a failed decoding leaves stays within the
    // bound of the walks.
    if (ctx.depth >= kMaxMessageDepth) return ToError(Status::kInvalidLength, *ctx.package);
    // Appended first: after a failure the list keeps the partly decoded message.
    auto& sub = this->Of(m).emplace_back(std::make_shared<S>());
    return Engine<S>::DecodeNested(*sub, bytes, ctx);
  }
  bool Equal(const M& a, const M& b) const {
    const auto& x = this->Of(a);
    const auto& y = this->Of(b);
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), Same);
  }
  bool Diff(const M& a, const M& b, std::string& text) const {
    return internal::DiffList(this->name,
                              this->Of(a),
                              this->Of(b),
                              text,
                              Same,
                              [](const std::shared_ptr<S>& v, std::string& out, std::size_t) {
                                PrintElement(v, out, {});
                              });
  }
  void Text(const M& m, std::string& out) const {
    internal::AppendList(
        out, this->Of(m), [this](const std::shared_ptr<S>& v, std::string& o, std::size_t i) {
          PrintElement(v, o, i == 0 ? text_name : std::string_view());
        });
  }
  void Record(const M& m, std::string& out) const {
    internal::AppendList(
        out, this->Of(m), [](const std::shared_ptr<S>& v, std::string& o, std::size_t) {
          PrintElement(v, o, {});
        });
  }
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

  // Calls fn on the chosen member; `none` when nothing is chosen.
  template <class R, class Fn>
  static R OnChosen(const V& v, R none, Fn&& fn) {
    return std::visit(
        [&](const auto& w) -> R {
          using W = std::remove_cvref_t<decltype(w)>;
          if constexpr (std::is_same_v<W, std::monostate>) {
            return none;
          } else {
            return fn(w);
          }
        },
        v);
  }

  void Clear(M& m) const { Of(m) = V(); }
  constexpr bool Matches(std::int32_t n) const {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (Alt<AltType<I + 1>>().Matches(n) || ...);
    }
    (std::make_index_sequence<kAlts - 1>());
  }
  std::size_t Size(const M& m) const {
    return OnChosen(Of(m), std::size_t{0}, [](const auto& w) {
      return Engine<std::remove_cvref_t<decltype(w)>>::Size(w);
    });
  }
  std::uint8_t* Write(const M& m, std::uint8_t* p) const {
    return OnChosen(Of(m), p, [p](const auto& w) {
      return Engine<std::remove_cvref_t<decltype(w)>>::WriteTo(w, p);
    });
  }
  Error Decode(M& m, Reader& r, std::int32_t n, int wire_type, const DecodeContext& ctx) const {
    Error err;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)(DecodeAlt<I + 1>(m, r, n, wire_type, ctx, err) || ...);
    }
    (std::make_index_sequence<kAlts - 1>());
    return err;
  }
  template <std::size_t I>
  bool DecodeAlt(
      M& m, Reader& r, std::int32_t n, int wire_type, const DecodeContext& ctx, Error& err) const {
    using W = AltType<I>;
    const auto& alt = Alt<W>();
    if (!alt.Matches(n)) return false;
    if (!alt.Accepts(wire_type)) {
      err = WrongWireTypeError(alt.name, wire_type);
      return true;
    }
    W w;
    // The member record is no message of its own on the wire: its field is read at this level.
    err = alt.Read(w, r, wire_type, ctx);
    if (!err) Of(m).template emplace<I>(std::move(w));
    return true;
  }
  bool Equal(const M& a, const M& b) const {
    const V& y = Of(b);
    if (Of(a).index() != y.index()) return false;
    return OnChosen(Of(a), true, [&y](const auto& w) {
      using W = std::remove_cvref_t<decltype(w)>;
      return Engine<W>::Equal(&w, &std::get<W>(y));
    });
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
    return OnChosen(x, false, [&](const auto& w) {
      using W = std::remove_cvref_t<decltype(w)>;
      if (const W* other = std::get_if<W>(&y)) {
        Error err = Engine<W>::VerboseEqual(&w, other);
        if (!err) return false;
        text = err.Text();
        return true;
      }
      text = "that is not of type *";
      text.append(SchemaOf<W>::kValue.code_name);
      return true;
    });
  }
  void Text(const M& m, std::string& out) const {
    if (!OnChosen(Of(m), false, [&out](const auto& w) {
          Engine<std::remove_cvref_t<decltype(w)>>::AppendString(w, out, true, {});
          return true;
        })) {
      out.append("<nil>");
    }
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
    }
    (std::make_index_sequence<kAlts - 1>());
  }
};

}  // namespace trevalon::api::wire
