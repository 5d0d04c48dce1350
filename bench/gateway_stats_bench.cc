// Marshal, Size and Unmarshal of a gateway RxMetadata with antennas and a location, and of a fully
// set api.ComponentStats: our engine against libprotobuf's generated classes of the same schemas.
// After the runs, the ratio ours / libprotobuf of each pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "api/api.pb.h"
#include "api/gateway/gateway.h"
#include "api/gateway/gateway.pb.h"
#include "api/gateway/init.h"
#include "api/init.h"
#include "api/stats.h"

namespace {

namespace gw = trevalon::api::gateway;
namespace stats = trevalon::api;
namespace wire = trevalon::api::wire;

gw::RxMetadata FullRx() {
  gw::RxMetadata m{.GatewayID = "eui-b827ebfffe8f1a2c",
                   .GatewayTrusted = true,
                   .Timestamp = 2583123456U,
                   .Time = 1702700000123456789,
                   .EncryptedTime = {1, 2, 3, 4, 5, 6, 7, 8},
                   .RfChain = 1,
                   .Channel = 5,
                   .Frequency = 868300000,
                   .RSSI = -97.5F,
                   .SNR = 7.25F};
  for (std::uint32_t i = 0; i < 3; ++i) {
    m.Antennas.push_back(gw::RxMetadata_Antenna{.Antenna = i,
                                                .Channel = 5,
                                                .RSSI = -98.0F - static_cast<float>(i),
                                                .ChannelRSSI = -101.5F,
                                                .RSSIStandardDeviation = 1.5F,
                                                .FrequencyOffset = -1234,
                                                .SNR = 6.75F,
                                                .EncryptedTime = {9, 8, 7, 6, 5, 4, 3, 2},
                                                .FineTime = 123456789});
  }
  m.Location =
      wire::Owned(gw::LocationMetadata{.Time = 1702700000,
                                       .Latitude = 52.3676F,
                                       .Longitude = 4.9041F,
                                       .Altitude = 12,
                                       .Accuracy = 5,
                                       .Source = gw::LocationMetadata_LocationSource::GPS});
  return m;
}

stats::ComponentStats FullStats() {
  stats::ComponentStats s{.Uptime = 864000, .Goroutines = 412, .GcCpuFraction = 0.0125F};
  s.Cpu = wire::Owned(stats::ComponentStats_CPUStats{
      .User = 12.5F, .System = 3.25F, .Idle = 84.0F, .Percentage = 16});
  s.Memory = wire::Owned(stats::ComponentStats_MemoryStats{
      .Memory = 512U << 20, .Swap = 4096, .Heap = 128U << 20, .Stack = 2U << 20});
  return s;
}

template <class Ours>
std::vector<std::uint8_t> Encoded(const Ours& m) {
  stats::Init();
  gw::Init();
  return *m.Marshal();
}

template <class Theirs, class Ours>
Theirs Parsed(const Ours& m) {
  const auto bytes = Encoded(m);
  Theirs t;
  t.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  return t;
}

template <class Ours>
void OursSize(benchmark::State& state, const Ours& m) {
  for (auto _ : state) benchmark::DoNotOptimize(m.Size());
}
template <class Theirs>
void TheirsSize(benchmark::State& state, const Theirs& m) {
  for (auto _ : state) benchmark::DoNotOptimize(m.ByteSizeLong());
}
template <class Ours>
void OursMarshal(benchmark::State& state, const Ours& m) {
  for (auto _ : state) {
    auto bytes = m.Marshal();
    benchmark::DoNotOptimize(bytes);
  }
}
template <class Theirs>
void TheirsMarshal(benchmark::State& state, const Theirs& m) {
  for (auto _ : state) {
    std::string bytes = m.SerializeAsString();
    benchmark::DoNotOptimize(bytes);
  }
}
template <class Ours>
void OursUnmarshal(benchmark::State& state, const Ours& m) {
  const auto bytes = Encoded(m);
  Ours d;
  for (auto _ : state) {
    d.Reset();
    benchmark::DoNotOptimize(d.Unmarshal(bytes));
  }
}
template <class Theirs, class Ours>
void TheirsUnmarshal(benchmark::State& state, const Ours& m) {
  const auto bytes = Encoded(m);
  Theirs d;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  }
}

void BM_Ours_RxMetadata_Size(benchmark::State& s) { OursSize(s, FullRx()); }
void BM_Libprotobuf_RxMetadata_Size(benchmark::State& s) {
  TheirsSize(s, Parsed<gateway::RxMetadata>(FullRx()));
}
void BM_Ours_RxMetadata_Marshal(benchmark::State& s) { OursMarshal(s, FullRx()); }
void BM_Libprotobuf_RxMetadata_Marshal(benchmark::State& s) {
  TheirsMarshal(s, Parsed<gateway::RxMetadata>(FullRx()));
}
void BM_Ours_RxMetadata_Unmarshal(benchmark::State& s) { OursUnmarshal(s, FullRx()); }
void BM_Libprotobuf_RxMetadata_Unmarshal(benchmark::State& s) {
  TheirsUnmarshal<gateway::RxMetadata>(s, FullRx());
}
void BM_Ours_ComponentStats_Size(benchmark::State& s) { OursSize(s, FullStats()); }
void BM_Libprotobuf_ComponentStats_Size(benchmark::State& s) {
  TheirsSize(s, Parsed<api::ComponentStats>(FullStats()));
}
void BM_Ours_ComponentStats_Marshal(benchmark::State& s) { OursMarshal(s, FullStats()); }
void BM_Libprotobuf_ComponentStats_Marshal(benchmark::State& s) {
  TheirsMarshal(s, Parsed<api::ComponentStats>(FullStats()));
}
void BM_Ours_ComponentStats_Unmarshal(benchmark::State& s) { OursUnmarshal(s, FullStats()); }
void BM_Libprotobuf_ComponentStats_Unmarshal(benchmark::State& s) {
  TheirsUnmarshal<api::ComponentStats>(s, FullStats());
}

BENCHMARK(BM_Ours_RxMetadata_Size);
BENCHMARK(BM_Libprotobuf_RxMetadata_Size);
BENCHMARK(BM_Ours_RxMetadata_Marshal);
BENCHMARK(BM_Libprotobuf_RxMetadata_Marshal);
BENCHMARK(BM_Ours_RxMetadata_Unmarshal);
BENCHMARK(BM_Libprotobuf_RxMetadata_Unmarshal);
BENCHMARK(BM_Ours_ComponentStats_Size);
BENCHMARK(BM_Libprotobuf_ComponentStats_Size);
BENCHMARK(BM_Ours_ComponentStats_Marshal);
BENCHMARK(BM_Libprotobuf_ComponentStats_Marshal);
BENCHMARK(BM_Ours_ComponentStats_Unmarshal);
BENCHMARK(BM_Libprotobuf_ComponentStats_Unmarshal);

// Prints the runs as usual and remembers each one's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the median stands for the benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      if (run.run_type == Run::RT_Iteration && times_.count(run.run_name.function_name) > 0)
        continue;
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    std::printf("\nours / libprotobuf (time per operation; below 1 means ours is faster):\n");
    for (const char* message : {"RxMetadata", "ComponentStats"}) {
      for (const char* op : {"Size", "Marshal", "Unmarshal"}) {
        const std::string name = std::string(message) + "_" + op;
        auto a = times_.find("BM_Ours_" + name);
        auto b = times_.find("BM_Libprotobuf_" + name);
        if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
        std::printf("  %-26s %.2f\n", name.c_str(), a->second / b->second);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
