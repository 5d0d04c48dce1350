/*
 * Checks DataRate through its text, binary, protobuf and JSON forms. The cases separate what may
 * be written from what may be read, and the readers that keep the old value on failure from the
 * one that clears it.
 */
#include "core/data_rate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_fields.h"

namespace trevalon::core {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(DataRate, ParsesTheLeftmostValidRate) {
  struct Row {
    const char* text;
    std::uint64_t sf;
    std::uint64_t bw;
  };
  // The rows cover text around a match, an invalid rate before a valid one, and two valid rates.
  // In "SF10BW1250" the match ends after 125 and the last 0 is ignored.
  const Row rows[] = {
      {"SF7BW125", 7, 125},
      {"SF9BW250", 9, 250},
      {"SF10BW1250", 10, 125},
      {"xSF12BW500y", 12, 500},
      {"SF6BW125 SF8BW500", 8, 500},
      {"SF11BW250SF7BW125", 11, 250},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto rate = ParseDataRate(row.text);
    ASSERT_TRUE(rate.ok()) << rate.error().Text();
    EXPECT_EQ(rate->SpreadingFactor, row.sf);
    EXPECT_EQ(rate->Bandwidth, row.bw);
  }
  // Each entry breaks one part of the pattern: factor, bandwidth, letter case, emptiness or an
  // inner space.
  for (const char* bad : {"SF6BW125", "SF7BW200", "sf7bw125", "", "SF13BW125", "SF7 BW125"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ParseDataRate(bad).error().Text(), "vkl/core: Invalid DataRate");
  }
}

TEST(DataRate, ReadsBackFromItsOwnText) {
  auto rate = ParseDataRate("SF9BW250");
  ASSERT_TRUE(rate.ok());
  EXPECT_EQ(rate->String(), "SF9BW250");
  EXPECT_EQ(rate->GoString(), "SF9BW250");
  EXPECT_EQ(rate->Size(), 8u);
  EXPECT_EQ(rate->Bytes(), Bytes("SF9BW250"));
  EXPECT_EQ(DataRate().String(), "SF0BW0");
  // Writing does not validate: SF3BW1000 prints, though ParseDataRate would refuse it.
  EXPECT_EQ((DataRate{3, 1000}).String(), "SF3BW1000");

  std::vector<std::uint8_t> out(8);
  auto n = rate->MarshalTo(out);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 8u);
  EXPECT_EQ(out, Bytes("SF9BW250"));
  // One byte short of the eight that "SF9BW250" needs.
  std::vector<std::uint8_t> small(7);
  EXPECT_FALSE(rate->MarshalTo(small).ok());
  EXPECT_EQ(*rate->Marshal(), Bytes("SF9BW250"));
}

TEST(DataRate, UnmarshalClearsFirstWhileUnmarshalTextKeepsTheValue) {
  DataRate rate{7, 125};
  EXPECT_EQ(rate.UnmarshalText("junk").Text(), "vkl/core: Invalid DataRate");
  EXPECT_EQ(rate, (DataRate{7, 125}));
  EXPECT_EQ(rate.UnmarshalBinary(Bytes("junk")).Text(), "vkl/core: Invalid DataRate");
  EXPECT_EQ(rate, (DataRate{7, 125}));
  // Same bytes and same error as above, but Unmarshal resets the value before it parses, hence
  // SF0BW0 below.
  EXPECT_EQ(rate.Unmarshal(Bytes("junk")).Text(), "vkl/core: Invalid DataRate");
  EXPECT_EQ(rate.String(), "SF0BW0");
  ASSERT_FALSE(rate.Unmarshal(Bytes("SF12BW500")));
  EXPECT_EQ(rate, (DataRate{12, 500}));
}

TEST(DataRate, IsAStringInJSON) {
  EXPECT_EQ(*json::Marshal(DataRate{7, 125}), R"("SF7BW125")");
  DataRate back;
  ASSERT_FALSE(json::Unmarshal(R"("SF8BW250")", back));
  EXPECT_EQ(back, (DataRate{8, 250}));
  // JSON reads through the text form, so a failure leaves the earlier SF8BW250 in place.
  EXPECT_EQ(json::Unmarshal(R"("SF1BW1")", back).Text(), "vkl/core: Invalid DataRate");
  EXPECT_EQ(back, (DataRate{8, 250}));
}

}  // namespace
}  // namespace trevalon::core
