// The broker's messages (package broker): uplinks and downlinks with their gateway options, the
// activation request and response, the deduplicated forms the handler receives, the activation
// challenge, the subscription, the broker's status and an application's handler registration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/gateway/gateway.h"
#include "api/protocol/protocol.h"
#include "api/stats.h"
#include "api/trace/trace.h"
#include "api/wire/message.h"
#include "core/eui.h"
#include "utils/errors/error.h"

namespace trevalon::api::broker {

inline constexpr std::string_view kBrokerFile = "api/broker/broker.proto";

// The bytes of a frame as sent; absent differs from present and empty, which conversion relies on.
using PayloadBytes = std::optional<std::vector<std::uint8_t>>;

// One way of sending a downlink: through which gateway, how well it scores, by when.
struct DownlinkOption {
  TREVALON_MESSAGE(DownlinkOption)
  static constexpr std::string_view kTypeName = "broker.DownlinkOption";

  std::string Identifier{};
  std::string GatewayID{};
  std::uint32_t Score = 0;
  std::int64_t Deadline = 0;
  protocol::TxConfiguration ProtocolConfiguration{};
  gateway::TxConfiguration GatewayConfiguration{};

  // Identifier, GatewayID, then both configurations' own checks.
  Error Validate() const;
};

struct UplinkMessage {
  TREVALON_MESSAGE(UplinkMessage)
  static constexpr std::string_view kTypeName = "broker.UplinkMessage";

  PayloadBytes Payload{};
  wire::Owned<protocol::Message> Message{};
  std::optional<core::DevEUI> DevEUI{};
  std::optional<core::AppEUI> AppEUI{};
  std::string AppID{};
  std::string DevID{};
  protocol::RxMetadata ProtocolMetadata{};
  gateway::RxMetadata GatewayMetadata{};
  wire::List<broker::DownlinkOption> DownlinkOptions{};
  wire::Owned<trace::Trace> Trace{};

  Error Validate() const;
  // Fills Message from Payload when Message is absent and the metadata carries LoRaWAN metadata.
  Error UnmarshalPayload();
  // Fills Payload from Message when Payload is absent and Message is present.
  Error MarshalPayload();
};

struct DownlinkMessage {
  TREVALON_MESSAGE(DownlinkMessage)
  static constexpr std::string_view kTypeName = "broker.DownlinkMessage";

  PayloadBytes Payload{};
  wire::Owned<protocol::Message> Message{};
  core::DevEUI DevEUI{};
  core::AppEUI AppEUI{};
  std::string AppID{};
  std::string DevID{};
  wire::Owned<broker::DownlinkOption> DownlinkOption{};
  wire::Owned<trace::Trace> Trace{};

  Error Validate() const;
  // Needs a downlink option with a LoRaWAN configuration, whose non-zero FCnt replaces the frame
  // header's 16-bit counter.
  Error UnmarshalPayload();
  Error MarshalPayload();
};

struct DeviceActivationResponse {
  TREVALON_MESSAGE(DeviceActivationResponse)
  static constexpr std::string_view kTypeName = "broker.DeviceActivationResponse";

  PayloadBytes Payload{};
  wire::Owned<protocol::Message> Message{};
  wire::Owned<broker::DownlinkOption> DownlinkOption{};
  wire::Owned<trace::Trace> Trace{};

  Error UnmarshalPayload();
  Error MarshalPayload();
};

struct DeduplicatedUplinkMessage {
  TREVALON_MESSAGE(DeduplicatedUplinkMessage)
  static constexpr std::string_view kTypeName = "broker.DeduplicatedUplinkMessage";

  PayloadBytes Payload{};
  wire::Owned<protocol::Message> Message{};
  std::optional<core::DevEUI> DevEUI{};
  std::optional<core::AppEUI> AppEUI{};
  std::string AppID{};
  std::string DevID{};
  protocol::RxMetadata ProtocolMetadata{};
  wire::List<gateway::RxMetadata> GatewayMetadata{};
  std::int64_t ServerTime = 0;
  wire::Owned<DownlinkMessage> ResponseTemplate{};
  wire::Owned<trace::Trace> Trace{};

