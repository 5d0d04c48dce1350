// Conversion between the frame messages and the records of our LoRaWAN 1.0 frame codec
// (lorawan-phy): a Message to and from a PHY payload record, the payload variants, MAC commands,
// and the radio data rate of the metadata messages. The conversions never fail; the codec refuses
// what it cannot encode.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "api/protocol/lorawan/lorawan.h"
#include "lorawan-phy/data_rate.h"
#include "lorawan-phy/mac_command.h"
#include "lorawan-phy/mac_payload.h"
#include "lorawan-phy/mhdr.h"
#include "lorawan-phy/phy_payload.h"
#include "utils/errors/error.h"

namespace trevalon::api::protocol::lorawan {

// MType and Major take their low 8 bits; the payload is the variant's conversion (none when the
// choice is unset or its variant holds no message); the MIC is the first 4 bytes of MIC, filled up
// with zero bytes.
phy::PHYPayload PHYPayload(const Message& m);
// The frame's bytes as the codec encodes PHYPayload(m); empty when the codec refuses them.
std::vector<std::uint8_t> PHYPayloadBytes(const Message& m);
// A new message of the record's MType, Major and MIC, with the payload variant of the MType (a join
// request for 0, a join accept for 1, a MAC payload for 2 to 5, none otherwise).
Message MessageFromPHYPayload(const phy::PHYPayload& p);
// Makes `m` the message that MessageFromPHYPayload(p) gives, reusing the memory that it holds: a
// receive path that keeps one message fills it frame after frame without new allocations.
void MessageFromPHYPayload(const phy::PHYPayload& p, Message& m);

// The variants' payloads: a data frame payload (FPort above 0 gives a port of its low 8 bits; a
// non-empty FRMPayload gives one, 0 where none is set yet), a join request, or a join accept (raw
// bytes holding exactly Encrypted when that is not empty, else the clear record, whose CF list is
// passed as it stands). A variant without its message gives no payload.
phy::Payload Payload(const Message_MACPayload& v);
phy::Payload Payload(const Message_JoinRequestPayload& v);
phy::Payload Payload(const Message_JoinAcceptPayload& v);

// The MAC payload of a data frame payload record (FRMPayload as its bytes, FPort 0 without a port);
// all zero for any other payload.
MACPayload MACPayloadFromPayload(const phy::Payload& p);
// An enciphered join accept (raw bytes) sets Encrypted only; a clear record sets the clear fields;
// any other payload gives all zero.
JoinAcceptPayload JoinAcceptPayloadFromPayload(const phy::Payload& p);

// The codec's command: the low 8 bits of CID and the payload bytes.
phy::MACCommand PHYMACCommand(const MACCommand& c);
MACCommand MACCommandFromMACCommand(const phy::MACCommand& c);

// The codec's data rate of the metadata's modulation: LORA with the spreading factor and bandwidth
// of DataRate (on a parse failure "LORA" with zeros, and "vkl/core: Invalid DataRate"), FSK with
// BitRate, an empty record for any other value.
Error GetLoRaWANDataRate(const Metadata& m, phy::DataRate& out);
// Sets FSK and BitRate (low 32 bits), or LORA and DataRate "SF%dBW%d", by the record's modulation
// text; any other text changes nothing. Never fails.
Error SetDataRate(TxConfiguration& m, const phy::DataRate& rate);

namespace internal {
// Fills `out` as PHYPayload(m) gives it, reusing the memory that `out` already holds.
void FillPHYPayload(const Message& m, phy::PHYPayload& out);
// The record's MAC header as PHYPayload(m) gives it: MType and Major take their low 8 bits.
inline phy::MHDR PHYMHDR(const MHDR& m) {
  return {.MType = static_cast<phy::MType>(static_cast<std::uint8_t>(m.MType)),
          .Major = static_cast<phy::Major>(static_cast<std::uint8_t>(m.Major))};
}
// The data frame payload that Payload gives for `m`, read in place from the message: valid while
// `m` is, and unchanged. Defined here, as the frame utilities read every frame through it.
inline phy::MACPayloadRef<MACCommand> PHYMACPayloadRef(const MACPayload& m) {
  // A port above 0 is present with its low 8 bits; a payload needs a port, 0 where none is set.
  std::optional<std::uint8_t> port;
  if (m.FPort > 0) {
    port = static_cast<std::uint8_t>(m.FPort);
  } else if (!m.FRMPayload.empty()) {
    port = 0;
  }
  return {.DevAddr = m.FHDR.DevAddr,
          .FCtrl = {.ADR = m.FHDR.FCtrl.ADR,
                    .ADRACKReq = m.FHDR.FCtrl.ADRAckReq,
                    .ACK = m.FHDR.FCtrl.Ack,
                    .FPending = m.FHDR.FCtrl.FPending},
          .FCnt = m.FHDR.FCnt,
          .FOpts = m.FHDR.FOpts,
          .FPort = port,
          .FRMPayload = m.FRMPayload};
}
}  // namespace internal

}  // namespace trevalon::api::protocol::lorawan
