/*
 * Tests the two nonce types and NetID side by side, since they share one fixed-size base and
 * differ in width and in the name used in errors. The cases cover text, wrong lengths and writing
 * into buffers of several sizes.
 */
#include "core/nonces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/net_id.h"
#include "core/test_bytes.h"

namespace trevalon::core {
namespace {

using testkit::HexBytes;

TEST(Nonces, TextForms) {
  EXPECT_EQ(DevNonce({0, 1}).String(), "0001");
  // Two explicit zero bytes print as "", not "0000": the text depends on the value, not on how it
  // was built.
  EXPECT_EQ(DevNonce({0, 0}).String(), "");
  EXPECT_EQ(AppNonce({0, 0, 1}).String(), "000001");
  EXPECT_EQ(NetID({0, 0, 1}).String(), "000001");
  EXPECT_FALSE(NetID({0, 0, 1}).IsEmpty());
  EXPECT_TRUE(NetID().IsEmpty());

  DevNonce dev;
  ASSERT_FALSE(dev.UnmarshalText("abcd"));
  EXPECT_EQ(dev.String(), "ABCD");
  // Three digits don't fill two bytes; the failed read leaves ABCD in place.
  EXPECT_EQ(dev.UnmarshalText("abc").Text(), "Invalid input: abc is not hex");
  EXPECT_EQ(dev.String(), "ABCD");
  NetID net;
  ASSERT_FALSE(net.UnmarshalText("00002a"));
  EXPECT_EQ(net.Bytes(), HexBytes("00 00 2A"));
  // Empty text is valid input and resets the value to zero.
  ASSERT_FALSE(net.UnmarshalText(""));
  EXPECT_TRUE(net.IsEmpty());
}

TEST(Nonces, LengthErrorsNameTheirType) {
  // Four bytes fit neither the 2-byte nor the 3-byte types, so one input serves for all.
  const std::vector<std::uint8_t> wrong = HexBytes("01 02 03 04");
  DevNonce dev({1, 2});
  AppNonce app({1, 2, 3});
  NetID net({1, 2, 3});
  EXPECT_EQ(dev.UnmarshalBinary(wrong).Text(), "vkl/core: Invalid length for DevNonce");
  EXPECT_EQ(app.UnmarshalBinary(wrong).Text(), "vkl/core: Invalid length for AppNonce");
  EXPECT_EQ(net.UnmarshalBinary(wrong).Text(), "vkl/core: Invalid length for NetID");
  // Plain texts, unlike the EUI's, address's and key's length errors: no place is recorded.
  EXPECT_FALSE(dev.UnmarshalBinary(wrong).Where());
  EXPECT_FALSE(app.UnmarshalBinary(wrong).Where());
  EXPECT_FALSE(net.UnmarshalBinary(wrong).Where());
  EXPECT_EQ(dev.String(), "0102");
  EXPECT_EQ(app.String(), "010203");
  EXPECT_EQ(net.String(), "010203");
  // Unlike UnmarshalBinary, a failed Unmarshal zeroes the value, so these calls follow the checks
  // that the old values were kept.
  EXPECT_EQ(dev.Unmarshal(wrong).Text(), "vkl/core: Invalid length for DevNonce");
  EXPECT_EQ(app.Unmarshal(wrong).Text(), "vkl/core: Invalid length for AppNonce");
  EXPECT_EQ(net.Unmarshal(wrong).Text(), "vkl/core: Invalid length for NetID");
  EXPECT_EQ(dev.String(), "");
  EXPECT_EQ(app.String(), "");
  EXPECT_EQ(net.String(), "");
}

TEST(Nonces, MarshalToReturnsTheWidth) {
  std::vector<std::uint8_t> out(8);
  EXPECT_EQ(DevNonce().MarshalTo(out).value(), 2u);
  EXPECT_EQ(AppNonce().MarshalTo(out).value(), 3u);
  EXPECT_EQ(NetID({1, 2, 3}).MarshalTo(out).value(), 3u);
  // Each call wrote at the front of the same buffer. The last left 01 02 03, and the bytes past
  // its width are untouched.
  EXPECT_EQ(out, HexBytes("01 02 03 00 00 00 00 00"));
  std::vector<std::uint8_t> two(2);
  // A buffer shorter than the value is an error, even for a zero value.
  EXPECT_FALSE(NetID().MarshalTo(two).ok());
  EXPECT_EQ(DevNonce({7, 8}).MarshalTo(two).value(), 2u);
  EXPECT_EQ(two, HexBytes("07 08"));
}

}  // namespace
}  // namespace trevalon::core
