#include "mqtt/mqtt_client.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "core/format/format.h"
#include "mqtt/default_client.h"
#include "shared-utils/random/random.h"
#include "shared-utils/roots/roots.h"
#include "utils/startup/startup.h"

namespace trevalon::mqtt {
namespace {

constexpr int kMQTTVersion311 = MQTTVERSION_3_1_1;
constexpr auto kKeepAlive = std::chrono::seconds(30);
constexpr int kQuiesceMillis = 25;
constexpr auto kReconnectMinInterval = std::chrono::seconds(1);
constexpr std::size_t kLoggedPayload = 256;
// A message up to this size is decoded and handled on the library's receiving thread when nothing
// waits for the delivery thread: its decoding is short, and handing it over would cost more (a
// thread's wake-up per message) than it saves.
constexpr std::size_t kHandledOnReceipt = std::size_t{64} * 1024;
// How long the destructor waits for paho to complete the disconnect.
constexpr auto kDisconnectWait = std::chrono::seconds(5);

TokenPtr Failed(Error err) { return std::make_shared<SimpleToken>(std::move(err)); }

// The roots as an anonymous in-memory file, sealed once written; paho reads its trust store from a
// path at every (re)connection, which /proc/self/fd/N gives while the descriptor is open. Nothing
// is written to disk, so nothing is left behind when the process is killed.
Result<int> WriteTrustStore(const tlsconfig::CertPool& roots) {
  const int fd = ::memfd_create("trevalon-mqtt-roots", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return Error::New(std::string("mqtt trust store: ") + std::strerror(errno));
  const std::string pem = roots.PEM();
  std::size_t done = 0;
  while (done < pem.size()) {
    const ssize_t n = ::write(fd, pem.data() + done, pem.size() - done);
    if (n < 0) {
      Error err = Error::New(std::string("mqtt trust store: ") + std::strerror(errno));
      ::close(fd);
      return err;
    }
    done += static_cast<std::size_t>(n);
  }
  (void)::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

// The text of a library error: a refused connection names its CONNACK return code's meaning.
std::string LibraryError(int rc, int reason) {
  static constexpr const char* kRefused[] = {
      nullptr,
      "unacceptable protocol version",
      "identifier rejected",
      "server unavailable",
      "bad user name or password",
      "not authorised",
  };
  if (rc > 0 && rc < static_cast<int>(std::size(kRefused))) {
    return log::Format("%s (return code %d)", kRefused[rc], rc);
  }
  return ::mqtt::exception(rc, static_cast<::mqtt::ReasonCode>(reason)).what();
}

// The host of a broker URL "scheme://host:port", without brackets.
std::string BrokerHost(std::string_view url) {
  const std::size_t start = url.find("://");
  std::string_view rest = start == std::string_view::npos ? url : url.substr(start + 3);
  rest = rest.substr(0, rest.find('/'));
  if (!rest.empty() && rest.front() == '[') return std::string(rest.substr(1, rest.find(']') - 1));
  return std::string(rest.substr(0, rest.rfind(':')));
}

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Keeps a token of paho's for the life of the process, reachable so that it counts as no leak.
void KeepForever(::mqtt::token_ptr token) {
  static std::mutex mu;
  static auto* const kept = new std::vector<::mqtt::token_ptr>();  // never destroyed
  std::lock_guard lock(mu);
  kept->push_back(std::move(token));
}

bool IsTLSScheme(std::string_view url) {
  for (std::string_view scheme : {"ssl://", "wss://", "mqtts://"}) {
    if (url.rfind(scheme, 0) == 0) return true;
  }
  return false;
}

}  // namespace

trevalon::Error OperationToken::Error() {
  std::lock_guard lock(mu_);
  return err_;
}

bool OperationToken::WaitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point until) {
  if (cv_.wait_until(lock, std::min(until, deadline_), [this] { return done_; })) return true;
  if (Clock::now() < deadline_) return false;
  lock.unlock();
  stalled_();
  Complete(trevalon::Error::Plain(
      log::Format("no acknowledgement from the broker within %v", AcknowledgementTimeout())));
  lock.lock();
  return done_;
}

bool OperationToken::Wait() {
  std::unique_lock lock(mu_);
  while (!WaitUntil(lock, Clock::time_point::max())) {
  }
  return true;
}

bool OperationToken::WaitTimeout(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mu_);
  return WaitUntil(lock, Clock::now() + timeout);
}

void OperationToken::Complete(trevalon::Error err) {
  std::vector<std::function<void()>> then;
  {
    std::lock_guard lock(mu_);
    if (done_) return;
    done_ = true;
    err_ = std::move(err);
    then.swap(then_);
  }
  cv_.notify_all();
  for (auto& f : then) f();
}

void OperationToken::OnComplete(std::function<void()> then) {
  {
    std::lock_guard lock(mu_);
    if (!done_) {
      then_.push_back(std::move(then));
      return;
    }
  }
  then();
}

void OperationToken::on_success(const ::mqtt::token& tok) {
  const auto self = shared_from_this();  // the release may drop the last other reference
  // A refused subscription of MQTT 3.1.1 arrives as a granted "QoS" of 0x80.
  if (tok.get_type() == ::mqtt::token::Type::SUBSCRIBE &&
      static_cast<int>(tok.get_reason_code()) > 2) {
    Complete(
        trevalon::Error::Plain(::mqtt::exception(MQTTASYNC_FAILURE, tok.get_reason_code()).what()));
  } else {
    Complete(trevalon::Error());
  }
  release_(self);
}

void OperationToken::on_failure(const ::mqtt::token& tok) {
  const auto self = shared_from_this();
  Complete(trevalon::Error::Plain(LibraryError(tok.get_return_code(), tok.get_reason_code())));
  release_(self);
}

DefaultClient::DefaultClient(log::Logger logger,
                             const std::string& id,
                             const std::string& username,
                             const std::string& password,
                             const std::vector<std::string>& brokers,
                             std::optional<tlsconfig::Config> tls,
                             std::size_t max_payload)
    : Client(logger != nullptr ? std::move(logger) : log::Get()),
      brokers_(brokers),
      has_password_(!password.empty()),
      max_payload_(max_payload),
      client_id_(id + "-" + random::New()->String(16)),
      delivery_(max_payload) {
  if (!brokers.empty()) opts_.set_servers(::mqtt::string_collection::create(brokers));
  opts_.set_mqtt_version(kMQTTVersion311);
  opts_.set_user_name(username);
  opts_.set_password(password);
  opts_.set_keep_alive_interval(kKeepAlive);
  opts_.set_clean_session(true);
  opts_.set_automatic_reconnect(kReconnectMinInterval, ReconnectMaxInterval());

  if (tls) {
    ::mqtt::ssl_options ssl;
    if (tls->insecure_skip_verify) {
      ssl.set_enable_server_cert_auth(false);
      ssl.set_verify(false);
    } else {
      ssl.set_enable_server_cert_auth(true);
      // Checks that the certificate names the host that was dialled.
      ssl.set_verify(true);
      if (tls->root_cas) {
        auto fd = WriteTrustStore(*tls->root_cas);
        if (!fd.ok()) {
          make_error_ = fd.error();
          return;
        }
        trust_store_ = *fd;
        ssl.set_trust_store("/proc/self/fd/" + std::to_string(trust_store_));
      } else {
        ssl.set_trust_store(std::string(tlsconfig::kSystemRootsFile));
      }
    }
    opts_.set_ssl(std::move(ssl));
  }

  mqtt_ = MakeLibraryClient(make_error_);
  current_ = mqtt_.get();
}

std::unique_ptr<::mqtt::async_client> DefaultClient::MakeLibraryClient(Error& err) {
  std::unique_ptr<::mqtt::async_client> client;
  try {
    client =
        std::make_unique<::mqtt::async_client>(brokers_.empty() ? std::string() : brokers_.front(),
                                               client_id_,
                                               static_cast<::mqtt::iclient_persistence*>(nullptr));
  } catch (const std::exception& e) {
    err = Error::Plain(e.what());
    return nullptr;
  }
  // The connection callbacks of a library client that was replaced are ignored.
  ::mqtt::async_client* raw = client.get();
  client->set_message_callback([this](const ::mqtt::const_message_ptr& msg) { OnMessage(msg); });
  client->set_connection_lost_handler(
      [this, raw](const std::string& cause) { OnConnectionLost(raw, cause); });
  client->set_connected_handler([this, raw](const std::string& cause) { OnConnected(raw, cause); });
  return client;
}

void DefaultClient::ResetLibraryClient() {
  Error err;
  std::unique_ptr<::mqtt::async_client> fresh = MakeLibraryClient(err);
  std::unique_ptr<::mqtt::async_client> old;
  {
    std::unique_lock lock(lib_mu_);
    old = std::move(mqtt_);
    mqtt_ = std::move(fresh);
    current_ = mqtt_.get();
    if (!mqtt_) make_error_ = std::move(err);
  }
  old.reset();  // outside the lock: destroying it takes paho's lock
}

DefaultClient::~DefaultClient() {
  if (mqtt_) {
    ::mqtt::token_ptr disconnecting;
    bool done = true;
    try {
      if (mqtt_->is_connected()) {
        disconnecting = mqtt_->disconnect(kQuiesceMillis);
        done = disconnecting->wait_for(kDisconnectWait);
      }
    } catch (const std::exception&) {
      // A failed disconnect has completed as well.
    }
    // Handlers still running on the delivery thread may call the client: they find it
    // disconnected.
    std::unique_ptr<::mqtt::async_client> old;
    {
      std::unique_lock lock(lib_mu_);
      old = std::move(mqtt_);
      current_ = nullptr;
      make_error_ = Error::Plain(LibraryError(MQTTASYNC_DISCONNECTED, 0));
    }
    // paho signals the token on its own thread, and may still do so just after the wait saw it
    // complete: the token outlives the library client, whose destruction ends paho's work on it.
    old.reset();  // ends any reconnecting; no listener is called after this
    // A token that did not complete in time is never freed: paho may still write to it.
    if (!done) KeepForever(std::move(disconnecting));
  }
  // The messages received before the library client ended are still handled.
  delivery_.Stop();
  AbandonPending(Error::Plain(LibraryError(MQTTASYNC_DISCONNECTED, 0)));
  if (trust_store_ >= 0) ::close(trust_store_);
}

TokenPtr DefaultClient::Start(const std::function<void(OperationToken&)>& start) {
  auto op = std::make_shared<OperationToken>(
      [this](const std::shared_ptr<OperationToken>& done) {
        std::lock_guard lock(ops_mu_);
        pending_.erase(done);
      },
      [weak = weak_from_this(), from = mqtt_.get()] {
        if (auto self = weak.lock()) self->OnStalled(from);
      },
      OperationToken::Clock::now() +
          std::chrono::duration_cast<OperationToken::Clock::duration>(AcknowledgementTimeout()));
  {
    std::lock_guard lock(ops_mu_);
    pending_.insert(op);
  }
  try {
    start(*op);
  } catch (const std::exception& e) {
    {
      std::lock_guard lock(ops_mu_);
      pending_.erase(op);
    }
    return Failed(Error::Plain(e.what()));
  }
  return op;
}

void DefaultClient::AbandonPending(const Error& err) {
  std::vector<std::shared_ptr<OperationToken>> pending;
  {
    std::lock_guard lock(ops_mu_);
    pending.assign(pending_.begin(), pending_.end());
  }
  // They stay in the set: the library may still call them back.
  for (const auto& op : pending) op->Complete(err);
}

void DefaultClient::OnStalled(::mqtt::async_client* from) {
  const std::string reason =
      log::Format("no acknowledgement from the broker within %v", AcknowledgementTimeout());
  {
    // Every waiter of the stalled client gets here: those that come after the swap build nothing.
    std::shared_lock lib(lib_mu_);
    if (mqtt_.get() != from) return;
  }
  // Built before taking lib_mu_ exclusively: making a library client takes paho's lock.
  Error err;
  std::unique_ptr<::mqtt::async_client> fresh = MakeLibraryClient(err);
  std::unique_ptr<::mqtt::async_client> old;
  bool replaced = false;
  {
    std::unique_lock lib(lib_mu_);
    // Unless replaced meanwhile, by another waiter or a Disconnect.
    if (mqtt_.get() == from) {
      std::lock_guard lock(mu_);
      replaced = connected_;
      if (replaced) reconnecting_ = true;
    }
    if (replaced) {
      old = std::move(mqtt_);
      mqtt_ = std::move(fresh);
      current_ = mqtt_.get();
      if (!mqtt_) make_error_ = std::move(err);
    }
  }
  // Library clients are destroyed outside the lock, as destroying one takes paho's lock: here the
  // unused replacement, or the client whose answers are lost, which ends its connection.
  fresh.reset();
  if (!replaced) return;
  logger_->Warnf("mqtt: disconnected (%s), reconnecting...", reason);
  old.reset();
  AbandonPending(Error::Plain(reason));
  // The new client connects in the background; the library retries a failed attempt on its own, and
  // the on-connect callback re-subscribes.
  std::shared_lock lib(lib_mu_);
  if (!mqtt_) return;
  try {
    (void)mqtt_->connect(opts_);
  } catch (const std::exception& e) {
    logger_->Warnf("mqtt: could not connect (%s), retrying...", e.what());
  }
}

Error DefaultClient::Connect() {
  {
    std::shared_lock lock(lib_mu_);
    if (!mqtt_)
      return Error::New(log::Format("Could not connect to MQTT Broker (%s)", make_error_));
    if (mqtt_->is_connected()) return Error();
  }
  WarnPlainCredentials();
  const std::int64_t attempts = std::max<std::int64_t>(ConnectRetries(), 1);
  const auto delay = ConnectRetryDelay();
  Error last;
  for (std::int64_t attempt = 1; attempt <= attempts; ++attempt) {
    last = ConnectOnce();
    if (!last) {
      std::lock_guard lock(mu_);
      connected_ = true;
      return Error();
    }
    // A failed attempt leaves the library retrying on its own; end that before the next attempt.
    ResetLibraryClient();
    if (attempt < attempts) {
      logger_->Warnf("mqtt: could not connect (%s), retrying...", last);
      std::this_thread::sleep_for(delay);
    }
  }
  return Error::New(log::Format("Could not connect to MQTT Broker (%s)", last));
}

Error DefaultClient::ConnectOnce() {
  std::shared_lock lock(lib_mu_);
  if (!mqtt_) return make_error_;
  // paho's own token: the library ends a hopeless attempt with its connect time-out.
  try {
    ::mqtt::token_ptr token = mqtt_->connect(opts_);
    if (!token->wait_for(
            std::chrono::duration_cast<std::chrono::milliseconds>(ConnectSlowWarning()))) {
      logger_->Warn("mqtt: connection took longer than expected...");
      token->wait();
    }
  } catch (const ::mqtt::exception& e) {
    return Error::Plain(LibraryError(e.get_return_code(), e.get_reason_code()));
  } catch (const std::exception& e) {
    return Error::Plain(e.what());
  }
  return Error();
}

void DefaultClient::Disconnect() {
  {
    std::lock_guard lock(mu_);
    reconnecting_ = false;
    connected_ = false;
  }
  bool ended = false;
  ::mqtt::token_ptr previous;  // the last Disconnect's token, dropped once this one is kept
  {
    std::shared_lock lock(lib_mu_);
    if (!mqtt_) return;
    if (mqtt_->is_connected()) {
      logger_->Debug("mqtt: disconnecting");
      try {
        ::mqtt::token_ptr token = mqtt_->disconnect(kQuiesceMillis);
        {
          // Kept past the wait: see disconnecting_.
          std::lock_guard kept(mu_);
          previous = std::exchange(disconnecting_, token);
        }
        token->wait();
        ended = true;
      } catch (const std::exception&) {
        // The connection was lost meanwhile: the library is reconnecting.
      }
    }
  }
  // A library client that is not connected may be retrying on its own, and asking it to
  // disconnect does not end that: replace it, so no credentials are sent after a Disconnect.
  if (!ended) ResetLibraryClient();
  AbandonPending(Error::Plain(LibraryError(MQTTASYNC_DISCONNECTED, 0)));
}

bool DefaultClient::IsConnected() {
  std::shared_lock lock(lib_mu_);
  return mqtt_ && mqtt_->is_connected();
}

TokenPtr DefaultClient::Publish(const std::string& topic, const std::string& message) {
  std::shared_lock lock(lib_mu_);
  if (!mqtt_) return Failed(make_error_);
  // A topic name with wildcards is a protocol error: the broker would drop the connection.
  if (topic.find_first_of("+#") != std::string::npos) {
    return Failed(Error::New("Invalid topic for publishing: " + topic));
  }
  return Start([&](OperationToken& op) {
    mqtt_->publish(topic, message.data(), message.size(), PublishQoS(), false, nullptr, op);
  });
}

TokenPtr DefaultClient::Subscribe(const std::string& topic, MessageCallback callback) {
  {
    std::lock_guard lock(mu_);
    subscriptions_[topic] = std::move(callback);
  }
  std::shared_lock lock(lib_mu_);
  if (!mqtt_) return Failed(make_error_);
  return Start([&](OperationToken& op) { mqtt_->subscribe(topic, SubscribeQoS(), nullptr, op); });
}

TokenPtr DefaultClient::Unsubscribe(const std::string& topic) {
  {
    std::lock_guard lock(mu_);
    subscriptions_.erase(topic);
  }
  std::shared_lock lock(lib_mu_);
  if (!mqtt_) return Failed(make_error_);
  return Start([&](OperationToken& op) { mqtt_->unsubscribe(topic, nullptr, op); });
}

void DefaultClient::OnMessage(const ::mqtt::const_message_ptr& msg) {
  const std::string& topic = msg->get_topic();
  // Before anything else: a payload over the limit is neither queued nor decoded.
  if (const std::size_t size = msg->get_payload().size(); size > max_payload_) {
    logger_->Warnf(
        "mqtt: dropped a message of %d bytes on topic %s: larger than the limit of %d "
        "bytes",
        size,
        core::format::PeerText(topic),
        max_payload_);
    return;
  }
  std::vector<MessageCallback> matched;
  {
    std::lock_guard lock(mu_);
    for (const auto& [filter, callback] : subscriptions_) {
      if (TopicMatches(filter, topic)) matched.push_back(callback);
    }
  }
  if (matched.empty()) {
    // A log line stays readable whatever the size of the message.
    const std::string& payload = msg->get_payload_str();
    const bool cut = payload.size() > kLoggedPayload;
    logger_->Warnf("mqtt: received unhandled message: %v",
                   log::Format("&{Topic:%s Payload:%s%s Length:%d}",
                               core::format::PeerText(topic),
                               std::string_view(payload).substr(0, kLoggedPayload),
                               cut ? "..." : "",
                               payload.size()));
    return;
  }
  // The message is handed over as it is, not copied; what waits for the delivery thread counts its
  // payload and topic.
  const std::size_t size = msg->get_payload().size();
  delivery_.Run(
      size + topic.size(), size <= kHandledOnReceipt, [msg, matched = std::move(matched)] {
        for (const MessageCallback& callback : matched) {
          callback(msg->get_topic(), msg->get_payload_str());
        }
      });
}

void DefaultClient::OnConnectionLost(::mqtt::async_client* from, const std::string& cause) {
  if (current_ != from) return;
  // paho gives no cause for a lost connection of MQTT 3.1.1; its return code then says what is
  // known.
  const std::string reason = cause.empty() ? LibraryError(MQTTASYNC_DISCONNECTED, 0) : cause;
  logger_->Warnf("mqtt: disconnected (%s), reconnecting...", reason);
  {
    std::lock_guard lock(mu_);
    reconnecting_ = true;
  }
  // No acknowledgement of the lost connection can come: the session was clean.
  AbandonPending(Error::Plain(reason));
}

void DefaultClient::OnConnected(::mqtt::async_client* from, const std::string&) {
  if (current_ != from) return;
  logger_->Info("mqtt: connected");
  std::vector<std::string> topics;
  {
    std::lock_guard lock(mu_);
    if (!reconnecting_) return;
    reconnecting_ = false;
    for (const auto& [topic, callback] : subscriptions_) topics.push_back(topic);
  }
  WarnPlainCredentials();
  // The session is clean: the broker forgot the subscriptions with the connection. The table's
  // callbacks stay as recorded; failures are logged by on_failure. They go through `from`, which
  // lives at least as long as this callback: see lib_mu_.
  for (const std::string& topic : topics) {
    logger_->Infof("mqtt: re-subscribing to topic: %s", topic);
    try {
      from->subscribe(topic, SubscribeQoS(), nullptr, *this);
    } catch (const std::exception& e) {
      logger_->Warnf("mqtt: could not re-subscribe to topic %s (%s)", topic, e.what());
    }
  }
}

void DefaultClient::on_success(const ::mqtt::token& tok) {
  if (static_cast<int>(tok.get_reason_code()) > 2) on_failure(tok);
}

void DefaultClient::on_failure(const ::mqtt::token& tok) {
  const auto topics = tok.get_topics();
  const std::string topic = topics && !topics->empty() ? (*topics)[0] : std::string();
  logger_->Warnf("mqtt: could not re-subscribe to topic %s (%s)",
                 topic,
                 ::mqtt::exception(tok.get_return_code(), tok.get_reason_code()).what());
}

void DefaultClient::WarnPlainCredentials() const {
  if (!has_password_) return;
  for (const std::string& broker : brokers_) {
    if (IsTLSScheme(broker) || IsLoopback(BrokerHost(broker))) continue;
    logger_->Warnf("mqtt: the password goes without TLS to %s", broker);
  }
}

ClientPtr NewClient(log::Logger logger,
                    const std::string& id,
                    const std::string& username,
                    const std::string& password,
                    const std::vector<std::string>& brokers,
                    std::size_t max_payload) {
  Init();
  return std::make_shared<DefaultClient>(
      std::move(logger), id, username, password, brokers, std::nullopt, max_payload);
}

ClientPtr NewTLSClient(log::Logger logger,
                       const std::string& id,
                       const std::string& username,
                       const std::string& password,
                       const tlsconfig::Config* tls_config,
                       const std::vector<std::string>& brokers,
                       std::size_t max_payload) {
  Init();
  tlsconfig::Config tls = tls_config != nullptr ? *tls_config
                                                : tlsconfig::Config{.root_cas = RootCAs(),
                                                                    .server_name = {},
                                                                    .insecure_skip_verify = false};
  return std::make_shared<DefaultClient>(
      std::move(logger), id, username, password, brokers, std::move(tls), max_payload);
}

std::int64_t& ConnectRetries() {
  static std::int64_t value = 10;
  return value;
}
std::chrono::nanoseconds& ConnectRetryDelay() {
  static std::chrono::nanoseconds value = std::chrono::seconds(1);
  return value;
}
std::chrono::nanoseconds& ConnectSlowWarning() {
  static std::chrono::nanoseconds value = std::chrono::seconds(1);
  return value;
}
std::chrono::nanoseconds& AcknowledgementTimeout() {
  static std::chrono::nanoseconds value = std::chrono::seconds(10);
  return value;
}
std::chrono::seconds& ReconnectMaxInterval() {
  static std::chrono::seconds value = std::chrono::minutes(10);
  return value;
}
std::uint8_t& PublishQoS() {
  static std::uint8_t value = 0;
  return value;
}
std::uint8_t& SubscribeQoS() {
  static std::uint8_t value = 0;
  return value;
}
tlsconfig::CertPool& RootCAs() {
  static tlsconfig::CertPool pool;
  return pool;
}

void Init() {
  static Startup startup;
  startup.Run("mqtt", [] {
    random::Init();
    RootCAs() = roots::MozillaRootCAs();
  });
}

}  // namespace trevalon::mqtt
