/*
 * Parses and resolves http and https URLs with libcurl's URL API and percent-encodes IDs for use
 * in paths. ParseURL and ResolveReference fill a curl handle and pass it to Describe, which copies
 * the parts out in the form that URL::SameOrigin compares with plain equality: lower-case scheme
 * and host, and a port that is filled in. EscapeSegment works alone, without curl.
 */
#include "account-lib/util/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "core/format/format.h"

namespace trevalon::account::util {
namespace {

struct FreeURL {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Handle = std::unique_ptr<CURLU, FreeURL>;

Error ParseError(std::string_view text, CURLUcode code) {
  return Error::New("parse " + core::format::Quote(text) + ": " + curl_url_strerror(code));
}

std::string Lower(std::string s) {
  // Takes unsigned char because std::tolower is undefined for negative values, which a plain char
  // may hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  return s;
}

// Reads the parts of a parsed handle; `text` names the input in error texts.
Result<URL> Describe(CURLU* u, std::string_view text) {
  URL out;
  struct Part {
    CURLUPart part;
    std::string* into;
    unsigned flags;
  };
  // With CURLU_DEFAULT_PORT an https URL without a port reports 443 and so matches one that spells
  // it out.
  const Part parts[] = {{CURLUPART_URL, &out.text, 0},
                        {CURLUPART_SCHEME, &out.scheme, 0},
                        {CURLUPART_HOST, &out.host, 0},
                        {CURLUPART_PORT, &out.port, CURLU_DEFAULT_PORT}};
  for (const Part& p : parts) {
    char* value = nullptr;
    if (CURLUcode rc = curl_url_get(u, p.part, &value, p.flags); rc != CURLUE_OK) {
      return ParseError(text, rc);
    }
    *p.into = value;
    curl_free(value);
  }
  out.scheme = Lower(std::move(out.scheme));
  out.host = Lower(std::move(out.host));
  // curl can also accept other schemes, such as ftp, so they are turned away here.
  if (out.scheme != "http" && out.scheme != "https") {
    return ParseError(text, CURLUE_UNSUPPORTED_SCHEME);
  }
  return out;
}

}  // namespace

Result<URL> ParseURL(std::string_view text) {
  Handle u(curl_url());
  // curl needs a terminated string, which a string_view does not promise.
  const std::string input(text);
  if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, input.c_str(), 0); rc != CURLUE_OK) {
    return ParseError(text, rc);
  }
  return Describe(u.get(), text);
}

Result<URL> ResolveReference(const URL& base, std::string_view reference) {
  Handle u(curl_url());
  if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, base.text.c_str(), 0); rc != CURLUE_OK) {
    return ParseError(base.text, rc);
  }
  // With a URL already set, a relative reference is resolved against it.
  const std::string input(reference);
  if (!input.empty()) {
    if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, input.c_str(), 0); rc != CURLUE_OK) {
      return ParseError(reference, rc);
    }
  } else {
    // An empty reference means the base itself without its fragment; path and query stay.
    curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
  }
  return Describe(u.get(), reference);
}

std::string EscapeSegment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // ".." would climb out of the path, so its dots are encoded, while "v1.2" keeps its dot.
  const bool only_dots =
      !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '.'; });
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '~' || (c == '.' && !only_dots);
    if (keep) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High nibble first: '/' is 0x2F, giving "%2F".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace trevalon::account::util
