/*
 * Runs a small network inside one process for tests: a discovery server over TLS on loopback,
 * handlers that share its registry, and optional mirror servers that give a changed view of one
 * handler. Start prepares the state directory, certificates, admin token and registry before it
 * serves, because the server needs them all. AddHandler and AddMirrorDiscovery then extend the
 * running network, with mu_ guarding the two lists they grow. Discovery calls pass through
 * DiscoveryService, which checks the request and hands the work to a registry. Destruction stops
 * the servers before the objects they use are released. MakeDevices stands apart and produces
 * device records with varied values.
 */
#include "testing/network/local_network.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/server_context.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "api/discovery/discovery.grpc.pb.h"
#include "testing/network/discovery_registry.h"
#include "testing/network/ids.h"

namespace trevalon::testkit::network {
namespace {

using ::grpc::ServerContext;
using ::grpc::Status;
using ::grpc::StatusCode;

// The result is raw binary and may contain zero bytes, so its length must come from size().
// RAND_bytes takes an int count, so n must fit in one; the callers here ask for at most 16.
std::string RandomBytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    Panic("localnet: the random source failed");
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char ch : bytes) {
    // Plain char may be signed: byte 0xf3 would be -13, and shifting that right by 4 gives -1, an
    // index before the table. As unsigned it gives 15 and 3, so "f3".
    auto c = static_cast<unsigned char>(ch);
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace

// The discovery service: lookups are open to everyone, changes need the network's admin token.
class LocalNetwork::DiscoveryService final : public ::discovery::Discovery::Service {
 public:
  // Keeps a reference to the registry, which must therefore outlive the service.
  DiscoveryService(DiscoveryRegistry& registry, std::string token)
      : registry_(registry), token_(std::move(token)) {}

  Status Announce(ServerContext* ctx,
                  const ::discovery::Announcement* req,
                  ::google::protobuf::Empty*) override {
    // The token is checked before the request is looked at, so a caller without it learns nothing
    // about which announcements exist.
    if (auto s = Admin(*ctx); !s.ok()) return s;
    if (req->id().empty() || req->service_name().empty()) {
      return StatusOf(StatusCode::INVALID_ARGUMENT, "Announcement not valid: can not be empty");
    }
    registry_.Announce(*req);
    return Status::OK;
  }

  Status GetAll(ServerContext*,
                const ::discovery::GetServiceRequest* req,
                ::discovery::AnnouncementsResponse* reply) override {
    if (req->service_name().empty()) {
      return StatusOf(StatusCode::INVALID_ARGUMENT, "ServiceName not valid: can not be empty");
    }
    // If the registry has nothing under the name, the reply is an empty list with an OK status,
    // unlike the single lookups, which answer NOT_FOUND.
    for (auto& a : registry_.GetAll(req->service_name())) *reply->add_services() = std::move(a);
    return Status::OK;
  }

  Status Get(ServerContext*,
             const ::discovery::GetRequest* req,
             ::discovery::Announcement* reply) override {
    auto a = registry_.Get(req->id(), req->service_name());
    if (!a) return StatusOf(StatusCode::NOT_FOUND, "announcement not found");
    *reply = std::move(*a);
    return Status::OK;
  }

  Status AddMetadata(ServerContext* ctx,
                     const ::discovery::MetadataRequest* req,
                     ::google::protobuf::Empty*) override {
    if (auto s = Admin(*ctx); !s.ok()) return s;
    // The registry reports a missing announcement by returning false, and that becomes NOT_FOUND
    // for the caller.
    if (!registry_.AddMetadata(req->id(), req->service_name(), req->metadata())) {
      return StatusOf(StatusCode::NOT_FOUND, "announcement not found");
    }
    return Status::OK;
  }

  Status DeleteMetadata(ServerContext* ctx,
                        const ::discovery::MetadataRequest* req,
                        ::google::protobuf::Empty*) override {
    if (auto s = Admin(*ctx); !s.ok()) return s;
    if (!registry_.DeleteMetadata(req->id(), req->service_name(), req->metadata())) {
      return StatusOf(StatusCode::NOT_FOUND, "announcement not found");
    }
    return Status::OK;
  }

  Status GetByAppID(ServerContext*,
                    const ::discovery::GetByAppIDRequest* req,
                    ::discovery::Announcement* reply) override {
    if (auto s = CheckID("AppID", req->app_id()); !s.ok()) return s;
    auto a = registry_.GetByAppID(req->app_id());
    if (!a) return StatusOf(StatusCode::NOT_FOUND, "application not found");
    *reply = std::move(*a);
    return Status::OK;
  }

  Status GetByGatewayID(ServerContext*,
                        const ::discovery::GetByGatewayIDRequest* req,
                        ::discovery::Announcement* reply) override {
    if (auto s = CheckID("GatewayID", req->gateway_id()); !s.ok()) return s;
    auto a = registry_.GetByGatewayID(req->gateway_id());
    if (!a) return StatusOf(StatusCode::NOT_FOUND, "gateway not found");
    *reply = std::move(*a);
    return Status::OK;
  }

  Status GetByAppEUI(ServerContext*,
                     const ::discovery::GetByAppEUIRequest* req,
                     ::discovery::Announcement* reply) override {
    // The EUI travels as eight raw bytes, the form MakeDevices generates, so sixteen hex digits
    // are refused here.
    if (req->app_eui().size() != 8) {
      return StatusOf(StatusCode::INVALID_ARGUMENT, "AppEUI not valid: can not be empty");
    }
    auto a = registry_.GetByAppEUI(req->app_eui());
    if (!a) return StatusOf(StatusCode::NOT_FOUND, "application not found");
    *reply = std::move(*a);
    return Status::OK;
  }

 private:
  // Separates a missing or empty token (UNAUTHENTICATED) from a wrong one (PERMISSION_DENIED). The
  // calls that change the registry start with this check.
  Status Admin(const ServerContext& ctx) const {
    auto it = ctx.client_metadata().find("token");
    if (it == ctx.client_metadata().end() || it->second.size() == 0) {
      return StatusOf(StatusCode::UNAUTHENTICATED, "no token given");
    }
    // The lengths must match first, because CRYPTO_memcmp reads token_.size() bytes from both
    // sides and would run past a shorter value. Its running time does not depend on where the
    // bytes differ.
    if (it->second.size() != token_.size() ||
        CRYPTO_memcmp(it->second.data(), token_.data(), token_.size()) != 0) {
      return StatusOf(StatusCode::PERMISSION_DENIED, "permission denied: invalid token");
    }
    return Status::OK;
  }

  DiscoveryRegistry& registry_;
  const std::string token_;
};

// Member order matters: members are destroyed in reverse, so the server goes before the service it
// calls, and the service before the registry it refers to.
struct LocalNetwork::Mirror {
  DiscoveryRegistry registry;
  std::unique_ptr<DiscoveryService> service;
  std::unique_ptr<::grpc::Server> server;
};

namespace {

// Serves the discovery service over TLS with the certificate on a free loopback port; the
// server and its address, or null when it could not start.
std::unique_ptr<::grpc::Server> ServeDiscovery(::discovery::Discovery::Service* service,
                                               const grpcserver::KeyAndCertificate& certificate,
                                               std::string& address) {
  ::grpc::SslServerCredentialsOptions ssl;
  ssl.pem_key_cert_pairs.push_back({certificate.key_pem, certificate.certificate_pem});
  ::grpc::ServerBuilder builder;
  int port = 0;
  // Port 0 lets the system pick a free port, so several servers can run side by side. The chosen
  // number is stored in port during BuildAndStart, and is still 0 if binding failed.
  builder.AddListeningPort("127.0.0.1:0", ::grpc::SslServerCredentials(ssl), &port);
  builder.RegisterService(service);
  auto server = builder.BuildAndStart();
  if (!server || port == 0) return nullptr;
  address = "127.0.0.1:" + std::to_string(port);
  return server;
}

// Calls still running after two seconds are cancelled, so a stuck client can't hold up teardown
// indefinitely. Wait then returns once the shutdown is complete.
void StopServer(::grpc::Server& server) {
  server.Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
  server.Wait();
}

}  // namespace

LocalNetwork::LocalNetwork() = default;

LocalNetwork::~LocalNetwork() {
  {
    std::lock_guard lock(mu_);
    // Handlers were started with a pointer to registry_, so they are cleared while it still
    // exists; the main discovery server is stopped after them.
    for (auto& mirror : mirrors_) StopServer(*mirror->server);
    mirrors_.clear();
    handlers_.clear();
  }
  // Null when Start failed before serving, since its early returns destroy a partly built network
  // through this same path.
  if (discovery_server_) StopServer(*discovery_server_);
  // A directory supplied by the caller is left in place. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  if (remove_state_dir_) {
    std::error_code ec;
    std::filesystem::remove_all(state_dir_, ec);
  }
}

Result<std::unique_ptr<LocalNetwork>> LocalNetwork::Start(const NetworkOptions& options) {
  std::unique_ptr<LocalNetwork> net(new LocalNetwork());
  std::error_code ec;
  if (options.state_dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "vornakel-localnet-XXXXXX");
    // mkdtemp replaces the X characters in place, so afterwards pattern holds the path of the new
    // directory. The removal flag is set only once that directory exists.
    if (mkdtemp(pattern.data()) == nullptr) {
      return Error::New("localnet: could not make a state directory in " + pattern);
    }
    net->state_dir_ = pattern;
    net->remove_state_dir_ = true;
  } else {
    net->state_dir_ = options.state_dir;
    std::filesystem::create_directories(net->state_dir_, ec);
    // The error code is tested rather than the return value, because create_directories also
    // returns false when the directory already exists.
    if (ec)
      return Error::New("localnet: could not make " + net->state_dir_.string() + ": " +
                        ec.message());
  }

