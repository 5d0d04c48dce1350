/*
 * Exercises the address and prefix types through their public functions, mostly with tables whose
 * rows run in a loop under SCOPED_TRACE, so a failure names its row. Inputs come from hex text by
 * way of Addr and results are mostly compared as text, so a fault in parsing or printing shows up
 * in nearly every test. The failure cases also pin what the receiver holds afterwards:
 * UnmarshalBinary and UnmarshalText keep the old value, while Unmarshal clears it first.
 */
#include "core/dev_addr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_bytes.h"

namespace trevalon::core {
namespace {

using testkit::HexBytes;

// EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
// returns a value. After a failed parse the test is marked failed but runs on with the zero
// address.
DevAddr Addr(std::string_view text) {
  auto addr = ParseDevAddr(text);
  EXPECT_TRUE(addr.ok()) << addr.error().Text();
  return addr.ok() ? *addr : DevAddr();
}

TEST(DevAddr, TextAndBinaryForms) {
  EXPECT_EQ(Addr("B6011234").Bytes(), HexBytes("B6 01 12 34"));
  EXPECT_EQ(Addr("b6011234").String(), "B6011234");
  EXPECT_EQ(DevAddr().String(), "");
  // One set bit in the last byte is enough to be non-empty, and then all 8 digits are printed,
  // leading zeros included.
  EXPECT_FALSE(DevAddr({0, 0, 0, 1}).IsEmpty());
  EXPECT_EQ(DevAddr({0, 0, 0, 1}).String(), "00000001");

  // Seven digits, one too few; the message quotes the text as given.
  auto bad = ParseDevAddr("B601123");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "Invalid input: B601123 is not hex");

