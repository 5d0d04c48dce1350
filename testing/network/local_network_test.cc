/*
 * Drives a local network from outside through the generated gRPC stubs and compares the replies
 * with what LocalHandler reports in-process. The fixture starts a network with one handler, two
 * applications and three devices in the first, and the tests of special handler options start a
 * network of their own. A client first asks discovery for an application, then takes the handler's
 * address and trusted certificate from the announcement, so most handler tests exercise discovery
 * and TLS too. Each call needs its own context, with the access key as metadata.
 */
#include "testing/network/local_network.h"

#include <google/protobuf/util/message_differencer.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "api/discovery/discovery.grpc.pb.h"
#include "api/handler/handler.grpc.pb.h"

namespace trevalon::testkit::network {
namespace {

using ::google::protobuf::util::MessageDifferencer;
using ::grpc::StatusCode;

// A gRPC deadline is a point in time, not a duration, so it is computed anew for each context. A
// server that hangs then fails the call after ten seconds instead of blocking the test run.
std::chrono::system_clock::time_point Soon() {
  return std::chrono::system_clock::now() + std::chrono::seconds(10);
}

// A client of the network made of the generated stubs, as an independent peer of the servers.
class Client {
 public:
  // Creating the channel connects to nothing yet; an untrusted certificate or an unreachable
  // server shows up only in the status of the first call.
  explicit Client(const LocalNetwork& net) {
    ::grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = net.CACertificate();
    discovery_ = ::discovery::Discovery::NewStub(
        ::grpc::CreateChannel(net.DiscoveryAddress(), ::grpc::SslCredentials(tls)));
  }

  ::grpc::Status Lookup(const std::string& app_id, ::discovery::Announcement* out) {
    ::grpc::ClientContext ctx;
    ctx.set_deadline(Soon());
    ::discovery::GetByAppIDRequest req;
    req.set_app_id(app_id);
    return discovery_->GetByAppID(&ctx, req, out);
  }

  // Connects to the first announced address, trusting only the announced certificate.
  std::unique_ptr<::handler::ApplicationManager::Stub> Handler(const std::string& app_id) {
    ::discovery::Announcement a;
    auto status = Lookup(app_id, &a);
    // The function returns a value, so a fatal ASSERT cannot be used here. After a failed lookup
    // it goes on with an empty announcement, and the calls on the returned stub fail as well.
    EXPECT_TRUE(status.ok()) << status.error_message();
    ::grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = a.certificate();
    auto address = a.net_address().substr(0, a.net_address().find(','));
    return ::handler::ApplicationManager::NewStub(
        ::grpc::CreateChannel(address, ::grpc::SslCredentials(tls)));
  }

  ::discovery::Discovery::Stub& Discovery() { return *discovery_; }

 private:
  std::unique_ptr<::discovery::Discovery::Stub> discovery_;
};

// Context for a single call: gRPC forbids using a ClientContext twice, so the tests make a new
// Call for each request. The deadline runs from construction, so make it shortly before the call.
struct Call {
  explicit Call(const std::string& key) {
    ctx.set_deadline(Soon());
    // An empty key sends no "key" metadata at all, which is what the "no key" row of
    // ChecksTheAccessKey needs; an entry with an empty value would be a different request.
    if (!key.empty()) ctx.AddMetadata("key", key);
  }
  ::grpc::ClientContext ctx;
};

::handler::DeviceIdentifier ID(const std::string& app_id, const std::string& dev_id) {
  ::handler::DeviceIdentifier id;
  id.set_app_id(app_id);
  id.set_dev_id(dev_id);
  return id;
}

// googletest makes a new fixture object for each test, so every test has its own network, registry
// and call counts, and exact counts such as 1u hold whatever ran before.
class LocalNetworkTest : public ::testing::Test {
 protected:
  // The applications come before the devices because PutDevice fails for an unknown application. A
  // failed ASSERT here returns from SetUp, and googletest then skips the test body, so no test
  // runs with a null handler_.
  void SetUp() override {
    auto started = LocalNetwork::Start();
    ASSERT_TRUE(started.ok()) << started.error().Text();
    net_ = std::move(*started);
    auto h = net_->AddHandler();
    ASSERT_TRUE(h.ok()) << h.error().Text();
    handler_ = *h;
    handler_->AddApplication("app-one", "key-one");
    handler_->AddApplication("app-two", "key-two");
    devices_ = MakeDevices("app-one", 3);
    // An Error converts to true when it holds a failure, so ASSERT_FALSE means that the device was
    // stored.
    for (const auto& d : devices_) ASSERT_FALSE(handler_->PutDevice(d));
    client_ = std::make_unique<Client>(*net_);
  }

