// Size, Marshal, MarshalTo and Unmarshal of a handler.Device with a fully set LoRaWAN record, and
// of a DeviceList of 1,000 such devices: our engine against libprotobuf's generated classes of the
// same schema. After the runs, the ratio ours / libprotobuf of each pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "api/handler/device.h"
#include "api/handler/handler.pb.h"
#include "api/handler/init.h"

namespace {

namespace ours = trevalon::api::handler;
namespace core = trevalon::core;
namespace lorawan = trevalon::api::protocol::lorawan;

constexpr int kListLength = 1000;

lorawan::Device FullRecord(int i) {
  lorawan::Device d;
  d.AppEUI = core::AppEUI({0x70, 0xB3, 0xD5, 0x7E, 0xD0, 0x00, 0x00, 0x01});
  d.DevEUI = core::DevEUI({0x00,
                           0x04,
                           0xA3,
                           0x0B,
                           0x00,
                           0x1F,
                           static_cast<std::uint8_t>(i >> 8),
                           static_cast<std::uint8_t>(i)});
  d.AppID = "my-application";
  d.DevID = "temperature-sensor-" + std::to_string(i);
  d.DevAddr = core::DevAddr({0x26, 0x01, 0x1B, static_cast<std::uint8_t>(i)});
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

ours::Device Full(int i = 17) {
  ours::Device d;
  d.AppID = "my-application";
  d.DevID = "temperature-sensor-" + std::to_string(i);
  d.Device = ours::Device_LoRaWANDevice{
      .LoRaWANDevice = trevalon::api::wire::Owned<lorawan::Device>(FullRecord(i))};
  d.Latitude = 52.3731F;
  d.Longitude = 4.8922F;
  d.Altitude = -3;
  d.Attributes = {{"building", "north"}, {"floor", "3"}, {"room", "3.14"}};
  d.Description = "Temperature sensor on the third floor";
  return d;
}

ours::DeviceList FullList() {
  ours::DeviceList list;
  list.Devices.reserve(kListLength);
  for (int i = 0; i < kListLength; ++i) list.Devices.push_back(Full(i));
  return list;
}

template <class M>
std::vector<std::uint8_t> Encoded(const M& m) {
  ours::Init();
  return *m.Marshal();
}

template <class Theirs>
Theirs Parsed(const std::vector<std::uint8_t>& bytes) {
  Theirs t;
  if (!t.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) std::abort();
  return t;
}

// One set of the four operations, for our message M and libprotobuf's class T built by `make`.
template <class M, class T>
struct Pair {
  static void OursSize(benchmark::State& state, const M& m) {
    for (auto _ : state) benchmark::DoNotOptimize(m.Size());
  }
  static void TheirsSize(benchmark::State& state, const T& t) {
    for (auto _ : state) benchmark::DoNotOptimize(t.ByteSizeLong());
  }
  static void OursMarshal(benchmark::State& state, const M& m) {
    for (auto _ : state) {
      auto bytes = m.Marshal();
      benchmark::DoNotOptimize(bytes);
    }
  }
  static void TheirsMarshal(benchmark::State& state, const T& t) {
    for (auto _ : state) {
      std::string bytes = t.SerializeAsString();
      benchmark::DoNotOptimize(bytes);
    }
  }
  static void OursMarshalTo(benchmark::State& state, const M& m) {
    std::vector<std::uint8_t> buf(m.Size());
    for (auto _ : state) benchmark::DoNotOptimize(m.MarshalTo(buf));
  }
  static void TheirsMarshalTo(benchmark::State& state, const T& t) {
    std::vector<std::uint8_t> buf(t.ByteSizeLong());
    for (auto _ : state) {
      benchmark::DoNotOptimize(t.SerializeToArray(buf.data(), static_cast<int>(buf.size())));
    }
  }
  static void OursUnmarshal(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    M m;
    for (auto _ : state) {
      m.Reset();
      benchmark::DoNotOptimize(m.Unmarshal(bytes));
    }
  }
  static void TheirsUnmarshal(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    T t;
    for (auto _ : state) {
      benchmark::DoNotOptimize(t.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    }
  }
};

using DevicePair = Pair<ours::Device, ::handler::Device>;
using ListPair = Pair<ours::DeviceList, ::handler::DeviceList>;

// The messages are made once, before the runs.
struct Fixtures {
  ours::Device device = Full();
  std::vector<std::uint8_t> device_bytes = Encoded(device);
  ::handler::Device their_device = Parsed<::handler::Device>(device_bytes);
  ours::DeviceList list = FullList();
  std::vector<std::uint8_t> list_bytes = Encoded(list);
  ::handler::DeviceList their_list = Parsed<::handler::DeviceList>(list_bytes);
};

const Fixtures& Get() {
  static const Fixtures f;
  return f;
}

void Register() {
  const Fixtures& f = Get();
  benchmark::RegisterBenchmark("Ours_Device_Size", DevicePair::OursSize, f.device);
  benchmark::RegisterBenchmark("Libprotobuf_Device_Size", DevicePair::TheirsSize, f.their_device);
  benchmark::RegisterBenchmark("Ours_Device_Marshal", DevicePair::OursMarshal, f.device);
  benchmark::RegisterBenchmark(
      "Libprotobuf_Device_Marshal", DevicePair::TheirsMarshal, f.their_device);
  benchmark::RegisterBenchmark("Ours_Device_MarshalTo", DevicePair::OursMarshalTo, f.device);
  benchmark::RegisterBenchmark(
      "Libprotobuf_Device_MarshalTo", DevicePair::TheirsMarshalTo, f.their_device);
  benchmark::RegisterBenchmark("Ours_Device_Unmarshal", DevicePair::OursUnmarshal, f.device_bytes);
  benchmark::RegisterBenchmark(
      "Libprotobuf_Device_Unmarshal", DevicePair::TheirsUnmarshal, f.device_bytes);
  benchmark::RegisterBenchmark("Ours_DeviceList_Size", ListPair::OursSize, f.list);
  benchmark::RegisterBenchmark("Libprotobuf_DeviceList_Size", ListPair::TheirsSize, f.their_list);
  benchmark::RegisterBenchmark("Ours_DeviceList_Marshal", ListPair::OursMarshal, f.list);
  benchmark::RegisterBenchmark(
      "Libprotobuf_DeviceList_Marshal", ListPair::TheirsMarshal, f.their_list);
  benchmark::RegisterBenchmark("Ours_DeviceList_MarshalTo", ListPair::OursMarshalTo, f.list);
  benchmark::RegisterBenchmark(
      "Libprotobuf_DeviceList_MarshalTo", ListPair::TheirsMarshalTo, f.their_list);
  benchmark::RegisterBenchmark("Ours_DeviceList_Unmarshal", ListPair::OursUnmarshal, f.list_bytes);
  benchmark::RegisterBenchmark(
      "Libprotobuf_DeviceList_Unmarshal", ListPair::TheirsUnmarshal, f.list_bytes);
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
    for (const char* message : {"Device", "DeviceList"}) {
      for (const char* op : {"Size", "Marshal", "MarshalTo", "Unmarshal"}) {
        const std::string name = std::string(message) + "_" + op;
        auto a = times_.find("Ours_" + name);
        auto b = times_.find("Libprotobuf_" + name);
        if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
        std::printf("  %-22s %.2f\n", name.c_str(), a->second / b->second);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Register();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