  // The next checks share this address, so their order matters: UnmarshalBinary must leave
  // B6011234 in place before Unmarshal, also given a wrong length, wipes it.
  DevAddr addr = Addr("B6011234");
  EXPECT_EQ(addr.UnmarshalBinary(HexBytes("01 02 03")).Text(),
            "vkl/core: Invalid length for DevAddr");
  EXPECT_EQ(addr.String(), "B6011234");
  EXPECT_EQ(addr.Unmarshal(HexBytes("01 02 03 04 05")).Text(),
            "vkl/core: Invalid length for DevAddr");
  EXPECT_TRUE(addr.IsEmpty());
  std::vector<std::uint8_t> out(4);
  EXPECT_EQ(Addr("B6011234").MarshalTo(out).value(), 4u);
  EXPECT_EQ(out, HexBytes("B6 01 12 34"));
}

TEST(DevAddr, Mask) {
  struct Row {
    std::string addr;
    std::int64_t bits;
    std::string masked;
  };
  // B6 is 1011 0110, so 4 bits leave B0, and 7 bits leave B6 because its eighth bit is zero
  // anyway. 25 bits keep B6 01 12 and the top bit of 34, which is 0, giving B6011200. Masking by 0
  // yields the zero address, printed as "".
  const std::vector<Row> rows = {
      {"B6011234", 0, ""},
      {"B6011234", 4, "B0000000"},
      {"B6011234", 7, "B6000000"},
      {"B6011234", 25, "B6011200"},
      {"B6011234", 32, "B6011234"},
      {"B6011234", 33, "B6011234"},
      {"B6011234", -1, "B6011234"},
      {"FFFFFFFF", 1, "80000000"},
      {"FFFFFFFF", 12, "FFF00000"},
      {"FFFFFFFF", 31, "FFFFFFFE"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.addr + " by " + std::to_string(row.bits));
    const DevAddr addr = Addr(row.addr);
    EXPECT_EQ(addr.Mask(row.bits).String(), row.masked);
    // Mask returns a new address; the one it is called on must not change.
    EXPECT_EQ(addr.String(), row.addr);
  }
}

TEST(DevAddr, WithPrefix) {
  struct Row {
    std::int64_t length;
    std::string result;
  };
  // The prefix address is all ones, so bits taken from it show up as F: length 12 replaces the
  // first three digits and keeps 11234. A length of -3 takes the whole prefix address, in line
  // with Mask, where a negative count keeps everything.
  const std::vector<Row> rows = {
      {4, "F6011234"},
      {12, "FFF11234"},
      {0, "B6011234"},
      {32, "FFFFFFFF"},
      {-3, "FFFFFFFF"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.length);
    EXPECT_EQ(Addr("B6011234").WithPrefix({Addr("FFFFFFFF"), row.length}).String(), row.result);
  }
}

TEST(DevAddr, HasPrefix) {
  struct Row {
    std::string addr;
    std::string prefix;
    std::int64_t length;
    bool has;
  };
  // B6 and B7 differ only in their eighth bit, so both match under /7, while B8 (1011 1000)
  // already differs in the fifth. 34 and 35 differ only in the very last bit, which 31 ignores and
  // 32 compares. Length 0 compares nothing, so it matches every address.
  const std::vector<Row> rows = {
      {"B6011234", "B6000000", 7, true},
      {"B7FFFFFF", "B6000000", 7, true},
      {"B8011234", "B6000000", 7, false},
      {"12345678", "FFFFFFFF", 0, true},
      {"B6011234", "B6011235", 31, true},
      {"B6011234", "B6011235", 32, false},
      // A length past the address compares the whole address.
      {"B6011234", "B6011234", 40, true},
      {"B6011234", "B6011235", 40, false},
      {"FFFFFFFF", "FFFFFFFF", 255, true},
      {"FFFFFFFF", "FFFFFFFE", 255, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.addr + " " + row.prefix + "/" + std::to_string(row.length));
    EXPECT_EQ(Addr(row.addr).HasPrefix({Addr(row.prefix), row.length}), row.has);
  }
}

TEST(DevAddrPrefix, TextAndBinaryForms) {
  // String prints the address as held, without masking it to the length, and a zero address comes
  // out as eight zeros rather than "" as in DevAddr.
  EXPECT_EQ((DevAddrPrefix{Addr("B6011234"), 7}).String(), "B6011234/7");
  EXPECT_EQ(DevAddrPrefix().String(), "00000000/0");
  EXPECT_EQ((DevAddrPrefix{DevAddr(), 32}).String(), "00000000/32");
  EXPECT_EQ((DevAddrPrefix{DevAddr(), -5}).String(), "00000000/-5");
  EXPECT_EQ((DevAddrPrefix{Addr("B6000000"), 7}).Bytes(), HexBytes("07 B6 00 00 00"));
  // 300 is 0x12C and only the low byte 2C is stored, so lengths above 255 do not survive the
  // binary form.
  EXPECT_EQ((DevAddrPrefix{Addr("B6000000"), 300}).Bytes(), HexBytes("2C B6 00 00 00"));
  EXPECT_EQ((DevAddrPrefix{Addr("B6000000"), 7}).Size(), 5u);

  // One byte more than needed: the trailing EE proves that nothing is written past the fifth byte.
  std::vector<std::uint8_t> out(6, 0xEE);
  auto written = (DevAddrPrefix{Addr("B6000000"), 7}).MarshalTo(out);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, 5u);
  EXPECT_EQ(out, HexBytes("07 B6 00 00 00 EE"));
  std::vector<std::uint8_t> small(4, 0xEE);
  EXPECT_FALSE(DevAddrPrefix().MarshalTo(small).ok());
  EXPECT_EQ(small, HexBytes("EE EE EE EE"));
}