  // The network owns the handler, so handler_ is valid only as long as net_. Members are destroyed
  // in reverse order, which lets the client go before the servers it talks to.
  std::unique_ptr<LocalNetwork> net_;
  LocalHandler* handler_ = nullptr;
  std::vector<::handler::Device> devices_;
  std::unique_ptr<Client> client_;
};

TEST_F(LocalNetworkTest, WritesTheCAFile) {
  std::ifstream in(net_->CAFile());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), net_->CACertificate());
}

// Both applications share the handler's one announcement: a lookup of app-two also returns the
// entry of app-one, in the order in which they were added.
TEST_F(LocalNetworkTest, DiscoveryAnnouncesTheHandlerWithItsCertificate) {
  ::discovery::Announcement a;
  auto status = client_->Lookup("app-two", &a);
  ASSERT_TRUE(status.ok()) << status.error_message();
  EXPECT_EQ(a.id(), handler_->ID());
  EXPECT_EQ(a.service_name(), "handler");
  EXPECT_EQ(a.net_address(), handler_->Address());
  EXPECT_EQ(a.certificate(), handler_->ServedCertificate());
  // Fatal, because the indexed reads below are out of range with fewer entries.
  ASSERT_EQ(a.metadata_size(), 2);
  EXPECT_EQ(a.metadata(0).app_id(), "app-one");
  EXPECT_EQ(a.metadata(1).app_id(), "app-two");
}

TEST_F(LocalNetworkTest, DiscoveryDoesNotKnowOtherApplications) {
  ::discovery::Announcement a;
  auto status = client_->Lookup("app-three", &a);
  EXPECT_EQ(status.error_code(), StatusCode::NOT_FOUND);
  EXPECT_EQ(status.error_message(), "application not found");
}

// A second network makes its own CA, so a client that trusts only that one cannot complete the
// handshake with this discovery server. The shorter deadline bounds the wait, and the test accepts
// any failing status.
TEST_F(LocalNetworkTest, DiscoveryRefusesAClientThatDoesNotTrustTheCA) {
  auto other = LocalNetwork::Start();
  ASSERT_TRUE(other.ok());
  ::grpc::SslCredentialsOptions tls;
  tls.pem_root_certs = (*other)->CACertificate();
  auto stub = ::discovery::Discovery::NewStub(
      ::grpc::CreateChannel(net_->DiscoveryAddress(), ::grpc::SslCredentials(tls)));
  ::grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(3));
  ::discovery::GetByAppIDRequest req;
  req.set_app_id("app-one");
  ::discovery::Announcement a;
  EXPECT_FALSE(stub->GetByAppID(&ctx, req, &a).ok());
}

