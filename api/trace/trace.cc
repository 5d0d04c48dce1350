/*
 * Gives the trace message its wire table and implements the operations on it. WithEvent builds an
 * event through NewEvent, which links the parent and calls GenID when the ancestry holds no ID,
 * and then stores the metadata. GetIDs, Flatten and the ID search each walk the parents
 * recursively, with a depth that starts at the trace itself and stops at one common bound.
 * GoString prints what Flatten returns.
 */
#include "api/trace/trace.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "api/trace/init.h"
#include "api/wire/engine.h"
#include "api/wire/text.h"
#include "core/format/format.h"
#include "shared-utils/random/random.h"

namespace trevalon::api::trace::internal {
// Holds the addresses of the error values, so it can be a constant although Init() sets the errors
// only when the program runs.
inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthTrace,
                                        .int_overflow = &ErrIntOverflowTrace,
                                        .file = kTraceFile,
                                        .name = "trace"};
}  // namespace trevalon::api::trace::internal

namespace trevalon::api::wire {

// The numbers are the field numbers on the wire, so changing one makes existing encodings
// unreadable. Parents has 11, which gives the key byte 5A (11 << 3 | 2).
TREVALON_TABLE(trace::Trace,
               trace::internal::kPackage,
               TREVALON_FIELD(Text, 1, ID),
               TREVALON_FIELD(Int64, 2, Time),
               TREVALON_FIELD(Text, 3, ServiceID),
               TREVALON_FIELD(Text, 4, ServiceName),
               TREVALON_FIELD(Text, 5, Event),
               TREVALON_FIELD(StringMap, 6, Metadata),
               TREVALON_FIELD(SharedMessages, 11, Parents));

}  // namespace trevalon::api::wire

