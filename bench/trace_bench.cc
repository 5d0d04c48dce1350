// Marshal, Size and Unmarshal of a trace with parents (a shared root reached along two paths,
// metadata at every event): our engine against libprotobuf's generated class of the same schema.
// After the runs, the ratio ours / libprotobuf of each pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/trace/init.h"
#include "api/trace/trace.h"
#include "api/trace/trace.pb.h"

namespace {

namespace ours = trevalon::api::trace;

std::shared_ptr<ours::Trace> Event(std::int64_t time,
                                   std::string event,
                                   std::map<std::string, std::string> metadata,
                                   std::vector<std::shared_ptr<ours::Trace>> parents) {
  auto t = std::make_shared<ours::Trace>(ours::Trace{.Time = time,
                                                     .ServiceID = "broker-eu-1",
                                                     .ServiceName = "broker",
                                                     .Event = std::move(event),
                                                     .Metadata = std::move(metadata)});
  for (auto& p : parents) t->Parents.push_back(std::move(p));
  return t;
}

ours::Trace Full() {
  auto root = Event(1702700000000000000, "receive", {{"gateway", "B827EBFFFE61A2C4"}}, {});
  root->ID = "kWLZ1mV3Qr2nYw8cXb0t_g";
  root->ServiceID = "router-eu-1";
  root->ServiceName = "router";
  auto dedup = Event(1702700000000200000, "deduplicate", {{"duplicates", "3"}}, {root});
  auto forward = Event(1702700000000150000, "forward", {{"handler", "eu"}}, {root});
  auto top = Event(1702700000000400000,
                   "send",
                   {{"app_id", "my-application"}, {"dev_id", "temperature-sensor-17"}},
                   {dedup, forward});
  return *top;
}

std::vector<std::uint8_t> Encoded() {
  ours::Init();
  return *Full().Marshal();
}

trace::Trace Theirs() {
  const auto bytes = Encoded();
  trace::Trace t;
  t.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  return t;
}

void BM_Ours_Size(benchmark::State& state) {
  const ours::Trace t = Full();
  for (auto _ : state) benchmark::DoNotOptimize(t.Size());
}
void BM_Libprotobuf_Size(benchmark::State& state) {
  const trace::Trace t = Theirs();
  for (auto _ : state) benchmark::DoNotOptimize(t.ByteSizeLong());
}

void BM_Ours_Marshal(benchmark::State& state) {
  const ours::Trace t = Full();
  for (auto _ : state) {
    auto bytes = t.Marshal();
    benchmark::DoNotOptimize(bytes);
  }
}
void BM_Libprotobuf_Marshal(benchmark::State& state) {
  const trace::Trace t = Theirs();
  for (auto _ : state) {
    std::string bytes = t.SerializeAsString();
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_Ours_MarshalTo(benchmark::State& state) {
  const ours::Trace t = Full();
  std::vector<std::uint8_t> buf(t.Size());
  for (auto _ : state) benchmark::DoNotOptimize(t.MarshalTo(buf));
}
void BM_Libprotobuf_MarshalTo(benchmark::State& state) {
  const trace::Trace t = Theirs();
  std::vector<std::uint8_t> buf(t.ByteSizeLong());
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.SerializeToArray(buf.data(), static_cast<int>(buf.size())));
  }
}

void BM_Ours_Unmarshal(benchmark::State& state) {
  const auto bytes = Encoded();
  ours::Trace t;
  for (auto _ : state) {
    t.Reset();
    benchmark::DoNotOptimize(t.Unmarshal(bytes));
  }
}
void BM_Libprotobuf_Unmarshal(benchmark::State& state) {
  const auto bytes = Encoded();
  trace::Trace t;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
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
