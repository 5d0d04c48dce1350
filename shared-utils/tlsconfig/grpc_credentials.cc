#include "shared-utils/tlsconfig/grpc_credentials.h"

#include <grpcpp/security/credentials.h>
#include <grpcpp/security/tls_certificate_provider.h>
#include <grpcpp/security/tls_certificate_verifier.h>
#include <grpcpp/security/tls_credentials_options.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shared-utils/tlsconfig/pem.h"

namespace trevalon::tlsconfig {
namespace {

// Fails every handshake: what trusting an empty set of roots means. grpc's own SSL credentials
// would take an empty root text for "use the default roots" instead.
class RejectAllVerifier final : public ::grpc::experimental::ExternalCertificateVerifier {
 public:
  bool Verify(::grpc::experimental::TlsCustomVerificationCheckRequest* /*request*/,
              std::function<void(::grpc::Status)> /*callback*/,
              ::grpc::Status* sync_status) override {
    *sync_status = ::grpc::Status(::grpc::StatusCode::UNAUTHENTICATED,
                                  "x509: certificate signed by unknown authority");
    return true;
  }
  void Cancel(::grpc::experimental::TlsCustomVerificationCheckRequest* /*request*/) override {}
};

// Accepts a server whose chain leads to a certificate of the pool and whose certificate is valid
// for the name the channel checks (the dialled host, or the server name set on the channel).
// gRPC's own SSL credentials would read every root of the pool, keys and all, for each channel
// they make (some 20 ms for the system roots); this reads only the few a handshake's chain needs.
class PoolVerifier final : public ::grpc::experimental::ExternalCertificateVerifier {
 public:
  explicit PoolVerifier(CertPool roots) : roots_(std::move(roots)) {}

  bool Verify(::grpc::experimental::TlsCustomVerificationCheckRequest* request,
              std::function<void(::grpc::Status)> /*callback*/,
              ::grpc::Status* sync_status) override {
    const ::grpc::string_ref chain = request->peer_cert_full_chain().empty()
                                         ? request->peer_cert()
                                         : request->peer_cert_full_chain();
    const ::grpc::string_ref name = request->target_name();
    const std::optional<std::string> refused =
        VerifyServerChain(roots_,
                          std::string_view(chain.data(), chain.size()),
                          std::string_view(name.data(), name.size()));
    *sync_status = refused ? ::grpc::Status(::grpc::StatusCode::UNAUTHENTICATED, *refused)
                           : ::grpc::Status::OK;
    return true;
  }
  void Cancel(::grpc::experimental::TlsCustomVerificationCheckRequest* /*request*/) override {}

 private:
  const CertPool roots_;
};

std::shared_ptr<::grpc::ChannelCredentials> TrustNothing() {
  ::grpc::experimental::TlsChannelCredentialsOptions options;
  options.set_verify_server_certs(false);
  options.set_check_call_host(false);
  options.set_certificate_verifier(
      ::grpc::experimental::ExternalCertificateVerifier::Create<RejectAllVerifier>());
  return ::grpc::experimental::TlsCredentials(options);
}

std::shared_ptr<::grpc::ChannelCredentials> AcceptAny() {
  ::grpc::experimental::TlsChannelCredentialsOptions options;
  options.set_verify_server_certs(false);
  options.set_check_call_host(false);
  options.set_certificate_verifier(
      std::make_shared<::grpc::experimental::NoOpCertificateVerifier>());
  return ::grpc::experimental::TlsCredentials(options);
}

std::shared_ptr<::grpc::ChannelCredentials> Trust(CertPool roots) {
  // A pool of which OpenSSL reads no certificate trusts nothing, as an empty one.
  const std::optional<std::string_view> first = FirstReadable(roots);
  if (!first) return TrustNothing();
  // A pool of one certificate (an announced one) costs gRPC's SSL credentials nothing more than
  // the one root they read, and they check the server in the handshake, where the verifier would
  // read the server's chain and the root a second time.
  if (roots.Size() == 1) {
    ::grpc::SslCredentialsOptions ssl;
    ssl.pem_root_certs = EncodePem("CERTIFICATE", *first);
    return ::grpc::SslCredentials(ssl);
  }
  ::grpc::experimental::TlsChannelCredentialsOptions options;
  // gRPC loads roots into each channel's TLS context even where the verifier does the check, and
  // a channel without roots of its own makes it read its default ones, a whole bundle. One
  // certificate of the pool, which the verifier trusts anyway, keeps that to one certificate
  // (one that gRPC can read).
  options.set_certificate_provider(
      std::make_shared<::grpc::experimental::StaticDataCertificateProvider>(
          EncodePem("CERTIFICATE", *first)));
  options.watch_root_certs();
  // The verifier does the whole check; each call's host is still checked against the server's
  // certificate, as with gRPC's SSL credentials.
  options.set_verify_server_certs(false);
  options.set_certificate_verifier(
      ::grpc::experimental::ExternalCertificateVerifier::Create<PoolVerifier>(std::move(roots)));
  return ::grpc::experimental::TlsCredentials(options);
}

}  // namespace

void GrpcCredentials::ApplyTo(::grpc::ChannelArguments& args) const {
  if (!server_name.empty()) args.SetSslTargetNameOverride(server_name);
}

GrpcCredentials NewGrpcCredentials(const Config* config) {
  GrpcCredentials out;
  if (config == nullptr) {
    out.channel = Trust(SystemCertPool());
    return out;
  }
  out.server_name = config->server_name;
  if (config->insecure_skip_verify) {
    out.channel = AcceptAny();
  } else if (config->root_cas) {
    out.channel = Trust(*config->root_cas);
  } else {
    out.channel = Trust(SystemCertPool());
  }
  return out;
}

}  // namespace trevalon::tlsconfig
