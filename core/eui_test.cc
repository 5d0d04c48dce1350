/*
 * Checks the 8-byte identifiers in their text, binary and protobuf field forms, and the
 * conversions between the three kinds. The tests switch between EUI64, AppEUI and DevEUI because
 * all three get their behaviour from the same template. Failure cases check the receiver as well
 * as the message, since UnmarshalText and UnmarshalBinary keep the old value and Unmarshal does
 * not.
 */
#include "core/eui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_bytes.h"

namespace trevalon::core {
namespace {

using testkit::HexBytes;

TEST(EUI64, ParsesHexOfEitherCaseAndPrintsUpperCase) {
  struct Row {
    std::string text;
    std::string bytes;
    std::string printed;
  };
  // Sixteen zeros and "" both parse to the zero EUI, which prints as "", so the printed text can
  // differ from the input.
  const std::vector<Row> rows = {
      {"a1b2c3d4e5f60718", "A1 B2 C3 D4 E5 F6 07 18", "A1B2C3D4E5F60718"},
      {"A1B2C3D4E5F60718", "A1 B2 C3 D4 E5 F6 07 18", "A1B2C3D4E5F60718"},
      {"0000000000000001", "00 00 00 00 00 00 00 01", "0000000000000001"},
      {"", "00 00 00 00 00 00 00 00", ""},
      {"0000000000000000", "00 00 00 00 00 00 00 00", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto eui = ParseEUI64(row.text);
    ASSERT_TRUE(eui.ok()) << eui.error().Text();
    EXPECT_EQ(eui->Bytes(), HexBytes(row.bytes));
    EXPECT_EQ(eui->String(), row.printed);
    EXPECT_EQ(eui->GoString(), row.printed);
    EXPECT_EQ(eui->MarshalText(), row.printed);
    EUI64 back;
    // Starts non-zero so that reading "" has to overwrite the value, not merely leave a fresh one
    // untouched.
    back[0] = 0x55;
    ASSERT_FALSE(back.UnmarshalText(eui->String()));
    EXPECT_EQ(back, *eui);
  }
}

TEST(EUI64, RejectsAnythingButExactlySixteenHexDigits) {
  // One digit too few, one too many, a 0x prefix, white space at either end, a letter past F, and
  // signs that a number parser might accept.
  const std::vector<std::string> texts = {
      "a1b2c3d4e5f6071",
      "a1b2c3d4e5f607181",
      "0xa1b2c3d4e5f60718",
      " a1b2c3d4e5f60718",
      "a1b2c3d4e5f60718\n",
      "g1b2c3d4e5f60718",
      "a1b2c3d4e5f6071+",
      "-1b2c3d4e5f60718",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    auto eui = ParseEUI64(text);
    ASSERT_FALSE(eui.ok());
    EXPECT_EQ(eui.error().Text(), "Invalid input: " + text + " is not hex");
    EXPECT_EQ(eui.error().Kind(), ErrorKind::kNone);

    DevEUI kept({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(kept.UnmarshalText(text).Text(), "Invalid input: " + text + " is not hex");
    EXPECT_EQ(kept.String(), "0102030405060708");
  }
}

TEST(EUI64, BinaryAndFieldFormsRequireExactlyEightBytes) {
  AppEUI eui({1, 2, 3, 4, 5, 6, 7, 8});
  const auto seven = HexBytes("A1 B2 C3 D4 E5 F6 07");
  EXPECT_EQ(eui.UnmarshalBinary(seven).Text(), "vkl/core: Invalid length for EUI64");
  // The length error records where it was made, because these types do not declare
  // kPlainLengthError.
  EXPECT_TRUE(eui.UnmarshalBinary(seven).Where());
  EXPECT_EQ(eui.String(), "0102030405060708");
  EXPECT_EQ(eui.Unmarshal(seven).Text(), "vkl/core: Invalid length for EUI64");
  EXPECT_TRUE(eui.IsEmpty());

  // Filled again because the failed Unmarshal above left it zero; otherwise the IsEmpty check
  // below would prove nothing.
  eui = AppEUI({1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(eui.Unmarshal({}).Text(), "vkl/core: Invalid length for EUI64");
  EXPECT_TRUE(eui.IsEmpty());

  // Nine bytes are refused even though all are zero: the length decides, not the content.
  DevEUI dev;
  EXPECT_EQ(dev.UnmarshalBinary(HexBytes("00 00 00 00 00 00 00 00 00")).Text(),
            "vkl/core: Invalid length for EUI64");

  const auto eight = HexBytes("A1 B2 C3 D4 E5 F6 07 18");
  ASSERT_FALSE(dev.Unmarshal(eight));
  EXPECT_EQ(dev.String(), "A1B2C3D4E5F60718");
  ASSERT_FALSE(eui.UnmarshalBinary(eight));
  EXPECT_EQ(eui.MarshalBinary(), eight);
  auto marshalled = eui.Marshal();
  ASSERT_TRUE(marshalled.ok());
  EXPECT_EQ(*marshalled, eight);
}

TEST(EUI64, MarshalToWritesEightBytesAndNeverPastTheBuffer) {
  const DevEUI eui({0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18});
  EXPECT_EQ(eui.Size(), 8u);
  std::vector<std::uint8_t> out(10, 0xEE);
  auto written = eui.MarshalTo(out);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, 8u);
  EXPECT_EQ(out, HexBytes("A1 B2 C3 D4 E5 F6 07 18 EE EE"));
  // The zero EUI is empty as text but still takes its full 8 bytes here.
  EXPECT_EQ(DevEUI().MarshalTo(out).value(), 8u);

  std::vector<std::uint8_t> small(7, 0xEE);
  EXPECT_FALSE(eui.MarshalTo(small).ok());
  EXPECT_EQ(small, std::vector<std::uint8_t>(7, 0xEE));
}

TEST(EUI64, KindsConvertWithTheBytesUnchanged) {
  const EUI64 eui({1, 2, 3, 4, 5, 6, 7, 8});
  const AppEUI app(eui);
  // AppEUI converts straight to DevEUI because both name EUI64 as their Family; the conversion is
  // explicit, so kinds cannot be mixed by accident.
  const DevEUI dev(app);
  EXPECT_EQ(EUI64(dev), eui);
  EXPECT_EQ(app.String(), "0102030405060708");
  EXPECT_TRUE(app.Equal(AppEUI(dev)));
  AppEUI other = app;
  // Ordering compares bytes from the first on, so 8 against 9 in the last byte decides it.
  other[7] = 9;
  EXPECT_FALSE(app.Equal(other));
  EXPECT_LT(app, other);
}

}  // namespace
}  // namespace trevalon::core
