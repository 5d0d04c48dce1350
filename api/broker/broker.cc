/*
 * Gives the broker messages their wire field tables, the conversion between a raw LoRaWAN frame
 * and its decoded form, validation and registration. A message can carry a frame as Payload bytes,
 * as a decoded Message, or both; UnmarshalPayload fills Message from Payload and MarshalPayload
 * does the reverse, and each leaves its result alone if it is already set. The per-type methods
 * are thin wrappers around shared templates, and choose where the LoRaWAN settings are found and
 * whether the full frame counter is restored.
 */
#include "api/broker/broker.h"

#include <utility>

#include "api/broker/init.h"
#include "api/protocol/lorawan/phy_conversion.h"
#include "api/validation.h"
#include "api/wire/engine.h"
#include "lorawan-phy/phy_payload.h"
#include "utils/errors/errors.h"

namespace trevalon::api::broker {

namespace internal {
// Each table below names this record, so a change here reaches all the messages. The errors are
// held by address, which a constexpr object allows only for what has static lifetime.
inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthBroker,
                                        .int_overflow = &ErrIntOverflowBroker,
                                        .file = kBrokerFile,
                                        .name = "broker"};
}  // namespace internal

}  // namespace trevalon::api::broker

namespace trevalon::api::wire {

using broker::internal::kPackage;
namespace b = broker;

// An entry gives a field's wire kind, its number and its member. The number identifies the field
// in encoded data, so changing or reusing one makes existing data decode wrongly.
TREVALON_TABLE(b::DownlinkOption,
               kPackage,
               TREVALON_FIELD(Text, 1, Identifier),
               TREVALON_FIELD(Text, 2, GatewayID),
               TREVALON_FIELD(Uint32, 3, Score),
               TREVALON_FIELD(Int64, 4, Deadline),
               TREVALON_FIELD(Embedded, 5, ProtocolConfiguration),
               TREVALON_FIELD(Embedded, 6, GatewayConfiguration));

// The EUIs are optional here, unlike in DownlinkMessage, which is why InitResponseTemplate tests
// them before copying. GatewayMetadata is a single value; DeduplicatedUplinkMessage has a list
// under the same number 22.
TREVALON_TABLE(b::UplinkMessage,
               kPackage,
               TREVALON_FIELD(OptionalBytes, 1, Payload),
               TREVALON_FIELD(OptionalMessage, 2, Message),
               TREVALON_FIELD(OptionalFixed, 11, DevEUI),
               TREVALON_FIELD(OptionalFixed, 12, AppEUI),
               TREVALON_FIELD(Text, 13, AppID),
               TREVALON_FIELD(Text, 14, DevID),
               TREVALON_FIELD(Embedded, 21, ProtocolMetadata),
               TREVALON_FIELD(Embedded, 22, GatewayMetadata),
               TREVALON_FIELD(RepeatedMessage, 31, DownlinkOptions),
               TREVALON_FIELD(OptionalMessage, 41, Trace));

// Numbers belong to one message only: 21 is DownlinkOption here but ProtocolMetadata in
// UplinkMessage.
TREVALON_TABLE(b::DownlinkMessage,
               kPackage,
               TREVALON_FIELD(OptionalBytes, 1, Payload),
               TREVALON_FIELD(OptionalMessage, 2, Message),
               TREVALON_FIELD(Fixed, 11, DevEUI),
               TREVALON_FIELD(Fixed, 12, AppEUI),
               TREVALON_FIELD(Text, 13, AppID),
               TREVALON_FIELD(Text, 14, DevID),
               TREVALON_FIELD(OptionalMessage, 21, DownlinkOption),
               TREVALON_FIELD(OptionalMessage, 31, Trace));

TREVALON_TABLE(b::DeviceActivationResponse,
               kPackage,
               TREVALON_FIELD(OptionalBytes, 1, Payload),
               TREVALON_FIELD(OptionalMessage, 2, Message),
               TREVALON_FIELD(OptionalMessage, 11, DownlinkOption),
               TREVALON_FIELD(OptionalMessage, 21, Trace));

// GatewayMetadata repeats here, so one message can carry several entries, and ResponseTemplate
// holds the DownlinkMessage that InitResponseTemplate prepares.
TREVALON_TABLE(b::DeduplicatedUplinkMessage,
               kPackage,
               TREVALON_FIELD(OptionalBytes, 1, Payload),
               TREVALON_FIELD(OptionalMessage, 2, Message),
               TREVALON_FIELD(OptionalFixed, 11, DevEUI),
               TREVALON_FIELD(OptionalFixed, 12, AppEUI),
               TREVALON_FIELD(Text, 13, AppID),
               TREVALON_FIELD(Text, 14, DevID),
               TREVALON_FIELD(Embedded, 21, ProtocolMetadata),
               TREVALON_FIELD(RepeatedMessage, 22, GatewayMetadata),
               TREVALON_FIELD(Int64, 23, ServerTime),
               TREVALON_FIELD(OptionalMessage, 31, ResponseTemplate),
               TREVALON_FIELD(OptionalMessage, 41, Trace));

TREVALON_TABLE(b::DeviceActivationRequest,
               kPackage,
               TREVALON_FIELD(OptionalBytes, 1, Payload),
               TREVALON_FIELD(OptionalMessage, 2, Message),
               TREVALON_FIELD(Fixed, 11, DevEUI),
               TREVALON_FIELD(Fixed, 12, AppEUI),
               TREVALON_FIELD(Embedded, 21, ProtocolMetadata),
               TREVALON_FIELD(Embedded, 22, GatewayMetadata),
               TREVALON_FIELD(OptionalMessage, 23, ActivationMetadata),
               TREVALON_FIELD(RepeatedMessage, 31, DownlinkOptions),
               TREVALON_FIELD(OptionalMessage, 41, Trace));

TREVALON_TABLE(b::DeduplicatedDeviceActivationRequest,
               kPackage,
               TREVALON_FIELD(OptionalBytes, 1, Payload),
               TREVALON_FIELD(OptionalMessage, 2, Message),
               TREVALON_FIELD(Fixed, 11, DevEUI),
               TREVALON_FIELD(Fixed, 12, AppEUI),
               TREVALON_FIELD(Text, 13, AppID),
               TREVALON_FIELD(Text, 14, DevID),
               TREVALON_FIELD(Embedded, 21, ProtocolMetadata),
               TREVALON_FIELD(RepeatedMessage, 22, GatewayMetadata),
               TREVALON_FIELD(OptionalMessage, 23, ActivationMetadata),
               TREVALON_FIELD(Int64, 24, ServerTime),
               TREVALON_FIELD(OptionalMessage, 31, ResponseTemplate),
               TREVALON_FIELD(OptionalMessage, 41, Trace));

TREVALON_TABLE(b::ActivationChallengeRequest,
               kPackage,
               TREVALON_FIELD(OptionalBytes, 1, Payload),
               TREVALON_FIELD(OptionalMessage, 2, Message),
               TREVALON_FIELD(Fixed, 11, DevEUI),
               TREVALON_FIELD(Fixed, 12, AppEUI),
               TREVALON_FIELD(Text, 13, AppID),
               TREVALON_FIELD(Text, 14, DevID));

TREVALON_TABLE(b::ActivationChallengeResponse,
               kPackage,
               TREVALON_FIELD(OptionalBytes, 1, Payload),
               TREVALON_FIELD(OptionalMessage, 2, Message));

// A message without fields still gets a table, as it is registered below like the others.
TREVALON_TABLE(b::SubscribeRequest, kPackage);

TREVALON_TABLE(b::StatusRequest, kPackage);

TREVALON_TABLE(b::Status,
               kPackage,
               TREVALON_FIELD(Embedded, 1, System),
               TREVALON_FIELD(Embedded, 2, Component),
               TREVALON_FIELD(OptionalMessage, 11, Uplink),
               TREVALON_FIELD(OptionalMessage, 12, UplinkUnique),
               TREVALON_FIELD(OptionalMessage, 13, Downlink),
               TREVALON_FIELD(OptionalMessage, 14, Activations),
               TREVALON_FIELD(OptionalMessage, 15, ActivationsUnique),
               TREVALON_FIELD(OptionalMessage, 16, Deduplication),
               TREVALON_FIELD(Uint32, 21, ConnectedRouters),
               TREVALON_FIELD(Uint32, 22, ConnectedHandlers));

TREVALON_TABLE(b::ApplicationHandlerRegistration,
               kPackage,
               TREVALON_FIELD(Text, 1, AppID),
               TREVALON_FIELD(Text, 2, HandlerID));

}  // namespace trevalon::api::wire

