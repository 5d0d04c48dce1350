// A point in time with nanosecond resolution and a zone offset, whose text and JSON form is
// RFC 3339 in UTC. Unlike the platform's clock it reaches back to the zero time, the first instant
// of year 1 in UTC, which is its zero value and what empty text reads as.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "utils/errors/error.h"

namespace trevalon::core {

// A time as RFC 3339 text gives it: the instant (seconds after the Unix epoch and nanoseconds
// within the second) and the zone offset in seconds east of UTC that the text named.
struct RFC3339Time {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;
  std::int32_t offset = 0;
};

// The one reader of RFC 3339 text in the system: "YYYY-MM-DDTHH:MM:SS", an optional fraction of
// any length after "." or "," (digits beyond the ninth dropped), and "Z" or "+hh:mm"/"-hh:mm".
// Dates and times out of their ranges (month 13, February 30, hour 24) are no time; callers give
// their own error texts, so a failure is only std::nullopt.
std::optional<RFC3339Time> ScanRFC3339(std::string_view text);

class JSONTime {
 public:
  static constexpr bool kJSONAsText = true;
  static constexpr std::string_view kName = "JSONTime";
  // Seconds from 0001-01-01T00:00:00Z to the Unix epoch.
  static constexpr std::int64_t kZeroUnix = -62135596800;

  // The zero time.
  constexpr JSONTime() = default;
  // The instant `seconds` and `nanos` after the Unix epoch (nanos may be out of [0, 1e9); it is
  // carried into the seconds), seen from a zone `offset_seconds` east of UTC.
  static JSONTime FromUnix(std::int64_t seconds,
                           std::int64_t nanos = 0,
                           std::int32_t offset_seconds = 0);
  static JSONTime FromTimePoint(std::chrono::system_clock::time_point time);
  static JSONTime Now() { return FromTimePoint(std::chrono::system_clock::now()); }

  bool IsZero() const { return unix_ == kZeroUnix && nanos_ == 0; }
  // Whole seconds since the Unix epoch, rounded down.
  std::int64_t Unix() const { return unix_; }
  // The nanoseconds within the second, 0 to 999999999.
  std::int32_t Nanosecond() const { return nanos_; }
  // The zone offset in seconds east of UTC that the time was given in.
  std::int32_t Offset() const { return offset_; }
  // The same instant; saturates at the ends of the platform clock's range.
  std::chrono::system_clock::time_point TimePoint() const;
  // Whether both are the same instant, whatever their zones.
  bool Equal(const JSONTime& that) const { return unix_ == that.unix_ && nanos_ == that.nanos_; }

  // "" for the zero time and for every instant within the first second of 1970; otherwise RFC 3339
  // in UTC with as many fraction digits as needed (none to nine) and "Z":
  // "2018-06-20T11:34:21.5Z".
  std::string MarshalText() const;
  std::string String() const { return MarshalText(); }
  // Whether MarshalText is RFC 3339, which has four digits for the year: a time outside years 0 to
  // 9999 in UTC fails with "JSONTime: year outside of range [0,9999]" and is not written as JSON.
  [[nodiscard]] Error CheckYear() const;
  // "" reads as the zero time; otherwise "YYYY-MM-DDTHH:MM:SS", an optional fraction and "Z" or a
  // numeric offset "+hh:mm"/"-hh:mm", which the time keeps. Text that does not parse fails with
  // "parsing time %q as RFC 3339" and leaves the value as it was.
  Error UnmarshalText(std::string_view text);

  // Same instant and same zone.
  friend bool operator==(const JSONTime&, const JSONTime&) = default;

 private:
  std::int64_t unix_ = kZeroUnix;
  std::int32_t nanos_ = 0;
  std::int32_t offset_ = 0;
};

}  // namespace trevalon::core
