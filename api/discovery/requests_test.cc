/*
 * Pins the discovery requests and replies to exact bytes, texts and errors: encoding, decoding of
 * good and malformed input, comparison and printing, and getters on missing messages. The hex
 * strings are grouped by tag, length and payload. A tag is the field number times eight plus the
 * wire type, so 0A is field 1 with wire type 2. The fixture runs the start-up first, because
 * decoding errors and descriptors are set there.
 */
#include "api/discovery/requests.h"

#include <gtest/gtest.h>

#include "api/discovery/init.h"
#include "core/test_bytes.h"

namespace trevalon::api::discovery {
namespace {

using core::testkit::HexBytes;

class RequestsTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
};

TEST_F(RequestsTest, Encodings) {
  GetByAppIDRequest by_app{.AppID = "app1"};
  EXPECT_EQ(*by_app.Marshal(), HexBytes("F201 04 61707031"));
  // An empty text is left out entirely, so this message encodes to no bytes at all.
  EXPECT_EQ(*GetByAppIDRequest().Marshal(), HexBytes(""));
  GetByGatewayIDRequest by_gateway{.GatewayID = "gw"};
  EXPECT_EQ(*by_gateway.Marshal(), HexBytes("F201 02 6777"));
  // The identifier is written even when zero: two tag bytes (31 * 8 + 2 = 250, or FA 01), one
  // length byte and eight identifier bytes make 11.
  EXPECT_EQ(GetByAppEUIRequest().Size(), 11U);
  EXPECT_EQ(*GetByAppEUIRequest().Marshal(), HexBytes("FA01 08 0000000000000000"));
  // Field 12 gives the tag 12 * 8 + 2 = 98, hex 62, and the empty metadata adds a zero length.
  EXPECT_EQ(*MetadataRequest().Marshal(), HexBytes("6200"));
  MetadataRequest with_id;
  with_id.ID = "h";
  EXPECT_EQ(*with_id.Marshal(), HexBytes("0A0168 6200"));
  with_id.ServiceName = "s";
  with_id.Metadata.Metadata = Metadata_AppID{.AppID = "a"};
  // The outer length 04 covers the inner field: tag F2 01, length 01 and the letter a.
  EXPECT_EQ(*with_id.Marshal(), HexBytes("0A0168 120173 6204 F2010161"));
  AnnouncementsResponse response;
  response.Services.resize(1);
  // An empty element still costs a tag and a zero length, which keeps the number of elements
  // intact across encoding.
  EXPECT_EQ(*response.Marshal(), HexBytes("0A00"));
  const GetRequest get{.ID = "i", .ServiceName = "s"};
  EXPECT_EQ(*get.Marshal(), HexBytes("0A0169 120173"));
  const GetServiceRequest service{.ServiceName = "s"};
  EXPECT_EQ(*service.Marshal(), HexBytes("0A0173"));
}

TEST_F(RequestsTest, Decoding) {
  GetByAppEUIRequest by_eui;
  ASSERT_FALSE(by_eui.Unmarshal(HexBytes("FA01 08 0102030405060708")));
  EXPECT_EQ(by_eui.AppEUI.String(), "0102030405060708");
  // Seven bytes are well formed on the wire, so the refusal comes from the identifier type. The
  // object still holds the value decoded above, which lets the next check show that a failed
  // decode leaves it empty.
  EXPECT_EQ(by_eui.Unmarshal(HexBytes("FA01 07 01020304050607")).Text(),
            "vkl/core: Invalid length for EUI64");
  EXPECT_TRUE(by_eui.AppEUI.IsEmpty());
  GetByAppEUIRequest zero;
  ASSERT_FALSE(zero.Unmarshal(*GetByAppEUIRequest().Marshal()));
  EXPECT_TRUE(zero.AppEUI.IsEmpty());

  GetByAppIDRequest by_app;
  // F0 01 is 240, which is field 30 with wire type 0: a known number with the wrong wire type is
  // an error, while the unknown number in the next case is skipped.
  EXPECT_EQ(by_app.Unmarshal(HexBytes("F00105")).Text(),
            "proto: wrong wireType = 0 for field AppID");
  ASSERT_FALSE(by_app.Unmarshal(HexBytes("0A0161")));
  EXPECT_EQ(by_app.AppID, "") << "field 1 is not a field of this message";
  // The byte 04 means field 0 with wire type 4. The group end is reported ahead of the illegal
  // number, whereas 00, with wire type 0, gets the illegal tag error.
  EXPECT_EQ(by_app.Unmarshal(HexBytes("04")).Text(),
            "proto: GetByAppIDRequest: wiretype end group for non-group");
  EXPECT_EQ(by_app.Unmarshal(HexBytes("00")).Text(),
            "proto: GetByAppIDRequest: illegal tag 0 (wire type 0)");

  AnnouncementsResponse response;
  ASSERT_FALSE(response.Unmarshal(HexBytes("0A00")));
  ASSERT_EQ(response.Services.size(), 1U);
  EXPECT_TRUE(response.Services[0].Equal(Announcement()));
  // Decoding into the same object keeps the element from the previous call. The three inner bytes
  // 0A 01 61 set the new element's ID to a.
  ASSERT_FALSE(response.Unmarshal(HexBytes("0A03 0A0161")));
  ASSERT_EQ(response.Services.size(), 2U) << "a second field appends";
  EXPECT_EQ(response.Services[1].ID, "a");
  // The bad byte lies inside the element, so the error names the inner message and not the
  // response.
  EXPECT_EQ(response.Unmarshal(HexBytes("0A01 00")).Text(),
            "proto: Announcement: illegal tag 0 (wire type 0)");
  EXPECT_EQ(response.Unmarshal(HexBytes("0801")).Text(),
            "proto: wrong wireType = 0 for field Services");

  // The metadata is decoded into the one held, without clearing it first.
  MetadataRequest request;
  // The first field 12 sets AppID to a; the second has length 0 and so brings nothing to replace
  // it.
  ASSERT_FALSE(request.Unmarshal(HexBytes("6204 F2010161 6200")));
  EXPECT_EQ(GetAppID(&request.Metadata), "a");
  EXPECT_EQ(request.Unmarshal(HexBytes("6001")).Text(),
            "proto: wrong wireType = 0 for field Metadata");
  EXPECT_EQ(request.Unmarshal(HexBytes("6201 00")).Text(),
            "proto: Metadata: illegal tag 0 (wire type 0)");
  GetServiceRequest service;
  EXPECT_EQ(service.Unmarshal(HexBytes("0801")).Text(),
            "proto: wrong wireType = 0 for field ServiceName");
  GetRequest get;
  EXPECT_EQ(get.Unmarshal(HexBytes("0801")).Text(), "proto: wrong wireType = 0 for field ID");
  GetByGatewayIDRequest by_gateway;
  EXPECT_EQ(by_gateway.Unmarshal(HexBytes("F00100")).Text(),
            "proto: wrong wireType = 0 for field GatewayID");
  EXPECT_EQ(by_eui.Unmarshal(HexBytes("F80100")).Text(),
            "proto: wrong wireType = 0 for field AppEUI");
}

TEST_F(RequestsTest, TextAndComparison) {
  MetadataRequest request;
  request.ID = "handler1";
  request.ServiceName = "handler";
  request.Metadata.Metadata = Metadata_AppID{.AppID = "app1"};
  // The embedded metadata prints without an ampersand, while the chosen alternative inside it
  // prints with one; with no choice made, its place shows <nil>.
  EXPECT_EQ(request.String(),
            "&MetadataRequest{ID:handler1,ServiceName:handler,"
            "Metadata:Metadata{Metadata:&Metadata_AppID{AppID:app1,},},}");
  MetadataRequest other = request;
  other.Metadata.Metadata = {};
  EXPECT_EQ(request.VerboseEqual(other).Text(),
            "Metadata this({&Metadata_AppID{AppID:app1,}}) Not Equal that({<nil>})");
  EXPECT_EQ(MetadataRequest().String(),
            "&MetadataRequest{ID:,ServiceName:,Metadata:Metadata{Metadata:<nil>,},}");

  GetByAppEUIRequest a, b;
  b.AppEUI = core::AppEUI({1, 2, 3, 4, 5, 6, 7, 8});
  // A zero identifier prints as empty text, not as sixteen zeros, hence the bare parentheses after
  // "this".
  EXPECT_EQ(a.VerboseEqual(b).Text(), "AppEUI this() Not Equal that(0102030405060708)");
  EXPECT_EQ(b.String(), "&GetByAppEUIRequest{AppEUI:0102030405060708,}");
  const GetByAppIDRequest by_app{.AppID = "x"};
  EXPECT_EQ(by_app.VerboseEqual(GetByAppIDRequest()).Text(), "AppID this(x) Not Equal that()");
  const GetByAppIDRequest* none = nullptr;
  EXPECT_EQ(by_app.VerboseEqual(none).Text(),
            "that is type *GetByAppIDRequest but is nil && this != nil");
  // A missing left side needs the free function, since a member cannot be called on a null
  // pointer.
  EXPECT_EQ(wire::VerboseEqual(none, &by_app).Text(),
            "that is type *GetByAppIDRequest but is not nil && this == nil");

  AnnouncementsResponse x, y;
  x.Services.resize(1);
  y.Services.resize(2);
  // Sizes are compared before elements, so this error gives the two counts. Once the sizes match,
  // the first differing element is reported with its index.
  EXPECT_EQ(x.VerboseEqual(y).Text(), "Services this(1) Not Equal that(2)");
  x.Services.resize(2);
  x.Services[0].ID = "a";
  // The expected text is built from String() so that the announcement's own print format is not
  // fixed here.
  EXPECT_EQ(x.VerboseEqual(y).Text(),
            "Services this[0](" + x.Services[0].String() + ") Not Equal that[0](" +
                y.Services[0].String() + ")");
  EXPECT_EQ(x.String(),
            "&AnnouncementsResponse{Services:[" + x.Services[0].String() + " " +
                x.Services[1].String() + "],}");
  const GetRequest get{.ID = "i", .ServiceName = "s"};
  EXPECT_EQ(get.String(), "&GetRequest{ID:i,ServiceName:s,}");
  const GetByGatewayIDRequest by_gateway{.GatewayID = "g"};
  EXPECT_EQ(by_gateway.String(), "&GetByGatewayIDRequest{GatewayID:g,}");
}

TEST_F(RequestsTest, Getters) {
  // The casts choose the overload, since a bare nullptr carries no message type. Index 0 is the
  // empty choice.
  EXPECT_EQ(GetMetadata(static_cast<const MetadataRequest*>(nullptr)).Metadata.index(), 0U);
  EXPECT_TRUE(GetAppEUI(static_cast<const GetByAppEUIRequest*>(nullptr)).IsEmpty());
  EXPECT_TRUE(GetServices(static_cast<const AnnouncementsResponse*>(nullptr)).empty());
  EXPECT_EQ(GetServiceName(static_cast<const GetServiceRequest*>(nullptr)), "");
  MetadataRequest request;
  request.Metadata.Metadata = Metadata_AppID{.AppID = "a"};
  discovery::Metadata copy = GetMetadata(&request);
  EXPECT_TRUE(copy.Equal(request.Metadata));
  // Reset also returns the embedded metadata to its empty choice.
  request.Reset();
  EXPECT_EQ(request.Metadata.Metadata.index(), 0U);
}

}  // namespace
}  // namespace trevalon::api::discovery
