// The handler's activation response (the reply to an activation the broker passed on) and its
// status request and reply.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "api/broker/broker.h"
#include "api/protocol/protocol.h"
#include "api/stats.h"
#include "api/trace/trace.h"
#include "api/wire/message.h"
#include "utils/errors/error.h"

namespace trevalon::api::handler {

// Unlike the broker's message of the same name it holds its downlink option and activation
// metadata by value, so both are always written.
struct DeviceActivationResponse {
  TREVALON_MESSAGE(DeviceActivationResponse)
  static constexpr std::string_view kTypeName = "handler.DeviceActivationResponse";

  std::vector<std::uint8_t> Payload{};
  wire::Owned<protocol::Message> Message{};
  broker::DownlinkOption DownlinkOption{};
  protocol::ActivationMetadata ActivationMetadata{};
  wire::Owned<trace::Trace> Trace{};

  // The downlink option and the activation metadata ("Invalid <field>: <failure>"), then the frame
  // when present (the invalid argument "Message").
  Error Validate() const;
};

struct StatusRequest {
  TREVALON_MESSAGE(StatusRequest)
  static constexpr std::string_view kTypeName = "handler.StatusRequest";
};

// The handler's figures.
struct Status {
  TREVALON_MESSAGE(Status)
  static constexpr std::string_view kTypeName = "handler.Status";

  api::SystemStats System{};
  api::ComponentStats Component{};
  wire::Owned<api::Rates> Uplink{};
  wire::Owned<api::Rates> Downlink{};
  wire::Owned<api::Rates> Activations{};
};

// Getters that work on a missing message; records held by value are handed out as copies.
TREVALON_GET_REF(DeviceActivationResponse, Payload)
TREVALON_GET_OWNED(DeviceActivationResponse, Message)
TREVALON_GET_COPY(DeviceActivationResponse, DownlinkOption)
TREVALON_GET_COPY(DeviceActivationResponse, ActivationMetadata)
TREVALON_GET_OWNED(DeviceActivationResponse, Trace)
TREVALON_GET_COPY(Status, System)
TREVALON_GET_COPY(Status, Component)
TREVALON_GET_OWNED(Status, Uplink)
TREVALON_GET_OWNED(Status, Downlink)
TREVALON_GET_OWNED(Status, Activations)

}  // namespace trevalon::api::handler

extern template struct trevalon::api::wire::Engine<
    trevalon::api::handler::DeviceActivationResponse>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::StatusRequest>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::Status>;
