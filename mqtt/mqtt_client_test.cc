/*
 * Drives the client through connection, publish, subscribe, reconnection, size-limit and TLS
 * scenarios and checks what comes back. A typical message goes from a publish token to the broker
 * and back into a handler on a client thread, which pushes it into an Inbox where the test thread
 * waits. The log recorder is the second channel, for warnings and reconnections that no return
 * value shows. Most tests share one running broker and process-wide settings such as
 * ConnectRetries(), so a test that stops the broker starts it again and one that changes a setting
 * puts it back. An Inbox is declared ahead of the client whose handlers use it.
 */
#include "mqtt/mqtt_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/event_data.h"
#include "core/event_type.h"
#include "core/messages.h"
#include "mqtt/topics.h"
#include "testing/logrecorder/log_recorder.h"
#include "testing/mosquitto/mosquitto.h"
#include "testing/mosquitto/scripted_broker.h"
#include "testing/mosquitto/threads.h"

namespace trevalon::mqtt {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testkit::logrecorder::LogRecorder;
using testkit::mosquitto::Mosquitto;
using testkit::mosquitto::ScriptedBroker;

// An upper bound, not a pause: the waits built on it return as soon as their condition holds, so
// it costs its full 10 seconds only where something expected does not come. Slow cases multiply
// it.
constexpr auto kPatience = std::chrono::seconds(10);

// Sets the two IDs alone, because PublishUplink takes the topic from them; the other fields keep
// their defaults.
core::UplinkMessage Up(const std::string& app_id, const std::string& dev_id) {
  core::UplinkMessage m;
  m.AppID = app_id;
  m.DevID = dev_id;
  return m;
}

// What handlers received, for a test thread to wait on. Declared before the clients that feed it:
// a client's destruction ends its deliveries, so the client must go first.
template <class T>
class Inbox {
 public:
  // Called from handlers, hence on a client thread while the test thread may be waiting or
  // reading.
  void Push(T value) {
    {
      // The inner block gives the mutex back before the notification, so a woken waiter does not
      // run straight into a lock that is still held.
      std::lock_guard lock(mu_);
      items_.push_back(std::move(value));
    }
    cv_.notify_all();
  }
  // Waits until at least n items arrived (or the patience ran out); returns them all.
  std::vector<T> WaitFor(std::size_t n, std::chrono::seconds patience = kPatience) {
    // Returns a copy and removes nothing, so counts are cumulative: a test that has already seen
    // one item waits for 2 to get the next. After a time-out the result is shorter than n, which
    // is why callers check the size or the whole content.
    std::unique_lock lock(mu_);
    // The predicate is tested before sleeping and after each wake-up, so items that came before
    // the call count and a spurious wake-up does no harm.
    cv_.wait_for(lock, patience, [&] { return items_.size() >= n; });
    return items_;
  }
  // A snapshot without waiting, for checks that something did not arrive. It means something only
  // once the test has given the unwanted message time to come.
  std::vector<T> Now() {
    std::lock_guard lock(mu_);
    return items_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<T> items_;
};

// Waits until the recorder holds `n` entries with the message.
std::size_t WaitForLog(const LogRecorder& rec, std::string_view message, std::size_t n = 1) {
  // The steady clock keeps the deadline right even if the system time is changed during the run.
  const auto until = std::chrono::steady_clock::now() + kPatience;
  // Polls the recorder every 10 ms. With n = 0 the condition is false at once and there is no
  // wait.
  while (rec.WithMessage(message).size() < n && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Counts afresh and may exceed n, so a caller that compares with exactly 1 also catches a
  // duplicate that is already logged.
  return rec.WithMessage(message).size();
}

// Whether a warning "mqtt: disconnected (<reason>), reconnecting..." with a reason was logged.
bool LostWithAReason(const LogRecorder& rec) {
  // Scans every recorded message, since the reason in the text varies and an exact look-up would
  // not find it.
  for (const auto& m : rec.Messages()) {
    // rfind with position 0 is a prefix test. The last comparison rules out the empty reason:
    // "mqtt: disconnected (EOF), reconnecting..." would count, "mqtt: disconnected (),
    // reconnecting..." would not.
    if (m.rfind("mqtt: disconnected (", 0) == 0 && m.find("), reconnecting...") != m.npos &&
        m != "mqtt: disconnected (), reconnecting...") {
      return true;
    }
  }
  return false;
}

// One broker serves the whole suite, while the recorder is made anew for each test, so log counts
// start from zero. As a fixture member the recorder also outlives the clients a test body creates.
class MqttClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With a pause of 1 ms, the test that uses up all its attempts ends quickly. The setting is
    // process-wide and stays in force for tests that run later.
    ConnectRetryDelay() = std::chrono::milliseconds(1);
    auto started = Mosquitto::Start({.users = {{.username = "app1", .password = "key1"},
                                               {.username = "app2", .password = "key2"}}});
    ASSERT_TRUE(started.ok()) << started.error().Text();
    // A plain static pointer takes over ownership, so the broker ends in TearDownTestSuite at a
    // known moment and not during static destruction.
    broker_ = std::move(*started).release();
  }
  static void TearDownTestSuite() {
    // Counterpart of the release() in SetUpTestSuite. Every client of the suite is local to a test
    // body and is gone by now.
    delete broker_;
    broker_ = nullptr;
  }

  // Gives a connected client that logs to this test's recorder. A failed connection marks the test
  // as failed but still returns the client, because EXPECT does not leave the function.
  ClientPtr Connected(const std::string& user, const std::string& password) {
    auto client =
        NewClient(rec_.Logger(), "test", user, password, {"tcp://" + broker_->PlainAddress()});
    // An Error is true when something went wrong, so EXPECT_FALSE on a call that returns one means
    // success. The same reading applies to Stop(), Restart() and Connect() throughout the tests.
    EXPECT_FALSE(client->Connect());
    return client;
  }

