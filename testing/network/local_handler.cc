// The handler server of the local network: the application manager over an in-memory registry.
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/server_context.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "api/handler/handler.grpc.pb.h"
#include "testing/network/discovery_registry.h"
#include "testing/network/ids.h"
#include "testing/network/local_network.h"

namespace trevalon::testkit::network {
namespace {

using ::grpc::ServerContext;
using ::grpc::Status;
using ::grpc::StatusCode;

struct Application {
  std::string access_key;
  // DeleteApplication clears this instead of erasing the entry, so that the access key is still
  // there to check a later RegisterApplication.
  bool registered = true;
  ::handler::Application settings;
  // The map's order by DevID gives the offsets of GetDevicesForApplication the same meaning from
  // one page to the next, as long as the devices stay the same.
  std::map<std::string, ::handler::Device> devices;
};

struct Failure {
  StatusCode code;
  std::string message;
};

// The values of a key in the request's metadata, in the order they came.
std::vector<std::string> Values(const ServerContext& ctx, std::string_view key) {
  std::vector<std::string> out;
  auto [begin, end] = ctx.client_metadata().equal_range(::grpc::string_ref(key.data(), key.size()));
  for (auto it = begin; it != end; ++it) out.emplace_back(it->second.data(), it->second.size());
  return out;
}

// A decimal metadata value; absent, empty or malformed counts as 0.
std::uint64_t Number(const ServerContext& ctx, std::string_view key) {
  auto values = Values(ctx, key);
  if (values.empty()) return 0;
  std::uint64_t n = 0;
  const auto& text = values.front();
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be a number that fits: "12x" stops at the x, "-1" has no digit at its
  // start, and a value above 64 bits sets ec, so all three give 0.
  if (ec != std::errc() || ptr != text.data() + text.size()) return 0;
  return n;
}

// The self-signed certificate again, valid from two days ago until one day ago, signed anew with
// its own key.
Result<grpcserver::KeyAndCertificate> Expired(const grpcserver::KeyAndCertificate& self_signed) {
  auto fail = [] { return Error::New("localnet: could not make an expired certificate"); };
  BIO* key_in =
      BIO_new_mem_buf(self_signed.key_pem.data(), static_cast<int>(self_signed.key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_in, nullptr, nullptr, nullptr);
  BIO_free(key_in);
  BIO* cert_in = BIO_new_mem_buf(self_signed.certificate_pem.data(),
                                 static_cast<int>(self_signed.certificate_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_in, nullptr, nullptr, nullptr);
  BIO_free(cert_in);
  // Stays empty if a step fails, so that the key and the certificate are freed on one path,
  // whatever happened.
  std::optional<grpcserver::KeyAndCertificate> out;
  constexpr long kDay = 24L * 60 * 60;
  // The steps run in this order and stop at the first that fails. The signature covers the dates,
  // so signing comes last; the key pair is unchanged, and the old key PEM still fits the new
  // certificate.
  if (key != nullptr && cert != nullptr &&
      X509_gmtime_adj(X509_getm_notBefore(cert), -2 * kDay) != nullptr &&
      X509_gmtime_adj(X509_getm_notAfter(cert), -kDay) != nullptr &&
      X509_sign(cert, key, EVP_sha256()) > 0) {
    BIO* pem = BIO_new(BIO_s_mem());
    if (PEM_write_bio_X509(pem, cert) == 1) {
      char* data = nullptr;
      const long size = BIO_get_mem_data(pem, &data);
      // The bytes belong to the BIO, so they are copied before BIO_free.
      out = grpcserver::KeyAndCertificate{self_signed.key_pem,
                                          std::string(data, static_cast<std::size_t>(size))};
    }
    BIO_free(pem);
  }
  // Both functions take null, which is what a failed PEM read leaves.
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!out) return fail();
  return *out;
}

bool SameKey(const std::string& a, const std::string& b) {
  // The sizes must be equal first, since CRYPTO_memcmp reads a.size() bytes from both; its time
  // does not depend on where the bytes differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// What the RPC threads and the methods of LocalHandler share. mu guards every other field; the
// functions below expect their caller to hold it and do not lock it themselves.
struct LocalHandler::State {
  mutable std::mutex mu;
  std::map<std::string, Application> apps;
  // Keyed by operation too, so a failing kSet leaves kGet on the same device working.
  std::map<std::tuple<std::string, std::string, DeviceOperation>, Failure> failures;
  std::map<std::pair<std::string, std::string>, ::handler::Device> replies;
  std::set<std::pair<std::string, std::string>> repeats;
  // By AppID: called with the record that SetDevice is about to store, which it may change; false
  // keeps it from being stored.
  std::map<std::string, std::function<bool(::handler::Device&)>> altered_sets;
  std::set<std::string> endless;
  // Runs on across calls and applications, so no generated DevID comes twice.
  std::uint64_t endless_listed = 0;
  std::map<std::string, std::uint64_t, std::less<>> calls;
  std::map<std::string, std::multimap<std::string, std::string>, std::less<>> last_metadata;
  std::map<std::string, std::string, std::less<>> last_request;
  std::function<void()> on_change;

  // Counts the call and keeps its metadata; the lock is held.
  void Record(std::string_view method, const ServerContext& ctx) {
    // The RPCs call this before Authorize, so refused calls are counted and their metadata kept.
    ++calls[std::string(method)];
    auto& md = last_metadata[std::string(method)];
    md.clear();
    for (const auto& [k, v] : ctx.client_metadata()) {
      md.emplace(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
    }
  }

  // Checks the access key of the call for the application; the lock is held. An application that
  // was deleted from the handler is found only with `deleted_too`.
  Status Authorize(const ServerContext& ctx,
                   const std::string& app_id,
                   Application** app,
                   bool deleted_too = false) {
    // The order decides which error a call with several faults gets: a malformed ID first, then a
    // missing key, an unknown application and last a wrong key. *app is set on success alone and
    // points into the map, so use it while the lock is held.
    if (auto s = CheckID("AppID", app_id); !s.ok()) return s;
    auto keys = Values(ctx, "key");
    if (keys.empty() || keys.front().empty()) {
      return StatusOf(StatusCode::UNAUTHENTICATED, "no access key given");
    }
    auto it = apps.find(app_id);
    if (it == apps.end() || (!it->second.registered && !deleted_too)) {
      return StatusOf(StatusCode::NOT_FOUND, "application not found");
    }
    if (!SameKey(keys.front(), it->second.access_key)) {
      return StatusOf(StatusCode::PERMISSION_DENIED, "permission denied: invalid access key");
    }
    *app = &it->second;
    return Status::OK;
  }

  // The injected failure of the operation on the device, if any; the lock is held.
  std::optional<Status> Injected(const std::string& app_id,
                                 const std::string& dev_id,
                                 DeviceOperation op) const {
    auto it = failures.find({app_id, dev_id, op});
    if (it == failures.end()) return std::nullopt;
    return StatusOf(it->second.code, it->second.message);
  }
};

// The RPCs, run on gRPC's threads. Each takes the lock, records the call, authorizes it and then
// does its work; those that change applications or devices call Changed after a successful change.
// That comes after the inner block, because Changed takes the same mutex, which a thread must not
// lock twice.
class LocalHandler::Service final : public ::handler::ApplicationManager::Service {
 public:
  explicit Service(State& state) : state_(state) {}

  Status RegisterApplication(ServerContext* ctx,
                             const ::handler::ApplicationIdentifier* req,
                             ::google::protobuf::Empty*) override {
    Status status;
    {
      std::lock_guard lock(state_.mu);
      state_.Record("RegisterApplication", *ctx);
      Application* app = nullptr;
      // With `true`, because the application to register is one that DeleteApplication has marked
      // as deleted; an ID that AddApplication never brought in gets NOT_FOUND.
      status = state_.Authorize(*ctx, req->app_id(), &app, true);
      if (!status.ok()) return status;
      if (app->registered)
        return StatusOf(StatusCode::ALREADY_EXISTS, "application already exists");
      app->registered = true;
      app->settings.set_app_id(req->app_id());
    }
    Changed();
    return status;
  }

  Status GetApplication(ServerContext* ctx,
                        const ::handler::ApplicationIdentifier* req,
                        ::handler::Application* reply) override {
    std::lock_guard lock(state_.mu);
    state_.Record("GetApplication", *ctx);
    Application* app = nullptr;
    if (auto s = state_.Authorize(*ctx, req->app_id(), &app); !s.ok()) return s;
    *reply = app->settings;
    return Status::OK;
  }

  Status SetApplication(ServerContext* ctx,
                        const ::handler::Application* req,
                        ::google::protobuf::Empty*) override {
    {
      std::lock_guard lock(state_.mu);
      state_.Record("SetApplication", *ctx);
      // Kept before the checks, so LastRequest shows a refused request too.
      state_.last_request["SetApplication"] = req->SerializeAsString();
      Application* app = nullptr;
      if (auto s = state_.Authorize(*ctx, req->app_id(), &app); !s.ok()) return s;
      app->settings = *req;
    }
    Changed();
    return Status::OK;
  }

  Status DeleteApplication(ServerContext* ctx,
                           const ::handler::ApplicationIdentifier* req,
                           ::google::protobuf::Empty*) override {
    {
      std::lock_guard lock(state_.mu);
      state_.Record("DeleteApplication", *ctx);
      Application* app = nullptr;
      if (auto s = state_.Authorize(*ctx, req->app_id(), &app); !s.ok()) return s;
      app->registered = false;
      app->devices.clear();
      app->settings.Clear();
    }
    Changed();
    return Status::OK;
  }

  Status GetDevice(ServerContext* ctx,
                   const ::handler::DeviceIdentifier* req,
                   ::handler::Device* reply) override {
    std::lock_guard lock(state_.mu);
    state_.Record("GetDevice", *ctx);
    Application* app = nullptr;
    if (auto s = state_.Authorize(*ctx, req->app_id(), &app); !s.ok()) return s;
    if (auto s = CheckID("DevID", req->dev_id()); !s.ok()) return s;
    // An injected failure goes before an injected reply, and that before the stored device, which
    // need not exist for either.
    if (auto s = state_.Injected(req->app_id(), req->dev_id(), DeviceOperation::kGet)) return *s;
    if (auto r = state_.replies.find({req->app_id(), req->dev_id()}); r != state_.replies.end()) {
      *reply = r->second;
      return Status::OK;
    }
    auto it = app->devices.find(req->dev_id());
    if (it == app->devices.end()) return StatusOf(StatusCode::NOT_FOUND, "device not found");
    *reply = it->second;
    return Status::OK;
  }

  Status SetDevice(ServerContext* ctx,
                   const ::handler::Device* req,
                   ::google::protobuf::Empty*) override {
    {
      std::lock_guard lock(state_.mu);
      state_.Record("SetDevice", *ctx);
      Application* app = nullptr;
      if (auto s = state_.Authorize(*ctx, req->app_id(), &app); !s.ok()) return s;
      if (auto s = CheckID("DevID", req->dev_id()); !s.ok()) return s;
      if (!req->has_lorawan_device()) {
        return StatusOf(StatusCode::INVALID_ARGUMENT, "Device not valid: can not be empty");
      }
      // The LoRaWAN part names the same device as the registration around it, or nothing.
      const auto& lw = req->lorawan_device();
      if ((!lw.app_id().empty() && lw.app_id() != req->app_id()) ||
          (!lw.dev_id().empty() && lw.dev_id() != req->dev_id())) {
        return StatusOf(StatusCode::INVALID_ARGUMENT,
                        "Invalid Device: the LoRaWAN device names another device");
      }
      // Comes after the checks, so a malformed request gets its own error and not the injected
      // one.
      if (auto s = state_.Injected(req->app_id(), req->dev_id(), DeviceOperation::kSet)) return *s;
      ::handler::Device record = *req;
      // Either ID may have been empty in the request; the stored record holds both.
      record.mutable_lorawan_device()->set_app_id(req->app_id());
      record.mutable_lorawan_device()->set_dev_id(req->dev_id());
      // The function runs with the lock held, so it must not call a method of LocalHandler that
      // locks the state. When it returns false the client still gets OK, but nothing is stored and
      // Changed is not called.
      if (auto alter = state_.altered_sets.find(req->app_id());
          alter != state_.altered_sets.end() && !alter->second(record)) {
        return Status::OK;
      }
      app->devices[req->dev_id()] = std::move(record);
    }
    Changed();
    return Status::OK;
  }

  Status DeleteDevice(ServerContext* ctx,
                      const ::handler::DeviceIdentifier* req,
                      ::google::protobuf::Empty*) override {
    {
      std::lock_guard lock(state_.mu);
      state_.Record("DeleteDevice", *ctx);
      Application* app = nullptr;
      if (auto s = state_.Authorize(*ctx, req->app_id(), &app); !s.ok()) return s;
      if (auto s = CheckID("DevID", req->dev_id()); !s.ok()) return s;
      if (auto s = state_.Injected(req->app_id(), req->dev_id(), DeviceOperation::kDelete)) {
        return *s;
      }
      if (app->devices.erase(req->dev_id()) == 0) {
        return StatusOf(StatusCode::NOT_FOUND, "device not found");
      }
    }
    Changed();
    return Status::OK;
  }

  Status GetDevicesForApplication(ServerContext* ctx,
                                  const ::handler::ApplicationIdentifier* req,
                                  ::handler::DeviceList* reply) override {
    std::lock_guard lock(state_.mu);
    state_.Record("GetDevicesForApplication", *ctx);
    Application* app = nullptr;
    if (auto s = state_.Authorize(*ctx, req->app_id(), &app); !s.ok()) return s;
    // Paging by "offset" and "limit" over the devices in ID order; a limit of 0 means all.
    std::uint64_t offset = Number(*ctx, "offset");
    std::uint64_t limit = Number(*ctx, "limit");
    // The offset plays no part here. With a limit of 2 the first call lists endless-1 and
    // endless-2 and the next endless-3 and endless-4, so a client that pages until an empty page
    // never gets one; without a limit a page has 1000.
    if (state_.endless.count(req->app_id()) != 0) {
      for (std::uint64_t i = 0; i < (limit != 0 ? limit : 1000); ++i) {
        auto* device = reply->add_devices();
        device->set_app_id(req->app_id());
        device->set_dev_id("endless-" + std::to_string(++state_.endless_listed));
      }
      return Status::OK;
    }
    std::uint64_t index = 0;
    for (const auto& [id, device] : app->devices) {
      // The offset counts stored devices, the limit counts entries of the reply. For devices a, b,
      // c with offset 1 and limit 2, a is skipped and b and c are listed; if b is set to repeat,
      // the page is b, b and the loop ends at c.
      if (index++ < offset) continue;
      if (limit != 0 && static_cast<std::uint64_t>(reply->devices_size()) >= limit) break;
      *reply->add_devices() = device;
      // The repeat takes a place of the page, so that a page never holds more than the limit.
      if (state_.repeats.count({req->app_id(), id}) != 0 &&
          (limit == 0 || static_cast<std::uint64_t>(reply->devices_size()) < limit)) {
        *reply->add_devices() = device;
      }
    }
    return Status::OK;
  }

  Status SimulateUplink(ServerContext* ctx,
                        const ::handler::SimulatedUplinkMessage* req,
                        ::google::protobuf::Empty*) override {
    // Nothing is sent on: the call is recorded and checked, and the message can be read back with
    // LastRequest.
    std::lock_guard lock(state_.mu);
    state_.Record("SimulateUplink", *ctx);
    state_.last_request["SimulateUplink"] = req->SerializeAsString();
    Application* app = nullptr;
    if (auto s = state_.Authorize(*ctx, req->app_id(), &app); !s.ok()) return s;
    if (auto s = CheckID("DevID", req->dev_id()); !s.ok()) return s;
    if (app->devices.count(req->dev_id()) == 0) {
      return StatusOf(StatusCode::NOT_FOUND, "device not found");
    }
    return Status::OK;
  }

  // This handler runs no payload functions: a dry uplink gives the payload back as valid with no
  // fields, a dry downlink gives the fields text as the payload.
  Status DryUplink(ServerContext* ctx,
                   const ::handler::DryUplinkMessage* req,
                   ::handler::DryUplinkResult* reply) override {
    std::lock_guard lock(state_.mu);
    state_.Record("DryUplink", *ctx);
    state_.last_request["DryUplink"] = req->SerializeAsString();
    Application* app = nullptr;
    // A request without the app message reads as an empty AppID, which CheckID refuses.
    if (auto s = state_.Authorize(*ctx, req->app().app_id(), &app); !s.ok()) return s;
    reply->set_payload(req->payload());
    reply->set_fields("{}");
    reply->set_valid(true);
    return Status::OK;
  }

  Status DryDownlink(ServerContext* ctx,
                     const ::handler::DryDownlinkMessage* req,
                     ::handler::DryDownlinkResult* reply) override {
    std::lock_guard lock(state_.mu);
    state_.Record("DryDownlink", *ctx);
    state_.last_request["DryDownlink"] = req->SerializeAsString();
    Application* app = nullptr;
    if (auto s = state_.Authorize(*ctx, req->app().app_id(), &app); !s.ok()) return s;
    reply->set_payload(req->fields());
    return Status::OK;
  }

  // Tells the change callback, outside the lock.
  void Changed() {
    std::function<void()> callback;
    {
      std::lock_guard lock(state_.mu);
      // The copy lets the callback run unlocked, so it can call Devices or FindDevice without a
      // deadlock, and it stays alive if OnChange replaces it meanwhile. Calls may come from
      // several RPC threads at once.
      callback = state_.on_change;
    }
    if (callback) callback();
  }

 private:
  State& state_;
};

LocalHandler::LocalHandler() = default;

// Makes the certificate, starts the server on it and announces it last, when the ports are known
// and calls can be answered. The registry is not owned and must still be there when AddApplication
// uses it. On an early return the destructor stops what was started.
Result<std::unique_ptr<LocalHandler>> LocalHandler::Start(DiscoveryRegistry* registry,
                                                          std::string id,
                                                          const HandlerOptions& options) {
  std::unique_ptr<LocalHandler> handler(new LocalHandler());
  handler->id_ = std::move(id);
  handler->registry_ = registry;
  handler->state_ = std::make_unique<State>();
  handler->service_ = std::make_unique<Service>(*handler->state_);

  const std::vector<std::string> names{"localhost", "127.0.0.1", "::1"};
  TREVALON_ASSIGN_OR_RETURN(auto served,
                            grpcserver::MakeServerCertificate(handler->id_, names, nullptr));
  handler->served_ = std::move(served);
  if (options.expired_certificate) {
    // Done before the announced certificate is copied, so the served and the announced one are
    // still the same.
    TREVALON_ASSIGN_OR_RETURN(auto expired, Expired(handler->served_));
    handler->served_ = std::move(expired);
  }
  handler->announced_certificate_ = handler->served_.certificate_pem;
  if (options.serve_other_certificate) {
    // A second certificate for the same names but with a key of its own: the announcement carries
    // it while the server keeps the first, so a client that trusts just the announced one cannot
    // verify the server.
    TREVALON_ASSIGN_OR_RETURN(auto other,
                              grpcserver::MakeServerCertificate(handler->id_, names, nullptr));
    handler->announced_certificate_ = other.certificate_pem;
  }
  // Last, so that it wins over the options above.
  if (options.announce_no_certificate) handler->announced_certificate_.clear();

  ::grpc::SslServerCredentialsOptions ssl;
  ssl.pem_key_cert_pairs.push_back({handler->served_.key_pem, handler->served_.certificate_pem});
  ::grpc::ServerBuilder builder;
  // Port 0 lets the system choose; gRPC writes the chosen ports into these variables when
  // BuildAndStart runs, and one that stays 0 was not bound.
  int port = 0;
  int second_port = 0;
  builder.AddListeningPort("127.0.0.1:0", ::grpc::SslServerCredentials(ssl), &port);
  if (options.second_port) {
    builder.AddListeningPort("127.0.0.1:0", ::grpc::SslServerCredentials(ssl), &second_port);
  }
  // 0 keeps gRPC's default. The setter takes an int, so larger values are cut to its maximum:
  // 4294967296 becomes 2147483647, where a plain cast would give 0.
  if (options.max_reply_bytes != 0) {
    builder.SetMaxSendMessageSize(static_cast<int>(
        std::min<std::size_t>(options.max_reply_bytes, std::numeric_limits<int>::max())));
  }
  builder.RegisterService(handler->service_.get());
  handler->server_ = builder.BuildAndStart();
  if (!handler->server_ || port == 0 || (options.second_port && second_port == 0)) {
    return Error::New("localnet: could not start handler " + handler->id_);
  }
  handler->address_ = "127.0.0.1:" + std::to_string(port);
  if (options.second_port) handler->second_address_ = "127.0.0.1:" + std::to_string(second_port);
  handler->announced_address_ = handler->address_;
  for (const auto& extra : options.extra_addresses) {
    handler->announced_address_.append(",").append(extra);
  }

  ::discovery::Announcement announcement;
  announcement.set_id(handler->id_);
  announcement.set_service_name("handler");
  announcement.set_service_version("localnet");
  announcement.set_description("Handler of the Vornakel local network");
  announcement.set_public_(true);
  announcement.set_net_address(handler->announced_address_);
  announcement.set_certificate(handler->announced_certificate_);
  announcement.set_mqtt_address(options.mqtt_address);
  // Replaces an earlier announcement of the same ID and service, its application metadata
  // included.
  registry->Announce(announcement);
  return handler;
}

LocalHandler::~LocalHandler() {
  if (server_) {
    // Calls still running after two seconds are cancelled. Wait returns once the RPCs are done,
    // which must be before the service and the state are destroyed, as the RPCs use both.
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    server_->Wait();
  }
}

// Can be called again for the same application: the key is replaced, a deleted application is
// registered again, and the devices and other settings that it has are kept.
void LocalHandler::AddApplication(const std::string& app_id, const std::string& access_key) {
  {
    std::lock_guard lock(state_->mu);
    auto& app = state_->apps[app_id];
    app.access_key = access_key;
    app.registered = true;
    app.settings.set_app_id(app_id);
  }
  ::discovery::Metadata metadata;
  // This is how GetByAppID finds the handler; the registry ignores an item that it already has. It
  // has its own mutex, taken after the state's is released.
  metadata.set_app_id(app_id);
  registry_->AddMetadata(id_, "handler", metadata);
}

// Stores the device as given, past the checks, injected failures and alter function of SetDevice.
// An unknown application or an empty DevID is an error and changes nothing; a device with the same
// DevID is replaced.
Error LocalHandler::PutDevice(const ::handler::Device& device) {
  {
    std::lock_guard lock(state_->mu);
    auto it = state_->apps.find(device.app_id());
    if (it == state_->apps.end()) {
      return Error::New("localnet: no application " + device.app_id() + " on handler " + id_);
    }
    if (device.dev_id().empty()) return Error::New("localnet: a device needs a DevID");
    it->second.devices[device.dev_id()] = device;
  }
  service_->Changed();
  return {};
}

// Gives copies, in DevID order. An unknown application gives an empty list, like one without
// devices.
std::vector<::handler::Device> LocalHandler::Devices(const std::string& app_id) const {
  std::lock_guard lock(state_->mu);
  std::vector<::handler::Device> out;
  auto it = state_->apps.find(app_id);
  if (it == state_->apps.end()) return out;
  for (const auto& [id, device] : it->second.devices) out.push_back(device);
  return out;
}

std::optional<::handler::Device> LocalHandler::FindDevice(const std::string& app_id,
                                                          const std::string& dev_id) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->apps.find(app_id);
  if (it == state_->apps.end()) return std::nullopt;
  auto dev = it->second.devices.find(dev_id);
  if (dev == it->second.devices.end()) return std::nullopt;
  return dev->second;
}

void LocalHandler::RemoveDevices(const std::string& app_id) {
  {
    std::lock_guard lock(state_->mu);
    auto it = state_->apps.find(app_id);
    if (it == state_->apps.end()) return;
    it->second.devices.clear();
  }
  service_->Changed();
}

Error LocalHandler::PutApplication(const ::handler::Application& settings) {
  {
    std::lock_guard lock(state_->mu);
    auto it = state_->apps.find(settings.app_id());
    if (it == state_->apps.end()) {
      return Error::New("localnet: no application " + settings.app_id() + " on handler " + id_);
    }
    it->second.settings = settings;
  }
  service_->Changed();
  return {};
}

// A deleted application keeps its entry, so it gives its cleared settings; nullopt means that it
// was never added.
std::optional<::handler::Application> LocalHandler::Settings(const std::string& app_id) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->apps.find(app_id);
  if (it == state_->apps.end()) return std::nullopt;
  return it->second.settings;
}

// Gives the serialized request, for the caller to parse. SetApplication, SimulateUplink, DryUplink
// and DryDownlink keep one; another method name gives an empty string, as does one of these before
// its first call.
std::string LocalHandler::LastRequest(std::string_view method) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->last_request.find(method);
  return it == state_->last_request.end() ? std::string() : it->second;
}

// Holds for every later matching call until ClearFailures, not just the next; a second failure for
// the same key replaces the first.
void LocalHandler::InjectFailure(const std::string& app_id,
                                 const std::string& dev_id,
                                 DeviceOperation operation,
                                 ::grpc::StatusCode code,
                                 std::string message) {
  std::lock_guard lock(state_->mu);
  state_->failures[{app_id, dev_id, operation}] = Failure{code, std::move(message)};
}

// GetDevice gives this reply even if the device is not stored, and the stored one is left as it
// is.
void LocalHandler::InjectReply(const std::string& app_id,
                               const std::string& dev_id,
                               ::handler::Device reply) {
  std::lock_guard lock(state_->mu);
  state_->replies[{app_id, dev_id}] = std::move(reply);
}

void LocalHandler::RepeatInListings(const std::string& app_id, const std::string& dev_id) {
  std::lock_guard lock(state_->mu);
  state_->repeats.insert({app_id, dev_id});
}

void LocalHandler::AlterSets(const std::string& app_id,
                             std::function<bool(::handler::Device&)> alter) {
  std::lock_guard lock(state_->mu);
  state_->altered_sets[app_id] = std::move(alter);
}

void LocalHandler::ListEndlessly(const std::string& app_id) {
  std::lock_guard lock(state_->mu);
  state_->endless.insert(app_id);
}

// Ends all injected behaviour, but keeps the call counts, the last metadata and requests and the
// number that the endless DevIDs have reached.
void LocalHandler::ClearFailures() {
  std::lock_guard lock(state_->mu);
  state_->failures.clear();
  state_->replies.clear();
  state_->repeats.clear();
  state_->altered_sets.clear();
  state_->endless.clear();
}

std::uint64_t LocalHandler::Calls(std::string_view method) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->calls.find(method);
  return it == state_->calls.end() ? 0 : it->second;
}

std::vector<std::string> LocalHandler::LastMetadata(std::string_view method,
                                                    std::string_view key) const {
  std::lock_guard lock(state_->mu);
  std::vector<std::string> out;
  auto it = state_->last_metadata.find(method);
  if (it == state_->last_metadata.end()) return out;
  auto [begin, end] = it->second.equal_range(std::string(key));
  for (auto v = begin; v != end; ++v) out.push_back(v->second);
  return out;
}

// An empty function turns the calls off. Changed works on a copy, so the old callback may still be
// running, or about to run, when this returns.
void LocalHandler::OnChange(std::function<void()> callback) {
  std::lock_guard lock(state_->mu);
  state_->on_change = std::move(callback);
}

}  // namespace trevalon::testkit::network