  TREVALON_ASSIGN_OR_RETURN(auto ca,
                            grpcserver::MakeCertificateAuthority("Vornakel local network CA"));
  net->ca_ = std::move(ca);
  net->ca_file_ = net->state_dir_ / "ca.pem";
  {
    std::ofstream out(net->ca_file_, std::ios::binary | std::ios::trunc);
    out << net->ca_.certificate_pem;
    // Flushing here brings out write errors that buffering would otherwise hide until the stream
    // closes.
    if (!out.flush()) return Error::New("localnet: could not write " + net->ca_file_.string());
  }
  TREVALON_ASSIGN_OR_RETURN(
      auto server_cert,
      grpcserver::MakeServerCertificate("discovery", {"localhost", "127.0.0.1", "::1"}, &net->ca_));
  net->discovery_certificate_ = std::move(server_cert);

  // Sixteen random bytes become 32 hex characters, which are plain ASCII and so can be sent as a
  // gRPC metadata value.
  net->admin_token_ = Hex(RandomBytes(16));
  net->registry_ = std::make_unique<DiscoveryRegistry>();
  net->discovery_service_ = std::make_unique<DiscoveryService>(*net->registry_, net->admin_token_);
  net->discovery_server_ = ServeDiscovery(
      net->discovery_service_.get(), net->discovery_certificate_, net->discovery_address_);
  if (!net->discovery_server_) return Error::New("localnet: could not start the discovery server");
  return net;
}

