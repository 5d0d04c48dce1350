/*
 * Fixes the observable behavior of the device messages: exact bytes, decoding errors, text form,
 * comparison, validation and getters. Most of it is table-driven: a row holds a change or an input
 * and the expected result, and a loop applies it to a fresh Device under SCOPED_TRACE, so a
 * failure names its row. Record() and WithRecord() build the valid device that comparison and
 * validation rows then spoil in one place or two. Error values test as false on success, so an
 * EXPECT_FALSE around Unmarshal, Validate or VerboseEqual expects no error or no difference.
 */
#include "api/handler/device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "api/handler/init.h"
#include "core/test_bytes.h"

namespace trevalon::api::handler {
namespace {

using core::testkit::HexBytes;
namespace lorawan = protocol::lorawan;

class HandlerDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

// Sets what the record's own check needs to pass; tests that want an invalid record clear a field
// of the copy they get.
lorawan::Device Record() {
  lorawan::Device r;
  r.AppEUI = core::AppEUI({1, 2, 3, 4, 5, 6, 7, 8});
  r.DevEUI = core::DevEUI({0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18});
  r.AppID = "app1";
  r.DevID = "dev1";
  return r;
}

// Takes the record by value and moves it into the variant, so each device owns its own record and
// changing one leaves the others alone.
Device WithRecord(lorawan::Device record) {
  Device d;
  d.AppID = "app1";
  d.DevID = "dev1";
  d.Device = Device_LoRaWANDevice{.LoRaWANDevice = wire::Owned<lorawan::Device>(std::move(record))};
  return d;
}

TEST_F(HandlerDeviceTest, Encodings) {
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas in the rows capture nothing.
    void (*fill)(Device&);
    const char* hex;
  };
  // Keys are the field number times eight plus the wire type: Latitude is 10 * 8 + 5 = 0x55,
  // followed by four little-endian bytes, so 1.5 (0x3FC00000) becomes 0000C03F. Altitude 300 is 2
  // * 128 + 44, giving AC 02. An altitude of -1 is sign-extended to 64 bits, hence the ten bytes.
  // Description's key is 20 * 8 + 2 = 162, which no longer fits in seven bits and becomes A2 01.
  const Row rows[] = {
      {"empty", [](Device&) {}, ""},
      {"IDs",
       [](Device& d) {
         d.AppID = "ab";
         d.DevID = "c";
       },
       "0A02 6162 1201 63"},
      {"latitude", [](Device& d) { d.Latitude = 1.5F; }, "55 0000C03F"},
      {"negative zero is left out", [](Device& d) { d.Latitude = -0.0F; }, ""},
      {"longitude", [](Device& d) { d.Longitude = -2.0F; }, "5D 000000C0"},
      {"negative altitude takes ten bytes",
       [](Device& d) { d.Altitude = -1; },
       "60 FFFFFFFFFFFFFFFFFF01"},
      {"altitude", [](Device& d) { d.Altitude = 300; }, "60 AC02"},
      {"description has a two-byte key", [](Device& d) { d.Description = "x"; }, "A201 01 78"},
      {"attribute with an empty value",
       [](Device& d) {
         // Map entries write key and value even when empty, unlike the message's own text fields:
         // three bytes for "a" and two for the empty value give the length 05.
         d.Attributes = {{"a", ""}};
       },
       "6A05 0A0161 1200"},
      {"attribute",
       [](Device& d) {
         d.Attributes = {{"k", "v"}};
       },
       "6A06 0A016B 120176"},
      {"empty attribute",
       [](Device& d) {
         d.Attributes = {{"", ""}};
       },
       "6A04 0A00 1200"},
      {"variant without a record writes nothing",
       [](Device& d) { d.Device = Device_LoRaWANDevice{}; },
       ""},
      {"variant with an empty record",
       [](Device& d) {
         // Even an empty record writes both EUIs as eight zero bytes. Each takes ten bytes with
         // key and length, so the record's length is 20, or 0x14.
         d.Device =
             Device_LoRaWANDevice{.LoRaWANDevice = wire::Owned<lorawan::Device>(lorawan::Device{})};
       },
       "1A14 0A08 0000000000000000 1208 0000000000000000"},
      {"variant with a record",
       [](Device& d) { d = WithRecord(Record()); },
       "0A04 61707031 1204 64657631"
       "1A20 0A08 0102030405060708 1208 1112131415161718 1A04 61707031 2204 64657631"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Device d;
    row.fill(d);
    auto bytes = d.Marshal();
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, HexBytes(row.hex));
    // Size is computed apart from the returned buffer's length here, and the two must agree for
    // each row.
    EXPECT_EQ(d.Size(), bytes->size());
    Device back;
    ASSERT_FALSE(back.Unmarshal(*bytes));
    // A variant without a record is not written, so it reads back as an empty choice.
    if (std::string(row.name) != "variant without a record writes nothing") {
      // Compares through the pointer overload; on failure the message names the first field that
      // was lost or changed.
      EXPECT_FALSE(back.VerboseEqual(&d)) << back.VerboseEqual(&d).Text();
    }
  }
}

TEST_F(HandlerDeviceTest, NaNIsWrittenAndUnequalToItself) {
  Device d;
  d.Latitude = std::numeric_limits<float>::quiet_NaN();
  auto bytes = d.Marshal();
  ASSERT_TRUE(bytes.ok());
  // The quiet NaN 0x7FC00000 in little-endian order. It is written because NaN compares unequal to
  // zero.
  EXPECT_EQ(*bytes, HexBytes("55 0000C07F"));
  Device back;
  ASSERT_FALSE(back.Unmarshal(*bytes));
  EXPECT_TRUE(std::isnan(back.Latitude));
  // Comparing an object with itself still yields false, so equality must not take a shortcut when
  // both addresses are the same.
  EXPECT_FALSE(d.Equal(d));
  EXPECT_EQ(d.VerboseEqual(back).Text(), "Latitude this(NaN) Not Equal that(NaN)");
  // The opposite case: the signs differ in memory, but 0 and -0 compare equal as floats.
  Device zero, negative_zero;
  negative_zero.Latitude = -0.0F;
  EXPECT_TRUE(zero.Equal(negative_zero));
}

TEST_F(HandlerDeviceTest, Decoding) {
  struct Row {
    const char* name;
    const char* hex;
    const char* error;
    // What the map must hold after the call; for the failing rows it stays empty, so a broken
    // entry adds nothing.
    std::map<std::string, std::string> attributes;
  };
  // Map entries are read leniently: their two fields may come in either order, be missing or
  // repeat, and a key of the wrong wire type is skipped, where the message itself reports an
  // error. An entry's length is a hard limit: in "key runs past the entry" the key claims five
  // bytes and the input holds them, but the entry ends after one. Lengths are read as signed
  // 64-bit numbers: nine bytes ending in 7F give the largest positive value, which must end in
  // "unexpected EOF" and not overflow a position.
  const Row rows[] = {
      {"entry value first", "6A06 120176 0A016B", "", {{"k", "v"}}},
      {"empty entry", "6A00", "", {{"", ""}}},
      {"entry without key", "6A03 120176", "", {{"", "v"}}},
      {"later key wins", "6A09 0A0161 0A0162 120176", "", {{"b", "v"}}},
      {"entry's unknown fields are skipped", "6A08 1805 0A016B 120176", "", {{"k", "v"}}},
      {"entry's key of another wire type is skipped", "6A05 0805 120176", "", {{"", "v"}}},
      {"key runs past the entry", "6A03 0A056B 6B6B6B6B", "unexpected EOF", {}},
      {"entry's negative length",
       "6A0B 0A FFFFFFFFFFFFFFFFFF01",
       "proto: negative length found during unmarshaling",
       {}},
      {"end group", "04", "proto: Device: wiretype end group for non-group", {}},
      {"illegal tag", "00", "proto: Device: illegal tag 0 (wire type 0)", {}},
      {"illegal tag, wire type 2", "02", "proto: Device: illegal tag 0 (wire type 2)", {}},
      {"wrong wire type", "5001", "proto: wrong wireType = 0 for field Latitude", {}},
      {"wrong wire type of the choice",
       "1801",
       "proto: wrong wireType = 0 for field LoRaWANDevice",
       {}},
      {"wrong wire type of the map", "6805", "proto: wrong wireType = 0 for field Attributes", {}},
      {"wrong wire type of the description",
       "A501 00000000",
       "proto: wrong wireType = 5 for field Description",
       {}},
      {"undefined field", "2801", "", {}},
      {"illegal wire type", "2E", "proto: illegal wireType 6", {}},
      {"cut float", "55 0000", "unexpected EOF", {}},
      {"huge length", "0A FFFFFFFFFFFFFFFF7F", "unexpected EOF", {}},
      {"negative length",
       "0A FFFFFFFFFFFFFFFFFF01",
       "proto: negative length found during unmarshaling",
       {}},
      {"overlong varint", "0A FFFFFFFFFFFFFFFFFFFF", "proto: integer overflow", {}},
      {"record's own error", "1A02 0000", "proto: Device: illegal tag 0 (wire type 0)", {}},
      {"record's identifier error", "1A02 0A00", "vkl/core: Invalid length for EUI64", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Device d;
    // Texts from the nested record come through unchanged, without a prefix for the outer field.
    EXPECT_EQ(d.Unmarshal(HexBytes(row.hex)).Text(), row.error);
    EXPECT_EQ(d.Attributes, row.attributes);
  }
  Device d;
  // Ten bytes ending in 01 decode to -1, a negative length. With FF as the tenth byte the varint
  // would still continue, which is an overflow. Both must equal the shared error values, not just
  // carry the same text.
  EXPECT_EQ(d.Unmarshal(HexBytes("0A FFFFFFFFFFFFFFFFFF01")), ErrInvalidLengthHandler);
  EXPECT_EQ(d.Unmarshal(HexBytes("0A FFFFFFFFFFFFFFFFFFFF")), ErrIntOverflowHandler);
}

TEST_F(HandlerDeviceTest, DecodingParticulars) {
  Device d;
  ASSERT_FALSE(d.Unmarshal(HexBytes("60 FFFFFFFFFFFFFFFFFF01")));
  EXPECT_EQ(d.Altitude, -1);
  // Five bytes holding 2^32 - 1, a shorter form than the ten bytes that Marshal writes for -1.
  // Both decode to the same altitude.
  ASSERT_FALSE(d.Unmarshal(HexBytes("60 FFFFFFFF0F")));
  EXPECT_EQ(d.Altitude, -1) << "the low 32 bits, as a signed number";
  ASSERT_FALSE(d.Unmarshal(HexBytes("55 0000C03F")));
  EXPECT_EQ(d.Latitude, 1.5F);

  // A second record replaces the first; the two are not merged.
  Device two;
  // The first record is 10 bytes long (AppID "app1" and DevID "d1"), the second 6 bytes with AppID
  // "app2" alone. An empty DevID afterwards shows that nothing of the first survived.
  ASSERT_FALSE(two.Unmarshal(HexBytes("1A0A 1A04 61707031 2202 6431 1A06 1A04 61707032")));
  const lorawan::Device* record = GetLoRaWANDevice(&two);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->AppID, "app2");
  EXPECT_EQ(record->DevID, "");

  // Entries are added to the map already there.
  Device merged;
  // Unmarshal does not clear the message first: "a" stays, and the incoming "k" overwrites the old
  // value. Callers that reuse a message have to reset it themselves.
  merged.Attributes = {{"a", "1"}, {"k", "old"}};
  ASSERT_FALSE(merged.Unmarshal(HexBytes("6A06 0A016B 120176")));
  EXPECT_EQ(merged.Attributes, (std::map<std::string, std::string>{{"a", "1"}, {"k", "v"}}));

  // A failed record leaves the choice as it was.
  Device kept = WithRecord(Record());
  // The inner 0A00 is an AppEUI of length zero, which the record refuses.
  EXPECT_TRUE(kept.Unmarshal(HexBytes("1A02 0A00")));
  ASSERT_NE(GetLoRaWANDevice(&kept), nullptr);
  EXPECT_EQ(GetLoRaWANDevice(&kept)->AppID, "app1");
}

TEST_F(HandlerDeviceTest, DeviceListWritesEveryElement) {
  DeviceList list;
  EXPECT_EQ(*list.Marshal(), HexBytes(""));
  list.Devices.resize(2);
  list.Devices[1].AppID = "a";
  auto bytes = list.Marshal();
  ASSERT_TRUE(bytes.ok());
  // The first device is empty but still takes 0A00; leaving it out would shift the second device
  // to index 0 on reading.
  EXPECT_EQ(*bytes, HexBytes("0A00 0A03 0A0161"));
  EXPECT_EQ(list.Size(), bytes->size());
  DeviceList back;
  ASSERT_FALSE(back.Unmarshal(*bytes));
  // Decoding the same bytes again on purpose: two elements from each call make four, and index 3
  // is the second copy of "a".
  ASSERT_FALSE(back.Unmarshal(*bytes));
  ASSERT_EQ(back.Devices.size(), 4U) << "elements are appended";
  EXPECT_EQ(back.Devices[3].AppID, "a");
  DeviceList failed;
  // The first element decodes to AppID "a"; the second holds the single byte 00 and fails. After
  // an error the list may therefore end in a partly read device.
  EXPECT_EQ(failed.Unmarshal(HexBytes("0A03 0A0161 0A01 00")).Text(),
            "proto: Device: illegal tag 0 (wire type 0)");
  EXPECT_EQ(failed.Devices.size(), 2U) << "the failing element stays in the list";
  EXPECT_EQ(failed.Unmarshal(HexBytes("0801")).Text(),
            "proto: wrong wireType = 0 for field Devices");
  EXPECT_EQ(failed.Unmarshal(HexBytes("04")).Text(),
            "proto: DeviceList: wiretype end group for non-group");
}

TEST_F(HandlerDeviceTest, TextForm) {
  // Unlike the wire form, the text shows fields that have their zero value. An empty choice prints
  // as <nil>.
  EXPECT_EQ(Device().String(),
            "&Device{AppID:,DevID:,Device:<nil>,Latitude:0,Longitude:0,Altitude:0,"
            "Attributes:map[string]string{},Description:,}");
  Device d;
  d.Device = Device_LoRaWANDevice{};
  // Given out of order; the text lists the keys sorted because std::map iterates that way.
  d.Attributes = {{"b", "2"}, {"a", "1"}};
  d.Latitude = 1e6F;
  d.Longitude = 1.5e-5F;
  d.Altitude = -12;
  EXPECT_EQ(
      d.String(),
      "&Device{AppID:,DevID:,Device:&Device_LoRaWANDevice{LoRaWANDevice:nil,},"
      "Latitude:1e+06,Longitude:1.5e-05,Altitude:-12,Attributes:map[string]string{a: 1,b: 2,},"
      "Description:,}");
  // The sign of negative zero shows in the text, although Marshal leaves the field out.
  d.Latitude = -0.0F;
  d.Longitude = -std::numeric_limits<float>::infinity();
  EXPECT_NE(d.String().find("Latitude:-0,Longitude:-Inf,"), std::string::npos) << d.String();
  lorawan::Device record = Record();
  // Unset addresses and keys inside the record print as <nil>, while a missing record, as above,
  // prints as nil without brackets.
  EXPECT_EQ(WithRecord(record).String(),
            "&Device{AppID:app1,DevID:dev1,Device:&Device_LoRaWANDevice{LoRaWANDevice:"
            "&lorawan1.Device{AppEUI:0102030405060708,DevEUI:1112131415161718,AppID:app1,"
            "DevID:dev1,DevAddr:<nil>,NwkSKey:<nil>,AppSKey:<nil>,AppKey:<nil>,FCntUp:0,FCntDown:0,"
            "DisableFCntCheck:false,Uses32BitFCnt:false,ActivationConstraints:,UsedDevNonces:[],"
            "UsedAppNonces:[],LastSeen:0,},},Latitude:0,Longitude:0,Altitude:0,"
            "Attributes:map[string]string{},Description:,}");
  EXPECT_EQ(DeviceList().String(), "&DeviceList{Devices:[],}");
  DeviceList list;
  list.Devices.resize(2);
  list.Devices[1].AppID = "a";
  // List elements are separated by a single space, with no comma after the last one.
  EXPECT_EQ(list.String(),
            "&DeviceList{Devices:[&Device{AppID:,DevID:,Device:<nil>,Latitude:0,Longitude:0,"
            "Altitude:0,Attributes:map[string]string{},Description:,} &Device{AppID:a,DevID:,"
            "Device:<nil>,Latitude:0,Longitude:0,Altitude:0,Attributes:map[string]string{},"
            "Description:,}],}");
  EXPECT_EQ(wire::String<Device>(nullptr), "nil");
  EXPECT_EQ(wire::String<DeviceList>(nullptr), "nil");
  DeviceIdentifier id{.AppID = "app1", .DevID = "dev1"};
  EXPECT_EQ(id.String(), "&DeviceIdentifier{AppID:app1,DevID:dev1,}");
}

TEST_F(HandlerDeviceTest, VerboseEqualNamesTheFirstDifference) {
  struct Row {
    const char* name;
    void (*change)(Device&);
    // A std::string rather than a literal, since the record rows build their text at run time.
    std::string text;
  };
  const lorawan::Device record = Record();
  const std::string record_text = record.String();
  // Each row changes the left side only, so "this" shows the changed value and "that" the
  // original. The rows that reach the record use std::get<1>, which throws on an empty choice and
  // so relies on WithRecord having filled it.
  const Row rows[] = {
      {"equal", [](Device&) {}, ""},
      {"AppID before everything",
       [](Device& d) {
         // Two differences at once: the comparison has to stop at AppID and never mention
         // Description.
         d.AppID = "x";
         d.Description = "y";
       },
       "AppID this(x) Not Equal that(app1)"},
      {"DevID", [](Device& d) { d.DevID = "x"; }, "DevID this(x) Not Equal that(dev1)"},
      {"choice empty here",
       [](Device& d) { d.Device = {}; },
       "this.Device == nil && that1.Device != nil"},
      {"record missing here",
       [](Device& d) { std::get<1>(d.Device).LoRaWANDevice = nullptr; },
       "LoRaWANDevice this(nil) Not Equal that(" + record_text + ")"},
      {"record differs",
       [](Device& d) { std::get<1>(d.Device).LoRaWANDevice->FCntUp = 1; },
       "LoRaWANDevice this(" +
           [] {
             // Builds the expected text from a record with the same change, so it needs no second
             // copy of the long record text.
             lorawan::Device r = Record();
             r.FCntUp = 1;
             return r.String();
           }() +
           ") Not Equal that(" + record_text + ")"},
      {"latitude before longitude",
       [](Device& d) {
         d.Latitude = 1;
         d.Longitude = 2;
       },
       "Latitude this(1) Not Equal that(0)"},
      {"longitude", [](Device& d) { d.Longitude = 2.5F; }, "Longitude this(2.5) Not Equal that(0)"},
      {"altitude", [](Device& d) { d.Altitude = -3; }, "Altitude this(-3) Not Equal that(0)"},
      {"attribute count",
       [](Device& d) {
         // With unequal sizes the text gives the counts, 1 and 0, and not the entries.
         d.Attributes = {{"a", "1"}};
       },
       "Attributes this(1) Not Equal that(0)"},
      {"description",
       [](Device& d) { d.Description = "d"; },
       "Description this(d) Not Equal that()"},
  };
  const Device that = WithRecord(record);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Device d = WithRecord(record);
    row.change(d);
    EXPECT_EQ(d.VerboseEqual(&that).Text(), row.text);
    // Equal and VerboseEqual must agree: equal exactly when the text is empty.
    EXPECT_EQ(d.Equal(that), row.text.empty());
  }
  Device empty_choice = that;
  // The mirror of "choice empty here": the filled side is now on the left, and the wording turns
  // around.
  empty_choice.Device = {};
  EXPECT_EQ(that.VerboseEqual(empty_choice).Text(), "this.Device != nil && that1.Device == nil");
}

