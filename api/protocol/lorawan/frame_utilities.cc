// The frame utilities of Message: starting a data frame, its MIC and the ciphering of its
// FRMPayload through the frame codec. A data frame's fields are handed to the codec in place;
// other frames go to it as the message's PHY payload record.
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

// The MIC that the codec computes for PHYPayload(m). A data frame's is computed from the
// message's fields in place; every other frame goes through the record.
Result<phy::MIC> MICOf(const Message& m, const core::NwkSKey& key) {
  const auto* mine = std::get_if<Message_MACPayload>(&m.Payload);
  if (mine != nullptr && mine->MACPayload) {
    return phy::ComputeMIC(internal::PHYMHDR(m.MHDR),
                           internal::PHYMACPayloadRef(*mine->MACPayload),
                           core::AES128Key(key));
  }
  return phy::ComputeMIC(RecordOf(m), core::AES128Key(key));
}

}  // namespace

MACPayload& Message::InitUplink() { return InitDataFrame(*this, MType::UNCONFIRMED_UP); }

MACPayload& Message::InitDownlink() { return InitDataFrame(*this, MType::UNCONFIRMED_DOWN); }

bool Message::IsConfirmed() const {
  return MHDR.MType == MType::CONFIRMED_UP || MHDR.MType == MType::CONFIRMED_DOWN;
}

Error Message::SetMIC(const core::NwkSKey& key) {
  TREVALON_ASSIGN_OR_RETURN(auto mic, MICOf(*this, key));
  MIC.assign(mic.begin(), mic.end());
  return Error();
}

Error Message::ValidateMIC(const core::NwkSKey& key) const {
  TREVALON_ASSIGN_OR_RETURN(auto mic, MICOf(*this, key));
  // A MIC of other than 4 bytes never validates, whatever its first bytes.
  if (MIC.size() != mic.size() || !std::equal(MIC.begin(), MIC.end(), mic.begin())) {
    return errors::NewErrInvalidArgument("Uplink", "Invalid MIC");
  }
  return Error();
}

Error Message::EncryptFRMPayload(const core::AppSKey& key) {
  // A data frame of the four data types has its FRMPayload ciphered in place: the codec's result
  // would be carried back into it, and the codec leaves it unchanged on failure.
  const phy::MType m_type = internal::PHYMHDR(MHDR).MType;
  const bool data_frame =
      m_type >= phy::MType::kUnconfirmedDataUp && m_type <= phy::MType::kConfirmedDataDown;
  auto* mine = std::get_if<Message_MACPayload>(&Payload);
  if (data_frame && mine != nullptr && mine->MACPayload) {
    MACPayload& payload = *mine->MACPayload;
    return phy::CipherFRMPayload(payload.FRMPayload,
                                 core::AES128Key(key),
                                 phy::DirectionOf(m_type),
                                 payload.FHDR.DevAddr,
                                 payload.FHDR.FCnt);
  }
  // Any other frame keeps its FRMPayload, as nothing of it would convert back; the codec's error
  // is still reported.
  return phy::CipherFRMPayload(RecordOf(*this), core::AES128Key(key));
}

Error Message::DecryptFRMPayload(const core::AppSKey& key) { return EncryptFRMPayload(key); }

}  // namespace trevalon::api::protocol::lorawan
