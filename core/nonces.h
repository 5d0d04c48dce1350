// The join nonces: DevNonce (2 bytes, a device's join request) and AppNonce (3 bytes, a join
// accept). Text: upper-case hex digits, "" for the zero nonce.
#pragma once

#include <string_view>

#include "core/fixed_bytes.h"

namespace trevalon::core {

struct DevNonce : FixedBytes<DevNonce, DevNonce, 2> {
  using FixedBytes::FixedBytes;
  static constexpr std::string_view kName = "DevNonce";
  static constexpr std::string_view kLengthName = "DevNonce";
  static constexpr bool kPlainLengthError = true;
};

struct AppNonce : FixedBytes<AppNonce, AppNonce, 3> {
  using FixedBytes::FixedBytes;
  static constexpr std::string_view kName = "AppNonce";
  static constexpr std::string_view kLengthName = "AppNonce";
  static constexpr bool kPlainLengthError = true;
};

}  // namespace trevalon::core
