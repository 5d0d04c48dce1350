/*
 * Checks ParseHEX and UpperHex against expected bytes that testkit::HexBytes builds from spaced
 * hex text, and runs Init twice.
 */
#include "core/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/init.h"
#include "core/test_bytes.h"

namespace trevalon::core {
namespace {

TEST(ParseHEX, ReadsExactlyTwoDigitsPerByte) {
  struct Row {
    std::string text;
    std::size_t n;
    // An empty text here means success with zero bytes, so the error rows need a mark of their
    // own.
    std::string bytes;  // "-" for the not-hex error
  };
  // With n = 3 six digits are needed, so five and seven both fail; "00" with n = 0 fails because
  // its two digits are one byte too many.
  const std::vector<Row> rows = {
      {"", 3, "00 00 00"},
      {"0a0B0c", 3, "0A 0B 0C"},
      {"ff", 1, "FF"},
      {"", 0, ""},
      {"0a0b0", 3, "-"},
      {"0a0b0c0", 3, "-"},
      {"0a0b0g", 3, "-"},
      {"0a 0b0c", 3, "-"},
      {"0a0b0c\n", 3, "-"},
      {"+0a0b0c", 3, "-"},
      {"00", 0, "-"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text + " with " + std::to_string(row.n));
    auto bytes = ParseHEX(row.text, row.n);
    if (row.bytes == "-") {
      ASSERT_FALSE(bytes.ok());
      EXPECT_EQ(bytes.error().Text(), "Invalid input: " + row.text + " is not hex");
      EXPECT_FALSE(bytes.error().Where());  // a plain text, logged without "source"
    } else {
      ASSERT_TRUE(bytes.ok()) << bytes.error().Text();
      EXPECT_EQ(*bytes, testkit::HexBytes(row.bytes));
    }
  }
}

TEST(UpperHex, PrintsEveryByte) {
  EXPECT_EQ(UpperHex(testkit::HexBytes("00 0a ff")), "000AFF");
  EXPECT_EQ(UpperHex({}), "");
}

TEST(Init, SecondCallDoesNothing) {
  // There is nothing to compare: the test passes when both calls return.
  Init();
  Init();
}

}  // namespace
}  // namespace trevalon::core
