/*
 * Checks that seed text, whether a JSON document, a command-line flag or the output of
 * DevicesJSON, turns into the expected applications and devices. The tests feed literal text to
 * ParseSeeds and ParseSeedFlag and read the value of a Result only after an ASSERT on ok(), since
 * a failed Result has none to give. The last test closes the loop: devices from MakeDevices go out
 * through DevicesJSON and come back in through ParseSeeds.
 */
#include "testing/network/seeds.h"

#include <gtest/gtest.h>

#include "testing/network/local_network.h"

namespace trevalon::testkit::network {
namespace {

// The three applications cover three forms of "devices": a number, an array of objects and no key
// at all, which gives an empty list.
TEST(ParseSeeds, ReadsApplicationsWithCountsAndDevices) {
  auto seeds = ParseSeeds(R"({"applications": [
    {"app_id": "source-app", "access_key": "k1", "devices": 2},
    {"app_id": "target-app", "access_key": "k2", "devices": [
      {"dev_id": "dev-1", "dev_eui": "0004A30B001C0530", "app_eui": "70b3d57ed0000001",
       "app_key": "00CF3BA3E3CC6CC2887CA4115725F521", "description": "d",
       "attributes": {"a": "b"}, "f_cnt_up": 3, "altitude": -2}]},
    {"app_id": "empty-app", "access_key": "k3"}]})");
  ASSERT_TRUE(seeds.ok()) << seeds.error().Text();
  ASSERT_EQ(seeds->size(), 3u);
  EXPECT_EQ((*seeds)[0].devices.size(), 2u);
  EXPECT_EQ((*seeds)[0].devices[0].app_id(), "source-app");
  const auto& d = (*seeds)[1].devices.at(0);
  EXPECT_EQ(d.app_id(), "target-app");
  // The device object names no application, so both copies of the ID must come from the enclosing
  // entry.
  EXPECT_EQ(d.lorawan_device().app_id(), "target-app");
  EXPECT_EQ(d.lorawan_device().dev_id(), "dev-1");
  // The length 8 is needed because the first byte is zero: built from the literal alone, the
  // string would be empty.
  EXPECT_EQ(d.lorawan_device().dev_eui(), std::string("\x00\x04\xA3\x0B\x00\x1C\x05\x30", 8));
  EXPECT_EQ(d.lorawan_device().app_key().size(), 16u);
  EXPECT_TRUE(d.lorawan_device().dev_addr().empty());
  EXPECT_EQ(d.attributes().at("a"), "b");
  EXPECT_EQ(d.lorawan_device().f_cnt_up(), 3u);
  EXPECT_EQ(d.altitude(), -2);
  EXPECT_TRUE((*seeds)[2].devices.empty());
}

TEST(ParseSeeds, RefusesBadInput) {
  const char* rows[] = {
      "[]",
      R"({"applications": [{"app_id": "A", "access_key": "k"}]})",
      R"({"applications": [{"app_id": "app-1"}]})",
      R"({"applications": [{"app_id": "app-1", "access_key": "k", "devices": [{"dev_eui": "00"}]}]})",
      R"({"applications": [{"app_id": "app-1", "access_key": "k", "devices": [{"dev_id": "d1", "dev_eui": "00"}]}]})",
      R"({"applications": [{"app_id": "app-1", "access_key": "k", "devices": -1}]})",
      R"({"applications": [{"app_id": "app-1", "access_key": "k", "devices": [{"dev_id": "d1", "f_cnt_up": "x"}]}]})",
  };
  for (const char* row : rows) {
    // Prints the row along with a failure, which would otherwise not tell which input was
    // accepted.
    SCOPED_TRACE(row);
    EXPECT_FALSE(ParseSeeds(row).ok());
  }
}

TEST(ParseSeedFlag, ReadsIDKeyAndCount) {
  auto app = ParseSeedFlag("app-1:secret:3");
  ASSERT_TRUE(app.ok()) << app.error().Text();
  EXPECT_EQ(app->app_id, "app-1");
  EXPECT_EQ(app->access_key, "secret");
  EXPECT_EQ(app->devices.size(), 3u);
  auto bare = ParseSeedFlag("app-2:secret");
  ASSERT_TRUE(bare.ok());
  EXPECT_TRUE(bare->devices.empty());
  EXPECT_FALSE(ParseSeedFlag("app-3").ok());
  // An empty access key is refused even though a valid count follows it.
  EXPECT_FALSE(ParseSeedFlag("app-3::2").ok());
  EXPECT_FALSE(ParseSeedFlag("app-3:k:x").ok());
}

TEST(DevicesJSON, ReadsBackAsTheSameDevices) {
  auto devices = MakeDevices("app-1", 2);
  auto seeds =
      ParseSeeds(R"({"applications": [{"app_id": "app-1", "access_key": "k", "devices": )" +
                 DevicesJSON(devices) + "}]}");
  ASSERT_TRUE(seeds.ok()) << seeds.error().Text();
  ASSERT_EQ((*seeds)[0].devices.size(), 2u);
  const auto& d = (*seeds)[0].devices[1];
  EXPECT_EQ(d.dev_id(), devices[1].dev_id());
  EXPECT_EQ(d.lorawan_device().dev_eui(), devices[1].lorawan_device().dev_eui());
  EXPECT_EQ(d.lorawan_device().nwk_s_key(), devices[1].lorawan_device().nwk_s_key());
  // Exact equality needs the JSON to carry enough digits for the number to read back unchanged.
  EXPECT_EQ(d.latitude(), devices[1].latitude());
  EXPECT_EQ(d.attributes().size(), devices[1].attributes().size());
}

}  // namespace
}  // namespace trevalon::testkit::network
