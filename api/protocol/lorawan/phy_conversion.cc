/*
 * Copies LoRaWAN frames between the API messages and the records of the frame codec, field by
 * field in both directions. The fill functions do the work on an object supplied by the caller,
 * and the functions that return a value wrap them around a fresh one. Reuse matters for data
 * frames, where option and payload buffers stay allocated from one frame to the next, so each fill
 * has to overwrite whatever the previous frame left. Numbers wider than the codec's are cut to
 * their low bits without an error.
 */
#include "api/protocol/lorawan/phy_conversion.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/data_rate.h"

namespace trevalon::api::protocol::lorawan {

namespace {

// Drops the higher bits instead of reporting them: 0x103 becomes 3.
std::uint8_t Low8(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

JoinRequestPayload JoinRequestFromPayload(const phy::Payload& p) {
  const auto* r = std::get_if<phy::JoinRequestPayload>(&p);
  // A record of another kind gives an all-zero join request, not an error.
  if (r == nullptr) return {};
  return JoinRequestPayload{.AppEUI = r->AppEUI, .DevEUI = r->DevEUI, .DevNonce = r->DevNonce};
}

// Fills `p` as Payload of the variant gives it, reusing the memory that `p` holds.
void FillMACPayload(const MACPayload& m, phy::MACPayload& p) {
  // The view points into `m` and already holds the port rule, so this copy and the code that reads
  // frames in place can't disagree on it.
  const auto ref = internal::PHYMACPayloadRef(m);
  p.FHDR.DevAddr = ref.DevAddr;
  p.FHDR.FCtrl = ref.FCtrl;
  p.FHDR.FCnt = ref.FCnt;
  // resize keeps the surviving elements with their old contents and buffers. Both members of each
  // element therefore have to be written below.
  p.FHDR.FOpts.resize(ref.FOpts.size());
  for (std::size_t i = 0; i < ref.FOpts.size(); ++i) {
    p.FHDR.FOpts[i].CID = Low8(ref.FOpts[i].CID);
    p.FHDR.FOpts[i].Payload.assign(ref.FOpts[i].Payload.begin(), ref.FOpts[i].Payload.end());
  }
  // Assigned even when there is no port, so the port of an earlier frame doesn't stay in a reused
  // record.
  p.FPort = ref.FPort;
  p.FRMPayload.assign(ref.FRMPayload.begin(), ref.FRMPayload.end());
}

// Fills the empty `m` as MACPayloadFromPayload gives it.
void FillMACPayloadFromPayload(const phy::Payload& p, MACPayload& m) {
  const auto* d = std::get_if<phy::MACPayload>(&p);
  if (d == nullptr) return;
  m.FHDR.DevAddr = d->FHDR.DevAddr;
  m.FHDR.FCtrl = {.ADR = d->FHDR.FCtrl.ADR,
                  .ADRAckReq = d->FHDR.FCtrl.ADRACKReq,
                  .Ack = d->FHDR.FCtrl.ACK,
                  .FPending = d->FHDR.FCtrl.FPending};
  m.FHDR.FCnt = d->FHDR.FCnt;
  for (const phy::MACCommand& c : d->FHDR.FOpts) {
    MACCommand& out = m.FHDR.FOpts.Append();
    out.CID = c.CID;
    out.Payload.assign(c.Payload.begin(), c.Payload.end());
  }
  // A missing port and port 0 both become 0. On the way back, 0 gives a port only together with a
  // non-empty FRMPayload, so a record with port 0 and no payload returns without a port.
  m.FPort = d->FPort ? static_cast<std::int32_t>(*d->FPort) : 0;
  m.FRMPayload.assign(d->FRMPayload.begin(), d->FRMPayload.end());
}

// The variant V of the message's payload, made in place unless it is the one the payload holds.
template <class V>
V& PayloadVariant(Message& m) {
  if (auto* v = std::get_if<V>(&m.Payload)) return *v;
  return m.Payload.emplace<V>();
}

}  // namespace

namespace internal {

void FillPHYPayload(const Message& m, phy::PHYPayload& out) {
  out.MHDR = PHYMHDR(m.MHDR);
  if (const MACPayload* mac = GetMACPayload(&m)) {
    auto* p = std::get_if<phy::MACPayload>(&out.Payload);
    // A record that already holds a data frame is refilled in place. Otherwise its payload is
    // replaced by a new one first.
    FillMACPayload(*mac, p != nullptr ? *p : out.Payload.emplace<phy::MACPayload>());
  } else {
    // Takes the join payloads, the unset choice and a MAC variant without its message. Each of
    // them replaces the whole payload of `out`.
    out.Payload = std::visit(
        [](const auto& v) -> phy::Payload {
          // The unset choice has no Payload overload, so it must be split off at compile time.
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, std::monostate>) {
            return {};
          } else {
            return lorawan::Payload(v);
          }
        },
        m.Payload);
  }
  // Cleared first, so a short MIC is filled up with zeros and not with bytes of an earlier frame:
  // {1, 2} gives 1 2 0 0. A longer one is cut to the size of the record's array.
  out.MIC = {};
  std::copy_n(m.MIC.begin(), std::min(m.MIC.size(), out.MIC.size()), out.MIC.begin());
}

}  // namespace internal

phy::PHYPayload PHYPayload(const Message& m) {
  phy::PHYPayload p;
  internal::FillPHYPayload(m, p);
  return p;
}

std::vector<std::uint8_t> PHYPayloadBytes(const Message& m) {
  auto bytes = PHYPayload(m).Marshal();
  // The reason for the refusal is dropped here. A caller that needs it has to marshal the record
  // itself.
  if (!bytes.ok()) return {};
  return std::move(*bytes);
}

Message MessageFromPHYPayload(const phy::PHYPayload& p) {
  Message m;
  MessageFromPHYPayload(p, m);
  return m;
}

void MessageFromPHYPayload(const phy::PHYPayload& p, Message& m) {
  m.MHDR = {.MType = static_cast<MType>(p.MHDR.MType), .Major = static_cast<Major>(p.MHDR.Major)};
  m.MIC.assign(p.MIC.begin(), p.MIC.end());
  // The MType in the header decides, not the kind of payload in the record. When the two disagree,
  // the chosen variant is still made, with an all-zero message.
  switch (p.MHDR.MType) {
    case phy::MType::kJoinRequest:
      PayloadVariant<Message_JoinRequestPayload>(m).JoinRequestPayload.emplace() =
          JoinRequestFromPayload(p.Payload);
      return;
    case phy::MType::kJoinAccept:
      PayloadVariant<Message_JoinAcceptPayload>(m).JoinAcceptPayload.emplace() =
          JoinAcceptPayloadFromPayload(p.Payload);
      return;
    case phy::MType::kUnconfirmedDataUp:
    case phy::MType::kUnconfirmedDataDown:
    case phy::MType::kConfirmedDataUp:
    case phy::MType::kConfirmedDataDown:
      // Relies on emplace() handing over an empty message, as the fill appends to the option list.
      FillMACPayloadFromPayload(p.Payload,
                                PayloadVariant<Message_MACPayload>(m).MACPayload.emplace());
      return;
    default:
      // Removes the payload that a reused message still holds from an earlier frame.
      m.Payload = std::monostate();
      return;
  }
}

phy::Payload Payload(const Message_MACPayload& v) {
  if (!v.MACPayload) return {};
  phy::MACPayload p;
  FillMACPayload(*v.MACPayload, p);
  return p;
}

phy::Payload Payload(const Message_JoinRequestPayload& v) {
  if (!v.JoinRequestPayload) return {};
  const JoinRequestPayload& m = *v.JoinRequestPayload;
  return phy::JoinRequestPayload{.AppEUI = m.AppEUI, .DevEUI = m.DevEUI, .DevNonce = m.DevNonce};
}

phy::Payload Payload(const Message_JoinAcceptPayload& v) {
  if (!v.JoinAcceptPayload) return {};
  const JoinAcceptPayload& m = *v.JoinAcceptPayload;
  // Enciphered bytes take precedence: once Encrypted is set, the clear fields are ignored.
  if (!m.Encrypted.empty()) return phy::RawPayload{.Bytes = m.Encrypted};
  phy::JoinAcceptPayload p{
      .AppNonce = m.AppNonce,
      .NetID = m.NetID,
      .DevAddr = m.DevAddr,
      .DLSettings = {.Rx1DROffset = Low8(m.DLSettings.Rx1DROffset),
                     .Rx2DR = Low8(m.DLSettings.Rx2DR)},
      .RxDelay = Low8(m.RxDelay),
  };
  // A list of other than 5 frequencies goes to the codec as it stands, which refuses to encode it.
  if (m.CFList) p.CFList = m.CFList->Freq;
  return p;
}

MACPayload MACPayloadFromPayload(const phy::Payload& p) {
  MACPayload m;
  FillMACPayloadFromPayload(p, m);
  return m;
}

JoinAcceptPayload JoinAcceptPayloadFromPayload(const phy::Payload& p) {
  // Enciphered bytes are kept as they are: read as clear fields they would be ciphertext.
  if (const auto* raw = std::get_if<phy::RawPayload>(&p)) return {.Encrypted = raw->Bytes};
  const auto* c = std::get_if<phy::JoinAcceptPayload>(&p);
  if (c == nullptr) return {};
  JoinAcceptPayload m{
      .AppNonce = c->AppNonce,
      .NetID = c->NetID,
      .DevAddr = c->DevAddr,
      .DLSettings = {.Rx1DROffset = c->DLSettings.Rx1DROffset, .Rx2DR = c->DLSettings.Rx2DR},
      .RxDelay = c->RxDelay,
  };
  // The list is created only when the record has one, so an absent list stays absent and isn't
  // turned into an empty one.
  if (c->CFList) m.CFList = wire::Owned<CFList>(CFList{.Freq = *c->CFList});
  return m;
}

phy::MACCommand PHYMACCommand(const MACCommand& c) {
  return phy::MACCommand{.CID = Low8(c.CID), .Payload = c.Payload};
}

MACCommand MACCommandFromMACCommand(const phy::MACCommand& c) {
  return MACCommand{.CID = c.CID, .Payload = c.Payload};
}

Error GetLoRaWANDataRate(const Metadata& m, phy::DataRate& out) {
  // Reset first, so a reused record keeps nothing from an earlier call, whichever way this
  // function returns.
  out = phy::DataRate{};
  switch (m.Modulation) {
    case Modulation::LORA: {
      out.Modulation = phy::kModulationLoRa;
      // Returns early when the text doesn't parse, with Modulation already set. "SF7BW125" gives a
      // spreading factor of 7 and a bandwidth of 125.
      TREVALON_ASSIGN_OR_RETURN(auto rate, core::ParseDataRate(m.DataRate));
      out.SpreadingFactor = static_cast<std::int64_t>(rate.SpreadingFactor);
      out.Bandwidth = static_cast<std::int64_t>(rate.Bandwidth);
      return Error();
    }
    case Modulation::FSK:
      out.Modulation = phy::kModulationFSK;
      out.BitRate = m.BitRate;
      return Error();
  }
  return Error();
}

// Writes only the members of the chosen modulation: FSK leaves DataRate as it was, and LoRa leaves
// BitRate. A reused configuration keeps the other value, and CodingRate is left to the caller.
Error SetDataRate(TxConfiguration& m, const phy::DataRate& rate) {
  if (rate.Modulation == phy::kModulationFSK) {
    m.Modulation = Modulation::FSK;
    m.BitRate = static_cast<std::uint32_t>(rate.BitRate);
  } else if (rate.Modulation == phy::kModulationLoRa) {
    m.Modulation = Modulation::LORA;
    // Builds the form that GetLoRaWANDataRate parses: 7 and 125 become "SF7BW125". The numbers
    // aren't checked against the valid rates here.
    m.DataRate =
        "SF" + std::to_string(rate.SpreadingFactor) + "BW" + std::to_string(rate.Bandwidth);
  }
  return Error();
}

}  // namespace trevalon::api::protocol::lorawan
