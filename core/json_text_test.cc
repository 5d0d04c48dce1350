/*
 * Checks that identifiers, keys and address prefixes keep their value through their text form and
 * through JSON, both alone and as map values. ExpectRoundTrip carries the shared steps: it
 * marshals a value, compares the exact JSON, reads it into a fresh object and compares again.
 * Further tests cover null, wrong JSON types and empty strings, where a failed read must leave the
 * target unchanged.
 */
#include "core/json_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/dev_addr.h"
#include "core/eui.h"
#include "core/json_fields.h"
#include "core/keys.h"
#include "core/net_id.h"
#include "core/nonces.h"

namespace trevalon::core {
namespace {

template <class T>
void ExpectRoundTrip(const T& value, const std::string& text) {
  SCOPED_TRACE(std::string(T::kName) + " " + text);
  auto json = json::Marshal(value);
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(*json, "\"" + text + "\"");
  T back;
  // An Error tests true when it holds a failure, so ASSERT_FALSE here demands success.
  ASSERT_FALSE(json::Unmarshal(*json, back));
  EXPECT_EQ(back, value);

  // The same value inside a map takes the reader and writer through a container, which must give
  // the same quoted text.
  std::map<std::string, T> table{{"value", value}};
  EXPECT_EQ(*json::Marshal(table), "{\"value\":\"" + text + "\"}");
  std::map<std::string, T> table_back;
  ASSERT_FALSE(json::Unmarshal(*json::Marshal(table), table_back));
  EXPECT_EQ(table_back.at("value"), value);
}

// Every prefix read from the wire, whatever its length byte, reads back from its text form and
// from its JSON form.
TEST(JSONAsText, EveryPrefixReadFromTheWireRoundTrips) {
  struct Row {
    std::array<std::uint8_t, 4> address;
    std::string text_at_7;  // what the length 7 leaves of the address
  };
  // Length 7 keeps the top seven bits of the first byte: 0xFF becomes FE, while 0xB6 already has
  // its lowest bit clear and stays B6.
  const std::vector<Row> rows = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, "FE000000/7"},
      {{0xB6, 0x01, 0x12, 0x34}, "B6000000/7"},
      {{0x00, 0x00, 0x00, 0x00}, "00000000/7"},
  };
  for (const auto& row : rows) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int length = 0; length <= 255; ++length) {
      // On the wire the length byte comes first, followed by the four address bytes.
      std::vector<std::uint8_t> wire = {static_cast<std::uint8_t>(length)};
      wire.insert(wire.end(), row.address.begin(), row.address.end());
      DevAddrPrefix read;
      ASSERT_FALSE(read.Unmarshal(wire));
      SCOPED_TRACE(read.String());
      if (length == 7) EXPECT_EQ(read.String(), row.text_at_7);
      // A length of 32 or more keeps the address whole, so the bytes come back as they were read.
      if (length >= 32) EXPECT_EQ(read.Bytes(), wire);

      auto parsed = ParseDevAddrPrefix(read.String());
      ASSERT_TRUE(parsed.ok()) << parsed.error().Text();
      EXPECT_EQ(*parsed, read);
      ExpectRoundTrip(read, read.String());
      // Comparing the bytes as well shows that the length byte, even above 32, survives the text
      // form.
      EXPECT_EQ(parsed->Bytes(), read.Bytes());
    }
  }
}

TEST(JSONAsText, EveryTypeRoundTripsThroughItsTextForm) {
  ExpectRoundTrip(EUI64({1, 2, 3, 4, 5, 6, 7, 8}), "0102030405060708");
  ExpectRoundTrip(AppEUI({0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18}), "A1B2C3D4E5F60718");
  ExpectRoundTrip(DevEUI(), "");
  ExpectRoundTrip(DevAddr({0xB6, 1, 0x12, 0x34}), "B6011234");
  ExpectRoundTrip(DevAddr(), "");
  ExpectRoundTrip(DevNonce({0, 1}), "0001");
  ExpectRoundTrip(AppNonce({0, 0, 1}), "000001");
  ExpectRoundTrip(NetID({0, 0, 0x13}), "000013");
  AES128Key key;
  // Only the first byte is set; the expected text shows the other fifteen as zeros, so one nonzero
  // byte is enough for the full 32 digits.
  key[0] = 0xFF;
  ExpectRoundTrip(key, "FF000000000000000000000000000000");
  ExpectRoundTrip(AppKey(key), "FF000000000000000000000000000000");
  ExpectRoundTrip(AppSKey(), "");
  ExpectRoundTrip(NwkSKey(key), "FF000000000000000000000000000000");
  ExpectRoundTrip(DevAddrPrefix{DevAddr({0xB6, 0, 0, 0}), 7}, "B6000000/7");
  ExpectRoundTrip(DevAddrPrefix(), "00000000/0");
}

TEST(JSONAsText, NullLeavesTheValueAndOtherValuesAreRejected) {
  DevEUI eui({1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_FALSE(json::Unmarshal("null", eui));
  EXPECT_EQ(eui.String(), "0102030405060708");

  struct Row {
    std::string json;
    std::string error;
  };
  // The second row is valid hex but holds two bytes where a DevEUI has eight, and it gets the same
  // error as text with a bad character.
  const std::vector<Row> rows = {
      {"\"0x12\"", "Invalid input: 0x12 is not hex"},
      {"\"0102\"", "Invalid input: 0102 is not hex"},
      {"12", "json: cannot unmarshal number into value of type DevEUI"},
      {"true", "json: cannot unmarshal bool into value of type DevEUI"},
      {"[1,2]", "json: cannot unmarshal array into value of type DevEUI"},
      {"{}", "json: cannot unmarshal object into value of type DevEUI"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    // All rows read into the same object, so a change made by one failed read would also show in
    // the rows after it.
    EXPECT_EQ(json::Unmarshal(row.json, eui).Text(), row.error);
    EXPECT_EQ(eui.String(), "0102030405060708");
  }
}

TEST(JSONAsText, EmptyStringIsTheZeroIdentifierButNoPrefix) {
  DevAddr addr({1, 2, 3, 4});
  ASSERT_FALSE(json::Unmarshal(R"("")", addr));
  EXPECT_TRUE(addr.IsEmpty());

  // A prefix always carries a length in its text, even when zero (00000000/0), so an empty string
  // is an error here.
  DevAddrPrefix prefix{DevAddr({0xB6, 0, 0, 0}), 7};
  EXPECT_EQ(json::Unmarshal(R"("")", prefix).Text(), "Invalid Prefix");
  EXPECT_EQ(prefix.String(), "B6000000/7");
}

}  // namespace
}  // namespace trevalon::core
