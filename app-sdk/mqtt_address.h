// The broker address that a handler announces, normalised to the MQTT client's broker URL.
#pragma once

#include <string>
#include <string_view>

#include "utils/errors/error.h"

namespace trevalon::sdk {

// "mqtt://host[:port]" gives "tcp://host:port" (1883 by default), "mqtts://host[:port]"
// "ssl://host:port" (8883 by default); without a scheme, a bare host or port 8883 gives ssl and any
// other port tcp. Only the host and port are kept; an IPv6 host is written in brackets. Fails with
// "vkl-sdk: unknown mqtt scheme: %s" for another scheme and with the parser's error
// (`parse "<address>": ...`) for an address that is not a URL.
[[nodiscard]] Result<std::string> CleanMQTTAddress(std::string_view address);

}  // namespace trevalon::sdk
