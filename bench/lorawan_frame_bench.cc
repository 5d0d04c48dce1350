// The frame messages at work. Receiving a data uplink: decode with our codec into a Message, check
// its MIC and decipher its FRMPayload through the message, beside the floor of the bare OpenSSL
// calls on the same bytes. And the messages' wire codec against libprotobuf's generated class of
// the same schema, on a data frame. After the runs, the ratios of the time per operation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "api/protocol/lorawan/init.h"
#include "api/protocol/lorawan/lorawan.h"
#include "api/protocol/lorawan/lorawan.pb.h"
#include "api/protocol/lorawan/phy_conversion.h"
#include "bench/uplink_floor.h"
#include "lorawan-phy/phy_payload.h"

namespace {

namespace ours = trevalon::api::protocol::lorawan;
namespace core = trevalon::core;
namespace phy = trevalon::phy;
namespace wire = trevalon::api::wire;
using trevalon::bench::BM_OpenSSL_Floor;
using trevalon::bench::kFrame;

void BM_Messages_ReceiveUplink(benchmark::State& state) {
  ours::Init();
  const core::NwkSKey nwk_s_key(trevalon::bench::kNwkSKey);
  const core::AppSKey app_s_key(trevalon::bench::kAppSKey);
  phy::PHYPayload p;
  for (auto _ : state) {
    if (p.Unmarshal(kFrame)) std::abort();
    ours::Message m = ours::MessageFromPHYPayload(p);
    if (m.ValidateMIC(nwk_s_key)) std::abort();
    if (m.DecryptFRMPayload(app_s_key)) std::abort();
    benchmark::DoNotOptimize(ours::GetMACPayload(&m)->FRMPayload.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// A confirmed downlink with every header field set, two MAC commands and a payload.
ours::Message Frame() {
  ours::Message m;
  ours::MACPayload& p = m.InitDownlink();
  m.MHDR.MType = ours::MType::CONFIRMED_DOWN;
  m.MIC = {0x2B, 0x11, 0xFF, 0x0D};
  p.FHDR = {.DevAddr = core::DevAddr({0x26, 0x01, 0x2E, 0x43}),
            .FCtrl = {.ADR = true, .Ack = true, .FPending = true},
            .FCnt = 70000,
            .FOpts = {{.CID = 3, .Payload = {0x51, 0xFF, 0x00, 0x01}}, {.CID = 6}}};
  p.FPort = 42;
  p.FRMPayload = std::vector<std::uint8_t>(24, 0xA5);
  return m;
}

std::vector<std::uint8_t> Encoded() {
  ours::Init();
  return *Frame().Marshal();
}

lorawan::Message Theirs() {
  const auto bytes = Encoded();
  lorawan::Message m;
  m.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  return m;
}

void BM_Ours_Size(benchmark::State& state) {
  const ours::Message m = Frame();
  for (auto _ : state) benchmark::DoNotOptimize(m.Size());
}
void BM_Libprotobuf_Size(benchmark::State& state) {
  const lorawan::Message m = Theirs();
  for (auto _ : state) benchmark::DoNotOptimize(m.ByteSizeLong());
}

void BM_Ours_Marshal(benchmark::State& state) {
  const ours::Message m = Frame();
  for (auto _ : state) {
    auto bytes = m.Marshal();
    benchmark::DoNotOptimize(bytes);
  }
}
void BM_Libprotobuf_Marshal(benchmark::State& state) {
  const lorawan::Message m = Theirs();
  for (auto _ : state) {
    std::string bytes = m.SerializeAsString();
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_Ours_Unmarshal(benchmark::State& state) {
  const auto bytes = Encoded();
  ours::Message m;
  for (auto _ : state) {
    m.Reset();
    benchmark::DoNotOptimize(m.Unmarshal(bytes));
  }
}
void BM_Libprotobuf_Unmarshal(benchmark::State& state) {
  const auto bytes = Encoded();
  lorawan::Message m;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  }
}

BENCHMARK(BM_Messages_ReceiveUplink);
BENCHMARK(BM_OpenSSL_Floor);
BENCHMARK(BM_Ours_Size);
BENCHMARK(BM_Libprotobuf_Size);
BENCHMARK(BM_Ours_Marshal);
BENCHMARK(BM_Libprotobuf_Marshal);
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
    Print("frame path / OpenSSL floor (1 means no cost beyond the crypto)",
          "BM_Messages_ReceiveUplink",
          "BM_OpenSSL_Floor");
    for (const char* op : {"Size", "Marshal", "Unmarshal"}) {
      Print(std::string("ours / libprotobuf, ") + op + " (below 1 means ours is faster)",
            std::string("BM_Ours_") + op,
            std::string("BM_Libprotobuf_") + op);
    }
  }

 private:
  void Print(const std::string& what, const std::string& a, const std::string& b) const {
    auto x = times_.find(a);
    auto y = times_.find(b);
    if (x == times_.end() || y == times_.end() || y->second <= 0) return;
    std::printf("%s: %.2f\n", what.c_str(), x->second / y->second);
  }

  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
