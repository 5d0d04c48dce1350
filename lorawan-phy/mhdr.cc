/*
 * Encodes the MAC header through the shared HeaderByte, turning its code into an error.
 */
#include "lorawan-phy/mhdr.h"

#include "lorawan-phy/errors.h"

namespace trevalon::phy {

Result<std::uint8_t> MHDR::Marshal() const {
  std::uint8_t byte = 0;
  if (auto code = internal::HeaderByte(*this, byte)) return Err(*code);
  return byte;
}

}  // namespace trevalon::phy
