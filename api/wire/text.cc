/*
 * Builds text by appending pieces to a caller's string or a new one. The byte list goes through
 * the unsigned decimal writer, so numbers are printed the same way in both.
 */
#include "api/wire/text.h"

#include <charconv>

namespace trevalon::api::wire {

void AppendDecimal(std::string& out, std::int64_t value) {
  // The longest values, such as -9223372036854775808, take 20 characters, so the conversion always
  // fits and its error code needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendDecimal(std::string& out, std::uint64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendByteList(std::string& out, std::span<const std::uint8_t> bytes) {
  out.push_back('[');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(' ');
    // The cast picks the unsigned overload; a bare uint8_t would convert equally well to either
    // one and not compile.
    AppendDecimal(out, static_cast<std::uint64_t>(bytes[i]));
  }
  out.push_back(']');
}

std::string NotEqualText(std::string_view name, std::string_view a, std::string_view b) {
  std::string text;
  // The fixed pieces add up to 24 characters, so 28 leaves room to append without growing.
  text.reserve(name.size() + a.size() + b.size() + 28);
  text.append(name).append(" this(").append(a).append(") Not Equal that(").append(b).append(")");
  return text;
}

std::string ElementNotEqualText(std::string_view name,
                                std::string_view index,
                                std::string_view a,
                                std::string_view b) {
  std::string text;
  text.append(name).append(" this[").append(index).append("](").append(a);
  text.append(") Not Equal that[").append(index).append("](").append(b).append(")");
  return text;
}

}  // namespace trevalon::api::wire
