/*
 * Ciphers data payloads and join accepts in place. For data frames, the overload taking a
 * PHYPayload picks the direction, address and counter out of the record and hands them to the one
 * taking bytes, which XORs a keystream over them. The join-accept pair instead runs payload and
 * MIC together through AES in a local buffer and swaps the payload's variant alternative. All of
 * them do what can fail first and write to the caller's data last, which keeps it unchanged on
 * error.
 */
#include "lorawan-phy/cipher.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <variant>

#include "lorawan-phy/byte_io.h"
#include "lorawan-phy/crypto.h"
#include "lorawan-phy/errors.h"

namespace trevalon::phy {

namespace {

constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kMaxBlocks = 255;  // the block index is one byte

}  // namespace

Error CipherFRMPayload(std::span<std::uint8_t> data,
                       const core::AES128Key& key,
                       Direction direction,
                       const core::DevAddr& dev_addr,
                       std::uint32_t f_cnt) {
  // Rounds up to whole blocks: 17 bytes need 2, 4080 need 255, and 4081 need 256, which is
  // refused. Past that limit the buffer would be too small and the one-byte index would wrap.
  const std::size_t blocks = (data.size() + kBlockSize - 1) / kBlockSize;
  if (blocks > kMaxBlocks) return Err(ErrorCode::kFRMPayloadTooLong);
  if (blocks == 0) return Error();
  // The whole keystream in one AES call before any byte of `data` changes, so that a failure
  // leaves it as it was. Only the blocks of the keystream are written and read: A_1, then each
  // A_i a copy of it with its own index.
  std::array<std::uint8_t, kMaxBlocks * kBlockSize> buffer;
  const auto stream = std::span(buffer).first(blocks * kBlockSize);
  internal::WriteFrameBlock(
      stream.first<kBlockSize>(), 0x01, static_cast<std::uint8_t>(direction), dev_addr, f_cnt, 1);
  // Only byte 15 differs between blocks. It counts from 1, so i = 1 writes 2, and the largest i,
  // 254, writes 255.
  for (std::size_t i = 1; i < blocks; ++i) {
    const auto a = stream.subspan(i * kBlockSize, kBlockSize);
    std::copy_n(stream.begin(), kBlockSize, a.begin());
    a[15] = static_cast<std::uint8_t>(i + 1);
  }
  TREVALON_RETURN_IF_ERROR(AESEncryptBlocks(key, stream, stream));
  // Bounded by the data, not the stream: a 17-byte payload uses one byte of the second block and
  // drops the other 15.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] ^= stream[i];
  return Error();
}

Error CipherFRMPayload(PHYPayload& p, const core::AES128Key& key) {
  auto* data = std::get_if<MACPayload>(&p.Payload);
  if (data == nullptr) {
    return std::holds_alternative<std::monostate>(p.Payload)
               ? Err(ErrorCode::kNoPayload)
               : Err(ErrorCode::kCipherNeedsMACPayload);
  }
  TREVALON_RETURN_IF_ERROR(internal::CheckPayloadKind(p));
  // The air carries only the low 16 bits of the counter, so FHDR.FCnt must already hold the full
  // value once it passes 65535, or the keystream differs.
  return CipherFRMPayload(
      data->FRMPayload, key, DirectionOf(p.MHDR.MType), data->FHDR.DevAddr, data->FHDR.FCnt);
}

Error EncipherJoinAccept(PHYPayload& p, const core::AES128Key& key) {
  const auto* clear = std::get_if<JoinAcceptPayload>(&p.Payload);
  if (clear == nullptr || p.MHDR.MType != MType::kJoinAccept)
    return Err(ErrorCode::kJoinAcceptNotClear);
  TREVALON_ASSIGN_OR_RETURN(auto size, internal::JoinAcceptSize(*clear));
  // The extra 4 bytes hold the MIC. With it, 12 or 28 bytes become 16 or 32, whole AES blocks that
  // need no padding.
  std::array<std::uint8_t, JoinAcceptPayload::kSizeWithCFList + 4> buffer{};
  const auto message = std::span(buffer).first(size + p.MIC.size());
  internal::Writer w(message);
  internal::WriteJoinAccept(*clear, w);
  w.Bytes(p.MIC);
  TREVALON_RETURN_IF_ERROR(AESDecryptBlocks(key, message, message));
  const auto body = message.first(size);
  const auto mic = message.last(p.MIC.size());
  // This assignment destroys the JoinAcceptPayload that clear points to, so clear must not be used
  // from here on; body and mic view the local buffer and stay valid.
  p.Payload = RawPayload{.Bytes = {body.begin(), body.end()}};
  std::copy(mic.begin(), mic.end(), p.MIC.begin());
  return Error();
}

Error DecipherJoinAccept(PHYPayload& p, const core::AES128Key& key) {
  const auto* raw = std::get_if<RawPayload>(&p.Payload);
  if (raw == nullptr || p.MHDR.MType != MType::kJoinAccept)
    return Err(ErrorCode::kJoinAcceptNotEnciphered);
  const std::size_t size = raw->Bytes.size();
  // Checked before the buffer is cut to size, as both the buffer's capacity and the whole-block
  // length depend on it.
  if (size != JoinAcceptPayload::kSize && size != JoinAcceptPayload::kSizeWithCFList) {
    return Err(ErrorCode::kEncipheredJoinAcceptLength);
  }
  std::array<std::uint8_t, JoinAcceptPayload::kSizeWithCFList + 4> buffer{};
  const auto message = std::span(buffer).first(size + p.MIC.size());
  internal::Writer w(message);
  w.Bytes(raw->Bytes);
  w.Bytes(p.MIC);
  TREVALON_RETURN_IF_ERROR(AESEncryptBlocks(key, message, message));
  JoinAcceptPayload clear;
  // The length is one that the decoder takes.
  (void)clear.Unmarshal(message.first(size));
  const auto mic = message.last(p.MIC.size());
  // Ends the life of the RawPayload behind raw, whose bytes were copied into the buffer
  // beforehand.
  p.Payload = std::move(clear);
  std::copy(mic.begin(), mic.end(), p.MIC.begin());
  return Error();
}

}  // namespace trevalon::phy
