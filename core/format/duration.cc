#include "core/format/duration.h"

#include <cstddef>
#include <cstdint>

namespace trevalon::core::format {

namespace {

// Writes the `precision` decimal places of v, dropping trailing zeros (and the point with them),
// into the tail of buf; returns the new start and v without its fraction.
std::size_t FormatFraction(
    char* buf, std::size_t w, std::uint64_t v, int precision, std::uint64_t* rest) {
  bool print = false;
  for (int i = 0; i < precision; ++i) {
    auto digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) buf[--w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  *rest = v;
  return w;
}

std::size_t FormatInteger(char* buf, std::size_t w, std::uint64_t v) {
  if (v == 0) {
    buf[--w] = '0';
    return w;
  }
  while (v > 0) {
    buf[--w] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return w;
}

}  // namespace

void AppendDuration(std::string& out, std::chrono::nanoseconds duration) {
  std::int64_t count = duration.count();
  // Large enough for the longest duration, "-2562047h47m16.854775808s".
  char buf[32];
  std::size_t w = sizeof(buf);
  bool negative = count < 0;
  std::uint64_t u =
      negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  constexpr std::uint64_t kMicrosecond = 1000;
  constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
  constexpr std::uint64_t kSecond = 1000 * kMillisecond;
  if (u < kSecond) {
    int precision = 0;
    buf[--w] = 's';
    if (u == 0) {
      out.append("0s");
      return;
    }
    if (u < kMicrosecond) {
      buf[--w] = 'n';
    } else if (u < kMillisecond) {
      precision = 3;
      // "µ" is two bytes in UTF-8.
      buf[--w] = static_cast<char>(0xB5);
      buf[--w] = static_cast<char>(0xC2);
    } else {
      precision = 6;
      buf[--w] = 'm';
    }
    w = FormatFraction(buf, w, u, precision, &u);
    w = FormatInteger(buf, w, u);
  } else {
    buf[--w] = 's';
    w = FormatFraction(buf, w, u, 9, &u);
    w = FormatInteger(buf, w, u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      w = FormatInteger(buf, w, u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        w = FormatInteger(buf, w, u);
      }
    }
  }
  if (negative) buf[--w] = '-';
  out.append(buf + w, sizeof(buf) - w);
}

std::string FormatDuration(std::chrono::nanoseconds duration) {
  std::string out;
  AppendDuration(out, duration);
  return out;
}

}  // namespace trevalon::core::format
