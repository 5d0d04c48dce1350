// The MQTT client of the application traffic: connecting to a handler's broker with retries, the
// publish, subscribe and unsubscribe operations of device, application and all-application traffic
// on the topic scheme of topics.h, and re-subscription after a lost connection.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/payload_fields.h"
#include "mqtt/tokens.h"
#include "shared-utils/log/log.h"
#include "shared-utils/tlsconfig/tlsconfig.h"

// The records travel by reference only here: callers that fill or read them include their headers
// (core/messages.h, core/event_type.h), so this header needs no JSON library.
namespace trevalon::core {
struct UplinkMessage;
struct DownlinkMessage;
struct Activation;
class EventType;
}  // namespace trevalon::core

namespace trevalon::mqtt {

class Client;

using core::PayloadFieldMap;

// Subscribers' callbacks; they run one message after the other in the order received, on the
// library's receiving thread (a small message, when none waits) or on the client's own delivery
// thread, so they do not wait for the broker. The IDs are those of the topic the message came on.
using UplinkHandler = std::function<void(Client& client,
                                         const std::string& app_id,
                                         const std::string& dev_id,
                                         core::UplinkMessage message)>;
using DownlinkHandler = std::function<void(Client& client,
                                           const std::string& app_id,
                                           const std::string& dev_id,
                                           core::DownlinkMessage message)>;
using ActivationHandler = std::function<void(Client& client,
                                             const std::string& app_id,
                                             const std::string& dev_id,
                                             core::Activation activation)>;
using AppEventHandler = std::function<void(
    Client& client, const std::string& app_id, const core::EventType& event, std::string payload)>;
using DeviceEventHandler = std::function<void(Client& client,
                                              const std::string& app_id,
                                              const std::string& dev_id,
                                              const core::EventType& event,
                                              std::string payload)>;

// A record with its own JSON form.
template <class R>
concept JSONRecord = requires(const R& r) {
  { r.MarshalJSON() } -> std::same_as<Result<std::string>>;
};

// A value published as JSON: a record with MarshalJSON, event data, or any JSON value. A value
// without a JSON form (NaN, infinities) keeps the encoder's error, which the publish returns.
class Payload {
 public:
  template <JSONRecord R>
  Payload(const R& record) : json_(record.MarshalJSON()) {}  // NOLINT(google-explicit-constructor)
  // Event data (core::EventData), whose encoder is found through the records' namespace, so that
  // this header does not need them.
  template <class D>
  requires(!JSONRecord<D>) && requires(const D& data) {
    { MarshalEventData(data) } -> std::same_as<Result<std::string>>;
  }
  Payload(const D& data) : json_(MarshalEventData(data)) {}  // NOLINT(google-explicit-constructor)
  Payload(const nlohmann::json& value);                      // NOLINT(google-explicit-constructor)

  const Result<std::string>& JSON() const { return json_; }

 private:
  Result<std::string> json_;
};

// Every operation returns at once with a token; every topic operation refuses an application or
// device ID that is neither empty nor a valid ID, and an event type that is not a topic level of
// its own, with an error token and sends nothing (CheckTopicIDs, CheckEventType). Publishing
// fails with "Unable to marshal the message payload: %s" when the payload has no JSON form.
// The topic operations are forwards onto the three primitives; only the connection and the
// primitives are the implementation's. Thread-safe.
class Client {
 public:
  // Gets every message on a subscribed topic: its topic and its payload.
  using MessageCallback = std::function<void(const std::string& topic, const std::string& payload)>;

  virtual ~Client() = default;

  // Connects, retrying ConnectRetries() times; success at once when connected. After the last
  // attempt: "Could not connect to MQTT Broker (%s)" with the last attempt's error.
  [[nodiscard]] virtual Error Connect() = 0;
  // Ends the connection and the library's reconnecting; the subscriptions stay recorded.
  virtual void Disconnect() = 0;
  virtual bool IsConnected() = 0;

  // The primitives. A topic to publish on holds no wildcard. Subscribe records the callback under
  // the filter (replacing an earlier one) before it subscribes, so that the filter is subscribed
  // again after a lost connection, also when this subscription failed; Unsubscribe removes it.
  virtual TokenPtr Publish(const std::string& topic, const std::string& message) = 0;
  virtual TokenPtr Subscribe(const std::string& topic, MessageCallback callback) = 0;
  virtual TokenPtr Unsubscribe(const std::string& topic) = 0;

  TokenPtr PublishActivation(const core::Activation& activation);
  TokenPtr PublishAppEvent(const std::string& app_id,
                           const core::EventType& event,
                           const Payload& payload);
  TokenPtr PublishDeviceEvent(const std::string& app_id,
                              const std::string& dev_id,
                              const core::EventType& event,
                              const Payload& payload);
  TokenPtr PublishDownlink(const core::DownlinkMessage& message);
  TokenPtr PublishUplink(const core::UplinkMessage& message);
  // One publish per flattened path of the fields (a nested object gives one for itself and one
  // per entry below it, "gps", "gps/lat"); the token completes after all of them, with the last
  // failure as its error.
  TokenPtr PublishUplinkFields(const std::string& app_id,
                               const std::string& dev_id,
                               const PayloadFieldMap& fields);

