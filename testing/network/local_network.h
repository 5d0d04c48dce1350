// A local Vornakel network on loopback: one discovery server and any number of handlers, all gRPC
// servers over TLS built on the classes that protoc generates from the API's schemas, so every call
// of our own client stack is checked against an independent codec. Handlers keep an in-memory
// device registry per application, check the "key" metadata against the application's access key,
// and can fail chosen device operations on request.
#pragma once

#include <grpcpp/support/status.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/discovery/discovery.pb.h"
#include "api/handler/handler.pb.h"
#include "testing/grpcserver/certificates.h"
#include "utils/errors/error.h"

namespace grpc {
class Server;
}  // namespace grpc

namespace trevalon::testkit::network {

class DiscoveryRegistry;
class LocalNetwork;

// The device operations whose failure can be injected.
enum class DeviceOperation { kGet, kSet, kDelete };

struct HandlerOptions {
  // The announcement's ID; empty gives "localnet-handler-" and a number.
  std::string id{};
  // Serve a certificate other than the one announced, so that a client that trusts the
  // announcement refuses the connection.
  bool serve_other_certificate = false;
  // Announce no certificate at all (clients then fall back to the platform's trust).
  bool announce_no_certificate = false;
  // Serve and announce a certificate that expired a day ago.
  bool expired_certificate = false;
  // Addresses announced after the served one, joined with commas; nothing needs to listen there.
  std::vector<std::string> extra_addresses{};
  // The announced MQTT address, if any.
  std::string mqtt_address{};
  // Listen on a second loopback port too (SecondAddress), which is not announced: a way to reach
  // the same server that no comparison of addresses can tell from another server.
  bool second_port = false;
  // The largest reply the server sends, in bytes; a larger one fails the call with
  // RESOURCE_EXHAUSTED, as a client's receive limit would refuse it. 0 leaves gRPC's default (no
  // limit of the server's own), so that a test can show a client's limit with few devices.
  std::size_t max_reply_bytes = 0;
};

// A handler server of the local network. Made by LocalNetwork::AddHandler; lives as long as the
// network. All operations are safe to call from any thread while the server runs.
class LocalHandler {
 public:
  ~LocalHandler();
  LocalHandler(const LocalHandler&) = delete;
  LocalHandler& operator=(const LocalHandler&) = delete;

  const std::string& ID() const { return id_; }
  // The address the server listens on ("127.0.0.1:port").
  const std::string& Address() const { return address_; }
  // Its port alone ("port").
  std::string Port() const { return address_.substr(address_.rfind(':') + 1); }
  // The second address it listens on with HandlerOptions::second_port; empty without.
  const std::string& SecondAddress() const { return second_address_; }
  // The announced address text: the served address, then the extra ones, joined by commas.
  const std::string& AnnouncedAddress() const { return announced_address_; }
  // The certificate the server presents (PEM), and the one announced for it.
  const std::string& ServedCertificate() const { return served_.certificate_pem; }
  const std::string& AnnouncedCertificate() const { return announced_certificate_; }

  // Registers an application with its access key on this handler and announces it through
  // discovery. A second call for the same application replaces its key and keeps its devices.
  void AddApplication(const std::string& app_id, const std::string& access_key);
  // Stores a device as an administrator would, without a key check; the device's AppID names an
  // application of this handler. Fails for an unknown application or an empty DevID.
  [[nodiscard]] Error PutDevice(const ::handler::Device& device);
  // The devices of an application ordered by DevID; empty for an unknown application.
  std::vector<::handler::Device> Devices(const std::string& app_id) const;
  std::optional<::handler::Device> FindDevice(const std::string& app_id,
                                              const std::string& dev_id) const;
  // Removes every device of the application, as an administrator would.
  void RemoveDevices(const std::string& app_id);
  // Replaces an application's settings (payload format, functions, ...) as an administrator
  // would; fails for an unknown application. Settings reads them back.
  [[nodiscard]] Error PutApplication(const ::handler::Application& settings);
  std::optional<::handler::Application> Settings(const std::string& app_id) const;
  // The last request of a method ("SetApplication", "DryUplink", "DryDownlink", "SimulateUplink")
  // as it came on the wire; empty when none came.
  std::string LastRequest(std::string_view method) const;

  // Makes every later `operation` on the device fail with the given status.
  void InjectFailure(const std::string& app_id,
                     const std::string& dev_id,
                     DeviceOperation operation,
                     ::grpc::StatusCode code,
                     std::string message);
  // Makes every later GetDevice of the device answer with `reply` instead of the stored record, as
  // a faulty or hostile handler might (another device, no LoRaWAN part, an empty record).
  void InjectReply(const std::string& app_id, const std::string& dev_id, ::handler::Device reply);
  // Makes every later listing that holds the device hold it twice in a row.
  void RepeatInListings(const std::string& app_id, const std::string& dev_id);
  // Makes every later SetDevice of the application answer with success while it stores what
  // `alter` makes of the record, or nothing at all when `alter` returns false: a handler that
  // loses or changes what it is given.
  void AlterSets(const std::string& app_id, std::function<bool(::handler::Device&)> alter);
  // Makes every later listing of the application a full page (the limit, or 1000 without one) of
  // devices never listed before, whatever the offset: a listing without end.
  void ListEndlessly(const std::string& app_id);
  // Ends the injected failures, replies, repeats, altered sets and endless listings.
  void ClearFailures();