// The mirror serves one announcement: the handler's own, with id and address replaced and the
// other fields kept. It shares the main server's certificate and admin token, so clients need no
// separate setup. The result is the address where the mirror listens, not the one it announces.
Result<std::string> LocalNetwork::AddMirrorDiscovery(const LocalHandler& handler,
                                                     const std::string& id,
                                                     const std::string& address) {
  auto announcement = registry_->Get(handler.ID(), "handler");
  if (!announcement) return Error::New("localnet: handler " + handler.ID() + " is not announced");
  announcement->set_id(id);
  announcement->set_net_address(address);
  auto mirror = std::make_unique<Mirror>();
  mirror->registry.Announce(*announcement);
  mirror->service = std::make_unique<DiscoveryService>(mirror->registry, admin_token_);
  std::string served_at;
  mirror->server = ServeDiscovery(mirror->service.get(), discovery_certificate_, served_at);
  if (!mirror->server) return Error::New("localnet: could not start a mirror discovery server");
  // The lock covers just the list, as the mirror is complete by now; one that failed to start
  // never gets this far.
  std::lock_guard lock(mu_);
  mirrors_.push_back(std::move(mirror));
  return served_at;
}

Result<LocalHandler*> LocalNetwork::AddHandler(const HandlerOptions& options) {
  // Held through the start as well, so two concurrent calls can't derive the same default name
  // from the list size. With two handlers present, the next default is localnet-handler-3.
  std::lock_guard lock(mu_);
  std::string id = options.id;
  if (id.empty()) id = "localnet-handler-" + std::to_string(handlers_.size() + 1);
  TREVALON_ASSIGN_OR_RETURN(auto handler,
                            LocalHandler::Start(registry_.get(), std::move(id), options));
  handlers_.push_back(std::move(handler));
  // The network keeps ownership; the pointer is valid until the network is destroyed, even as the
  // list grows.
  return handlers_.back().get();
}

