// The one implementation of Client, on paho's asynchronous client. Only mqtt_client.cc and
// traffic.cc (for the operation tokens) include this.
#pragma once

#include <mqtt/async_client.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "mqtt/delivery.h"
#include "mqtt/mqtt_client.h"
#include "mqtt/topics.h"

namespace trevalon::mqtt {

// An operation handed to the library: paho completes it through the listener interface. Completing
// it ourselves covers operations that the library drops at a disconnect without a word, so a waiter
// is never left waiting; the first completion counts. An acknowledgement that has not come by the
// deadline cannot come any more (the broker's answers are lost in the stream): a waiter that sees
// the deadline pass calls `stalled`, which counts the connection as lost, and the token fails.
class OperationToken final : public Token,
                             public ::mqtt::iaction_listener,
                             public std::enable_shared_from_this<OperationToken> {
 public:
  using Clock = std::chrono::steady_clock;

  OperationToken(std::function<void(const std::shared_ptr<OperationToken>&)> release,
                 std::function<void()> stalled,
                 Clock::time_point deadline)
      : release_(std::move(release)), stalled_(std::move(stalled)), deadline_(deadline) {}

  trevalon::Error Error() override;
  bool Wait() override;
  bool WaitTimeout(std::chrono::nanoseconds timeout) override;
  // The first call counts; it runs the OnComplete callbacks on the calling thread.
  void Complete(trevalon::Error err);
  // Runs `then` once the operation has completed: on the completing thread, or at once when it
  // already has.
  void OnComplete(std::function<void()> then);

 private:
  void on_success(const ::mqtt::token&) override;
  void on_failure(const ::mqtt::token& tok) override;
  // Waits until done or `until`; past the deadline, fails the token. Returns done_.
  bool WaitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point until);

  const std::function<void(const std::shared_ptr<OperationToken>&)> release_;
  const std::function<void()> stalled_;
  const Clock::time_point deadline_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  trevalon::Error err_;
  std::vector<std::function<void()>> then_;
};

// paho has one message callback per client, so the client keeps its own table from topic filter to
// callback and routes every message through it; the same table is re-subscribed after a lost
// connection.
class DefaultClient final : public Client,
                            public std::enable_shared_from_this<DefaultClient>,
                            private ::mqtt::iaction_listener {
 public:
  DefaultClient(log::Logger logger,
                const std::string& id,
                const std::string& username,
                const std::string& password,
                const std::vector<std::string>& brokers,
                std::optional<tlsconfig::Config> tls,
                std::size_t max_payload = kDefaultMaxPayload);
  ~DefaultClient() override;

  Error Connect() override;
  void Disconnect() override;
  bool IsConnected() override;

  TokenPtr Publish(const std::string& topic, const std::string& message) override;
  TokenPtr Subscribe(const std::string& topic, MessageCallback callback) override;
  TokenPtr Unsubscribe(const std::string& topic) override;

 private:
  // Hands an operation to the library: `start` gets the token to pass as its listener.
  TokenPtr Start(const std::function<void(OperationToken&)>& start);
  // A new library client with the callbacks set; null (and `err` set) when it fails. It takes
  // paho's lock, so it is called without lib_mu_.
  std::unique_ptr<::mqtt::async_client> MakeLibraryClient(Error& err);
  // Replaces the library client by a new one and destroys the old one, which ends its reconnecting.
  void ResetLibraryClient();
  // One connection attempt; its error.
  Error ConnectOnce();
  // Completes every operation the library still holds with `err`.
  void AbandonPending(const Error& err);
  // An acknowledgement of an operation on library client `from` did not come in time: unless that
  // client was replaced or the caller disconnected meanwhile, the connection counts as lost and a
  // new library client connects in its place (re-subscribing as after any lost connection).
  void OnStalled(::mqtt::async_client* from);

  // Takes a message from the library's receiving thread: drops one over the limit or with no
  // subscription, and runs the callbacks that match now, on the delivery thread for a large one.
  void OnMessage(const ::mqtt::const_message_ptr& msg);
  void OnConnectionLost(::mqtt::async_client* from, const std::string& cause);
  void OnConnected(::mqtt::async_client* from, const std::string& cause);
  // Warns when the password would travel without TLS to a host that is not loopback.
  void WarnPlainCredentials() const;
  // A failed re-subscription (iaction_listener).
  void on_failure(const ::mqtt::token& tok) override;
  void on_success(const ::mqtt::token& tok) override;

  const std::vector<std::string> brokers_;
  const bool has_password_;
  const std::size_t max_payload_;  // larger received payloads are dropped undecoded
  int trust_store_ =
      -1;  // the in-memory file of the trusted roots, closed when the client is destroyed
  ::mqtt::connect_options opts_;
  const std::string client_id_;
  // Replaced by Disconnect when the library may still be reconnecting: destroying it is the only
  // way to end that. Held shared for every call into the library, exclusively only for the swap.
  //
  // Lock order: lib_mu_, then paho's own lock, which every call into the library takes; never the
  // reverse. paho runs the connection callbacks with its lock held, so they do not take lib_mu_:
  // they tell their client from a replaced one by `current_`, and OnConnected re-subscribes through
  // the client that called it, which cannot be destroyed while the callback runs, as destroying a
  // library client takes paho's lock. lib_mu_ is held exclusively only to swap the pointer (and
  // make_error_ and current_); library clients are made and destroyed outside it. mu_ may be taken
  // inside lib_mu_; neither mu_ nor ops_mu_ is held while calling into the library. No lock of the
  // client is held while OnMessage waits for room on the delivery thread, and paho holds none of
  // its own there.
  std::shared_mutex lib_mu_;
  // The token of the last Disconnect (guarded by mu_). paho signals it on its own thread and may
  // still do so just after the wait saw it complete, so it is not dropped there: it is replaced by
  // the next Disconnect's, when paho has long moved on (a connect completed in between), or
  // destroyed after the library client, whose destruction ends paho's work on it.
  ::mqtt::token_ptr disconnecting_;
  std::unique_ptr<::mqtt::async_client> mqtt_;
  std::atomic<::mqtt::async_client*> current_ = nullptr;  // mqtt_.get(), for the callbacks
  Error make_error_;  // why the library client could not be made, reported by Connect; lib_mu_

  // Operations the library holds, kept alive until it calls back or the client is destroyed.
  std::mutex ops_mu_;
  std::set<std::shared_ptr<OperationToken>> pending_;

  std::mutex mu_;  // guards the table, the reconnecting flag and `connected_`
  std::map<std::string, MessageCallback> subscriptions_;
  bool reconnecting_ = false;
  bool connected_ = false;  // between a successful Connect and Disconnect

  // Runs the subscriptions' callbacks in the order received; stopped by the destructor once the
  // library client is gone.
  Delivery delivery_;
};

}  // namespace trevalon::mqtt