namespace trevalon::api::broker {

namespace {

using errors::NewErrInvalidArgument;

// A frame's bytes as a new envelope holding the decoded frame; the codec's error unchanged.
Result<protocol::Message> MsgFromPayload(const PayloadBytes& payload) {
  phy::PHYPayload phy_payload;
  // An absent payload is handed to the codec as zero bytes, which avoids dereferencing an empty
  // optional and leaves the verdict to the codec.
  const std::span<const std::uint8_t> bytes =
      payload ? std::span<const std::uint8_t>(*payload) : std::span<const std::uint8_t>();
  TREVALON_RETURN_IF_ERROR(phy_payload.Unmarshal(bytes));
  protocol::Message envelope;
  envelope.Protocol =
      protocol::Message_LoRaWAN{.LoRaWAN = protocol::lorawan::MessageFromPHYPayload(phy_payload)};
  return envelope;
}

// The envelope's frame as the codec encodes it.
Result<std::vector<std::uint8_t>> PayloadFromMsg(const protocol::Message* envelope) {
  // A null envelope and one that holds another protocol both end up as a null pointer, so the
  // single check below covers them.
  const auto* lorawan =
      envelope ? std::get_if<protocol::Message_LoRaWAN>(&envelope->Protocol) : nullptr;
  if (lorawan == nullptr) return Error::New("No LoRaWAN message to marshal");
  return protocol::lorawan::PHYPayload(lorawan->LoRaWAN).Marshal();
}

// Does nothing when Payload is already set or there is no Message, and reports success in both
// cases. A change to Message therefore does not reach an existing Payload: reset Payload first to
// have the frame encoded again. On an encoding error Payload stays unset.
template <class M>
Error MarshalPayloadOf(M& m) {
  if (m.Payload || !m.Message) return Error();
  TREVALON_ASSIGN_OR_RETURN(auto bytes, PayloadFromMsg(m.Message.get()));
  m.Payload = std::move(bytes);
  return Error();
}

// The conversion of step 3 on: decode, store, then restore a non-zero full counter into a data
// frame's header.
template <class M>
Error StorePayloadMessage(M& m, std::uint32_t full_fcnt) {
  // A decoding error returns here, before Message is touched, so the message stays as it was.
  TREVALON_ASSIGN_OR_RETURN(auto envelope, MsgFromPayload(m.Payload));
  m.Message = wire::Owned<protocol::Message>(std::move(envelope));
  // LoRaWAN sends only the low 16 bits of the frame counter. A full counter of 65541 (0x10005)
  // arrives as 5, so the caller's value replaces it below. Zero means there is nothing to restore
  // and keeps the decoded value.
  if (full_fcnt == 0) return Error();
  // MsgFromPayload has just stored the LoRaWAN alternative, so std::get finds it and does not
  // throw.
  auto& frame = std::get<protocol::Message_LoRaWAN>(m.Message->Protocol).LoRaWAN;
  // Frames without a MAC payload, such as join requests, have no counter in a frame header and are
  // left alone.
  if (auto* mac = std::get_if<protocol::lorawan::Message_MACPayload>(&frame.Payload);
      mac != nullptr && mac->MACPayload) {
    mac->MACPayload->FHDR.FCnt = full_fcnt;
  }
  return Error();
}

// The pointer refers into m and is valid only as long as m keeps this alternative.
const protocol::lorawan::Metadata* LoRaWANMetadata(const protocol::RxMetadata& m) {
  const auto* v = std::get_if<protocol::RxMetadata_LoRaWAN>(&m.Protocol);
  return v ? &v->LoRaWAN : nullptr;
}

const protocol::lorawan::TxConfiguration* LoRaWANConfiguration(const DownlinkOption* option) {
  if (option == nullptr) return nullptr;
  const auto* v =
      std::get_if<protocol::TxConfiguration_LoRaWAN>(&option->ProtocolConfiguration.Protocol);
  return v ? &v->LoRaWAN : nullptr;
}

// Without LoRaWAN metadata the payload is left undecoded and the result is still success, so a
// caller has to check Message before using it. With restore false a counter of 0 is passed on,
// which switches the restoration off.
template <class M>
Error UplinkUnmarshalPayload(M& m, bool restore) {
  if (m.Message) return Error();
  const auto* metadata = LoRaWANMetadata(m.ProtocolMetadata);
  if (metadata == nullptr) return Error();
  return StorePayloadMessage(m, restore ? metadata->FCnt : 0);
}

// Takes the same steps as for uplinks, but the protocol and the full counter come from the
// transmit configuration in DownlinkOption; with no option nothing is decoded and the call
// succeeds.
template <class M>
Error DownlinkUnmarshalPayload(M& m, bool restore) {
  if (m.Message) return Error();
  const auto* configuration = LoRaWANConfiguration(m.DownlinkOption.get());
  if (configuration == nullptr) return Error();
  return StorePayloadMessage(m, restore ? configuration->FCnt : 0);
}

// A sub-message checked only when present; its failure as the invalid argument of the field.
template <class S>
Error IfPresent(const wire::Owned<S>& sub, std::string_view argument) {
  if (!sub) return Error();
  if (Error err = sub->Validate()) return NewErrInvalidArgument(argument, err.Text());
  return Error();
}

Error NotEmpty(const std::string& value, std::string_view argument) {
  if (value.empty()) return NewErrInvalidArgument(argument, "can not be empty");
  return Error();
}

}  // namespace

// Of the four types that go through UplinkUnmarshalPayload, only DeduplicatedUplinkMessage
// restores the full counter; the others keep the counter as decoded.
Error UplinkMessage::UnmarshalPayload() { return UplinkUnmarshalPayload(*this, false); }
Error DeduplicatedUplinkMessage::UnmarshalPayload() { return UplinkUnmarshalPayload(*this, true); }
Error DeviceActivationRequest::UnmarshalPayload() { return UplinkUnmarshalPayload(*this, false); }
Error DeduplicatedDeviceActivationRequest::UnmarshalPayload() {
  return UplinkUnmarshalPayload(*this, false);
}
// The counter is restored from the DownlinkOption here, but not for the activation response below.
Error DownlinkMessage::UnmarshalPayload() { return DownlinkUnmarshalPayload(*this, true); }
Error DeviceActivationResponse::UnmarshalPayload() {
  return DownlinkUnmarshalPayload(*this, false);
}
// The challenge messages have no metadata or configuration to tell the protocol, so their payload
// goes to the LoRaWAN codec unconditionally, even when it is absent.
Error ActivationChallengeRequest::UnmarshalPayload() {
  return Message ? Error() : StorePayloadMessage(*this, 0);
}
Error ActivationChallengeResponse::UnmarshalPayload() {
  return Message ? Error() : StorePayloadMessage(*this, 0);
}

Error UplinkMessage::MarshalPayload() { return MarshalPayloadOf(*this); }
Error DownlinkMessage::MarshalPayload() { return MarshalPayloadOf(*this); }
Error DeviceActivationResponse::MarshalPayload() { return MarshalPayloadOf(*this); }
Error DeduplicatedUplinkMessage::MarshalPayload() { return MarshalPayloadOf(*this); }
Error DeviceActivationRequest::MarshalPayload() { return MarshalPayloadOf(*this); }
Error DeduplicatedDeviceActivationRequest::MarshalPayload() { return MarshalPayloadOf(*this); }
Error ActivationChallengeRequest::MarshalPayload() { return MarshalPayloadOf(*this); }
Error ActivationChallengeResponse::MarshalPayload() { return MarshalPayloadOf(*this); }

// Prepares the reply to this uplink by copying the device's identity into it. An existing template
// is reused, so fields not set here survive, but Message is emplaced on each call. An absent EUI
// leaves the template's own value in place. The returned reference points at the object held by
// ResponseTemplate.
DownlinkMessage& DeduplicatedUplinkMessage::InitResponseTemplate() {
  if (!ResponseTemplate) ResponseTemplate.emplace();
  DownlinkMessage& t = *ResponseTemplate;
  t.Message.emplace();
  if (AppEUI) t.AppEUI = *AppEUI;
  if (DevEUI) t.DevEUI = *DevEUI;
  t.AppID = AppID;
  t.DevID = DevID;
  return t;
}

// Checks run in order and the first failure is returned, so of several bad fields just the first
// is named. The same holds for the other Validate methods.
Error DownlinkOption::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotEmpty(Identifier, "Identifier"));
  TREVALON_RETURN_IF_ERROR(NotEmpty(GatewayID, "GatewayID"));
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(ProtocolConfiguration, "ProtocolConfiguration"));
  return NotNilAndValid(GatewayConfiguration, "GatewayConfiguration");
}

