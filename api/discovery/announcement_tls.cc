#include "api/discovery/announcement_tls.h"

#include <string_view>

#include "shared-utils/tlsconfig/grpc_credentials.h"

namespace trevalon::api::discovery {
namespace {

std::string_view FirstAddress(std::string_view net_address) {
  return net_address.substr(0, net_address.find(','));
}

// The credentials for the settings (the default ones without settings), or the settings' error.
Result<tlsconfig::GrpcCredentials> Credentials(const Announcement& a) {
  auto config = GetTLSConfig(a);
  if (!config.ok()) return config.error();
  return tlsconfig::NewGrpcCredentials(config->has_value() ? &**config : nullptr);
}

}  // namespace

const Error& ErrNoAddress() {
  static const Error kErr = Error::New("No address known for this component");
  return kErr;
}

const Error& ErrUnreadableCertificate() {
  static const Error kErr = Error::New("Could not read component certificate");
  return kErr;
}

Result<std::optional<tlsconfig::Config>> GetTLSConfig(const Announcement& a) {
  if (a.Certificate.empty()) return std::optional<tlsconfig::Config>();
  if (a.NetAddress.empty()) return ErrNoAddress();
  tlsconfig::Config config;
  // An address without a port leaves the name to the transport, which takes the dialled host.
  if (auto hp = rpc::SplitHostPort(FirstAddress(a.NetAddress)); hp.ok()) {
    config.server_name = hp->first;
  }
  tlsconfig::CertPool roots;
  if (!roots.AppendCertsFromPEM(a.Certificate)) return ErrUnreadableCertificate();
  config.root_cas = std::move(roots);
  return std::optional<tlsconfig::Config>(std::move(config));
}

Result<rpc::DialOption> WithSecure(const Announcement& a) {
  auto creds = Credentials(a);
  if (!creds.ok()) return creds.error();
  return pool::WithTransportCredentials(*creds);
}

Result<rpc::ConnPtr> Dial(const Announcement& a, pool::Pool* pool) {
  if (a.NetAddress.empty()) return ErrNoAddress();
  std::string_view target = FirstAddress(a.NetAddress);
  // Only "host:port" reaches the pool; the dial resolves it by DNS alone.
  if (auto hp = rpc::SplitHostPort(target); !hp.ok()) return hp.error();
  if (pool == nullptr) pool = &pool::Global();
  if (a.Certificate.empty()) return pool->DialInsecure(target);
  auto creds = Credentials(a);
  if (!creds.ok()) return creds.error();
  return pool->DialSecure(target, *creds);
}

}  // namespace trevalon::api::discovery