// Walks through the three outcomes of the token check: no token is UNAUTHENTICATED, a wrong one is
// PERMISSION_DENIED, and the right one stores the announcement.
TEST_F(LocalNetworkTest, DiscoveryChangesNeedTheAdminToken) {
  ::discovery::Announcement a;
  a.set_id("router-1");
  a.set_service_name("router");
  {
    ::grpc::ClientContext ctx;
    ::google::protobuf::Empty empty;
    auto status = client_->Discovery().Announce(&ctx, a, &empty);
    EXPECT_EQ(status.error_code(), StatusCode::UNAUTHENTICATED);
  }
  {
    ::grpc::ClientContext ctx;
    ctx.AddMetadata("token", "wrong");
    ::google::protobuf::Empty empty;
    auto status = client_->Discovery().Announce(&ctx, a, &empty);
    EXPECT_EQ(status.error_code(), StatusCode::PERMISSION_DENIED);
  }
  {
    ::grpc::ClientContext ctx;
    ctx.AddMetadata("token", net_->AdminToken());
    ::google::protobuf::Empty empty;
    auto status = client_->Discovery().Announce(&ctx, a, &empty);
    EXPECT_TRUE(status.ok()) << status.error_message();
  }
  ::grpc::ClientContext ctx;
  ::discovery::GetServiceRequest req;
  req.set_service_name("router");
  ::discovery::AnnouncementsResponse all;
  // Reading needs no token. The fixture's own handler is announced under the service name
  // "handler", so the filter on "router" leaves exactly one entry.
  ASSERT_TRUE(client_->Discovery().GetAll(&ctx, req, &all).ok());
  ASSERT_EQ(all.services_size(), 1);
  EXPECT_EQ(all.services(0).id(), "router-1");
}

// SetUp stores device-1, device-2 and device-3 in that order, which is also their ID order, so the
// list can be compared with devices_ by position.
TEST_F(LocalNetworkTest, ListsTheDevicesOfAnApplicationInIDOrder) {
  auto stub = client_->Handler("app-one");
  Call call("key-one");
  ::handler::ApplicationIdentifier app;
  app.set_app_id("app-one");
  ::handler::DeviceList list;
  auto status = stub->GetDevicesForApplication(&call.ctx, app, &list);
  ASSERT_TRUE(status.ok()) << status.error_message();
  ASSERT_EQ(list.devices_size(), 3);
  for (int i = 0; i < 3; ++i) {
    // Protobuf messages have no equality operator; MessageDifferencer compares them field by
    // field, nested LoRaWAN part included.
    EXPECT_TRUE(MessageDifferencer::Equals(list.devices(i), devices_[static_cast<std::size_t>(i)]));
  }
  EXPECT_EQ(handler_->Calls("GetDevicesForApplication"), 1u);
}

// Limit and offset travel as text in the metadata, not in the request message. The offset counts
// from zero: offset 1 skips device-1, and limit 1 then leaves device-2 alone.
TEST_F(LocalNetworkTest, PagesTheListWithLimitAndOffset) {
  auto stub = client_->Handler("app-one");
  Call call("key-one");
  call.ctx.AddMetadata("limit", "1");
  call.ctx.AddMetadata("offset", "1");
  ::handler::ApplicationIdentifier app;
  app.set_app_id("app-one");
  ::handler::DeviceList list;
  ASSERT_TRUE(stub->GetDevicesForApplication(&call.ctx, app, &list).ok());
  ASSERT_EQ(list.devices_size(), 1);
  EXPECT_EQ(list.devices(0).dev_id(), "device-2");
}

TEST(LocalHandlerTest, RefusesAReplyLargerThanItsLimit) {
  auto net = LocalNetwork::Start();
  ASSERT_TRUE(net.ok()) << net.error().Text();
  // The devices are made before the handler because its reply limit is computed from the encoded
  // size of a page that holds the first of them.
  const auto devices = MakeDevices("app-one", 3);
  ::handler::DeviceList page;
  *page.add_devices() = devices[0];
  // Room for a page of one device, not for all three.
  auto h = (*net)->AddHandler({.max_reply_bytes = page.ByteSizeLong() + 16});
  ASSERT_TRUE(h.ok()) << h.error().Text();
  (*h)->AddApplication("app-one", "key-one");
  for (const auto& d : devices) ASSERT_FALSE((*h)->PutDevice(d));
  Client client(**net);
  auto stub = client.Handler("app-one");
  ::handler::ApplicationIdentifier app;
  app.set_app_id("app-one");
  {
    Call call("key-one");
    ::handler::DeviceList list;
    EXPECT_EQ(stub->GetDevicesForApplication(&call.ctx, app, &list).error_code(),
              StatusCode::RESOURCE_EXHAUSTED);
  }
  // The same stub works again after the refusal. With limit 1 the reply holds only device-1, the
  // very device that was measured, so it fits with 16 bytes to spare.
  Call call("key-one");
  call.ctx.AddMetadata("limit", "1");
  ::handler::DeviceList list;
  auto status = stub->GetDevicesForApplication(&call.ctx, app, &list);
  ASSERT_TRUE(status.ok()) << status.error_message();
  EXPECT_EQ(list.devices_size(), 1);
}

