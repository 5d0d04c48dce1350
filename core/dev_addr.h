// The 32-bit device address DevAddr with its prefix arithmetic, and the address prefix
// DevAddrPrefix (an address and the number of its leading bits that count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fixed_bytes.h"
#include "utils/errors/error.h"

namespace trevalon::core {

struct DevAddrPrefix;

// Text: 8 upper-case hex digits, "" for the zero address.
struct DevAddr : FixedBytes<DevAddr, DevAddr, 4> {
  using FixedBytes::FixedBytes;
  static constexpr std::string_view kName = "DevAddr";
  static constexpr std::string_view kLengthName = "DevAddr";

  // The leading `bits` bits of this address, every other bit zero; a negative count, or one of 32
  // or more, keeps the whole address.
  DevAddr Mask(std::int64_t bits) const;
  // The leading Length bits of the prefix's address followed by the remaining bits of this one.
  DevAddr WithPrefix(const DevAddrPrefix& prefix) const;
  // Whether this address agrees with the prefix's address in the prefix's leading Length bits.
  bool HasPrefix(const DevAddrPrefix& prefix) const;
};

// Parses 8 hex digits of either case, or "" for the zero address; on failure the zero address and
// "Invalid input: %s is not hex".
[[nodiscard]] Result<DevAddr> ParseDevAddr(std::string_view text);

// Text "%s/%d" (the address as 8 hex digits, also when zero, then Length); binary and protobuf
// field form: 5 bytes, the low eight bits of Length, then the address bytes.
struct DevAddrPrefix {
  static constexpr std::size_t kLength = 5;
  static constexpr bool kJSONAsText = true;
  static constexpr std::string_view kName = "DevAddrPrefix";

  core::DevAddr DevAddr;
  std::int64_t Length = 0;

  std::string String() const;
  std::string MarshalText() const;
  // ParseDevAddrPrefix of the text; on failure ("Invalid Prefix") the value stays as it was.
  Error UnmarshalText(std::string_view text);

  std::vector<std::uint8_t> Bytes() const;
  std::vector<std::uint8_t> MarshalBinary() const;
  // Exactly 5 bytes, else "vkl/core: Invalid length for DevAddrPrefix" and the value stays as it
  // was; the address is masked to the length read.
  Error UnmarshalBinary(std::span<const std::uint8_t> data);

  constexpr std::size_t Size() const noexcept { return kLength; }
  Result<std::vector<std::uint8_t>> Marshal() const;
  // Writes the 5 bytes at the start of `out` and returns 5; fails without writing when `out` is
  // shorter.
  Result<std::size_t> MarshalTo(std::span<std::uint8_t> out) const;
  // Clears the prefix, then acts as UnmarshalBinary.
  Error Unmarshal(std::span<const std::uint8_t> data);

  friend bool operator==(const DevAddrPrefix&, const DevAddrPrefix&) noexcept = default;
};

// Reads the leftmost "<8 hex digits>/<decimal digits>" anywhere in the text (of a longer run of hex
// digits only the last eight count), with the address masked to the length (a length of 32 or
// more keeps it whole). No match, or a length above 255, fails with "Invalid Prefix" and the zero
// prefix.
[[nodiscard]] Result<DevAddrPrefix> ParseDevAddrPrefix(std::string_view text);

}  // namespace trevalon::core
