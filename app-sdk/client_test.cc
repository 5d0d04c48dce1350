/*
 * Tests the client from two sides. ClientTest runs it against a local network with two handlers,
 * where lookups, dials and device calls behave like a small deployment. ScriptedClientTest puts
 * discovery and handler into one TLS server with prepared replies, for address requests and exact
 * request contents. In both, the number and the fields of recorded log messages show how often the
 * client looked up or dialled, since a caller cannot see that otherwise. The remaining tests cover
 * configuration defaults and the refusal of a configuration that was not made by a constructor
 * function.
 */
#include "app-sdk/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/discovery/announcement.h"
#include "api/discovery/announcement_tls.h"
#include "api/handler/device.h"
#include "api/protocol/lorawan/device_address.h"
#include "app-sdk/config.h"
#include "testing/grpcserver/certificates.h"
#include "testing/grpcserver/grpc_server.h"
#include "testing/logrecorder/log_recorder.h"
#include "testing/network/local_network.h"

namespace trevalon::sdk {
namespace {

using ::trevalon::testkit::grpcserver::GrpcServer;
using ::trevalon::testkit::grpcserver::Reply;
using ::trevalon::testkit::logrecorder::LogRecorder;
using ::trevalon::testkit::network::LocalHandler;
using ::trevalon::testkit::network::LocalNetwork;

constexpr const char* kAppID = "source-app";
constexpr const char* kAppKey = "source-key";
constexpr const char* kOtherAppID = "target-app";
constexpr const char* kOtherAppKey = "target-key";

// A failed encoding is recorded and gives empty bytes, so the test goes on to its own checks
// without reading a value that is not there.
template <class M>
std::vector<std::uint8_t> Encode(const M& m) {
  auto bytes = m.Marshal();
  EXPECT_TRUE(bytes.ok());
  return bytes.ok() ? *bytes : std::vector<std::uint8_t>{};
}

template <class M>
M Decode(const std::vector<std::uint8_t>& bytes) {
  M m;
  // Unmarshal returns an Error, which converts to true when something failed; EXPECT_FALSE
  // therefore means success here and for the other calls that return one.
  EXPECT_FALSE(m.Unmarshal(bytes));
  return m;
}

std::size_t Count(const LogRecorder& rec, std::string_view message) {
  return rec.WithMessage(message).size();
}

// The returned configuration trusts the given CA alone. It is filled through a mutable pointer and
// handed out as const.
std::shared_ptr<const tlsconfig::Config> Trusting(const std::string& ca_pem) {
  auto tls = std::make_shared<tlsconfig::Config>();
  tls->root_cas.emplace();
  EXPECT_TRUE(tls->root_cas->AppendCertsFromPEM(ca_pem));
  return tls;
}

// Two applications on two handlers of a local network, and a client configuration that trusts
// the network's CA and logs into a recorder.
class ClientTest : public ::testing::Test {
 protected:
  // Each application lives on a handler of its own, so a lookup has to tell them apart. The three
  // devices go to the source handler only; a device found on the target was written by the test.
  void SetUp() override {
    auto net = LocalNetwork::Start();
    ASSERT_TRUE(net.ok()) << net.error().Text();
    net_ = std::move(*net);
    auto source = net_->AddHandler();
    ASSERT_TRUE(source.ok()) << source.error().Text();
    source_ = *source;
    source_->AddApplication(kAppID, kAppKey);
    auto target = net_->AddHandler();
    ASSERT_TRUE(target.ok()) << target.error().Text();
    target_ = *target;
    target_->AddApplication(kOtherAppID, kOtherAppKey);
    for (const auto& d : ::trevalon::testkit::network::MakeDevices(kAppID, 3)) {
      ASSERT_FALSE(source_->PutDevice(d));
    }
  }

  // Returned by value, so a test can alter one setting without touching the others. The logger is
  // the shared recorder, so messages of all clients of one test are counted together.
  ClientConfig Config() const {
    ClientConfig config = NewConfig("sdk-test", "", net_->DiscoveryAddress());
    config.ClientVersion = "1.2.3";
    config.Logger = rec_.Logger();
    config.TLSConfig = Trusting(net_->CACertificate());
    return config;
  }

  // Uses EXPECT because ASSERT macros work only in functions that return void. On failure it
  // returns null, so callers check the result before using it.
  std::shared_ptr<DeviceManager> Manage(const ClientPtr& client) {
    auto manager = client->ManageDevices();
    EXPECT_TRUE(manager.ok()) << manager.error().Text();
    return manager.ok() ? *manager : nullptr;
  }

