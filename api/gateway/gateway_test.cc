/*
 * Checks the gateway records from the outside: their wire bytes, decoding errors, comparison
 * reports, printed text, validation and null-tolerant getters. The fixture runs Init() before each
 * test, because the error values and the lookups by name that the tests read are set up there.
 * Expected bytes are spelled out in hex, so encoding and decoding are each held to fixed data
 * rather than to one another. Expected texts are mostly matched whole, so a change in field order,
 * number format or wording shows up as a failure.
 */
#include "api/gateway/gateway.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "api/gateway/init.h"
#include "api/wire/conformance/conformance.h"
#include "api/wire/registry.h"
#include "core/test_bytes.h"

namespace trevalon::api::gateway {
namespace {

using core::testkit::HexBytes;

// NaN compares unequal to everything, itself included; the encoding, comparison and validation
// cases below turn on that.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class GatewayTest : public ::testing::Test {
 protected:
  // Calling it per test lets each test run alone; after the first call in a process the rest do
  // nothing.
  void SetUp() override { Init(); }
};

TEST_F(GatewayTest, Conformance) { wire::conformance::CheckPackage("gateway."); }

TEST_F(GatewayTest, StartUpRegistersTypesEnumerationAndFile) {
  Init();  // a second start-up does nothing
  wire::conformance::CheckRegisteredInSchemaOrder("gateway.");
  // The lookup key joins the outer and inner names with an underscore, whereas the full name in
  // EnumTypeOf has a dot.
  EXPECT_EQ(wire::EnumValueOf("gateway.LocationMetadata_LocationSource", "IP_GEOLOCATION"), 4);
  EXPECT_FALSE(wire::FileDescriptor("api/gateway/gateway.proto").empty());
  EXPECT_NE(wire::FindType("lorawan.Device"), nullptr) << "the lorawan package started first";
  // A path holds the message's index in the file, then the index inside that message: {3, 0} is
  // the first type nested in the fourth message, Status.
  EXPECT_EQ(Status_OSMetrics::Descriptor().index, (std::vector<int>{3, 0}));
  EXPECT_EQ(RxMetadata_Antenna::Descriptor().index, (std::vector<int>{1, 0}));
  EXPECT_EQ(EnumDescriptor(LocationMetadata_LocationSource{}).index, (std::vector<int>{0, 0}));
  EXPECT_EQ(ErrLocationZero.Text(), "LocationMetadata not valid: is zero, so should be nil");
  EXPECT_EQ(ErrInvalidLatitude.Text(), "LocationMetadata not valid: invalid latitude");
  EXPECT_EQ(ErrInvalidLongitude.Text(), "LocationMetadata not valid: invalid longitude");
}

TEST_F(GatewayTest, Encodings) {
  // 0x20 is field 4 with wire type 0 (4 << 3 | 0). A negative int32 is sign-extended to 64 bits
  // before it becomes a varint, so -1 takes ten bytes rather than five.
  EXPECT_EQ(*(LocationMetadata{.Altitude = -1}.Marshal()), HexBytes("20 ffffffffffffffffff01"));
  // Field numbers above 15 need a two-byte tag: b8 01 is 0x38 + 128 = 184, which is field 23 with
  // wire type 0.
  EXPECT_EQ(*(TxConfiguration{.Power = -1}.Marshal()), HexBytes("b801 ffffffffffffffffff01"));
  EXPECT_EQ(*(LocationMetadata{.Latitude = 1}.Marshal()), HexBytes("15 0000803f"));
  // Negative zero equals zero, so the field counts as unset and is left out. NaN on the next line
  // does not equal zero, so it is written.
  EXPECT_TRUE((LocationMetadata{.Latitude = -0.0F}.Marshal()->empty()));
  EXPECT_EQ(*(LocationMetadata{.Latitude = kNaN}.Marshal()), HexBytes("15 0000c07f"));
  EXPECT_EQ(*(TxConfiguration{.PolarizationInversion = true, .FrequencyDeviation = 1}.Marshal()),
            HexBytes("f80101 800201"));

  RxMetadata rx;
  rx.Location.emplace();
  rx.Antennas.emplace_back();
  // A record that is present but empty is written as its tag and a zero length, so the reader can
  // still tell it from an absent one. Field 30 (Antennas) comes before field 41 (Location).
  EXPECT_EQ(*rx.Marshal(), HexBytes("f20100 ca0200"));
  Status status{.IP = {"", "a"}};
  status.Location.emplace();
  status.OS.emplace();
  // The empty string in the list is kept as 5a 00, although an empty single string is left out;
  // dropping it would shorten the list from two entries to one.
  EXPECT_EQ(*status.Marshal(), HexBytes("5a00 5a0161 aa0100 9a0300"));
  const RxMetadata_Antenna antenna{.RSSI = 1, .ChannelRSSI = 1, .SNR = 1};
  // The three values have identical bytes, so the tags alone show the order: 1d, 25 and 2d are
  // fields 3, 4 and 5, which puts SNR before ChannelRSSI.
  EXPECT_EQ(*antenna.Marshal(), HexBytes("1d0000803f 250000803f 2d0000803f"));
}

TEST_F(GatewayTest, Decoding) {
  RxMetadata rx;
  // Several fields occur twice. The two Location pieces merge, so Time and Latitude from the first
  // survive beside Altitude from the second; the later GatewayID replaces "a" with "b"; each
  // antenna entry is appended.
  ASSERT_FALSE(
      rx.Unmarshal(HexBytes("ca0207 0801 150000803f ca0202 2005 0a0161 0a0162 6a00 "
                            "f20100 f2010208 01")));
  ASSERT_TRUE(rx.Location);
  EXPECT_EQ(rx.Location->Time, 1);
  EXPECT_EQ(rx.Location->Latitude, 1.0F);
  EXPECT_EQ(rx.Location->Altitude, 5);
  EXPECT_EQ(rx.GatewayID, "b");
  ASSERT_EQ(rx.Antennas.size(), 2U);
  EXPECT_EQ(rx.Antennas[1].Antenna, 1U);

  LocationMetadata location;
  // The five-byte varint is 0xffffffff, which becomes -1 when cut to 32 bits. Field 7 is not
  // defined here and is skipped both as a varint (38 01) and as a whole group (3b to 3c).
  ASSERT_FALSE(location.Unmarshal(HexBytes("20ffffffff0f 3801 3b08013c")));
  EXPECT_EQ(location.Altitude, -1);
  // One tag byte and ten varint bytes make 11: the altitude arrived in five bytes but is written
  // back in its sign-extended form.
  EXPECT_EQ(location.Size(), 11U) << "undefined fields are dropped";

  struct Row {
    const char* name;
    const char* hex;
    const char* text;
  };
  // Tags split into field number and wire type: 0c is field 1 with type 4, 0a is field 1 with type
  // 2, and 3e is field 7 with type 6. A lone 80 promises another byte and the input ends, while
  // ten of them run past 64 bits and count as overflow.
  const Row rows[] = {
      {"illegal tag", "00", "proto: LocationMetadata: illegal tag 0 (wire type 0)"},
      {"end group", "0c", "proto: LocationMetadata: wiretype end group for non-group"},
      {"wrong wire type", "0a00", "proto: wrong wireType = 2 for field Time"},
      {"illegal wire type", "3e", "proto: illegal wireType 6"},
      {"short float", "150000", "unexpected EOF"},
      {"short key", "80", "unexpected EOF"},
      {"overflowing key", "80808080808080808080", "proto: integer overflow"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LocationMetadata m;
    EXPECT_EQ(m.Unmarshal(HexBytes(row.hex)).Text(), row.text);
  }
  // The length varint has all 64 bits set, which reads as -1 when signed, so the result is the
  // package's own negative-length error.
  EXPECT_EQ(RxMetadata().Unmarshal(HexBytes("0a ffffffffffffffffff01")), ErrInvalidLengthGateway);
  // An error inside a nested record names that record by its short schema name, not the outer
  // message or the C++ type RxMetadata_Antenna.
  EXPECT_EQ(RxMetadata().Unmarshal(HexBytes("f20101 0c")).Text(),
            "proto: Antenna: wiretype end group for non-group");
  EXPECT_EQ(Status().Unmarshal(HexBytes("9a0301 00")).Text(),
            "proto: OSMetrics: illegal tag 0 (wire type 0)");
  RxMetadata bad;
  EXPECT_EQ(bad.Unmarshal(HexBytes("ca0201 00")).Text(),
            "proto: LocationMetadata: illegal tag 0 (wire type 0)");
  // The nested record is created before its content is decoded, so a failed Unmarshal can leave
  // the target partly filled.
  EXPECT_TRUE(bad.Location);
  TxConfiguration tx;
  // The varint after tag 58 is 2^32 + 5 and keeps its low 32 bits, giving 5. For a bool, any
  // nonzero varint, here 2, reads as true.
  ASSERT_FALSE(tx.Unmarshal(HexBytes("5885808080 10 f80102")));
  EXPECT_EQ(tx.Timestamp, 5U);
  EXPECT_TRUE(tx.PolarizationInversion);
}

TEST_F(GatewayTest, Comparison) {
  const LocationMetadata nan{.Latitude = kNaN};
  // Floats are compared by value, not by bits: a NaN field makes a record differ even from itself,
  // while -0 and 0 are equal.
  EXPECT_EQ(nan.VerboseEqual(nan).Text(), "Latitude this(NaN) Not Equal that(NaN)");
  EXPECT_TRUE((RxMetadata_Antenna{.RSSI = -0.0F}.Equal(RxMetadata_Antenna{})));

  // Declaration order: ChannelRSSI comes before SNR.
  const RxMetadata_Antenna a{.ChannelRSSI = 1, .SNR = 1};
  EXPECT_EQ(a.VerboseEqual(RxMetadata_Antenna{}).Text(), "ChannelRSSI this(1) Not Equal that(0)");

  RxMetadata one;
  one.Antennas.emplace_back();
  // Lists of unequal length are reported by their sizes, without an index or any element text.
  EXPECT_EQ(one.VerboseEqual(RxMetadata()).Text(), "Antennas this(1) Not Equal that(0)");
  RxMetadata two = one;
  one.Antennas.push_back(RxMetadata_Antenna{.Antenna = 1});
  two.Antennas.push_back(RxMetadata_Antenna{.Antenna = 2});
  // Both lists begin with an equal antenna, so the first difference is at index 1. The printed
  // elements follow field numbers, with SNR ahead of ChannelRSSI, unlike the order of comparison.
  EXPECT_EQ(one.VerboseEqual(two).Text(),
            "Antennas this[1](&RxMetadata_Antenna{Antenna:1,Channel:0,RSSI:0,SNR:0,ChannelRSSI:0,"
            "RSSIStandardDeviation:0,FrequencyOffset:0,EncryptedTime:[],FineTime:0,}) Not Equal "
            "that[1](&RxMetadata_Antenna{Antenna:2,Channel:0,RSSI:0,SNR:0,ChannelRSSI:0,"
            "RSSIStandardDeviation:0,FrequencyOffset:0,EncryptedTime:[],FineTime:0,})");

  Status with;
  with.Location.emplace();
  // An absent record is not equal to a present one whose fields all hold their defaults.
  EXPECT_EQ(Status().VerboseEqual(with).Text(),
            "Location this(nil) Not Equal that(&LocationMetadata{Time:0,Latitude:0,Longitude:0,"
            "Altitude:0,Accuracy:0,Source:UNKNOWN,})");
  EXPECT_EQ((Status{.IP = {"a", "b"}}.VerboseEqual(Status{.IP = {"a", "c"}}).Text()),
            "IP this[1](b) Not Equal that[1](c)");
  // A missing left side cannot be the object of a member call, so the free function covers that
  // case.
  EXPECT_EQ(wire::VerboseEqual<Status>(nullptr, &with).Text(),
            "that is type *Status but is not nil && this == nil");
  EXPECT_EQ(with.VerboseEqual(static_cast<const Status*>(nullptr)).Text(),
            "that is type *Status but is nil && this != nil");
  // Two missing messages are equal, so no error comes back.
  EXPECT_FALSE(wire::VerboseEqual<Status>(nullptr, nullptr));
}

TEST_F(GatewayTest, Text) {
  EXPECT_EQ(RxMetadata().String(),
            "&RxMetadata{GatewayID:,GatewayTrusted:false,Timestamp:0,Time:0,EncryptedTime:[],"
            "RfChain:0,Channel:0,Antennas:[],Frequency:0,RSSI:0,SNR:0,Location:nil,}");
  EXPECT_EQ((TxConfiguration{.Power = 14, .PolarizationInversion = true}.String()),
            "&TxConfiguration{Timestamp:0,RfChain:0,Frequency:0,Power:14,"
            "PolarizationInversion:true,FrequencyDeviation:0,}");
  LocationMetadata location{
      .Latitude = 52.1F, .Longitude = 4.3F, .Source = LocationMetadata_LocationSource::GPS};
  // 52.1F is really about 52.099998; the text is the shortest decimal that still identifies the
  // float.
  EXPECT_EQ(location.String(),
            "&LocationMetadata{Time:0,Latitude:52.1,Longitude:4.3,Altitude:0,Accuracy:0,"
            "Source:GPS,}");
  location.Source = static_cast<LocationMetadata_LocationSource>(7);
  EXPECT_TRUE(location.String().ends_with("Source:7,}"));
  const RxMetadata_Antenna antenna{.RSSI = -120.5F, .EncryptedTime = {1, 2, 255}};
  EXPECT_EQ(antenna.String(),
            "&RxMetadata_Antenna{Antenna:0,Channel:0,RSSI:-120.5,SNR:0,ChannelRSSI:0,"
            "RSSIStandardDeviation:0,FrequencyOffset:0,EncryptedTime:[1 2 255],FineTime:0,}");
  // Entries are joined by spaces without quotes, so {"a", "b c"} prints just like three separate
  // entries. The text is for reading, not for parsing back.
  EXPECT_NE((Status{.IP = {"a", "b c"}}.String().find("IP:[a b c],")), std::string::npos);
  EXPECT_NE((Status_OSMetrics{.Load_1 = 1e6F}.String().find("Load_1:1e+06,")), std::string::npos);
  EXPECT_EQ(wire::String<Status>(nullptr), "nil");
  EXPECT_EQ(String(LocationMetadata_LocationSource::IP_GEOLOCATION), "IP_GEOLOCATION");
  EXPECT_EQ(String(static_cast<LocationMetadata_LocationSource>(5)), "5");
  EXPECT_EQ(String(static_cast<LocationMetadata_LocationSource>(-1)), "-1");
}

TEST_F(GatewayTest, LocationValidation) {
  struct Row {
    const char* name;
    LocationMetadata location;
    const Error* want;  // null: valid
  };
  // The closest float above 180, to show that the longitude limit itself is still accepted.
  const float above_180 = std::nextafter(180.0F, 200.0F);
  // The checks run in the order zero, latitude, longitude, and the first failure is returned, so
  // 95 with 200 reports the latitude. The bounds differ: 0.01 is no longer zero and 89.99 is
  // already invalid, but 180 is valid. Altitude never rescues a zero position.
  const Row rows[] = {
      {"near zero", {.Latitude = 0.005F, .Longitude = -0.005F, .Altitude = 9}, &ErrLocationZero},
      {"zero with altitude", {.Altitude = 100}, &ErrLocationZero},
      {"latitude at the zero bound", {.Latitude = 0.01F}, nullptr},
      {"latitude at its bound", {.Latitude = 89.99F, .Longitude = 1}, &ErrInvalidLatitude},
      {"negative latitude at its bound", {.Latitude = -89.99F}, &ErrInvalidLatitude},
      {"latitude within", {.Latitude = 89.98F, .Longitude = 10}, nullptr},
      {"longitude 180", {.Latitude = 1, .Longitude = 180}, nullptr},
      {"longitude -180", {.Latitude = 1, .Longitude = -180}, nullptr},
      {"longitude above 180", {.Latitude = 1, .Longitude = above_180}, &ErrInvalidLongitude},
      {"both out of range", {.Latitude = 95, .Longitude = 200}, &ErrInvalidLatitude},
      {"infinite latitude", {.Latitude = kInf}, &ErrInvalidLatitude},
      {"NaN latitude", {.Latitude = kNaN, .Longitude = 0}, &ErrInvalidLatitude},
      {"NaN longitude", {.Latitude = 10, .Longitude = kNaN}, &ErrInvalidLongitude},
      {"both NaN", {.Latitude = kNaN, .Longitude = kNaN}, &ErrInvalidLatitude},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Error err = row.location.Validate();
    if (row.want == nullptr) {
      EXPECT_FALSE(err) << err.Text();
    } else {
      EXPECT_EQ(err, *row.want) << err.Text();
    }
  }
  // If NaN counted as zero, the NaN latitude row above would report ErrLocationZero instead of
  // ErrInvalidLatitude.
  EXPECT_FALSE((LocationMetadata{.Latitude = kNaN}.IsZero()));
}

TEST_F(GatewayTest, RecordValidation) {
  EXPECT_EQ(RxMetadata().Validate().Text(), "GatewayID not valid: can not be empty");
  RxMetadata rx{.GatewayID = "gw"};
  // This all-zero location would fail its own Validate, yet the record passes: validation does not
  // descend into Location.
  rx.Location.emplace();
  EXPECT_FALSE(rx.Validate());
  EXPECT_FALSE(TxConfiguration().Validate());
  EXPECT_FALSE(Status().Validate());
}

TEST_F(GatewayTest, Getters) {
  EXPECT_EQ(GetSource(static_cast<const LocationMetadata*>(nullptr)),
            LocationMetadata_LocationSource::UNKNOWN);
  // GetLocation exists for both RxMetadata and Status, so the cast on the null pointer selects
  // which one is meant.
  EXPECT_EQ(GetLocation(static_cast<const RxMetadata*>(nullptr)), nullptr);
  EXPECT_TRUE(GetAntennas(static_cast<const RxMetadata*>(nullptr)).empty());
  const Status status{.LPPS = 3};
  EXPECT_EQ(GetLPPS(&status), 3U);
}

}  // namespace
}  // namespace trevalon::api::gateway
