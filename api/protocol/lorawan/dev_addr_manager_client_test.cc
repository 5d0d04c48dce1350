/*
 * Runs the client against a scripted server and checks both directions: the method path and
 * request bytes that the server recorded, and the reply or error that the caller gets. The fixture
 * takes the package's Init and the client factory as parameters. A script has to be in place
 * before the call it answers.
 */
#include "api/protocol/lorawan/dev_addr_manager_client.h"

#include <gtest/gtest.h>

#include "api/protocol/lorawan/init.h"
#include "testing/grpcserver/client_stub_fixture.h"

namespace trevalon::api::protocol::lorawan {
namespace {

using trevalon::testkit::grpcserver::Bytes;
using trevalon::testkit::grpcserver::Reply;

using DevAddrManagerClientTest = testkit::grpcserver::ClientStubTest<Init, NewDevAddrManagerClient>;

TEST_F(DevAddrManagerClientTest, GetDevAddrSendsTheUsagesAndReturnsTheAddress) {
  // Field 1 (0x0A) carries four bytes, the address 26011BE7.
  server_->Script("/lorawan.DevAddrManager/GetDevAddr",
                  Reply::Message({0x0A, 0x04, 0x26, 0x01, 0x1B, 0xE7}));
  DevAddrRequest req;
  req.Usage = {"abp", ""};
  auto reply = client_->GetDevAddr(context::Context(), req);
  ASSERT_TRUE(reply.ok()) << reply.error().Text();
  EXPECT_EQ(reply->DevAddr.String(), "26011BE7");
  auto calls = server_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "/lorawan.DevAddrManager/GetDevAddr");
  // The empty usage is still sent, as 0A 00, so the server sees two entries.
  EXPECT_EQ(calls[0].requests, (std::vector<Bytes>{{0x0A, 0x03, 'a', 'b', 'p', 0x0A, 0x00}}));
}

TEST_F(DevAddrManagerClientTest, GetPrefixesWithTheEmptyRequest) {
  // The outer length 5 covers one mapping, whose own field 1 holds the three characters "26/".
  server_->Script("/lorawan.DevAddrManager/GetPrefixes",
                  Reply::Message({0x0A, 0x05, 0x0A, 0x03, '2', '6', '/'}));
  auto reply = client_->GetPrefixes(context::Context(), PrefixesRequest());
  ASSERT_TRUE(reply.ok()) << reply.error().Text();
  ASSERT_EQ(reply->Prefixes.size(), 1u);
  EXPECT_EQ(reply->Prefixes[0].Prefix, "26/");
  auto calls = server_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "/lorawan.DevAddrManager/GetPrefixes");
  // One request of zero bytes was sent, which differs from no request at all.
  EXPECT_EQ(calls[0].requests, std::vector<Bytes>{Bytes{}});
}

TEST_F(DevAddrManagerClientTest, FailedCallReturnsTheStatusAndNoReply) {
  server_->Script("/lorawan.DevAddrManager/GetDevAddr",
                  Reply::Status(GrpcCode::kUnavailable, "no prefixes left"));
  auto reply = client_->GetDevAddr(context::Context(), DevAddrRequest());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().Text(), "rpc error: code = Unavailable desc = no prefixes left");
}

TEST_F(DevAddrManagerClientTest, AReplyThatDoesNotDecodeFailsWithItsDecodingText) {
  // The server answers normally, but an address needs four bytes and gets three, so the failure
  // arises in the client and surfaces as Internal.
  server_->Script("/lorawan.DevAddrManager/GetDevAddr", Reply::Message({0x0A, 0x03, 1, 2, 3}));
  auto reply = client_->GetDevAddr(context::Context(), DevAddrRequest());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().Text(),
            "rpc error: code = Internal desc = grpc: failed to unmarshal the received message: "
            "vkl/core: Invalid length for DevAddr");
}

}  // namespace
}  // namespace trevalon::api::protocol::lorawan
