/*
 * Runs the publish and subscribe objects against a real mosquitto broker. The client under test
 * learns the broker's address from the handler of a local network, while a peer connected directly
 * to the same broker plays the other side: it publishes uplinks, events and activations, or
 * receives downlinks. The broker is shared by the suite; the peer, the network and the log
 * recorder belong to one test. Received records come out of queues with bounded waits, because
 * delivery and the clean-up after a close happen on other threads.
 */
#include "app-sdk/pubsub.h"

#include <gtest/gtest.h>

#include "app-sdk/client.h"
#include "testing/logrecorder/log_recorder.h"
#include "testing/mosquitto/mosquitto.h"
#include "testing/mosquitto/threads.h"
#include "testing/network/local_network.h"

namespace trevalon::sdk {
namespace {

using ::trevalon::testkit::logrecorder::LogRecorder;
using ::trevalon::testkit::mosquitto::Mosquitto;
using ::trevalon::testkit::network::LocalNetwork;

constexpr const char* kAppID = "pubsub-app";
constexpr const char* kAppKey = "pubsub-key";
// Only an upper bound: PopFor returns as soon as an item arrives or the queue closes, so the full
// ten seconds pass only when something expected did not happen.
constexpr auto kPatience = std::chrono::seconds(10);

// The counter is what tells several uplinks of one device apart.
core::UplinkMessage Up(const std::string& dev_id, std::uint32_t counter) {
  core::UplinkMessage m;
  m.AppID = kAppID;
  m.DevID = dev_id;
  m.FCnt = counter;
  return m;
}

// A local network whose handler announces a mosquitto broker that knows the application.
class PubSubTest : public ::testing::Test {
 protected:
  // Ownership moves to the raw static pointer through release(), so TearDownTestSuite has to
  // delete it.
  static void SetUpTestSuite() {
    auto broker = Mosquitto::Start({.users = {{.username = kAppID, .password = kAppKey}}});
    ASSERT_TRUE(broker.ok()) << broker.error().Text();
    broker_ = std::move(*broker).release();
  }
  static void TearDownTestSuite() {
    delete broker_;
    broker_ = nullptr;
  }

  // Connect returns an error that is true on failure, hence ASSERT_FALSE; a token's Wait() is true
  // on success, hence ASSERT_TRUE elsewhere.
  void SetUp() override {
    peer_ = mqtt::NewClient(nullptr, "peer", kAppID, kAppKey, {"tcp://" + broker_->PlainAddress()});
    ASSERT_FALSE(peer_->Connect());
  }

  // A fresh network whose one handler announces the address.
  ClientPtr ClientAnnouncing(const std::string& mqtt_address) {
    auto net = LocalNetwork::Start();
    EXPECT_TRUE(net.ok());
    // Assigning destroys the network of an earlier call, so a test that calls this in a loop
    // closes its client before the next round.
    net_ = std::move(*net);
    auto handler = net_->AddHandler({.mqtt_address = mqtt_address});
    EXPECT_TRUE(handler.ok());
    (*handler)->AddApplication(kAppID, kAppKey);
    ClientConfig config = NewConfig("sdk-test", "", net_->DiscoveryAddress());
    config.Logger = rec_.Logger();
    auto tls = std::make_shared<tlsconfig::Config>();
    // The network and the broker have separate CAs. Both roots go into the pool, as the client
    // talks to the network first and then, for an mqtts address, to the broker over TLS.
    tls->root_cas.emplace();
    EXPECT_TRUE(tls->root_cas->AppendCertsFromPEM(net_->CACertificate()));
    EXPECT_TRUE(tls->root_cas->AppendCertsFromPEM(broker_->CACertificate()));
    config.TLSConfig = tls;
    return config.NewClient(kAppID, kAppKey);
  }

