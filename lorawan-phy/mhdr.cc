#include "lorawan-phy/mhdr.h"

#include "lorawan-phy/errors.h"

namespace trevalon::phy {

Result<std::uint8_t> MHDR::Marshal() const {
  std::uint8_t byte = 0;
  if (auto code = internal::HeaderByte(*this, byte)) return Err(*code);
  return byte;
}

void MHDR::Unmarshal(std::uint8_t byte) {
  MType = static_cast<phy::MType>(byte >> 5);
  Major = static_cast<phy::Major>(byte & 0x03);
}

}  // namespace trevalon::phy
