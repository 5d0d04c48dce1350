/*
 * Checks that the empty message encodes to nothing, tolerates unknown fields but rejects malformed
 * bytes, and is found in the registry once Init() has run.
 */
#include "api/protobuf/empty.h"

#include <gtest/gtest.h>

#include "api/protobuf/init.h"
#include "api/wire/conformance/conformance.h"
#include "api/wire/registry.h"
#include "core/test_bytes.h"

namespace trevalon::api::protobuf {
namespace {

using core::testkit::HexBytes;

TEST(Empty, IsNoBytesAndSkipsWhatItDoesNotDefine) {
  Init();
  Empty e;
  EXPECT_EQ(e.Size(), 0U);
  auto bytes = e.Marshal();
  ASSERT_TRUE(bytes.ok());
  EXPECT_TRUE(bytes->empty());
  EXPECT_FALSE(e.Unmarshal({}));
  // Unknown fields 1 (varint), 2 (zero-length bytes) and 3 (four fixed bytes) are skipped.
  EXPECT_FALSE(e.Unmarshal(HexBytes("0801 1200 1D00000000")));
  EXPECT_EQ(e.Unmarshal(HexBytes("00")).Text(), "proto: Empty: illegal tag 0 (wire type 0)");
  EXPECT_EQ(e.Unmarshal(HexBytes("0A05")), ErrUnexpectedEOF());
  // The length reads as 2^64 - 1, which is -1 when signed; the line before promises five bytes and
  // supplies none.
  EXPECT_EQ(e.Unmarshal(HexBytes("0A FFFFFFFFFFFFFFFFFF01")), ErrInvalidLengthEmpty);
  EXPECT_EQ(e.String(), "&Empty{}");
  EXPECT_TRUE(e.Equal(Empty()));
  EXPECT_EQ(e.VerboseEqual(nullptr).Text(), "that == nil && this != nil");
}

TEST(Empty, IsRegisteredWithItsFile) {
  Init();
  // The second call must not register anything again.
  Init();
  EXPECT_NE(wire::FindType("google.protobuf.Empty"), nullptr);
  EXPECT_FALSE(wire::FileDescriptor("google/protobuf/empty.proto").empty());
  EXPECT_EQ(Empty::Descriptor().index, std::vector<int>{0});
  wire::conformance::CheckPackage("google.protobuf.");
}

}  // namespace
}  // namespace trevalon::api::protobuf