  Error Validate() const;
  // As UplinkMessage's, and a non-zero metadata FCnt replaces the frame header's counter.
  Error UnmarshalPayload();
  Error MarshalPayload();
  // The template (made when absent) with a new empty Message, the present EUIs and both IDs.
  DownlinkMessage& InitResponseTemplate();
};

struct DeviceActivationRequest {
  TREVALON_MESSAGE(DeviceActivationRequest)
  static constexpr std::string_view kTypeName = "broker.DeviceActivationRequest";

  PayloadBytes Payload{};
  wire::Owned<protocol::Message> Message{};
  core::DevEUI DevEUI{};
  core::AppEUI AppEUI{};
  protocol::RxMetadata ProtocolMetadata{};
  gateway::RxMetadata GatewayMetadata{};
  wire::Owned<protocol::ActivationMetadata> ActivationMetadata{};
  wire::List<broker::DownlinkOption> DownlinkOptions{};
  wire::Owned<trace::Trace> Trace{};

  Error Validate() const;
  Error UnmarshalPayload();
  Error MarshalPayload();
};

struct DeduplicatedDeviceActivationRequest {
  TREVALON_MESSAGE(DeduplicatedDeviceActivationRequest)
  static constexpr std::string_view kTypeName = "broker.DeduplicatedDeviceActivationRequest";

  PayloadBytes Payload{};
  wire::Owned<protocol::Message> Message{};
  core::DevEUI DevEUI{};
  core::AppEUI AppEUI{};
  std::string AppID{};
  std::string DevID{};
  protocol::RxMetadata ProtocolMetadata{};
  wire::List<gateway::RxMetadata> GatewayMetadata{};
  wire::Owned<protocol::ActivationMetadata> ActivationMetadata{};
  std::int64_t ServerTime = 0;
  wire::Owned<DeviceActivationResponse> ResponseTemplate{};
  wire::Owned<trace::Trace> Trace{};

  Error Validate() const;
  Error UnmarshalPayload();
  Error MarshalPayload();
};

struct ActivationChallengeRequest {
  TREVALON_MESSAGE(ActivationChallengeRequest)
  static constexpr std::string_view kTypeName = "broker.ActivationChallengeRequest";

  PayloadBytes Payload{};
  wire::Owned<protocol::Message> Message{};
  core::DevEUI DevEUI{};
  core::AppEUI AppEUI{};
  std::string AppID{};
  std::string DevID{};

  // Every challenge request is valid.
  Error Validate() const { return Error(); }
  // Always converts, whatever else the message holds.
  Error UnmarshalPayload();
  Error MarshalPayload();
};

struct ActivationChallengeResponse {
  TREVALON_MESSAGE(ActivationChallengeResponse)
  static constexpr std::string_view kTypeName = "broker.ActivationChallengeResponse";

  PayloadBytes Payload{};
  wire::Owned<protocol::Message> Message{};

  Error UnmarshalPayload();
  Error MarshalPayload();
};

struct SubscribeRequest {
  TREVALON_MESSAGE(SubscribeRequest)
  static constexpr std::string_view kTypeName = "broker.SubscribeRequest";
};

struct StatusRequest {
  TREVALON_MESSAGE(StatusRequest)
  static constexpr std::string_view kTypeName = "broker.StatusRequest";
};

// The broker's figures.
struct Status {
  TREVALON_MESSAGE(Status)
  static constexpr std::string_view kTypeName = "broker.Status";

  api::SystemStats System{};
  api::ComponentStats Component{};
  wire::Owned<api::Rates> Uplink{};
  wire::Owned<api::Rates> UplinkUnique{};
  wire::Owned<api::Rates> Downlink{};
  wire::Owned<api::Rates> Activations{};
  wire::Owned<api::Rates> ActivationsUnique{};
  wire::Owned<api::Percentiles> Deduplication{};
  std::uint32_t ConnectedRouters = 0;
  std::uint32_t ConnectedHandlers = 0;
};

struct ApplicationHandlerRegistration {
  TREVALON_MESSAGE(ApplicationHandlerRegistration)
  static constexpr std::string_view kTypeName = "broker.ApplicationHandlerRegistration";

