// The statistics messages (package api): what a component reports about its host system and its own
// process. The system only carries these figures; their units are those of the reporting component.
#pragma once

#include <cstdint>
#include <string_view>

#include "api/wire/message.h"
#include "utils/errors/error.h"

namespace trevalon::api {

// Floats are written when they compare unequal to zero (a NaN is written, -0 is not) and compared
// numerically (a NaN equals nothing, +0 equals -0).
struct Percentiles {
  TREVALON_MESSAGE(Percentiles)
  static constexpr std::string_view kTypeName = "api.Percentiles";

  float Percentile1 = 0;
  float Percentile5 = 0;
  float Percentile10 = 0;
  float Percentile25 = 0;
  float Percentile50 = 0;
  float Percentile75 = 0;
  float Percentile90 = 0;
  float Percentile95 = 0;
  float Percentile99 = 0;
};

struct Rates {
  TREVALON_MESSAGE(Rates)
  static constexpr std::string_view kTypeName = "api.Rates";

  float Rate1 = 0;
  float Rate5 = 0;
  float Rate15 = 0;
};

struct SystemStats_Loadstats {
  TREVALON_MESSAGE(SystemStats_Loadstats)
  static constexpr std::string_view kTypeName = "api.SystemStats.Loadstats";

  float Load1 = 0;
  float Load5 = 0;
  float Load15 = 0;
};

struct SystemStats_CPUStats {
  TREVALON_MESSAGE(SystemStats_CPUStats)
  static constexpr std::string_view kTypeName = "api.SystemStats.CPUStats";

  float User = 0;
  float System = 0;
  float Idle = 0;
  float Percentage = 0;
};

struct SystemStats_MemoryStats {
  TREVALON_MESSAGE(SystemStats_MemoryStats)
  static constexpr std::string_view kTypeName = "api.SystemStats.MemoryStats";

  std::uint64_t Total = 0;
  std::uint64_t Available = 0;
  std::uint64_t Used = 0;
};

// The host system; each nested record may be absent (absent is not equal to present and empty).
struct SystemStats {
  TREVALON_MESSAGE(SystemStats)
  static constexpr std::string_view kTypeName = "api.SystemStats";

  wire::Owned<SystemStats_Loadstats> Load{};
  wire::Owned<SystemStats_CPUStats> Cpu{};
  wire::Owned<SystemStats_MemoryStats> Memory{};
};

// A type of its own, with the members of SystemStats_CPUStats.
struct ComponentStats_CPUStats {
  TREVALON_MESSAGE(ComponentStats_CPUStats)
  static constexpr std::string_view kTypeName = "api.ComponentStats.CPUStats";

  float User = 0;
  float System = 0;
  float Idle = 0;
  float Percentage = 0;
};

// Field numbers 3 to 9 are not defined; such fields are skipped when decoding.
struct ComponentStats_MemoryStats {
  TREVALON_MESSAGE(ComponentStats_MemoryStats)
  static constexpr std::string_view kTypeName = "api.ComponentStats.MemoryStats";

  std::uint64_t Memory = 0;
  std::uint64_t Swap = 0;
  std::uint64_t Heap = 0;
  std::uint64_t Stack = 0;
};

// The reporting component's own process.
struct ComponentStats {
  TREVALON_MESSAGE(ComponentStats)
  static constexpr std::string_view kTypeName = "api.ComponentStats";

  std::uint64_t Uptime = 0;
  wire::Owned<ComponentStats_CPUStats> Cpu{};
  wire::Owned<ComponentStats_MemoryStats> Memory{};
  std::uint64_t Goroutines = 0;  // concurrent tasks of the component
  float GcCpuFraction = 0;
};

// Getters that work on a missing message: zero, or an absent nested record, then.
TREVALON_GET_COPY(Percentiles, Percentile1)
TREVALON_GET_COPY(Percentiles, Percentile5)
TREVALON_GET_COPY(Percentiles, Percentile10)
TREVALON_GET_COPY(Percentiles, Percentile25)
TREVALON_GET_COPY(Percentiles, Percentile50)
TREVALON_GET_COPY(Percentiles, Percentile75)
TREVALON_GET_COPY(Percentiles, Percentile90)
TREVALON_GET_COPY(Percentiles, Percentile95)
TREVALON_GET_COPY(Percentiles, Percentile99)
TREVALON_GET_COPY(Rates, Rate1)
TREVALON_GET_COPY(Rates, Rate5)
TREVALON_GET_COPY(Rates, Rate15)
TREVALON_GET_OWNED(SystemStats, Load)
TREVALON_GET_OWNED(SystemStats, Cpu)
TREVALON_GET_OWNED(SystemStats, Memory)
TREVALON_GET_COPY(SystemStats_Loadstats, Load1)
TREVALON_GET_COPY(SystemStats_Loadstats, Load5)
TREVALON_GET_COPY(SystemStats_Loadstats, Load15)
TREVALON_GET_COPY(SystemStats_CPUStats, User)
TREVALON_GET_COPY(SystemStats_CPUStats, System)
TREVALON_GET_COPY(SystemStats_CPUStats, Idle)
TREVALON_GET_COPY(SystemStats_CPUStats, Percentage)
TREVALON_GET_COPY(SystemStats_MemoryStats, Total)
TREVALON_GET_COPY(SystemStats_MemoryStats, Available)
TREVALON_GET_COPY(SystemStats_MemoryStats, Used)
TREVALON_GET_COPY(ComponentStats, Uptime)
TREVALON_GET_OWNED(ComponentStats, Cpu)
TREVALON_GET_OWNED(ComponentStats, Memory)
TREVALON_GET_COPY(ComponentStats, Goroutines)
TREVALON_GET_COPY(ComponentStats, GcCpuFraction)
TREVALON_GET_COPY(ComponentStats_CPUStats, User)
TREVALON_GET_COPY(ComponentStats_CPUStats, System)
TREVALON_GET_COPY(ComponentStats_CPUStats, Idle)
TREVALON_GET_COPY(ComponentStats_CPUStats, Percentage)
TREVALON_GET_COPY(ComponentStats_MemoryStats, Memory)
TREVALON_GET_COPY(ComponentStats_MemoryStats, Swap)
TREVALON_GET_COPY(ComponentStats_MemoryStats, Heap)
TREVALON_GET_COPY(ComponentStats_MemoryStats, Stack)

}  // namespace trevalon::api

extern template struct trevalon::api::wire::Engine<trevalon::api::Percentiles>;
extern template struct trevalon::api::wire::Engine<trevalon::api::Rates>;
extern template struct trevalon::api::wire::Engine<trevalon::api::SystemStats>;
extern template struct trevalon::api::wire::Engine<trevalon::api::SystemStats_Loadstats>;
extern template struct trevalon::api::wire::Engine<trevalon::api::SystemStats_CPUStats>;
extern template struct trevalon::api::wire::Engine<trevalon::api::SystemStats_MemoryStats>;
extern template struct trevalon::api::wire::Engine<trevalon::api::ComponentStats>;
extern template struct trevalon::api::wire::Engine<trevalon::api::ComponentStats_CPUStats>;
extern template struct trevalon::api::wire::Engine<trevalon::api::ComponentStats_MemoryStats>;
