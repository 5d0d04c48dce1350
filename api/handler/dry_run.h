// The handler's trial messages: dry runs of an application's payload functions without a device,
// their results with the functions' log entries, and a made-up uplink of a device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/handler/application.h"
#include "api/wire/message.h"
#include "utils/errors/error.h"

namespace trevalon::api::handler {

// Encodes `Fields` (a JSON object text) with the application's encoder.
struct DryDownlinkMessage {
  TREVALON_MESSAGE(DryDownlinkMessage)
  static constexpr std::string_view kTypeName = "handler.DryDownlinkMessage";

  std::vector<std::uint8_t> Payload{};
  std::string Fields{};
  Application App{};  // part of the request: always written, also when empty
  std::uint32_t Port = 0;
};

// Runs the application's uplink functions on `Payload`.
struct DryUplinkMessage {
  TREVALON_MESSAGE(DryUplinkMessage)
  static constexpr std::string_view kTypeName = "handler.DryUplinkMessage";

  std::vector<std::uint8_t> Payload{};
  Application App{};  // always written, also when empty
  std::uint32_t Port = 0;
};

struct SimulatedUplinkMessage {
  TREVALON_MESSAGE(SimulatedUplinkMessage)
  static constexpr std::string_view kTypeName = "handler.SimulatedUplinkMessage";

  std::string AppID{};
  std::string DevID{};
  std::vector<std::uint8_t> Payload{};
  std::uint32_t Port = 0;

  // AppID, then DevID, must be valid IDs; the payload and port are not checked.
  Error Validate() const;
};

// One line that a payload function logged.
struct LogEntry {
  TREVALON_MESSAGE(LogEntry)
  static constexpr std::string_view kTypeName = "handler.LogEntry";

  std::string Function{};
  std::vector<std::string> Fields{};
};

struct DryUplinkResult {
  TREVALON_MESSAGE(DryUplinkResult)
  static constexpr std::string_view kTypeName = "handler.DryUplinkResult";

  std::vector<std::uint8_t> Payload{};
  std::string Fields{};  // the decoded fields as text
  bool Valid = false;    // the validator's verdict
  wire::List<LogEntry> Logs{};
};

struct DryDownlinkResult {
  TREVALON_MESSAGE(DryDownlinkResult)
  static constexpr std::string_view kTypeName = "handler.DryDownlinkResult";

  std::vector<std::uint8_t> Payload{};  // what the encoder produced
  wire::List<LogEntry> Logs{};
};

// Getters that work on a missing message: the zero value then (GetApp: an empty application).
TREVALON_GET_REF(DryDownlinkMessage, Payload)
TREVALON_GET_REF(DryDownlinkMessage, Fields)
TREVALON_GET_COPY(DryDownlinkMessage, App)
TREVALON_GET_COPY(DryDownlinkMessage, Port)
TREVALON_GET_REF(DryUplinkMessage, Payload)
TREVALON_GET_COPY(DryUplinkMessage, App)
TREVALON_GET_COPY(DryUplinkMessage, Port)
TREVALON_GET_REF(SimulatedUplinkMessage, AppID)
TREVALON_GET_REF(SimulatedUplinkMessage, DevID)
TREVALON_GET_REF(SimulatedUplinkMessage, Payload)
TREVALON_GET_COPY(SimulatedUplinkMessage, Port)
TREVALON_GET_REF(LogEntry, Function)
TREVALON_GET_REF(LogEntry, Fields)
TREVALON_GET_REF(DryUplinkResult, Payload)
TREVALON_GET_REF(DryUplinkResult, Fields)
TREVALON_GET_COPY(DryUplinkResult, Valid)
TREVALON_GET_REF(DryUplinkResult, Logs)
TREVALON_GET_REF(DryDownlinkResult, Payload)
TREVALON_GET_REF(DryDownlinkResult, Logs)

}  // namespace trevalon::api::handler

extern template struct trevalon::api::wire::Engine<trevalon::api::handler::DryDownlinkMessage>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::DryUplinkMessage>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::SimulatedUplinkMessage>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::LogEntry>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::DryUplinkResult>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::DryDownlinkResult>;
