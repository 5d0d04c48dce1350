#include "lorawan-phy/mic.h"

#include <openssl/crypto.h>

#include <array>
#include <variant>

#include "lorawan-phy/byte_io.h"
#include "lorawan-phy/crypto.h"
#include "lorawan-phy/errors.h"

namespace trevalon::phy {

namespace {

constexpr std::size_t kMaxMICMessage = 255;  // the length byte of B0

MIC FirstFour(const Block& cmac) { return MIC{cmac[0], cmac[1], cmac[2], cmac[3]}; }

Result<MIC> DataMIC(std::uint8_t mhdr,
                    const MACPayload& p,
                    Direction direction,
                    const core::AES128Key& key) {
  auto size = internal::MACPayloadSize(p, direction);
  if (!size.ok()) return size.error();
  const std::size_t message_length = 1 + *size;
  if (message_length > kMaxMICMessage) return Err(ErrorCode::kFrameTooLongForMIC);
  // B0 and the message in one buffer, so that OpenSSL is fed once.
  std::array<std::uint8_t, sizeof(Block) + kMaxMICMessage> buffer;
  const auto message = std::span(buffer).first(sizeof(Block) + message_length);
  internal::Writer w(message);
  w.Byte(0x49);
  w.LittleEndian(0, 4);
  w.Byte(static_cast<std::uint8_t>(direction));
  w.Reversed(p.FHDR.DevAddr);
  w.LittleEndian(p.FHDR.FCnt, 4);
  w.Byte(0);
  w.Byte(static_cast<std::uint8_t>(message_length));
  w.Byte(mhdr);
  internal::WriteMACPayload(p, w);
  auto cmac = AESCMAC(key, {message});
  if (!cmac.ok()) return cmac.error();
  return FirstFour(*cmac);
}

Result<MIC> JoinRequestMIC(std::uint8_t mhdr,
                           const JoinRequestPayload& p,
                           const core::AES128Key& key) {
  std::array<std::uint8_t, 1 + JoinRequestPayload::kSize> message{};
  internal::Writer w(message);
  w.Byte(mhdr);
  internal::WriteJoinRequest(p, w);
  auto cmac = AESCMAC(key, {message});
  if (!cmac.ok()) return cmac.error();
  return FirstFour(*cmac);
}

Result<MIC> JoinAcceptMIC(std::uint8_t mhdr,
                          const JoinAcceptPayload& p,
                          const core::AES128Key& key) {
  auto size = internal::JoinAcceptSize(p);
  if (!size.ok()) return size.error();
  std::array<std::uint8_t, 1 + JoinAcceptPayload::kSizeWithCFList> message{};
  internal::Writer w(message);
  w.Byte(mhdr);
  internal::WriteJoinAccept(p, w);
  auto cmac = AESCMAC(key, {std::span(message).first(w.Written())});
  if (!cmac.ok()) return cmac.error();
  return FirstFour(*cmac);
}

}  // namespace

Result<MIC> ComputeMIC(const PHYPayload& p, const core::AES128Key& key) {
  auto mhdr = p.MHDR.Marshal();
  if (!mhdr.ok()) return mhdr.error();
  if (auto err = internal::CheckPayloadKind(p); err) return err;
  if (const auto* data = std::get_if<MACPayload>(&p.Payload)) {
    return DataMIC(*mhdr, *data, DirectionOf(p.MHDR.MType), key);
  }
  if (const auto* request = std::get_if<JoinRequestPayload>(&p.Payload)) {
    return JoinRequestMIC(*mhdr, *request, key);
  }
  if (const auto* accept = std::get_if<JoinAcceptPayload>(&p.Payload)) {
    return JoinAcceptMIC(*mhdr, *accept, key);
  }
  return Err(ErrorCode::kMICOfRawPayload);
}

Error SetMIC(PHYPayload& p, const core::AES128Key& key) {
  auto mic = ComputeMIC(p, key);
  if (!mic.ok()) return mic.error();
  p.MIC = *mic;
  return Error();
}

Result<bool> ValidateMIC(const PHYPayload& p, const core::AES128Key& key) {
  return ValidateMIC(p, p.MIC, key);
}

Result<bool> ValidateMIC(const PHYPayload& p,
                         std::span<const std::uint8_t> mic,
                         const core::AES128Key& key) {
  if (mic.size() != MIC().size()) return Err(ErrorCode::kMICLength);
  auto expected = ComputeMIC(p, key);
  if (!expected.ok()) return expected.error();
  return CRYPTO_memcmp(expected->data(), mic.data(), mic.size()) == 0;
}

}  // namespace trevalon::phy
