// The payload of a data frame: the frame header, an optional port and the FRMPayload. The
// FRMPayload is one byte string on every port, port 0 included: it is never read as MAC commands
// here (UnmarshalMACCommands does that on request), so ciphering it is a pure byte transformation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/dev_addr.h"
#include "lorawan-phy/byte_io.h"
#include "lorawan-phy/errors.h"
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
  // payload keeps what it held. Defined below, so that a frame's decoder reads it in one pass.
  [[nodiscard, gnu::always_inline]] Error Unmarshal(std::span<const std::uint8_t> data,
                                                    Direction direction);

  friend bool operator==(const MACPayload&, const MACPayload&) = default;
};

// A data frame's payload as the encoder and the MIC read it, each field held by reference or
// taken small: a MACPayload record's, or those of a frame kept in another shape, whose FOpts are
// any commands as MACCommandsSize takes them. Encoding and signing such a frame copies nothing.
template <class Command>
struct MACPayloadRef {
  const core::DevAddr& DevAddr;
  phy::FCtrl FCtrl;
  std::uint32_t FCnt;
  std::span<const Command> FOpts;
  std::optional<std::uint8_t> FPort;
  std::span<const std::uint8_t> FRMPayload;
};

inline Error MACPayload::Unmarshal(std::span<const std::uint8_t> data, Direction direction) {
  internal::Reader r(data);
  // The frame header is read first and is the only part that can fail.
  TREVALON_RETURN_IF_ERROR(internal::ReadFHDR(r, direction, FHDR));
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

inline MACPayloadRef<MACCommand> RefOf(const MACPayload& p) {
  return {.DevAddr = p.FHDR.DevAddr,
          .FCtrl = p.FHDR.FCtrl,
          .FCnt = p.FHDR.FCnt,
          .FOpts = p.FHDR.FOpts,
          .FPort = p.FPort,
          .FRMPayload = p.FRMPayload};
}

namespace internal {

// The encoded size of the MAC header's payload into `size`, with the checks of Marshal. This and
// the writers below are inlined, so that measuring and writing a frame is one pass of code.
template <class Command>
[[nodiscard, gnu::always_inline]] inline std::optional<ErrorCode> MACPayloadSize(
    const MACPayloadRef<Command>& p, Direction direction, std::size_t& size) {
  std::size_t header = 0;
  if (auto code = FHDRSize(p.FOpts, direction, header)) return code;
  if (!p.FPort && !p.FRMPayload.empty()) return ErrorCode::kFRMPayloadWithoutFPort;
  size = header + (p.FPort ? 1 : 0) + p.FRMPayload.size();
  return std::nullopt;
}
// Writes a payload that MACPayloadSize accepted.
template <class Command>
[[gnu::always_inline]] inline void WriteMACPayload(const MACPayloadRef<Command>& p, Writer& w) {
  WriteFHDR(p.DevAddr, p.FCtrl, p.FCnt, p.FOpts, w);
  if (p.FPort) w.Byte(*p.FPort);
  w.Bytes(p.FRMPayload);
}

}  // namespace internal

}  // namespace trevalon::phy
