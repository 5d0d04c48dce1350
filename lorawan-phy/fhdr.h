// The frame header of a data frame: device address, frame control, the frame counter and the MAC
// commands of FOpts. On the air the counter is its low 16 bits and the control byte ends in the
// length of FOpts (FOptsLen), which the encoder computes and the decoder checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/dev_addr.h"
#include "lorawan-phy/byte_io.h"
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

inline constexpr std::size_t kMinFHDRSize = 7;
inline constexpr std::size_t kMaxFOptsSize = 15;

// The bits of the frame control byte.
inline constexpr std::uint8_t kADR = 0x80;
inline constexpr std::uint8_t kADRACKReq = 0x40;
inline constexpr std::uint8_t kACK = 0x20;
inline constexpr std::uint8_t kFPending = 0x10;
inline constexpr std::uint8_t kFOptsLen = 0x0F;

// The encoded size of a header with these FOpts (commands as MACCommandsSize takes them) into
// `size`; ErrorCode::kFOptsTooLong and the codes of MACCommandsSize.
template <class Command>
[[nodiscard, gnu::always_inline]] inline std::optional<ErrorCode> FHDRSize(
    std::span<const Command> f_opts, Direction direction, std::size_t& size) {
  std::size_t f_opts_size = 0;
  if (auto code = MACCommandsSize(f_opts, direction, f_opts_size)) return code;
  if (f_opts_size > kMaxFOptsSize) return ErrorCode::kFOptsTooLong;
  size = kMinFHDRSize + f_opts_size;
  return std::nullopt;
}
// The frame control byte of the flags and FOptsLen.
constexpr std::uint8_t FCtrlByte(const FCtrl& f_ctrl, std::size_t f_opts_len) {
  return static_cast<std::uint8_t>((f_ctrl.ADR ? kADR : 0) | (f_ctrl.ADRACKReq ? kADRACKReq : 0) |
                                   (f_ctrl.ACK ? kACK : 0) | (f_ctrl.FPending ? kFPending : 0) |
                                   f_opts_len);
}
// Writes a header whose FOpts FHDRSize accepted, so that their length fits FOptsLen.
template <class Command>
[[gnu::always_inline]] inline void WriteFHDR(const core::DevAddr& dev_addr,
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
[[nodiscard]] inline Error ReadFHDR(Reader& r, Direction direction, FHDR& out) {
  core::DevAddr dev_addr;
  std::uint8_t f_ctrl = 0;
  std::uint32_t f_cnt = 0;
  if (!r.TakeReversed(dev_addr) || !r.TakeByte(f_ctrl) || !r.TakeLittleEndian(2, f_cnt)) {
    return Err(ErrorCode::kFHDRTooShort);
  }
  std::span<const std::uint8_t> f_opts_bytes;
  if (!r.Take(f_ctrl & kFOptsLen, f_opts_bytes)) return Err(ErrorCode::kFOptsTooShort);
  // The commands first: they are the last check, and ReadMACCommands leaves `out` unchanged when
  // it fails. A header without FOpts (most frames) keeps the list's storage.
  if (f_opts_bytes.empty()) {
    out.FOpts.clear();
  } else {
    TREVALON_RETURN_IF_ERROR(ReadMACCommands(f_opts_bytes, direction, out.FOpts));
  }
  out.DevAddr = dev_addr;
  out.FCtrl = FCtrl{
      .ADR = (f_ctrl & kADR) != 0,
      .ADRACKReq = (f_ctrl & kADRACKReq) != 0,
      .ACK = (f_ctrl & kACK) != 0,
      .FPending = (f_ctrl & kFPending) != 0,
  };
  out.FCnt = f_cnt;
  return Error();
}

}  // namespace internal

}  // namespace trevalon::phy
