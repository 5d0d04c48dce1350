// The 64-bit extended unique identifiers: EUI64 and its two kinds AppEUI (an application) and
// DevEUI (a device). Text: 16 upper-case hex digits, "" for the zero EUI.
#pragma once

#include <string_view>

#include "core/fixed_bytes.h"

namespace trevalon::core {

struct EUI64 : FixedBytes<EUI64, EUI64, 8> {
  using FixedBytes::FixedBytes;
  static constexpr std::string_view kName = "EUI64";
  static constexpr std::string_view kLengthName = "EUI64";
};

struct AppEUI : FixedBytes<AppEUI, EUI64, 8> {
  using FixedBytes::FixedBytes;
  static constexpr std::string_view kName = "AppEUI";
  static constexpr std::string_view kLengthName = "EUI64";
};

struct DevEUI : FixedBytes<DevEUI, EUI64, 8> {
  using FixedBytes::FixedBytes;
  static constexpr std::string_view kName = "DevEUI";
  static constexpr std::string_view kLengthName = "EUI64";
};

// Parses 16 hex digits of either case, or "" for the zero EUI; on failure the zero EUI and
// "Invalid input: %s is not hex".
[[nodiscard]] Result<EUI64> ParseEUI64(std::string_view text);

}  // namespace trevalon::core
