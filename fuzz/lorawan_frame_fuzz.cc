// Decodes arbitrary input as a LoRaWAN frame with the frame codec and turns it into a frame
// message. The message must encode on the wire and decode to an equal message; the frame's bytes
// as the codec encodes the message must decode, through the codec, to an equal message again. The
// validation, MIC and cipher operations run on every such message and may only fail with an error,
// and the message's MIC is the one the codec computes for the frame's record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "api/protocol/lorawan/init.h"
#include "api/protocol/lorawan/lorawan.h"
#include "api/protocol/lorawan/phy_conversion.h"
#include "lorawan-phy/mic.h"
#include "lorawan-phy/phy_payload.h"

namespace lorawan = trevalon::api::protocol::lorawan;
namespace phy = trevalon::phy;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const trevalon::core::NwkSKey kNwkSKey({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
const trevalon::core::AppSKey kAppSKey({16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lorawan::Init();
  phy::PHYPayload p;
  if (p.Unmarshal(std::span<const std::uint8_t>(data, size))) return 0;
  lorawan::Message m = lorawan::MessageFromPHYPayload(p);

  auto wire_bytes = m.Marshal();
  Check(wire_bytes.ok());
  lorawan::Message from_wire;
  Check(!from_wire.Unmarshal(*wire_bytes));
  Check(from_wire.Equal(m));

  // A join accept of no bytes at all has nothing to keep in Encrypted, so its message reads as a
  // clear one of zeros: the one frame that does not come back.
  const auto* raw = std::get_if<phy::RawPayload>(&p.Payload);
  const bool empty_join_accept = raw != nullptr && raw->Bytes.empty();
  const auto frame = lorawan::PHYPayloadBytes(m);
  if (!frame.empty() && !empty_join_accept) {
    phy::PHYPayload again;
    Check(!again.Unmarshal(frame));
    Check(lorawan::MessageFromPHYPayload(again).Equal(m));
  }

  (void)m.Validate();
  (void)m.String();
  (void)m.ValidateMIC(kNwkSKey);
  lorawan::Message ciphered = m;
  if (!ciphered.EncryptFRMPayload(kAppSKey)) {
    Check(!ciphered.DecryptFRMPayload(kAppSKey));
    Check(ciphered.Equal(m));
  }
  // The MIC is the codec's of the frame's record, also where it is computed from the fields.
  const auto expected =
      phy::ComputeMIC(lorawan::PHYPayload(m), trevalon::core::AES128Key(kNwkSKey));
  lorawan::Message signed_copy = m;
  const trevalon::Error signed_err = signed_copy.SetMIC(kNwkSKey);
  if (expected.ok()) {
    Check(!signed_err &&
          std::equal(
              expected->begin(), expected->end(), signed_copy.MIC.begin(), signed_copy.MIC.end()));
  } else {
    Check(signed_err == expected.error());
  }
  if (!m.SetMIC(kNwkSKey)) Check(!m.ValidateMIC(kNwkSKey));
  return 0;
}