  // Shared by all tests of the suite: whoever stops it must restart it, or the tests after it find
  // no broker.
  static Mosquitto* broker_;
  LogRecorder rec_;
};
Mosquitto* MqttClientTest::broker_ = nullptr;

TEST(Payload, EncodesRecordsEventDataAndJSONValues) {
  core::Activation activation;
  activation.DevID = "dev1";
  // Compares with the record's own encoder, which ties the check to the forwarding and not to the
  // JSON layout of an activation.
  EXPECT_EQ(*Payload(activation).JSON(), *activation.MarshalJSON());
  // Takes the other constructor template, the one for types without MarshalJSON, whose encoder is
  // found by argument-dependent look-up.
  EXPECT_EQ(*Payload(core::EventData(core::ErrorEventData{.Error = "bad"})).JSON(),
            R"({"error":"bad"})");
  EXPECT_EQ(*Payload(nlohmann::json{{"a", 1}}).JSON(), R"({"a":1})");
  // The JSON library by itself writes NaN as null. Here it must be an error, so that a publish is
  // refused and no altered value is sent.
  EXPECT_FALSE(Payload(nlohmann::json(std::numeric_limits<double>::quiet_NaN())).JSON().ok());
}

TEST_F(MqttClientTest, GivesUpAfterTenAttempts) {
  // Starting a broker and stopping it yields an address that was just in use and where nothing
  // listens any more, so each attempt is turned down.
  auto closed = Mosquitto::Start({});
  ASSERT_TRUE(closed.ok());
  const std::string address = (*closed)->PlainAddress();
  ASSERT_FALSE((*closed)->Stop());

  auto client = NewClient(rec_.Logger(), "test", "app1", "key1", {"tcp://" + address});
  Error err = client->Connect();
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Text(), StartsWith("Could not connect to MQTT Broker ("));
  const auto retries = rec_.Entries();
  // Counted by prefix, because the text between the brackets is the system's own error.
  std::size_t warnings = 0;
  for (const auto& e : retries) {
    if (e.message.rfind("mqtt: could not connect (", 0) == 0) {
      ++warnings;
      EXPECT_THAT(e.message, testing::EndsWith("), retrying..."));
      EXPECT_EQ(e.level, log::Level::kWarn);
    }
  }
  // Ten attempts give nine warnings: each of the first nine failures announces a retry, and the
  // tenth is returned as the error of Connect. This relies on ConnectRetries() standing at 10.
  EXPECT_EQ(warnings, 9u);
  EXPECT_FALSE(client->IsConnected());
}

TEST_F(MqttClientTest, RefusesAWrongPasswordSayingWhy) {
  // One attempt is enough, as the same password would be refused again.
  ConnectRetries() = 1;
  auto client =
      NewClient(rec_.Logger(), "test", "app1", "wrong", {"tcp://" + broker_->PlainAddress()});
  Error err = client->Connect();
  // Put back before the assertions, so that a failing ASSERT_TRUE cannot leave the later tests
  // with a single attempt.
  ConnectRetries() = 10;
  ASSERT_TRUE(err);
  // The broker's own refusal has to reach the caller, return code included, and not just the fact
  // that no connection came about.
  EXPECT_EQ(err.Text(), "Could not connect to MQTT Broker (not authorised (return code 5))");
}

TEST_F(MqttClientTest, ConnectWhenConnectedMakesNoAttempt) {
  auto client = Connected("app1", "key1");
  // Waits for the line of the first connection, so that it cannot turn up later and be taken for
  // the work of the second Connect.
  ASSERT_EQ(WaitForLog(rec_, "mqtt: connected"), 1u);
  EXPECT_FALSE(client->Connect());
  // An absence cannot be waited for; the pause gives a wrongly started attempt time to log its own
  // "connected".
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(rec_.WithMessage("mqtt: connected").size(), 1u);
}

TEST_F(MqttClientTest, UplinkArrivesWithTheTopicsIDs) {
  Inbox<std::tuple<std::string, std::string, core::UplinkMessage>> inbox;
  auto client = Connected("app1", "key1");
  // The token is waited for before anything is published, because a broker does not keep an
  // ordinary message for a subscription that comes later.
  auto sub = client->SubscribeAppUplink(
      "app1", [&](Client&, const std::string& app, const std::string& dev, core::UplinkMessage m) {
        inbox.Push({app, dev, std::move(m)});
      });
  // Wait tells that the operation is complete, Error whether it succeeded; both are needed, as a
  // refused operation completes too.
  ASSERT_TRUE(sub->Wait());
  ASSERT_FALSE(sub->Error());

  // The payload names other IDs than the topic.
  auto raw = client->Publish("app1/devices/dev1/up",
                             R"({"app_id":"other","dev_id":"else","port":7,"counter":3})");
  ASSERT_TRUE(raw->Wait());
  // Sent between two valid messages on purpose: the arrival of the one behind it proves that the
  // undecodable one was passed over without ending the deliveries.
  auto bad = client->Publish("app1/devices/dev2/up", "not json");
  ASSERT_TRUE(bad->Wait());
  core::UplinkMessage up = Up("app1", "dev3");
  up.FPort = 1;
  up.PayloadRaw = std::vector<std::uint8_t>{1, 2};
  ASSERT_TRUE(client->PublishUplink(up)->Wait());

  // Two items out of three messages. Since messages are handled in order, the bad one has been
  // dealt with once the second item is there, so the warnings can be counted below without another
  // wait.
  auto got = inbox.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::get<0>(got[0]), "app1");
  EXPECT_EQ(std::get<1>(got[0]), "dev1");
  EXPECT_EQ(std::get<2>(got[0]).AppID, "app1");
  EXPECT_EQ(std::get<2>(got[0]).DevID, "dev1");
  EXPECT_EQ(std::get<2>(got[0]).FPort, 7);
  // Compares the whole record, so the port and the raw bytes must survive the way through JSON, as
  // well as the IDs.
  EXPECT_EQ(std::get<2>(got[1]), up);
  const auto warnings = rec_.Messages();
  EXPECT_EQ(std::count_if(warnings.begin(),
                          warnings.end(),
                          [](const std::string& m) {
                            return m.rfind("mqtt: could not unmarshal uplink: ", 0) == 0;
                          }),
            1);
}

TEST_F(MqttClientTest, DeviceEventsOfOneLevelAndApplicationEventsOfAll) {
  // Separate inboxes show that a device's events and the application's events do not reach each
  // other's subscription.
  Inbox<std::string> device_events;
  Inbox<std::string> app_events;
  auto client = Connected("app1", "key1");
  // The empty event type on a device subscription stands for any event of one level: "create"
  // matches, "down/sent" with its two levels does not.
  ASSERT_TRUE(client
                  ->SubscribeDeviceEvents("app1",
                                          "dev1",
                                          "",
                                          [&](Client&,
                                              const std::string&,
                                              const std::string&,
                                              const core::EventType& e,
                                              const std::string& payload) {
                                            device_events.Push(e.String() + " " + payload);
                                          })
                  ->Wait());
  ASSERT_TRUE(
      client
          ->SubscribeAppEvents(
              "app1",
              "",
              [&](Client&, const std::string& app, const core::EventType& e, const std::string&) {
                app_events.Push(app + " " + e.String());
              })
          ->Wait());
  // The event that must not match goes first. If the filter let it through, it would be the first
  // item in the inbox and the check for "create {}" would fail.
  ASSERT_TRUE(
      client->PublishDeviceEvent("app1", "dev1", "down/sent", nlohmann::json{{"a", 1}})->Wait());
  ASSERT_TRUE(
      client->PublishDeviceEvent("app1", "dev1", "create", nlohmann::json::object())->Wait());
  ASSERT_TRUE(client->PublishAppEvent("app1", "create", nlohmann::json::object())->Wait());
  ASSERT_TRUE(client->PublishAppEvent("app1", "down/sent", nlohmann::json::object())->Wait());

  EXPECT_THAT(device_events.WaitFor(1), testing::ElementsAre("create {}"));
  // The same empty event type on an application matches "down/sent" as well, and neither of the
  // two device events shows up in the list.
  EXPECT_THAT(app_events.WaitFor(2), testing::ElementsAre("app1 create", "app1 down/sent"));
}

