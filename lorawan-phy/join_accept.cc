/*
 * Converts a join-accept payload to and from its bytes, 12 without a CF list and 28 with one.
 * Encoding goes through JoinAcceptSize, which makes the range checks, and then WriteJoinAccept,
 * which relies on them.
 */
#include "lorawan-phy/join_accept.h"

#include <utility>

#include "lorawan-phy/byte_io.h"
#include "lorawan-phy/errors.h"

namespace trevalon::phy {

namespace {

constexpr std::uint32_t kFrequencyStep = 100;
// Frequencies travel as 24-bit counts of 100 Hz, so the first that doesn't fit is 1677721600 Hz,
// which still fits 32 bits.
constexpr std::uint32_t kFrequencyLimit = (1U << 24) * kFrequencyStep;

}  // namespace

Result<std::vector<std::uint8_t>> JoinAcceptPayload::Marshal() const {
  TREVALON_ASSIGN_OR_RETURN(auto size, internal::JoinAcceptSize(*this));
  std::vector<std::uint8_t> out(size);
  internal::Writer w(out);
  internal::WriteJoinAccept(*this, w);
  return out;
}

Error JoinAcceptPayload::Unmarshal(std::span<const std::uint8_t> data) {
  // The only check, made before a field is written, so a refused input leaves the payload as it
  // was.
  if (data.size() != kSize && data.size() != kSizeWithCFList)
    return Err(ErrorCode::kJoinAcceptLength);
  internal::Reader r(data);
  // The length is checked: every read below succeeds.
  std::uint8_t settings = 0;
  (void)r.TakeReversed(AppNonce);
  (void)r.TakeReversed(NetID);
  (void)r.TakeReversed(DevAddr);
  (void)r.TakeByte(settings);
  (void)r.TakeByte(RxDelay);
  // A settings byte of 0x35 gives Rx1DROffset 3 and Rx2DR 5; the top bit is dropped.
  DLSettings = phy::DLSettings{
      .Rx1DROffset = static_cast<std::uint8_t>(settings >> 4 & 0x07),
      .Rx2DR = static_cast<std::uint8_t>(settings & 0x0F),
  };
  if (data.size() == kSize) {
    CFList.reset();
    return Error();
  }
  std::vector<std::uint32_t> frequencies(kCFListFrequencies);
  for (std::uint32_t& f : frequencies) {
    (void)r.TakeLittleEndian(3, f);
    f *= kFrequencyStep;
  }
  // Five frequencies take 15 of the 16 list bytes; the last byte is not read.
  CFList = std::move(frequencies);
  return Error();
}

namespace internal {

Result<std::size_t> JoinAcceptSize(const JoinAcceptPayload& p) {
  if (p.DLSettings.Rx1DROffset > 7) return Err(ErrorCode::kRx1DROffsetRange);
  if (p.DLSettings.Rx2DR > 15) return Err(ErrorCode::kRx2DRRange);
  if (!p.CFList) return JoinAcceptPayload::kSize;
  if (p.CFList->size() != JoinAcceptPayload::kCFListFrequencies)
    return Err(ErrorCode::kCFListLength);
  for (std::uint32_t f : *p.CFList) {
    if (f % kFrequencyStep != 0 || f >= kFrequencyLimit) return Err(ErrorCode::kCFListFrequency);
  }
  return JoinAcceptPayload::kSizeWithCFList;
}

void WriteJoinAccept(const JoinAcceptPayload& p, Writer& w) {
  w.Reversed(p.AppNonce);
  w.Reversed(p.NetID);
  w.Reversed(p.DevAddr);
  // Nothing is masked here: an Rx2DR above 15 would spill into the offset's bits.
  w.Byte(static_cast<std::uint8_t>(p.DLSettings.Rx1DROffset << 4 | p.DLSettings.Rx2DR));
  w.Byte(p.RxDelay);
  if (!p.CFList) return;
  for (std::uint32_t f : *p.CFList) w.LittleEndian(f / kFrequencyStep, 3);
  w.Byte(0);  // RFU
}

}  // namespace internal

}  // namespace trevalon::phy