TEST(DevAddrPrefix, UnmarshalBinaryMasksTheAddressToTheLength) {
  struct Row {
    std::string bytes;
    std::string error;
    std::string prefix;
  };
  // The first byte is the length. 07 keeps seven bits, which turns B7 FF FF FF into B6000000; FF
  // keeps the whole address and stays 255 instead of being cut to 32.
  const std::vector<Row> rows = {
      {"07 B6 01 12 34", "", "B6000000/7"},
      {"07 B7 FF FF FF", "", "B6000000/7"},
      {"FF FF FF FF FF", "", "FFFFFFFF/255"},
      {"00 FF FF FF FF", "", "00000000/0"},
      {"B6 01 12 34", "vkl/core: Invalid length for DevAddrPrefix", ""},
      {"07 B6 01 12 34 00", "vkl/core: Invalid length for DevAddrPrefix", ""},
      {"", "vkl/core: Invalid length for DevAddrPrefix", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    // Both prefixes start out equal and non-zero, so a failed read tells the two methods apart:
    // one keeps 12345678/9, the other ends up as 00000000/0.
    DevAddrPrefix kept{Addr("12345678"), 9};
    DevAddrPrefix cleared = kept;
    const Error binary_err = kept.UnmarshalBinary(HexBytes(row.bytes));
    const Error field_err = cleared.Unmarshal(HexBytes(row.bytes));
    EXPECT_EQ(binary_err.Text(), row.error);
    EXPECT_EQ(field_err.Text(), row.error);
    if (row.error.empty()) {
      EXPECT_EQ(kept.String(), row.prefix);
      EXPECT_EQ(cleared.String(), row.prefix);
    } else {
      EXPECT_EQ(kept.String(), "12345678/9");
      EXPECT_EQ(cleared.String(), "00000000/0");
    }
  }
}

TEST(DevAddrPrefix, Parse) {
  struct Row {
    std::string text;
    std::string prefix;  // "" for "Invalid Prefix"
  };
  // The text is searched rather than matched whole, so words around a prefix are ignored and the
  // leftmost match wins. In "1B6011234/8" the last eight of nine digits count, giving B6011234
  // and, masked to 8 bits, B6000000. Lengths are decimal even with leading zeros: "08" is 8 and
  // "0255" is 255. A length too big for any integer type must fail like 256 does.
  const std::vector<Row> rows = {
      {"B6011234/7", "B6000000/7"},
      {"B6011234/20", "B6011000/20"},
      {"B6011234/32", "B6011234/32"},
      // Longer than the address: the address stays whole, up to what the length byte holds.
      {"B6011234/33", "B6011234/33"},
      {"B6011234/40", "B6011234/40"},
      {"FFFFFFFF/255", "FFFFFFFF/255"},
      {"B6011234/0255", "B6011234/255"},
      {"B6011234/0", "00000000/0"},
      {"B6011234/08", "B6000000/8"},
      {"b6011234/8", "B6000000/8"},
      {"prefix B6000000/7 of the network", "B6000000/7"},
      {"B6000000/7abc", "B6000000/7"},
      {"1B6011234/8", "B6000000/8"},
      {"x/1 B6011234/8 C6011234/9", "B6000000/8"},
      {"", ""},
      {"B6011234/", ""},
      {"B601123/8", ""},
      {"B6011234/-5", ""},
      {"B6011234 /5", ""},
      // Longer than the one length byte of the binary form holds.
      {"B6011234/256", ""},
      {"B6011234/300", ""},
      {"B6011234/99999999999999999999", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto prefix = ParseDevAddrPrefix(row.text);
    if (row.prefix.empty()) {
      ASSERT_FALSE(prefix.ok());
      EXPECT_EQ(prefix.error().Text(), "Invalid Prefix");
      // UnmarshalText must report the same error and leave an existing prefix alone.
      DevAddrPrefix kept{Addr("12345678"), 9};
      EXPECT_EQ(kept.UnmarshalText(row.text).Text(), "Invalid Prefix");
      EXPECT_EQ(kept.String(), "12345678/9");
    } else {
      ASSERT_TRUE(prefix.ok()) << prefix.error().Text();
      EXPECT_EQ(prefix->String(), row.prefix);
      // A parsed prefix is already masked, so printing and reading it again must give an equal
      // value.
      DevAddrPrefix read;
      ASSERT_FALSE(read.UnmarshalText(prefix->MarshalText()));
      EXPECT_EQ(read, *prefix);
    }
  }
}

}  // namespace
}  // namespace trevalon::core