  // A failure is recorded without ending the test and gives null, so callers must assert the
  // pointer before using it.
  std::shared_ptr<ApplicationPubSub> PubSubOf(const ClientPtr& client) {
    auto pubsub = client->PubSub();
    EXPECT_TRUE(pubsub.ok()) << pubsub.error().Text();
    return pubsub.ok() ? *pubsub : nullptr;
  }

  static Mosquitto* broker_;
  LogRecorder rec_;
  std::unique_ptr<LocalNetwork> net_;
  mqtt::ClientPtr peer_;
};
Mosquitto* PubSubTest::broker_ = nullptr;

TEST_F(PubSubTest, NeedsAnAnnouncedUsableAddress) {
  struct Row {
    const char* announced;
    const char* error;
  };
  // The empty address is refused as not announced at all; the second is announced but fails on its
  // scheme when it is normalised.
  const Row rows[] = {
      {"", "vkl-sdk: Handler does not announce MQTT address"},
      {"ws://127.0.0.1:1", "vkl-sdk: unknown mqtt scheme: ws"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.announced);
    auto client = ClientAnnouncing(row.announced);
    auto pubsub = client->PubSub();
    ASSERT_FALSE(pubsub.ok());
    EXPECT_EQ(pubsub.error().Text(), row.error);
    (void)client->Close();
  }
  // The recorder has seen both rows by now, so exactly one record means that the unknown scheme
  // did not log this message too.
  const auto logged = rec_.WithMessage("vkl-sdk: Handler does not announce MQTT address");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(LogRecorder::Field(logged[0], "HandlerID"));
}

TEST_F(PubSubTest, UplinkReachesTheDeviceQueueOverPlainAndTLS) {
  const std::string announced[] = {"mqtt://" + broker_->PlainAddress(),
                                   "mqtts://" + broker_->TLSAddress()};
  for (const std::string& address : announced) {
    SCOPED_TRACE(address);
    auto client = ClientAnnouncing(address);
    auto pubsub = PubSubOf(client);
    ASSERT_TRUE(pubsub);
    auto device = pubsub->Device("dev1");
    auto queue = device->SubscribeUplink();
    ASSERT_TRUE(queue.ok()) << queue.error().Text();
    auto again = device->SubscribeUplink();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *queue) << "a second subscribe returns the same queue";

    ASSERT_TRUE(peer_->PublishUplink(Up("dev1", 42))->Wait());
    auto got = (*queue)->PopFor(kPatience);
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)->AppID, kAppID);
    EXPECT_EQ((*got)->DevID, "dev1");
    EXPECT_EQ((*got)->FCnt, 42u);
    (void)client->Close();
    // The queue was emptied above, so this waits for the background unsubscribe to close it. An
    // empty result could also be a timeout; Closed() below rules that out.
    EXPECT_FALSE((*queue)->PopFor(kPatience)) << "Close of the client closes the queue";
    EXPECT_TRUE((*queue)->Closed());
  }
}

TEST_F(PubSubTest, AFullQueueDropsTheEleventh) {
  auto client = ClientAnnouncing("mqtt://" + broker_->PlainAddress());
  auto pubsub = PubSubOf(client);
  ASSERT_TRUE(pubsub);
  // The device object is a temporary, but its cancel registration keeps it alive until the context
  // ends. Otherwise the weak pointer in the message callback would expire and the uplinks would be
  // lost.
  auto queue = pubsub->Device("dev1")->SubscribeUplink();
  // The marker needs a device, and so a queue, of its own: in the full queue of dev1 it would be
  // dropped as well.
  auto marker = pubsub->Device("marker")->SubscribeUplink();
  ASSERT_TRUE(queue.ok() && marker.ok());
  for (std::uint32_t i = 1; i <= 11; ++i) ASSERT_TRUE(peer_->PublishUplink(Up("dev1", i))->Wait());
  // Messages of one publisher arrive in order: once the marker is in, all eleven were offered.
  ASSERT_TRUE(peer_->PublishUplink(Up("marker", 0))->Wait());
  ASSERT_TRUE((*marker)->PopFor(kPatience));
  // Uplinks 1 to 10 fill the capacity of 10; the eleventh finds no room and is refused. The newest
  // is lost, not the oldest, so the loop below reads 1 to 10 in order.
  EXPECT_EQ((*queue)->Size(), kMQTTBufferSize);
  for (std::uint32_t i = 1; i <= 10; ++i) {
    auto got = (*queue)->PopFor(kPatience);
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)->FCnt, i);
  }
  EXPECT_EQ((*queue)->Size(), 0u);
  (void)client->Close();
}

