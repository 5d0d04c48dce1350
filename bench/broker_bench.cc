// Size, Marshal, MarshalTo and Unmarshal of a broker UplinkMessage with a frame, LoRaWAN metadata,
// gateway metadata with antennas, a downlink option and a trace with shared parents: our engine
// against libprotobuf's generated classes of the same schemas; and UnmarshalPayload of a data
// uplink. After the runs, the ratio ours / libprotobuf of each pair.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "api/broker/broker.h"
#include "api/broker/broker.pb.h"
#include "api/broker/init.h"
#include "bench/codec_bench.h"

namespace {

namespace b = trevalon::api::broker;
namespace lw = trevalon::api::protocol::lorawan;
namespace protocol = trevalon::api::protocol;
namespace tr = trevalon::api::trace;
namespace wire = trevalon::api::wire;

// An unconfirmed uplink: header, DevAddr, FCtrl, FCnt, FPort, 12 payload bytes, MIC.
const std::vector<std::uint8_t> kDataUplink = {0x40, 0x04, 0x03, 0x02, 0x01, 0x00, 0x70, 0x11, 0x01,
                                               1,    2,    3,    4,    5,    6,    7,    8,    9,
                                               10,   11,   12,   0xAA, 0xBB, 0xCC, 0xDD};

// FullUplink and the UnmarshalPayload benchmark both start from this value. FCnt holds the full
// 32-bit counter while the frame carries just its low 16 bits: 70000 - 65536 = 4464 = 0x1170,
// which kDataUplink stores low byte first as 0x70, 0x11. Change the two together, or metadata and
// frame describe different uplinks.
protocol::RxMetadata Metadata() {
  return protocol::RxMetadata{
      .Protocol = protocol::RxMetadata_LoRaWAN{
          .LoRaWAN = lw::Metadata{.DataRate = "SF7BW125", .CodingRate = "4/5", .FCnt = 70000}}};
}

// Builds the message in two stages: payload, identifiers and LoRaWAN metadata first, so that
// UnmarshalPayload has its input, then the gateway, downlink and trace parts. Init comes first
// because main does not call it before asking for this message.
b::UplinkMessage FullUplink() {
  b::Init();
  b::UplinkMessage m{.Payload = kDataUplink,
                     .DevEUI = trevalon::core::DevEUI{{1, 2, 3, 4, 5, 6, 7, 8}},
                     .AppEUI = trevalon::core::AppEUI{{8, 7, 6, 5, 4, 3, 2, 1}},
                     .AppID = "my-app",
                     .DevID = "my-device",
                     .ProtocolMetadata = Metadata()};
  // A true result is an error. Aborting here keeps a message with an undecoded frame from being
  // measured as if it were full.
  if (m.UnmarshalPayload()) std::abort();
  m.GatewayMetadata = {.GatewayID = "eui-b827ebfffe8f1a2c",
                       .Timestamp = 2583123456U,
                       .Time = 1702700000123456789,
                       .RfChain = 1,
                       .Channel = 5,
                       .Frequency = 868300000,
                       .RSSI = -97.5F,
                       .SNR = 7.25F};
  for (std::uint32_t i = 0; i < 2; ++i) {
    m.GatewayMetadata.Antennas.push_back(
        {.Antenna = i, .Channel = 5, .RSSI = -98.0F, .SNR = 6.75F, .FineTime = 123456789});
  }
  // The option fits the uplink above: its gateway timestamp is 1,000,000 higher (2584123456
  // against 2583123456), and its deadline lies 876,543,211 ns after the uplink's Time.
  m.DownlinkOptions.push_back(b::DownlinkOption{
      .Identifier = "opt-1",
      .GatewayID = "eui-b827ebfffe8f1a2c",
      .Score = 12,
      .Deadline = 1702700001000000000,
      .ProtocolConfiguration = {.Protocol =
                                    protocol::TxConfiguration_LoRaWAN{
                                        .LoRaWAN = {.DataRate = "SF7BW125", .CodingRate = "4/5"}}},
      .GatewayConfiguration = {.Timestamp = 2584123456U, .Frequency = 869525000, .Power = 14}});
  // root is reached by two paths, directly from the top trace and through mid. Protobuf messages
  // nest by value and cannot refer to one another, so a shared parent is written out under each
  // child.
  auto root = std::make_shared<tr::Trace>(
      tr::Trace{.ID = "root", .Time = 1, .ServiceID = "router-1", .Event = "receive"});
  auto mid = std::make_shared<tr::Trace>(tr::Trace{.ID = "mid",
                                                   .Time = 2,
                                                   .ServiceID = "broker-1",
                                                   .Event = "forward",
                                                   .Metadata = {{"gateway", "g1"}},
                                                   .Parents = {root}});
  m.Trace = wire::Owned<tr::Trace>(
      tr::Trace{.ID = "top", .Time = 3, .Event = "deduplicate", .Parents = {mid, root}});
  return m;
}

// Has no libprotobuf partner, so PrintRatios passes over it and it shows up in the ordinary
// console output alone. It times its loop with the library's own clock instead of RunOnCpuTime.
void BM_Ours_UnmarshalPayload(benchmark::State& state) {
  b::Init();
  const protocol::RxMetadata metadata = Metadata();
  b::DeduplicatedUplinkMessage m{.Payload = kDataUplink, .ProtocolMetadata = metadata};
  for (auto _ : state) {
    // Drops the message decoded by the previous iteration, so each one starts from the same empty
    // state. The cost of freeing it is part of the measured time.
    m.Message.reset();
    benchmark::DoNotOptimize(m.UnmarshalPayload());
  }
}

BENCHMARK(BM_Ours_UnmarshalPayload);

}  // namespace

int main(int argc, char** argv) {
  // FullUplink runs here, before any benchmark and whatever filter is given. The name becomes part
  // of each benchmark's name, as in BM_Ours_UplinkMessage_Size.
  trevalon::bench::RegisterCodecBenchmarks<b::UplinkMessage, broker::UplinkMessage>(
      FullUplink(), "UplinkMessage");
  return trevalon::bench::RunWithRatios(argc, argv);
}
