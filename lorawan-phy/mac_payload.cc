#include "lorawan-phy/mac_payload.h"

#include "lorawan-phy/byte_io.h"
#include "lorawan-phy/errors.h"

namespace trevalon::phy {

Result<std::vector<std::uint8_t>> MACPayload::Marshal(Direction direction) const {
  std::size_t size = 0;
  if (auto code = internal::MACPayloadSize(RefOf(*this), direction, size)) return Err(*code);
  std::vector<std::uint8_t> out(size);
  internal::Writer w(out);
  internal::WriteMACPayload(RefOf(*this), w);
  return out;
}

Error MACPayload::Unmarshal(std::span<const std::uint8_t> data, Direction direction) {
  internal::Reader r(data);
  // The frame header is read first and is the only part that can fail.
  if (auto err = internal::ReadFHDR(r, direction, FHDR); err) return err;
  std::uint8_t port = 0;
  if (r.TakeByte(port)) {
    FPort = port;
  } else {
    FPort.reset();
  }
  const auto rest = r.TakeRest();
  FRMPayload.assign(rest.begin(), rest.end());
  return Error();
}

}  // namespace trevalon::phy
