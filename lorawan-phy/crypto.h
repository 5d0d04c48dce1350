// AES-128 and AES-CMAC on OpenSSL 3's EVP interface. The algorithms are fetched once, on first use;
// each thread keeps its own contexts, so a call allocates nothing of its own once its thread has
// made them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "core/dev_addr.h"
#include "core/keys.h"
#include "utils/errors/error.h"

namespace trevalon::phy {

using Block = std::array<std::uint8_t, 16>;

// The AES-CMAC of the parts taken as one message; ErrorCode::kCrypto when OpenSSL fails.
[[nodiscard]] Result<Block> AESCMAC(const core::AES128Key& key,
                                    std::initializer_list<std::span<const std::uint8_t>> parts);

// AES-128 encryption (or decryption) of each 16-byte block of `in` into `out`, which may be `in`
// itself; ErrorCode::kCrypto when OpenSSL fails. Sizes that differ or are not a multiple of 16 are
// a programming error.
[[nodiscard]] Error AESEncryptBlocks(const core::AES128Key& key,
                                     std::span<const std::uint8_t> in,
                                     std::span<std::uint8_t> out);
[[nodiscard]] Error AESDecryptBlocks(const core::AES128Key& key,
                                     std::span<const std::uint8_t> in,
                                     std::span<std::uint8_t> out);

namespace internal {
// The AES-CMAC of `data` into `out`; false when OpenSSL fails.
[[nodiscard]] bool CMAC(const core::AES128Key& key, std::span<const std::uint8_t> data, Block& out);

// Writes the block that the MIC's B0 and the cipher's A_i share: `first`, four zero bytes, the
// direction byte, DevAddr and the full counter least significant byte first, a zero byte, then
// `last`. Written in place byte by byte, which the compiler merges into a few wide stores.
constexpr void WriteFrameBlock(std::span<std::uint8_t, 16> out,
                               std::uint8_t first,
                               std::uint8_t direction,
                               const core::DevAddr& dev_addr,
                               std::uint32_t f_cnt,
                               std::uint8_t last) {
  out[0] = first;
  out[1] = 0;
  out[2] = 0;
  out[3] = 0;
  out[4] = 0;
  out[5] = direction;
  for (std::size_t i = 0; i < 4; ++i) out[6 + i] = dev_addr[3 - i];
  for (std::size_t i = 0; i < 4; ++i) out[10 + i] = static_cast<std::uint8_t>(f_cnt >> (8 * i));
  out[14] = 0;
  out[15] = last;
}

}  // namespace internal

}  // namespace trevalon::phy
