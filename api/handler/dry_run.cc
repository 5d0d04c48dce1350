#include "api/handler/dry_run.h"

#include "api/handler/init.h"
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
      MakeSchema<DryDownlinkMessage>("DryDownlinkMessage",
                                     handler::internal::kPackage,
                                     Bytes(1, "Payload", &DryDownlinkMessage::Payload),
                                     Text(2, "Fields", &DryDownlinkMessage::Fields),
                                     Embedded(3, "App", &DryDownlinkMessage::App),
                                     Uint32(4, "Port", &DryDownlinkMessage::Port));
};

template <>
struct SchemaOf<DryUplinkMessage> {
  static constexpr auto kValue =
      MakeSchema<DryUplinkMessage>("DryUplinkMessage",
                                   handler::internal::kPackage,
                                   Bytes(1, "Payload", &DryUplinkMessage::Payload),
                                   Embedded(2, "App", &DryUplinkMessage::App),
                                   Uint32(3, "Port", &DryUplinkMessage::Port));
};

template <>
struct SchemaOf<SimulatedUplinkMessage> {
  static constexpr auto kValue =
      MakeSchema<SimulatedUplinkMessage>("SimulatedUplinkMessage",
                                         handler::internal::kPackage,
                                         Text(1, "AppID", &SimulatedUplinkMessage::AppID),
                                         Text(2, "DevID", &SimulatedUplinkMessage::DevID),
                                         Bytes(3, "Payload", &SimulatedUplinkMessage::Payload),
                                         Uint32(4, "Port", &SimulatedUplinkMessage::Port));
};

template <>
struct SchemaOf<LogEntry> {
  static constexpr auto kValue = MakeSchema<LogEntry>("LogEntry",
                                                      handler::internal::kPackage,
                                                      Text(1, "Function", &LogEntry::Function),
                                                      RepeatedText(2, "Fields", &LogEntry::Fields));
};

template <>
struct SchemaOf<DryUplinkResult> {
  static constexpr auto kValue =
      MakeSchema<DryUplinkResult>("DryUplinkResult",
                                  handler::internal::kPackage,
                                  Bytes(1, "Payload", &DryUplinkResult::Payload),
                                  Text(2, "Fields", &DryUplinkResult::Fields),
                                  Bool(3, "Valid", &DryUplinkResult::Valid),
                                  RepeatedMessage(4, "Logs", &DryUplinkResult::Logs));
};

template <>
struct SchemaOf<DryDownlinkResult> {
  static constexpr auto kValue =
      MakeSchema<DryDownlinkResult>("DryDownlinkResult",
                                    handler::internal::kPackage,
                                    Bytes(1, "Payload", &DryDownlinkResult::Payload),
                                    RepeatedMessage(2, "Logs", &DryDownlinkResult::Logs));
};

template struct Engine<DryDownlinkMessage>;
template struct Engine<DryUplinkMessage>;
template struct Engine<SimulatedUplinkMessage>;
template struct Engine<LogEntry>;
template struct Engine<DryUplinkResult>;
template struct Engine<DryDownlinkResult>;

}  // namespace trevalon::api::wire

namespace trevalon::api::handler {

Error SimulatedUplinkMessage::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(AppID, "AppID"));
  return NotEmptyAndValidID(DevID, "DevID");
}

namespace internal {

void RegisterDryRunMessages() {
  wire::Register<DryDownlinkMessage,
                 DryUplinkMessage,
                 SimulatedUplinkMessage,
                 LogEntry,
                 DryUplinkResult,
                 DryDownlinkResult>();
}

}  // namespace internal

}  // namespace trevalon::api::handler