std::vector<::discovery::Announcement> LocalNetwork::Announcements() const {
  return registry_->GetAll("");
}

std::vector<::handler::Device> MakeDevices(const std::string& app_id,
                                           int count,
                                           const std::string& prefix) {
  std::vector<::handler::Device> out;
  // One AppEUI per application, as a join server would hand out.
  const std::string app_eui = RandomBytes(8);
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Numbering starts at 1, and a count of zero or less gives an empty list. Values derive from i
  // so that devices differ predictably: devices 1 to 10 fall in batch 1, device 11 in batch 2.
  for (int i = 1; i <= count; ++i) {
    ::handler::Device d;
    d.set_app_id(app_id);
    d.set_dev_id(prefix + std::to_string(i));
    d.set_description("Local network device " + std::to_string(i));
    d.set_latitude(52.37f + static_cast<float>(i) / 1000.0f);
    d.set_longitude(4.89f - static_cast<float>(i) / 1000.0f);
    // Even devices lie below zero and odd ones above: device 3 gets 30, device 4 gets -4.
    d.set_altitude(i % 2 == 0 ? -i : 10 * i);
    (*d.mutable_attributes())["model"] = "localnet-sensor";
    (*d.mutable_attributes())["batch"] = std::to_string((i - 1) / 10 + 1);
    auto* lw = d.mutable_lorawan_device();
    lw->set_app_id(app_id);
    lw->set_dev_id(d.dev_id());
    lw->set_app_eui(app_eui);
    lw->set_dev_eui(RandomBytes(8));
    lw->set_dev_addr(RandomBytes(4));
    lw->set_nwk_s_key(RandomBytes(16));
    lw->set_app_s_key(RandomBytes(16));
    lw->set_app_key(RandomBytes(16));
    lw->set_f_cnt_up(static_cast<std::uint32_t>(100 * i));
    lw->set_f_cnt_down(static_cast<std::uint32_t>(7 * i));
    // True for devices 3, 6, 9 and so on. Combined with the even and odd split of activation
    // below, device 6 is "abp" with the check disabled, while device 3 is "otaa" with it disabled.
    lw->set_disable_f_cnt_check(i % 3 == 0);
    lw->set_uses32_bit_f_cnt(true);
    lw->set_activation_constraints(i % 2 == 0 ? "abp" : "otaa");
    lw->add_used_dev_nonces(RandomBytes(2));
    lw->add_used_app_nonces(RandomBytes(3));
    // The factor is one minute in nanoseconds, so device 3 was last seen three minutes before now.
    lw->set_last_seen(now - static_cast<std::int64_t>(i) * 60'000'000'000);
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace trevalon::testkit::network
