// The message integrity code of a frame: the first four bytes of an AES-CMAC. A data frame's CMAC
// runs over the block B0 (direction, DevAddr, the full 32-bit FCnt, the message length) and the
// frame without its MIC, under the NwkSKey; a join request's and a clear join accept's run over the
// frame without its MIC, under the AppKey.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/dev_addr.h"
#include "core/keys.h"
#include "lorawan-phy/byte_io.h"
#include "lorawan-phy/crypto.h"
#include "lorawan-phy/errors.h"
#include "lorawan-phy/mac_payload.h"
#include "lorawan-phy/mhdr.h"
#include "lorawan-phy/phy_payload.h"
#include "utils/errors/error.h"

namespace trevalon::phy {

// The MIC that the frame should carry under `key`; the direction comes from the message type.
// Fails with ErrorCode::kMICOfRawPayload for raw bytes (an enciphered join accept, a proprietary
// frame), ErrorCode::kFrameTooLongForMIC for a data frame of more than 255 bytes without its MIC,
// ErrorCode::kCrypto, or the errors of PHYPayload::Marshal.
[[nodiscard]] Result<MIC> ComputeMIC(const PHYPayload& p, const core::AES128Key& key);

namespace internal {
inline constexpr std::size_t kB0Size = 16;
inline constexpr std::size_t kMaxMICMessage = 255;  // the length byte of B0

// The first four bytes of the AES-CMAC of `data`; ErrorCode::kCrypto.
[[nodiscard]] inline Result<MIC> CMACMIC(const core::AES128Key& key,
                                         std::span<const std::uint8_t> data) {
  Block cmac;
  if (!CMAC(key, data, cmac)) return Err(ErrorCode::kCrypto);
  return MIC{cmac[0], cmac[1], cmac[2], cmac[3]};
}
}  // namespace internal

// The MIC of the data frame of `mhdr` and `payload`, exactly as ComputeMIC gives it for a record
// that holds them, encoded into a buffer on the stack: ErrorCode::kPayloadKind for a type without
// a MACPayload, besides the errors of ComputeMIC for a data frame.
template <class Command>
[[nodiscard]] Result<MIC> ComputeMIC(const MHDR& mhdr,
                                     const MACPayloadRef<Command>& payload,
                                     const core::AES128Key& key) {
  std::uint8_t header = 0;
  if (auto code = internal::HeaderByte(mhdr, header)) return Err(*code);
  if (!IsDataMType(mhdr.MType)) return Err(ErrorCode::kPayloadKind);
  const Direction direction = DirectionOf(mhdr.MType);
  std::size_t size = 0;
  if (auto code = internal::MACPayloadSize(payload, direction, size)) return Err(*code);
  const std::size_t message_length = 1 + size;
  if (message_length > internal::kMaxMICMessage) return Err(ErrorCode::kFrameTooLongForMIC);
  // B0 and the message in one buffer, so that OpenSSL is fed once.
  std::array<std::uint8_t, internal::kB0Size + internal::kMaxMICMessage> buffer;
  const std::span<std::uint8_t> all = std::span(buffer).first(internal::kB0Size + message_length);
  internal::WriteFrameBlock(all.first<internal::kB0Size>(),
                            0x49,
                            static_cast<std::uint8_t>(direction),
                            payload.DevAddr,
                            payload.FCnt,
                            static_cast<std::uint8_t>(message_length));
  internal::Writer w(all.subspan(internal::kB0Size));
  w.Byte(header);
  internal::WriteMACPayload(payload, w);
  return internal::CMACMIC(key, all);
}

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
