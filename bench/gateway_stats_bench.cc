// Size, Marshal, MarshalTo and Unmarshal of a gateway RxMetadata with antennas and a location, and
// of a fully set api.ComponentStats: our engine against libprotobuf's generated classes of the same
// schemas. After the runs, the ratio ours / libprotobuf of each pair.
#include <cstdint>

#include "api/api.pb.h"
#include "api/gateway/gateway.h"
#include "api/gateway/gateway.pb.h"
#include "api/gateway/init.h"
#include "api/init.h"
#include "api/stats.h"
#include "bench/codec_bench.h"

namespace {

namespace gw = trevalon::api::gateway;
namespace stats = trevalon::api;
namespace wire = trevalon::api::wire;

// Builds two sample messages, a gateway reception and a component's statistics, and hands each to
// RegisterCodecBenchmarks, which encodes it with our engine and fills the libprotobuf twin from
// those bytes. The samples set nested messages, repeated entries, floats and a negative integer,
// so that the codecs meet varied field kinds. main initialises both API packages, registers both
// pairs and then runs them together, so one table of ratios covers the two messages.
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
  // The antennas differ in number and RSSI: 0, 1 and 2 get -98, -99 and -100. The other values
  // repeat, so each entry costs about the same to encode.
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
  // Location is a separately owned nested message. Its Time is in whole seconds (1702700000),
  // whereas the Time of the metadata above counts the same moment in nanoseconds.
  m.Location =
      wire::Owned(gw::LocationMetadata{.Time = 1702700000,
                                       .Latitude = 52.3676F,
                                       .Longitude = 4.9041F,
                                       .Altitude = 12,
                                       .Accuracy = 5,
                                       .Source = gw::LocationMetadata_LocationSource::GPS});
  return m;
}

// Cpu and Memory are nested messages that have to be assigned for their fields to be encoded; the
// three scalars sit in the outer message.
stats::ComponentStats FullStats() {
  stats::ComponentStats s{.Uptime = 864000, .Goroutines = 412, .GcCpuFraction = 0.0125F};
  s.Cpu = wire::Owned(stats::ComponentStats_CPUStats{
      .User = 12.5F, .System = 3.25F, .Idle = 84.0F, .Percentage = 16});
  // The shifts by 20 turn MiB into bytes: 512U << 20 is 536,870,912, 128U << 20 is 134,217,728 and
  // 2U << 20 is 2,097,152. Swap is given in bytes directly.
  s.Memory = wire::Owned(stats::ComponentStats_MemoryStats{
      .Memory = 512U << 20, .Swap = 4096, .Heap = 128U << 20, .Stack = 2U << 20});
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Both Init calls come before the registrations, because registering already marshals the
  // sample.
  stats::Init();
  gw::Init();
  trevalon::bench::RegisterCodecBenchmarks<gw::RxMetadata, gateway::RxMetadata>(FullRx(),
                                                                                "RxMetadata");
  // The second name keeps the two sets apart: the reporter stores times by benchmark name, and
  // without a suffix both messages would register the same names, such as BM_Ours_Size.
  trevalon::bench::RegisterCodecBenchmarks<stats::ComponentStats, api::ComponentStats>(
      FullStats(), "ComponentStats");
  return trevalon::bench::RunWithRatios(argc, argv);
}
