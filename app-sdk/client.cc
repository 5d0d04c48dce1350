/*
 * Implements the client as lazily opened connections behind three locks. An operation on the
 * handler goes through ConnectHandler, which runs Discover if no announcement is kept and then
 * dials the first announced address; PubSub goes through ConnectMQTT, which needs the same
 * announcement for the broker's address. A connection or announcement is stored only once its step
 * has succeeded, so a failed step is simply tried again by the next operation. The objects handed
 * out get their own reference to the connection and a copy of the call settings.
 */
#include "app-sdk/client.h"

#include <ctime>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "account-lib/account.h"
#include "api/discovery/announcement.h"
#include "api/discovery/announcement_tls.h"
#include "api/discovery/discovery_client.h"
#include "app-sdk/handler_device_manager.h"
#include "app-sdk/mqtt_address.h"
#include "mqtt/mqtt_client.h"
#include "shared-utils/grpc/pool/pool.h"
#include "shared-utils/grpc/vklctx/vklctx.h"
#include "shared-utils/tlsconfig/cert_pool.h"
#include "shared-utils/tlsconfig/grpc_credentials.h"

namespace trevalon::sdk {

namespace discovery = api::discovery;

namespace {

// The locks are taken in the order MQTT, handler, discovery; connecting and the discovery lookup
// run while they are held, so that a second operation waits for the first one's connection.
class VklClient final : public Client {
 public:
  // The initializers read config_ and app_access_key_, not the parameters, which have been moved
  // from by then. This works because those members are declared before logger_, discovery_creds_
  // and calls_, and members are initialized in the order of their declaration.
  VklClient(ClientConfig config, std::string app_id, std::string app_access_key)
      : config_(std::move(config)),
        app_id_(std::move(app_id)),
        app_access_key_(std::move(app_access_key)),
        logger_(config_.Logger != nullptr ? config_.Logger : log::Noop()),
        discovery_creds_(tlsconfig::NewGrpcCredentials(config_.TLSConfig.get())),
        calls_(OutgoingMetadata(config_, app_access_key_), config_.RequestTimeout) {
    if (!config_.AccountServerAddress.empty()) {
      account_ = account::Account::New(config_.AccountServerAddress);
    }
  }

  // Takes the locks one after another, never two at once, so it cannot deadlock with ConnectMQTT,
  // which holds the MQTT lock while it waits for the handler lock. It also waits for a lookup or
  // dial that is under way. Connections are closed explicitly because managers may still hold
  // references, so dropping the pointer alone would not end them.
  Error Close() override {
    {
      std::unique_lock lock(handler_mu_);
      if (handler_conn_ != nullptr) (void)handler_conn_->Close();
      handler_conn_.reset();
    }
    {
      std::unique_lock lock(discovery_mu_);
      if (discovery_conn_ != nullptr) (void)discovery_conn_->Close();
      discovery_conn_.reset();
    }
    CloseMQTT();
    return Error();
  }

  Result<std::shared_ptr<HandlerApplicationManager>> ManageApplication() override {
    TREVALON_ASSIGN_OR_RETURN(auto conn, HandlerConnection());
    return std::make_shared<HandlerApplicationManager>(conn, calls_, app_id_);
  }

  Result<std::shared_ptr<Simulator>> Simulate(std::string dev_id) override {
    TREVALON_ASSIGN_OR_RETURN(auto conn, HandlerConnection());
    return std::shared_ptr<Simulator>(
        std::make_shared<HandlerSimulator>(conn, calls_, app_id_, std::move(dev_id)));
  }

  Result<std::shared_ptr<ApplicationPubSub>> PubSub() override {
    TREVALON_RETURN_IF_ERROR(ConnectMQTT());
    // The broker client and its context are read under one lock, so the new object gets a pair
    // that belongs to the same connection.
    std::shared_lock lock(mqtt_mu_);
    // A Close between connecting and here ended the context.
    if (mqtt_ == nullptr) return context::ErrCanceled();
    TREVALON_RETURN_IF_ERROR(mqtt_ctx_.Err());
    return NewApplicationPubSub(logger_, mqtt_, app_id_, mqtt_ctx_);
  }

  Result<std::shared_ptr<DeviceManager>> ManageDevices() override {
    TREVALON_RETURN_IF_ERROR(ConnectHandler());
    std::shared_lock lock(handler_mu_);
    // A Close between connecting and here leaves no connection to borrow.
    if (handler_conn_ == nullptr) return rpc::ErrClientConnClosing();
    return std::shared_ptr<DeviceManager>(
        std::make_shared<HandlerDeviceManager>(handler_conn_, calls_, app_id_));
  }

