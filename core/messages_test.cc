/*
 * Checks the exact JSON text of the message records and what reading does to a record, through the
 * public MarshalJSON and UnmarshalJSON. The helpers JSON and Read turn a failed conversion into a
 * test failure, and FullUplink with kFullUplink gives a matching pair of record and text used in
 * both directions. Later cases cover zero values, merging into a filled record and the wording of
 * errors. Texts are compared byte for byte, so key order and number format count too.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace trevalon::core {
namespace {

// On failure this records the error and returns an empty string, so the test goes on and the
// caller's comparison fails as well.
template <class T>
std::string JSON(const T& record) {
  auto text = record.MarshalJSON();
  EXPECT_TRUE(text.ok()) << text.error().Text();
  return text.ok() ? *text : std::string();
}

// Starts from a default record, so whatever it returns beyond the defaults came from the text.
template <class T>
T Read(std::string_view text) {
  T record;
  Error err = record.UnmarshalJSON(text);
  EXPECT_FALSE(err) << err.Text();
  return record;
}

// The record behind kFullUplink. The metadata's longitude and altitude and the gateway's accuracy
// and source stay zero, and their keys are missing from the text. A change to a value here needs
// the same change there.
UplinkMessage FullUplink() {
  UplinkMessage up;
  up.AppID = "test-app";
  up.DevID = "dev1";
  up.HardwareSerial = "0102030405060708";
  up.FPort = 1;
  up.FCnt = 42;
  up.Confirmed = true;
  up.IsRetry = true;
  // In base64 the first three bytes give "AQID" and the lone FF gives "/w==", which covers both
  // padding and a character outside letters and digits.
  up.PayloadRaw = std::vector<std::uint8_t>{0x01, 0x02, 0x03, 0xFF};
  up.PayloadFields = {{"temperature", 21.5}, {"led", true}, {"name", "<x>"}};
  // The second argument is in nanoseconds: half a second appears as ".5" after 11:34:21, while the
  // gateway's whole second below has no fraction.
  up.Metadata.Time = JSONTime::FromUnix(1529494461, 500000000);
  up.Metadata.Frequency = 868.1F;
  up.Metadata.Modulation = "LORA";
  up.Metadata.DataRate = "SF7BW125";
  up.Metadata.Bitrate = 5470;
  up.Metadata.Airtime = 46336000;
  up.Metadata.CodingRate = "4/5";
  GatewayMetadata gw;
  gw.GtwID = "gw1";
  gw.GtwTrusted = true;
  gw.Timestamp = 2000000;
  gw.FineTimestamp = 123;
  gw.FineTimestampEncrypted = {0xAA, 0xBB};
  gw.Time = JSONTime::FromUnix(1529494461);
  gw.Antenna = 1;
  gw.Channel = 3;
  gw.RSSI = -35;
  gw.SNR = 5.2F;
  gw.RFChain = 1;
  gw.Latitude = 52.3736F;
  gw.Longitude = 4.8854F;
  gw.Altitude = 12;
  up.Metadata.Gateways.push_back(gw);
  up.Metadata.Latitude = 52.5F;
  up.Metadata.Accuracy = 10;
  up.Metadata.Source = "registry";
  // Given as b, a but written as a, b, since std::map keeps its keys sorted.
  up.Attributes = {{"b", "2"}, {"a", "1"}};
  return up;
}

constexpr std::string_view kFullUplink =
    R"({"app_id":"test-app","dev_id":"dev1","hardware_serial":"0102030405060708","port":1,)"
    R"("counter":42,"confirmed":true,"is_retry":true,"payload_raw":"AQID/w==",)"
    R"("payload_fields":{"led":true,"name":"\u003cx\u003e","temperature":21.5},)"
    R"("metadata":{"time":"2018-06-20T11:34:21.5Z","frequency":868.1,"modulation":"LORA",)"
    R"("data_rate":"SF7BW125","bit_rate":5470,"airtime":46336000,"coding_rate":"4/5",)"
    R"("gateways":[{"gtw_id":"gw1","gtw_trusted":true,"timestamp":2000000,"fine_timestamp":123,)"
    R"("fine_timestamp_encrypted":"qrs=","time":"2018-06-20T11:34:21Z","antenna":1,"channel":3,)"
    R"("rssi":-35,"snr":5.2,"rf_chain":1,"latitude":52.3736,"longitude":4.8854,"altitude":12}],)"
    R"("latitude":52.5,"location_accuracy":10,"location_source":"registry"},)"
    R"("attributes":{"a":"1","b":"2"}})";

TEST(UplinkMessage, WritesEveryKeyInOrder) { EXPECT_EQ(JSON(FullUplink()), kFullUplink); }

// Comparing the records shows that the short decimals, such as 868.1, read back to the very same
// float. Writing again then shows that nothing was lost that equality might overlook.
TEST(UplinkMessage, RoundTrips) {
  UplinkMessage back = Read<UplinkMessage>(kFullUplink);
  EXPECT_EQ(back, FullUplink());
  EXPECT_EQ(JSON(back), kFullUplink);
}

TEST(UplinkMessage, WithEveryFieldZeroWritesOnlyTheAlwaysKeys) {
  EXPECT_EQ(JSON(UplinkMessage()),
            R"({"port":0,"counter":0,"payload_raw":null,"metadata":{"time":""}})");
  UplinkMessage empty_payload;
  // Makes the payload present with no bytes, which turns null into "".
  empty_payload.PayloadRaw.emplace();
  EXPECT_EQ(JSON(empty_payload),
            R"({"port":0,"counter":0,"payload_raw":"","metadata":{"time":""}})");
}

TEST(GatewayMetadata, WithEveryFieldZeroWritesTimeChannelRssiSnrAndRfChain) {
  UplinkMessage up;
  // Even an all-zero gateway counts as content, so "gateways" is written once the list has an
  // entry.
  up.Metadata.Gateways.emplace_back();
  EXPECT_EQ(JSON(up),
            R"({"port":0,"counter":0,"payload_raw":null,"metadata":{"time":"",)"
            R"("gateways":[{"time":"","channel":0,"rssi":0,"snr":0,"rf_chain":0}]}})");
}

// Three edges of float output: a tiny value switches to an exponent without padding (1e-7), a huge
// one carries a plus sign (1e+21), and -0.0 compares equal to 0 and is dropped.
TEST(Metadata, WritesFloat32InShortestFormAndNegativeZeroIsLeftOut) {
  Activation a;
  a.Metadata.Frequency = 0.0000001F;
  a.Metadata.Latitude = -0.0F;
  a.Metadata.Longitude = 1e21F;
  EXPECT_EQ(JSON(a),
            R"({"app_eui":"","dev_eui":"","dev_addr":"","metadata":{"time":"",)"
            R"("frequency":1e-7,"longitude":1e+21}})");
}

TEST(Metadata, NaNCannotBeWritten) {
  UplinkMessage up;
  // The bad value sits two levels down, in a gateway inside the metadata, so the error has to
  // travel up through both to reach the caller.
  up.Metadata.Gateways.emplace_back().RSSI = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(up.MarshalJSON().error().Text(), "json: unsupported value: NaN");
}

TEST(Activation, WritesZeroIdentifiersAsEmptyStrings) {
  EXPECT_EQ(JSON(Activation()),
            R"({"app_eui":"","dev_eui":"","dev_addr":"","metadata":{"time":""}})");
  Activation a;
  a.AppID = "app";
  a.DevID = "dev";
  // These readers return an error object that is true on failure, hence ASSERT_FALSE for success.
  ASSERT_FALSE(a.AppEUI.UnmarshalText("70B3D57ED0000001"));
  ASSERT_FALSE(a.DevEUI.UnmarshalText("0004A30B001C0530"));
  ASSERT_FALSE(a.DevAddr.UnmarshalText("26011D5E"));
  std::string text = JSON(a);
  EXPECT_EQ(text,
            R"({"app_id":"app","dev_id":"dev","app_eui":"70B3D57ED0000001",)"
            R"("dev_eui":"0004A30B001C0530","dev_addr":"26011D5E","metadata":{"time":""}})");
  EXPECT_EQ(Read<Activation>(text), a);
}

TEST(DownlinkMessage, LeavesOutZeroKeysButAlwaysWritesThePort) {
  EXPECT_EQ(JSON(DownlinkMessage()), R"({"port":0})");
  DownlinkMessage d;
  d.AppID = "app";
  d.DevID = "dev";
  d.FPort = 2;
  d.Confirmed = true;
  d.Schedule = "replace";
  d.PayloadRaw = std::vector<std::uint8_t>{0x01};
  // Holds an integer, a boolean and a mixed array, given out of order; the text lists them sorted
  // by name.
  d.PayloadFields = {{"on", true}, {"level", 3}, {"list", nlohmann::json::array({1.5, "x"})}};
  std::string text = JSON(d);
  EXPECT_EQ(text,
            R"({"app_id":"app","dev_id":"dev","port":2,"confirmed":true,)"
            R"("schedule":"replace","payload_raw":"AQ==",)"
            R"("payload_fields":{"level":3,"list":[1.5,"x"],"on":true}})");
  DownlinkMessage back = Read<DownlinkMessage>(text);
  // Numbers of unknown type read back as float64.
  EXPECT_TRUE(back.PayloadFields["level"].is_number_float());
  // The level was stored as the integer 3 and came back as 3.0, yet it is written as 3 again, so
  // the text survives the change of number kind.
  EXPECT_EQ(JSON(back), text);
  DownlinkMessage empty;
  empty.PayloadRaw.emplace();
  // The same present but empty payload is written as "" in an uplink.
  EXPECT_EQ(JSON(empty), R"({"port":0})");
}

TEST(UplinkMessage, ReadingFillsOnlyThePresentKeys) {
  UplinkMessage up;
  up.AppID = "kept";
  up.FCnt = 7;
  up.Attributes = {{"old", "1"}};
  // Keys match in any letter case, at both levels: "DEV_ID" fills DevID and "Gateways" fills the
  // list. An unknown key is skipped with its whole nested value, and null for a string leaves the
  // old text, so AppID stays "kept".
  ASSERT_FALSE(
      up.UnmarshalJSON(R"({"DEV_ID":"dev","counter":8,"unknown":{"x":[1,2]},"app_id":null,)"
                       R"("attributes":{"new":"2"},"metadata":{"Gateways":[{"RSSI":-120.5}]}})"));
  EXPECT_EQ(up.AppID, "kept");
  EXPECT_EQ(up.DevID, "dev");
  EXPECT_EQ(up.FCnt, 8u);
  EXPECT_EQ(up.Attributes, (std::map<std::string, std::string>{{"new", "2"}, {"old", "1"}}));
  ASSERT_EQ(up.Metadata.Gateways.size(), 1u);
  EXPECT_EQ(up.Metadata.Gateways[0].RSSI, -120.5F);
  // Both spellings match AppID, and here the later one wins although the earlier is the exact key.
  ASSERT_FALSE(up.UnmarshalJSON(R"({"app_id":"exact","APP_ID":"folded"})"));
  EXPECT_EQ(up.AppID, "folded");
  // Fills the payload first, so that the null below has something to clear. Null empties an
  // optional or a map, unlike the string above.
  ASSERT_FALSE(up.UnmarshalJSON(R"({"payload_raw":"AQ=="})"));
  ASSERT_TRUE(up.PayloadRaw);
  ASSERT_FALSE(up.UnmarshalJSON(R"({"payload_raw":null,"attributes":null})"));
  EXPECT_FALSE(up.PayloadRaw);
  EXPECT_TRUE(up.Attributes.empty());
  // A bare null in place of the object is accepted without error.
  ASSERT_FALSE(up.UnmarshalJSON("null"));
}

TEST(UplinkMessage, RejectsValuesOfTheWrongKind) {
  struct Row {
    const char* json;
    const char* error;
  };
  // Each row pairs a text with its full error. The number is quoted when the field takes numbers
  // but not this one (256 is one above uint8, 2147483648 one above int32, 1e39 beyond float32) and
  // is left out when the field takes no number. Base64 errors give a zero-based position: "AQ="
  // ends too soon at 3, and the star in "A*==" is at 1.
  const Row rows[] = {
      {R"({"port":"1"})",
       "json: cannot unmarshal string into field UplinkMessage.port of type uint8"},
      {R"({"port":256})",
       "json: cannot unmarshal number 256 into field UplinkMessage.port of type uint8"},
      {R"({"port":-1})",
       "json: cannot unmarshal number -1 into field UplinkMessage.port of type uint8"},
      {R"({"counter":1.5})",
       "json: cannot unmarshal number 1.5 into field UplinkMessage.counter of type uint32"},
      {R"({"confirmed":1})",
       "json: cannot unmarshal number into field UplinkMessage.confirmed of type bool"},
      {R"({"app_id":true})",
       "json: cannot unmarshal bool into field UplinkMessage.app_id of type string"},
      {R"({"payload_raw":"AQ="})", "illegal base64 data at input byte 3"},
      {R"({"payload_raw":"A*=="})", "illegal base64 data at input byte 1"},
      {R"({"payload_fields":[1]})",
       "json: cannot unmarshal array into field "
       "UplinkMessage.payload_fields of type map[string]interface {}"},
      {R"({"attributes":{"a":1}})",
       "json: cannot unmarshal number into field "
       "UplinkMessage.attributes of type map[string]string"},
      {R"({"metadata":[]})", "json: cannot unmarshal array into value of type Metadata"},
      {R"({"metadata":{"time":"yesterday"}})", "parsing time \"yesterday\" as RFC 3339"},
      {R"({"metadata":{"time":5}})",
       "json: cannot unmarshal number into field Metadata.time of type JSONTime"},
      {R"({"metadata":{"frequency":1e39}})",
       "json: cannot unmarshal number 1e39 into field Metadata.frequency of type float32"},
      {R"({"metadata":{"altitude":2147483648}})",
       "json: cannot unmarshal number 2147483648 into field Metadata.altitude of type int32"},
      {R"({"metadata":{"gateways":{}}})",
       "json: cannot unmarshal object into field "
       "Metadata.gateways of type []GatewayMetadata"},
      {R"([1])", "json: cannot unmarshal array into value of type UplinkMessage"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    // A new record for each row keeps the rows independent of one another.
    UplinkMessage up;
    EXPECT_EQ(up.UnmarshalJSON(row.json).Text(), row.error);
  }
  UplinkMessage up;
  EXPECT_EQ(up.UnmarshalJSON("{").Text(), "unexpected EOF");
  // The brackets balance, so the text is valid JSON and only its depth of 2000 is at fault. The
  // depth error also comes before the complaint that an array is no UplinkMessage.
  EXPECT_EQ(up.UnmarshalJSON(std::string(2000, '[') + std::string(2000, ']')).Text(),
            "json: exceeded max depth");
}

// A string reaches the identifier's own text reader, whose error comes back unchanged and names no
// field. A number is stopped earlier by the record's reader, which does name the field.
TEST(Activation, PassesTheIdentifiersOwnParseErrorsOn) {
  Activation a;
  EXPECT_EQ(a.UnmarshalJSON(R"({"dev_eui":"xyz"})").Text(), "Invalid input: xyz is not hex");
  EXPECT_EQ(a.UnmarshalJSON(R"({"dev_addr":1})").Text(),
            "json: cannot unmarshal number into field Activation.dev_addr of type DevAddr");
}

}  // namespace
}  // namespace trevalon::core
