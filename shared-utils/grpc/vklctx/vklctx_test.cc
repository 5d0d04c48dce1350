/*
 * Checks the order and content of outgoing metadata, first on contexts alone and then as a local
 * server receives it. Contexts are built up step by step, each from the one before, and their
 * pairs are compared as ordered lists, because the position of a pair tells which value is newest.
 * The last test covers a value that gRPC refuses to send.
 */
#include "shared-utils/grpc/vklctx/vklctx.h"

#include <gtest/gtest.h>

#include "shared-utils/grpc/conn.h"
#include "testing/grpcserver/grpc_server.h"
#include "testing/grpcserver/raw_message.h"

namespace trevalon::rpc::vklctx {
namespace {

using Pairs = std::vector<Metadata::Pair>;

// No metadata and empty metadata both give an empty list here, so a test that must tell them apart
// asks for the optional itself.
Pairs PairsOf(const Context& ctx) {
  auto md = MetadataFromOutgoingContext(ctx);
  return md ? md->Pairs() : Pairs{};
}

TEST(Vklctx, ErrorTexts) {
  Init();
  EXPECT_EQ(ErrNoToken().Text(), "context: Metadata does not contain token");
  EXPECT_EQ(ErrNoKey().Text(), "context: Metadata does not contain key");
  EXPECT_EQ(ErrNoID().Text(), "context: Metadata does not contain id");
}

TEST(Vklctx, NewPairsGoInFrontAndTheGivenContextStaysUnchanged) {
  Context base;
  EXPECT_FALSE(MetadataFromOutgoingContext(base).has_value());
  Context a = OutgoingContextWithKey(base, "a");
  Context b = OutgoingContextWithKey(a, "b");
  // Read after "b" was derived from "a", so a merge that changed its parent would show up as a
  // second pair.
  EXPECT_EQ(PairsOf(a), (Pairs{{"key", "a"}}));
  EXPECT_EQ(PairsOf(b), (Pairs{{"key", "b"}, {"key", "a"}}));
  Context info = OutgoingContextWithServiceInfo(b, "a", "1", "");
  Context info2 = OutgoingContextWithServiceInfo(info, "b", "2", "x");
  // Repeated keys keep all their values, newest first. The empty address from the first step stays
  // as a value of its own behind "x".
  EXPECT_EQ(info2.OutgoingMetadata()->Get("service-name"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(info2.OutgoingMetadata()->Get("net-address"), (std::vector<std::string>{"x", ""}));
}

TEST(Vklctx, ServiceInfoWritesAllThreePairsAlsoWhenEmpty) {
  Context ctx = OutgoingContextWithServiceInfo(Context(), "device-trevalon", "2.0.0", "");
  EXPECT_EQ(
      PairsOf(ctx),
      (Pairs{
          {"service-name", "device-trevalon"}, {"service-version", "2.0.0"}, {"net-address", ""}}));
}

TEST(Vklctx, LimitAndOffsetOnlyWhenSet) {
  struct Row {
    const char* name;
    std::uint64_t limit, offset;
    Pairs want;
  };
  // New pairs stand before the inherited key, with the limit ahead of the offset whenever both are
  // set. The largest value must be printed in full as an unsigned number.
  const Row rows[] = {
      {"neither", 0, 0, {{"key", "k"}}},
      {"limit only", 10, 0, {{"limit", "10"}, {"key", "k"}}},
      {"offset only", 0, 20, {{"offset", "20"}, {"key", "k"}}},
      {"both", 10, 20, {{"limit", "10"}, {"offset", "20"}, {"key", "k"}}},
      {"largest", UINT64_MAX, 0, {{"limit", "18446744073709551615"}, {"key", "k"}}},
  };
  Context base = OutgoingContextWithKey(Context(), "k");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Context ctx = OutgoingContextWithLimitAndOffset(base, row.limit, row.offset);
    EXPECT_EQ(PairsOf(ctx), row.want);
  }
  // With both zero the very context comes back: it carries the same metadata object.
  EXPECT_EQ(OutgoingContextWithLimitAndOffset(base, 0, 0).OutgoingMetadata(),
            base.OutgoingMetadata());
}

TEST(Vklctx, MetadataArrivesAtTheServerInOrder) {
  auto server = trevalon::testkit::grpcserver::GrpcServer::StartPlain();
  ASSERT_TRUE(server.ok());
  (*server)->Script("/handler.ApplicationManager/GetDevicesForApplication",
                    trevalon::testkit::grpcserver::Reply::Message({}));
  auto conn = Dial((*server)->Address(), {WithInsecure(), WithBlock()});
  ASSERT_TRUE(conn.ok());

  Context ctx = OutgoingContextWithServiceInfo(Context(), "device-trevalon", "2.0.0", "");
  // Added first, so it ends up behind the newer key; neither replaces the other.
  ctx = OutgoingContextWithKey(ctx, "old-key");
  ctx = OutgoingContextWithKey(ctx, "access-key");
  ctx = OutgoingContextWithLimitAndOffset(ctx, 10, 0);
  // The "key" pairs are in front of the service information, newest first.
  EXPECT_EQ(
      ctx.OutgoingMetadata()->Keys(),
      (std::vector<std::string>{"limit", "key", "service-name", "service-version", "net-address"}));
  trevalon::testkit::grpcserver::RawMessage req("r"), reply;
  ASSERT_FALSE(
      (*conn)->Invoke(ctx, "/handler.ApplicationManager/GetDevicesForApplication", req, reply));
  auto call = (*server)->Calls().at(0);
  // Both keys reach the server in the context's order, so a reader that takes the first value gets
  // the newest.
  EXPECT_EQ(call.Values("key"), (std::vector<std::string>{"access-key", "old-key"}));
  EXPECT_EQ(call.Values("service-name"), std::vector<std::string>{"device-trevalon"});
  EXPECT_EQ(call.Values("service-version"), std::vector<std::string>{"2.0.0"});
  // An empty value is sent as a real entry, unlike the zero offset below, for which no pair was
  // made.
  EXPECT_EQ(call.Values("net-address"), std::vector<std::string>{""});
  EXPECT_EQ(call.Values("limit"), std::vector<std::string>{"10"});
  EXPECT_FALSE(call.Has("offset"));
}

TEST(Vklctx, AKeyThatGrpcWouldRefuseFailsTheCall) {
  auto server = trevalon::testkit::grpcserver::GrpcServer::StartPlain();
  ASSERT_TRUE(server.ok());
  auto conn = Dial((*server)->Address(), {WithInsecure(), WithBlock()});
  ASSERT_TRUE(conn.ok());
  // The trailing newline is not a printable ASCII character. Building the context does not check
  // the value, so the error appears only when the call is made.
  Context ctx = OutgoingContextWithKey(Context(), "vkl-account-v2.abc\n");
  trevalon::testkit::grpcserver::RawMessage req, reply;
  Error err = (*conn)->Invoke(ctx, "/handler.ApplicationManager/GetDevice", req, reply);
  EXPECT_EQ(err.Text(),
            "rpc error: code = Internal desc = header key \"key\" contains value with "
            "non-printable ASCII characters");
  // The call is refused on the client's side, before the server records anything.
  EXPECT_TRUE((*server)->Calls().empty());
}

}  // namespace
}  // namespace trevalon::rpc::vklctx
