#include "api/stats.h"

#include "api/init.h"
#include "api/schema/descriptors.h"
#include "api/wire/engine.h"

namespace trevalon::api {

namespace internal {
inline constexpr std::string_view kApiFile = "api/api.proto";
inline constexpr wire::Package kPackage{
    .invalid_length = &ErrInvalidLengthApi, .int_overflow = &ErrIntOverflowApi, .file = kApiFile};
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

template <>
struct SchemaOf<Percentiles> {
  static constexpr auto kValue =
      MakeSchema<Percentiles>("Percentiles",
                              kPackage,
                              Float(1, "Percentile1", &Percentiles::Percentile1),
                              Float(2, "Percentile5", &Percentiles::Percentile5),
                              Float(3, "Percentile10", &Percentiles::Percentile10),
                              Float(4, "Percentile25", &Percentiles::Percentile25),
                              Float(5, "Percentile50", &Percentiles::Percentile50),
                              Float(6, "Percentile75", &Percentiles::Percentile75),
                              Float(7, "Percentile90", &Percentiles::Percentile90),
                              Float(8, "Percentile95", &Percentiles::Percentile95),
                              Float(9, "Percentile99", &Percentiles::Percentile99));
};

template <>
struct SchemaOf<Rates> {
  static constexpr auto kValue = MakeSchema<Rates>("Rates",
                                                   kPackage,
                                                   Float(1, "Rate1", &Rates::Rate1),
                                                   Float(2, "Rate5", &Rates::Rate5),
                                                   Float(3, "Rate15", &Rates::Rate15));
};

template <>
struct SchemaOf<SystemStats_Loadstats> {
  static constexpr auto kValue =
      MakeSchema<SystemStats_Loadstats>("SystemStats_Loadstats",
                                        kPackage,
                                        Float(1, "Load1", &SystemStats_Loadstats::Load1),
                                        Float(2, "Load5", &SystemStats_Loadstats::Load5),
                                        Float(3, "Load15", &SystemStats_Loadstats::Load15))
          .ErrorName("Loadstats");
};

template <>
struct SchemaOf<SystemStats_CPUStats> {
  static constexpr auto kValue =
      MakeSchema<SystemStats_CPUStats>("SystemStats_CPUStats",
                                       kPackage,
                                       Float(1, "User", &SystemStats_CPUStats::User),
                                       Float(2, "System", &SystemStats_CPUStats::System),
                                       Float(3, "Idle", &SystemStats_CPUStats::Idle),
                                       Float(4, "Percentage", &SystemStats_CPUStats::Percentage))
          .ErrorName("CPUStats");
};

template <>
struct SchemaOf<SystemStats_MemoryStats> {
  static constexpr auto kValue = MakeSchema<SystemStats_MemoryStats>(
                                     "SystemStats_MemoryStats",
                                     kPackage,
                                     Uint64(1, "Total", &SystemStats_MemoryStats::Total),
                                     Uint64(2, "Available", &SystemStats_MemoryStats::Available),
                                     Uint64(3, "Used", &SystemStats_MemoryStats::Used))
                                     .ErrorName("MemoryStats");
};

template <>
struct SchemaOf<SystemStats> {
  static constexpr auto kValue =
      MakeSchema<SystemStats>("SystemStats",
                              kPackage,
                              OptionalMessage(1, "Load", &SystemStats::Load),
                              OptionalMessage(2, "Cpu", &SystemStats::Cpu),
                              OptionalMessage(3, "Memory", &SystemStats::Memory));
};

template <>
struct SchemaOf<ComponentStats_CPUStats> {
  static constexpr auto kValue = MakeSchema<ComponentStats_CPUStats>(
                                     "ComponentStats_CPUStats",
                                     kPackage,
                                     Float(1, "User", &ComponentStats_CPUStats::User),
                                     Float(2, "System", &ComponentStats_CPUStats::System),
                                     Float(3, "Idle", &ComponentStats_CPUStats::Idle),
                                     Float(4, "Percentage", &ComponentStats_CPUStats::Percentage))
                                     .ErrorName("CPUStats");
};

template <>
struct SchemaOf<ComponentStats_MemoryStats> {
  static constexpr auto kValue = MakeSchema<ComponentStats_MemoryStats>(
                                     "ComponentStats_MemoryStats",
                                     kPackage,
                                     Uint64(1, "Memory", &ComponentStats_MemoryStats::Memory),
                                     Uint64(2, "Swap", &ComponentStats_MemoryStats::Swap),
                                     Uint64(10, "Heap", &ComponentStats_MemoryStats::Heap),
                                     Uint64(11, "Stack", &ComponentStats_MemoryStats::Stack))
                                     .ErrorName("MemoryStats");
};

template <>
struct SchemaOf<ComponentStats> {
  static constexpr auto kValue =
      MakeSchema<ComponentStats>("ComponentStats",
                                 kPackage,
                                 Uint64(1, "Uptime", &ComponentStats::Uptime),
                                 OptionalMessage(2, "Cpu", &ComponentStats::Cpu),
                                 OptionalMessage(3, "Memory", &ComponentStats::Memory),
                                 Uint64(4, "Goroutines", &ComponentStats::Goroutines),
                                 Float(5, "GcCpuFraction", &ComponentStats::GcCpuFraction));
};

template struct Engine<Percentiles>;
template struct Engine<Rates>;
template struct Engine<SystemStats_Loadstats>;
template struct Engine<SystemStats_CPUStats>;
template struct Engine<SystemStats_MemoryStats>;
template struct Engine<SystemStats>;
template struct Engine<ComponentStats_CPUStats>;
template struct Engine<ComponentStats_MemoryStats>;
template struct Engine<ComponentStats>;

}  // namespace trevalon::api::wire

namespace trevalon::api::internal {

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
  wire::RegisterFile(kApiFile, schema::CompressedDescriptor(kApiFile));
}

}  // namespace trevalon::api::internal
