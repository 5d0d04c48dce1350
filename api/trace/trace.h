// A trace: one event in a message's travel through the network's components, linked by reference
// to the earlier events it follows (its parents), and the operations of a service that records
// events: starting a trace, adding an event, listing identifiers, flattening and printing.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api/wire/message.h"
#include "utils/errors/error.h"

namespace trevalon::api::trace {

// The file the trace message is declared in.
inline constexpr std::string_view kTraceFile = "api/trace/trace.proto";

// One processing event. Parents are shared, never copied: a trace may be the parent of several
// others, and a change to it shows in all of them; the links form no cycle.
//
// Decoding accepts at most 100 levels of parents (wire::kMaxMessageDepth; deeper input fails with
// ErrInvalidLengthTrace). A trace built in memory may be chained deeper; every walk of it stops at
// that bound: Size counts and MarshalTo or Marshal would write only the first 100 levels, so both
// fail with wire::ErrNestedTooDeep() and write nothing; Equal does not establish equality past the
// bound (false, unless the parents there are the same traces); String prints such parents as
// "..."; GetIDs and Flatten leave them out.
struct Trace {
  TREVALON_MESSAGE(Trace)
  static constexpr std::string_view kTypeName = "trace.Trace";

  std::string ID{};       // set on the event that starts a trace, empty on those that follow
  std::int64_t Time = 0;  // nanoseconds since the Unix epoch
  std::string ServiceID{};
  std::string ServiceName{};
  std::string Event{};
  std::map<std::string, std::string> Metadata{};
  wire::SharedList<Trace> Parents{};  // every element present
};

// Getters that work on an absent trace: the zero value then.
TREVALON_GET_REF(Trace, ID)
TREVALON_GET_COPY(Trace, Time)
TREVALON_GET_REF(Trace, ServiceID)
TREVALON_GET_REF(Trace, ServiceName)
TREVALON_GET_REF(Trace, Event)
TREVALON_GET_REF(Trace, Metadata)
TREVALON_GET_REF(Trace, Parents)

// The identifiers of the trace's ancestry, depth first: each parent's (in list order) before the
// trace's own, which comes last when it is not empty. An ancestor reached along two paths is listed
// twice. Empty for an absent trace.
std::vector<std::string> GetIDs(const Trace* t);

// Sets the trace's ID to 16 bytes of the package's random source in unpadded URL-safe base64 (22
// characters).
void GenID(Trace& t);

// The trace and its whole ancestry (an ancestor once per path), by ascending time; the order of
// equal times is the walk's (the trace, then each parent's list in turn). The same traces, not
// copies; valid while `t` lives. Empty for an absent trace.
std::vector<const Trace*> Flatten(const Trace* t);

// The flattened trace, one line per event: "%d | %s %s | %s" with the time, service name, service
// ID and event, then " (%s=%s)" for each metadata entry in key order; white space trimmed from both
// ends of the whole text (so the last line has no line feed). Empty for an absent trace.
std::string GoString(const Trace* t);

namespace internal {

// The kinds of values an event's metadata takes: texts as they are, booleans as true or false,
// integers in decimal, floats in their shortest form, and values with a String() of their own by
// that text.
template <class T>
concept MetadataValue = requires(const T& v) {
  { v.String() } -> std::convertible_to<std::string>;
}
|| std::convertible_to<const T&, std::string_view> || std::is_arithmetic_v<T>;

std::string TextOf(std::string_view v);
std::string TextOf(bool v);
std::string TextOf(std::int64_t v);
std::string TextOf(std::uint64_t v);
std::string TextOf(double v);
std::string TextOf(float v);

template <MetadataValue T>
std::string MetadataText(const T& v) {
  if constexpr (requires { v.String(); }) {
    return std::string(v.String());
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return TextOf(std::string_view(v));
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, float>) {
    return TextOf(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return TextOf(static_cast<double>(v));
  } else if constexpr (std::is_signed_v<T>) {
    return TextOf(static_cast<std::int64_t>(v));
  } else {
    return TextOf(static_cast<std::uint64_t>(v));
  }
}

// A new event at the current time with the given text and empty service fields that follows
// `parent` (when present); it gets a new ID when its ancestry has none.
std::shared_ptr<Trace> NewEvent(const std::shared_ptr<Trace>& parent, std::string_view event);
// Stores the pairs (key, value, key, value, ...) in order; a later key replaces an earlier one.
void SetMetadata(Trace& t, std::span<const std::string> key_values);

}  // namespace internal

// Records a new event that follows `trace` (absent for an event that starts a trace): the current
// time, the event text, empty service fields, `trace` as the only parent. The event gets a new ID
// when no trace of its ancestry has one. The further arguments are key-value pairs of metadata in
// their text form; an odd number of them does not compile.
template <class... KeyValues>
requires(sizeof...(KeyValues) % 2 == 0 &&
         (internal::MetadataValue<std::remove_cvref_t<KeyValues>> &&
          ...)) std::shared_ptr<Trace> WithEvent(const std::shared_ptr<Trace>& trace,
                                                 std::string_view event,
                                                 const KeyValues&... key_values) {
  std::shared_ptr<Trace> n = internal::NewEvent(trace, event);
  if constexpr (sizeof...(KeyValues) > 0) {
    const std::string texts[] = {internal::MetadataText(key_values)...};
    internal::SetMetadata(*n, texts);
  }
  return n;
}

// As above with the key-value pairs as a list of texts, known only when the program runs: an odd
// number of them stops the process with "Got an odd number of key-value pairs".
std::shared_ptr<Trace> WithEvent(const std::shared_ptr<Trace>& trace,
                                 std::string_view event,
                                 std::span<const std::string> key_values);

}  // namespace trevalon::api::trace

extern template struct trevalon::api::wire::Engine<trevalon::api::trace::Trace>;
