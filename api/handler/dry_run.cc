#include "api/handler/dry_run.h"

#include "api/handler/package.h"
#include "api/validation.h"
#include "api/wire/engine.h"

namespace trevalon::api::wire {

using handler::DryDownlinkMessage;
using handler::DryDownlinkResult;
using handler::DryUplinkMessage;
using handler::DryUplinkResult;
using handler::LogEntry;
using handler::SimulatedUplinkMessage;

template <>
struct SchemaOf<DryDownlinkMessage> {
  static constexpr auto kValue =
      MakeSchema<DryDownlinkMessage>("DryDownlinkMessage", handler::internal::kPackage,
                                     Bytes(1, "Payload", &DryDownlinkMessage::Payload),
                                     Text(2, "Fields", &DryDownlinkMessage::Fields),
                                     Embedded(3, "App", &DryDownlinkMessage::App),
                                     Uint32(4, "Port", &DryDownlinkMessage::Port))
          .In(handler::kHandlerFile, {8});
};

template <>
struct SchemaOf<DryUplinkMessage> {
  static constexpr auto kValue =
      MakeSchema<DryUplinkMessage>("DryUplinkMessage", handler::internal::kPackage,
                                   Bytes(1, "Payload", &DryUplinkMessage::Payload),
                                   Embedded(2, "App", &DryUplinkMessage::App),
                                   Uint32(3, "Port", &DryUplinkMessage::Port))
          .In(handler::kHandlerFile, {9});
};

template <>
struct SchemaOf<SimulatedUplinkMessage> {
  static constexpr auto kValue =
      MakeSchema<SimulatedUplinkMessage>("SimulatedUplinkMessage", handler::internal::kPackage,
                                         Text(1, "AppID", &SimulatedUplinkMessage::AppID),
                                         Text(2, "DevID", &SimulatedUplinkMessage::DevID),
                                         Bytes(3, "Payload", &SimulatedUplinkMessage::Payload),
                                         Uint32(4, "Port", &SimulatedUplinkMessage::Port))
          .In(handler::kHandlerFile, {10});
};

template <>
struct SchemaOf<LogEntry> {
  static constexpr auto kValue = MakeSchema<LogEntry>("LogEntry", handler::internal::kPackage,
                                                      Text(1, "Function", &LogEntry::Function),
                                                      RepeatedText(2, "Fields", &LogEntry::Fields))
                                     .In(handler::kHandlerFile, {11});
};

template <>
struct SchemaOf<DryUplinkResult> {
  static constexpr auto kValue =
      MakeSchema<DryUplinkResult>("DryUplinkResult", handler::internal::kPackage,
                                  Bytes(1, "Payload", &DryUplinkResult::Payload),
                                  Text(2, "Fields", &DryUplinkResult::Fields),
                                  Bool(3, "Valid", &DryUplinkResult::Valid),
                                  RepeatedMessage(4, "Logs", &DryUplinkResult::Logs))
          .In(handler::kHandlerFile, {12});
};

template <>
struct SchemaOf<DryDownlinkResult> {
  static constexpr auto kValue =
      MakeSchema<DryDownlinkResult>("DryDownlinkResult", handler::internal::kPackage,
                                    Bytes(1, "Payload", &DryDownlinkResult::Payload),
                                    RepeatedMessage(2, "Logs", &DryDownlinkResult::Logs))
          .In(handler::kHandlerFile, {13});
};

template class Message<DryDownlinkMessage>;
template class Message<DryUplinkMessage>;
template class Message<SimulatedUplinkMessage>;
template class Message<LogEntry>;
template class Message<DryUplinkResult>;
template class Message<DryDownlinkResult>;

}  // namespace trevalon::api::wire

namespace trevalon::api::handler {

Error SimulatedUplinkMessage::Validate() const {
  if (Error err = NotEmptyAndValidID(AppID, "AppID"); err) return err;
  return NotEmptyAndValidID(DevID, "DevID");
}

const std::vector<std::uint8_t>& GetPayload(const DryDownlinkMessage* m) {
  return wire::Get<&DryDownlinkMessage::Payload>(m);
}
const std::string& GetFields(const DryDownlinkMessage* m) {
  return wire::Get<&DryDownlinkMessage::Fields>(m);
}
Application GetApp(const DryDownlinkMessage* m) { return wire::Get<&DryDownlinkMessage::App>(m); }
std::uint32_t GetPort(const DryDownlinkMessage* m) {
  return wire::Get<&DryDownlinkMessage::Port>(m);
}
const std::vector<std::uint8_t>& GetPayload(const DryUplinkMessage* m) {
  return wire::Get<&DryUplinkMessage::Payload>(m);
}
Application GetApp(const DryUplinkMessage* m) { return wire::Get<&DryUplinkMessage::App>(m); }
std::uint32_t GetPort(const DryUplinkMessage* m) { return wire::Get<&DryUplinkMessage::Port>(m); }
const std::string& GetAppID(const SimulatedUplinkMessage* m) {
  return wire::Get<&SimulatedUplinkMessage::AppID>(m);
}
const std::string& GetDevID(const SimulatedUplinkMessage* m) {
  return wire::Get<&SimulatedUplinkMessage::DevID>(m);
}
const std::vector<std::uint8_t>& GetPayload(const SimulatedUplinkMessage* m) {
  return wire::Get<&SimulatedUplinkMessage::Payload>(m);
}
std::uint32_t GetPort(const SimulatedUplinkMessage* m) {
  return wire::Get<&SimulatedUplinkMessage::Port>(m);
}
const std::string& GetFunction(const LogEntry* m) { return wire::Get<&LogEntry::Function>(m); }
const std::vector<std::string>& GetFields(const LogEntry* m) {
  return wire::Get<&LogEntry::Fields>(m);
}
const std::vector<std::uint8_t>& GetPayload(const DryUplinkResult* m) {
  return wire::Get<&DryUplinkResult::Payload>(m);
}
const std::string& GetFields(const DryUplinkResult* m) {
  return wire::Get<&DryUplinkResult::Fields>(m);
}
bool GetValid(const DryUplinkResult* m) { return wire::Get<&DryUplinkResult::Valid>(m); }
const std::vector<LogEntry>& GetLogs(const DryUplinkResult* m) {
  return wire::Get<&DryUplinkResult::Logs>(m);
}
const std::vector<std::uint8_t>& GetPayload(const DryDownlinkResult* m) {
  return wire::Get<&DryDownlinkResult::Payload>(m);
}
const std::vector<LogEntry>& GetLogs(const DryDownlinkResult* m) {
  return wire::Get<&DryDownlinkResult::Logs>(m);
}

namespace internal {

void RegisterDryRunMessages() {
  wire::Register<DryDownlinkMessage>();
  wire::Register<DryUplinkMessage>();
  wire::Register<SimulatedUplinkMessage>();
  wire::Register<LogEntry>();
  wire::Register<DryUplinkResult>();
  wire::Register<DryDownlinkResult>();
}

}  // namespace internal

}  // namespace trevalon::api::handler
