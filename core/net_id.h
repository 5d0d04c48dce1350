// The 3-byte LoRaWAN network identifier. Text: 6 upper-case hex digits, "" for the zero NetID.
#pragma once

#include <string_view>

#include "core/fixed_bytes.h"

namespace trevalon::core {

struct NetID : FixedBytes<NetID, NetID, 3> {
  using FixedBytes::FixedBytes;
  static constexpr std::string_view kName = "NetID";
  static constexpr std::string_view kLengthName = "NetID";
  static constexpr bool kPlainLengthError = true;
};

}  // namespace trevalon::core
