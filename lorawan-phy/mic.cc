/*
 * Computes, stores and checks the MIC of a whole frame. ComputeMIC chooses by the payload held: a
 * data frame goes to the template that puts B0 in front, a join payload is encoded on the stack
 * behind its header byte, and raw bytes are refused. Storing and checking both go through
 * ComputeMIC, so they cover the same bytes.
 */
#include "lorawan-phy/mic.h"

#include <openssl/crypto.h>

#include <array>
#include <variant>

#include "lorawan-phy/byte_io.h"
#include "lorawan-phy/crypto.h"
#include "lorawan-phy/errors.h"

namespace trevalon::phy {

namespace {

Result<MIC> JoinRequestMIC(std::uint8_t mhdr,
                           const JoinRequestPayload& p,
                           const core::AES128Key& key) {
  std::array<std::uint8_t, 1 + JoinRequestPayload::kSize> message{};
  internal::Writer w(message);
  w.Byte(mhdr);
  internal::WriteJoinRequest(p, w);
  return internal::CMACMIC(key, message);
}

Result<MIC> JoinAcceptMIC(std::uint8_t mhdr,
                          const JoinAcceptPayload& p,
                          const core::AES128Key& key) {
  // Only the checks matter here, not the size: WriteJoinAccept returns nothing and cannot report a
  // bad field.
  TREVALON_RETURN_IF_ERROR(internal::JoinAcceptSize(p).error());
  std::array<std::uint8_t, 1 + JoinAcceptPayload::kSizeWithCFList> message{};
  internal::Writer w(message);
  w.Byte(mhdr);
  internal::WriteJoinAccept(p, w);
  // The message is 13 bytes without a CFList and 29 with one; including the unused zeros would
  // change the MIC.
  return internal::CMACMIC(key, std::span(message).first(w.Written()));
}

}  // namespace

Result<MIC> ComputeMIC(const PHYPayload& p, const core::AES128Key& key) {
  if (const auto* data = std::get_if<MACPayload>(&p.Payload)) {
    return ComputeMIC(p.MHDR, RefOf(*data), key);
  }
  TREVALON_ASSIGN_OR_RETURN(auto mhdr, p.MHDR.Marshal());
  // Raw bytes pass this check under any type and are refused at the end.
  TREVALON_RETURN_IF_ERROR(internal::CheckPayloadKind(p));
  if (const auto* request = std::get_if<JoinRequestPayload>(&p.Payload)) {
    return JoinRequestMIC(mhdr, *request, key);
  }
  if (const auto* accept = std::get_if<JoinAcceptPayload>(&p.Payload)) {
    return JoinAcceptMIC(mhdr, *accept, key);
  }
  return Err(ErrorCode::kMICOfRawPayload);
}

Error SetMIC(PHYPayload& p, const core::AES128Key& key) {
  TREVALON_ASSIGN_OR_RETURN(auto mic, ComputeMIC(p, key));
  p.MIC = mic;
  return Error();
}

Result<bool> ValidateMIC(const PHYPayload& p, const core::AES128Key& key) {
  return ValidateMIC(p, p.MIC, key);
}

Result<bool> ValidateMIC(const PHYPayload& p,
                         std::span<const std::uint8_t> mic,
                         const core::AES128Key& key) {
  // Must precede the comparison, which reads mic.size() bytes from both sides.
  if (mic.size() != MIC().size()) return Err(ErrorCode::kMICLength);
  TREVALON_ASSIGN_OR_RETURN(auto expected, ComputeMIC(p, key));
  // The time this takes does not depend on where the bytes differ.
  return CRYPTO_memcmp(expected.data(), mic.data(), mic.size()) == 0;
}

}  // namespace trevalon::phy
