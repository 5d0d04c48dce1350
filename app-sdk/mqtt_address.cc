#include "app-sdk/mqtt_address.h"

#include <algorithm>
#include <cctype>

#include "core/format/format.h"

namespace trevalon::sdk {
namespace {

Error ParseError(std::string_view url, std::string_view reason) {
  return Error::New("parse " + core::format::Quote(url) + ": " + std::string(reason));
}

// ":" followed by digits only, or nothing.
bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port.front() != ':') return false;
  return std::all_of(port.begin() + 1, port.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

struct HostPort {
  std::string host;  // without brackets
  std::string port;  // empty when none
};

// The host and port of a URL's authority, as a URL parser reads them.
Result<HostPort> SplitAuthority(std::string_view url, std::string_view authority) {
  // The last '@' ends the user information, so an earlier one counts as part of it.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  // Brackets are handled before colons are searched: "[::1]:1883" gives host "::1" and port
  // ":1883". Whatever follows the bracket must pass the port check.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return ParseError(url, "missing ']' in host");
    host = authority.substr(1, close - 1);
    port = authority.substr(close + 1);
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon);
  }
  if (!ValidOptionalPort(port)) {
    return ParseError(url, "invalid port " + core::format::Quote(port) + " after host");
  }
  // The leading colon is cut off. "host:" therefore has an empty port and gets the default like
  // "host".
  return HostPort{.host = std::string(host),
                  .port = port.empty() ? "" : std::string(port.substr(1))};
}

}  // namespace

Result<std::string> CleanMQTTAddress(std::string_view address) {
  std::string url(address);
  if (url.find("://") == std::string::npos) url = "detect://" + url;

  const std::size_t sep = url.find("://");
  std::string scheme = url.substr(0, sep);
  if (scheme.empty()) return ParseError(url, "missing protocol scheme");
  const bool valid_scheme =
      std::isalpha(static_cast<unsigned char>(scheme.front())) != 0 &&
      std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
      });
  if (!valid_scheme) return ParseError(url, "first path segment in URL cannot contain colon");
  // Schemes compare without regard to case, so "MQTTS" is accepted.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });

  std::string_view rest = std::string_view(url).substr(sep + 3);
  TREVALON_ASSIGN_OR_RETURN(auto parts,
                            SplitAuthority(url, rest.substr(0, rest.find_first_of("/?#"))));

  // Checked after the authority, so a malformed port is reported before an unknown scheme.
  if (scheme != "mqtt" && scheme != "mqtts" && scheme != "detect") {
    return Error::New("vkl-sdk: unknown mqtt scheme: " + scheme);
  }
  std::string port = parts.port;
  std::string out_scheme;
  if (scheme == "mqtt") {
    out_scheme = "tcp";
  } else if (scheme == "mqtts") {
    out_scheme = "ssl";
  } else {
    // With "detect" the port decides: none or 8883 means ssl, any other means tcp.
    out_scheme = port.empty() || port == "8883" ? "ssl" : "tcp";
  }
  // Needs out_scheme, so it must follow the choice above.
  if (port.empty()) port = out_scheme == "tcp" ? "1883" : "8883";
  // A host with colons is an IPv6 address: brackets keep the port apart.
  const std::string host =
      parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
  return out_scheme + "://" + host + ":" + port;
}

}  // namespace trevalon::sdk
