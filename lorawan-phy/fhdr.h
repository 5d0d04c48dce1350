// The frame header of a data frame: device address, frame control, the frame counter and the MAC
// commands of FOpts. On the air the counter is its low 16 bits and the control byte ends in the
// length of FOpts (FOptsLen), which the encoder computes and the decoder checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/types/dev_addr.h"
#include "lorawan-phy/mac_command.h"
#include "lorawan-phy/mhdr.h"
#include "utils/errors/error.h"

namespace trevalon::phy {

// Each flag keeps its LoRaWAN 1.0 bit in both directions: ADRACKReq (bit 6) is RFU in downlinks,
// FPending (bit 4) is RFU in uplinks (later 1.0 revisions put Class B there). Keeping the bits as
// they stand lets every frame re-encode byte for byte.
struct FCtrl {
  bool ADR = false;
  bool ADRACKReq = false;
  bool ACK = false;
  bool FPending = false;

  friend bool operator==(const FCtrl&, const FCtrl&) = default;
};

struct FHDR {
  core::DevAddr DevAddr{};
  phy::FCtrl FCtrl{};
  // The full 32-bit counter; only its low 16 bits are on the air, so a decoded one is below 2^16.
  std::uint32_t FCnt = 0;
  std::vector<MACCommand> FOpts{};

  friend bool operator==(const FHDR&, const FHDR&) = default;
};

namespace internal {
class Reader;
class Writer;

inline constexpr std::size_t kMinFHDRSize = 7;
inline constexpr std::size_t kMaxFOptsSize = 15;

// The encoded size of the header; ErrorCode::kFOptsTooLong and the errors of MarshalMACCommands.
[[nodiscard]] Result<std::size_t> FHDRSize(const FHDR& h, Direction direction);
// Writes a header that FHDRSize accepted.
void WriteFHDR(const FHDR& h, Writer& w);
// Reads a header into `out`; `out` is unchanged on failure (ErrorCode::kFHDRTooShort,
// ErrorCode::kFOptsTooShort, ErrorCode::kMACCommandTooShort).
[[nodiscard]] Error ReadFHDR(Reader& r, Direction direction, FHDR& out);
}  // namespace internal

}  // namespace trevalon::phy
