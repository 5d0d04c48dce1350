// The wire codec of one message, ours beside libprotobuf's generated class of the same schema
// (Size, Marshal, MarshalTo, Unmarshal), and a main that prints the ratio ours / libprotobuf of
// each pair after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trevalon::bench {

// The CPU time of the calling thread, in seconds.
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs `op` once per iteration of `state` and reports the loop's CPU time as the run's time (the
// benchmark is registered with UseManualTime). The runner so chooses the number of iterations on
// CPU time alone: on wall time it ends its search for that number as soon as one trial has taken
// five times the minimum time, which on a loaded machine happens to a trial of one or ten
// iterations that waited for a core, and every repetition then runs that few iterations, so that
// the clock's own cost and a cold cache make up the median. (The runs' names so end in
// "/manual_time", which a --benchmark_filter sees.)
template <class Op>
void RunOnCpuTime(benchmark::State& state, Op&& op) {
  const double start = ThreadCpuSeconds();
  for (auto _ : state) op();
  state.SetIterationTime(ThreadCpuSeconds() - start);
}

// Registers BM_Ours_<Op> and BM_Libprotobuf_<Op> for the four operations, or with a `name`
// BM_Ours_<name>_<Op> and BM_Libprotobuf_<name>_<Op>. `Theirs` is filled by parsing our encoding
// of `ours`, so both sides hold the same message.
template <class Ours, class Theirs>
void RegisterCodecBenchmarks(Ours ours, const std::string& name = {}) {
  const std::string suffix = name.empty() ? std::string() : "_" + name;
  const auto add = [&suffix](const char* side, const char* op, auto run) {
    benchmark::RegisterBenchmark((std::string("BM_") + side + suffix + "_" + op).c_str(), run)
        ->UseManualTime();
  };
  const std::vector<std::uint8_t> bytes = *ours.Marshal();
  Theirs theirs;
  theirs.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));

  add("Ours", "Size", [ours](benchmark::State& state) {
    RunOnCpuTime(state, [&] { benchmark::DoNotOptimize(ours.Size()); });
  });
  add("Libprotobuf", "Size", [theirs](benchmark::State& state) {
    RunOnCpuTime(state, [&] { benchmark::DoNotOptimize(theirs.ByteSizeLong()); });
  });
  add("Ours", "Marshal", [ours](benchmark::State& state) {
    RunOnCpuTime(state, [&] {
      auto out = ours.Marshal();
      benchmark::DoNotOptimize(out);
    });
  });
  add("Libprotobuf", "Marshal", [theirs](benchmark::State& state) {
    RunOnCpuTime(state, [&] {
      std::string out = theirs.SerializeAsString();
      benchmark::DoNotOptimize(out);
    });
  });
  add("Ours", "MarshalTo", [ours](benchmark::State& state) {
    std::vector<std::uint8_t> buf(ours.Size());
    RunOnCpuTime(state, [&] { benchmark::DoNotOptimize(ours.MarshalTo(buf)); });
  });
  add("Libprotobuf", "MarshalTo", [theirs](benchmark::State& state) {
    std::vector<std::uint8_t> buf(theirs.ByteSizeLong());
    RunOnCpuTime(state, [&] {
      benchmark::DoNotOptimize(theirs.SerializeToArray(buf.data(), static_cast<int>(buf.size())));
    });
  });
  add("Ours", "Unmarshal", [bytes](benchmark::State& state) {
    Ours m;
    RunOnCpuTime(state, [&] {
      m.Reset();
      benchmark::DoNotOptimize(m.Unmarshal(bytes));
    });
  });
  add("Libprotobuf", "Unmarshal", [bytes](benchmark::State& state) {
    Theirs m;
    RunOnCpuTime(state, [&] {
      benchmark::DoNotOptimize(m.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    });
  });
}

// Prints the runs as usual and remembers each one's CPU time per iteration for the ratios. CPU
// time, because on a shared machine the wall time of a run also counts the time the process waits
// for a core. On such a machine the two sides of a pair may run at different speeds when they run
// seconds apart (the core's other load changes), so that one process shows a pair's ratio well
// above another's: run with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true,
// so that both sides are measured in turns over the same stretch of time, and their medians
// compared.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the median stands for the benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      if (run.run_type == Run::RT_Iteration && times_.count(run.run_name.function_name) > 0)
        continue;
      if (times_.count(run.run_name.function_name) == 0)
        order_.push_back(run.run_name.function_name);
      times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
  }
  // Each BM_Ours_<x> beside its BM_Libprotobuf_<x>, in the order they ran.
  void PrintRatios() const {
    static constexpr std::string_view kOurs = "BM_Ours_";
    std::printf("\nours / libprotobuf (CPU time per operation; below 1 means ours is faster):\n");
    for (const std::string& name : order_) {
      if (name.compare(0, kOurs.size(), kOurs) != 0) continue;
      const std::string rest = name.substr(kOurs.size());
      auto b = times_.find("BM_Libprotobuf_" + rest);
      if (b == times_.end() || b->second <= 0) continue;
      std::printf("  %-26s %.2f\n", rest.c_str(), times_.at(name) / b->second);
    }
  }

 private:
  std::map<std::string, double> times_;
  std::vector<std::string> order_;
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