TEST_F(PubSubTest, EventsCarryDataOnlyWhenItDecodes) {
  auto client = ClientAnnouncing("mqtt://" + broker_->PlainAddress());
  auto pubsub = PubSubOf(client);
  ASSERT_TRUE(pubsub);
  auto events = pubsub->AllDevices()->SubscribeEvents();
  ASSERT_TRUE(events.ok()) << events.error().Text();

  // The name up/errors selects a data record, but a JSON string does not decode into it. The event
  // must still arrive, only without data.
  ASSERT_TRUE(
      peer_->PublishDeviceEvent(kAppID, "dev1", "up/errors", nlohmann::json("not an object"))
          ->Wait());
  ASSERT_TRUE(
      peer_->PublishDeviceEvent(kAppID, "dev2", "up/errors", nlohmann::json{{"error", "bad"}})
          ->Wait());
  // An empty object is a valid payload, yet the event is expected without data because the name
  // create selects no record.
  ASSERT_TRUE(
      peer_->PublishDeviceEvent(kAppID, "dev3", "create", nlohmann::json::object())->Wait());

  auto first = (*events)->PopFor(kPatience);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)->AppID, kAppID);
  EXPECT_EQ((*first)->DevID, "dev1");
  EXPECT_EQ((*first)->Event.String(), "up/errors");
  EXPECT_FALSE((*first)->Data);
  auto second = (*events)->PopFor(kPatience);
  ASSERT_TRUE(second && (*second)->Data);
  EXPECT_EQ(std::get<core::ErrorEventData>(*(*second)->Data).Error, "bad");
  auto third = (*events)->PopFor(kPatience);
  ASSERT_TRUE(third);
  EXPECT_EQ((*third)->Event.String(), "create");
  EXPECT_FALSE((*third)->Data);
  (void)client->Close();
}

TEST_F(PubSubTest, ActivationsArriveWithTheTopicsIDs) {
  auto client = ClientAnnouncing("mqtt://" + broker_->PlainAddress());
  auto pubsub = PubSubOf(client);
  ASSERT_TRUE(pubsub);
  auto activations = pubsub->Device("dev1")->SubscribeActivations();
  ASSERT_TRUE(activations.ok());
  core::Activation a;
  a.AppID = kAppID;
  a.DevID = "dev1";
  ASSERT_TRUE(a.DevAddr.UnmarshalText("26000001").ok());
  ASSERT_TRUE(peer_->PublishActivation(a)->Wait());
  auto got = (*activations)->PopFor(kPatience);
  ASSERT_TRUE(got);
  // Compares the whole record by value, so a field changed on the way fails the test, not just a
  // wrong ID.
  EXPECT_EQ(**got, a);
  (void)client->Close();
}

TEST_F(PubSubTest, ClosingTheApplicationEndsItsDevices) {
  auto client = ClientAnnouncing("mqtt://" + broker_->PlainAddress());
  auto pubsub = PubSubOf(client);
  ASSERT_TRUE(pubsub);
  auto one = pubsub->Device("dev1");
  auto all = pubsub->AllDevices();
  auto uplink = one->SubscribeUplink();
  auto events = all->SubscribeEvents();
  ASSERT_TRUE(uplink.ok() && events.ok());

  pubsub->Close();
  EXPECT_FALSE((*uplink)->PopFor(kPatience));
  EXPECT_FALSE((*events)->PopFor(kPatience));
  EXPECT_TRUE((*uplink)->Closed() && (*events)->Closed());
  // Subscribing checks the context before it touches the broker, so it fails although the client
  // is still connected.
  auto later = one->SubscribeActivations();
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error().Text(), "context canceled");
  // The background task closes the queue before it clears the slot, but holds the operation lock
  // for both. This call waits for that lock and so finds the slot already empty.
  EXPECT_FALSE(one->UnsubscribeUplink()) << "nothing left to unsubscribe";

  // Publishing keeps working while the client is connected.
  EXPECT_FALSE(one->Publish({}));
  (void)client->Close();
  auto closed = client->PubSub();
  ASSERT_TRUE(closed.ok()) << "a closed client connects anew";
  (void)client->Close();
}