  // Declared first and so destroyed last, after the network. The handler pointers below are plain
  // pointers taken from AddHandler and are not deleted here.
  LogRecorder rec_;
  std::unique_ptr<LocalNetwork> net_;
  LocalHandler* source_ = nullptr;
  LocalHandler* target_ = nullptr;
};

TEST_F(ClientTest, ListsGetsSetsAndDeletesDevices) {
  auto source_client = Config().NewClient(kAppID, kAppKey);
  auto target_client = source_client->NewClient(kOtherAppID, kOtherAppKey);
  auto source = Manage(source_client);
  auto target = Manage(target_client);
  ASSERT_TRUE(source && target);

  // Zero for both arguments asks for everything: neither a limit nor an offset is sent, and all
  // three devices come back.
  auto list = source->List(0, 0);
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].DevID, "device-1");
  EXPECT_EQ((*list)[2].DevID, "device-3");
  EXPECT_EQ((*list)[1].AppID, kAppID);

  auto device = source->Get("device-2");
  ASSERT_TRUE(device.ok()) << device.error().Text();
  // Get binds the record to the manager it was read through, which is what lets the record make
  // calls of its own later.
  EXPECT_EQ(device->Manager(), source);
  EXPECT_EQ(device->DevEUI, (*list)[1].DevEUI);

  // Written through the other application's manager: the record takes that application's ID.
  ASSERT_FALSE(target->Set(*device));
  EXPECT_EQ(device->AppID, kOtherAppID);
  EXPECT_EQ(device->Manager(), source) << "Set does not bind the record";
  auto copy = target_->FindDevice(kOtherAppID, "device-2");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->app_id(), kOtherAppID);
  EXPECT_EQ(copy->lorawan_device().app_id(), kOtherAppID);
  EXPECT_EQ(copy->lorawan_device().last_seen(), 0) << "the last-seen time is not written";
  EXPECT_EQ(copy->lorawan_device().used_dev_nonces_size(), 0);

  ASSERT_FALSE(source->Delete("device-2"));
  // Looks at the handler's store directly, so the deletion is confirmed without relying on Get,
  // which is tested next.
  EXPECT_FALSE(source_->FindDevice(kAppID, "device-2"));

  auto gone = source->Get("device-2");
  ASSERT_FALSE(gone.ok());
  // The text and the status code both survive, so callers can branch on the code instead of
  // parsing the message.
  EXPECT_EQ(gone.error().Text(), "rpc error: code = NotFound desc = device not found");
  ASSERT_TRUE(gone.error().Status());
  EXPECT_EQ(gone.error().Status()->code, GrpcCode::kNotFound);
}

TEST_F(ClientTest, SendsItsNameVersionAndKeyOnEveryCall) {
  // The client is a temporary that is gone after this statement. The manager keeps working because
  // it holds its own reference to the connection and its own copy of the call settings.
  auto source = Manage(Config().NewClient(kAppID, kAppKey));
  ASSERT_TRUE(source);
  ASSERT_TRUE(source->List(0, 0).ok());
  EXPECT_EQ(source_->LastMetadata("GetDevicesForApplication", "service-name"),
            std::vector<std::string>{"sdk-test"});
  EXPECT_EQ(source_->LastMetadata("GetDevicesForApplication", "service-version"),
            std::vector<std::string>{"1.2.3"});
  // An entry with an empty value is one empty string in the list, whereas an entry that was not
  // sent gives an empty list, as for "limit" below.
  EXPECT_EQ(source_->LastMetadata("GetDevicesForApplication", "net-address"),
            std::vector<std::string>{""});
  EXPECT_EQ(source_->LastMetadata("GetDevicesForApplication", "key"),
            std::vector<std::string>{kAppKey});
  EXPECT_TRUE(source_->LastMetadata("GetDevicesForApplication", "limit").empty());
  EXPECT_TRUE(source_->LastMetadata("GetDevicesForApplication", "offset").empty());

  auto page = source->List(2, 0);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->size(), 2u);
  EXPECT_EQ(source_->LastMetadata("GetDevicesForApplication", "limit"),
            std::vector<std::string>{"2"});
  // Each paging value is left out on its own when it is zero: List(2, 0) sends a limit of "2" and
  // no offset.
  EXPECT_TRUE(source_->LastMetadata("GetDevicesForApplication", "offset").empty());

  // Without an access key no "key" is sent, and the handler refuses the call.
  auto keyless = Manage(Config().NewClient(kAppID, ""));
  // Lookup and dial succeed without a key; the refusal comes with the first call to the handler.
  ASSERT_TRUE(keyless);
  auto refused = keyless->List(0, 0);
  EXPECT_FALSE(refused.ok());
  EXPECT_TRUE(source_->LastMetadata("GetDevicesForApplication", "key").empty());
}

