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
struct DryDownlinkMessage : wire::Message<DryDownlinkMessage> {
  static constexpr std::string_view kTypeName = "handler.DryDownlinkMessage";

  std::vector<std::uint8_t> Payload;
  std::string Fields;
  Application App;  // part of the request: always written, also when empty
  std::uint32_t Port = 0;
};

// Runs the application's uplink functions on `Payload`.
struct DryUplinkMessage : wire::Message<DryUplinkMessage> {
  static constexpr std::string_view kTypeName = "handler.DryUplinkMessage";

  std::vector<std::uint8_t> Payload;
  Application App;  // always written, also when empty
  std::uint32_t Port = 0;
};

struct SimulatedUplinkMessage : wire::Message<SimulatedUplinkMessage> {
  static constexpr std::string_view kTypeName = "handler.SimulatedUplinkMessage";

  std::string AppID;
  std::string DevID;
  std::vector<std::uint8_t> Payload;
  std::uint32_t Port = 0;

  // AppID, then DevID, must be valid IDs; the payload and port are not checked.
  Error Validate() const;
};

// One line that a payload function logged.
struct LogEntry : wire::Message<LogEntry> {
  static constexpr std::string_view kTypeName = "handler.LogEntry";

  std::string Function;
  std::vector<std::string> Fields;
};

struct DryUplinkResult : wire::Message<DryUplinkResult> {
  static constexpr std::string_view kTypeName = "handler.DryUplinkResult";

  std::vector<std::uint8_t> Payload;
  std::string Fields;  // the decoded fields as text
  bool Valid = false;  // the validator's verdict
  std::vector<LogEntry> Logs;
};

struct DryDownlinkResult : wire::Message<DryDownlinkResult> {
  static constexpr std::string_view kTypeName = "handler.DryDownlinkResult";

  std::vector<std::uint8_t> Payload;  // what the encoder produced
  std::vector<LogEntry> Logs;
};

// Getters that work on a missing message: the zero value then (GetApp: an empty application).
const std::vector<std::uint8_t>& GetPayload(const DryDownlinkMessage* m);
const std::string& GetFields(const DryDownlinkMessage* m);
Application GetApp(const DryDownlinkMessage* m);
std::uint32_t GetPort(const DryDownlinkMessage* m);
const std::vector<std::uint8_t>& GetPayload(const DryUplinkMessage* m);
Application GetApp(const DryUplinkMessage* m);
std::uint32_t GetPort(const DryUplinkMessage* m);
const std::string& GetAppID(const SimulatedUplinkMessage* m);
const std::string& GetDevID(const SimulatedUplinkMessage* m);
const std::vector<std::uint8_t>& GetPayload(const SimulatedUplinkMessage* m);
std::uint32_t GetPort(const SimulatedUplinkMessage* m);
const std::string& GetFunction(const LogEntry* m);
const std::vector<std::string>& GetFields(const LogEntry* m);
const std::vector<std::uint8_t>& GetPayload(const DryUplinkResult* m);
const std::string& GetFields(const DryUplinkResult* m);
bool GetValid(const DryUplinkResult* m);
const std::vector<LogEntry>& GetLogs(const DryUplinkResult* m);
const std::vector<std::uint8_t>& GetPayload(const DryDownlinkResult* m);
const std::vector<LogEntry>& GetLogs(const DryDownlinkResult* m);

}  // namespace trevalon::api::handler

extern template class trevalon::api::wire::Message<trevalon::api::handler::DryDownlinkMessage>;
extern template class trevalon::api::wire::Message<trevalon::api::handler::DryUplinkMessage>;
extern template class trevalon::api::wire::Message<trevalon::api::handler::SimulatedUplinkMessage>;
extern template class trevalon::api::wire::Message<trevalon::api::handler::LogEntry>;
extern template class trevalon::api::wire::Message<trevalon::api::handler::DryUplinkResult>;
extern template class trevalon::api::wire::Message<trevalon::api::handler::DryDownlinkResult>;