Error UplinkMessage::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(ProtocolMetadata, "ProtocolMetadata"));
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(GatewayMetadata, "GatewayMetadata"));
  return IfPresent(Message, "Message");
}

// Message may be absent, so a downlink with only Payload can pass; Payload itself is not looked
// at.
Error DownlinkMessage::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(DevID, "DevID"));
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(AppID, "AppID"));
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(DownlinkOption, "DownlinkOption"));
  return IfPresent(Message, "Message");
}

// A ResponseTemplate, when present, has to pass DownlinkMessage::Validate, including its check of
// DownlinkOption, which InitResponseTemplate does not fill in.
Error DeduplicatedUplinkMessage::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(AppID, "AppID"));
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(DevID, "DevID"));
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(ProtocolMetadata, "ProtocolMetadata"));
  TREVALON_RETURN_IF_ERROR(IfPresent(ResponseTemplate, "ResponseTemplate"));
  return IfPresent(Message, "Message");
}

Error DeviceActivationRequest::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(ProtocolMetadata, "ProtocolMetadata"));
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(GatewayMetadata, "GatewayMetadata"));
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(ActivationMetadata, "ActivationMetadata"));
  return IfPresent(Message, "Message");
}

Error DeduplicatedDeviceActivationRequest::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(ProtocolMetadata, "ProtocolMetadata"));
  return IfPresent(Message, "Message");
}

// AppID is also checked for its form as an ID, while HandlerID only has to be non-empty.
Error ApplicationHandlerRegistration::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(AppID, "AppID"));
  return NotEmpty(HandlerID, "HandlerID");
}

namespace internal {

// The list matches the tables above type for type, so a new message needs an entry in both. The
// tables alone register nothing; that happens when this function is called.
void RegisterBrokerMessages() {
  wire::Register<DownlinkOption,
                 UplinkMessage,
                 DownlinkMessage,
                 DeviceActivationResponse,
                 DeduplicatedUplinkMessage,
                 DeviceActivationRequest,
                 DeduplicatedDeviceActivationRequest,
                 ActivationChallengeRequest,
                 ActivationChallengeResponse,
                 SubscribeRequest,
                 StatusRequest,
                 Status,
                 ApplicationHandlerRegistration>();
}

}  // namespace internal

}  // namespace trevalon::api::broker
