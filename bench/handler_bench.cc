// Size, Marshal, MarshalTo and Unmarshal of a handler.Device with a fully set LoRaWAN record, and
// of a DeviceList of 1,000 such devices: our engine against libprotobuf's generated classes of the
// same schema. After the runs, the ratio ours / libprotobuf of each pair.
#include <string>

#include "api/handler/device.h"
#include "api/handler/handler.pb.h"
#include "api/handler/init.h"
#include "bench/codec_bench.h"

namespace {

namespace ours = trevalon::api::handler;
namespace core = trevalon::core;
namespace lorawan = trevalon::api::protocol::lorawan;

// Measures the codec on one device and on a long list of them, which shows how the cost of a
// single record carries over to a bulk reply. FullRecord makes the nested LoRaWAN record, Full
// wraps it in a handler device, and FullList repeats Full with a running index. main initialises
// the API package before it registers both messages, since registration already encodes them.
constexpr int kListLength = 1000;

// The index makes the records differ. DevEUI takes its low 16 bits in two bytes, so i = 300 ends
// in 0x01, 0x2C and stays unique over the whole list. DevAddr takes just the low 8 bits and
// repeats every 256 devices: 44 and 300 both end in 0x2C.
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

// The default index serves the single-device benchmark. AppID and DevID are set here and again by
// FullRecord, so the outer device and its nested record must keep the same format for both.
ours::Device Full(int i = 17) {
  ours::Device d;
  d.AppID = "my-application";
  d.DevID = "temperature-sensor-" + std::to_string(i);
  // The LoRaWAN record is one alternative of the Device field, so it is wrapped in that
  // alternative's type before it is assigned.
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
  // Reserving up front means that no push_back moves the devices already built.
  list.Devices.reserve(kListLength);
  for (int i = 0; i < kListLength; ++i) list.Devices.push_back(Full(i));
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  ours::Init();
  trevalon::bench::RegisterCodecBenchmarks<ours::Device, ::handler::Device>(Full(), "Device");
  // The registered benchmarks capture the message by value, so several copies of the list stay in
  // memory for the whole run; raising kListLength multiplies that.
  trevalon::bench::RegisterCodecBenchmarks<ours::DeviceList, ::handler::DeviceList>(FullList(),
                                                                                    "DeviceList");
  return trevalon::bench::RunWithRatios(argc, argv);
}
