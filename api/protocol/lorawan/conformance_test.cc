#include "api/wire/conformance/conformance.h"

#include <gtest/gtest.h>

#include "api/protocol/lorawan/device.h"
#include "api/protocol/lorawan/device.pb.h"
#include "api/protocol/lorawan/init.h"
#include "core/test_bytes.h"

namespace trevalon::api::protocol::lorawan {
namespace {

using core::testkit::HexBytes;

TEST(Conformance, LorawanMessages) {
  Init();
  wire::conformance::CheckPackage("lorawan.");
}

// The intended differences from libprotobuf, shown on the device record.
TEST(Conformance, KnownDifferences) {
  Init();
  // Identifiers without presence are always written; libprotobuf leaves empty bytes out.
  ::lorawan::DeviceIdentifier theirs;
  EXPECT_EQ(theirs.ByteSizeLong(), 0U);
  EXPECT_EQ(DeviceIdentifier().Size(), 20U);
  // An identifier of the wrong length is rejected; libprotobuf takes it.
  const auto short_eui = HexBytes("0A03 010203");
  EXPECT_TRUE(theirs.ParseFromArray(short_eui.data(), static_cast<int>(short_eui.size())));
  DeviceIdentifier ours;
  EXPECT_EQ(ours.Unmarshal(short_eui).Text(), "vkl/core: Invalid length for EUI64");
  // Unknown fields are dropped.
  Device d;
  ASSERT_FALSE(d.Unmarshal(HexBytes("B001 05")));
  EXPECT_EQ(d.Size(), 20U);
}

}  // namespace
}  // namespace trevalon::api::protocol::lorawan