TEST_F(HandlerDeviceTest, AttributesDifferByKey) {
  Device a, b;
  a.Attributes = {{"k", "v"}};
  b.Attributes = {{"k", "w"}};
  EXPECT_EQ(a.VerboseEqual(b).Text(), "Attributes this[k](v) Not Equal that[k](w)");
  // A key that the other side lacks is a difference, also against the empty value.
  a.Attributes = {{"k", ""}};
  // Both maps have one entry, so the count check passes and the keys decide. The text shows the
  // same empty value on both sides, so only the key in brackets tells where they differ.
  b.Attributes = {{"j", ""}};
  EXPECT_FALSE(a.Equal(b));
  EXPECT_FALSE(b.Equal(a));
  EXPECT_EQ(a.VerboseEqual(b).Text(), "Attributes this[k]() Not Equal that[k]()");
  // Absent and empty maps are the same.
  EXPECT_TRUE(Device().Equal(Device()));
}

TEST_F(HandlerDeviceTest, ComparisonOfAbsentAndListMessages) {
  Device d;
  const Device* none = nullptr;
  EXPECT_EQ(d.VerboseEqual(nullptr).Text(), "that == nil && this != nil");
  EXPECT_EQ(d.VerboseEqual(none).Text(), "that is type *Device but is nil && this != nil");
  EXPECT_EQ(wire::VerboseEqual(none, &d).Text(),
            "that is type *Device but is not nil && this == nil");
  // Two missing messages are equal, whereas a missing one never equals a default-constructed one,
  // as the next check shows.
  EXPECT_TRUE(wire::Equal(none, none));
  EXPECT_FALSE(d.Equal(none));

  // The variant struct follows the same null rules and names itself in the text, although it is
  // only a part of Device.
  Device_LoRaWANDevice variant;
  const Device_LoRaWANDevice* no_variant = nullptr;
  EXPECT_EQ(variant.VerboseEqual(no_variant).Text(),
            "that is type *Device_LoRaWANDevice but is nil && this != nil");
  EXPECT_EQ(wire::VerboseEqual(no_variant, &variant).Text(),
            "that is type *Device_LoRaWANDevice but is not nil && this == nil");

  DeviceList a, b;
  a.Devices.resize(1);
  b.Devices.resize(2);
  // Lists of different length are reported by their sizes; elements are not looked at.
  EXPECT_EQ(a.VerboseEqual(b).Text(), "Devices this(1) Not Equal that(2)");
  a.Devices.resize(2);
  // Index 0 is equal on both sides, so the report has to name index 1.
  a.Devices[1].AppID = "x";
  EXPECT_EQ(a.VerboseEqual(b).Text(),
            "Devices this[1](" + a.Devices[1].String() + ") Not Equal that[1](" +
                b.Devices[1].String() + ")");
  const DeviceList* no_list = nullptr;
  EXPECT_EQ(a.VerboseEqual(no_list).Text(), "that is type *DeviceList but is nil && this != nil");
  DeviceIdentifier id;
  EXPECT_EQ(id.VerboseEqual(DeviceIdentifier{.AppID = "", .DevID = "d"}).Text(),
            "DevID this() Not Equal that(d)");
}

