/*
 * Tests the 16-byte key types in their text, binary and field forms and in conversions between
 * kinds. The cases share the key in kKeyHex, written in lower case while String gives upper case.
 * The rejection cases load that key first, which lets them tell a failed read that keeps the old
 * value from one that clears it.
 */
#include "core/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_bytes.h"

namespace trevalon::core {
namespace {

using testkit::HexBytes;

constexpr std::string_view kKeyHex = "00112233445566778899aabbccddeeff";

TEST(AES128Key, TextForm) {
  EXPECT_EQ(AES128Key().String(), "");
  EXPECT_TRUE(AES128Key().IsEmpty());
  auto empty = ParseAES128Key("");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->IsEmpty());

  auto key = ParseAES128Key(kKeyHex);
  ASSERT_TRUE(key.ok()) << key.error().Text();
  EXPECT_EQ(key->String(), "00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(key->Bytes(), HexBytes("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"));
  EXPECT_FALSE(key->IsEmpty());

  // One set byte at the far end is enough to make the key non-empty, and the text then keeps all
  // its leading zeros.
  AES128Key one;
  one[15] = 1;
  EXPECT_FALSE(one.IsEmpty());
  EXPECT_EQ(one.String(), "00000000000000000000000000000001");
}

TEST(AES128Key, RejectsAnythingButExactlyThirtyTwoHexDigits) {
  // In turn 31 digits, 33 digits, a leading blank, and "0x" with 30 digits. The last has the right
  // length of 32, so only the check of each character can reject it.
  const std::vector<std::string> texts = {std::string(kKeyHex.substr(1)),
                                          std::string(kKeyHex) + "0",
                                          " " + std::string(kKeyHex),
                                          "0x" + std::string(kKeyHex.substr(2))};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    auto key = ParseAES128Key(text);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error().Text(), "Invalid input: " + text + " is not hex");
    AppKey kept(*ParseAES128Key(kKeyHex));
    EXPECT_FALSE(kept.UnmarshalText(text).ok());
    EXPECT_EQ(kept.String(), "00112233445566778899AABBCCDDEEFF");
  }
}

TEST(AES128Key, BinaryAndFieldFormsRequireExactlySixteenBytes) {
  for (std::size_t length : {std::size_t{15}, std::size_t{17}, std::size_t{0}}) {
    SCOPED_TRACE(length);
    AppSKey key(*ParseAES128Key(kKeyHex));
    const std::vector<std::uint8_t> bytes(length, 0xAB);
    EXPECT_EQ(key.UnmarshalBinary(bytes).Text(), "vkl/core: Invalid length for AES128Key");
    EXPECT_EQ(key.String(), "00112233445566778899AABBCCDDEEFF");
    // A wrong length makes Unmarshal clear the key, while UnmarshalBinary above leaves it alone.
    // This call therefore comes after the check of the kept value.
    EXPECT_EQ(key.Unmarshal(bytes).Text(), "vkl/core: Invalid length for AES128Key");
    EXPECT_TRUE(key.IsEmpty());
  }
  NwkSKey key;
  const auto bytes = HexBytes("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
  ASSERT_FALSE(key.Unmarshal(bytes));
  EXPECT_EQ(key.MarshalBinary(), bytes);
  std::vector<std::uint8_t> out(16);
  EXPECT_EQ(key.MarshalTo(out).value(), 16u);
  // A zero key has an empty text but still fills 16 bytes in binary.
  EXPECT_EQ(NwkSKey().MarshalTo(out).value(), 16u);
  EXPECT_EQ(key.Size(), 16u);
}

TEST(AES128Key, KindsConvertAndCompareByAllBytes) {
  const AES128Key key(*ParseAES128Key(kKeyHex));
  const AppKey app(key);
  const AppSKey app_s(app);
  const NwkSKey nwk_s(app_s);
  EXPECT_EQ(AES128Key(nwk_s), key);
  EXPECT_EQ(nwk_s.String(), key.String());
  AppKey last = app;
  // Turns the last byte from FF into FE, so a comparison that stopped before byte 15 would miss
  // the change.
  last[15] ^= 1;
  EXPECT_FALSE(app.Equal(last));
  EXPECT_TRUE(app.Equal(AppKey(key)));
}

}  // namespace
}  // namespace trevalon::core
