/*
 * Drives HandlerApplicationManager and HandlerSimulator through a real client against a handler of
 * a local network, and checks the results on the handler's side. SetUp stores an application with
 * the format "custom", four functions and a join key, then builds a client that trusts the
 * network's CA and takes the manager from it. The tests change settings or make dry runs through
 * the manager. They then compare either the request bytes that the handler recorded, parsed by
 * Last, or the settings it now holds, read by Stored. The join key stands for the settings that a
 * change must carry over untouched.
 */
#include "app-sdk/application_manager.h"

#include <gtest/gtest.h>

#include "api/handler/handler.pb.h"
#include "app-sdk/client.h"
#include "testing/logrecorder/log_recorder.h"
#include "testing/network/local_network.h"

namespace trevalon::sdk {
namespace {

using ::trevalon::testkit::network::LocalHandler;
using ::trevalon::testkit::network::LocalNetwork;

constexpr const char* kAppID = "app-manager-app";
constexpr const char* kAppKey = "app-manager-key";

// One application on a handler of a local network, with settings that no operation here touches.
class ApplicationManagerTest : public ::testing::Test {
 protected:
  // The settings are put on the handler directly, not through the manager, so the tests of reading
  // do not depend on the code that writes. The manager is taken last because ManageApplication
  // already looks the handler up and dials it, which needs the running network and its CA.
  void SetUp() override {
    auto net = LocalNetwork::Start();
    ASSERT_TRUE(net.ok()) << net.error().Text();
    net_ = std::move(*net);
    auto handler = net_->AddHandler();
    ASSERT_TRUE(handler.ok()) << handler.error().Text();
    handler_ = *handler;
    handler_->AddApplication(kAppID, kAppKey);
    ::handler::Application settings;
    settings.set_app_id(kAppID);
    settings.set_payload_format("custom");
    settings.set_decoder("function Decoder() {}");
    settings.set_converter("function Converter() {}");
    settings.set_validator("function Validator() {}");
    settings.set_encoder("function Encoder() {}");
    settings.set_register_on_join_access_key("join-key");
    ASSERT_FALSE(handler_->PutApplication(settings));

    ClientConfig config = NewConfig("sdk-test", "", net_->DiscoveryAddress());
    config.Logger = rec_.Logger();
    auto tls = std::make_shared<tlsconfig::Config>();
    // The pool has to exist before a certificate can be appended to it. It then holds just the CA
    // of this network, which the discovery server's certificate is checked against.
    tls->root_cas.emplace();
    ASSERT_TRUE(tls->root_cas->AppendCertsFromPEM(net_->CACertificate()));
    config.TLSConfig = tls;
    client_ = config.NewClient(kAppID, kAppKey);
    auto manager = client_->ManageApplication();
    ASSERT_TRUE(manager.ok()) << manager.error().Text();
    manager_ = *manager;
  }

  ::handler::Application Stored() const {
    auto settings = handler_->Settings(kAppID);
    EXPECT_TRUE(settings);
    return settings ? *settings : ::handler::Application();
  }

  // M must be the request type of the named method: the protobuf wire format carries no type name,
  // so bytes of another message could parse without an error into wrong fields.
  template <class M>
  M Last(const char* method) const {
    M m;
    EXPECT_TRUE(m.ParseFromString(handler_->LastRequest(method)));
    return m;
  }

