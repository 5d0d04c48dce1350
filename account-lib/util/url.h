// The URLs of account-server requests: parsing into scheme, host and port, resolving a Location
// value as a reference against the URL that answered, and escaping IDs as single path segments.
#pragma once

#include <string>
#include <string_view>

#include "utils/errors/error.h"

namespace trevalon::account::util {

struct URL {
  std::string text;    // the whole URL, normalised
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::string port;    // explicit or the scheme's default

  // Same scheme, host and port: where a request's credentials may go.
  bool SameOrigin(const URL& that) const {
    return scheme == that.scheme && host == that.host && port == that.port;
  }
};

// An absolute http or https URL; anything else fails with "parse %q: " and the reason.
[[nodiscard]] Result<URL> ParseURL(std::string_view text);

// The reference (an absolute URL, an absolute path or a relative path) resolved against `base`.
[[nodiscard]] Result<URL> ResolveReference(const URL& base, std::string_view reference);

// The text as one path segment: every byte but letters, digits, "-", "_" and "~" is
// percent-encoded, and so is "." in a segment of dots only, so an ID cannot reach another path.
std::string EscapeSegment(std::string_view text);

}  // namespace trevalon::account::util