  Result<AnnouncedHandler> Handler() override {
    // The lock is exclusive although this looks like a read, because Discover writes
    // announcement_. Callers that arrive together wait here and share one lookup.
    std::unique_lock lock(handler_mu_);
    if (!announcement_) {
      TREVALON_RETURN_IF_ERROR(Discover());
    }
    return AnnouncedHandler{.ID = announcement_->ID,
                            .Address = discovery::FirstAddress(*announcement_).Text()};
  }

  ClientPtr NewClient(std::string app_id, std::string app_access_key) const override {
    return config_.NewClient(std::move(app_id), std::move(app_access_key));
  }

 private:
  // The handler connection after connecting, read under the handler lock.
  Result<rpc::ConnPtr> HandlerConnection() {
    TREVALON_RETURN_IF_ERROR(ConnectHandler());
    std::shared_lock lock(handler_mu_);
    // A Close between connecting and here leaves no connection to borrow.
    if (handler_conn_ == nullptr) return rpc::ErrClientConnClosing();
    return handler_conn_;
  }

  // Holds the MQTT lock from the check to the end, so two callers cannot both connect. The handler
  // lock is held just long enough to copy the announced values, which leaves handler operations
  // free to run while the broker connection is being made.
  Error ConnectMQTT() {
    std::unique_lock lock(mqtt_mu_);
    if (mqtt_ != nullptr) return Error();
    std::string announced;
    std::string handler_id;
    {
      std::unique_lock handler_lock(handler_mu_);
      if (!announcement_) {
        TREVALON_RETURN_IF_ERROR(Discover());
      }
      announced = announcement_->MqttAddress;
      handler_id = announcement_->ID;
    }
    if (announced.empty()) {
      logger_->WithField("HandlerID", handler_id)
          ->Debug("vkl-sdk: Handler does not announce MQTT address");
      return Error::New("vkl-sdk: Handler does not announce MQTT address");
    }
    TREVALON_ASSIGN_OR_RETURN(auto address, CleanMQTTAddress(announced));

    mqtt::ClientPtr client =
        address.rfind("ssl://", 0) == 0
            ? mqtt::NewTLSClient(config_.Logger,
                                 config_.ClientName,
                                 app_id_,
                                 app_access_key_,
                                 config_.TLSConfig.get(),
                                 {address})
            : mqtt::NewClient(
                  config_.Logger, config_.ClientName, app_id_, app_access_key_, {address});
    // This context has no deadline, unlike that of a call: it lasts as long as the broker
    // connection and ends when CloseMQTT cancels it.
    auto [ctx, cancel] = context::Context().WithCancel();
    const log::Logger logger = logger_->WithField("Address", address);
    logger->Debug("vkl-sdk: Connecting to MQTT...");
    if (auto err = client->Connect(); err) {
      logger->WithError(err)->Debug("vkl-sdk: Could not connect to MQTT");
      cancel();
      return err;
    }
    logger->Debug("vkl-sdk: Connected to MQTT");
    mqtt_ = std::move(client);
    mqtt_ctx_ = std::move(ctx);
    mqtt_cancel_ = std::move(cancel);
    return Error();
  }

  // Cancels the context before disconnecting, so pub/sub objects see the end before their
  // connection goes. Without a broker connection it returns before logging, and mqtt_cancel_ is
  // not called while it is null.
  void CloseMQTT() {
    std::unique_lock lock(mqtt_mu_);
    if (mqtt_ == nullptr) return;
    logger_->Debug("vkl-sdk: Disconnecting from MQTT...");
    mqtt_cancel_();
    mqtt_->Disconnect();
    mqtt_.reset();
    mqtt_cancel_ = nullptr;
  }

  // The context that carries the client's outgoing metadata, which every call starts from.
  static context::Context OutgoingMetadata(const ClientConfig& config, const std::string& key) {
    context::Context out = rpc::vklctx::OutgoingContextWithServiceInfo(
        context::Context(), config.ClientName, config.ClientVersion, "");
    if (!key.empty()) out = rpc::vklctx::OutgoingContextWithKey(out, key);
    return out;
  }

  // The block timeout makes Dial wait for the connection, up to DialTimeout, so a failure is
  // reported by the dial and not by the first call made on it.
  rpc::DialOptions DialWith(rpc::DialOption transport) const {
    rpc::DialOptions opts = DialOptions();
    opts.push_back(std::move(transport));
    opts.push_back(rpc::WithBlockTimeout(config_.DialTimeout));
    return opts;
  }

