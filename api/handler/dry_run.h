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
inline const auto& GetPayload(const DryDownlinkMessage* m) {
  return wire::Get<&DryDownlinkMessage::Payload>(m);
}
inline const auto& GetFields(const DryDownlinkMessage* m) {
  return wire::Get<&DryDownlinkMessage::Fields>(m);
}
inline auto GetApp(const DryDownlinkMessage* m) { return wire::Get<&DryDownlinkMessage::App>(m); }
inline auto GetPort(const DryDownlinkMessage* m) { return wire::Get<&DryDownlinkMessage::Port>(m); }
inline const auto& GetPayload(const DryUplinkMessage* m) {
  return wire::Get<&DryUplinkMessage::Payload>(m);
}
inline auto GetApp(const DryUplinkMessage* m) { return wire::Get<&DryUplinkMessage::App>(m); }
inline auto GetPort(const DryUplinkMessage* m) { return wire::Get<&DryUplinkMessage::Port>(m); }
inline const auto& GetAppID(const SimulatedUplinkMessage* m) {
  return wire::Get<&SimulatedUplinkMessage::AppID>(m);
}
inline const auto& GetDevID(const SimulatedUplinkMessage* m) {
  return wire::Get<&SimulatedUplinkMessage::DevID>(m);
}
inline const auto& GetPayload(const SimulatedUplinkMessage* m) {
  return wire::Get<&SimulatedUplinkMessage::Payload>(m);
}
inline auto GetPort(const SimulatedUplinkMessage* m) {
  return wire::Get<&SimulatedUplinkMessage::Port>(m);
}
inline const auto& GetFunction(const LogEntry* m) { return wire::Get<&LogEntry::Function>(m); }
inline const auto& GetFields(const LogEntry* m) { return wire::Get<&LogEntry::Fields>(m); }
inline const auto& GetPayload(const DryUplinkResult* m) {
  return wire::Get<&DryUplinkResult::Payload>(m);
}
inline const auto& GetFields(const DryUplinkResult* m) {
  return wire::Get<&DryUplinkResult::Fields>(m);
}
inline auto GetValid(const DryUplinkResult* m) { return wire::Get<&DryUplinkResult::Valid>(m); }
inline const auto& GetLogs(const DryUplinkResult* m) {
  return wire::Get<&DryUplinkResult::Logs>(m);
}
inline const auto& GetPayload(const DryDownlinkResult* m) {
  return wire::Get<&DryDownlinkResult::Payload>(m);
}
inline const auto& GetLogs(const DryDownlinkResult* m) {
  return wire::Get<&DryDownlinkResult::Logs>(m);
}

}  // namespace trevalon::api::handler

extern template struct trevalon::api::wire::Engine<trevalon::api::handler::DryDownlinkMessage>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::DryUplinkMessage>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::SimulatedUplinkMessage>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::LogEntry>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::DryUplinkResult>;
extern template struct trevalon::api::wire::Engine<trevalon::api::handler::DryDownlinkResult>;