TEST_F(MqttClientTest, ActivationsCarryTheTopicsIDs) {
  Inbox<core::Activation> inbox;
  auto client = Connected("app1", "key1");
  ASSERT_TRUE(client
                  ->SubscribeAppActivations(
                      "app1",
                      [&](Client&, const std::string&, const std::string&, core::Activation a) {
                        inbox.Push(std::move(a));
                      })
                  ->Wait());
  // Both IDs are filled in because the handler receives those of the topic; with them set here,
  // the whole records can be compared at the end.
  core::Activation a;
  a.AppID = "app1";
  a.DevID = "dev1";
  ASSERT_TRUE(a.DevAddr.UnmarshalText("26011234").ok());
  ASSERT_TRUE(client->PublishActivation(a)->Wait());
  auto got = inbox.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], a);
}

TEST_F(MqttClientTest, TopicsOfInvalidIDsAreErrorTokens) {
  auto client = Connected("app1", "key1");
  // Each ID would change the meaning of its topic: "+" and "#" are MQTT wildcards and "/" starts a
  // new level, so a subscription for device "+" would cover every device of the application. The
  // null handlers are of no consequence, as these operations are refused.
  const std::vector<std::pair<std::string, TokenPtr>> tokens = {
      {"subscribe +", client->SubscribeDeviceUplink("app1", "+", nullptr)},
      {"subscribe #", client->SubscribeAppUplink("#", nullptr)},
      {"subscribe /", client->SubscribeDeviceEvents("app1", "a/b", "", nullptr)},
      {"unsubscribe", client->UnsubscribeDeviceDownlink("app1", "a#")},
      {"publish", client->PublishDownlink([] {
         core::DownlinkMessage m;
         m.AppID = "app1";
         m.DevID = "x/y";
         return m;
       }())},
      {"app events", client->SubscribeAppEvents("a+b", "", nullptr)},
  };
  for (const auto& [name, token] : tokens) {
    SCOPED_TRACE(name);
    // A time-out of zero demands a token that is already complete when it is returned, which rules
    // out a round trip to the broker.
    EXPECT_TRUE(token->WaitTimeout(std::chrono::nanoseconds(0)));
    EXPECT_THAT(token->Error().Text(), HasSubstr("not valid: has wrong format"));
  }
}

TEST_F(MqttClientTest, EventTypesThatAreNoTopicLevelAreRefusedAndNothingIsSent) {
  Inbox<std::string> inbox;
  auto client = Connected("app1", "key1");
  // This valid subscription is the witness: it must still deliver after all the refusals, and it
  // is the one entry a reconnection may subscribe again.
  ASSERT_TRUE(
      client
          ->SubscribeDeviceUplink(
              "app1",
              "dev1",
              [&](Client&, const std::string&, const std::string& dev, const core::UplinkMessage&) {
                inbox.Push(dev);
              })
          ->Wait());
  const DeviceEventHandler device_handler = [](Client&,
                                               const std::string&,
                                               const std::string&,
                                               const core::EventType&,
                                               const std::string&) {};
  const AppEventHandler app_handler =
      [](Client&, const std::string&, const core::EventType&, const std::string&) {};
  // Covers wildcards, empty levels ("a/", "/a" and "a//b" each contain one) and NUL bytes. The
  // last two need the constructor with a length: from the literal alone, "a\0b" would end at the
  // NUL and become the valid event "a".
  const std::vector<std::string> events = {
      "x#y", "a+b", "+", "a/", "/a", "a//b", std::string("a\0b", 3), std::string("up/\0", 4)};
  for (const std::string& event : events) {
    SCOPED_TRACE(event);
    // All six operations that take an event type are tried with each of the eight values, 48
    // tokens in all.
    const std::vector<TokenPtr> tokens = {
        client->SubscribeDeviceEvents("app1", "dev1", event, device_handler),
        client->SubscribeAppEvents("app1", event, app_handler),
        client->UnsubscribeDeviceEvents("app1", "dev1", event),
        client->UnsubscribeAppEvents("app1", event),
        client->PublishDeviceEvent("app1", "dev1", event, nlohmann::json::object()),
        client->PublishAppEvent("app1", event, nlohmann::json::object()),
    };
    for (const TokenPtr& token : tokens) {
      EXPECT_TRUE(token->WaitTimeout(std::chrono::nanoseconds(0)));
      EXPECT_THAT(
          token->Error().Text(),
          StartsWith("EventType not valid: " + log::Format("%q", event) + " is not a topic level"));
    }
  }
  // The client's other subscription still delivers, on the connection it had.
  ASSERT_TRUE(client->PublishUplink(Up("app1", "dev1"))->Wait());
  EXPECT_EQ(inbox.WaitFor(1).size(), 1u);
  EXPECT_TRUE(client->IsConnected());
  // A malformed topic that did go out could make the broker close the connection, and the
  // automatic reconnection might hide that from the client's side. The broker's log would still
  // show it.
  const std::string log = broker_->Log();
  EXPECT_EQ(log.find("disconnected due to"), std::string::npos) << log;
  EXPECT_EQ(log.find("Socket error"), std::string::npos) << log;

  // Nothing entered the table: a reconnection re-subscribes the uplink only.
  ASSERT_FALSE(broker_->Stop());
  // Restarting on the same address forces a re-subscription from the client's table, which makes
  // the table's content visible in the log.
  ASSERT_FALSE(broker_->Restart());
  EXPECT_EQ(WaitForLog(rec_, "mqtt: re-subscribing to topic: app1/devices/dev1/up"), 1u);
  // The expected line is there by now; the pause lets any further re-subscription be logged before
  // the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::size_t resubscribed = 0;
  // The comparison adds 1 for a message with the prefix and 0 otherwise.
  for (const auto& m : rec_.Messages()) resubscribed += m.rfind("mqtt: re-subscribing", 0) == 0;
  EXPECT_EQ(resubscribed, 1u);
}

