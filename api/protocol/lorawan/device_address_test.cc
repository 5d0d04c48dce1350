/*
 * Pins down the bytes, error texts, text form, comparison and registration of the device-address
 * messages. Expected encodings are written as hex, so a changed field number or a dropped empty
 * value shows up directly. The fixture runs the package start-up before each test, because the
 * decoding errors and the registry are filled there.
 */
#include "api/protocol/lorawan/device_address.h"

#include <gtest/gtest.h>

#include "api/protocol/lorawan/init.h"
#include "api/wire/conformance/conformance.h"
#include "api/wire/registry.h"
#include "core/test_bytes.h"

namespace trevalon::api::protocol::lorawan {
namespace {

using core::testkit::HexBytes;

class DeviceAddressTest : public ::testing::Test {
 protected:
  // Runs for each test, but the start-up itself happens once per process.
  void SetUp() override { Init(); }
};

TEST_F(DeviceAddressTest, Encodings) {
  EXPECT_TRUE(PrefixesRequest().Marshal()->empty());
  DevAddrRequest request;
  request.Usage = {"abp", ""};
  // An empty entry in a repeated field is kept as 0A00; leaving it out would change the number of
  // usages.
  EXPECT_EQ(*request.Marshal(), HexBytes("0A03 616270 0A00"));
  EXPECT_EQ(*DevAddrResponse().Marshal(), HexBytes("0A04 00000000"));
  PrefixesResponse prefixes;
  prefixes.Prefixes.emplace_back();
  // A mapping with nothing set still takes a tag and a zero length, so the list keeps its size
  // after a round trip.
  EXPECT_EQ(*prefixes.Marshal(), HexBytes("0A00"));
  PrefixesResponse back;
  ASSERT_FALSE(back.Unmarshal(HexBytes("0A00")));
  ASSERT_EQ(back.Prefixes.size(), 1U);
  EXPECT_TRUE(back.Equal(prefixes));
  prefixes.Prefixes[0].Prefix = "26000000/7";
  prefixes.Prefixes[0].Usage = {"otaa"};
  // The outer length 0x12 is 18: 2 + 10 bytes for the prefix and 2 + 4 for the usage.
  EXPECT_EQ(*prefixes.Marshal(), HexBytes("0A12 0A0A 32363030303030302F37 1204 6F746161"));
}

TEST_F(DeviceAddressTest, Decoding) {
  struct Row {
    const char* name;
    const char* hex;
    const char* text;
  };
  // A tag is the field number times 8 plus the wire type: 08 is field 1 as a varint, 0C is field 1
  // as an end group and 1A is field 3, unknown here. The last row's length is 2^63, which turns
  // negative as a signed 64-bit number.
  const Row rows[] = {
      {"wrong wire type", "0801", "proto: wrong wireType = 0 for field Usage"},
      {"illegal tag", "00", "proto: DevAddrRequest: illegal tag 0 (wire type 0)"},
      {"end group", "0C", "proto: DevAddrRequest: wiretype end group for non-group"},
      {"unknown field", "1A01 78", ""},
      {"negative length",
       "0A 80808080808080808001",
       "proto: negative length found during unmarshaling"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DevAddrRequest m;
    EXPECT_EQ(m.Unmarshal(HexBytes(row.hex)).Text(), row.text);
  }
  DevAddrRequest m;
  // Compares with the error value itself, since the device file's error has the same text.
  EXPECT_EQ(m.Unmarshal(HexBytes("0A 80808080808080808001")), ErrInvalidLengthDeviceAddress);

  DevAddrResponse response;
  response.DevAddr = core::DevAddr({1, 2, 3, 4});
  // Decoding does not clear the message first, so empty input leaves the address as it was.
  ASSERT_FALSE(response.Unmarshal({}));
  EXPECT_EQ(response.DevAddr, core::DevAddr({1, 2, 3, 4}));
  EXPECT_EQ(response.Unmarshal(HexBytes("0A03 010203")).Text(),
            "vkl/core: Invalid length for DevAddr");

  // The zero tag sits inside the one-byte element, so the error names the nested message, by its
  // schema name PrefixMapping and not by the struct's name.
  PrefixesResponse prefixes;
  EXPECT_EQ(prefixes.Unmarshal(HexBytes("0A01 00")).Text(),
            "proto: PrefixMapping: illegal tag 0 (wire type 0)");
  EXPECT_EQ(prefixes.Unmarshal(HexBytes("0C")).Text(),
            "proto: PrefixesResponse: wiretype end group for non-group");
  EXPECT_EQ(prefixes.Unmarshal(HexBytes("0801")).Text(),
            "proto: wrong wireType = 0 for field Prefixes");
  // Fields 1 and 2 are well formed but unknown to the request, so they are skipped without an
  // error.
  EXPECT_FALSE(PrefixesRequest().Unmarshal(HexBytes("0801 1203 616263")));
}

TEST_F(DeviceAddressTest, TextAndComparison) {
  DevAddrRequest request;
  EXPECT_EQ(request.String(), "&DevAddrRequest{Usage:[],}");
  request.Usage = {"abp", "otaa"};
  EXPECT_EQ(request.String(), "&DevAddrRequest{Usage:[abp otaa],}");
  EXPECT_EQ(PrefixesRequest().String(), "&PrefixesRequest{}");
  DevAddrResponse response;
  // An all-zero address prints as nothing.
  EXPECT_EQ(response.String(), "&DevAddrResponse{DevAddr:,}");

  PrefixesResponse a, b;
  a.Prefixes.resize(1);
  a.Prefixes[0].Prefix = "p";
  a.Prefixes[0].Usage = {"x"};
  EXPECT_EQ(a.String(),
            "&PrefixesResponse{Prefixes:[&PrefixesResponse_PrefixMapping{Prefix:p,Usage:[x],}],}");
  // List sizes are compared before elements, so the text gives the counts 1 and 0.
  EXPECT_EQ(a.VerboseEqual(b).Text(), "Prefixes this(1) Not Equal that(0)");
  b.Prefixes.resize(1);
  // With equal sizes, the first unequal element is printed whole; comparing the elements directly,
  // as below, names the field.
  EXPECT_EQ(a.VerboseEqual(b).Text(),
            "Prefixes this[0](&PrefixesResponse_PrefixMapping{Prefix:p,Usage:[x],}) Not Equal "
            "that[0](&PrefixesResponse_PrefixMapping{Prefix:,Usage:[],})");
  EXPECT_EQ(a.Prefixes[0].VerboseEqual(b.Prefixes[0]).Text(), "Prefix this(p) Not Equal that()");
  b.Prefixes[0].Prefix = "p";
  EXPECT_EQ(a.Prefixes[0].VerboseEqual(b.Prefixes[0]).Text(), "Usage this(1) Not Equal that(0)");
  b.Prefixes[0].Usage = {"y"};
  EXPECT_EQ(a.Prefixes[0].VerboseEqual(b.Prefixes[0]).Text(),
            "Usage this[0](x) Not Equal that[0](y)");
  // A typed null pointer, so that the error can name the message type.
  const PrefixesResponse_PrefixMapping* none = nullptr;
  EXPECT_EQ(a.Prefixes[0].VerboseEqual(none).Text(),
            "that is type *PrefixesResponse_PrefixMapping but is nil && this != nil");
  DevAddrResponse other;
  other.DevAddr = core::DevAddr({0x26, 1, 2, 3});
  EXPECT_EQ(response.VerboseEqual(other).Text(), "DevAddr this() Not Equal that(26010203)");
  EXPECT_TRUE(GetUsage(static_cast<const DevAddrRequest*>(nullptr)).empty());
  EXPECT_EQ(GetPrefix(none), "");
}

// The package registers the device file, the device-address file, then the frame file.
TEST_F(DeviceAddressTest, RegisteredInOrder) {
  std::vector<std::string_view> files;
  for (std::string_view file : wire::RegisteredFiles()) {
    // Leaves out the files that other packages have registered in this process.
    if (file.starts_with("api/protocol/lorawan/")) files.push_back(file);
  }
  EXPECT_EQ(files,
            (std::vector<std::string_view>{"api/protocol/lorawan/device.proto",
                                           "api/protocol/lorawan/device_address.proto",
                                           "api/protocol/lorawan/lorawan.proto"}));
  wire::conformance::CheckRegisteredInSchemaOrder("lorawan.");
  // The path into the file: message 1 at the top level, then its nested message 0.
  EXPECT_EQ(PrefixesResponse_PrefixMapping::Descriptor().index, (std::vector<int>{1, 0}));
  EXPECT_FALSE(wire::FileDescriptor("api/protocol/lorawan/device_address.proto").empty());
}

}  // namespace
}  // namespace trevalon::api::protocol::lorawan
