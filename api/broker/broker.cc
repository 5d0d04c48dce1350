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
inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthBroker,
                                        .int_overflow = &ErrIntOverflowBroker,
                                        .file = kBrokerFile};
}  // namespace internal

}  // namespace trevalon::api::broker

namespace trevalon::api::wire {

using broker::internal::kPackage;
namespace b = broker;

template <>
struct SchemaOf<b::DownlinkOption> {
  using M = b::DownlinkOption;
  static constexpr auto kValue = MakeSchema<M>(
      "DownlinkOption",
      kPackage,
      Text(1, "Identifier", &M::Identifier),
      Text(2, "GatewayID", &M::GatewayID),
      Uint32(3, "Score", &M::Score),
      Int64(4, "Deadline", &M::Deadline),
      Embedded(5, "ProtocolConfiguration", &M::ProtocolConfiguration, "protocol.TxConfiguration"),
      Embedded(6, "GatewayConfiguration", &M::GatewayConfiguration, "gateway.TxConfiguration"));
};

template <>
struct SchemaOf<b::UplinkMessage> {
  using M = b::UplinkMessage;
  static constexpr auto kValue =
      MakeSchema<M>("UplinkMessage",
                    kPackage,
                    OptionalBytes(1, "Payload", &M::Payload),
                    OptionalMessage(2, "Message", &M::Message, "protocol.Message"),
                    OptionalFixed(11, "DevEUI", &M::DevEUI),
                    OptionalFixed(12, "AppEUI", &M::AppEUI),
                    Text(13, "AppID", &M::AppID),
                    Text(14, "DevID", &M::DevID),
                    Embedded(21, "ProtocolMetadata", &M::ProtocolMetadata, "protocol.RxMetadata"),
                    Embedded(22, "GatewayMetadata", &M::GatewayMetadata, "gateway.RxMetadata"),
                    RepeatedMessage(31, "DownlinkOptions", &M::DownlinkOptions),
                    OptionalMessage(41, "Trace", &M::Trace, "trace.Trace"));
};

template <>
struct SchemaOf<b::DownlinkMessage> {
  using M = b::DownlinkMessage;
  static constexpr auto kValue =
      MakeSchema<M>("DownlinkMessage",
                    kPackage,
                    OptionalBytes(1, "Payload", &M::Payload),
                    OptionalMessage(2, "Message", &M::Message, "protocol.Message"),
                    Fixed(11, "DevEUI", &M::DevEUI),
                    Fixed(12, "AppEUI", &M::AppEUI),
                    Text(13, "AppID", &M::AppID),
                    Text(14, "DevID", &M::DevID),
                    OptionalMessage(21, "DownlinkOption", &M::DownlinkOption),
                    OptionalMessage(31, "Trace", &M::Trace, "trace.Trace"));
};

template <>
struct SchemaOf<b::DeviceActivationResponse> {
  using M = b::DeviceActivationResponse;
  static constexpr auto kValue =
      MakeSchema<M>("DeviceActivationResponse",
                    kPackage,
                    OptionalBytes(1, "Payload", &M::Payload),
                    OptionalMessage(2, "Message", &M::Message, "protocol.Message"),
                    OptionalMessage(11, "DownlinkOption", &M::DownlinkOption),
                    OptionalMessage(21, "Trace", &M::Trace, "trace.Trace"));
};

template <>
struct SchemaOf<b::DeduplicatedUplinkMessage> {
  using M = b::DeduplicatedUplinkMessage;
  static constexpr auto kValue = MakeSchema<M>(
      "DeduplicatedUplinkMessage",
      kPackage,
      OptionalBytes(1, "Payload", &M::Payload),
      OptionalMessage(2, "Message", &M::Message, "protocol.Message"),
      OptionalFixed(11, "DevEUI", &M::DevEUI),
      OptionalFixed(12, "AppEUI", &M::AppEUI),
      Text(13, "AppID", &M::AppID),
      Text(14, "DevID", &M::DevID),
      Embedded(21, "ProtocolMetadata", &M::ProtocolMetadata, "protocol.RxMetadata"),
      RepeatedMessage(22, "GatewayMetadata", &M::GatewayMetadata, "gateway.RxMetadata"),
      Int64(23, "ServerTime", &M::ServerTime),
      OptionalMessage(31, "ResponseTemplate", &M::ResponseTemplate),
      OptionalMessage(41, "Trace", &M::Trace, "trace.Trace"));
};

template <>
struct SchemaOf<b::DeviceActivationRequest> {
  using M = b::DeviceActivationRequest;
  static constexpr auto kValue = MakeSchema<M>(
      "DeviceActivationRequest",
      kPackage,
      OptionalBytes(1, "Payload", &M::Payload),
      OptionalMessage(2, "Message", &M::Message, "protocol.Message"),
      Fixed(11, "DevEUI", &M::DevEUI),
      Fixed(12, "AppEUI", &M::AppEUI),
      Embedded(21, "ProtocolMetadata", &M::ProtocolMetadata, "protocol.RxMetadata"),
      Embedded(22, "GatewayMetadata", &M::GatewayMetadata, "gateway.RxMetadata"),
      OptionalMessage(
          23, "ActivationMetadata", &M::ActivationMetadata, "protocol.ActivationMetadata"),
      RepeatedMessage(31, "DownlinkOptions", &M::DownlinkOptions),
      OptionalMessage(41, "Trace", &M::Trace, "trace.Trace"));
};

template <>
struct SchemaOf<b::DeduplicatedDeviceActivationRequest> {
  using M = b::DeduplicatedDeviceActivationRequest;
  static constexpr auto kValue = MakeSchema<M>(
      "DeduplicatedDeviceActivationRequest",
      kPackage,
      OptionalBytes(1, "Payload", &M::Payload),
      OptionalMessage(2, "Message", &M::Message, "protocol.Message"),
      Fixed(11, "DevEUI", &M::DevEUI),
      Fixed(12, "AppEUI", &M::AppEUI),
      Text(13, "AppID", &M::AppID),
      Text(14, "DevID", &M::DevID),
      Embedded(21, "ProtocolMetadata", &M::ProtocolMetadata, "protocol.RxMetadata"),
      RepeatedMessage(22, "GatewayMetadata", &M::GatewayMetadata, "gateway.RxMetadata"),
      OptionalMessage(
          23, "ActivationMetadata", &M::ActivationMetadata, "protocol.ActivationMetadata"),
      Int64(24, "ServerTime", &M::ServerTime),
      OptionalMessage(31, "ResponseTemplate", &M::ResponseTemplate),
      OptionalMessage(41, "Trace", &M::Trace, "trace.Trace"));
};

template <>
struct SchemaOf<b::ActivationChallengeRequest> {
  using M = b::ActivationChallengeRequest;
  static constexpr auto kValue =
      MakeSchema<M>("ActivationChallengeRequest",
                    kPackage,
                    OptionalBytes(1, "Payload", &M::Payload),
                    OptionalMessage(2, "Message", &M::Message, "protocol.Message"),
                    Fixed(11, "DevEUI", &M::DevEUI),
                    Fixed(12, "AppEUI", &M::AppEUI),
                    Text(13, "AppID", &M::AppID),
                    Text(14, "DevID", &M::DevID));
};

template <>
struct SchemaOf<b::ActivationChallengeResponse> {
  using M = b::ActivationChallengeResponse;
  static constexpr auto kValue =
      MakeSchema<M>("ActivationChallengeResponse",
                    kPackage,
                    OptionalBytes(1, "Payload", &M::Payload),
                    OptionalMessage(2, "Message", &M::Message, "protocol.Message"));
};

template <>
struct SchemaOf<b::SubscribeRequest> {
  static constexpr auto kValue = MakeSchema<b::SubscribeRequest>("SubscribeRequest", kPackage);
};

template <>
struct SchemaOf<b::StatusRequest> {
  static constexpr auto kValue = MakeSchema<b::StatusRequest>("StatusRequest", kPackage);
};

template <>
struct SchemaOf<b::Status> {
  using M = b::Status;
  static constexpr auto kValue =
      MakeSchema<M>("Status",
                    kPackage,
                    Embedded(1, "System", &M::System, "api.SystemStats"),
                    Embedded(2, "Component", &M::Component, "api.ComponentStats"),
                    OptionalMessage(11, "Uplink", &M::Uplink, "api.Rates"),
                    OptionalMessage(12, "UplinkUnique", &M::UplinkUnique, "api.Rates"),
                    OptionalMessage(13, "Downlink", &M::Downlink, "api.Rates"),
                    OptionalMessage(14, "Activations", &M::Activations, "api.Rates"),
                    OptionalMessage(15, "ActivationsUnique", &M::ActivationsUnique, "api.Rates"),
                    OptionalMessage(16, "Deduplication", &M::Deduplication, "api.Percentiles"),
                    Uint32(21, "ConnectedRouters", &M::ConnectedRouters),
                    Uint32(22, "ConnectedHandlers", &M::ConnectedHandlers));
};

template <>
struct SchemaOf<b::ApplicationHandlerRegistration> {
  using M = b::ApplicationHandlerRegistration;
  static constexpr auto kValue = MakeSchema<M>("ApplicationHandlerRegistration",
                                               kPackage,
                                               Text(1, "AppID", &M::AppID),
                                               Text(2, "HandlerID", &M::HandlerID));
};

template struct Engine<b::DownlinkOption>;
template struct Engine<b::UplinkMessage>;
template struct Engine<b::DownlinkMessage>;
template struct Engine<b::DeviceActivationResponse>;
template struct Engine<b::DeduplicatedUplinkMessage>;
template struct Engine<b::DeviceActivationRequest>;
template struct Engine<b::DeduplicatedDeviceActivationRequest>;
template struct Engine<b::ActivationChallengeRequest>;
template struct Engine<b::ActivationChallengeResponse>;
template struct Engine<b::SubscribeRequest>;
template struct Engine<b::StatusRequest>;
template struct Engine<b::Status>;
template struct Engine<b::ApplicationHandlerRegistration>;

}  // namespace trevalon::api::wire

