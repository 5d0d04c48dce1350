// Receiving a data uplink: decode, MIC check and FRMPayload deciphering through our codec, beside
// the floor: the same AES-CMAC and AES calls of OpenSSL on the same bytes, with the blocks made in
// advance and no parsing. After the runs, the ratio codec / floor of the CPU time per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <variant>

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
using trevalon::bench::RunOnCpuTime;

// One frame received: read, MIC checked, FRMPayload deciphered.
void ReceiveFrame(phy::PHYPayload& p) {
  if (p.Unmarshal(kFrame)) std::abort();
  auto valid = phy::ValidateMIC(p, kNwkSKey);
  if (!valid.ok() || !*valid) std::abort();
  if (phy::CipherFRMPayload(p, kAppSKey)) std::abort();
  benchmark::DoNotOptimize(std::get<phy::MACPayload>(p.Payload).FRMPayload.data());
}

void BM_Codec_ReceiveUplink(benchmark::State& state) {
  phy::Init();
  phy::PHYPayload p;
  RunOnCpuTime(state, [&] { ReceiveFrame(p); });
  state.SetItemsProcessed(state.iterations());
}

void BM_Codec_ReceiveUplink_BesideFloor(benchmark::State& state) {
  phy::Init();
  phy::PHYPayload p;
  trevalon::bench::RunBesideFloor(state, [&] { ReceiveFrame(p); });
}

BENCHMARK(BM_Codec_ReceiveUplink)->UseManualTime();
BENCHMARK(BM_OpenSSL_Floor)->UseManualTime();
BENCHMARK(BM_Codec_ReceiveUplink_BesideFloor);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  trevalon::bench::FloorReporter reporter("BM_Codec_ReceiveUplink");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintFloorRatio();
  benchmark::Shutdown();
  return 0;
}
