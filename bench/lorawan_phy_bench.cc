// Receiving a data uplink: decode, MIC check and FRMPayload deciphering through our codec, beside
// the floor: the same AES-CMAC and AES calls of OpenSSL on the same bytes, with the blocks made in
// advance and no parsing. After the runs, the ratio codec / floor of the time per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/uplink_floor.h"
#include "lorawan-phy/cipher.h"
#include "lorawan-phy/init.h"
#include "lorawan-phy/mic.h"
#include "lorawan-phy/phy_payload.h"

namespace {

namespace phy = trevalon::phy;
using trevalon::bench::BM_OpenSSL_Floor;
using trevalon::bench::kAppSKey;
using trevalon::bench::kFrame;
using trevalon::bench::kNwkSKey;

void BM_Codec_ReceiveUplink(benchmark::State& state) {
  phy::Init();
  phy::PHYPayload p;
  for (auto _ : state) {
    if (p.Unmarshal(kFrame)) std::abort();
    auto valid = phy::ValidateMIC(p, kNwkSKey);
    if (!valid.ok() || !*valid) std::abort();
    if (phy::CipherFRMPayload(p, kAppSKey)) std::abort();
    benchmark::DoNotOptimize(std::get<phy::MACPayload>(p.Payload).FRMPayload.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Codec_ReceiveUplink);
BENCHMARK(BM_OpenSSL_Floor);

// Prints the runs as usual and remembers each one's time per frame for the ratio.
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
  void PrintRatio() const {
    auto codec = times_.find("BM_Codec_ReceiveUplink");
    auto floor = times_.find("BM_OpenSSL_Floor");
    if (codec == times_.end() || floor == times_.end() || floor->second <= 0) return;
    std::printf(
        "\ncodec / OpenSSL floor (time per frame; 1 means no cost beyond the crypto): %.2f\n",
        codec->second / floor->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
