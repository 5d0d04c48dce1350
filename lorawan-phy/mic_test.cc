/*
 * Checks the MIC code against sample frames that carry their MIC, then what the MIC must depend on
 * and which input must fail. The tests take copies of the testkit frames and alter one part, so a
 * changed result comes from that part. The fixture calls Init before each test.
 */
#include "lorawan-phy/mic.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "lorawan-phy/errors.h"
#include "lorawan-phy/init.h"
#include "lorawan-phy/test_frames.h"

namespace trevalon::phy {
namespace {

using testkit::KeyFromHex;

class MICTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

TEST_F(MICTest, PublishedFramesCarryTheirMIC) {
  struct Row {
    const char* name;
    PHYPayload frame;
    std::string_view key;
  };
  const Row rows[] = {
      {"data uplink", testkit::DataUplink(), testkit::kDataUplinkNwkSKey},
      {"join request", testkit::JoinRequest(), testkit::kAppKey},
      {"join accept in clear", testkit::JoinAcceptClear(), testkit::kAppKey},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto mic = ComputeMIC(row.frame, KeyFromHex(row.key));
    ASSERT_TRUE(mic.ok()) << mic.error().Text();
    EXPECT_EQ(*mic, row.frame.MIC);
    EXPECT_TRUE(*ValidateMIC(row.frame, KeyFromHex(row.key)));
    // No row is signed with this key, so a mismatch must come back as false and not as an error.
    EXPECT_FALSE(*ValidateMIC(row.frame, KeyFromHex(testkit::kDataUplinkAppSKey)));
    PHYPayload cleared = row.frame;
    cleared.MIC = {};
    // An Error converts to true when it holds a failure, so false means success here.
    ASSERT_FALSE(SetMIC(cleared, KeyFromHex(row.key)));
    // Comparing whole frames also shows that SetMIC changes nothing but the MIC.
    EXPECT_EQ(cleared, row.frame);
  }
}

TEST_F(MICTest, DataMICCoversDirectionAndTheFull32BitCounter) {
  const auto key = KeyFromHex(testkit::kDataUplinkNwkSKey);
  PHYPayload high = testkit::DataUplink();
  // The low 16 bits of 0x10002 are 0x0002, so the upper half can reach the MIC only through B0.
  std::get<MACPayload>(high.Payload).FHDR.FCnt = 0x10002;  // the same two bytes on the air
  PHYPayload down = testkit::DataUplink();
  down.MHDR.MType = MType::kUnconfirmedDataDown;
  EXPECT_NE(*ComputeMIC(high, key), testkit::DataUplink().MIC);
  EXPECT_NE(*ComputeMIC(down, key), testkit::DataUplink().MIC);
  EXPECT_FALSE(*ValidateMIC(high, key));
}

TEST_F(MICTest, AGivenMICMustHaveExactlyFourBytes) {
  const PHYPayload frame = testkit::DataUplink();
  const auto key = KeyFromHex(testkit::kDataUplinkNwkSKey);
  const std::vector<std::uint8_t> mic(frame.MIC.begin(), frame.MIC.end());
  EXPECT_TRUE(*ValidateMIC(frame, mic, key));
  for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{5}}) {
    SCOPED_TRACE(n);
    // Lengths 0 and 3 cut the right MIC short and 5 adds a zero byte, so the length alone is at
    // fault.
    std::vector<std::uint8_t> other = mic;
    other.resize(n);
    EXPECT_EQ(ValidateMIC(frame, other, key).error(), ErrorCode::kMICLength);
  }
}

TEST_F(MICTest, FramesWithoutAComputableMICFail) {
  const auto key = KeyFromHex(testkit::kAppKey);
  PHYPayload none = testkit::DataUplink();
  none.Payload = std::monostate();
  PHYPayload longest = testkit::DataUplink();
  // The other 9 bytes are the MAC header (1), DevAddr (4), FCtrl (1), FCnt (2) and the port (1): 9
  // + 246 = 255.
  std::get<MACPayload>(longest.Payload).FRMPayload.resize(246);  // 255 bytes without the MIC
  PHYPayload too_long = testkit::DataUplink();
  // One byte more makes 256, which no longer fits in a single length byte.
  std::get<MACPayload>(too_long.Payload).FRMPayload.resize(247);
  EXPECT_TRUE(ComputeMIC(longest, key).ok());
  struct Row {
    const char* name;
    PHYPayload frame;
    ErrorCode err;
  };
  const Row rows[] = {
      {"enciphered join accept", testkit::JoinAcceptEnciphered(), ErrorCode::kMICOfRawPayload},
      {"no payload", none, ErrorCode::kNoPayload},
      {"longer than the length byte of B0", too_long, ErrorCode::kFrameTooLongForMIC},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ComputeMIC(row.frame, key).error(), row.err);
    EXPECT_EQ(ValidateMIC(row.frame, key).error(), row.err);
    // The copy still holds its old MIC, which a failed SetMIC must not clear.
    PHYPayload kept = row.frame;
    EXPECT_EQ(SetMIC(kept, key), row.err);
    EXPECT_EQ(kept, row.frame);
  }
}

}  // namespace
}  // namespace trevalon::phy
