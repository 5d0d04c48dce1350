#include "lorawan-phy/fhdr.h"

#include <utility>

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

Result<std::size_t> FHDRSize(const FHDR& h, Direction direction) {
  auto f_opts = MACCommandsSize(h.FOpts, direction);
  if (!f_opts.ok()) return f_opts.error();
  if (*f_opts > kMaxFOptsSize) return Err(ErrorCode::kFOptsTooLong);
  return kMinFHDRSize + *f_opts;
}

void WriteFHDR(const FHDR& h, Writer& w) {
  // FHDRSize has checked FOpts: its length fits the four bits.
  std::size_t f_opts_len = 0;
  for (const MACCommand& c : h.FOpts) f_opts_len += 1 + c.Payload.size();
  w.Reversed(h.DevAddr);
  w.Byte(static_cast<std::uint8_t>((h.FCtrl.ADR ? kADR : 0) | (h.FCtrl.ADRACKReq ? kADRACKReq : 0) |
                                   (h.FCtrl.ACK ? kACK : 0) | (h.FCtrl.FPending ? kFPending : 0) |
                                   f_opts_len));
  w.LittleEndian(h.FCnt, 2);
  WriteMACCommands(h.FOpts, w);
}

Error ReadFHDR(Reader& r, Direction direction, FHDR& out) {
  core::DevAddr dev_addr;
  std::uint8_t f_ctrl = 0;
  std::uint32_t f_cnt = 0;
  if (!r.TakeReversed(dev_addr) || !r.TakeByte(f_ctrl) || !r.TakeLittleEndian(2, f_cnt)) {
    return Err(ErrorCode::kFHDRTooShort);
  }
  std::span<const std::uint8_t> f_opts_bytes;
  if (!r.Take(f_ctrl & kFOptsLen, f_opts_bytes)) return Err(ErrorCode::kFOptsTooShort);
  std::vector<MACCommand> f_opts;
  if (auto err = ReadMACCommands(f_opts_bytes, direction, f_opts); err) return err;
  out.DevAddr = dev_addr;
  out.FCtrl = FCtrl{
      .ADR = (f_ctrl & kADR) != 0,
      .ADRACKReq = (f_ctrl & kADRACKReq) != 0,
      .ACK = (f_ctrl & kACK) != 0,
      .FPending = (f_ctrl & kFPending) != 0,
  };
  out.FCnt = f_cnt;
  out.FOpts = std::move(f_opts);
  return Error();
}

}  // namespace trevalon::phy::internal