TEST_F(MqttClientTest, TwoLevelEventTypesAndTheAnyEventFilterStayValid) {
  Inbox<std::string> inbox;
  auto client = Connected("app1", "key1");
  // Unlike the empty event type, kAnyEvent covers events of more than one level.
  ASSERT_FALSE(client
                   ->SubscribeDeviceEvents("app1",
                                           "dev1",
                                           std::string(kAnyEvent),
                                           [&](Client&,
                                               const std::string&,
                                               const std::string&,
                                               const core::EventType& e,
                                               const std::string&) { inbox.Push(e.String()); })
                   ->Error());
  ASSERT_FALSE(
      client->PublishDeviceEvent("app1", "dev1", "down/sent", nlohmann::json::object())->Error());
  // Both levels must come back joined as one event type, not just the last or the first of them.
  EXPECT_THAT(inbox.WaitFor(1), testing::ElementsAre("down/sent"));
  // "#" names no event to publish.
  EXPECT_TRUE(client->PublishDeviceEvent("app1", "dev1", "#", nlohmann::json::object())->Error());
}

TEST_F(MqttClientTest, UplinkFieldsStartNoThread) {
  auto client = Connected("app1", "key1");
  core::PayloadFieldMap fields;
  fields["temperature"] = 21.5;
  fields["gps"] = nlohmann::json{{"lat", 1}, {"lon", 2}};
  // One complete publish before the count, so that threads started on first use are already part
  // of the baseline.
  ASSERT_TRUE(client->PublishUplinkFields("app1", "dev1", fields)->Wait());
  const std::size_t before = testkit::mosquitto::ThreadCount();
  // Each publish covers four paths (gps, gps/lat, gps/lon, temperature), so 20 of them make 80
  // messages. A thread per call would add up to 20 and one per message up to 80, both far above
  // the tolerated 2.
  constexpr int kPublishes = 20;
  std::vector<TokenPtr> tokens;
  tokens.reserve(kPublishes);
  for (int i = 0; i < kPublishes; ++i)
    tokens.push_back(client->PublishUplinkFields("app1", "dev1", fields));
  // Measured before any of the tokens is waited for, when helper threads, if there were any, would
  // most likely still be running.
  EXPECT_LE(testkit::mosquitto::ThreadCount(), before + 2);
  for (const TokenPtr& token : tokens) {
    ASSERT_TRUE(token->WaitTimeout(kPatience));
    EXPECT_FALSE(token->Error()) << token->Error().Text();
  }
}

TEST_F(MqttClientTest, AnUnencodablePayloadIsNotPublished) {
  auto client = Connected("app1", "key1");
  core::UplinkMessage up = Up("app1", "dev1");
  // A single value without a JSON form, deep inside the record, must make the whole publish fail.
  up.PayloadFields["bad"] = std::numeric_limits<double>::quiet_NaN();
  auto token = client->PublishUplink(up);
  // The marshal error is known before anything is sent, so the token must be complete at once.
  EXPECT_TRUE(token->WaitTimeout(std::chrono::nanoseconds(0)));
  EXPECT_THAT(token->Error().Text(), StartsWith("Unable to marshal the message payload: "));
}

TEST_F(MqttClientTest, UplinkFieldsPublishEveryPathAndReportTheLastFailure) {
  Inbox<std::string> inbox;
  auto client = Connected("app1", "key1");
  Client& raw = *client;
  // Uses the primitive with a "#" filter to see the topics and payloads exactly as they travel,
  // without any decoding in between.
  ASSERT_TRUE(raw.Subscribe("app1/devices/dev1/up/#",
                            [&](const std::string& topic, const std::string& payload) {
                              inbox.Push(topic + " " + payload);
                            })
                  ->Wait());

  core::PayloadFieldMap fields;
  fields["temperature"] = 21.5;
  fields["gps"] = nlohmann::json{{"lat", 1}, {"lon", 2}};
  auto token = client->PublishUplinkFields("app1", "dev1", fields);
  ASSERT_TRUE(token->Wait());
  EXPECT_FALSE(token->Error());
  // Four messages from two fields: the object gives itself and its two entries, the number gives
  // one.
  auto got = inbox.WaitFor(4);
  // Sorting takes the publishing order out of the comparison. In byte order "gps {" comes before
  // "gps/lat", because a space sorts before a slash.
  std::sort(got.begin(), got.end());
  EXPECT_THAT(got,
              testing::ElementsAre(R"(app1/devices/dev1/up/gps {"lat":1,"lon":2})",
                                   "app1/devices/dev1/up/gps/lat 1",
                                   "app1/devices/dev1/up/gps/lon 2",
                                   "app1/devices/dev1/up/temperature 21.5"));

  // Two of three publishes fail; the aggregate reports the last one in publishing order.
  core::PayloadFieldMap failing;
  // A field's key becomes a level of the topic, so a wildcard character in it makes a topic that
  // cannot be published on.
  failing["a+wild"] = 1;
  failing["b"] = 2;
  failing["c#wild"] = 3;
  auto aggregate = client->PublishUplinkFields("app1", "dev1", failing);
  ASSERT_TRUE(aggregate->Wait());
  // "b" succeeds between the two failures and must not clear the error; the token ends with that
  // of "c#wild".
  EXPECT_EQ(aggregate->Error().Text(), "Invalid topic for publishing: app1/devices/dev1/up/c#wild");
  // The first failure is not in the token, since the later one replaces it, so the log is where it
  // can be found.
  EXPECT_EQ(WaitForLog(rec_,
                       "mqtt: error publishing uplink fields: Invalid topic for publishing: "
                       "app1/devices/dev1/up/a+wild"),
            1u);

  // With no field there is no publish whose completion could finish the token; it has to complete
  // by itself, or Wait would not return.
  auto empty = client->PublishUplinkFields("app1", "dev1", {});
  EXPECT_TRUE(empty->Wait());
  EXPECT_FALSE(empty->Error());
}

TEST_F(MqttClientTest, TheACLKeepsApplicationsApart) {
  Inbox<std::string> inbox;
  auto one = Connected("app1", "key1");
  // Both clients pass the ID "test". The random part that NewClient appends keeps them apart; with
  // equal client IDs the broker would close the first connection when the second arrives.
  auto two = Connected("app2", "key2");
  ASSERT_TRUE(
      one->SubscribeAppUplink(
             "app1",
             [&](Client&, const std::string&, const std::string& dev, const core::UplinkMessage&) {
               inbox.Push(dev);
             })
          ->Wait());
  // app1 may not read app2's topics: the broker grants the subscription but delivers nothing.
  ASSERT_TRUE(
      one->SubscribeAppUplink(
             "app2",
             [&](Client&, const std::string&, const std::string& dev, const core::UplinkMessage&) {
               inbox.Push(dev);
             })
          ->Wait());
  // The token reports that the message was sent, not that anybody may read it, so it succeeds
  // although the subscriber gets nothing.
  ASSERT_TRUE(two->PublishUplink(Up("app2", "secret"))->Wait());
  // app2 may not write into app1's topics; the broker drops the message.
  ASSERT_TRUE(two->PublishUplink(Up("app1", "intruder"))->Wait());
  // The one permitted message shows that the subscription works, so an otherwise empty inbox is
  // due to the access rules.
  ASSERT_TRUE(one->PublishUplink(Up("app1", "own"))->Wait());
  ASSERT_EQ(inbox.WaitFor(1).size(), 1u);
  // The forbidden messages came over another connection, so their order relative to "own" is not
  // fixed. The pause gives a stray one time to appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_THAT(inbox.Now(), testing::ElementsAre("own"));
}