TEST_F(HandlerDeviceTest, Validate) {
  struct Row {
    const char* name;
    Device device;
    const char* text;
  };
  lorawan::Device invalid = Record();
  // An AppEUI of default value counts as empty for the record's check.
  invalid.AppEUI = {};
  Device empty_ids = WithRecord(Record());
  // Both IDs are bad here, which proves that AppID is checked first.
  empty_ids.AppID.clear();
  empty_ids.DevID = "Bad";
  Device bad_dev_id = WithRecord(Record());
  bad_dev_id.DevID = "Bad";
  Device empty_choice = WithRecord(Record());
  empty_choice.Device = {};
  Device no_record = WithRecord(Record());
  std::get<1>(no_record.Device).LoRaWANDevice = nullptr;
  // The two "Invalid ...: " prefixes build up from the inside: the record's failure is wrapped by
  // the variant, then by the device. A missing part is reported as "not valid" at its own level
  // and wrapped only by the levels above.
  const Row rows[] = {
      {"valid", WithRecord(Record()), ""},
      {"empty AppID first", empty_ids, "AppID not valid: can not be empty"},
      {"malformed DevID",
       bad_dev_id,
       "DevID not valid: has wrong format. IDs can contain lowercase letters, numbers, dashes and "
       "underscores and should have a maximum length of 36"},
      {"empty choice", empty_choice, "Device not valid: can not be empty"},
      {"variant without record",
       no_record,
       "Invalid Device: LoRaWANDevice not valid: can not be empty"},
      {"invalid record",
       WithRecord(invalid),
       "Invalid Device: Invalid LoRaWANDevice: AppEUI not valid: can not be empty"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.device.Validate().Text(), row.text);
  }
  // The kind has to survive both layers of wrapping around the AppEUI failure.
  EXPECT_EQ(WithRecord(invalid).Validate().RootCause().Kind(), ErrorKind::kInvalidArgument);

  DeviceIdentifier id;
  EXPECT_EQ(id.Validate().Text(), "AppID not valid: can not be empty");
  id.AppID = "app1";
  EXPECT_EQ(id.Validate().Text(), "DevID not valid: can not be empty");
  id.DevID = "dev-1";
  EXPECT_FALSE(id.Validate());
}