// Each row pairs an application and a key with the exact status that GetDevice must return,
// message included, since clients may show or compare that text.
TEST_F(LocalNetworkTest, ChecksTheAccessKey) {
  struct Row {
    const char* name;
    std::string app_id;
    std::string key;
    StatusCode code;
    std::string message;
  };
  // The wrong key is a valid one, but of app-two, so the row shows that a key opens only its own
  // application.
  const Row rows[] = {
      {"no key", "app-one", "", StatusCode::UNAUTHENTICATED, "no access key given"},
      {"wrong key",
       "app-one",
       "key-two",
       StatusCode::PERMISSION_DENIED,
       "permission denied: invalid access key"},
      {"unknown application",
       "app-nine",
       "key-one",
       StatusCode::NOT_FOUND,
       "application not found"},
      {"malformed application ID",
       "App One",
       "key-one",
       StatusCode::INVALID_ARGUMENT,
       "AppID not valid: has wrong format. IDs can contain lowercase letters, numbers, dashes and "
       "underscores and should have a maximum length of 36"},
  };
  // One stub serves all rows. Discovery has no announcement for app-nine or "App One", so they
  // could not be looked up; only the request names them.
  auto stub = client_->Handler("app-one");
  for (const auto& row : rows) {
    // Adds the row's name to any failure message inside the loop.
    SCOPED_TRACE(row.name);
    Call call(row.key);
    ::handler::Device reply;
    auto status = stub->GetDevice(&call.ctx, ID(row.app_id, "device-1"), &reply);
    EXPECT_EQ(status.error_code(), row.code);
    EXPECT_EQ(status.error_message(), row.message);
  }
}

