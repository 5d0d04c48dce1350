// A whole LoRaWAN 1.0 frame (PHY payload): the MAC header, one payload whose kind follows the
// message type, and the 4-byte MIC. Join accepts and proprietary frames are read as raw bytes: a
// join accept stays enciphered until DecipherJoinAccept is asked for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "lorawan-phy/join_accept.h"
#include "lorawan-phy/join_request.h"
#include "lorawan-phy/mac_payload.h"
#include "lorawan-phy/mhdr.h"
#include "utils/errors/error.h"

namespace trevalon::phy {

// Bytes taken as they stand: an enciphered join accept, or the payload of a proprietary frame.
struct RawPayload {
  std::vector<std::uint8_t> Bytes{};

  friend bool operator==(const RawPayload&, const RawPayload&) = default;
};

// The payload between the MAC header and the MIC; std::monostate when there is none.
using Payload =
    std::variant<std::monostate, MACPayload, JoinRequestPayload, JoinAcceptPayload, RawPayload>;

using MIC = std::array<std::uint8_t, 4>;

struct PHYPayload {
  static constexpr std::size_t kMinSize = 5;

  phy::MHDR MHDR{};
  phy::Payload Payload{};
  phy::MIC MIC{};

  // The frame's bytes with the MIC as it stands (nothing is computed or ciphered). Fails with
  // ErrorCode::kNoPayload for no payload, ErrorCode::kPayloadKind when the kind does not suit the
  // message type (a MACPayload needs type 2 to 6, a join request 0, a clear join accept 1; raw
  // bytes suit any), or with the error of a value that does not fit its field.
  [[nodiscard]] Result<std::vector<std::uint8_t>> Marshal() const;
  // Reads a frame: type 0 as a join request, 2 to 6 as a data frame (FOpts read in the direction of
  // the type), 1 and 7 as raw bytes. Fewer than 5 bytes fail with ErrorCode::kPHYPayloadTooShort;
  // on any failure the record keeps what it held, and a payload of the right kind is reused.
  [[nodiscard]] Error Unmarshal(std::span<const std::uint8_t> data);

  friend bool operator==(const PHYPayload&, const PHYPayload&) = default;
};

namespace internal {
// ErrorCode::kNoPayload or ErrorCode::kPayloadKind when the payload cannot go with the message
// type.
[[nodiscard]] Error CheckPayloadKind(const PHYPayload& p);
}  // namespace internal

}  // namespace trevalon::phy
