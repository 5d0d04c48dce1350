// The ciphering of LoRaWAN 1.0 frames. The FRMPayload is XORed with an AES-128 keystream over the
// blocks A_i (direction, DevAddr, the full 32-bit FCnt, block index i from 1), so the operation is
// its own inverse. A join accept is enciphered, with its MIC, by AES decryption under the AppKey,
// so that a device deciphers it with AES encryption.
#pragma once

#include <cstdint>
#include <span>

#include "core/dev_addr.h"
#include "core/keys.h"
#include "lorawan-phy/mhdr.h"
#include "lorawan-phy/phy_payload.h"
#include "utils/errors/error.h"

namespace trevalon::phy {

// Ciphers `data` in place; the same call enciphers and deciphers. More than 255 blocks (4080
// bytes) fail with ErrorCode::kFRMPayloadTooLong; OpenSSL failures with ErrorCode::kCrypto. On
// failure `data` is unchanged.
[[nodiscard]] Error CipherFRMPayload(std::span<std::uint8_t> data,
                                     const core::AES128Key& key,
                                     Direction direction,
                                     const core::DevAddr& dev_addr,
                                     std::uint32_t f_cnt);

// Ciphers the FRMPayload of a data frame with the direction of its message type and the address
// and counter of its header, whatever its port (the caller picks the key). Fails with
// ErrorCode::kNoPayload, ErrorCode::kCipherNeedsMACPayload for another kind of payload,
// ErrorCode::kPayloadKind, or the errors above; on failure the frame is unchanged.
[[nodiscard]] Error CipherFRMPayload(PHYPayload& p, const core::AES128Key& key);

// Turns a clear join accept (message type 1, a JoinAcceptPayload) and its MIC as they stand into
// the enciphered RawPayload and MIC of the air. Fails with ErrorCode::kJoinAcceptNotClear, the
// errors of JoinAcceptPayload::Marshal or ErrorCode::kCrypto; on failure the frame is unchanged.
[[nodiscard]] Error EncipherJoinAccept(PHYPayload& p, const core::AES128Key& key);

// Turns an enciphered join accept (message type 1, a RawPayload of 12 or 28 bytes) into its clear
// JoinAcceptPayload and MIC; the MIC is not checked here. Fails with
// ErrorCode::kJoinAcceptNotEnciphered, ErrorCode::kEncipheredJoinAcceptLength or
// ErrorCode::kCrypto; on failure the frame is unchanged.
[[nodiscard]] Error DecipherJoinAccept(PHYPayload& p, const core::AES128Key& key);

}  // namespace trevalon::phy
