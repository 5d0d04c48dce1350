// The one implementation of Client on paho's asynchronous client. Only client.cc and traffic.cc
// include this.
#pragma once

#include <mqtt/async_client.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>

#include "mqtt/mqtt_client.h"
#include "mqtt/topics.h"

namespace trevalon::mqtt {

// An operation handed to the library: paho completes it through the listener interface. Completing
// it ourselves (Abandon) covers operations that the library drops at a disconnect without a word,
// so a waiter is never left waiting; the first completion counts.
class OperationToken final : public Token,
                             public ::mqtt::iaction_listener,
                             public std::enable_shared_from_this<OperationToken> {
 public:
  explicit OperationToken(std::function<void(const std::shared_ptr<OperationToken>&)> release)
      : release_(std::move(release)) {}

  trevalon::Error Error() override;
  bool Wait() override;
  bool WaitTimeout(std::chrono::nanoseconds timeout) override;
  void Complete(trevalon::Error err);

 private:
  void on_success(const ::mqtt::token&) override;
  void on_failure(const ::mqtt::token& tok) override;

  const std::function<void(const std::shared_ptr<OperationToken>&)> release_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  trevalon::Error err_;
};

// paho has one message callback per client, so the client keeps its own table from topic filter to
// callback and routes every message through it; the same table is re-subscribed after a lost
// connection.
class DefaultClient final : public Client, private ::mqtt::iaction_listener {
 public:
  using MessageCallback = std::function<void(const std::string& topic, const std::string& payload)>;

  DefaultClient(log::Logger logger,
                const std::string& id,
                const std::string& username,
                const std::string& password,
                const std::vector<std::string>& brokers,
                std::optional<tlsconfig::Config> tls);
  ~DefaultClient() override;

  Error Connect() override;
  void Disconnect() override;
  bool IsConnected() override;

  TokenPtr PublishActivation(const core::Activation& activation) override;
  TokenPtr PublishAppEvent(const std::string& app_id,
                           const core::EventType& event,
                           const Payload& payload) override;
  TokenPtr PublishDeviceEvent(const std::string& app_id,
                              const std::string& dev_id,
                              const core::EventType& event,
                              const Payload& payload) override;
  TokenPtr PublishDownlink(const core::DownlinkMessage& message) override;
  TokenPtr PublishUplink(const core::UplinkMessage& message) override;
  TokenPtr PublishUplinkFields(const std::string& app_id,
                               const std::string& dev_id,
                               const core::PayloadFieldMap& fields) override;

  TokenPtr SubscribeActivations(ActivationHandler handler) override;
  TokenPtr SubscribeAppActivations(const std::string& app_id, ActivationHandler handler) override;
  TokenPtr SubscribeAppDownlink(const std::string& app_id, DownlinkHandler handler) override;
  TokenPtr SubscribeAppEvents(const std::string& app_id,
                              const core::EventType& event,
                              AppEventHandler handler) override;
  TokenPtr SubscribeAppUplink(const std::string& app_id, UplinkHandler handler) override;
  TokenPtr SubscribeDeviceActivations(const std::string& app_id,
                                      const std::string& dev_id,
                                      ActivationHandler handler) override;
  TokenPtr SubscribeDeviceDownlink(const std::string& app_id,
                                   const std::string& dev_id,
                                   DownlinkHandler handler) override;
  TokenPtr SubscribeDeviceEvents(const std::string& app_id,
                                 const std::string& dev_id,
                                 const core::EventType& event,
                                 DeviceEventHandler handler) override;
  TokenPtr SubscribeDeviceUplink(const std::string& app_id,
                                 const std::string& dev_id,
                                 UplinkHandler handler) override;
  TokenPtr SubscribeDownlink(DownlinkHandler handler) override;
  TokenPtr SubscribeUplink(UplinkHandler handler) override;

  TokenPtr UnsubscribeActivations() override;
  TokenPtr UnsubscribeAppActivations(const std::string& app_id) override;
  TokenPtr UnsubscribeAppDownlink(const std::string& app_id) override;
  TokenPtr UnsubscribeAppEvents(const std::string& app_id, const core::EventType& event) override;
  TokenPtr UnsubscribeAppUplink(const std::string& app_id) override;
  TokenPtr UnsubscribeDeviceActivations(const std::string& app_id,
                                        const std::string& dev_id) override;
  TokenPtr UnsubscribeDeviceDownlink(const std::string& app_id, const std::string& dev_id) override;
  TokenPtr UnsubscribeDeviceEvents(const std::string& app_id,
                                   const std::string& dev_id,
                                   const core::EventType& event) override;
  TokenPtr UnsubscribeDeviceUplink(const std::string& app_id, const std::string& dev_id) override;
  TokenPtr UnsubscribeDownlink() override;
  TokenPtr UnsubscribeUplink() override;

  // The three primitives.
  TokenPtr Publish(const std::string& topic, const std::string& message);
  TokenPtr Subscribe(const std::string& topic, MessageCallback callback);
  TokenPtr Unsubscribe(const std::string& topic);

  const log::Logger& Logger() const { return logger_; }

 private:
  // Hands an operation to the library: `start` gets the token to pass as its listener.
  TokenPtr Start(const std::function<void(OperationToken&)>& start);
  // A new library client with the callbacks set; null (and make_error_ set) when it fails.
  std::unique_ptr<::mqtt::async_client> MakeLibraryClient();
  // Replaces the library client by a new one and destroys the old one, which ends its reconnecting.
  void ResetLibraryClient();
  // One connection attempt; its error.
  Error ConnectOnce();
  // Completes every operation the library still holds with the disconnect's error.
  void AbandonPending();

  // The JSON of a payload published on `topic`, or the marshal error's token.
  TokenPtr PublishPayload(const std::string& topic, const Result<std::string>& json);

  void OnMessage(const ::mqtt::const_message_ptr& msg);
  void OnConnectionLost(::mqtt::async_client* from, const std::string& cause);
  void OnConnected(::mqtt::async_client* from, const std::string& cause);
  // Warns when the password would travel without TLS to a host that is not loopback.
  void WarnPlainCredentials() const;
  // A failed re-subscription (iaction_listener).
  void on_failure(const ::mqtt::token& tok) override;
  void on_success(const ::mqtt::token& tok) override;

  const log::Logger logger_;
  const std::vector<std::string> brokers_;
  const bool has_password_;
  std::filesystem::path trust_store_;  // removed when the client is destroyed
  ::mqtt::connect_options opts_;
  const std::string client_id_;
  // Replaced by Disconnect when the library may still be reconnecting: destroying it is the only
  // way to end that. Held shared for every call into the library, exclusively only for the swap.
  std::shared_mutex lib_mu_;
  std::unique_ptr<::mqtt::async_client> mqtt_;
  Error make_error_;  // why the library client could not be made, reported by Connect

  // Operations the library holds, kept alive until it calls back or the client is destroyed.
  std::mutex ops_mu_;
  std::set<std::shared_ptr<OperationToken>> pending_;

  std::mutex mu_;  // guards the table and the reconnecting flag
  std::map<std::string, MessageCallback> subscriptions_;
  bool reconnecting_ = false;
};

}  // namespace trevalon::mqtt