TEST_F(MqttClientTest, ResubscribesAfterABrokerRestartButNotAfterDisconnect) {
  Inbox<std::string> inbox;
  Inbox<std::string> marker;
  auto client = Connected("app1", "key1");
  auto handler =
      [&](Client&, const std::string&, const std::string& dev, const core::UplinkMessage&) {
        inbox.Push(dev);
      };
  // Two subscriptions, so that the test would notice a client that restores only one of its
  // filters.
  ASSERT_TRUE(client->SubscribeDeviceUplink("app1", "dev1", handler)->Wait());
  ASSERT_TRUE(client->SubscribeDeviceUplink("app1", "dev2", handler)->Wait());

  ASSERT_FALSE(broker_->Stop());
  ASSERT_EQ(WaitForLog(rec_, "mqtt: disconnected (", 0), 0u);
  // The warning names a reason: never "mqtt: disconnected (), reconnecting...".
  const auto lost = [&] { return LostWithAReason(rec_); };
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!lost() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The loss must have been noticed before the broker returns, so that what follows is a real
  // reconnection.
  ASSERT_TRUE(lost());
  ASSERT_FALSE(broker_->Restart());

  EXPECT_EQ(WaitForLog(rec_, "mqtt: re-subscribing to topic: app1/devices/dev1/up"), 1u);
  EXPECT_EQ(WaitForLog(rec_, "mqtt: re-subscribing to topic: app1/devices/dev2/up"), 1u);

  // The re-subscriptions are not waited for; publish until the broker has them.
  const auto again = std::chrono::steady_clock::now() + kPatience;
  // A message published before the broker has the subscription is lost, so one attempt would not
  // do; the loop repeats it until the first one arrives or the patience runs out.
  while (inbox.Now().empty() && std::chrono::steady_clock::now() < again) {
    (void)client->PublishUplink(Up("app1", "dev1"))->Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(inbox.Now().empty());

  client->Disconnect();
  EXPECT_FALSE(client->IsConnected());
  // An explicit Connect after Disconnect begins afresh, in contrast to the library's own
  // reconnection above.
  ASSERT_FALSE(client->Connect());
  // Three lines in total: the first connection, the automatic reconnection and this Connect.
  ASSERT_EQ(WaitForLog(rec_, "mqtt: connected", 3), 3u);
  // Still 1, the line from the restart: the new connection did not go through the table again.
  EXPECT_EQ(rec_.WithMessage("mqtt: re-subscribing to topic: app1/devices/dev1/up").size(), 1u);
  // The loop above may have delivered more than one message, so the check is that this number does
  // not grow, not that the inbox is empty.
  const std::size_t before = inbox.Now().size();
  ASSERT_TRUE(client->PublishUplink(Up("app1", "dev2"))->Wait());
  // A message on the same connection after the publish shows that the first was not delivered.
  ASSERT_TRUE(
      client
          ->SubscribeDeviceUplink(
              "app1",
              "marker",
              [&](Client&, const std::string&, const std::string& dev, const core::UplinkMessage&) {
                marker.Push(dev);
              })
          ->Wait());
  // This message follows the one for dev2 on the same connection. When it arrives, the other has
  // had its turn.
  ASSERT_TRUE(client->PublishUplink(Up("app1", "marker"))->Wait());
  ASSERT_EQ(marker.WaitFor(1).size(), 1u);
  EXPECT_EQ(inbox.Now().size(), before);
}

TEST_F(MqttClientTest, DisconnectWhileReconnectingEndsTheRetries) {
  auto client = Connected("app1", "key1");
  ASSERT_FALSE(broker_->Stop());
  const auto until = std::chrono::steady_clock::now() + kPatience;
  // Waits until the client itself has seen the loss; only then does Disconnect meet a client that
  // is busy reconnecting.
  while (client->IsConnected() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(client->IsConnected());
  client->Disconnect();
  // The broker must be reachable again, or a retry that wrongly went on would fail unnoticed. The
  // tests that follow need it as well.
  ASSERT_FALSE(broker_->Restart());
  // The library would have reconnected within its first retry intervals (1 s, then 2 s).
  std::this_thread::sleep_for(std::chrono::seconds(4));
  // The pause of 4 s outlasts the first two retry intervals, 1 + 2 = 3 s, so a surviving retry
  // would have connected by now.
  EXPECT_FALSE(client->IsConnected());
  EXPECT_EQ(rec_.WithMessage("mqtt: connected").size(), 1u);
}

TEST_F(MqttClientTest, DisconnectWhenNotConnectedLogsNothing) {
  auto client =
      NewClient(rec_.Logger(), "test", "app1", "key1", {"tcp://" + broker_->PlainAddress()});
  // Disconnect is allowed on a client that never connected and has nothing to report then.
  client->Disconnect();
  EXPECT_TRUE(rec_.Entries().empty());
}

TEST_F(MqttClientTest, WarnsOncePerConnectionAboutAPasswordWithoutTLS) {
  // Leaves room for a second attempt, which must not repeat the warning. The result of Connect is
  // ignored further down, as the check concerns the log alone.
  ConnectRetries() = 2;
  // A loopback address that is not written as one of the usual loopback names.
  auto client = NewClient(rec_.Logger(),
                          "test",
                          "app1",
                          "key1",
                          {"tcp://[::ffff:127.0.0.1]:" + std::to_string(broker_->PlainPort())});
  (void)client->Connect();
  ConnectRetries() = 10;
  const auto warnings =
      rec_.WithMessage("mqtt: the password goes without TLS to tcp://[::ffff:127.0.0.1]:" +
                       std::to_string(broker_->PlainPort()));
  EXPECT_EQ(warnings.size(), 1u);

  // Loopback written as such gets no warning.
  auto loopback = Connected("app1", "key1");
  EXPECT_EQ(rec_.WithMessage(warnings.front().message).size(), 1u);
}

TEST_F(MqttClientTest, GarbageAfterTheConnackIsALostConnectionNotAHang) {
  // The scripted broker accepts the connection and then sends 4096 bytes that are no proper
  // answer, so the subscription below is not acknowledged.
  auto broker = ScriptedBroker::Start({.after_connack = std::string(4096, '\x52')});
  ASSERT_TRUE(broker.ok()) << broker.error().Text();
  const auto saved = AcknowledgementTimeout();
  // Cut to 1 second so that the missing acknowledgement is noticed soon. The old value is kept for
  // the end of the test, since the setting belongs to the whole process.
  AcknowledgementTimeout() = std::chrono::seconds(1);
  auto client = NewClient(rec_.Logger(), "test", "app1", "key1", {(*broker)->URL()});
  ASSERT_FALSE(client->Connect());
  auto token = client->SubscribeDeviceUplink(
      "app1",
      "dev1",
      [](Client&, const std::string&, const std::string&, const core::UplinkMessage&) {});
  // The 30 seconds only guard against a hang; the token should fail well before.
  ASSERT_TRUE(token->WaitTimeout(3 * kPatience)) << "the subscription waits for ever";
  EXPECT_TRUE(token->Error());
  EXPECT_TRUE(LostWithAReason(rec_));
  const auto until = std::chrono::steady_clock::now() + kPatience;
  // The scripted broker counts connections, and a second one shows that the client gave up the
  // first and dialled again.
  while ((*broker)->Connections() < 2 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE((*broker)->Connections(), 2) << "the client reconnects";
  // Ends the reconnecting first, because each new connection would receive the same bytes again.
  client->Disconnect();
  AcknowledgementTimeout() = saved;
}

TEST_F(MqttClientTest, APublishOnAWildcardTopicIsDroppedAndAnUnhandledOneLoggedShort) {
  // 10 * 1024 = 10240 bytes, the length expected in the log line, of which only the first 256 may
  // be quoted.
  const std::string big(std::size_t{10} * 1024, 'p');
  // MQTT forbids wildcards in the topic of a published message, so a scripted broker has to send
  // them. The three messages follow the acknowledgement of the subscription.
  auto broker = ScriptedBroker::Start(
      {.after_suback = ScriptedBroker::Publish("app1/devices/+/up", R"({"port":1})") +
                       ScriptedBroker::Publish("app1/devices/#/up", R"({"port":2})") +
                       ScriptedBroker::Publish("elsewhere/up", big)});
  ASSERT_TRUE(broker.ok()) << broker.error().Text();
  Inbox<std::string> inbox;
  auto client = NewClient(rec_.Logger(), "test", "app1", "key1", {(*broker)->URL()});
  ASSERT_FALSE(client->Connect());
  ASSERT_FALSE(
      client
          ->SubscribeAppUplink(
              "app1",
              [&](Client&, const std::string&, const std::string& dev, const core::UplinkMessage&) {
                inbox.Push(dev);
              })
          ->Error());
  EXPECT_EQ(WaitForLog(rec_, "mqtt: received message on invalid uplink topic: app1/devices/+/up"),
            1u);
  EXPECT_EQ(WaitForLog(rec_, "mqtt: received message on invalid uplink topic: app1/devices/#/up"),
            1u);
  // The topic lies outside the subscribed filter, so no callback takes the message and it ends up
  // in the log, cut short.
  EXPECT_EQ(WaitForLog(rec_,
                       "mqtt: received unhandled message: &{Topic:elsewhere/up Payload:" +
                           big.substr(0, 256) + "... Length:10240}"),
            1u);
  // Checked after the three log lines, by which time all the messages have been handled.
  EXPECT_TRUE(inbox.Now().empty()) << "the handler was called";
  client->Disconnect();
}

TEST_F(MqttClientTest, AMessageOverThePayloadLimitIsDroppedUndecodedAndTheRestArrive) {
  // Passed to NewClient explicitly. At 65536 bytes the test needs much smaller messages than the
  // default of 1 MiB would ask for.
  constexpr std::size_t kLimit = std::size_t{64} * 1024;
  Inbox<std::string> inbox;
  auto client = NewClient(
      rec_.Logger(), "test", "app1", "key1", {"tcp://" + broker_->PlainAddress()}, kLimit);
  ASSERT_FALSE(client->Connect());
  auto sub = client->SubscribeAppUplink(
      "app1",
      [&](Client&, const std::string&, const std::string& dev, const core::UplinkMessage& m) {
        inbox.Push(dev + " " + std::to_string(m.FPort));
      });
  ASSERT_TRUE(sub->Wait());
  ASSERT_FALSE(sub->Error());

  Client& raw = *client;
  // Not JSON: had it been decoded, an "unmarshal" warning would say so.
  std::string big = "not json ";
  // 65537 bytes, one more than allowed; together with the next message it pins down both sides of
  // the boundary.
  big.resize(kLimit + 1, 'b');
  // JSON padded with white space to exactly the limit, which is still accepted.
  std::string edge = R"({"port":2})";
  // White space after a JSON value is valid, so the message grows to the limit without changing
  // what it decodes to.
  edge.resize(kLimit, ' ');
  ASSERT_TRUE(raw.Publish("app1/devices/big/up", big)->Wait());
  ASSERT_TRUE(raw.Publish("app1/devices/edge/up", edge)->Wait());
  ASSERT_TRUE(raw.Publish("app1/devices/dev1/up", R"({"port":3})")->Wait());
  ASSERT_TRUE(raw.Publish("app1/devices/dev2/up", R"({"port":4})")->Wait());

  // The dropped message was published first. The three behind it must arrive in their order, which
  // also shows that it has been dealt with before the log is searched.
  EXPECT_THAT(inbox.WaitFor(3), testing::ElementsAre("edge 2", "dev1 3", "dev2 4"));
  EXPECT_EQ(WaitForLog(rec_,
                       "mqtt: dropped a message of 65537 bytes on topic app1/devices/big/up: "
                       "larger than the limit of 65536 bytes"),
            1u);
  for (const auto& m : rec_.Messages()) {
    EXPECT_THAT(m, testing::Not(HasSubstr("unmarshal"))) << "the big message was decoded";
  }
  EXPECT_TRUE(client->IsConnected());
  client->Disconnect();
}

// An uplink of about `size` bytes (never more) whose payload fields are many small keys.
std::string ManyFields(std::size_t size) {
  // The opening part is 28 bytes long. For size 64 the loop adds one entry of 6 bytes (28 + 32 <
  // 64), stops at 34, and the two closing braces make 36.
  std::string json = R"({"port":1,"payload_fields":{)";
  // The reserve of 32 bytes covers the next entry and the closing braces: with a six-digit number
  // an entry takes 12 bytes, comma included, and the braces take 2.
  for (std::size_t i = 0; json.size() + 32 < size; ++i) {
    // A comma in front of each entry but the first keeps the JSON valid.
    if (i > 0) json += ',';
    json += "\"k" + std::to_string(i) + "\":0";
  }
  return json + "}}";
}

TEST_F(MqttClientTest, HostileSizesLoseNeitherTheConnectionNorTheMessagesAfterThem) {
  // The sender's 50 MiB publish can take longer than the default acknowledgement limit on a slow,
  // instrumented build; it is the receiver whose connection is under test.
  const auto saved = AcknowledgementTimeout();
  AcknowledgementTimeout() = std::chrono::minutes(2);
  Inbox<std::string> inbox;
  auto client = Connected("app1", "key1");
  // A client of its own for sending, so that the other connection is loaded by receiving alone.
  // Both log to the same recorder.
  auto sender = Connected("app1", "key1");
  auto sub = client->SubscribeAppUplink(
      "app1",
      [&](Client&, const std::string&, const std::string& dev, const core::UplinkMessage& m) {
        inbox.Push(dev + " " + std::to_string(m.FCnt));
      });
  ASSERT_TRUE(sub->Wait());
  ASSERT_FALSE(sub->Error());

  // One string value of 50 * 2^20 = 52,428,800 characters, 50 times the default limit.
  const std::string huge = R"({"dev_id":")" + std::string(std::size_t{50} << 20, 'd') + R"("})";
  // The first two exceed the default limit of 1 MiB, one by a single long value and one by many
  // keys, and must be dropped; the third stays below it and goes to the decoder.
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"app1/devices/huge/up", huge},
      {"app1/devices/keys/up", ManyFields(std::size_t{3} << 20)},
      // Under the limit, so decoded, at some cost.
      {"app1/devices/costly/up", ManyFields(kDefaultMaxPayload)},
  };
  for (const auto& [topic, payload] : hostile) {
    SCOPED_TRACE(topic);
    auto token = sender->Publish(topic, payload);
    ASSERT_TRUE(token->Wait());
    ASSERT_FALSE(token->Error()) << token->Error().Text();
  }
  constexpr int kGood = 10;
  for (int i = 0; i < kGood; ++i) {
    auto token =
        sender->Publish("app1/devices/good/up", R"({"counter":)" + std::to_string(i) + "}");
    ASSERT_TRUE(token->Wait());
    ASSERT_FALSE(token->Error());
  }

  // The costly message comes first (whether its decoder takes it or not), then the ten in order.
  std::vector<std::string> good;
  // Asks for eleven items, the costly message and the ten good ones. Should the decoder refuse the
  // costly one, the wait runs to its end and still returns the ten.
  for (const std::string& got : inbox.WaitFor(kGood + 1, 6 * kPatience)) {
    // Only the ten are judged, so the test does not depend on how the costly message fares.
    if (got.rfind("good ", 0) == 0) good.push_back(got);
  }
  // An ASSERT, since the loop below indexes up to kGood - 1.
  ASSERT_EQ(good.size(), static_cast<std::size_t>(kGood));
  for (int i = 0; i < kGood; ++i)
    EXPECT_EQ(good[static_cast<std::size_t>(i)], "good " + std::to_string(i));
  // Each of the two oversized messages must be reported exactly once, by its own topic; the
  // reported size is left open.
  for (const char* dropped : {"huge", "keys"}) {
    SCOPED_TRACE(dropped);
    std::size_t warnings = 0;
    for (const auto& m : rec_.Messages()) {
      warnings += m.rfind("mqtt: dropped a message of ", 0) == 0 &&
                  m.find(" on topic app1/devices/" + std::string(dropped) + "/up: ") != m.npos;
    }
    EXPECT_EQ(warnings, 1u);
  }
  EXPECT_TRUE(client->IsConnected());
  // One line for each of the two clients. A third would mean that a connection was lost and made
  // again.
  EXPECT_EQ(rec_.WithMessage("mqtt: connected").size(), 2u) << "a client reconnected";
  for (const auto& m : rec_.Messages()) {
    EXPECT_THAT(m, testing::Not(StartsWith("mqtt: disconnected"))) << "the connection was lost";
  }
  sender->Disconnect();
  client->Disconnect();
  // Restored after both clients have disconnected, as neither needs the longer limit any more.
  AcknowledgementTimeout() = saved;
}

TEST_F(MqttClientTest, ALargeMessagesHandlerThatTakesLongHoldsUpNoAcknowledgement) {
  // Guards the two flags through which handler and test take turns: started tells that the handler
  // is running, release lets it finish.
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  bool release = false;
  Inbox<std::string> inbox;
  auto client = Connected("app1", "key1");
  ASSERT_TRUE(
      client
          ->SubscribeDeviceUplink(
              "app1",
              "slow",
              [&](Client&, const std::string&, const std::string& dev, const core::UplinkMessage&) {
                std::unique_lock lock(mu);
                started = true;
                cv.notify_all();
                // The wait is bounded, so a failure elsewhere in the test cannot leave the
                // client's delivery thread stuck in this handler.
                cv.wait_for(lock, 3 * kPatience, [&] { return release; });
                inbox.Push(dev);
              })
          ->Wait());
  // A large message (its JSON padded with blanks), as one that is costly to decode would be.
  std::string large = R"({"port":1})";
  // 1 MiB is exactly the default limit, so the message is accepted, and it is far above the 64 KiB
  // from which handling moves to the client's own thread. A small message could run on the
  // receiving thread, where a blocked handler would hold up the acknowledgement.
  large.resize(kDefaultMaxPayload, ' ');
  ASSERT_TRUE(client->Publish("app1/devices/slow/up", large)->Wait());
  {
    std::unique_lock lock(mu);
    // The subscription below proves something only if the handler is already blocking when it is
    // sent.
    ASSERT_TRUE(cv.wait_for(lock, kPatience, [&] { return started; }));
  }
  // While the handler runs, the library still reads the broker's answers.
  auto sub = client->SubscribeDeviceUplink(
      "app1",
      "next",
      [&](Client&, const std::string&, const std::string& dev, const core::UplinkMessage&) {
        inbox.Push(dev);
      });
  // Kept in a variable and asserted later, because a failing ASSERT here would leave the function
  // before the handler is released.
  const bool acknowledged = sub->WaitTimeout(kPatience);
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(acknowledged) << "the subscription waited for the handler";
  EXPECT_FALSE(sub->Error());
  ASSERT_TRUE(client->PublishUplink(Up("app1", "next"))->Wait());
  // "slow" comes first although its handler was held back: the message behind a large one waits
  // its turn and does not overtake it.
  EXPECT_THAT(inbox.WaitFor(2), testing::ElementsAre("slow", "next"));
  EXPECT_TRUE(client->IsConnected());
  client->Disconnect();
}

TEST_F(MqttClientTest, ConnectsAndDisconnectsAgainAndAgain) {
  Inbox<std::string> inbox;
  auto client = Connected("app1", "key1");
  // A reference to the same client, used for the primitives that work on plain topics and
  // payloads.
  Client& raw = *client;
  ASSERT_TRUE(
      raw.Subscribe("app1/devices/dev1/up",
                    [&](const std::string&, const std::string& payload) { inbox.Push(payload); })
          ->Wait());
  // Several rounds, so that state left over from one disconnection would show in the next
  // connection.
  for (int round = 0; round < 3; ++round) {
    client->Disconnect();
    EXPECT_FALSE(client->IsConnected());
    ASSERT_FALSE(client->Connect());
    ASSERT_TRUE(client->IsConnected());
    // A Connect after Disconnect starts a clean session: the table is subscribed again by hand.
    ASSERT_TRUE(
        raw.Subscribe("app1/devices/dev1/up",
                      [&](const std::string&, const std::string& payload) { inbox.Push(payload); })
            ->Wait());
    // The payload is the round's number, which lets the final check tell a lost message from a
    // repeated one.
    ASSERT_TRUE(raw.Publish("app1/devices/dev1/up", std::to_string(round))->Wait());
    // Received before the next Disconnect, which would drop a delivery still on its way.
    ASSERT_EQ(inbox.WaitFor(static_cast<std::size_t>(round) + 1).size(),
              static_cast<std::size_t>(round) + 1);
  }
  // Exactly one delivery per round: subscribing to the same filter again replaces the callback and
  // does not add a second one.
  EXPECT_THAT(inbox.WaitFor(3), testing::ElementsAre("0", "1", "2"));
  client->Disconnect();
  EXPECT_FALSE(client->IsConnected());
}

// Has no shared broker, since these tests need brokers with different certificates and start their
// own.
class MqttTLSTest : public ::testing::Test {
 protected:
  LogRecorder rec_;
};

std::vector<std::filesystem::path> TrustStores() {
  std::vector<std::filesystem::path> out;
  // The temporary directory follows TMPDIR, so a PrivateTempDir in the calling test decides which
  // folder is searched.
  for (const auto& e :
       std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
    if (e.path().filename().string().rfind("trevalon-mqtt-roots", 0) == 0) out.push_back(e.path());
  }
  return out;
}

// The open descriptors of this process that name an in-memory trust store.
std::size_t InMemoryTrustStores() {
  std::size_t n = 0;
  // On Linux each entry here is a symbolic link to what the descriptor refers to.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    // Takes the error as a value: a descriptor can be closed between the listing and the look at
    // its link, and such an entry is skipped.
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(e.path(), ec);
    // Tests the prefix only, because the system appends " (deleted)" to the name of an in-memory
    // file.
    n += !ec && target.string().rfind("/memfd:trevalon-mqtt-roots", 0) == 0;
  }
  return n;
}