namespace trevalon::api::broker {

namespace {

using utils::errors::NewErrInvalidArgument;

// A frame's bytes as a new envelope holding the decoded frame; the codec's error unchanged.
Result<protocol::Message> MsgFromPayload(const PayloadBytes& payload) {
  phy::PHYPayload phy_payload;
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
  const auto* lorawan =
      envelope ? std::get_if<protocol::Message_LoRaWAN>(&envelope->Protocol) : nullptr;
  if (lorawan == nullptr) return Error::New("No LoRaWAN message to marshal");
  return protocol::lorawan::PHYPayload(lorawan->LoRaWAN).Marshal();
}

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
  TREVALON_ASSIGN_OR_RETURN(auto envelope, MsgFromPayload(m.Payload));
  m.Message = wire::Owned<protocol::Message>(std::move(envelope));
  if (full_fcnt == 0) return Error();
  auto& frame = std::get<protocol::Message_LoRaWAN>(m.Message->Protocol).LoRaWAN;
  if (auto* mac = std::get_if<protocol::lorawan::Message_MACPayload>(&frame.Payload);
      mac != nullptr && mac->MACPayload) {
    mac->MACPayload->FHDR.FCnt = full_fcnt;
  }
  return Error();
}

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

template <class M>
Error UplinkUnmarshalPayload(M& m, bool restore) {
  if (m.Message) return Error();
  const auto* metadata = LoRaWANMetadata(m.ProtocolMetadata);
  if (metadata == nullptr) return Error();
  return StorePayloadMessage(m, restore ? metadata->FCnt : 0);
}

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

Error UplinkMessage::UnmarshalPayload() { return UplinkUnmarshalPayload(*this, false); }
Error DeduplicatedUplinkMessage::UnmarshalPayload() { return UplinkUnmarshalPayload(*this, true); }
Error DeviceActivationRequest::UnmarshalPayload() { return UplinkUnmarshalPayload(*this, false); }
Error DeduplicatedDeviceActivationRequest::UnmarshalPayload() {
  return UplinkUnmarshalPayload(*this, false);
}
Error DownlinkMessage::UnmarshalPayload() { return DownlinkUnmarshalPayload(*this, true); }
Error DeviceActivationResponse::UnmarshalPayload() {
  return DownlinkUnmarshalPayload(*this, false);
}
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

core::AppEUI GetAppEUI(const UplinkMessage* m) {
  return m && m->AppEUI ? *m->AppEUI : core::AppEUI{};
}
core::DevEUI GetDevEUI(const UplinkMessage* m) {
  return m && m->DevEUI ? *m->DevEUI : core::DevEUI{};
}
core::AppEUI GetAppEUI(const DeduplicatedUplinkMessage* m) {
  return m && m->AppEUI ? *m->AppEUI : core::AppEUI{};
}
core::DevEUI GetDevEUI(const DeduplicatedUplinkMessage* m) {
  return m && m->DevEUI ? *m->DevEUI : core::DevEUI{};
}
core::AppEUI GetAppEUI(const DownlinkMessage* m) { return m ? m->AppEUI : core::AppEUI{}; }
core::DevEUI GetDevEUI(const DownlinkMessage* m) { return m ? m->DevEUI : core::DevEUI{}; }
core::AppEUI GetAppEUI(const DeviceActivationRequest* m) { return m ? m->AppEUI : core::AppEUI{}; }
core::DevEUI GetDevEUI(const DeviceActivationRequest* m) { return m ? m->DevEUI : core::DevEUI{}; }
core::AppEUI GetAppEUI(const DeduplicatedDeviceActivationRequest* m) {
  return m ? m->AppEUI : core::AppEUI{};
}
core::DevEUI GetDevEUI(const DeduplicatedDeviceActivationRequest* m) {
  return m ? m->DevEUI : core::DevEUI{};
}
core::AppEUI GetAppEUI(const ActivationChallengeRequest* m) {
  return m ? m->AppEUI : core::AppEUI{};
}
core::DevEUI GetDevEUI(const ActivationChallengeRequest* m) {
  return m ? m->DevEUI : core::DevEUI{};
}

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

Error DownlinkMessage::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(DevID, "DevID"));
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(AppID, "AppID"));
  TREVALON_RETURN_IF_ERROR(NotNilAndValid(DownlinkOption, "DownlinkOption"));
  return IfPresent(Message, "Message");
}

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

Error ApplicationHandlerRegistration::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(AppID, "AppID"));
  return NotEmpty(HandlerID, "HandlerID");
}

namespace internal {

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