TEST_F(PubSubTest, DeviceObjectsCostNoThread) {
  auto client = ClientAnnouncing("mqtt://" + broker_->PlainAddress());
  auto pubsub = PubSubOf(client);
  ASSERT_TRUE(pubsub);
  // Publishing once before counting puts threads that start on first use into the baseline.
  ASSERT_FALSE(pubsub->Device("dev0")->Publish({}));
  const std::size_t one = testkit::mosquitto::ThreadCount();
  // The objects are not kept here, yet all of them stay alive until the application object closes,
  // because their cancel registrations hold them. The count below is thus taken with 2001 live
  // objects.
  for (int i = 1; i <= 2000; ++i) {
    ASSERT_FALSE(pubsub->Device("dev" + std::to_string(i))->Publish({}));
  }
  // A thread for each object would add 2000, far beyond the allowance of 10.
  EXPECT_LE(testkit::mosquitto::ThreadCount(), one + 10);

  // Their subscriptions are still removed once they end.
  auto uplink = pubsub->Device("last")->SubscribeUplink();
  ASSERT_TRUE(uplink.ok());
  pubsub->Close();
  EXPECT_FALSE((*uplink)->PopFor(kPatience));
  EXPECT_TRUE((*uplink)->Closed());
  // Closing queued the clean-up of 2002 objects, dev0 to dev2000 and last, on one shared worker,
  // so the count must stay within the same bound.
  EXPECT_LE(testkit::mosquitto::ThreadCount(), one + 10);
  (void)client->Close();
}

TEST_F(PubSubTest, PublishSendsAsTheObjectsDevice) {
  auto client = ClientAnnouncing("mqtt://" + broker_->PlainAddress());
  auto pubsub = PubSubOf(client);
  ASSERT_TRUE(pubsub);
  // Carries the messages from the MQTT callback to the test's thread; its push never waits, so the
  // callback is not held up.
  Queue<core::DownlinkMessage> received(kMQTTBufferSize);
  ASSERT_TRUE(
      peer_
          ->SubscribeAppDownlink(
              kAppID,
              [&](mqtt::Client&, const std::string&, const std::string&, core::DownlinkMessage m) {
                (void)received.TryPush(std::move(m));
              })
          ->Wait());

  // Both IDs are deliberately foreign: the values checked below can only come from the publishing
  // objects, while FPort shows that the rest of the message is kept.
  core::DownlinkMessage message;
  message.AppID = "other-app";
  message.DevID = "other-dev";
  message.FPort = 3;
  ASSERT_FALSE(pubsub->Device("d1")->Publish(message));
  EXPECT_EQ(message.AppID, "other-app") << "the caller's message is unchanged";
  // The application object publishes without a device object and must replace the IDs in the same
  // way. The first publish has completed by now, so d1 is expected before d2.
  ASSERT_FALSE(pubsub->Publish("d2", message));
  auto first = received.PopFor(kPatience);
  auto second = received.PopFor(kPatience);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->AppID, kAppID);
  EXPECT_EQ(first->DevID, "d1");
  EXPECT_EQ(first->FPort, 3);
  EXPECT_EQ(second->DevID, "d2");
  (void)client->Close();
}

}  // namespace
}  // namespace trevalon::sdk
