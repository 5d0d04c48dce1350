// Marshal, Size and Unmarshal of a fully set lorawan.Device: our engine against libprotobuf's
// generated class of the same schema. After the runs, the ratio ours / libprotobuf of each pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "api/protocol/lorawan/device.h"
#include "api/protocol/lorawan/device.pb.h"
#include "api/protocol/lorawan/init.h"

namespace {

namespace ours = trevalon::api::protocol::lorawan;
namespace core = trevalon::core;

ours::Device Full() {
  ours::Device d;
  d.AppEUI = core::AppEUI({0x70, 0xB3, 0xD5, 0x7E, 0xD0, 0x00, 0x00, 0x01});
  d.DevEUI = core::DevEUI({0x00, 0x04, 0xA3, 0x0B, 0x00, 0x1F, 0x2A, 0x3C});
  d.AppID = "my-application";
  d.DevID = "temperature-sensor-17";
  d.DevAddr = core::DevAddr({0x26, 0x01, 0x1B, 0x2C});
  d.NwkSKey = core::NwkSKey({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  d.AppSKey = core::AppSKey({16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
  d.AppKey = core::AppKey({0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xAF});
  d.FCntUp = 123456;
  d.FCntDown = 789;
  d.DisableFCntCheck = true;
  d.Uses32BitFCnt = true;
  d.ActivationConstraints = "abp,otaa";
  d.UsedDevNonces = {
      core::DevNonce({0x12, 0x34}), core::DevNonce({0x56, 0x78}), core::DevNonce({0x9A, 0xBC})};
  d.UsedAppNonces = {core::AppNonce({1, 2, 3}), core::AppNonce({4, 5, 6})};
  d.LastSeen = 1702700000123456789;
  return d;
}

std::vector<std::uint8_t> Encoded() {
  ours::Init();
  return *Full().Marshal();
}

lorawan::Device Theirs() {
  const auto bytes = Encoded();
  lorawan::Device d;
  d.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  return d;
}

void BM_Ours_Size(benchmark::State& state) {
  const ours::Device d = Full();
  for (auto _ : state) benchmark::DoNotOptimize(d.Size());
}
void BM_Libprotobuf_Size(benchmark::State& state) {
  const lorawan::Device d = Theirs();
  for (auto _ : state) benchmark::DoNotOptimize(d.ByteSizeLong());
}

void BM_Ours_Marshal(benchmark::State& state) {
  const ours::Device d = Full();
  for (auto _ : state) {
    auto bytes = d.Marshal();
    benchmark::DoNotOptimize(bytes);
  }
}
void BM_Libprotobuf_Marshal(benchmark::State& state) {
  const lorawan::Device d = Theirs();
  for (auto _ : state) {
    std::string bytes = d.SerializeAsString();
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_Ours_MarshalTo(benchmark::State& state) {
  const ours::Device d = Full();
  std::vector<std::uint8_t> buf(d.Size());
  for (auto _ : state) benchmark::DoNotOptimize(d.MarshalTo(buf));
}
void BM_Libprotobuf_MarshalTo(benchmark::State& state) {
  const lorawan::Device d = Theirs();
  std::vector<std::uint8_t> buf(d.ByteSizeLong());
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.SerializeToArray(buf.data(), static_cast<int>(buf.size())));
  }
}

void BM_Ours_Unmarshal(benchmark::State& state) {
  const auto bytes = Encoded();
  ours::Device d;
  for (auto _ : state) {
    d.Reset();
    benchmark::DoNotOptimize(d.Unmarshal(bytes));
  }
}
void BM_Libprotobuf_Unmarshal(benchmark::State& state) {
  const auto bytes = Encoded();
  lorawan::Device d;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  }
}

BENCHMARK(BM_Ours_Size);
BENCHMARK(BM_Libprotobuf_Size);
BENCHMARK(BM_Ours_Marshal);
BENCHMARK(BM_Libprotobuf_Marshal);
BENCHMARK(BM_Ours_MarshalTo);
BENCHMARK(BM_Libprotobuf_MarshalTo);
BENCHMARK(BM_Ours_Unmarshal);
BENCHMARK(BM_Libprotobuf_Unmarshal);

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
    for (const char* op : {"Size", "Marshal", "MarshalTo", "Unmarshal"}) {
      auto a = times_.find(std::string("BM_Ours_") + op);
      auto b = times_.find(std::string("BM_Libprotobuf_") + op);
      if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
      std::printf("  %-10s %.2f\n", op, a->second / b->second);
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