TEST_F(ClientTest, ConnectsOnceForAllManagers) {
  auto client = Config().NewClient(kAppID, kAppKey);
  // Connecting logs its steps, so an empty recorder shows that none has begun.
  EXPECT_TRUE(rec_.Entries().empty()) << "making a client does no input or output";
  ASSERT_TRUE(Manage(client));
  ASSERT_TRUE(Manage(client));
  EXPECT_EQ(Count(rec_, "vkl-sdk: Finding handler..."), 1u);
  EXPECT_EQ(Count(rec_, "vkl-sdk: Connecting to handler..."), 1u);

  const auto connected = rec_.WithMessage("vkl-sdk: Connected to handler");
  ASSERT_EQ(connected.size(), 1u);
  EXPECT_EQ(LogRecorder::Field(connected[0], "ID"), source_->ID());
  // The logged address is the whole announced string, not just the part that was dialled.
  EXPECT_EQ(LogRecorder::Field(connected[0], "Address"), source_->AnnouncedAddress());
  const auto discovery = rec_.WithMessage("vkl-sdk: Connected to discovery");
  ASSERT_EQ(discovery.size(), 1u);
  EXPECT_EQ(LogRecorder::Field(discovery[0], "Address"), net_->DiscoveryAddress());

  // After Close the kept announcement's address is dialled again, without a new lookup.
  EXPECT_FALSE(client->Close());
  auto manager = Manage(client);
  ASSERT_TRUE(manager);
  EXPECT_TRUE(manager->List(0, 0).ok());
  // The counts cover the whole test: still one lookup, but two dials, one before Close and one
  // after.
  EXPECT_EQ(Count(rec_, "vkl-sdk: Finding handler..."), 1u);
  EXPECT_EQ(Count(rec_, "vkl-sdk: Connecting to handler..."), 2u);
}

TEST_F(ClientTest, ReturnsTheLookupErrorAndLooksUpAgainNextTime) {
  auto client = Config().NewClient("unknown-app", kAppKey);
  // The second round shows that a failed lookup is not remembered. Two rounds give two lookups and
  // two failures, and the handler is never dialled because no announcement was obtained.
  for (int i = 0; i < 2; ++i) {
    auto manager = client->ManageDevices();
    ASSERT_FALSE(manager.ok());
    EXPECT_EQ(manager.error().Text(), "rpc error: code = NotFound desc = application not found");
  }
  EXPECT_EQ(Count(rec_, "vkl-sdk: Finding handler..."), 2u);
  EXPECT_EQ(Count(rec_, "vkl-sdk: Could not find handler for application"), 2u);
  EXPECT_EQ(Count(rec_, "vkl-sdk: Connecting to handler..."), 0u);
}

TEST_F(ClientTest, ClosingAClientThatNeverConnectedLogsNothing) {
  auto client = Config().NewClient(kAppID, kAppKey);
  EXPECT_FALSE(client->Close());
  // Close logs only when it ends a broker connection, and this client has none.
  EXPECT_TRUE(rec_.Entries().empty());
}

TEST_F(ClientTest, EndsADialAtTheFirstFailedHandshake) {
  // The discovery server's certificate is not trusted: the handshake fails, and with it the dial,
  // long before its limit.
  ClientConfig config = Config();
  // The pool is present but empty, so no certificate can be verified against it.
  config.TLSConfig = std::make_shared<tlsconfig::Config>(tlsconfig::Config{
      .root_cas = tlsconfig::CertPool(), .server_name = "", .insecure_skip_verify = false});
  // A dial that waited for its limit would hang the test for an hour, so finishing at all shows
  // that the failed handshake ended it.
  config.DialTimeout = std::chrono::hours(1);
  auto client = config.NewClient(kAppID, kAppKey);
  auto manager = client->ManageDevices();
  ASSERT_FALSE(manager.ok());
  const std::string prefix = "could not connect to " + net_->DiscoveryAddress() + ": ";
  // Only the beginning is compared, because the rest is the reason given by the TLS layer, whose
  // wording may differ. rfind with position 0 returns 0 exactly when the text starts with the
  // prefix.
  EXPECT_EQ(manager.error().Text().rfind(prefix, 0), 0u) << manager.error().Text();
  const auto failed = rec_.WithMessage("vkl-sdk: Could not connect to discovery");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(LogRecorder::Field(failed[0], "error"), manager.error().Text());
}

