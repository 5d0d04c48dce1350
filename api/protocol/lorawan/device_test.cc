/*
 * Pins down the wire form, decoding rules, text form, comparison, getters, validation and
 * registration of the device record and its key. Most decoding cases are hex rows with the
 * expected error text, where an empty text means success. Several tests build on Example() and
 * change one or two fields, so the remaining fields stay equal. The fixture runs the start-up
 * first, because the error values compared here are set by it.
 */
#include "api/protocol/lorawan/device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/protocol/lorawan/device_address.h"
#include "api/protocol/lorawan/init.h"
#include "api/wire/registry.h"
#include "core/test_bytes.h"

namespace trevalon::api::protocol::lorawan {
namespace {

using core::testkit::HexBytes;

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

// A record that passes Validate(), with its optional address and keys missing and its nonce lists
// empty.
Device Example() {
  Device d;
  d.AppEUI = core::AppEUI({1, 2, 3, 4, 5, 6, 7, 8});
  d.DevEUI = core::DevEUI({0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18});
  d.AppID = "app1";
  d.DevID = "dev1";
  d.FCntUp = 300;
  d.LastSeen = 1;
  return d;
}

TEST_F(DeviceTest, EncodesTheExampleRecord) {
  // FCntUp 300 is the varint AC 02: the low seven bits, 0x2C, with the continuation bit, then 2.
  // LastSeen has field number 21, so its tag needs two bytes, A8 01. The total is 10 + 10 + 6 + 6
  // + 3 + 3 = 38 bytes.
  const auto want = HexBytes(
      "0A08 0102030405060708 1208 1112131415161718 1A04 61707031 2204 64657631"
      "48 AC02 A801 01");
  Device d = Example();
  EXPECT_EQ(d.Size(), 38U);
  auto bytes = d.Marshal();
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(*bytes, want);
  Device back;
  ASSERT_FALSE(back.Unmarshal(want));
  EXPECT_TRUE(back.Equal(&d));
}

TEST_F(DeviceTest, Encodings) {
  struct Row {
    const char* name;
    void (*fill)(Device&);
    const char* hex;
  };
  // The two EUIs appear in each row because they are written even when zero, while zero counters,
  // false switches and empty texts are left out. A present zero address is written too, which
  // keeps it apart from a missing one. LastSeen -1 takes ten varint bytes, as it is sign-extended
  // to 64 bits.
  const Row rows[] = {
      {"empty", [](Device&) {}, "0A08 0000000000000000 1208 0000000000000000"},
      {"present zero address",
       [](Device& d) { d.DevAddr.emplace(); },
       "0A08 0000000000000000 1208 0000000000000000 2A04 00000000"},
      {"negative last seen",
       [](Device& d) { d.LastSeen = -1; },
       "0A08 0000000000000000 1208 0000000000000000 A801 FFFFFFFFFFFFFFFFFF01"},
      {"switches, keys and nonces",
       [](Device& d) {
         d.NwkSKey.emplace();
         d.DisableFCntCheck = true;
         d.Uses32BitFCnt = true;
         // A nonce gets its own tag and length, 72 02, so a longer list would repeat them.
         d.UsedDevNonces = {core::DevNonce({0xAB, 0xCD})};
         d.UsedAppNonces = {core::AppNonce({1, 2, 3})};
       },
       "0A08 0000000000000000 1208 0000000000000000 3210 00000000000000000000000000000000"
       "5801 6001 7202 ABCD 7A03 010203"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Device d;
    row.fill(d);
    auto bytes = d.Marshal();
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, HexBytes(row.hex));
    // Size() has to agree with the bytes that Marshal() produces.
    EXPECT_EQ(d.Size(), bytes->size());
    Device back;
    ASSERT_FALSE(back.Unmarshal(*bytes));
    // VerboseEqual returns an empty error when the two are equal, hence the expected false.
    EXPECT_FALSE(back.VerboseEqual(&d)) << back.VerboseEqual(&d).Text();
  }
}

TEST_F(DeviceTest, IdentifierAlwaysTakesTwentyBytes) {
  DeviceIdentifier id;
  // Two EUIs of eight bytes, each with a tag and a length byte: 2 * (2 + 8) = 20.
  EXPECT_EQ(*id.Marshal(), HexBytes("0A08 0000000000000000 1208 0000000000000000"));
  id.AppEUI = core::AppEUI({1, 2, 3, 4, 5, 6, 7, 0xFF});
  id.DevEUI = core::DevEUI({0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0xFF});
  EXPECT_EQ(id.String(), "&DeviceIdentifier{AppEUI:01020304050607FF,DevEUI:11121314151617FF,}");
  DeviceIdentifier back;
  ASSERT_FALSE(back.Unmarshal(*id.Marshal()));
  EXPECT_TRUE(back.Equal(id));
  EXPECT_EQ(back.Unmarshal(HexBytes("00")).Text(),
            "proto: DeviceIdentifier: illegal tag 0 (wire type 0)");
  EXPECT_EQ(back.Unmarshal(HexBytes("0C")).Text(),
            "proto: DeviceIdentifier: wiretype end group for non-group");
  EXPECT_FALSE(back.Unmarshal(HexBytes("1A01 78")));
}

TEST_F(DeviceTest, DecodingErrors) {
  struct Row {
    const char* hex;
    const char* text;
  };
  // The order of checks shows in these rows. 04 is field 0 with the end-group type, and the end
  // group is reported before the illegal number. Wire type 6 on known field 3 (1E) is a wrong type
  // for that field, but on unknown field 16 (86 01) it is an illegal type. 82 80 80 80 40 is 2^34
  // + 2, so its field number 2^31 turns negative in 32 bits. The last row is a whole group of
  // field 16, skipped with its contents.
  const Row rows[] = {
      {"0A08 010203", "unexpected EOF"},
      {"0A00", "vkl/core: Invalid length for EUI64"},
      {"2A03 010203", "vkl/core: Invalid length for DevAddr"},
      {"3201 00", "vkl/core: Invalid length for AES128Key"},
      {"7200", "vkl/core: Invalid length for DevNonce"},
      {"7A02 0102", "vkl/core: Invalid length for AppNonce"},
      {"1A 80808080808080808001", "proto: negative length found during unmarshaling"},
      {"80808080808080808080 01", "proto: integer overflow"},
      {"00", "proto: Device: illegal tag 0 (wire type 0)"},
      {"0C", "proto: Device: wiretype end group for non-group"},
      {"04", "proto: Device: wiretype end group for non-group"},
      {"0801", "proto: wrong wireType = 0 for field AppEUI"},
      {"1E", "proto: wrong wireType = 6 for field AppID"},
      {"AA01 00", "proto: wrong wireType = 2 for field LastSeen"},
      {"8280808040", "proto: Device: illegal tag -2147483648 (wire type 2)"},
      {"8601", "proto: illegal wireType 6"},
      {"8001 05", ""},
      {"B001 05", ""},
      {"8301 0801 8401", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hex);
    Device d;
    EXPECT_EQ(d.Unmarshal(HexBytes(row.hex)).Text(), row.text);
  }
  Device d;
  // The rows compare texts; these lines check that the very error values come back, so that
  // callers can compare against them.
  EXPECT_EQ(d.Unmarshal(HexBytes("1A 80808080808080808001")), ErrInvalidLengthDevice);
  EXPECT_EQ(d.Unmarshal(HexBytes("80808080808080808080 01")), ErrIntOverflowDevice);
  EXPECT_EQ(d.Unmarshal(HexBytes("0A08 010203")), ErrUnexpectedEOF());
}

TEST_F(DeviceTest, DecodingParticulars) {
  Device d;
  // The varint is 2^32 + 5.
  ASSERT_FALSE(d.Unmarshal(HexBytes("48 8580808010")));
  EXPECT_EQ(d.FCntUp, 5U) << "the varint's low 32 bits";
  // Field number 2^32 + 1 is read as field 1.
  ASSERT_FALSE(d.Unmarshal(HexBytes("8A8080808001 08 0102030405060708")));
  EXPECT_EQ(d.AppEUI, core::AppEUI({1, 2, 3, 4, 5, 6, 7, 8}));
  // The failed decoding still leaves an address behind, present and zero: a caller must not read a
  // record after an error as if it were unchanged.
  EXPECT_TRUE(d.Unmarshal(HexBytes("2A03 010203")));
  ASSERT_TRUE(d.DevAddr.has_value());
  EXPECT_TRUE(d.DevAddr->IsEmpty());
  // A nonce of the wrong length also leaves its element in the list, so the good one that follows
  // is number two, at index 1.
  EXPECT_TRUE(d.Unmarshal(HexBytes("7200")));
  ASSERT_FALSE(d.Unmarshal(HexBytes("7202 ABCD")));
  ASSERT_EQ(d.UsedDevNonces.size(), 2U);
  EXPECT_EQ(d.UsedDevNonces[1], core::DevNonce({0xAB, 0xCD}));
  Device twice;
  // Repeated fields are appended to, so decoding two nonces twice into one record gives four. Use
  // a fresh record to replace a list.
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(twice.Unmarshal(HexBytes("7202 ABCD 7202 0102")));
  EXPECT_EQ(twice.UsedDevNonces.size(), 4U);
  Device kept = Example();
  ASSERT_FALSE(kept.Unmarshal({}));
  EXPECT_TRUE(kept.Equal(Example()));
}

TEST_F(DeviceTest, TextForm) {
  // A missing optional prints as <nil>, while a zero EUI prints as nothing between the colon and
  // the comma.
  EXPECT_EQ(Device().String(),
            "&Device{AppEUI:,DevEUI:,AppID:,DevID:,DevAddr:<nil>,NwkSKey:<nil>,AppSKey:<nil>,"
            "AppKey:<nil>,FCntUp:0,FCntDown:0,DisableFCntCheck:false,Uses32BitFCnt:false,"
            "ActivationConstraints:,UsedDevNonces:[],UsedAppNonces:[],LastSeen:0,}");
  Device d = Example();
  d.DevAddr = core::DevAddr({0x26, 0x01, 0x02, 0x03});
  d.UsedDevNonces = {core::DevNonce({0xAB, 0xCD}), core::DevNonce({0, 1})};
  EXPECT_EQ(d.String(),
            "&Device{AppEUI:0102030405060708,DevEUI:1112131415161718,AppID:app1,DevID:dev1,"
            "DevAddr:26010203,NwkSKey:<nil>,AppSKey:<nil>,AppKey:<nil>,FCntUp:300,FCntDown:0,"
            "DisableFCntCheck:false,Uses32BitFCnt:false,ActivationConstraints:,"
            "UsedDevNonces:[ABCD 0001],UsedAppNonces:[],LastSeen:1,}");
  // The free function takes a null record, which a member call could not.
  EXPECT_EQ(wire::String<Device>(nullptr), "nil");
}

TEST_F(DeviceTest, Comparison) {
  Device with_key = Example();
  with_key.NwkSKey = core::NwkSKey({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  Device without_key = Example();
  EXPECT_FALSE(with_key.Equal(without_key));
  EXPECT_FALSE(without_key.Equal(with_key));
  // The text depends on the side that lacks the key: when this side lacks it, the other side's
  // value is printed; when the other side lacks it, the text just says which side is nil.
  EXPECT_EQ(without_key.VerboseEqual(with_key).Text(),
            "NwkSKey this(<nil>) Not Equal that(0102030405060708090A0B0C0D0E0F10)");
  EXPECT_EQ(with_key.VerboseEqual(without_key).Text(),
            "this.NwkSKey != nil && that1.NwkSKey == nil");

  Device a = Example(), b = Example();
  // The same nonces in another order are unequal, since lists are compared position by position.
  a.UsedDevNonces = {core::DevNonce({0, 1}), core::DevNonce({0, 2})};
  b.UsedDevNonces = {core::DevNonce({0, 2}), core::DevNonce({0, 1})};
  EXPECT_FALSE(a.Equal(b));
  EXPECT_EQ(a.VerboseEqual(b).Text(), "UsedDevNonces this[0](0001) Not Equal that[0](0002)");
  // The first elements still differ, but the size mismatch is found first and reported instead.
  b.UsedDevNonces.pop_back();
  EXPECT_EQ(a.VerboseEqual(b).Text(), "UsedDevNonces this(2) Not Equal that(1)");
  b = Example();
  b.AppID = "app2";
  b.LastSeen = 2;
  // AppID and LastSeen both differ; the report stops at AppID, the earlier field.
  EXPECT_EQ(Example().VerboseEqual(b).Text(), "AppID this(app1) Not Equal that(app2)");

  const Device* none = nullptr;
  // A plain nullptr carries no type, so its text cannot name one; the typed null below gives
  // "*Device".
  EXPECT_EQ(a.VerboseEqual(nullptr).Text(), "that == nil && this != nil");
  EXPECT_EQ(a.VerboseEqual(none).Text(), "that is type *Device but is nil && this != nil");
  EXPECT_EQ(wire::VerboseEqual(none, &a).Text(),
            "that is type *Device but is not nil && this == nil");
  // Two missing records are equal, whereas a missing and a present one are not.
  EXPECT_TRUE(wire::Equal(none, none));
  DeviceIdentifier id;
  const DeviceIdentifier* no_id = nullptr;
  EXPECT_EQ(id.VerboseEqual(no_id).Text(),
            "that is type *DeviceIdentifier but is nil && this != nil");
}

TEST_F(DeviceTest, Getters) {
  const Device* none = nullptr;
  EXPECT_EQ(GetAppID(none), "");
  EXPECT_EQ(GetFCntUp(none), 0U);
  EXPECT_TRUE(GetDevAddr(none).IsEmpty());
  // The cast picks the overload, as GetAppEUI exists for both the identifier and the record.
  EXPECT_TRUE(GetAppEUI(static_cast<const DeviceIdentifier*>(nullptr)).IsEmpty());
  Device d = Example();
  // The record is there but its key is missing, and the getter gives the zero key. Test the
  // optional itself to tell a missing key from a zero one.
  EXPECT_TRUE(GetNwkSKey(&d).IsEmpty());
  d.DevAddr = core::DevAddr({1, 2, 3, 4});
  EXPECT_EQ(GetDevAddr(&d), core::DevAddr({1, 2, 3, 4}));
  EXPECT_EQ(GetLastSeen(&d), 1);
  EXPECT_EQ(GetDevID(&d), "dev1");
}

TEST_F(DeviceTest, Validate) {
  // The steps repair one field at a time, so each expected text shows which check comes next:
  // AppEUI, DevEUI, AppID, then DevID.
  Device d;
  EXPECT_EQ(d.Validate().Text(), "AppEUI not valid: can not be empty");
  // One non-zero byte is enough for an EUI to count as set.
  d.AppEUI = core::AppEUI({1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(d.Validate().Text(), "DevEUI not valid: can not be empty");
  d.DevEUI = core::DevEUI({1, 0, 0, 0, 0, 0, 0, 0});
  // The capital letter makes the ID invalid.
  d.AppID = "App1";
  EXPECT_EQ(d.Validate().Text(),
            "AppID not valid: has wrong format. IDs can contain lowercase letters, numbers, dashes "
            "and underscores and should have a maximum length of 36");
  d.AppID = "app1";
  EXPECT_EQ(d.Validate().Text(), "DevID not valid: can not be empty");
  d.DevID = "dev1";
  EXPECT_FALSE(d.Validate());
  DeviceIdentifier id;
  EXPECT_EQ(id.Validate().Text(), "AppEUI not valid: can not be empty");
}

TEST_F(DeviceTest, Registration) {
  EXPECT_NE(wire::FindType("lorawan.Device"), nullptr);
  EXPECT_NE(wire::FindType("lorawan.DeviceIdentifier"), nullptr);
  EXPECT_FALSE(wire::FileDescriptor("api/protocol/lorawan/device.proto").empty());
  auto desc = Device::Descriptor();
  EXPECT_FALSE(desc.file.empty());
  // The record is the second message of its file, after the identifier at index 0.
  EXPECT_EQ(desc.index, std::vector<int>{1});
  EXPECT_EQ(DeviceIdentifier::Descriptor().index, std::vector<int>{0});
  // Errors compare by identity and not by text: the two files' values read alike but stay
  // distinct, so a caller can tell which file's message failed.
  EXPECT_FALSE(ErrInvalidLengthDevice == ErrInvalidLengthDeviceAddress);
  EXPECT_EQ(ErrInvalidLengthDevice.Text(), ErrInvalidLengthDeviceAddress.Text());
}

}  // namespace
}  // namespace trevalon::api::protocol::lorawan
