// The wire codec of one message, ours beside libprotobuf's generated class of the same schema
// (Size, Marshal, MarshalTo, Unmarshal), and a main that prints the ratio ours / libprotobuf of
// each pair after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trevalon::bench {

// Registers BM_Ours_<Op> and BM_Libprotobuf_<Op> for the four operations. `Theirs` is filled by
// parsing our encoding of `ours`, so both sides hold the same message.
template <class Ours, class Theirs>
void RegisterCodecBenchmarks(Ours ours) {
  const std::vector<std::uint8_t> bytes = *ours.Marshal();
  Theirs theirs;
  theirs.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));

  benchmark::RegisterBenchmark("BM_Ours_Size", [ours](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ours.Size());
  });
  benchmark::RegisterBenchmark("BM_Libprotobuf_Size", [theirs](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(theirs.ByteSizeLong());
  });
  benchmark::RegisterBenchmark("BM_Ours_Marshal", [ours](benchmark::State& state) {
    for (auto _ : state) {
      auto out = ours.Marshal();
      benchmark::DoNotOptimize(out);
    }
  });
  benchmark::RegisterBenchmark("BM_Libprotobuf_Marshal", [theirs](benchmark::State& state) {
    for (auto _ : state) {
      std::string out = theirs.SerializeAsString();
      benchmark::DoNotOptimize(out);
    }
  });
  benchmark::RegisterBenchmark("BM_Ours_MarshalTo", [ours](benchmark::State& state) {
    std::vector<std::uint8_t> buf(ours.Size());
    for (auto _ : state) benchmark::DoNotOptimize(ours.MarshalTo(buf));
  });
  benchmark::RegisterBenchmark("BM_Libprotobuf_MarshalTo", [theirs](benchmark::State& state) {
    std::vector<std::uint8_t> buf(theirs.ByteSizeLong());
    for (auto _ : state) {
      benchmark::DoNotOptimize(theirs.SerializeToArray(buf.data(), static_cast<int>(buf.size())));
    }
  });
  benchmark::RegisterBenchmark("BM_Ours_Unmarshal", [bytes](benchmark::State& state) {
    Ours m;
    for (auto _ : state) {
      m.Reset();
      benchmark::DoNotOptimize(m.Unmarshal(bytes));
    }
  });
  benchmark::RegisterBenchmark("BM_Libprotobuf_Unmarshal", [bytes](benchmark::State& state) {
    Theirs m;
    for (auto _ : state) {
      benchmark::DoNotOptimize(m.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    }
  });
}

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

// Runs the registered benchmarks, then prints the ratios.
inline int RunWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace trevalon::bench
