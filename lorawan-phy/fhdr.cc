/*
 * Packs the frame control byte and decodes a frame header. ReadFHDR reads into locals first and
 * assigns to the caller's header only when nothing can fail any more.
 */
#include "lorawan-phy/fhdr.h"

#include "lorawan-phy/byte_io.h"
#include "lorawan-phy/errors.h"

namespace trevalon::phy::internal {

namespace {

constexpr std::uint8_t kADR = 0x80;
constexpr std::uint8_t kADRACKReq = 0x40;
constexpr std::uint8_t kACK = 0x20;
constexpr std::uint8_t kFPending = 0x10;
constexpr std::uint8_t kFOptsLen = 0x0F;

}  // namespace

// ADR and ACK with 3 bytes of FOpts give 0x80 | 0x20 | 3 = 0xA3. The length isn't masked: 16 would
// set the FPending bit, so it must be at most 15.
std::uint8_t FCtrlByte(const FCtrl& f_ctrl, std::size_t f_opts_len) {
  return static_cast<std::uint8_t>((f_ctrl.ADR ? kADR : 0) | (f_ctrl.ADRACKReq ? kADRACKReq : 0) |
                                   (f_ctrl.ACK ? kACK : 0) | (f_ctrl.FPending ? kFPending : 0) |
                                   f_opts_len);
}

Error ReadFHDR(Reader& r, Direction direction, FHDR& out) {
  core::DevAddr dev_addr;
  std::uint8_t f_ctrl = 0;
  std::uint32_t f_cnt = 0;
  if (!r.TakeReversed(dev_addr) || !r.TakeByte(f_ctrl) || !r.TakeLittleEndian(2, f_cnt)) {
    return Err(ErrorCode::kFHDRTooShort);
  }
  std::span<const std::uint8_t> f_opts_bytes;
  // The low four bits are the length of FOpts: 0xA3 asks for 3 bytes.
  if (!r.Take(f_ctrl & kFOptsLen, f_opts_bytes)) return Err(ErrorCode::kFOptsTooShort);
  // The commands first: they are the last check, and ReadMACCommands leaves `out` unchanged when
  // it fails. A header without FOpts (most frames) keeps the list's storage.
  if (f_opts_bytes.empty()) {
    out.FOpts.clear();
  } else if (auto err = ReadMACCommands(f_opts_bytes, direction, out.FOpts); err) {
    return err;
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

}  // namespace trevalon::phy::internal