  // Members are destroyed in reverse order, so the manager and the client go before the network
  // they talk to, and the recorder outlives everything that logs into it.
  testkit::logrecorder::LogRecorder rec_;
  std::unique_ptr<LocalNetwork> net_;
  LocalHandler* handler_ = nullptr;
  ClientPtr client_;
  std::shared_ptr<HandlerApplicationManager> manager_;
};

TEST_F(ApplicationManagerTest, ReadsTheCustomFunctions) {
  auto format = manager_->GetPayloadFormat();
  ASSERT_TRUE(format.ok());
  EXPECT_EQ(*format, "custom");
  auto functions = manager_->GetCustomPayloadFunctions();
  ASSERT_TRUE(functions.ok()) << functions.error().Text();
  EXPECT_EQ(*functions,
            (PayloadFunctions{.Decoder = "function Decoder() {}",
                              .Converter = "function Converter() {}",
                              .Validator = "function Validator() {}",
                              .Encoder = "function Encoder() {}"}));
}

TEST_F(ApplicationManagerTest, SetPayloadFormatKeepsFunctionsOnlyForCustom) {
  struct Row {
    const char* format;
    bool keeps_functions;
  };
  // The format is compared exactly: "Custom" with a capital and the empty format both count as
  // other formats and lose the functions.
  const Row rows[] = {{"custom", true}, {"cayennelpp", false}, {"Custom", false}, {"", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    // Each row starts from a new network with all four functions stored. Without this, the
    // "Custom" row would find them already cleared by the "cayennelpp" row and would prove
    // nothing.
    SetUp();
    ASSERT_FALSE(manager_->SetPayloadFormat(row.format));
    const auto sent = Last<::handler::Application>("SetApplication");
    EXPECT_EQ(sent.app_id(), kAppID);
    EXPECT_EQ(sent.payload_format(), row.format);
    EXPECT_EQ(sent.register_on_join_access_key(), "join-key");
    // For "custom", keeps_functions is true, so empty() has to be false; for the other rows it has
    // to be true.
    EXPECT_EQ(sent.decoder().empty(), !row.keeps_functions);
    EXPECT_EQ(sent.converter().empty(), !row.keeps_functions);
    EXPECT_EQ(sent.validator().empty(), !row.keeps_functions);
    EXPECT_EQ(sent.encoder().empty(), !row.keeps_functions);
  }
}

TEST_F(ApplicationManagerTest, OtherFormatsHaveNoCustomFunctions) {
  ASSERT_FALSE(manager_->SetPayloadFormat(""));
  auto functions = manager_->GetCustomPayloadFunctions();
  ASSERT_FALSE(functions.ok());
  EXPECT_EQ(functions.error().Text(),
            "vkl-sdk: application does not have custom payload functions, but uses \"\"");
}

TEST_F(ApplicationManagerTest, SetCustomFunctionsChangesOnlyTheFormatAndTheFunctions) {
  // Clears the stored functions first, so the ones found at the end can only come from the call
  // under test.
  ASSERT_FALSE(manager_->SetPayloadFormat("cayennelpp"));
  const PayloadFunctions functions{
      .Decoder = "d", .Converter = "c", .Validator = "v", .Encoder = "e"};
  ASSERT_FALSE(manager_->SetCustomPayloadFunctions(functions));
  ::handler::Application want;
  want.set_app_id(kAppID);
  want.set_payload_format("custom");
  want.set_decoder("d");
  want.set_converter("c");
  want.set_validator("v");
  want.set_encoder("e");
  want.set_register_on_join_access_key("join-key");
  // Comparing the whole serialized message also catches a change to a field that this test does
  // not name.
  EXPECT_EQ(Stored().SerializeAsString(), want.SerializeAsString());
}

TEST_F(ApplicationManagerTest, DryUplinkSendsTheUplinkFunctionsOnly) {
  const std::vector<std::uint8_t> payload{1, 2, 3};
  auto result = manager_->TestCustomUplinkPayloadFunctions("d", "c", "v", payload, 7);
  ASSERT_TRUE(result.ok()) << result.error().Text();
  EXPECT_EQ(result->Payload, payload);
  EXPECT_TRUE(result->Valid);

  ::handler::DryUplinkMessage want;
  want.set_payload(std::string("\x01\x02\x03", 3));
  want.set_port(7);
  want.mutable_app()->set_app_id(kAppID);
  want.mutable_app()->set_payload_format("custom");
  want.mutable_app()->set_decoder("d");
  want.mutable_app()->set_converter("c");
  want.mutable_app()->set_validator("v");
  // The text form lists the fields that are set, so an encoder sent by mistake would show up as a
  // difference.
  EXPECT_EQ(Last<::handler::DryUplinkMessage>("DryUplink").DebugString(), want.DebugString());
}

TEST_F(ApplicationManagerTest, DryDownlinkSendsTheEncoderAndSortedFields) {
  struct Row {
    const char* name;
    core::PayloadFieldMap fields;
    const char* json;
  };
  // Both levels are given out of order, "zeta" before "alpha" and "b" before "a", and both come
  // out sorted.
  const Row rows[] = {
      {"empty", {}, "{}"},
      {"sorted",
       {{"zeta", 1}, {"alpha", nlohmann::json{{"b", true}, {"a", "x"}}}},
       R"({"alpha":{"a":"x","b":true},"zeta":1})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto result = manager_->TestCustomDownlinkPayloadFunctions("e", row.fields, 9);
    ASSERT_TRUE(result.ok()) << result.error().Text();
    ::handler::DryDownlinkMessage want;
    want.set_fields(row.json);
    want.set_port(9);
    want.mutable_app()->set_app_id(kAppID);
    want.mutable_app()->set_payload_format("custom");
    want.mutable_app()->set_encoder("e");
    EXPECT_EQ(Last<::handler::DryDownlinkMessage>("DryDownlink").DebugString(), want.DebugString());
  }
}

TEST_F(ApplicationManagerTest, DryDownlinkWithoutJSONFormMakesNoCall) {
  // JSON has no NaN. The count is taken before and after, so the test shows that the failure
  // happened before anything was sent.
  const auto calls = handler_->Calls("DryDownlink");
  auto result = manager_->TestCustomDownlinkPayloadFunctions(
      "e", {{"nan", std::numeric_limits<double>::quiet_NaN()}}, 1);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(handler_->Calls("DryDownlink"), calls);
}

TEST_F(ApplicationManagerTest, SimulatedUplinkOfPortZeroCarriesOnlyTheIDs) {
  ASSERT_TRUE(handler_->PutDevice(testkit::network::MakeDevices(kAppID, 1).front()).ok());
  auto simulator = client_->Simulate("device-1");
  ASSERT_TRUE(simulator.ok()) << simulator.error().Text();
  ASSERT_FALSE((*simulator)->Uplink(0, {}));
  ::handler::SimulatedUplinkMessage want;
  want.set_app_id(kAppID);
  want.set_dev_id("device-1");
  // Compares the raw bytes, so an explicitly written port or payload would make the request longer
  // than the expected one.
  EXPECT_EQ(handler_->LastRequest("SimulateUplink"), want.SerializeAsString());

  const std::vector<std::uint8_t> payload{0xAB};
  ASSERT_FALSE((*simulator)->Uplink(5, payload));
  auto sent = Last<::handler::SimulatedUplinkMessage>("SimulateUplink");
  EXPECT_EQ(sent.port(), 5u);
  EXPECT_EQ(sent.payload(), "\xAB");

  // Making a simulator needs just the handler connection and does not check the device, so an
  // unknown one shows up as an error of the first uplink.
  auto unknown = client_->Simulate("nobody");
  ASSERT_TRUE(unknown.ok());
  EXPECT_TRUE((*unknown)->Uplink(1, payload));
}

}  // namespace
}  // namespace trevalon::sdk
