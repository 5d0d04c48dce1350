#include "lorawan-phy/mhdr.h"

#include "lorawan-phy/errors.h"

namespace trevalon::phy {

Result<std::uint8_t> MHDR::Marshal() const {
  const auto m_type = static_cast<std::uint8_t>(MType);
  const auto major = static_cast<std::uint8_t>(Major);
  if (m_type > 7) return Err(ErrorCode::kMTypeRange);
  if (major > 3) return Err(ErrorCode::kMajorRange);
  return static_cast<std::uint8_t>(m_type << 5 | major);
}

void MHDR::Unmarshal(std::uint8_t byte) {
  MType = static_cast<phy::MType>(byte >> 5);
  Major = static_cast<phy::Major>(byte & 0x03);
}

}  // namespace trevalon::phy
