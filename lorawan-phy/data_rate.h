// The radio data rate of a frame: LoRa modulation with a spreading factor and a bandwidth in kHz,
// or FSK with a bit rate in bit/s. The modulation is kept as text, so a value that names neither
// stays as it was given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevalon::phy {

inline constexpr std::string_view kModulationLoRa = "LORA";
inline constexpr std::string_view kModulationFSK = "FSK";

struct DataRate {
  std::string Modulation;
  std::int64_t SpreadingFactor = 0;
  std::int64_t Bandwidth = 0;
  std::int64_t BitRate = 0;

  friend bool operator==(const DataRate&, const DataRate&) = default;
};

}  // namespace trevalon::phy
