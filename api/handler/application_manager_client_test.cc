/*
 * Runs the application manager client against a scripted test server and checks what crosses the
 * connection. The fixture supplies the client and server, and records the last call's error and
 * option count. Each test scripts a reply for a full method name, makes the call, then inspects
 * the recorded calls or the returned result. The last test goes without the fixture to cover a
 * client that has no connection.
 */
#include "api/handler/application_manager_client.h"

#include <gtest/gtest.h>

#include <functional>

#include "api/handler/init.h"
#include "testing/grpcserver/client_stub_fixture.h"

namespace trevalon::api::handler {
namespace {

using trevalon::testkit::grpcserver::Bytes;
using trevalon::testkit::grpcserver::Encode;
using trevalon::testkit::grpcserver::Reply;

using ApplicationManagerClientTest =
    testkit::grpcserver::ClientStubTest<Init, NewApplicationManagerClient>;

// A table drives all eleven operations through the same check, so a method path attached to the
// wrong operation, or a request encoded differently, fails in the row that names it.
TEST_F(ApplicationManagerClientTest, EachOperationReachesExactlyItsMethodWithTheRequestBytes) {
  ApplicationIdentifier app_id;
  app_id.AppID = "app1";
  DeviceIdentifier dev_id;
  dev_id.AppID = "app1";
  dev_id.DevID = "dev1";
  Application app;
  app.AppID = "app1";
  app.PayloadFormat = "custom";
  Device dev;
  dev.AppID = "app1";
  dev.DevID = "dev1";
  DeviceList list;
  list.Devices.push_back(dev);
  DryDownlinkMessage dry_down;
  DryUplinkMessage dry_up;
  SimulatedUplinkMessage sim;
  context::Context ctx;

  struct Row {
    std::string method;
    Bytes request;
    Bytes reply;
    // Calls the operation and checks its reply; returns the call's error.
    std::function<Error()> call;
  };
  // Zero bytes are a valid encoding of a message whose fields are all unset, so this serves as the
  // reply for Empty and for the dry-run results alike.
  const Bytes none;
  const std::vector<Row> rows = {
      {"DeleteApplication",
       Encode(app_id),
       none,
       [&] { return client_->DeleteApplication(ctx, app_id).error(); }},
      {"DeleteDevice",
       Encode(dev_id),
       none,
       [&] { return client_->DeleteDevice(ctx, dev_id).error(); }},
      {"DryDownlink",
       Encode(dry_down),
       none,
       [&] { return client_->DryDownlink(ctx, dry_down).error(); }},
      {"DryUplink", Encode(dry_up), none, [&] { return client_->DryUplink(ctx, dry_up).error(); }},
      {"GetApplication",
       Encode(app_id),
       Encode(app),
       [&] {
         // Replies with content are decoded and one field is checked. The guard keeps a failed
         // call from being dereferenced; its error is returned and fails the row below.
         auto r = client_->GetApplication(ctx, app_id);
         if (r.ok()) {
           EXPECT_EQ(r->PayloadFormat, "custom");
         }
         return r.error();
       }},
      {"GetDevice",
       Encode(dev_id),
       Encode(dev),
       [&] {
         auto r = client_->GetDevice(ctx, dev_id);
         if (r.ok()) {
           EXPECT_EQ(r->DevID, "dev1");
         }
         return r.error();
       }},
      {"GetDevicesForApplication",
       Encode(app_id),
       Encode(list),
       [&] {
         auto r = client_->GetDevicesForApplication(ctx, app_id);
         if (r.ok()) {
           EXPECT_EQ(r->Devices.size(), 1u);
         }
         return r.error();
       }},
      {"RegisterApplication",
       Encode(app_id),
       none,
       [&] { return client_->RegisterApplication(ctx, app_id).error(); }},
      {"SetApplication",
       Encode(app),
       none,
       [&] { return client_->SetApplication(ctx, app).error(); }},
      {"SetDevice", Encode(dev), none, [&] { return client_->SetDevice(ctx, dev).error(); }},
      {"SimulateUplink",
       Encode(sim),
       none,
       [&] { return client_->SimulateUplink(ctx, sim).error(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    const std::string full = "/handler.ApplicationManager/" + row.method;
    server_->Script(full, Reply::Message(row.reply));
    // Clearing the log per row makes the count of one below refer to this row's call alone.
    server_->ClearCalls();
    EXPECT_FALSE(row.call());
    auto calls = server_->Calls();
    // This must stop the test on failure, since the next lines index the first call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, full);
    EXPECT_EQ(calls[0].requests, std::vector<Bytes>{row.request});
  }
}

TEST_F(ApplicationManagerClientTest, EmptyRequestAndEmptyReply) {
  server_->Script("/handler.ApplicationManager/RegisterApplication", Reply::Message({}));
  auto reply = client_->RegisterApplication(context::Context(), ApplicationIdentifier());
  ASSERT_TRUE(reply.ok()) << reply.error().Text();
  // An empty message is still sent: the server sees one request of zero bytes, not an absence of
  // requests.
  EXPECT_EQ(server_->Calls().at(0).requests, std::vector<Bytes>{Bytes{}});
}

TEST_F(ApplicationManagerClientTest, FailedCallReturnsNoReplyAndTheLibrarysErrorUnchanged) {
  server_->Script("/handler.ApplicationManager/GetDevice",
                  Reply::Status(GrpcCode::kNotFound, "device not found"));
  DeviceIdentifier id;
  id.AppID = "app1";
  id.DevID = "nope";
  auto reply = client_->GetDevice(context::Context(), id);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), last_error_);  // the very error the call layer returned
  EXPECT_EQ(reply.error().Text(), "rpc error: code = NotFound desc = device not found");
  // Besides its text, the error keeps the status in structured form, so callers can branch on the
  // code instead of parsing the message.
  ASSERT_TRUE(reply.error().Status().has_value());
  EXPECT_EQ(reply.error().Status()->code, GrpcCode::kNotFound);
}

TEST_F(ApplicationManagerClientTest, CallOptionsReachTheCallInTheCallersOrder) {
  server_->Script("/handler.ApplicationManager/GetApplication", Reply::Message({}));
  std::vector<int> order;
  // Each option's hook appends its own number when it runs, so the vector records both that the
  // hooks ran and in which order.
  rpc::CallOptions opts = {
      rpc::CallOption{nullptr, [&](const ::grpc::ClientContext&) { order.push_back(1); }},
      rpc::CallOption{nullptr, [&](const ::grpc::ClientContext&) { order.push_back(2); }}};
  ASSERT_TRUE(client_->GetApplication(context::Context(), ApplicationIdentifier(), opts).ok());
  EXPECT_EQ(last_opts_, 2u);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // A later call without options reports zero, so options belong to one call and do not stay with
  // the client.
  ASSERT_TRUE(client_->GetApplication(context::Context(), ApplicationIdentifier()).ok());
  EXPECT_EQ(last_opts_, 0u);
}

// Creating a client on a null connection succeeds; the failure appears when a call is made, as an
// ordinary error result rather than a crash.
TEST(ApplicationManagerClient, WithoutAConnectionCallsFail) {
  auto client = NewApplicationManagerClient(nullptr);
  auto reply = client->GetDevice(context::Context(), DeviceIdentifier());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), rpc::ErrClientConnClosing());
}

}  // namespace
}  // namespace trevalon::api::handler
