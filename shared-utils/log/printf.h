// printf-style formatting of log values: the verbs and flags of Go's fmt package, so that format
// texts such as "Migrated %d out of %d devices" print exactly as written.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "shared-utils/log/value.h"

namespace trevalon::log {

// Formats the values into the format. Verbs: %v (the value's default text), %s, %q (quoted), %d,
// %x and %X (hex of integers, texts and byte strings), %t, %f, %e, %g, %c and %%; flags "-", "+",
// "#", " ", "0", a width and a precision. A mismatch prints in place as Go does: "%!d(string=x)",
// "%!d(MISSING)", "%!(EXTRA int=1)", "%!(NOVERB)".
std::string Sprintf(std::string_view format, std::span<const Value> args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  const std::array<Value, sizeof...(Args)> values{Value(args)...};
  return Sprintf(format, values);
}

}  // namespace trevalon::log