TEST_F(ClientTest, NamesTheAnnouncedHandlerOfItsApplication) {
  auto source = Config().NewClient(kAppID, kAppKey);
  auto handler = source->Handler();
  ASSERT_TRUE(handler.ok()) << handler.error().Text();
  EXPECT_EQ(handler->ID, source_->ID());
  // Compared with the address that is dialled, while the log test above compares with the full
  // announced string.
  EXPECT_EQ(handler->Address, source_->Address());
  EXPECT_EQ(Count(rec_, "vkl-sdk: Finding handler..."), 1u);
  // The kept announcement serves the manager: no second lookup.
  ASSERT_TRUE(Manage(source));
  EXPECT_EQ(Count(rec_, "vkl-sdk: Finding handler..."), 1u);

  // The temporary client ends with this statement, but the result is returned by value and stays
  // usable.
  auto unknown = Config().NewClient("unknown-app", kAppKey)->Handler();
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().Text(), "rpc error: code = NotFound desc = application not found");
}

TEST_F(ClientTest, SkipsVerificationOfTheDiscoveryServerOnRequest) {
  ClientConfig config = Config();
  // The same empty pool as in the failing handshake test, so skipping verification is the one
  // thing that lets discovery succeed. The handler is then dialled with the TLS settings of its
  // announcement, not with these.
  config.TLSConfig = std::make_shared<tlsconfig::Config>(tlsconfig::Config{
      .root_cas = tlsconfig::CertPool(), .server_name = "", .insecure_skip_verify = true});
  auto manager = Manage(config.NewClient(kAppID, kAppKey));
  ASSERT_TRUE(manager);
  EXPECT_TRUE(manager->List(0, 0).ok());
}

// A handler and discovery server in one scripted gRPC server over TLS, for the calls that the
// local network does not serve and for the exact bytes of requests.
class ScriptedClientTest : public ::testing::Test {
 protected:
  // Requests without a scripted reply are not covered by this setup; each test scripts the methods
  // it needs before it calls them.
  void SetUp() override {
    auto certs = ::trevalon::testkit::grpcserver::MakeTestCertificates();
    ASSERT_TRUE(certs.ok()) << certs.error().Text();
    certs_ = *certs;
    auto server = GrpcServer::StartTLS(certs_);
    ASSERT_TRUE(server.ok()) << server.error().Text();
    server_ = std::move(*server);
  }

  // A client whose lookup gets `a`, by default the server itself with the test CA and a second
  // address where nothing listens.
  ClientPtr NewTestClient(std::optional<api::discovery::Announcement> a = std::nullopt) {
    if (!a) {
      a.emplace();
      a->ID = "scripted-handler";
      // The server announces itself as the handler, so lookup and device calls reach the same
      // process. Nothing answers at the second address, which would make a client that picked it
      // fail.
      a->NetAddress = server_->Address() + ",127.0.0.1:1";
      a->Certificate = certs_.ca_pem;
    }
    // Scripting before the client is made is early enough: the lookup waits for the first
    // operation.
    server_->Script("/discovery.Discovery/GetByAppID", Reply::Message(Encode(*a)));
    ClientConfig config = NewConfig("sdk-test", "", server_->Address());
    config.Logger = rec_.Logger();
    config.TLSConfig = Trusting(certs_.ca_pem);
    return config.NewClient(kAppID, kAppKey);
  }

  LogRecorder rec_;
  ::trevalon::testkit::grpcserver::TestCertificates certs_;
  std::unique_ptr<GrpcServer> server_;
};

