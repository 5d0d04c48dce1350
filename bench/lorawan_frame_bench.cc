// The frame messages at work. Receiving a data uplink: decode with our codec into the one Message
// that the receiver keeps, check its MIC and decipher its FRMPayload through the message, beside
// the floor of the bare OpenSSL calls on the same bytes, one after the other and by turns. And the
// messages' wire codec against libprotobuf's generated class of the same schema, on a data frame
// (Size, Marshal, MarshalTo, Unmarshal). After the runs, the ratios of the CPU time per operation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "api/protocol/lorawan/init.h"
#include "api/protocol/lorawan/lorawan.h"
#include "api/protocol/lorawan/lorawan.pb.h"
#include "api/protocol/lorawan/phy_conversion.h"
#include "bench/codec_bench.h"
#include "bench/uplink_floor.h"
#include "lorawan-phy/phy_payload.h"

namespace {

namespace ours = trevalon::api::protocol::lorawan;
namespace core = trevalon::core;
namespace phy = trevalon::phy;
using trevalon::bench::BM_OpenSSL_Floor;
using trevalon::bench::kFrame;
using trevalon::bench::RunOnCpuTime;

// The receiver's keys and the one Message it keeps, and one frame received through them.
struct Receiver {
  const core::NwkSKey nwk_s_key = core::NwkSKey(trevalon::bench::kNwkSKey);
  const core::AppSKey app_s_key = core::AppSKey(trevalon::bench::kAppSKey);
  phy::PHYPayload p;
  ours::Message m;

  void Frame() {
    if (p.Unmarshal(kFrame)) std::abort();
    ours::MessageFromPHYPayload(p, m);
    if (m.ValidateMIC(nwk_s_key)) std::abort();
    if (m.DecryptFRMPayload(app_s_key)) std::abort();
    benchmark::DoNotOptimize(ours::GetMACPayload(&m)->FRMPayload.data());
  }
};

void BM_Messages_ReceiveUplink(benchmark::State& state) {
  ours::Init();
  Receiver receiver;
  RunOnCpuTime(state, [&] { receiver.Frame(); });
  state.SetItemsProcessed(state.iterations());
}

void BM_Messages_ReceiveUplink_BesideFloor(benchmark::State& state) {
  ours::Init();
  Receiver receiver;
  trevalon::bench::RunBesideFloor(state, [&] { receiver.Frame(); });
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

BENCHMARK(BM_Messages_ReceiveUplink)->UseManualTime();
BENCHMARK(BM_OpenSSL_Floor)->UseManualTime();
BENCHMARK(BM_Messages_ReceiveUplink_BesideFloor);

}  // namespace

int main(int argc, char** argv) {
  ours::Init();
  trevalon::bench::RegisterCodecBenchmarks<ours::Message, lorawan::Message>(Frame());
  benchmark::Initialize(&argc, argv);
  trevalon::bench::FloorReporter reporter("BM_Messages_ReceiveUplink");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  reporter.PrintFloorRatio();
  benchmark::Shutdown();
  return 0;
}
