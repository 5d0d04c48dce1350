/*
 * Encodes a data frame's payload in two steps, measuring with all checks and then writing, both
 * through references to the record's fields.
 */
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

}  // namespace trevalon::phy