TEST_F(ScriptedClientTest, PersonalizesADeviceWithANewAddressAndKeys) {
  api::handler::Device stored;
  stored.AppID = kAppID;
  stored.DevID = "dev";
  // Creates the LoRaWAN alternative of the device and the record inside it, then fills that record
  // through a reference. The fields must be set before Encode runs below, because the script
  // stores the bytes of that moment.
  auto& lw = stored.Device.emplace<api::handler::Device_LoRaWANDevice>().LoRaWANDevice.emplace();
  lw.AppID = kAppID;
  lw.DevID = "dev";
  lw.ActivationConstraints = "local";
  server_->Script("/handler.ApplicationManager/GetDevice", Reply::Message(Encode(stored)));
  api::protocol::lorawan::DevAddrResponse addr;
  ASSERT_FALSE(addr.DevAddr.UnmarshalText("26012345"));
  server_->Script("/lorawan.DevAddrManager/GetDevAddr", Reply::Message(Encode(addr)));
  // An empty reply with no error status is all that a successful write returns.
  server_->Script("/handler.ApplicationManager/SetDevice", Reply::Message({}));

  auto manager = NewTestClient()->ManageDevices();
  ASSERT_TRUE(manager.ok()) << manager.error().Text();
  auto device = (*manager)->Get("dev");
  ASSERT_TRUE(device.ok()) << device.error().Text();
  ASSERT_FALSE(device->PersonalizeRandom());

  // Personalizing appends "abp" to the constraints that are already there: "local" becomes
  // "local,abp".
  EXPECT_EQ(device->ActivationConstraints, "local,abp");
  ASSERT_TRUE(device->DevAddr && device->NwkSKey && device->AppSKey);
  EXPECT_EQ(device->DevAddr->String(), "26012345");
  // The keys are random, so the test can only require that the network key is not empty and that
  // the two differ.
  EXPECT_FALSE(device->NwkSKey->IsEmpty());
  EXPECT_NE(device->NwkSKey->String(), device->AppSKey->String());

  std::vector<std::string> usages;
  api::handler::Device written;
  // Goes through the recorded calls and picks out the two of interest. If SetDevice had been
  // called more than once, the last request would be the one compared.
  for (const auto& call : server_->Calls()) {
    if (call.method == "/lorawan.DevAddrManager/GetDevAddr") {
      usages = Decode<api::protocol::lorawan::DevAddrRequest>(call.requests.at(0)).Usage;
      // The address request carries the same access key as the calls to the handler's application
      // manager.
      EXPECT_EQ(call.Values("key"), std::vector<std::string>{kAppKey});
    }
    if (call.method == "/handler.ApplicationManager/SetDevice") {
      written = Decode<api::handler::Device>(call.requests.at(0));
    }
  }
  // The constraints are sent as separate usages: "local,abp" is split at the comma into two
  // entries.
  EXPECT_EQ(usages, (std::vector<std::string>{"local", "abp"}));
  const auto* written_lw = api::handler::GetLoRaWANDevice(&written);
  ASSERT_NE(written_lw, nullptr);
  EXPECT_EQ(written_lw->ActivationConstraints, "local,abp");
  EXPECT_EQ(written_lw->DevAddr, device->DevAddr);
  EXPECT_EQ(written_lw->NwkSKey, device->NwkSKey);
  EXPECT_EQ(written_lw->AppSKey, device->AppSKey);
}

TEST_F(ScriptedClientTest, KeepsTheRecordWhenNoAddressIsGiven) {
  api::handler::Device stored;
  // This record has no LoRaWAN part and so no constraints, which makes the expected value below
  // plain "abp" with no comma before it.
  stored.AppID = kAppID;
  stored.DevID = "dev";
  server_->Script("/handler.ApplicationManager/GetDevice", Reply::Message(Encode(stored)));
  server_->Script("/lorawan.DevAddrManager/GetDevAddr",
                  Reply::Status(GrpcCode::kResourceExhausted, "no addresses left"));

  auto manager = NewTestClient()->ManageDevices();
  ASSERT_TRUE(manager.ok()) << manager.error().Text();
  auto device = (*manager)->Get("dev");
  ASSERT_TRUE(device.ok());
  core::NwkSKey nwk;
  core::AppSKey app;
  nwk[0] = 1;
  app[0] = 2;
  auto err = device->Personalize(nwk, app);
  EXPECT_EQ(err.Text(), "rpc error: code = ResourceExhausted desc = no addresses left");
  // The constraint is added before the address is requested, so it stays on the record in memory
  // after the failure, while the address and the network key are still unset.
  EXPECT_EQ(device->ActivationConstraints, "abp");
  EXPECT_FALSE(device->DevAddr);
  EXPECT_FALSE(device->NwkSKey);
}