// Takes one device through its whole life over the wire: set, read back, delete, and then
// NOT_FOUND for both a second read and a second delete. FindDevice and Devices look into the
// registry directly in between, to check the stored state apart from the replies.
TEST_F(LocalNetworkTest, GetsSetsAndDeletesDevices) {
  auto stub = client_->Handler("app-two");
  auto device = devices_[0];
  // The application ID stands both in the outer record and in its LoRaWAN part, so both are
  // changed to keep the record consistent. This works on a copy; devices_ stays as it was.
  device.set_app_id("app-two");
  device.mutable_lorawan_device()->set_app_id("app-two");
  {
    Call call("key-two");
    ::google::protobuf::Empty empty;
    auto status = stub->SetDevice(&call.ctx, device, &empty);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  auto stored = handler_->FindDevice("app-two", device.dev_id());
  ASSERT_TRUE(stored);
  EXPECT_TRUE(MessageDifferencer::Equals(*stored, device));
  {
    Call call("key-two");
    ::handler::Device got;
    ASSERT_TRUE(stub->GetDevice(&call.ctx, ID("app-two", device.dev_id()), &got).ok());
    EXPECT_TRUE(MessageDifferencer::Equals(got, device));
  }
  {
    Call call("key-two");
    ::google::protobuf::Empty empty;
    ASSERT_TRUE(stub->DeleteDevice(&call.ctx, ID("app-two", device.dev_id()), &empty).ok());
  }
  EXPECT_TRUE(handler_->Devices("app-two").empty());
  {
    Call call("key-two");
    ::handler::Device got;
    auto status = stub->GetDevice(&call.ctx, ID("app-two", device.dev_id()), &got);
    EXPECT_EQ(status.error_code(), StatusCode::NOT_FOUND);
    EXPECT_EQ(status.error_message(), "device not found");
  }
  {
    Call call("key-two");
    ::google::protobuf::Empty empty;
    auto status = stub->DeleteDevice(&call.ctx, ID("app-two", device.dev_id()), &empty);
    EXPECT_EQ(status.error_code(), StatusCode::NOT_FOUND);
  }
  // Refused calls count too: GetDevice ran once with success and once with NOT_FOUND, and so did
  // DeleteDevice. The direct registry reads add nothing.
  EXPECT_EQ(handler_->Calls("SetDevice"), 1u);
  EXPECT_EQ(handler_->Calls("GetDevice"), 2u);
  EXPECT_EQ(handler_->Calls("DeleteDevice"), 2u);
}

// Two records must be refused: one with no LoRaWAN part, and one whose outer ID is device-1 while
// its LoRaWAN part says device-9.
TEST_F(LocalNetworkTest, RefusesDevicesWithoutOrWithAnotherLoRaWANPart) {
  auto stub = client_->Handler("app-one");
  auto without = devices_[0];
  without.clear_lorawan_device();
  auto other = devices_[0];
  other.mutable_lorawan_device()->set_dev_id("device-9");
  for (const auto* device : {&without, &other}) {
    Call call("key-one");
    ::google::protobuf::Empty empty;
    EXPECT_EQ(stub->SetDevice(&call.ctx, *device, &empty).error_code(),
              StatusCode::INVALID_ARGUMENT);
  }
}

// Each operation gets its own status code and message, so a failure delivered for the wrong
// operation would show at once.
TEST_F(LocalNetworkTest, FailsInjectedOperationsOfOneDeviceOnly) {
  handler_->InjectFailure(
      "app-one", "device-2", DeviceOperation::kGet, StatusCode::UNAVAILABLE, "get refused");
  handler_->InjectFailure(
      "app-one", "device-2", DeviceOperation::kSet, StatusCode::INTERNAL, "set refused");
  handler_->InjectFailure("app-one",
                          "device-2",
                          DeviceOperation::kDelete,
                          StatusCode::FAILED_PRECONDITION,
                          "delete refused");
  auto stub = client_->Handler("app-one");
  {
    Call call("key-one");
    ::handler::Device got;
    auto status = stub->GetDevice(&call.ctx, ID("app-one", "device-2"), &got);
    EXPECT_EQ(status.error_code(), StatusCode::UNAVAILABLE);
    EXPECT_EQ(status.error_message(), "get refused");
  }
  {
    Call call("key-one");
    ::google::protobuf::Empty empty;
    auto status = stub->SetDevice(&call.ctx, devices_[1], &empty);
    EXPECT_EQ(status.error_code(), StatusCode::INTERNAL);
    EXPECT_EQ(status.error_message(), "set refused");
  }
  {
    Call call("key-one");
    ::google::protobuf::Empty empty;
    auto status = stub->DeleteDevice(&call.ctx, ID("app-one", "device-2"), &empty);
    EXPECT_EQ(status.error_code(), StatusCode::FAILED_PRECONDITION);
    EXPECT_EQ(status.error_message(), "delete refused");
  }
  {
    // Another device of the same application must stay readable while the failures are in force.
    Call call("key-one");
    ::handler::Device got;
    EXPECT_TRUE(stub->GetDevice(&call.ctx, ID("app-one", "device-1"), &got).ok());
  }
  // The refused delete must leave the registry alone, so all three devices are still there.
  EXPECT_EQ(handler_->Devices("app-one").size(), 3u);
  handler_->ClearFailures();
  Call call("key-one");
  ::handler::Device got;
  EXPECT_TRUE(stub->GetDevice(&call.ctx, ID("app-one", "device-2"), &got).ok());
}

// LastMetadata returns a list because gRPC allows a metadata key to occur more than once in a
// call. The access key is recorded like any other entry.
TEST_F(LocalNetworkTest, KeepsTheMetadataOfTheLastCall) {
  auto stub = client_->Handler("app-one");
  Call call("key-one");
  call.ctx.AddMetadata("service-name", "device-trevalon");
  ::handler::Device got;
  ASSERT_TRUE(stub->GetDevice(&call.ctx, ID("app-one", "device-1"), &got).ok());
  EXPECT_EQ(handler_->LastMetadata("GetDevice", "service-name"),
            std::vector<std::string>{"device-trevalon"});
  EXPECT_EQ(handler_->LastMetadata("GetDevice", "key"), std::vector<std::string>{"key-one"});
}

// The steps build on each other: set and read the application, fail to register it while it
// exists, delete it, find it gone, then register it again.
TEST_F(LocalNetworkTest, ManagesApplications) {
  auto stub = client_->Handler("app-two");
  {
    Call call("key-two");
    ::handler::Application app;
    app.set_app_id("app-two");
    app.set_payload_format("custom");
    app.set_decoder("function Decoder() {}");
    ::google::protobuf::Empty empty;
    ASSERT_TRUE(stub->SetApplication(&call.ctx, app, &empty).ok());
  }
  {
    Call call("key-two");
    ::handler::ApplicationIdentifier id;
    id.set_app_id("app-two");
    ::handler::Application app;
    ASSERT_TRUE(stub->GetApplication(&call.ctx, id, &app).ok());
    EXPECT_EQ(app.payload_format(), "custom");
  }
  {
    Call call("key-two");
    ::handler::ApplicationIdentifier id;
    id.set_app_id("app-two");
    ::google::protobuf::Empty empty;
    EXPECT_EQ(stub->RegisterApplication(&call.ctx, id, &empty).error_code(),
              StatusCode::ALREADY_EXISTS);
  }
  {
    Call call("key-two");
    ::handler::ApplicationIdentifier id;
    id.set_app_id("app-two");
    ::google::protobuf::Empty empty;
    ASSERT_TRUE(stub->DeleteApplication(&call.ctx, id, &empty).ok());
  }
  {
    Call call("key-two");
    ::handler::ApplicationIdentifier id;
    id.set_app_id("app-two");
    ::handler::Application app;
    EXPECT_EQ(stub->GetApplication(&call.ctx, id, &app).error_code(), StatusCode::NOT_FOUND);
  }
  Call call("key-two");
  ::handler::ApplicationIdentifier id;
  id.set_app_id("app-two");
  ::google::protobuf::Empty empty;
  // Deleting the application does not take its access key away: the same key still passes the
  // check and the registration succeeds.
  EXPECT_TRUE(stub->RegisterApplication(&call.ctx, id, &empty).ok());
}

// Both applications hold a device-1 here, so the test also shows that devices are kept apart by
// application and not by DevID alone.
TEST_F(LocalNetworkTest, RemovesTheDevicesOfOneApplication) {
  auto other = devices_[0];
  other.set_app_id("app-two");
  other.mutable_lorawan_device()->set_app_id("app-two");
  ASSERT_FALSE(handler_->PutDevice(other));
  handler_->RemoveDevices("app-one");
  EXPECT_TRUE(handler_->Devices("app-one").empty());
  EXPECT_EQ(handler_->Devices("app-two").size(), 1u);
}

// One deletion must give exactly one callback, and it must have run by the time the client has its
// reply, because the count is read right after the call.
TEST_F(LocalNetworkTest, CallsTheChangeCallback) {
  int changes = 0;
  handler_->OnChange([&] { ++changes; });
  auto stub = client_->Handler("app-one");
  Call call("key-one");
  ::google::protobuf::Empty empty;
  ASSERT_TRUE(stub->DeleteDevice(&call.ctx, ID("app-one", "device-3"), &empty).ok());
  EXPECT_EQ(changes, 1);
  // The lambda refers to the local counter, while the handler lives until the fixture is
  // destroyed, so the callback is removed before the counter goes out of scope.
  handler_->OnChange(nullptr);
}

// Nothing needs to listen on the extra address. The client uses only the first part of the
// announced text, so the listing still reaches the real server.
TEST(LocalNetwork, AnnouncesExtraAddressesAfterTheServedOne) {
  auto net = LocalNetwork::Start();
  ASSERT_TRUE(net.ok()) << net.error().Text();
  auto h = (*net)->AddHandler({.extra_addresses = {"127.0.0.1:1"}});
  ASSERT_TRUE(h.ok());
  (*h)->AddApplication("app-one", "k");
  Client client(**net);
  ::discovery::Announcement a;
  ASSERT_TRUE(client.Lookup("app-one", &a).ok());
  EXPECT_EQ(a.net_address(), (*h)->Address() + ",127.0.0.1:1");
  auto stub = client.Handler("app-one");
  Call call("k");
  ::handler::ApplicationIdentifier app;
  app.set_app_id("app-one");
  ::handler::DeviceList list;
  EXPECT_TRUE(stub->GetDevicesForApplication(&call.ctx, app, &list).ok());
}

// The client trusts only the announced certificate, so the handshake fails and the request never
// gets to the service, which is why the call count stays at zero.
TEST(LocalNetwork, CanServeAnotherCertificateThanTheAnnouncedOne) {
  auto net = LocalNetwork::Start();
  ASSERT_TRUE(net.ok()) << net.error().Text();
  auto h = (*net)->AddHandler({.serve_other_certificate = true});
  ASSERT_TRUE(h.ok());
  (*h)->AddApplication("app-one", "k");
  EXPECT_NE((*h)->AnnouncedCertificate(), (*h)->ServedCertificate());
  Client client(**net);
  auto stub = client.Handler("app-one");
  Call call("k");
  // Replaces the ten seconds set by Call; a deadline has to be set before the call starts.
  call.ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(3));
  ::handler::ApplicationIdentifier app;
  app.set_app_id("app-one");
  ::handler::DeviceList list;
  EXPECT_FALSE(stub->GetDevicesForApplication(&call.ctx, app, &list).ok());
  EXPECT_EQ((*h)->Calls("GetDevicesForApplication"), 0u);
}

