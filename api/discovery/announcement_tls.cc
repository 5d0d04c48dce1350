#include "api/discovery/announcement_tls.h"

#include <string_view>

#include "shared-utils/tlsconfig/grpc_credentials.h"

namespace trevalon::api::discovery {
namespace {

// The settings of GetTLSConfig, for the announcement's first address `first`.
Result<std::optional<tlsconfig::Config>> TLSConfig(const Announcement& a,
                                                   const rpc::HostPort& first) {
  if (a.Certificate.empty()) return std::optional<tlsconfig::Config>();
  if (a.NetAddress.empty()) return ErrNoAddress();
  tlsconfig::Config config;
  // An address without a port leaves the name to the transport, which takes the dialled host.
  config.server_name = first.Host();
  tlsconfig::CertPool roots;
  if (!roots.AppendCertsFromPEM(a.Certificate)) return ErrUnreadableCertificate();
  config.root_cas = std::move(roots);
  return std::optional<tlsconfig::Config>(std::move(config));
}

// The credentials for the settings (the default ones without settings), or the settings' error.
Result<tlsconfig::GrpcCredentials> Credentials(const Announcement& a, const rpc::HostPort& first) {
  TREVALON_ASSIGN_OR_RETURN(auto config, TLSConfig(a, first));
  return tlsconfig::NewGrpcCredentials(config.has_value() ? &*config : nullptr);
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

rpc::HostPort FirstAddress(const Announcement& a) {
  const std::string_view net_address = a.NetAddress;
  return rpc::HostPort(net_address.substr(0, net_address.find(',')));
}

Result<std::optional<tlsconfig::Config>> GetTLSConfig(const Announcement& a) {
  return TLSConfig(a, FirstAddress(a));
}

Result<rpc::DialOption> WithSecure(const Announcement& a) { return WithSecure(a, FirstAddress(a)); }

Result<rpc::DialOption> WithSecure(const Announcement& a, const rpc::HostPort& first) {
  TREVALON_ASSIGN_OR_RETURN(auto creds, Credentials(a, first));
  return rpc::pool::WithTransportCredentials(creds);
}

Result<rpc::ConnPtr> Dial(const Announcement& a, rpc::pool::Pool* pool) {
  if (a.NetAddress.empty()) return ErrNoAddress();
  const rpc::HostPort target = FirstAddress(a);
  // Only "host:port" reaches the pool; the dial resolves it by DNS alone.
  if (target.Err()) return target.Err();
  if (pool == nullptr) pool = &rpc::pool::Global();
  if (a.Certificate.empty()) return pool->DialInsecure(target);
  TREVALON_ASSIGN_OR_RETURN(auto creds, Credentials(a, target));
  return pool->DialSecure(target, creds);
}

}  // namespace trevalon::api::discovery