  std::string AppID{};
  std::string HandlerID{};

  // AppID must be a valid ID, HandlerID only not empty.
  Error Validate() const;
};

// The EUIs of the messages that carry them; the all-zero EUI for a missing message or EUI.
TREVALON_GET_OPTIONAL(UplinkMessage, AppEUI)
TREVALON_GET_OPTIONAL(UplinkMessage, DevEUI)
TREVALON_GET_OPTIONAL(DeduplicatedUplinkMessage, AppEUI)
TREVALON_GET_OPTIONAL(DeduplicatedUplinkMessage, DevEUI)
TREVALON_GET_COPY(DownlinkMessage, AppEUI)
TREVALON_GET_COPY(DownlinkMessage, DevEUI)
TREVALON_GET_COPY(DeviceActivationRequest, AppEUI)
TREVALON_GET_COPY(DeviceActivationRequest, DevEUI)
TREVALON_GET_COPY(DeduplicatedDeviceActivationRequest, AppEUI)
TREVALON_GET_COPY(DeduplicatedDeviceActivationRequest, DevEUI)
TREVALON_GET_COPY(ActivationChallengeRequest, AppEUI)
TREVALON_GET_COPY(ActivationChallengeRequest, DevEUI)

// Getters that work on a missing message: the zero value, an absent payload or record, an empty
// list, or an empty record for one held by value. A present message hands out its own texts,
// payloads, lists and records, held by value or not, without copying them.
TREVALON_GET_REF(DownlinkOption, Identifier)
TREVALON_GET_REF(DownlinkOption, GatewayID)
TREVALON_GET_REF(DownlinkOption, Score)
TREVALON_GET_REF(DownlinkOption, Deadline)
TREVALON_GET_REF(DownlinkOption, ProtocolConfiguration)
TREVALON_GET_REF(DownlinkOption, GatewayConfiguration)

TREVALON_GET_REF(UplinkMessage, Payload)
TREVALON_GET_OWNED(UplinkMessage, Message)
TREVALON_GET_REF(UplinkMessage, AppID)
TREVALON_GET_REF(UplinkMessage, DevID)
TREVALON_GET_REF(UplinkMessage, ProtocolMetadata)
TREVALON_GET_REF(UplinkMessage, GatewayMetadata)
TREVALON_GET_REF(UplinkMessage, DownlinkOptions)
TREVALON_GET_OWNED(UplinkMessage, Trace)

TREVALON_GET_REF(DownlinkMessage, Payload)
TREVALON_GET_OWNED(DownlinkMessage, Message)
TREVALON_GET_REF(DownlinkMessage, AppID)
TREVALON_GET_REF(DownlinkMessage, DevID)
TREVALON_GET_OWNED(DownlinkMessage, DownlinkOption)
TREVALON_GET_OWNED(DownlinkMessage, Trace)

TREVALON_GET_REF(DeviceActivationResponse, Payload)
TREVALON_GET_OWNED(DeviceActivationResponse, Message)
TREVALON_GET_OWNED(DeviceActivationResponse, DownlinkOption)
TREVALON_GET_OWNED(DeviceActivationResponse, Trace)

TREVALON_GET_REF(DeduplicatedUplinkMessage, Payload)
TREVALON_GET_OWNED(DeduplicatedUplinkMessage, Message)
TREVALON_GET_REF(DeduplicatedUplinkMessage, AppID)
TREVALON_GET_REF(DeduplicatedUplinkMessage, DevID)
TREVALON_GET_REF(DeduplicatedUplinkMessage, ProtocolMetadata)
TREVALON_GET_REF(DeduplicatedUplinkMessage, GatewayMetadata)
TREVALON_GET_REF(DeduplicatedUplinkMessage, ServerTime)
TREVALON_GET_OWNED(DeduplicatedUplinkMessage, ResponseTemplate)
TREVALON_GET_OWNED(DeduplicatedUplinkMessage, Trace)

TREVALON_GET_REF(DeviceActivationRequest, Payload)
TREVALON_GET_OWNED(DeviceActivationRequest, Message)
TREVALON_GET_REF(DeviceActivationRequest, ProtocolMetadata)
TREVALON_GET_REF(DeviceActivationRequest, GatewayMetadata)
TREVALON_GET_OWNED(DeviceActivationRequest, ActivationMetadata)
TREVALON_GET_REF(DeviceActivationRequest, DownlinkOptions)
TREVALON_GET_OWNED(DeviceActivationRequest, Trace)

TREVALON_GET_REF(DeduplicatedDeviceActivationRequest, Payload)
TREVALON_GET_OWNED(DeduplicatedDeviceActivationRequest, Message)
TREVALON_GET_REF(DeduplicatedDeviceActivationRequest, AppID)
TREVALON_GET_REF(DeduplicatedDeviceActivationRequest, DevID)
TREVALON_GET_REF(DeduplicatedDeviceActivationRequest, ProtocolMetadata)
TREVALON_GET_REF(DeduplicatedDeviceActivationRequest, GatewayMetadata)
TREVALON_GET_OWNED(DeduplicatedDeviceActivationRequest, ActivationMetadata)
TREVALON_GET_REF(DeduplicatedDeviceActivationRequest, ServerTime)
TREVALON_GET_OWNED(DeduplicatedDeviceActivationRequest, ResponseTemplate)
TREVALON_GET_OWNED(DeduplicatedDeviceActivationRequest, Trace)

TREVALON_GET_REF(ActivationChallengeRequest, Payload)
TREVALON_GET_OWNED(ActivationChallengeRequest, Message)
TREVALON_GET_REF(ActivationChallengeRequest, AppID)
TREVALON_GET_REF(ActivationChallengeRequest, DevID)

TREVALON_GET_REF(ActivationChallengeResponse, Payload)
TREVALON_GET_OWNED(ActivationChallengeResponse, Message)

TREVALON_GET_REF(Status, System)
TREVALON_GET_REF(Status, Component)
TREVALON_GET_OWNED(Status, Uplink)
TREVALON_GET_OWNED(Status, UplinkUnique)
TREVALON_GET_OWNED(Status, Downlink)
TREVALON_GET_OWNED(Status, Activations)
TREVALON_GET_OWNED(Status, ActivationsUnique)
TREVALON_GET_OWNED(Status, Deduplication)
TREVALON_GET_REF(Status, ConnectedRouters)
TREVALON_GET_REF(Status, ConnectedHandlers)

TREVALON_GET_REF(ApplicationHandlerRegistration, AppID)
TREVALON_GET_REF(ApplicationHandlerRegistration, HandlerID)

}  // namespace trevalon::api::broker

extern template struct trevalon::api::wire::Engine<trevalon::api::broker::DownlinkOption>;
extern template struct trevalon::api::wire::Engine<trevalon::api::broker::UplinkMessage>;
extern template struct trevalon::api::wire::Engine<trevalon::api::broker::DownlinkMessage>;
extern template struct trevalon::api::wire::Engine<trevalon::api::broker::DeviceActivationResponse>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::broker::DeduplicatedUplinkMessage>;
extern template struct trevalon::api::wire::Engine<trevalon::api::broker::DeviceActivationRequest>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::broker::DeduplicatedDeviceActivationRequest>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::broker::ActivationChallengeRequest>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::broker::ActivationChallengeResponse>;
extern template struct trevalon::api::wire::Engine<trevalon::api::broker::SubscribeRequest>;
extern template struct trevalon::api::wire::Engine<trevalon::api::broker::StatusRequest>;
extern template struct trevalon::api::wire::Engine<trevalon::api::broker::Status>;
extern template struct trevalon::api::wire::Engine<
    trevalon::api::broker::ApplicationHandlerRegistration>;
