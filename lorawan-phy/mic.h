// The message integrity code of a frame: the first four bytes of an AES-CMAC. A data frame's CMAC
// runs over the block B0 (direction, DevAddr, the full 32-bit FCnt, the message length) and the
// frame without its MIC, under the NwkSKey; a join request's and a clear join accept's run over the
// frame without its MIC, under the AppKey.
#pragma once

#include <cstdint>
#include <span>

#include "core/types/keys.h"
#include "lorawan-phy/phy_payload.h"
#include "utils/errors/error.h"

namespace trevalon::phy {

// The MIC that the frame should carry under `key`; the direction comes from the message type.
// Fails with ErrorCode::kMICOfRawPayload for raw bytes (an enciphered join accept, a proprietary
// frame), ErrorCode::kFrameTooLongForMIC for a data frame of more than 255 bytes without its MIC,
// ErrorCode::kCrypto, or the errors of PHYPayload::Marshal.
[[nodiscard]] Result<MIC> ComputeMIC(const PHYPayload& p, const core::AES128Key& key);

// Stores the computed MIC in the frame; on failure the frame is unchanged.
[[nodiscard]] Error SetMIC(PHYPayload& p, const core::AES128Key& key);

// Whether the frame's MIC is the one computed under `key`.
[[nodiscard]] Result<bool> ValidateMIC(const PHYPayload& p, const core::AES128Key& key);
// Whether `mic` is the MIC computed for the frame under `key` (the frame's own MIC field is not
// looked at). A `mic` of other than exactly 4 bytes fails with ErrorCode::kMICLength.
[[nodiscard]] Result<bool> ValidateMIC(const PHYPayload& p,
                                       std::span<const std::uint8_t> mic,
                                       const core::AES128Key& key);

}  // namespace trevalon::phy
