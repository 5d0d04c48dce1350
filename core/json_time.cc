/*
 * Converts between instants and RFC 3339 text with its own calendar arithmetic, so dates outside
 * the system clock's range work too. Reading goes from ScanRFC3339, which checks each part and
 * turns the date into days and then UTC seconds, through FromUnix into the stored value. Writing
 * takes the opposite path, splitting the seconds into a day number and a time of day. Both paths
 * rely on rounding down, which keeps the remainders non-negative before 1970.
 */
#include "core/json_time.h"

#include <limits>

#include "core/format/format.h"

namespace trevalon::core {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// C++ division rounds toward zero, so the quotient is lowered by one when there is a remainder and
// the signs differ: -1 / 86400 gives 0, but the day of second -1 is -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end of its year.
  y -= m <= 2 ? 1 : 0;
  // The calendar repeats every 400 years, or 146097 days. Flooring keeps the year within the era
  // in 0 to 399 for negative years too, which the unsigned steps below need.
  const std::int64_t era = FloorDiv(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The day of the year counts from 0 at March 1; the factor 153 / 5 follows the month lengths
  // from March on, so February 29 gives 337 + 29 - 1 = 365.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01, so the epoch itself comes out as
  // 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The divisions take out the leap days before dividing by 365. On the era's last day, 146096,
  // this gives (146096 - 100 + 4 - 1) / 365 = 399, not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Civil{static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool IsLeap(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

unsigned DaysIn(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, since it indexes the table directly.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Pads with zeros up to the width but does not cut a longer number, so a five-digit year is
// written whole.
void AppendDigits(std::string& out, std::uint64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) {
    out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  }
  out.append(digits);
}

// Reads exactly `n` digits at `pos` as a number within [min, max].
bool ReadNumber(
    std::string_view text, std::size_t& pos, std::size_t n, int min, int max, int& value) {
  if (pos + n > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // The position moves only after all digits are read, but before the range check, so it has
  // advanced even when the value is out of range.
  pos += n;
  return value >= min && value <= max;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

JSONTime JSONTime::FromUnix(std::int64_t seconds, std::int64_t nanos, std::int32_t offset_seconds) {
  JSONTime t;
  // Half a second before the epoch, nanos of -500000000, carries -1 and leaves second -1 with
  // 500000000 nanoseconds.
  std::int64_t carry = FloorDiv(nanos, 1000000000);
  t.unix_ = seconds + carry;
  t.nanos_ = static_cast<std::int32_t>(nanos - carry * 1000000000);
  t.offset_ = offset_seconds;
  return t;
}

JSONTime JSONTime::FromTimePoint(std::chrono::system_clock::time_point time) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return FromUnix(FloorDiv(ns, 1000000000), ns - FloorDiv(ns, 1000000000) * 1000000000);
}

std::chrono::system_clock::time_point JSONTime::TimePoint() const {
  using std::chrono::nanoseconds;
  using std::chrono::system_clock;
  // The limit is one second short of the largest whole second that fits in 64-bit nanoseconds, so
  // adding the fraction below cannot overflow.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 1000000000 - 1;
  if (unix_ > kMax) return system_clock::time_point::max();
  if (unix_ < -kMax) return system_clock::time_point::min();
  auto since = nanoseconds(unix_ * 1000000000 + nanos_);
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(since));
}

Error JSONTime::CheckYear() const {
  // 0000-01-01T00:00:00Z and 10000-01-01T00:00:00Z.
  constexpr std::int64_t kFirst = -62167219200;
  // The end is exclusive, so the last fraction of a second in year 9999 is still accepted. The
  // stored offset plays no part.
  constexpr std::int64_t kEnd = 253402300800;
  if (unix_ < kFirst || unix_ >= kEnd) {
    return Error::New("JSONTime: year outside of range [0,9999]");
  }
  return Error();
}

std::string JSONTime::MarshalText() const {
  // Both cases give empty text, which reads back as the zero time and not as the epoch.
  if (IsZero() || unix_ == 0) return std::string();
  std::int64_t days = FloorDiv(unix_, kSecondsPerDay);
  std::int64_t rest = unix_ - days * kSecondsPerDay;
  Civil date = CivilFromDays(days);
  std::string out;
  out.reserve(30);
  if (date.year < 0) out.push_back('-');
  AppendDigits(out, static_cast<std::uint64_t>(date.year < 0 ? -date.year : date.year), 4);
  out.push_back('-');
  AppendDigits(out, date.month, 2);
  out.push_back('-');
  AppendDigits(out, date.day, 2);
  out.push_back('T');
  AppendDigits(out, static_cast<std::uint64_t>(rest / 3600), 2);
  out.push_back(':');
  AppendDigits(out, static_cast<std::uint64_t>(rest / 60 % 60), 2);
  out.push_back(':');
  AppendDigits(out, static_cast<std::uint64_t>(rest % 60), 2);
  if (nanos_ != 0) {
    std::string fraction;
    // Padding to nine digits comes first so that 1 nanosecond becomes 000000001; trimming then
    // stops at a nonzero digit, which exists because nanos_ is not 0.
    AppendDigits(fraction, static_cast<std::uint64_t>(nanos_), 9);
    while (fraction.back() == '0') fraction.pop_back();
    out.push_back('.');
    out.append(fraction);
  }
  out.push_back('Z');
  return out;
}

std::optional<RFC3339Time> ScanRFC3339(std::string_view text) {
  std::size_t pos = 0;
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (!ReadNumber(text, pos, 4, 0, 9999, year) || !Expect(text, pos, '-') ||
      !ReadNumber(text, pos, 2, 1, 12, month) || !Expect(text, pos, '-') ||
      !ReadNumber(text, pos, 2, 1, 31, day) || !Expect(text, pos, 'T') ||
      !ReadNumber(text, pos, 2, 0, 23, hour) || !Expect(text, pos, ':') ||
      !ReadNumber(text, pos, 2, 0, 59, minute) || !Expect(text, pos, ':') ||
      !ReadNumber(text, pos, 2, 0, 59, second)) {
    return std::nullopt;
  }
  // This must follow the month's range check, because DaysIn uses the month as an index.
  if (static_cast<unsigned>(day) > DaysIn(year, static_cast<unsigned>(month))) return std::nullopt;
  std::int64_t nanos = 0;
  if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
    ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits beyond the ninth are below the resolution and dropped.
      if (digits < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    // A short fraction is scaled up to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
    // times.
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  std::int32_t offset = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    bool negative = text[pos] == '-';
    ++pos;
    int oh = 0;
    int om = 0;
    if (!ReadNumber(text, pos, 2, 0, 23, oh) || !Expect(text, pos, ':') ||
        !ReadNumber(text, pos, 2, 0, 59, om)) {
      return std::nullopt;
    }
    offset = (oh * 3600 + om * 60) * (negative ? -1 : 1);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  std::int64_t local =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
          kSecondsPerDay +
      std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
  // Subtracting the offset turns local time into UTC: 19:00 at -05:00, an offset of -18000,
  // becomes midnight of the next day.
  return RFC3339Time{
      .seconds = local - offset, .nanos = static_cast<std::int32_t>(nanos), .offset = offset};
}

Error JSONTime::UnmarshalText(std::string_view text) {
  if (text.empty()) {
    *this = JSONTime();
    return Error();
  }
  auto scanned = ScanRFC3339(text);
  if (!scanned) return Error::New("parsing time " + format::Quote(text) + " as RFC 3339");
  *this = FromUnix(scanned->seconds, scanned->nanos, scanned->offset);
  return Error();
}

}  // namespace trevalon::core
