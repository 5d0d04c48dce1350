/*
 * Describes the statistics messages to the wire code as tables, one for each message, which tie a
 * field number and a value kind to a struct member, so the structs can stay plain data. The tables
 * share one kPackage for their errors and file. RegisterStatsMessages passes the message types to
 * wire::Register in a single call, and has to be called for that to happen.
 */
#include "api/stats.h"

#include "api/init.h"
#include "api/wire/engine.h"

namespace trevalon::api {

namespace internal {
// Holds the addresses of the two error objects, not copies, so a failure in any of these messages
// can refer to the same package-wide errors.
inline constexpr wire::Package kPackage{.invalid_length = &ErrInvalidLengthApi,
                                        .int_overflow = &ErrIntOverflowApi,
                                        .file = kApiFile,
                                        .name = "api"};
}  // namespace internal

}  // namespace trevalon::api

namespace trevalon::api::wire {

using api::ComponentStats;
using api::ComponentStats_CPUStats;
using api::ComponentStats_MemoryStats;
using api::Percentiles;
using api::Rates;
using api::SystemStats;
using api::SystemStats_CPUStats;
using api::SystemStats_Loadstats;
using api::SystemStats_MemoryStats;
using api::internal::kPackage;

// The number is the field's position in the schema, not the percentile: Percentile50 is field 5.
// Renumbering an entry would make data that is already encoded land in another member.
TREVALON_TABLE(Percentiles,
               kPackage,
               TREVALON_FIELD(Float, 1, Percentile1),
               TREVALON_FIELD(Float, 2, Percentile5),
               TREVALON_FIELD(Float, 3, Percentile10),
               TREVALON_FIELD(Float, 4, Percentile25),
               TREVALON_FIELD(Float, 5, Percentile50),
               TREVALON_FIELD(Float, 6, Percentile75),
               TREVALON_FIELD(Float, 7, Percentile90),
               TREVALON_FIELD(Float, 8, Percentile95),
               TREVALON_FIELD(Float, 9, Percentile99));

TREVALON_TABLE(Rates,
               kPackage,
               TREVALON_FIELD(Float, 1, Rate1),
               TREVALON_FIELD(Float, 2, Rate5),
               TREVALON_FIELD(Float, 3, Rate15));

TREVALON_TABLE(SystemStats_Loadstats,
               kPackage,
               TREVALON_FIELD(Float, 1, Load1),
               TREVALON_FIELD(Float, 2, Load5),
               TREVALON_FIELD(Float, 3, Load15));

TREVALON_TABLE(SystemStats_CPUStats,
               kPackage,
               TREVALON_FIELD(Float, 1, User),
               TREVALON_FIELD(Float, 2, System),
               TREVALON_FIELD(Float, 3, Idle),
               TREVALON_FIELD(Float, 4, Percentage));

TREVALON_TABLE(SystemStats_MemoryStats,
               kPackage,
               TREVALON_FIELD(Uint64, 1, Total),
               TREVALON_FIELD(Uint64, 2, Available),
               TREVALON_FIELD(Uint64, 3, Used));

// The kind OptionalMessage goes with the wire::Owned members, which can be absent; the scalar
// kinds go with plain members.
TREVALON_TABLE(SystemStats,
               kPackage,
               TREVALON_FIELD(OptionalMessage, 1, Load),
               TREVALON_FIELD(OptionalMessage, 2, Cpu),
               TREVALON_FIELD(OptionalMessage, 3, Memory));

// Same members and numbers as SystemStats_CPUStats, but a table belongs to one type, so a change
// to one does not reach the other.
TREVALON_TABLE(ComponentStats_CPUStats,
               kPackage,
               TREVALON_FIELD(Float, 1, User),
               TREVALON_FIELD(Float, 2, System),
               TREVALON_FIELD(Float, 3, Idle),
               TREVALON_FIELD(Float, 4, Percentage));

// The numbers jump from 2 to 10 on purpose of the schema; closing the gap would change the
// encoding of Heap and Stack.
TREVALON_TABLE(ComponentStats_MemoryStats,
               kPackage,
               TREVALON_FIELD(Uint64, 1, Memory),
               TREVALON_FIELD(Uint64, 2, Swap),
               TREVALON_FIELD(Uint64, 10, Heap),
               TREVALON_FIELD(Uint64, 11, Stack));

TREVALON_TABLE(ComponentStats,
               kPackage,
               TREVALON_FIELD(Uint64, 1, Uptime),
               TREVALON_FIELD(OptionalMessage, 2, Cpu),
               TREVALON_FIELD(OptionalMessage, 3, Memory),
               TREVALON_FIELD(Uint64, 4, Goroutines),
               TREVALON_FIELD(Float, 5, GcCpuFraction));

}  // namespace trevalon::api::wire

namespace trevalon::api::internal {

// Lists the same nine types as the tables above. A new message needs its table, its entry here and
// its extern template line in the header.
void RegisterStatsMessages() {
  wire::Register<Percentiles,
                 Rates,
                 SystemStats,
                 SystemStats_Loadstats,
                 SystemStats_CPUStats,
                 SystemStats_MemoryStats,
                 ComponentStats,
                 ComponentStats_CPUStats,
                 ComponentStats_MemoryStats>();
}

}  // namespace trevalon::api::internal