  // How many calls of the method ("GetDevice", "SetDevice", ...) reached the server, failed ones
  // included.
  std::uint64_t Calls(std::string_view method) const;
  // The values of a metadata key on the last call of the method ("service-name", ...).
  std::vector<std::string> LastMetadata(std::string_view method, std::string_view key) const;

  // Called after every change of the registry (device set or deleted, application changed).
  void OnChange(std::function<void()> callback);

 private:
  friend class LocalNetwork;
  struct State;
  class Service;
  LocalHandler();
  // Makes the certificates, starts the server on loopback and announces it.
  static Result<std::unique_ptr<LocalHandler>> Start(DiscoveryRegistry* registry,
                                                     std::string id,
                                                     const HandlerOptions& options);

  std::string id_;
  std::string address_;
  std::string second_address_;
  std::string announced_address_;
  std::string announced_certificate_;
  grpcserver::KeyAndCertificate served_;
  DiscoveryRegistry* registry_ = nullptr;
  std::unique_ptr<State> state_;
  std::unique_ptr<Service> service_;
  std::unique_ptr<::grpc::Server> server_;
};

struct NetworkOptions {
  // Where the certificates and the CA file are written. Empty: a new directory under the system's
  // temporary directory, removed when the network stops.
  std::filesystem::path state_dir{};
};

// The whole network. Start() makes the certificates and starts the discovery server; handlers are
// added with AddHandler. Stopping (the destructor) shuts every server down.
class LocalNetwork {
 public:
  [[nodiscard]] static Result<std::unique_ptr<LocalNetwork>> Start(
      const NetworkOptions& options = {});
  ~LocalNetwork();
  LocalNetwork(const LocalNetwork&) = delete;
  LocalNetwork& operator=(const LocalNetwork&) = delete;

  // The discovery server's address ("127.0.0.1:port"); its certificate is signed by the CA below.
  const std::string& DiscoveryAddress() const { return discovery_address_; }
  // The CA certificate (PEM) and the file that holds it, to be trusted with the command's --ca.
  const std::string& CACertificate() const { return ca_.certificate_pem; }
  const std::filesystem::path& CAFile() const { return ca_file_; }
  const std::filesystem::path& StateDir() const { return state_dir_; }
  // The token that Announce, AddMetadata and DeleteMetadata require as "token" metadata.
  const std::string& AdminToken() const { return admin_token_; }

  // Starts a handler and announces it; the pointer stays valid until the network stops.
  [[nodiscard]] Result<LocalHandler*> AddHandler(const HandlerOptions& options = {});
  // Starts a further discovery server (its certificate signed by the same CA) that announces only
  // `handler`, with its certificate and applications, under another ID and address: the same
  // handler as a second network would name it. Returns the new server's address.
  [[nodiscard]] Result<std::string> AddMirrorDiscovery(const LocalHandler& handler,
                                                       const std::string& id,
                                                       const std::string& address);
  // The announcements that discovery holds, in the order they were made.
  std::vector<::discovery::Announcement> Announcements() const;

 private:
  class DiscoveryService;
  LocalNetwork();

  grpcserver::KeyAndCertificate ca_;
  std::filesystem::path state_dir_;
  bool remove_state_dir_ = false;
  std::filesystem::path ca_file_;
  std::string discovery_address_;
  std::string admin_token_;
  grpcserver::KeyAndCertificate discovery_certificate_;
  std::unique_ptr<DiscoveryRegistry> registry_;
  std::unique_ptr<DiscoveryService> discovery_service_;
  std::unique_ptr<::grpc::Server> discovery_server_;
  mutable std::mutex mu_;
  std::vector<std::unique_ptr<LocalHandler>> handlers_;
  // The mirrors' registries, services and servers; stopped before the handlers.
  struct Mirror;
  std::vector<std::unique_ptr<Mirror>> mirrors_;
};

// Devices for tests and demos: `count` devices of the application with random EUIs, session keys
// and application keys, IDs "<prefix>1", "<prefix>2", ..., counters, a location, attributes, a
// last-seen time and used nonces (which a migration does not carry over).
std::vector<::handler::Device> MakeDevices(const std::string& app_id,
                                           int count,
                                           const std::string& prefix = "device-");

}  // namespace trevalon::testkit::network
