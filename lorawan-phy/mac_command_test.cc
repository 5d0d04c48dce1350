/*
 * Checks the MAC command codec in both directions: lists that must decode and encode to the same
 * bytes, then input that each side must refuse. Both tests run over tables of rows, and the
 * direction of a row decides which payload sizes apply.
 */
#include "lorawan-phy/mac_command.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/test_bytes.h"
#include "lorawan-phy/errors.h"

namespace trevalon::phy {
namespace {

using core::testkit::HexBytes;

TEST(MACCommands, ListsDecodeAndEncodeBothWaysWithTheSizesOfTheirDirection) {
  struct Row {
    const char* name;
    Direction direction;
    const char* hex;
    std::vector<MACCommand> commands;
  };
  // The first two lists hold the same seven CIDs, so they differ only by the sizes of the
  // direction: 02 stands alone in the uplink and takes 0A 03 in the downlink.
  const Row rows[] = {
      {"every uplink command",
       Direction::kUplink,
       "02 03 07 04 05 07 06 FF20 07 03 08",
       {{.CID = cid::kLinkCheck},
        {.CID = cid::kLinkADR, .Payload = {0x07}},
        {.CID = cid::kDutyCycle},
        {.CID = cid::kRXParamSetup, .Payload = {0x07}},
        {.CID = cid::kDevStatus, .Payload = {0xFF, 0x20}},
        {.CID = cid::kNewChannel, .Payload = {0x03}},
        {.CID = cid::kRXTimingSetup}}},
      {"every downlink command",
       Direction::kDownlink,
       "02 0A03 03 51FF0001 04 0F 05 03D2AD84 06 07 03184F8450 08 01",
       {{.CID = cid::kLinkCheck, .Payload = {0x0A, 0x03}},
        {.CID = cid::kLinkADR, .Payload = {0x51, 0xFF, 0x00, 0x01}},
        {.CID = cid::kDutyCycle, .Payload = {0x0F}},
        {.CID = cid::kRXParamSetup, .Payload = {0x03, 0xD2, 0xAD, 0x84}},
        {.CID = cid::kDevStatus},
        {.CID = cid::kNewChannel, .Payload = {0x03, 0x18, 0x4F, 0x84, 0x50}},
        {.CID = cid::kRXTimingSetup, .Payload = {0x01}}}},
      {"empty", Direction::kUplink, "", {}},
      {"unknown size takes the rest",
       Direction::kDownlink,
       "06 80 0102 0304",
       {{.CID = cid::kDevStatus}, {.CID = 0x80, .Payload = {1, 2, 3, 4}}}},
      {"RFU CID with nothing after it", Direction::kUplink, "09", {{.CID = 0x09}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto decoded = UnmarshalMACCommands(HexBytes(row.hex), row.direction);
    // Stops the test here on failure, since the next line reads the decoded value.
    ASSERT_TRUE(decoded.ok()) << decoded.error().Text();
    EXPECT_EQ(*decoded, row.commands);
    auto encoded = MarshalMACCommands(row.commands, row.direction);
    ASSERT_TRUE(encoded.ok()) << encoded.error().Text();
    EXPECT_EQ(*encoded, HexBytes(row.hex));
  }
}

TEST(MACCommands, RefusesWhatWouldReadBackAsOtherCommands) {
  EXPECT_EQ(UnmarshalMACCommands(HexBytes("03 51FF00"), Direction::kDownlink).error(),
            ErrorCode::kMACCommandTooShort);
  // The first command is complete with its CID alone; the second lacks both of its bytes, so one
  // good command must not hide the failure.
  EXPECT_EQ(UnmarshalMACCommands(HexBytes("02 06"), Direction::kUplink).error(),
            ErrorCode::kMACCommandTooShort);
  struct Row {
    const char* name;
    Direction direction;
    std::vector<MACCommand> commands;
    ErrorCode err;
  };
  // Written out, each list would change its meaning. The first gives 03 01 02 03 04, which an
  // uplink reader takes as LinkADR with 01, LinkCheck, then LinkADR with 04. The second gives 06
  // 01, a DevStatus followed by an unknown CID 01. In the third, FF would swallow the 02 of the
  // LinkCheck after it.
  const Row rows[] = {
      {"downlink size in an uplink",
       Direction::kUplink,
       {{.CID = cid::kLinkADR, .Payload = {1, 2, 3, 4}}},
       ErrorCode::kMACCommandSize},
      {"payload of a command that has none",
       Direction::kDownlink,
       {{.CID = cid::kDevStatus, .Payload = {1}}},
       ErrorCode::kMACCommandSize},
      {"unknown size before the last",
       Direction::kUplink,
       {{.CID = 0xFF, .Payload = {1}}, {.CID = cid::kLinkCheck}},
       ErrorCode::kMACCommandNotLast},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MarshalMACCommands(row.commands, row.direction).error(), row.err);
  }
}

}  // namespace
}  // namespace trevalon::phy