  TokenPtr SubscribeActivations(ActivationHandler handler);
  TokenPtr SubscribeAppActivations(const std::string& app_id, ActivationHandler handler);
  TokenPtr SubscribeAppDownlink(const std::string& app_id, DownlinkHandler handler);
  TokenPtr SubscribeAppEvents(const std::string& app_id,
                              const core::EventType& event,
                              AppEventHandler handler);
  TokenPtr SubscribeAppUplink(const std::string& app_id, UplinkHandler handler);
  TokenPtr SubscribeDeviceActivations(const std::string& app_id,
                                      const std::string& dev_id,
                                      ActivationHandler handler);
  TokenPtr SubscribeDeviceDownlink(const std::string& app_id,
                                   const std::string& dev_id,
                                   DownlinkHandler handler);
  TokenPtr SubscribeDeviceEvents(const std::string& app_id,
                                 const std::string& dev_id,
                                 const core::EventType& event,
                                 DeviceEventHandler handler);
  TokenPtr SubscribeDeviceUplink(const std::string& app_id,
                                 const std::string& dev_id,
                                 UplinkHandler handler);
  TokenPtr SubscribeDownlink(DownlinkHandler handler);
  TokenPtr SubscribeUplink(UplinkHandler handler);

  TokenPtr UnsubscribeActivations();
  TokenPtr UnsubscribeAppActivations(const std::string& app_id);
  TokenPtr UnsubscribeAppDownlink(const std::string& app_id);
  TokenPtr UnsubscribeAppEvents(const std::string& app_id, const core::EventType& event);
  TokenPtr UnsubscribeAppUplink(const std::string& app_id);
  TokenPtr UnsubscribeDeviceActivations(const std::string& app_id, const std::string& dev_id);
  TokenPtr UnsubscribeDeviceDownlink(const std::string& app_id, const std::string& dev_id);
  TokenPtr UnsubscribeDeviceEvents(const std::string& app_id,
                                   const std::string& dev_id,
                                   const core::EventType& event);
  TokenPtr UnsubscribeDeviceUplink(const std::string& app_id, const std::string& dev_id);
  TokenPtr UnsubscribeDownlink();
  TokenPtr UnsubscribeUplink();

 protected:
  explicit Client(log::Logger logger) : logger_(std::move(logger)) {}

  // The client's own lines and the subscriptions' warnings.
  const log::Logger logger_;

 private:
  // The typed operations that the topic operations forward to (traffic.cc): a topic that could
  // not be made gives its error token. PublishTo publishes the payload's JSON, or gives the
  // marshal error's token; SubscribeTo delivers each message of `Traffic` to the handler, once its
  // topic was read and its payload decoded.
  TokenPtr PublishTo(const Result<std::string>& topic, const Payload& payload);
  template <class Traffic>
  TokenPtr SubscribeTo(const Result<std::string>& filter, typename Traffic::Handler handler);
  TokenPtr UnsubscribeFrom(const Result<std::string>& filter);
};
using ClientPtr = std::shared_ptr<Client>;

// The default of the largest payload a client accepts from the broker: 1 MiB.
inline constexpr std::size_t kDefaultMaxPayload = std::size_t{1} << 20;

// Builds a client and does no network I/O. The MQTT client ID is `id`, a dash and 16 random
// characters of the secure random source; `brokers` are URLs "tcp://host:port" or
// "ssl://host:port". A null logger: the default logger at the moment of the call.
//
// `max_payload` (default kDefaultMaxPayload, 1 MiB) is the largest payload of a received message:
// a larger one is dropped before any decoding, with a warning that names its topic, its size and
// the limit. A message over 64 KiB, and every message behind it, is decoded and handled on the
// client's own delivery thread, so that the library goes on receiving (and answering the
// keep-alive) meanwhile; at most `max_payload` bytes of messages wait there, beyond which the
// library's receiving waits for the handlers to catch up.
ClientPtr NewClient(log::Logger logger,
                    const std::string& id,
                    const std::string& username,
                    const std::string& password,
                    const std::vector<std::string>& brokers,
                    std::size_t max_payload = kDefaultMaxPayload);
// NewClient with TLS for "ssl" brokers: the settings given, or, when none, the roots RootCAs()
// only. The broker's host name is verified unless the settings skip verification. The trusted
// roots are handed to the library as an anonymous in-memory file (/proc/self/fd/N), so nothing is
// left on disk, whatever way the process ends.
ClientPtr NewTLSClient(log::Logger logger,
                       const std::string& id,
                       const std::string& username,
                       const std::string& password,
                       const tlsconfig::Config* tls_config,
                       const std::vector<std::string>& brokers,
                       std::size_t max_payload = kDefaultMaxPayload);

// Settings a caller may change before making clients.
std::int64_t& ConnectRetries();                  // 10
std::chrono::nanoseconds& ConnectRetryDelay();   // 1 second
std::chrono::nanoseconds& ConnectSlowWarning();  // 1 second: when an attempt is logged as slow
std::chrono::seconds& ReconnectMaxInterval();    // 10 minutes: the library's longest pause
// 10 seconds, the ping time-out: an operation whose acknowledgement has not come by then counts the
// connection as lost (its tokens fail and the client reconnects), so that no waiter waits for ever.
std::chrono::nanoseconds& AcknowledgementTimeout();
std::uint8_t& PublishQoS();      // 0
std::uint8_t& SubscribeQoS();    // 0
tlsconfig::CertPool& RootCAs();  // the built-in public roots, set by Init()

// The package start-up: the root certificates, then RootCAs.
void Init();

}  // namespace trevalon::mqtt
