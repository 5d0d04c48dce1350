#include "api/discovery/announcement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/discovery/init.h"
#include "core/test_bytes.h"

namespace trevalon::api::discovery {
namespace {

using core::testkit::HexBytes;

class AnnouncementTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

discovery::Metadata AppIDItem(std::string id) {
  discovery::Metadata m;
  m.Metadata = Metadata_AppID{.AppID = std::move(id)};
  return m;
}

discovery::Metadata BytesItem(bool prefix, std::optional<std::vector<std::uint8_t>> bytes) {
  discovery::Metadata m;
  if (prefix) {
    m.Metadata = Metadata_DevAddrPrefix{.DevAddrPrefix = std::move(bytes)};
  } else {
    m.Metadata = Metadata_AppEUI{.AppEUI = std::move(bytes)};
  }
  return m;
}

TEST_F(AnnouncementTest, MetadataEncodings) {
  struct Row {
    const char* name;
    discovery::Metadata metadata;
    const char* hex;
    std::size_t decoded_index;  // the variant that the bytes read back as
  };
  discovery::Metadata gateway;
  gateway.Metadata = Metadata_GatewayID{.GatewayID = "gw"};
  discovery::Metadata empty_gateway;
  empty_gateway.Metadata = Metadata_GatewayID{};
  const Row rows[] = {
      {"empty choice", {}, "", 0},
      {"gateway ID", gateway, "5202 6777", 1},
      {"empty gateway ID is written", empty_gateway, "5200", 1},
      {"empty application ID is written", AppIDItem(""), "F20100", 3},
      {"application ID", AppIDItem("app1"), "F201 04 61707031", 3},
      {"missing prefix writes nothing", BytesItem(true, std::nullopt), "", 0},
      {"present empty prefix", BytesItem(true, std::vector<std::uint8_t>{}), "A20100", 2},
      {"prefix",
       BytesItem(true, std::vector<std::uint8_t>{7, 0xB7, 0xFF, 0xFF, 0xFF}),
       "A201 05 07B7FFFFFF",
       2},
      {"application EUI of any length",
       BytesItem(false, std::vector<std::uint8_t>{1, 2, 3}),
       "FA01 03 010203",
       4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto bytes = row.metadata.Marshal();
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, HexBytes(row.hex));
    EXPECT_EQ(row.metadata.Size(), bytes->size());
    discovery::Metadata back;
    ASSERT_FALSE(back.Unmarshal(*bytes));
    EXPECT_EQ(back.Metadata.index(), row.decoded_index);
    if (row.decoded_index != 0) {
      EXPECT_FALSE(back.VerboseEqual(row.metadata)) << back.VerboseEqual(row.metadata).Text();
    }
  }
  // Decoding always gives a present byte string; missing and present-empty compare equal.
  discovery::Metadata back;
  ASSERT_FALSE(back.Unmarshal(HexBytes("A20100")));
  ASSERT_TRUE(std::get<Metadata_DevAddrPrefix>(back.Metadata).DevAddrPrefix.has_value());
  EXPECT_TRUE(back.Equal(BytesItem(true, std::nullopt)));
  EXPECT_TRUE(BytesItem(true, std::nullopt).Equal(back));
}

TEST_F(AnnouncementTest, MetadataDecoding) {
  discovery::Metadata m;
  ASSERT_FALSE(m.Unmarshal(HexBytes("520161 F2010162")));
  ASSERT_EQ(m.Metadata.index(), 3U) << "a later choice replaces an earlier one";
  EXPECT_EQ(std::get<Metadata_AppID>(m.Metadata).AppID, "b");
  struct Row {
    const char* hex;
    const char* text;
  };
  const Row rows[] = {
      {"00", "proto: Metadata: illegal tag 0 (wire type 0)"},
      {"04", "proto: Metadata: wiretype end group for non-group"},
      {"5001", "proto: wrong wireType = 0 for field GatewayID"},
      {"A50100000000", "proto: wrong wireType = 5 for field DevAddrPrefix"},
      {"F00101", "proto: wrong wireType = 0 for field AppID"},
      {"F80101", "proto: wrong wireType = 0 for field AppEUI"},
      {"5205 61", "unexpected EOF"},
      {"0805", ""},
      {"0E", "proto: illegal wireType 6"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hex);
    discovery::Metadata d;
    EXPECT_EQ(d.Unmarshal(HexBytes(row.hex)).Text(), row.text);
  }
}

TEST_F(AnnouncementTest, AnnouncementEncodings) {
  struct Row {
    const char* name;
    void (*fill)(Announcement&);
    const char* hex;
  };
  const Row rows[] = {
      {"empty", [](Announcement&) {}, ""},
      {"public", [](Announcement& a) { a.Public = true; }, "3001"},
      {"AMQP address has a two-byte key",
       [](Announcement& a) { a.AmqpAddress = "x"; },
       "820101 78"},
      {"every text",
       [](Announcement& a) {
         a.ID = "i";
         a.ServiceName = "s";
         a.ServiceVersion = "v";
         a.Description = "d";
         a.Url = "u";
         a.NetAddress = "n";
         a.PublicKey = "p";
         a.Certificate = "c";
         a.ApiAddress = "a";
         a.MqttAddress = "m";
       },
       "0A0169 120173 1A0176 220164 2A0175 5A016E 620170 6A0163 720161 7A016D"},
      {"empty metadata element is written",
       [](Announcement& a) { a.Metadata.resize(1); },
       "B20100"},
      {"metadata",
       [](Announcement& a) {
         a.Metadata = {AppIDItem("app1"), {}};
       },
       "B201 07 F201 04 61707031 B20100"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Announcement a;
    row.fill(a);
    auto bytes = a.Marshal();
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, HexBytes(row.hex));
    EXPECT_EQ(a.Size(), bytes->size());
    Announcement back;
    ASSERT_FALSE(back.Unmarshal(*bytes));
    EXPECT_FALSE(back.VerboseEqual(a)) << back.VerboseEqual(a).Text();
  }
}

TEST_F(AnnouncementTest, AnnouncementDecoding) {
  struct Row {
    const char* name;
    const char* hex;
    const char* text;
  };
  const Row rows[] = {
      {"illegal tag", "00", "proto: Announcement: illegal tag 0 (wire type 0)"},
      {"end group", "04", "proto: Announcement: wiretype end group for non-group"},
      {"text as a varint", "0801", "proto: wrong wireType = 0 for field ID"},
      {"flag as bytes", "3200", "proto: wrong wireType = 2 for field Public"},
      {"net address as a varint", "5801", "proto: wrong wireType = 0 for field NetAddress"},
      {"metadata as a varint", "B00101", "proto: wrong wireType = 0 for field Metadata"},
      {"illegal tag, wire type 2", "02", "proto: Announcement: illegal tag 0 (wire type 2)"},
      {"undefined varint", "3805", ""},
      {"undefined group", "3B44", ""},
      {"nested group", "3B 43 0801 44 44", ""},
      {"illegal wire type", "3E", "proto: illegal wireType 6"},
      {"length past the end", "0A05 6162", "unexpected EOF"},
      {"cut key", "82", "unexpected EOF"},
      {"negative length",
       "0A FFFFFFFFFFFFFFFF FF01",
       "proto: negative length found during unmarshaling"},
      {"eleven-byte varint", "0A FFFFFFFFFFFFFFFFFFFF01", "proto: integer overflow"},
      {"element's own error", "B20101 00", "proto: Metadata: illegal tag 0 (wire type 0)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Announcement a;
    EXPECT_EQ(a.Unmarshal(HexBytes(row.hex)).Text(), row.text);
  }
  Announcement a;
  EXPECT_EQ(a.Unmarshal(HexBytes("0A FFFFFFFFFFFFFFFFFF01")), ErrInvalidLengthDiscovery);
  EXPECT_EQ(a.Unmarshal(HexBytes("0A FFFFFFFFFFFFFFFFFFFF01")), ErrIntOverflowDiscovery);
  ASSERT_FALSE(a.Unmarshal(HexBytes("3002")));
  EXPECT_TRUE(a.Public);
  EXPECT_EQ(*a.Marshal(), HexBytes("3001"));
  Announcement failed;
  EXPECT_TRUE(failed.Unmarshal(HexBytes("B20103 F20105")));
  EXPECT_EQ(failed.Metadata.size(), 1U) << "the failing element stays in the list";
}

TEST_F(AnnouncementTest, ListOperations) {
  Announcement a;
  discovery::Metadata gateway, empty_gateway;
  gateway.Metadata = Metadata_GatewayID{.GatewayID = "gw1"};
  empty_gateway.Metadata = Metadata_GatewayID{};
  a.Metadata = {
      AppIDItem("app1"),
      AppIDItem(""),
      gateway,
      empty_gateway,
      {},
      BytesItem(true, std::vector<std::uint8_t>{0x07, 0xB7, 0xFF, 0xFF, 0xFF}),
      BytesItem(true, std::vector<std::uint8_t>{1, 2}),
      BytesItem(true, std::nullopt),
      BytesItem(false, std::vector<std::uint8_t>{1, 2, 3}),
      BytesItem(false, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}),
      AppIDItem("app1"),
  };
  EXPECT_EQ(a.AppIDs(), (std::vector<std::string>{"app1", "app1"}));
  EXPECT_EQ(a.GatewayIDs(), std::vector<std::string>{"gw1"});
  auto prefixes = a.DevAddrPrefixes();
  ASSERT_EQ(prefixes.size(), 1U);
  EXPECT_EQ(prefixes[0].String(), "B6000000/7");
  auto euis = a.AppEUIs();
  ASSERT_EQ(euis.size(), 1U);
  EXPECT_EQ(euis[0].String(), "0102030405060708");
  EXPECT_TRUE(Announcement().AppIDs().empty());
}

TEST_F(AnnouncementTest, TextForm) {
  Announcement a;
  a.ID = "handler1";
  a.Metadata = {AppIDItem("app1")};
  EXPECT_EQ(a.String(),
            "&Announcement{ID:handler1,ServiceName:,ServiceVersion:,Description:,Url:,Public:false,"
            "NetAddress:,PublicKey:,Certificate:,ApiAddress:,MqttAddress:,AmqpAddress:,"
            "Metadata:[&Metadata{Metadata:&Metadata_AppID{AppID:app1,},}],}");
  EXPECT_EQ(discovery::Metadata().String(), "&Metadata{Metadata:<nil>,}");
  EXPECT_EQ(BytesItem(true, std::vector<std::uint8_t>{32, 38, 1, 0, 0}).String(),
            "&Metadata{Metadata:&Metadata_DevAddrPrefix{DevAddrPrefix:[32 38 1 0 0],},}");
  EXPECT_EQ(BytesItem(false, std::nullopt).String(),
            "&Metadata{Metadata:&Metadata_AppEUI{AppEUI:[],},}");
  discovery::Metadata gateway;
  gateway.Metadata = Metadata_GatewayID{.GatewayID = "gw"};
  EXPECT_EQ(gateway.String(), "&Metadata{Metadata:&Metadata_GatewayID{GatewayID:gw,},}");
  Announcement b;
  b.Public = true;
  b.Metadata.resize(2);
  EXPECT_NE(b.String().find("Public:true,"), std::string::npos);
  EXPECT_NE(b.String().find("Metadata:[&Metadata{Metadata:<nil>,} &Metadata{Metadata:<nil>,}],}"),
            std::string::npos);
  EXPECT_EQ(wire::String<Announcement>(nullptr), "nil");
  EXPECT_EQ(wire::String<discovery::Metadata>(nullptr), "nil");
}

TEST_F(AnnouncementTest, VerboseEqual) {
  discovery::Metadata gateway, other_gateway;
  gateway.Metadata = Metadata_GatewayID{.GatewayID = "a"};
  other_gateway.Metadata = Metadata_GatewayID{.GatewayID = "b"};
  EXPECT_EQ(gateway.VerboseEqual(other_gateway).Text(), "GatewayID this(a) Not Equal that(b)");
  EXPECT_EQ(gateway.VerboseEqual(AppIDItem("a")).Text(), "that is not of type *Metadata_GatewayID");
  EXPECT_EQ(gateway.VerboseEqual(discovery::Metadata()).Text(),
            "this.Metadata != nil && that1.Metadata == nil");
  EXPECT_EQ(discovery::Metadata().VerboseEqual(gateway).Text(),
            "this.Metadata == nil && that1.Metadata != nil");
  EXPECT_EQ(BytesItem(true, std::vector<std::uint8_t>{1})
                .VerboseEqual(BytesItem(true, std::nullopt))
                .Text(),
            "DevAddrPrefix this([1]) Not Equal that([])");
  EXPECT_EQ(BytesItem(false, std::vector<std::uint8_t>{1})
                .VerboseEqual(BytesItem(false, std::vector<std::uint8_t>{2}))
                .Text(),
            "AppEUI this([1]) Not Equal that([2])");
  const discovery::Metadata* none = nullptr;
  EXPECT_EQ(gateway.VerboseEqual(none).Text(), "that is type *Metadata but is nil && this != nil");
  EXPECT_EQ(wire::VerboseEqual(none, &gateway).Text(),
            "that is type *Metadata but is not nil && this == nil");
  EXPECT_EQ(gateway.VerboseEqual(nullptr).Text(), "that == nil && this != nil");

  Announcement a, b;
  a.Metadata = {AppIDItem("x"), AppIDItem("y")};
  b.Metadata = {AppIDItem("x"), AppIDItem("z")};
  EXPECT_EQ(a.VerboseEqual(b).Text(),
            "Metadata this[1](&Metadata{Metadata:&Metadata_AppID{AppID:y,},}) Not Equal "
            "that[1](&Metadata{Metadata:&Metadata_AppID{AppID:z,},})");
  b.Metadata.pop_back();
  b.AmqpAddress = "later";
  EXPECT_EQ(a.VerboseEqual(b).Text(), "AmqpAddress this() Not Equal that(later)");
  b.AmqpAddress.clear();
  EXPECT_EQ(a.VerboseEqual(b).Text(), "Metadata this(2) Not Equal that(1)");
  a = {};
  b = {};
  a.Public = true;
  a.Url = "u";
  EXPECT_EQ(a.VerboseEqual(b).Text(), "Url this(u) Not Equal that()");
  a.Url.clear();
  EXPECT_EQ(a.VerboseEqual(b).Text(), "Public this(true) Not Equal that(false)");
  const Announcement* no_announcement = nullptr;
  EXPECT_EQ(a.VerboseEqual(no_announcement).Text(),
            "that is type *Announcement but is nil && this != nil");
  Metadata_GatewayID variant;
  const Metadata_GatewayID* no_variant = nullptr;
  EXPECT_EQ(variant.VerboseEqual(no_variant).Text(),
            "that is type *Metadata_GatewayID but is nil && this != nil");
}

TEST_F(AnnouncementTest, Getters) {
  const discovery::Metadata* none = nullptr;
  EXPECT_EQ(GetMetadata(none).index(), 0U);
  EXPECT_EQ(GetAppID(none), "");
  EXPECT_FALSE(GetAppEUI(none).has_value());
  discovery::Metadata m = AppIDItem("app1");
  EXPECT_EQ(GetAppID(&m), "app1");
  EXPECT_EQ(GetGatewayID(&m), "");
  EXPECT_FALSE(GetDevAddrPrefix(&m).has_value());
  m = BytesItem(false, std::vector<std::uint8_t>{});
  ASSERT_TRUE(GetAppEUI(&m).has_value());
  EXPECT_TRUE(GetAppEUI(&m)->empty());
  const Announcement* no_announcement = nullptr;
  EXPECT_EQ(GetNetAddress(no_announcement), "");
  EXPECT_FALSE(GetPublic(no_announcement));
  EXPECT_TRUE(GetMetadata(no_announcement).empty());
}

}  // namespace
}  // namespace trevalon::api::discovery
