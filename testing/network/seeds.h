// The applications that the local network starts with, read from a small JSON file or a flag.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/handler/handler.pb.h"
#include "utils/errors/error.h"

namespace trevalon::testkit::network {

struct SeedApplication {
  std::string app_id;
  std::string access_key;
  std::vector<::handler::Device> devices;
};

// Reads {"applications": [{"app_id": ..., "access_key": ..., "devices": N or [device, ...]}]}.
// A number of devices makes that many with MakeDevices; a device object has the keys "dev_id"
// (required), "app_eui", "dev_eui", "dev_addr", "nwk_s_key", "app_s_key", "app_key" (hex),
// "description", "latitude", "longitude", "altitude", "attributes", "f_cnt_up", "f_cnt_down",
// "disable_f_cnt_check", "uses32_bit_f_cnt" and "activation_constraints".
[[nodiscard]] Result<std::vector<SeedApplication>> ParseSeeds(std::string_view json_text);

// Reads "APP_ID:ACCESS_KEY" or "APP_ID:ACCESS_KEY:DEVICES".
[[nodiscard]] Result<SeedApplication> ParseSeedFlag(std::string_view text);

// The devices as a JSON array in the form ParseSeeds reads, plus "last_seen" (Unix nanoseconds).
std::string DevicesJSON(const std::vector<::handler::Device>& devices);

}  // namespace trevalon::testkit::network
