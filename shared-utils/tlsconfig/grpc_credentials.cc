#include "shared-utils/tlsconfig/grpc_credentials.h"

#include <grpcpp/security/tls_certificate_verifier.h>
#include <grpcpp/security/tls_credentials_options.h>

#include <functional>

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

std::shared_ptr<::grpc::ChannelCredentials> Trust(const CertPool& roots) {
  if (roots.Empty()) return TrustNothing();
  ::grpc::SslCredentialsOptions options;
  options.pem_root_certs = roots.PEM();
  return ::grpc::SslCredentials(options);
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
