// The payload of a data frame: the frame header, an optional port and the FRMPayload. The
// FRMPayload is one byte string on every port, port 0 included: it is never read as MAC commands
// here (UnmarshalMACCommands does that on request), so ciphering it is a pure byte transformation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lorawan-phy/fhdr.h"
#include "lorawan-phy/mhdr.h"
#include "utils/errors/error.h"

namespace trevalon::phy {

struct MACPayload {
  phy::FHDR FHDR{};
  // Present when the frame carries a port byte; it must be present when FRMPayload is not empty
  // and may be present without it.
  std::optional<std::uint8_t> FPort{};
  // Clear or enciphered, as the caller holds it.
  std::vector<std::uint8_t> FRMPayload{};

  // The bytes between the MAC header and the MIC. Fails with the errors of the frame header and
  // ErrorCode::kFRMPayloadWithoutFPort.
  [[nodiscard]] Result<std::vector<std::uint8_t>> Marshal(Direction direction) const;
  // Reads those bytes; the direction decides the sizes of the FOpts commands. On failure the
  // payload keeps what it held.
  [[nodiscard]] Error Unmarshal(std::span<const std::uint8_t> data, Direction direction);

  friend bool operator==(const MACPayload&, const MACPayload&) = default;
};

namespace internal {
class Writer;

// The encoded size of the MAC header's payload, with the checks of Marshal.
[[nodiscard]] Result<std::size_t> MACPayloadSize(const MACPayload& p, Direction direction);
// Writes a payload that MACPayloadSize accepted.
void WriteMACPayload(const MACPayload& p, Writer& w);
}  // namespace internal

}  // namespace trevalon::phy
