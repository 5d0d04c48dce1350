/*
 * Turns a join request into its 18 bytes and back; its one writer also serves the frame encoder
 * and the MIC, so they agree on the field order.
 */
#include "lorawan-phy/join_request.h"

#include "lorawan-phy/byte_io.h"
#include "lorawan-phy/errors.h"

namespace trevalon::phy {

std::vector<std::uint8_t> JoinRequestPayload::Marshal() const {
  std::vector<std::uint8_t> out(kSize);
  internal::Writer w(out);
  internal::WriteJoinRequest(*this, w);
  return out;
}

Error JoinRequestPayload::Unmarshal(std::span<const std::uint8_t> data) {
  // Refusing a wrong length before the first read is what leaves the fields untouched on failure.
  if (data.size() != kSize) return Err(ErrorCode::kJoinRequestLength);
  internal::Reader r(data);
  // The length is checked: every read below succeeds.
  (void)r.TakeReversed(AppEUI);
  (void)r.TakeReversed(DevEUI);
  (void)r.TakeReversed(DevNonce);
  return Error();
}

namespace internal {

void WriteJoinRequest(const JoinRequestPayload& p, Writer& w) {
  w.Reversed(p.AppEUI);
  w.Reversed(p.DevEUI);
  w.Reversed(p.DevNonce);
}

}  // namespace internal

}  // namespace trevalon::phy
