/*
 * Pins the exact text, error messages included, that the Base64 functions, the compact writer, the
 * field lookup and the unsigned reader give. The Base64 and reader cases are table rows run under
 * a trace, so a failure shows its row. The writer is driven in document order and its text is
 * taken through Finish once the outermost object has closed.
 */
#include "core/json_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_fields.h"

namespace trevalon::core::json {
namespace {

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  struct Row {
    std::vector<std::uint8_t> bytes;
    const char* text;
  };
  // Inputs of one, two and three bytes cover two pads, one pad and none; the last row also reaches
  // the + and / of the standard alphabet.
  const Row rows[] = {
      {{}, ""},
      {{'f'}, "Zg=="},
      {{'f', 'o'}, "Zm8="},
      {{'f', 'o', 'o'}, "Zm9v"},
      {{0xFB, 0xFF, 0xFE, 0x00}, "+//+AA=="},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(EncodeBase64(row.bytes), row.text);
    auto back = DecodeBase64(row.text);
    ASSERT_TRUE(back.ok()) << back.error().Text();
    EXPECT_EQ(*back, row.bytes);
  }
  EXPECT_EQ(*DecodeBase64("Zm9v\r\nYmFy"),
            (std::vector<std::uint8_t>{'f', 'o', 'o', 'b', 'a', 'r'}));
}

TEST(Base64, RejectsMalformedTextAtTheOffendingByte) {
  struct Row {
    const char* text;
    const char* error;
  };
  // A group cut short before any padding reports the group's start (4 for Zm9vZg), a missing
  // second pad reports the end of the text (3 for Zg=), and text after complete padding reports
  // where it begins (4). A character outside the alphabet, such as the dash, reports its own
  // place.
  const Row rows[] = {
      {"Zg", "illegal base64 data at input byte 0"},
      {"Zm9vZg", "illegal base64 data at input byte 4"},
      {"Z===", "illegal base64 data at input byte 1"},
      {"Zg=", "illegal base64 data at input byte 3"},
      {"Zg=x", "illegal base64 data at input byte 2"},
      {"Zg==Zg==", "illegal base64 data at input byte 4"},
      {"Zm-v", "illegal base64 data at input byte 2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(DecodeBase64(row.text).error().Text(), row.error);
  }
}

TEST(Writer, WritesCompactJSONWithSortedGenericObjects) {
  Writer w;
  w.BeginObject();
  w.Key("a");
  w.BeginArray();
  w.Uint(1);
  w.Int(-2);
  w.Float32(0.1F);
  w.Float64(1e21);
  w.Bool(false);
  w.Null();
  w.EndArray();
  w.Key("b");
  // The inner keys arrive as z, y, x, w and leave sorted, while members written through Key stay
  // in call order.
  w.Any(nlohmann::json::parse(R"({"z":1,"y":[{}],"x":"<&>","w":0.5})"));
  w.Key("c");
  w.BeginObject();
  w.EndObject();
  w.EndObject();
  auto text = w.Finish();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(
      *text,
      R"({"a":[1,-2,0.1,1e+21,false,null],"b":{"w":0.5,"x":"\u003c\u0026\u003e","y":[{}],"z":1},"c":{}})");
}

TEST(FindField, PrefersTheExactNameThenIgnoresASCIICase) {
  // The first two names differ only in case, so RSSI must find 1 by exact match, while Rssi has
  // none and falls to the first, 0.
  constexpr std::string_view kNames[] = {"rssi", "RSSI", "snr"};
  EXPECT_EQ(FindField(kNames, "RSSI"), 1u);
  EXPECT_EQ(FindField(kNames, "Rssi"), 0u);
  EXPECT_EQ(FindField(kNames, "SNR"), 2u);
  EXPECT_EQ(FindField(kNames, "snr "), 3u);
}

TEST(Readers, NameTheFieldInARecordAndOnlyTheTypeOutsideOne) {
  struct Row {
    const char* name;
    const char* json;
    Target target;
    const char* text;
  };
  const Row rows[] = {
      {"wrong type in a record",
       "true",
       {.record = "UplinkMessage", .key = "port", .type = "uint8"},
       "json: cannot unmarshal bool into field UplinkMessage.port of type uint8"},
      {"out of range in a record",
       "256",
       {.record = "UplinkMessage", .key = "port", .type = "uint8"},
       "json: cannot unmarshal number 256 into field UplinkMessage.port of type uint8"},
      {"wrong type outside a record",
       "\"x\"",
       {.record = "", .key = "", .type = "uint32"},
       "json: cannot unmarshal string into value of type uint32"},
      {"out of range outside a record",
       "-1",
       {.record = "", .key = "", .type = "uint32"},
       "json: cannot unmarshal number into value of type uint32"},
      {"a fraction outside a record",
       "1.5",
       {.record = "", .key = "", .type = "uint32"},
       "json: cannot unmarshal number into value of type uint32"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JSONReader doc(row.json);
    // No row holds 7, so a failed read that still wrote its result would show.
    std::uint64_t out = 7;
    EXPECT_EQ(ReadUint(doc, row.target.type == "uint8" ? 255 : 0xFFFFFFFF, out, row.target).Text(),
              row.text);
    EXPECT_EQ(out, 7u) << "a failed read leaves the value";
  }
}

}  // namespace
}  // namespace trevalon::core::json