  // Looks the application's handler up; runs with the handler lock held for writing.
  Error Discover() {
    const log::Logger logger = logger_->WithField("Address", config_.DiscoveryServerAddress);
    rpc::ConnPtr conn;
    {
      std::unique_lock lock(discovery_mu_);
      if (discovery_conn_ == nullptr) {
        logger->Debug("vkl-sdk: Connecting to discovery...");
        auto dialled =
            rpc::Dial(config_.DiscoveryServerAddress,
                      DialWith(config_.DiscoveryServerInsecure
                                   ? rpc::WithInsecure()
                                   : rpc::pool::WithTransportCredentials(discovery_creds_)));
        if (!dialled.ok()) {
          logger->WithError(dialled.error())->Debug("vkl-sdk: Could not connect to discovery");
          return dialled.error();
        }
        discovery_conn_ = std::move(*dialled);
        logger->Debug("vkl-sdk: Connected to discovery");
      }
      // Copies the reference so that the lookup below runs without the discovery lock. The
      // connection stays open meanwhile, since Close must first get the handler lock, which the
      // caller of Discover holds.
      conn = discovery_conn_;
    }

    logger_->Debug("vkl-sdk: Finding handler...");
    discovery::GetByAppIDRequest req;
    req.AppID = app_id_;
    // The temporary Call lives until the end of this full expression, so its context is cancelled
    // only after the reply is in. Taking ctx() into a reference on a line of its own would leave
    // it dangling.
    auto reply = discovery::NewDiscoveryClient(conn)->GetByAppID(calls_.NewCall().ctx(), req);
    if (!reply.ok()) {
      logger_->WithError(reply.error())->Debug("vkl-sdk: Could not find handler for application");
      return reply.error();
    }
    announcement_ = std::move(*reply);
    return Error();
  }

  // Keeps the handler lock through lookup and dial, so operations that start together share one
  // connection, and later ones return at the first check.
  Error ConnectHandler() {
    std::unique_lock lock(handler_mu_);
    if (handler_conn_ != nullptr) return Error();
    if (!announcement_) {
      TREVALON_RETURN_IF_ERROR(Discover());
    }
    // Only the first announced address is dialled, as announced: no blanks are trimmed.
    const rpc::HostPort first = discovery::FirstAddress(*announcement_);
    if (first.Text().empty()) {
      return Error::Wrap(discovery::ErrNoAddress(), "vkl-sdk: Handler announced no address");
    }
    TREVALON_ASSIGN_OR_RETURN(auto tls, discovery::WithSecure(*announcement_, first));

    // The log shows the whole announced string: for "a:1,b:1" both appear, though just "a:1" is
    // dialled.
    const std::string& address = announcement_->NetAddress;
    const log::Logger logger =
        logger_->WithFields({{"ID", announcement_->ID}, {"Address", address}});
    logger->Debug("vkl-sdk: Connecting to handler...");
    auto dialled = rpc::Dial(context::Context::Background(), first, DialWith(tls));
    if (!dialled.ok()) {
      Error err = dialled.error();
      // The handshake fails with a bare "certificate verify failed"; an announced certificate that
      // has run out is the likely reason, and the one an operator can act on.
      tlsconfig::CertPool announced;
      announced.AppendCertsFromPEM(announcement_->Certificate);
      if (auto expired = tlsconfig::ExpiredAt(announced, std::time(nullptr)); expired) {
        err = Error::Wrap(err, "vkl-sdk: Handler certificate expired at " + *expired);
      }
      logger->WithError(err)->Debug("vkl-sdk: Could not connect to handler");
      return err;
    }
    handler_conn_ = std::move(*dialled);
    logger->Debug("vkl-sdk: Connected to handler");
    return Error();
  }

  const ClientConfig config_;
  const std::string app_id_;
  const std::string app_access_key_;
  const log::Logger logger_;
  const tlsconfig::GrpcCredentials discovery_creds_;
  // Every call's context and deadline, the metadata made once.
  const CallSettings calls_;
  std::shared_ptr<account::Account> account_;

  // Guards the three members below it, which are set together once connecting has succeeded;
  // mqtt_cancel_ is null whenever mqtt_ is.
  std::shared_mutex mqtt_mu_;
  mqtt::ClientPtr mqtt_;
  context::Context mqtt_ctx_;
  context::CancelFunc mqtt_cancel_;

  std::shared_mutex discovery_mu_;
  rpc::ConnPtr discovery_conn_;

  // Guards both members below it. Close resets handler_conn_ but leaves announcement_, which is
  // why a reconnect needs no new lookup.
  std::shared_mutex handler_mu_;
  std::optional<discovery::Announcement> announcement_;
  rpc::ConnPtr handler_conn_;
};

}  // namespace

ClientPtr ClientConfig::NewClient(std::string app_id, std::string app_access_key) const {
  if (!initialized_) {
    Panic(
        "vkl-sdk: ClientConfig not initialized. Use vklsdk.NewConfig or vklsdk.NewCommunityConfig "
        "to generate your configuration");
  }
  // The client gets its own copy of the configuration, so fields the caller changes afterwards do
  // not reach it; the logger and TLS settings behind pointers stay shared.
  return std::make_shared<VklClient>(*this, std::move(app_id), std::move(app_access_key));
}

}  // namespace trevalon::sdk
