// The AES-128 keys of LoRaWAN: AES128Key and its three kinds AppKey (a device's application key),
// AppSKey (the application session key) and NwkSKey (the network session key). Text: 32
// upper-case hex digits, "" for the empty key.
#pragma once

#include <string_view>

#include "core/fixed_bytes.h"

namespace trevalon::core {

struct AES128Key : FixedBytes<AES128Key, AES128Key, 16> {
  using FixedBytes::FixedBytes;
  static constexpr std::string_view kName = "AES128Key";
  static constexpr std::string_view kLengthName = "AES128Key";
};

struct AppKey : FixedBytes<AppKey, AES128Key, 16> {
  using FixedBytes::FixedBytes;
  static constexpr std::string_view kName = "AppKey";
  static constexpr std::string_view kLengthName = "AES128Key";
};

struct AppSKey : FixedBytes<AppSKey, AES128Key, 16> {
  using FixedBytes::FixedBytes;
  static constexpr std::string_view kName = "AppSKey";
  static constexpr std::string_view kLengthName = "AES128Key";
};

struct NwkSKey : FixedBytes<NwkSKey, AES128Key, 16> {
  using FixedBytes::FixedBytes;
  static constexpr std::string_view kName = "NwkSKey";
  static constexpr std::string_view kLengthName = "AES128Key";
};

// Parses 32 hex digits of either case, or "" for the empty key; on failure the empty key and
// "Invalid input: %s is not hex".
[[nodiscard]] Result<AES128Key> ParseAES128Key(std::string_view text);

}  // namespace trevalon::core
