/*
 * Checks the client against a scripted server: each test scripts a reply for a method path, calls
 * the operation, and then examines what came back and what the server recorded. The server and
 * client come from the fixture, which is given the package's start-up and factory. A path has to
 * be scripted before its call, since the reply is taken from the script.
 */
#include "api/discovery/discovery_client.h"

#include <gtest/gtest.h>

#include <functional>

#include "api/discovery/init.h"
#include "testing/grpcserver/client_stub_fixture.h"

namespace trevalon::api::discovery {
namespace {

using trevalon::testkit::grpcserver::Bytes;
using trevalon::testkit::grpcserver::Encode;
using trevalon::testkit::grpcserver::Reply;

using DiscoveryClientTest = testkit::grpcserver::ClientStubTest<Init, NewDiscoveryClient>;

TEST_F(DiscoveryClientTest, GetByAppIDReturnsTheAnnouncement) {
  Announcement handler;
  handler.ID = "handler1";
  handler.ServiceName = "handler";
  handler.NetAddress = "localhost:1904";
  server_->Script("/discovery.Discovery/GetByAppID", Reply::Message(Encode(handler)));
  GetByAppIDRequest req;
  req.AppID = "app1";
  auto reply = client_->GetByAppID(context::Context(), req);
  ASSERT_TRUE(reply.ok()) << reply.error().Text();
  EXPECT_EQ(reply->ID, "handler1");
  EXPECT_EQ(reply->NetAddress, "localhost:1904");
  auto calls = server_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "/discovery.Discovery/GetByAppID");
  // The bytes are spelled out by hand here rather than taken from Encode. AppID is field 30 with
  // wire type 2, so its tag is 30 * 8 + 2 = 242, which as a varint is F2 01; then come the length
  // 4 and the text.
  EXPECT_EQ(calls[0].requests, (std::vector<Bytes>{{0xF2, 0x01, 0x04, 'a', 'p', 'p', '1'}}));
}

TEST_F(DiscoveryClientTest, EachOperationReachesExactlyItsMethodWithTheRequestBytes) {
  context::Context ctx;
  Announcement ann;
  ann.ID = "broker1";
  MetadataRequest md;
  md.ID = "h";
  GetRequest get;
  get.ID = "handler1";
  get.ServiceName = "handler";
  GetServiceRequest all;
  all.ServiceName = "handler";
  // Left at zero on purpose of no special value: the identifier is written even then, so this
  // request still has a body to compare.
  GetByAppEUIRequest by_eui;
  GetByGatewayIDRequest by_gw;
  by_gw.GatewayID = "gw1";
  struct Row {
    std::string method;
    Bytes request;
    // The lambdas drop the differing reply types and keep the error, so that one loop can run all
    // rows. They capture by reference and must not outlive this test's locals.
    std::function<Error()> call;
  };
  const std::vector<Row> rows = {
      {"AddMetadata", Encode(md), [&] { return client_->AddMetadata(ctx, md).error(); }},
      {"Announce", Encode(ann), [&] { return client_->Announce(ctx, ann).error(); }},
      {"DeleteMetadata", Encode(md), [&] { return client_->DeleteMetadata(ctx, md).error(); }},
      {"Get", Encode(get), [&] { return client_->Get(ctx, get).error(); }},
      {"GetAll", Encode(all), [&] { return client_->GetAll(ctx, all).error(); }},
      {"GetByAppEUI", Encode(by_eui), [&] { return client_->GetByAppEUI(ctx, by_eui).error(); }},
      {"GetByGatewayID",
       Encode(by_gw),
       [&] { return client_->GetByGatewayID(ctx, by_gw).error(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    const std::string full = "/discovery.Discovery/" + row.method;
    // An empty body is a valid encoding for each reply type used here, with its fields left unset,
    // so the same script serves every row.
    server_->Script(full, Reply::Message({}));
    // The server outlives a row, so without this the count below would include the calls of
    // earlier rows.
    server_->ClearCalls();
    EXPECT_FALSE(row.call());
    auto calls = server_->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, full);
    EXPECT_EQ(calls[0].requests, std::vector<Bytes>{row.request});
  }
}

TEST_F(DiscoveryClientTest, FailedLookupReturnsNoAnnouncementOnlyTheError) {
  server_->Script("/discovery.Discovery/GetByAppID",
                  Reply::Status(GrpcCode::kNotFound, "application not found"));
  GetByAppIDRequest req;
  req.AppID = "nope";
  auto reply = client_->GetByAppID(context::Context(), req);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().Text(), "rpc error: code = NotFound desc = application not found");
}

}  // namespace
}  // namespace trevalon::api::discovery