TEST(LocalNetwork, KeepsItsStateDirectoryWhenGivenOne) {
  // The process ID in the name keeps test processes that run at the same time out of each other's
  // directory.
  auto dir = std::filesystem::temp_directory_path() / ("localnet-test-" + std::to_string(getpid()));
  {
    // The inner scope destroys the network before the file is looked for. A directory given by the
    // caller outlives the network, so the test removes it itself.
    auto net = LocalNetwork::Start({.state_dir = dir});
    ASSERT_TRUE(net.ok()) << net.error().Text();
    EXPECT_EQ((*net)->CAFile(), dir / "ca.pem");
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "ca.pem"));
  std::filesystem::remove_all(dir);
}

// Lengths are in raw bytes, not hex digits: 8 for an EUI, 4 for a device address, 16 for a key.
// The devices share one application EUI and differ in their device EUI.
TEST(MakeDevices, MakesCompleteRecordsWithDistinctEUIs) {
  auto devices = MakeDevices("app-one", 2, "sensor-");
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].dev_id(), "sensor-1");
  EXPECT_EQ(devices[1].dev_id(), "sensor-2");
  for (const auto& d : devices) {
    const auto& lw = d.lorawan_device();
    EXPECT_EQ(lw.app_id(), "app-one");
    EXPECT_EQ(lw.dev_id(), d.dev_id());
    EXPECT_EQ(lw.app_eui().size(), 8u);
    EXPECT_EQ(lw.dev_eui().size(), 8u);
    EXPECT_EQ(lw.dev_addr().size(), 4u);
    EXPECT_EQ(lw.app_key().size(), 16u);
    EXPECT_NE(lw.last_seen(), 0);
    EXPECT_EQ(lw.used_dev_nonces_size(), 1);
  }
  EXPECT_EQ(devices[0].lorawan_device().app_eui(), devices[1].lorawan_device().app_eui());
  EXPECT_NE(devices[0].lorawan_device().dev_eui(), devices[1].lorawan_device().dev_eui());
}

}  // namespace
}  // namespace trevalon::testkit::network