// Points the temporary directory of this process at a fresh folder for the test's life, so that
// trust stores of tests running beside it are not counted.
class PrivateTempDir {
 public:
  PrivateTempDir() {
    // Worked out before TMPDIR changes, so the new folder is created inside the former temporary
    // directory.
    std::string dir =
        (std::filesystem::temp_directory_path() / "trevalon-mqtt-test-XXXXXX").string();
    // mkdtemp replaces the six X's in the buffer it is given, hence the mutable string; the name
    // is kept only when the folder was made.
    if (::mkdtemp(dir.data()) != nullptr) dir_ = dir;
    // Copied into a string, because the pointer from getenv need not stay valid once the variable
    // is set anew.
    if (const char* old = std::getenv("TMPDIR"); old != nullptr) old_ = old;
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  ~PrivateTempDir() {
    // An unset variable must become unset again, not empty, which is why the old value is
    // optional.
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    // The overload with an error code does not throw for a file that cannot be removed, as a
    // destructor should not.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // A copy would restore the variable and delete the folder a second time.
  PrivateTempDir(const PrivateTempDir&) = delete;
  PrivateTempDir& operator=(const PrivateTempDir&) = delete;

 private:
  std::string dir_;
  std::optional<std::string> old_;
};

TEST_F(MqttTLSTest, VerifiesTheBrokersNameUnlessSkippingIsAsked) {
  // Declared first and so destroyed last, after the brokers and the clients of this test.
  const PrivateTempDir temp_dir;
  auto right = Mosquitto::Start({.users = {{.username = "app1", .password = "key1"}}});
  ASSERT_TRUE(right.ok());
  // Its certificate carries a foreign name and no IP address, so it cannot match the address that
  // is dialled.
  auto wrong = Mosquitto::Start({.users = {{.username = "app1", .password = "key1"}},
                                 .dns_names = {"other.example"},
                                 .ip_addresses = {}});
  ASSERT_TRUE(wrong.ok());
  ConnectRetries() = 1;

  struct Row {
    const char* name;
    Mosquitto* broker;
    bool skip;
    bool connects;
  };
  // The second and third rows use the same broker and differ only in the skip flag, so the flag
  // alone explains the different outcome.
  const Row rows[] = {
      {"certificate for the dialled address", right->get(), false, true},
      {"certificate for another name", wrong->get(), false, false},
      {"another name, verification skipped", wrong->get(), true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tlsconfig::Config tls;
    tls.root_cas.emplace();
    // The broker's own authority is trusted in every row. A refusal in the second row is therefore
    // due to the name and not to an unknown issuer.
    ASSERT_TRUE(tls.root_cas->AppendCertsFromPEM(row.broker->CACertificate()));
    tls.insecure_skip_verify = row.skip;
    // Baselines for both kinds of store; the checks below compare against them and so do not
    // depend on what was there before.
    const auto before = TrustStores();
    const std::size_t in_memory = InMemoryTrustStores();
    {
      auto client = NewTLSClient(
          rec_.Logger(), "test", "app1", "key1", &tls, {"ssl://" + row.broker->TLSAddress()});
      // The roots live in memory only, so a killed process leaves no file behind.
      EXPECT_EQ(TrustStores().size(), before.size());
      // One in-memory file while the client lives, and none when verification is skipped, as there
      // is nothing to check against the roots.
      EXPECT_EQ(InMemoryTrustStores(), in_memory + (row.skip ? 0 : 1));
      // The negation turns the Error into "connected", to be compared with the row's expectation.
      EXPECT_EQ(!client->Connect(), row.connects);
      client->Disconnect();
    }
    EXPECT_EQ(TrustStores().size(), before.size());
    // The client went out of scope with the inner block, and its descriptor must have gone with
    // it; otherwise every client made would use up one.
    EXPECT_EQ(InMemoryTrustStores(), in_memory);
  }
  ConnectRetries() = 10;
}

TEST_F(MqttTLSTest, WithoutSettingsTrustsOnlyTheBuiltInRoots) {
  auto broker = Mosquitto::Start({.users = {{.username = "app1", .password = "key1"}}});
  ASSERT_TRUE(broker.ok());
  // A refused certificate would be refused again, so one attempt is enough.
  ConnectRetries() = 1;
  auto client = NewTLSClient(
      rec_.Logger(), "test", "app1", "key1", nullptr, {"ssl://" + (*broker)->TLSAddress()});
  // Must fail: the broker's certificate comes from an authority made for the test, which is not
  // among the built-in public roots.
  EXPECT_TRUE(client->Connect());
  ConnectRetries() = 10;
}

}  // namespace
}  // namespace trevalon::mqtt
