// Marshal, Size and Unmarshal of a fully set lorawan.Device: our engine against libprotobuf's
// generated class of the same schema. After the runs, the ratio ours / libprotobuf of each pair.
#include <map>
#include <string>
#include <vector>

#include "api/protocol/lorawan/device.h"
#include "api/protocol/lorawan/device.pb.h"
#include "api/protocol/lorawan/init.h"
#include "bench/codec_bench.h"

namespace {

namespace ours = trevalon::api::protocol::lorawan;
namespace core = trevalon::core;

ours::Device Full() {
  ours::Device d;
  d.AppEUI = core::AppEUI({0x70, 0xB3, 0xD5, 0x7E, 0xD0, 0x00, 0x00, 0x01});
  d.DevEUI = core::DevEUI({0x00, 0x04, 0xA3, 0x0B, 0x00, 0x1F, 0x2A, 0x3C});
  d.AppID = "my-application";
  d.DevID = "temperature-sensor-17";
  d.DevAddr = core::DevAddr({0x26, 0x01, 0x1B, 0x2C});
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

}  // namespace

int main(int argc, char** argv) {
  ours::Init();
  trevalon::bench::RegisterCodecBenchmarks<ours::Device, lorawan::Device>(Full());
  return trevalon::bench::RunWithRatios(argc, argv);
}
