// The frame header of a data frame: device address, frame control, the frame counter and the MAC
// commands of FOpts. On the air the counter is its low 16 bits and the control byte ends in the
// length of FOpts (FOptsLen), which the encoder computes and the decoder checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/types/dev_addr.h"
#include "lorawan-phy/errors.h"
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

inline constexpr std::size_t kMinFHDRSize = 7;
inline constexpr std::size_t kMaxFOptsSize = 15;

// The encoded size of a header with these FOpts (commands as MACCommandsSize takes them) into
// `size`; ErrorCode::kFOptsTooLong and the codes of MACCommandsSize.
template <class Command>
[[nodiscard]] std::optional<ErrorCode> FHDRSize(std::span<const Command> f_opts,
                                                Direction direction,
                                                std::size_t& size) {
  std::size_t f_opts_size = 0;
  if (auto code = MACCommandsSize(f_opts, direction, f_opts_size)) return code;
  if (f_opts_size > kMaxFOptsSize) return ErrorCode::kFOptsTooLong;
  size = kMinFHDRSize + f_opts_size;
  return std::nullopt;
}
// The frame control byte of the flags and FOptsLen.
std::uint8_t FCtrlByte(const FCtrl& f_ctrl, std::size_t f_opts_len);
// Writes a header whose FOpts FHDRSize accepted, so that their length fits FOptsLen.
template <class Command>
void WriteFHDR(const core::DevAddr& dev_addr,
               const FCtrl& f_ctrl,
               std::uint32_t f_cnt,
               std::span<const Command> f_opts,
               Writer& w) {
  std::size_t f_opts_len = 0;
  for (const Command& c : f_opts) f_opts_len += 1 + c.Payload.size();
  w.Reversed(dev_addr);
  w.Byte(FCtrlByte(f_ctrl, f_opts_len));
  w.LittleEndian(f_cnt, 2);
  WriteMACCommands(f_opts, w);
}
// Reads a header into `out`; `out` is unchanged on failure (ErrorCode::kFHDRTooShort,
// ErrorCode::kFOptsTooShort, ErrorCode::kMACCommandTooShort).
[[nodiscard]] Error ReadFHDR(Reader& r, Direction direction, FHDR& out);
}  // namespace internal

}  // namespace trevalon::phy