TEST_F(ScriptedClientTest, DialsOnlyTheFirstAnnouncedAddress) {
  server_->Script("/handler.ApplicationManager/GetDevicesForApplication",
                  Reply::Message(Encode(api::handler::DeviceList())));
  auto manager = NewTestClient()->ManageDevices();
  ASSERT_TRUE(manager.ok()) << manager.error().Text();
  auto list = (*manager)->List(0, 0);
  ASSERT_TRUE(list.ok()) << list.error().Text();
  EXPECT_TRUE(list->empty());
  const auto connecting = rec_.WithMessage("vkl-sdk: Connecting to handler...");
  ASSERT_EQ(connecting.size(), 1u);
  // One dial is logged, with both addresses in its field. The list above arrived, so the address
  // that was used is the first one.
  EXPECT_EQ(LogRecorder::Field(connecting[0], "Address"), server_->Address() + ",127.0.0.1:1");
  EXPECT_EQ(LogRecorder::Field(connecting[0], "ID"), "scripted-handler");
}

TEST_F(ScriptedClientTest, RefusesAnAnnouncementWithACertificateButNoAddress) {
  api::discovery::Announcement a;
  a.ID = "no-address";
  // With a certificate present, the missing address is the only thing left to fail on.
  a.Certificate = certs_.ca_pem;
  auto manager = NewTestClient(a)->ManageDevices();
  ASSERT_FALSE(manager.ok());
  EXPECT_EQ(manager.error().Text(),
            "vkl-sdk: Handler announced no address: No address known for this component");
  // The client's message is wrapped around the original error, so callers can still recognize the
  // cause by comparing with ErrNoAddress.
  EXPECT_EQ(manager.error().RootCause(), api::discovery::ErrNoAddress());
}

TEST(ClientConfig, NewConfigFillsTheDefaults) {
  const ClientConfig config = NewConfig("name", "https://account.example", "discovery:1900");
  EXPECT_EQ(config.ClientName, "name");
  // The client name doubles as the client ID for the account server unless the caller changes it
  // afterwards.
  EXPECT_EQ(config.AccountServerClientID, "name");
  EXPECT_EQ(config.ClientVersion, "2.x.x");
  EXPECT_EQ(config.AccountServerAddress, "https://account.example");
  EXPECT_EQ(config.DiscoveryServerAddress, "discovery:1900");
  EXPECT_EQ(config.RequestTimeout, std::chrono::seconds(10));
  EXPECT_EQ(config.DialTimeout, std::chrono::seconds(30));
  EXPECT_EQ(config.Logger, log::Get());
  EXPECT_FALSE(config.DiscoveryServerInsecure);
  EXPECT_EQ(config.TLSConfig, nullptr);
  EXPECT_EQ(config.AccountServerClientSecret, "");
  EXPECT_EQ(config.HandlerAddress, "");
  // These are the options common to every dial; the client adds the transport and the block
  // timeout, which makes five.
  EXPECT_EQ(DialOptions().size(), 3u);

  const ClientConfig community = NewCommunityConfig("name");
  EXPECT_EQ(community.AccountServerAddress, kCommunityAccountServer);
  EXPECT_EQ(community.DiscoveryServerAddress, kCommunityDiscoveryServer);
}

TEST(ClientConfig, MakingAClientDoesNoInputOrOutput) {
  // Names under ".invalid" never resolve, and nothing is expected to listen on port 1, so
  // contacting either server while the client is made could not succeed.
  ClientConfig config = NewConfig("name", "https://unreachable.invalid", "127.0.0.1:1");
  // Keeps the test short even where the connection attempt is not refused at once.
  config.DialTimeout = std::chrono::milliseconds(200);
  auto client = config.NewClient(kAppID, kAppKey);
  ASSERT_NE(client, nullptr);
  auto manager = client->ManageDevices();
  EXPECT_FALSE(manager.ok()) << "the first request finds the server unreachable";
}

TEST(ClientConfigDeathTest, RefusesAConfigurationThatNoConstructorMade) {
  // A default-constructed configuration lacks the mark that NewClient checks before it builds
  // anything.
  const ClientConfig config;
  // The statement runs in a child process that has to die, and its error output has to match the
  // text, which is read as a regular expression: each "." in it matches any character.
  EXPECT_DEATH((void)config.NewClient(kAppID, kAppKey),
               "panic: vkl-sdk: ClientConfig not initialized. Use vklsdk.NewConfig or "
               "vklsdk.NewCommunityConfig to generate your configuration");
}

}  // namespace
}  // namespace trevalon::sdk
