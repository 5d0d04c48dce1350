/*
 * Gives the wire layout of the messages for dry runs, simulated uplinks and their log entries, and
 * registers them. Each table ties a field to its number and kind, which decide the bytes exchanged
 * with other programs, so changing a number breaks peers that use the old one. Only the simulated
 * uplink gets a check here.
 */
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

// App is field 3 and Port field 4 here but 2 and 3 in DryUplinkMessage, so bytes of one must not
// be decoded as the other.
TREVALON_TABLE(DryDownlinkMessage,
               handler::internal::kPackage,
               TREVALON_FIELD(Bytes, 1, Payload),
               TREVALON_FIELD(Text, 2, Fields),
               TREVALON_FIELD(Embedded, 3, App),
               TREVALON_FIELD(Uint32, 4, Port));

TREVALON_TABLE(DryUplinkMessage,
               handler::internal::kPackage,
               TREVALON_FIELD(Bytes, 1, Payload),
               TREVALON_FIELD(Embedded, 2, App),
               TREVALON_FIELD(Uint32, 3, Port));

TREVALON_TABLE(SimulatedUplinkMessage,
               handler::internal::kPackage,
               TREVALON_FIELD(Text, 1, AppID),
               TREVALON_FIELD(Text, 2, DevID),
               TREVALON_FIELD(Bytes, 3, Payload),
               TREVALON_FIELD(Uint32, 4, Port));

TREVALON_TABLE(LogEntry,
               handler::internal::kPackage,
               TREVALON_FIELD(Text, 1, Function),
               TREVALON_FIELD(RepeatedText, 2, Fields));

// Logs is field 4 here and field 2 in DryDownlinkResult, again with different numbers for the same
// name.
TREVALON_TABLE(DryUplinkResult,
               handler::internal::kPackage,
               TREVALON_FIELD(Bytes, 1, Payload),
               TREVALON_FIELD(Text, 2, Fields),
               TREVALON_FIELD(Bool, 3, Valid),
               TREVALON_FIELD(RepeatedMessage, 4, Logs));

TREVALON_TABLE(DryDownlinkResult,
               handler::internal::kPackage,
               TREVALON_FIELD(Bytes, 1, Payload),
               TREVALON_FIELD(RepeatedMessage, 2, Logs));

}  // namespace trevalon::api::wire

namespace trevalon::api::handler {

// Stops at the first bad ID, AppID before DevID; Payload and Port are not checked.
Error SimulatedUplinkMessage::Validate() const {
  TREVALON_RETURN_IF_ERROR(NotEmptyAndValidID(AppID, "AppID"));
  return NotEmptyAndValidID(DevID, "DevID");
}

namespace internal {

// A new message in this group needs an entry here as well as its table above.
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
