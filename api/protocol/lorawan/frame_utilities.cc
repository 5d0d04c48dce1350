// The frame utilities of Message: starting a data frame, its MIC and the ciphering of its
// FRMPayload, each through the frame codec on the message's PHY payload record.
#include <algorithm>

#include "api/protocol/lorawan/lorawan.h"
#include "api/protocol/lorawan/phy_conversion.h"
#include "lorawan-phy/cipher.h"
#include "lorawan-phy/mic.h"
#include "utils/errors/errors.h"

namespace trevalon::api::protocol::lorawan {

namespace {

MACPayload& InitDataFrame(Message& m, MType m_type) {
  m.MHDR.Major = Major::LORAWAN_R1;
  m.MIC.assign(4, 0);
  auto& variant = m.Payload.emplace<Message_MACPayload>();
  MACPayload& payload = variant.MACPayload.emplace();
  m.MHDR.MType = m_type;
  return payload;
}

// The record handed to the codec, kept per thread so that its memory serves every call.
phy::PHYPayload& RecordOf(const Message& m) {
  thread_local phy::PHYPayload record;
  internal::FillPHYPayload(m, record);
  return record;
}

}  // namespace

MACPayload& Message::InitUplink() { return InitDataFrame(*this, MType::UNCONFIRMED_UP); }

MACPayload& Message::InitDownlink() { return InitDataFrame(*this, MType::UNCONFIRMED_DOWN); }

bool Message::IsConfirmed() const {
  return MHDR.MType == MType::CONFIRMED_UP || MHDR.MType == MType::CONFIRMED_DOWN;
}

Error Message::SetMIC(const core::NwkSKey& key) {
  auto mic = phy::ComputeMIC(RecordOf(*this), core::AES128Key(key));
  if (!mic.ok()) return mic.error();
  MIC.assign(mic->begin(), mic->end());
  return Error();
}

Error Message::ValidateMIC(const core::NwkSKey& key) const {
  auto mic = phy::ComputeMIC(RecordOf(*this), core::AES128Key(key));
  if (!mic.ok()) return mic.error();
  // A MIC of other than 4 bytes never validates, whatever its first bytes.
  if (MIC.size() != mic->size() || !std::equal(MIC.begin(), MIC.end(), mic->begin())) {
    return utils::errors::NewErrInvalidArgument("Uplink", "Invalid MIC");
  }
  return Error();
}

Error Message::EncryptFRMPayload(const core::AppSKey& key) {
  phy::PHYPayload& p = RecordOf(*this);
  if (Error err = phy::CipherFRMPayload(p, core::AES128Key(key)); err) return err;
  // Only the FRMPayload comes back, and only into a data frame that converts back as one.
  const auto m_type = p.MHDR.MType;
  const bool data_frame =
      m_type >= phy::MType::kUnconfirmedDataUp && m_type <= phy::MType::kConfirmedDataDown;
  auto* mine = std::get_if<Message_MACPayload>(&Payload);
  auto* ciphered = std::get_if<phy::MACPayload>(&p.Payload);
  if (data_frame && mine != nullptr && mine->MACPayload && ciphered != nullptr) {
    mine->MACPayload->FRMPayload.assign(ciphered->FRMPayload.begin(), ciphered->FRMPayload.end());
  }
  return Error();
}

Error Message::DecryptFRMPayload(const core::AppSKey& key) { return EncryptFRMPayload(key); }

}  // namespace trevalon::api::protocol::lorawan