namespace trevalon::api::trace {

namespace {

// The service that the events made here name; nothing sets them, so they stay empty.
constexpr std::string_view kServiceName;
constexpr std::string_view kServiceID;

// The walks below go as deep as the engine's: the parents of a trace at this depth are left out.
constexpr int kMaxDepth = wire::kMaxMessageDepth;

// The trace's own ID is added after the recursion, which puts ancestors first. At the bound the
// parents are skipped but the trace's own ID still counts.
void AppendIDs(const Trace& t, int depth, std::vector<std::string>& out) {
  if (depth < kMaxDepth) {
    for (const auto& p : t.Parents) {
      if (p) AppendIDs(*p, depth + 1, out);
    }
  }
  if (!t.ID.empty()) out.push_back(t.ID);
}

// The ID is tested before the depth, so that a trace exactly at the bound is seen here just as
// AppendIDs sees it.
bool AnyID(const Trace& t, int depth) {
  if (!t.ID.empty()) return true;
  if (depth >= kMaxDepth) return false;
  return std::any_of(t.Parents.begin(), t.Parents.end(), [depth](const auto& p) {
    return p && AnyID(*p, depth + 1);
  });
}

// Adds the trace before its parents. Flatten relies on this order for events with equal times.
void AppendFlat(const Trace& t, int depth, std::vector<const Trace*>& out) {
  out.push_back(&t);
  if (depth >= kMaxDepth) return;
  for (const auto& p : t.Parents) {
    if (p) AppendFlat(*p, depth + 1, out);
  }
}

// The characters Unicode counts as white space.
bool IsSpace(char32_t r) {
  switch (r) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case U'\u0085':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
      return true;
    default:
      return r >= U'\u2000' && r <= U'\u200A';
  }
}

// Scans whole characters, because a white space character may take several bytes. The start values
// are crossed, so a text of nothing but white space leaves begin past end and yields an empty
// string. For " a b " the scan ends with begin 1 and end 4, which keeps the inner space.
std::string TrimSpace(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const core::format::DecodedRune d = core::format::DecodeRune(text.substr(i));
    if (!IsSpace(d.rune)) {
      begin = std::min(begin, i);
      end = i + d.width;
    }
    i += d.width;
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

constexpr char kBase64URL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Unpadded base64 with the URL-safe alphabet.
std::string Base64URL(std::span<const std::uint8_t> bytes) {
  std::string out;
  // The exact length, rounded up: 16 bytes give (64 + 2) / 3 = 22 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, which are cut into four groups of six from the top down.
    const std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16 |
                            static_cast<std::uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out.push_back(kBase64URL[(v >> shift) & 63U]);
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte needs two characters and two need three, with the missing low bits as zeros.
  // Sixteen bytes make five full groups and one leftover byte, so 20 + 2 characters.
  if (rest > 0) {
    std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    out.push_back(kBase64URL[(v >> 18) & 63U]);
    out.push_back(kBase64URL[(v >> 12) & 63U]);
    if (rest == 2) out.push_back(kBase64URL[(v >> 6) & 63U]);
  }
  return out;
}

}  // namespace

std::vector<std::string> GetIDs(const Trace* t) {
  std::vector<std::string> out;
  if (t != nullptr) AppendIDs(*t, 0, out);
  return out;
}

void GenID(Trace& t) {
  // Rand() panics before start-up, so this call must come first.
  Init();
  std::array<std::uint8_t, 16> bytes{};
  internal::Rand().FillBytes(bytes);
  t.ID = Base64URL(bytes);
}

std::vector<const Trace*> Flatten(const Trace* t) {
  std::vector<const Trace*> out;
  if (t == nullptr) return out;
  AppendFlat(*t, 0, out);
  // The sort has to be stable: equal times keep the order of the walk.
  std::stable_sort(
      out.begin(), out.end(), [](const Trace* a, const Trace* b) { return a->Time < b->Time; });
  return out;
}

std::string GoString(const Trace* t) {
  std::string out;
  for (const Trace* e : Flatten(t)) {
    wire::AppendDecimal(out, e->Time);
    out.append(" | ").append(e->ServiceName).append(" ").append(e->ServiceID).append(" | ");
    out.append(e->Event);
    for (const auto& [key, value] : e->Metadata) {
      out.append(" (").append(key).append("=").append(value).append(")");
    }
    out.push_back('\n');
  }
  // Each line begins with a number, so only the end can lose anything: the last line feed and any
  // white space that closes the last event. Earlier lines keep theirs.
  return TrimSpace(out);
}

std::shared_ptr<Trace> WithEvent(const std::shared_ptr<Trace>& trace,
                                 std::string_view event,
                                 std::span<const std::string> key_values) {
  // Checked before the event is made, since SetMetadata would silently drop a last key without a
  // value.
  if (key_values.size() % 2 != 0) Panic("Got an odd number of key-value pairs");
  std::shared_ptr<Trace> n = internal::NewEvent(trace, event);
  if (!key_values.empty()) internal::SetMetadata(*n, key_values);
  return n;
}

namespace internal {

std::string TextOf(std::string_view v) { return std::string(v); }
// A const char* passed directly would land here, as pointer to bool ranks ahead of the conversion
// to string_view. MetadataText therefore converts texts to string_view first.
std::string TextOf(bool v) { return v ? "true" : "false"; }
std::string TextOf(std::int64_t v) {
  std::string out;
  wire::AppendDecimal(out, v);
  return out;
}
std::string TextOf(std::uint64_t v) {
  std::string out;
  wire::AppendDecimal(out, v);
  return out;
}
std::string TextOf(double v) { return core::format::FormatFloat64(v); }
// Kept apart from double: 0.1F widened to double would print as 0.10000000149011612.
std::string TextOf(float v) { return core::format::FormatFloat32(v); }

std::shared_ptr<Trace> NewEvent(const std::shared_ptr<Trace>& parent, std::string_view event) {
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  auto n = std::make_shared<Trace>(Trace{.Time = static_cast<std::int64_t>(now.count()),
                                         .ServiceID = std::string(kServiceID),
                                         .ServiceName = std::string(kServiceName),
                                         .Event = std::string(event)});
  if (parent) n->Parents.push_back(parent);
  // The new event is at depth 0 of its own walks, its parent at depth 1.
  if (!parent || !AnyID(*parent, 1)) GenID(*n);
  return n;
}

void SetMetadata(Trace& t, std::span<const std::string> key_values) {
  for (std::size_t i = 0; i + 1 < key_values.size(); i += 2) {
    // Assigns rather than inserts, because a plain insert would keep the first value of a repeated
    // key.
    t.Metadata.insert_or_assign(key_values[i], key_values[i + 1]);
  }
}

}  // namespace internal

}  // namespace trevalon::api::trace

namespace trevalon::api::trace::internal {

void RegisterTraceMessages() { wire::Register<Trace>(); }

}  // namespace trevalon::api::trace::internal
