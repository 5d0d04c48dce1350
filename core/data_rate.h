// A LoRa data rate: spreading factor and bandwidth in kHz. Its text "SF%dBW%d" is also its binary,
// JSON and protobuf field form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/errors/error.h"

namespace trevalon::core {

struct DataRate {
  static constexpr bool kJSONAsText = true;
  static constexpr std::string_view kName = "DataRate";

  std::uint64_t SpreadingFactor = 0;
  std::uint64_t Bandwidth = 0;

  // "SF%dBW%d"; the zero value prints "SF0BW0".
  std::string String() const;
  std::string GoString() const { return String(); }
  std::vector<std::uint8_t> Bytes() const;

  std::string MarshalText() const { return String(); }
  std::vector<std::uint8_t> MarshalBinary() const { return Bytes(); }
  // ParseDataRate of the text; on failure the value stays as it was.
  Error UnmarshalText(std::string_view text);
  Error UnmarshalBinary(std::span<const std::uint8_t> data);

  // The protobuf field form: the text's bytes.
  std::size_t Size() const { return String().size(); }
  Result<std::vector<std::uint8_t>> Marshal() const { return Bytes(); }
  // Writes the text's bytes at the start of `out` and returns their count; fails without writing
  // when `out` is shorter than Size().
  Result<std::size_t> MarshalTo(std::span<std::uint8_t> out) const;
  // Clears both fields, then parses: after a failure the value is zero.
  Error Unmarshal(std::span<const std::uint8_t> data);

  friend bool operator==(const DataRate&, const DataRate&) = default;
};

// Reads the leftmost "SF(7|8|9|10|11|12)BW(125|250|500)" anywhere in the text ("SF10BW1250" gives
// SF10 and 125 kHz). No match fails with "vkl/core: Invalid DataRate".
[[nodiscard]] Result<DataRate> ParseDataRate(std::string_view text);

}  // namespace trevalon::core