TEST_F(HandlerDeviceTest, Getters) {
  const Device* none = nullptr;
  EXPECT_EQ(GetAppID(none), "");
  // Index 0 is std::monostate, the empty choice.
  EXPECT_EQ(GetDevice(none).index(), 0U);
  EXPECT_EQ(GetLoRaWANDevice(none), nullptr);
  EXPECT_EQ(GetLatitude(none), 0.0F);
  EXPECT_EQ(GetAltitude(none), 0);
  EXPECT_TRUE(GetAttributes(none).empty());
  EXPECT_TRUE(GetDevices(static_cast<const DeviceList*>(nullptr)).empty());
  EXPECT_EQ(GetDevID(static_cast<const DeviceIdentifier*>(nullptr)), "");
  Device d;
  // The record getter returns null for an empty choice and, below, for a variant without a record;
  // callers can't tell the two apart by it.
  EXPECT_EQ(GetLoRaWANDevice(&d), nullptr);
  d.Device = Device_LoRaWANDevice{};
  EXPECT_EQ(GetLoRaWANDevice(&d), nullptr);
  d = WithRecord(Record());
  d.Description = "x";
  ASSERT_NE(GetLoRaWANDevice(&d), nullptr);
  EXPECT_EQ(GetLoRaWANDevice(&d)->DevID, "dev1");
  EXPECT_EQ(GetDescription(&d), "x");
}

}  // namespace
}  // namespace trevalon::api::handler
