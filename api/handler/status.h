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
inline const auto& GetPayload(const DeviceActivationResponse* m) {
  return wire::Get<&DeviceActivationResponse::Payload>(m);
}
inline auto GetMessage(const DeviceActivationResponse* m) { return m ? m->Message.get() : nullptr; }
inline auto GetDownlinkOption(const DeviceActivationResponse* m) {
  return wire::Get<&DeviceActivationResponse::DownlinkOption>(m);
}
inline auto GetActivationMetadata(const DeviceActivationResponse* m) {
  return wire::Get<&DeviceActivationResponse::ActivationMetadata>(m);
}
inline auto GetTrace(const DeviceActivationResponse* m) { return m ? m->Trace.get() : nullptr; }
inline auto GetSystem(const Status* m) { return wire::Get<&Status::System>(m); }
inline auto GetComponent(const Status* m) { return wire::Get<&Status::Component>(m); }
inline auto GetUplink(const Status* m) { return m ? m->Uplink.get() : nullptr; }
inline auto GetDownlink(const Status* m) { return m ? m->Downlink.get() : nullptr; }
inline auto GetActivations(const Status* m) { return m ? m->Activations.get() : nullptr; }

}  // namespace trevalon::api::handler

extern template struct trevalon::api::wire::Engine<
    trevalon::api::handler::DeviceActivationResponse>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::StatusRequest>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::Status>;
