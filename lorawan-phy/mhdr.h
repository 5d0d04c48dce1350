// The MAC header of a LoRaWAN 1.0 frame: its message type (top three bits of the first byte) and
// the major version of the frame format (low two bits); the three bits between are RFU.
#pragma once

#include <cstdint>
#include <optional>

#include "lorawan-phy/errors.h"
#include "utils/errors/error.h"

namespace trevalon::phy {

// Any 8-bit value can be held; only 0 to 7 can be encoded.
enum class MType : std::uint8_t {
  kJoinRequest = 0,
  kJoinAccept = 1,
  kUnconfirmedDataUp = 2,
  kUnconfirmedDataDown = 3,
  kConfirmedDataUp = 4,
  kConfirmedDataDown = 5,
  kRFU = 6,
  kProprietary = 7,
};

// Any 8-bit value can be held; only 0 to 3 can be encoded.
enum class Major : std::uint8_t {
  kLoRaWANR1 = 0,
};

// The direction byte of the MIC and cipher blocks.
enum class Direction : std::uint8_t {
  kUplink = 0,
  kDownlink = 1,
};

// Join requests and the two data-up types are uplinks; every other type counts as a downlink.
constexpr Direction DirectionOf(MType m_type) {
  return m_type == MType::kJoinRequest || m_type == MType::kUnconfirmedDataUp ||
                 m_type == MType::kConfirmedDataUp
             ? Direction::kUplink
             : Direction::kDownlink;
}

// Whether frames of this type carry a MACPayload (types 2 to 6; type 6 is RFU in LoRaWAN 1.0 and
// is read as a data frame).
constexpr bool IsDataMType(MType m_type) {
  return m_type >= MType::kUnconfirmedDataUp && m_type <= MType::kRFU;
}

struct MHDR {
  phy::MType MType = MType::kJoinRequest;
  phy::Major Major = Major::kLoRaWANR1;

  // The header byte; ErrorCode::kMTypeRange or ErrorCode::kMajorRange for a value that does not fit
  // its bits.
  [[nodiscard]] Result<std::uint8_t> Marshal() const;
  // Reads the header byte (the RFU bits are dropped).
  constexpr void Unmarshal(std::uint8_t byte) {
    MType = static_cast<phy::MType>(byte >> 5);
    Major = static_cast<phy::Major>(byte & 0x03);
  }

  friend bool operator==(const MHDR&, const MHDR&) = default;
};

namespace internal {
// The header byte of MHDR::Marshal into `out`, or the code of its error.
[[nodiscard]] constexpr std::optional<ErrorCode> HeaderByte(const MHDR& m, std::uint8_t& out) {
  const auto m_type = static_cast<std::uint8_t>(m.MType);
  const auto major = static_cast<std::uint8_t>(m.Major);
  if (m_type > 7) return ErrorCode::kMTypeRange;
  if (major > 3) return ErrorCode::kMajorRange;
  out = static_cast<std::uint8_t>(m_type << 5 | major);
  return std::nullopt;
}
}  // namespace internal

}  // namespace trevalon::phy
